// The loopback page server, spoken to with plain HTTP requests and hand-made WebSocket frames, as
// a browser or a hostile local program would.
#include "loopback/page_server.hpp"

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#ifndef _WIN32
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "allocations.hpp"
#include "loopback/loopback_view.hpp"
#include "loopback/secret.hpp"

namespace tmr {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using testing::failAllocationsAbove;
using testing::failingThread;
using testing::largestAllocation;

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string header(const std::string& name) const {
    auto found = headers.find(name);
    return found == headers.end() ? "" : found->second;
  }
};

Reply parseHead(const std::string& head) {
  Reply reply;
  std::size_t lineEnd = head.find("\r\n");
  std::string first = head.substr(0, lineEnd);
  if (first.size() > 12) reply.status = std::stoi(first.substr(9, 3));
  std::size_t at = lineEnd + 2;
  while (at < head.size()) {
    std::size_t end = head.find("\r\n", at);
    if (end == std::string::npos || end == at) break;
    std::string line = head.substr(at, end - at);
    std::size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t value = line.find_first_not_of(' ', colon + 1);
    reply.headers[name] = value == std::string::npos ? "" : line.substr(value);
    at = end + 2;
  }
  return reply;
}

tcp::socket connectTo(asio::io_context& io, std::uint16_t port) {
  tcp::socket socket(io);
  socket.connect({asio::ip::make_address_v4("127.0.0.1"), port});
  return socket;
}

// One request on its own connection; the reply is read until the server closes it.
Reply request(std::uint16_t port, const std::string& text) {
  asio::io_context io;
  tcp::socket socket = connectTo(io, port);
  asio::write(socket, asio::buffer(text));
  std::string all;
  boost::system::error_code error;
  asio::read(socket, asio::dynamic_buffer(all), error);
  std::size_t split = all.find("\r\n\r\n");
  Reply reply = parseHead(all.substr(0, split));
  if (split != std::string::npos) reply.body = all.substr(split + 4);
  return reply;
}

struct Get {
  std::string target = "/";
  std::string host;  // empty: the right one
  std::string origin;
  std::string cookie;
  std::string method = "GET";
  bool upgrade = false;
  std::string site;   // Sec-Fetch-Site, when not empty
  std::string extra;  // more header lines, each ending in CRLF
};

std::string requestText(std::uint16_t port, const Get& get) {
  std::string text = get.method + " " + get.target + " HTTP/1.1\r\n";
  text += "Host: " + (get.host.empty() ? "127.0.0.1:" + std::to_string(port) : get.host) + "\r\n";
  if (!get.origin.empty()) text += "Origin: " + get.origin + "\r\n";
  if (!get.cookie.empty()) text += "Cookie: " + get.cookie + "\r\n";
  if (!get.site.empty()) text += "Sec-Fetch-Site: " + get.site + "\r\n";
  text += get.extra;
  if (get.upgrade) {
    text +=
        "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  } else {
    text += "Connection: close\r\n";
  }
  return text + "\r\n";
}

template <typename Check>
bool waitFor(Check check, std::chrono::milliseconds limit = 5000ms) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!check()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The server on a thread of its own, as the host's loop; tasks reach it through post().
class Running {
 public:
  explicit Running(std::chrono::milliseconds idle = 0ms, std::uint16_t port = 0,
                   PageServer::Limits limits = {}) {
    PageServer::Handlers handlers;
    handlers.page = [] { return std::string("<!doctype html><title>page</title>"); };
    handlers.message = [this](std::string_view text) {
      std::lock_guard lock(mutex_);
      if (text == "run out of memory") throw std::bad_alloc();
      received_.emplace_back(text);
    };
    server = PageServer::listen(port, std::move(handlers), limits);
    if (server) {
      thread_ = std::thread([this, idle] {
        server->run(idle);
        ended_ = true;
      });
      failingThread = thread_.get_id();
    }
  }
  ~Running() {
    if (server) server->stop();
    if (thread_.joinable()) thread_.join();
  }
  std::uint16_t port() const { return server->port(); }
  std::string origin() const { return server->origin(); }
  // The launch address's token, made on the server's thread.
  std::string newToken() {
    std::promise<std::string> address;
    server->post([&] { address.set_value(server->launchAddress()); });
    std::string text = address.get_future().get();
    return text.substr(text.find("token=") + 6);
  }
  void send(std::string text) {
    server->post([this, text = std::move(text)]() mutable { server->send(std::move(text)); });
  }
  std::vector<std::string> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  bool ended() const { return ended_; }
  // Exchanges a fresh token for the session cookie ("name=value").
  std::string cookie() {
    Reply reply = request(port(), requestText(port(), {.target = "/?token=" + newToken()}));
    std::string header = reply.header("set-cookie");
    return header.substr(0, header.find(';'));
  }

  std::unique_ptr<PageServer> server;

 private:
  std::thread thread_;
  std::atomic<bool> ended_ = false;
  std::mutex mutex_;
  std::vector<std::string> received_;
};

// A page's WebSocket, frames made by hand: client frames are masked, the server's are not.
class PageSocket {
 public:
  PageSocket(Running& running, const std::string& cookie)
      : socket_(connectTo(io_, running.port())) {
    asio::write(
        socket_,
        asio::buffer(requestText(
            running.port(),
            {.target = "/bridge", .origin = running.origin(), .cookie = cookie, .upgrade = true})));
    std::string head;
    asio::read_until(socket_, asio::dynamic_buffer(head), "\r\n\r\n");
    std::size_t end = head.find("\r\n\r\n") + 4;
    pending_ = head.substr(end);
    status = parseHead(head.substr(0, end)).status;
  }
  void sendText(const std::string& text) { sendFrame(text, text.size()); }
  // A text frame declaring `declared` bytes, of which `text` is sent.
  void sendFrame(const std::string& text, std::uint64_t declared) {
    std::string frame = {static_cast<char>(0x81)};
    const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
    if (declared < 126) {
      frame += static_cast<char>(0x80 | declared);
    } else {
      frame += static_cast<char>(0x80 | 127);
      for (int shift = 56; shift >= 0; shift -= 8) {
        frame += static_cast<char>((declared >> shift) & 0xff);
      }
    }
    frame.append(reinterpret_cast<const char*>(mask), 4);
    for (std::size_t i = 0; i < text.size(); ++i) frame += static_cast<char>(text[i] ^ mask[i % 4]);
    // A server that hangs up halfway is what some tests look for; they check what follows.
    boost::system::error_code ignored;
    asio::write(socket_, asio::buffer(frame), ignored);
  }
  // Whether the server has closed the connection, after reading whatever it still sent.
  bool closedWithin(std::chrono::milliseconds limit) {
    return waitFor(
        [&] {
          boost::system::error_code error;
          socket_.non_blocking(true);
          char chunk[65536];
          socket_.read_some(asio::buffer(chunk), error);
          socket_.non_blocking(false);
          return error && error != asio::error::would_block;
        },
        limit);
  }
  // The next frame: its opcode and payload.
  std::pair<int, std::string> readFrame() {
    auto need = [this](std::size_t n) {
      while (pending_.size() < n) {
        char chunk[65536];
        std::size_t got = socket_.read_some(asio::buffer(chunk));
        pending_.append(chunk, got);
      }
    };
    need(2);
    int opcode = pending_[0] & 0x0f;
    std::uint64_t length = pending_[1] & 0x7f;
    std::size_t at = 2;
    if (length == 126 || length == 127) {
      std::size_t bytes = length == 126 ? 2 : 8;
      need(2 + bytes);
      length = 0;
      for (std::size_t i = 0; i < bytes; ++i) {
        length = (length << 8) | static_cast<unsigned char>(pending_[2 + i]);
      }
      at += bytes;
    }
    need(at + length);
    std::string payload = pending_.substr(at, length);
    pending_.erase(0, at + length);
    return {opcode, payload};
  }

  int status = 0;

 private:
  asio::io_context io_;
  tcp::socket socket_;
  std::string pending_;
};

TEST(Secret, TokensAreRandomHexAndCompareOnlyWhenEqual) {
  std::string a = randomToken().value(), b = randomToken().value();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(sameSecret(a, a));
  EXPECT_FALSE(sameSecret(a, b));
  EXPECT_FALSE(sameSecret(a, a.substr(0, 63)));
  EXPECT_FALSE(sameSecret("", a));
  EXPECT_FALSE(sameSecret(a.substr(0, 63) + "x", a));
}

TEST(PageServer, LetsInOnlyTheLaunchedPageOnItsOwnOrigin) {
  Running running;
  ASSERT_TRUE(running.server);
  const std::uint16_t port = running.port();
  const std::string own = running.origin();
  const std::string token = running.newToken();

  struct Case {
    const char* what;
    Get get;
    int status;
  };
  // The token is tried with a wrong Host and Origin first: those must not use it up.
  const std::vector<Case> before = {
      {"no token, no cookie", {}, 403},
      {"a wrong token", {.target = "/?token=" + std::string(64, '0')}, 403},
      {"an empty token", {.target = "/?token="}, 403},
      {"the token under another host name (DNS rebinding)",
       {.target = "/?token=" + token, .host = "localhost:" + std::to_string(port)},
       403},
      {"the token without the port", {.target = "/?token=" + token, .host = "127.0.0.1"}, 403},
      {"the token from another origin's page",
       {.target = "/?token=" + token, .origin = "http://127.0.0.1:1"},
       403},
      {"the token from a file page", {.target = "/?token=" + token, .origin = "null"}, 403},
  };
  for (const Case& c : before) {
    EXPECT_EQ(request(port, requestText(port, c.get)).status, c.status) << c.what;
  }

  // The launch exchange comes from the file that holds the address: another site to the browser.
  Reply entered =
      request(port, requestText(port, {.target = "/?token=" + token, .site = "cross-site"}));
  ASSERT_EQ(entered.status, 200);
  const std::string setCookie = entered.header("set-cookie");
  EXPECT_NE(setCookie.find("; HttpOnly"), std::string::npos) << setCookie;
  EXPECT_NE(setCookie.find("; SameSite=Strict"), std::string::npos) << setCookie;
  EXPECT_NE(entered.body.find("http-equiv=\"refresh\" content=\"0;url=/\""), std::string::npos);
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));
  const std::string value = cookie.substr(cookie.find('=') + 1);
  EXPECT_NE(value, token) << "the session is not the launch token";

  const std::string name = cookie.substr(0, cookie.find('='));
  const std::vector<Case> after = {
      {"the used token", {.target = "/?token=" + token}, 403},
      {"the used token with the session", {.target = "/?token=" + token, .cookie = cookie}, 403},
      {"the page with the session", {.cookie = cookie}, 200},
      {"the session among other cookies", {.cookie = "a=1; " + cookie + "; b=2"}, 200},
      {"the page with the session from its own origin", {.origin = own, .cookie = cookie}, 200},
      {"a forged session", {.cookie = name + "=" + std::string(64, 'a')}, 403},
      {"a session cut short", {.cookie = cookie.substr(0, cookie.size() - 1)}, 403},
      {"the session under another host name", {.host = "evil.example", .cookie = cookie}, 403},
      {"the session from another origin's page",
       {.origin = "http://evil.example", .cookie = cookie},
       403},
      {"another path", {.target = "/index.html", .cookie = cookie}, 404},
      {"the icon path", {.target = "/favicon.ico", .cookie = cookie}, 404},
      {"the bridge path without an upgrade", {.target = "/bridge", .cookie = cookie}, 404},
      {"another path without a session", {.target = "/etc/passwd"}, 404},
      {"another method", {.cookie = cookie, .method = "POST"}, 405},
      // Pages on other ports of 127.0.0.1 are the same site to the browser: they may open the
      // page in a window of their own and take the bridge, or set a cookie of the same name.
      {"the page opened by a page of another port", {.cookie = cookie, .site = "same-site"}, 403},
      {"the page opened by another site", {.cookie = cookie, .site = "cross-site"}, 403},
      {"the page opened by itself", {.cookie = cookie, .site = "same-origin"}, 200},
      {"the page opened by the user", {.cookie = cookie, .site = "none"}, 200},
      {"the bridge asked by a page of another port",
       {.target = "/bridge", .origin = own, .cookie = cookie, .upgrade = true, .site = "same-site"},
       403},
      {"a cookie of the same name set by another port's page, sent first",
       {.cookie = name + "=junk; " + cookie},
       200},
      {"the session in a second Cookie header",
       {.cookie = name + "=junk", .extra = "Cookie: " + cookie + "\r\n"},
       200},
      {"only cookies of the same name that are not the session",
       {.cookie = name + "=junk; " + name + "=" + std::string(64, 'a')},
       403},
      {"a second Host header",
       {.cookie = cookie, .extra = "Host: evil.example:" + std::to_string(port) + "\r\n"},
       400},
      {"a second Host header that is the same",
       {.cookie = cookie, .extra = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"},
       400},
      {"a second Origin header",
       {.origin = own, .cookie = cookie, .extra = "Origin: http://evil.example\r\n"},
       403},
      {"the bridge from another origin",
       {.target = "/bridge", .origin = "http://evil.example", .cookie = cookie, .upgrade = true},
       403},
      {"the bridge without an origin",
       {.target = "/bridge", .cookie = cookie, .upgrade = true},
       403},
      {"the bridge without the session",
       {.target = "/bridge", .origin = own, .upgrade = true},
       403},
      {"the bridge under another host name",
       {.target = "/bridge", .host = "localhost", .origin = own, .cookie = cookie, .upgrade = true},
       403},
  };
  for (const Case& c : after) {
    Reply reply = request(port, requestText(port, c.get));
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_EQ(reply.header("cache-control"), "no-store") << c.what;
    for (const auto& [header, text] : reply.headers) {
      EXPECT_FALSE(header.starts_with("access-control-")) << c.what << ": " << header;
    }
    if (c.status == 200) {
      EXPECT_EQ(reply.body, "<!doctype html><title>page</title>") << c.what;
    } else {
      EXPECT_EQ(reply.body.find("<title>page"), std::string::npos) << c.what;
    }
  }

  // A new launch address replaces one that was never used.
  const std::string first = running.newToken();
  const std::string second = running.newToken();
  EXPECT_EQ(request(port, requestText(port, {.target = "/?token=" + first})).status, 403);
  EXPECT_EQ(request(port, requestText(port, {.target = "/?token=" + second})).status, 200);
}

TEST(PageServer, CarriesTheBridgeBothWaysInOrder) {
  Running running;
  ASSERT_TRUE(running.server);
  running.send("sent before the page came");
  const std::string cookie = running.cookie();
  PageSocket page(running, cookie);
  ASSERT_EQ(page.status, 101);
  for (int i = 0; i < 100; ++i) running.send("host " + std::to_string(i));
  // Larger than a WebSocket library's usual limit of 16 MiB: a save of many entries.
  const std::string large = "{\"op\":\"save\",\"data\":\"" + std::string(20 << 20, 'x') + "\"}";
  for (int i = 0; i < 100; ++i) page.sendText("page " + std::to_string(i));
  page.sendText(large);

  EXPECT_EQ(page.readFrame().second, "sent before the page came");
  for (int i = 0; i < 100; ++i) {
    std::pair<int, std::string> frame = page.readFrame();
    EXPECT_EQ(frame.first, 1) << "a text frame";
    EXPECT_EQ(frame.second, "host " + std::to_string(i));
  }
  ASSERT_TRUE(waitFor([&] { return running.received().size() == 101; }, 20000ms));
  std::vector<std::string> received = running.received();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(received[i], "page " + std::to_string(i));
  EXPECT_TRUE(received[100] == large) << "the large message arrived cut or changed";
}

TEST(PageServer, ANewPageTakesOverAndTheOldOneIsNoLongerHeard) {
  Running running;
  ASSERT_TRUE(running.server);
  const std::string cookie = running.cookie();
  PageSocket first(running, cookie);
  first.sendText("first");
  ASSERT_TRUE(waitFor([&] { return running.received().size() == 1; }));
  PageSocket second(running, cookie);
  ASSERT_EQ(second.status, 101);
  std::pair<int, std::string> closing = first.readFrame();
  EXPECT_EQ(closing.first, 8) << "a close frame";
  ASSERT_GE(closing.second.size(), 2u);
  EXPECT_EQ((static_cast<unsigned char>(closing.second[0]) << 8) |
                static_cast<unsigned char>(closing.second[1]),
            4000);
  second.sendText("second");
  running.send("to the second");
  EXPECT_EQ(second.readFrame().second, "to the second");
  ASSERT_TRUE(waitFor([&] { return running.received().size() == 2; }));
  EXPECT_EQ(running.received(), (std::vector<std::string>{"first", "second"}));
}

// A frame header may declare any size up to the limit; the memory is taken as the bytes come.
// The page that took over ends the one before at once, and a page whose message cannot be held
// loses its connection while the server goes on.
TEST(PageServer, AMessageTakesMemoryAsItArrivesAndRunningOutEndsOnlyItsConnection) {
  Running running;
  ASSERT_TRUE(running.server);
  const std::string cookie = running.cookie();
  PageSocket first(running, cookie);
  ASSERT_EQ(first.status, 101);
  std::this_thread::sleep_for(50ms);
  largestAllocation = 0;
  first.sendFrame(std::string(16, 'x'), 250ull << 20);
  std::this_thread::sleep_for(300ms);
  EXPECT_LT(largestAllocation.load(), std::size_t{1} << 20)
      << "a header of 250 MiB reserved " << largestAllocation.load() << " bytes";

  PageSocket second(running, cookie);
  ASSERT_EQ(second.status, 101);
  EXPECT_EQ(first.readFrame().first, 8) << "the replaced page is told";
  EXPECT_TRUE(first.closedWithin(2000ms)) << "and cut off, though its frame is unfinished";

  // Larger than a save can be: refused before a byte of it is read.
  PageSocket third(running, cookie);
  third.sendFrame("", 300ull << 20);
  EXPECT_TRUE(third.closedWithin(2000ms));

  // An allocation that fails, inside the server's reading or in the handler, ends that page.
  PageSocket fourth(running, cookie);
  ASSERT_EQ(fourth.status, 101);
  failAllocationsAbove = 8 << 20;
  fourth.sendText(std::string(12 << 20, 'y'));
  EXPECT_TRUE(fourth.closedWithin(5000ms));
  failAllocationsAbove = 0;
  PageSocket fifth(running, cookie);
  ASSERT_EQ(fifth.status, 101);
  fifth.sendText("run out of memory");
  EXPECT_TRUE(fifth.closedWithin(5000ms));

  PageSocket last(running, cookie);
  ASSERT_EQ(last.status, 101);
  last.sendText("still here");
  running.send("and answering");
  EXPECT_EQ(last.readFrame().second, "and answering");
  ASSERT_TRUE(waitFor([&] { return !running.received().empty(); }));
  EXPECT_EQ(running.received(), std::vector<std::string>{"still here"});
  EXPECT_FALSE(running.ended());
}

// Idle connections beyond the limit make room by closing the oldest, so the page still loads.
TEST(PageServer, AFloodOfIdleConnectionsNeitherFillsItNorKeepsThePageOut) {
  Running running(0ms, 0, {.connections = 16});
  ASSERT_TRUE(running.server);
  const std::string cookie = running.cookie();
  asio::io_context io;
  std::vector<tcp::socket> idle;
  for (int i = 0; i < 100; ++i) idle.push_back(connectTo(io, running.port()));
  Reply page = request(running.port(), requestText(running.port(), {.cookie = cookie}));
  EXPECT_EQ(page.status, 200);
  std::size_t closed = 0;
  for (tcp::socket& socket : idle) {
    char byte;
    boost::system::error_code error;
    socket.non_blocking(true);
    waitFor(
        [&] {
          socket.read_some(asio::buffer(&byte, 1), error);
          return error != asio::error::would_block;
        },
        closed >= 84 ? 1ms : 500ms);
    if (error && error != asio::error::would_block) ++closed;
  }
  EXPECT_GE(closed, 84u) << "at most 16 open at once";
}

// A keep-alive connection that asks often ends all the same once it is old enough.
TEST(PageServer, AKeepAliveConnectionEndsAfterItsLifetime) {
  Running running(0ms, 0, {.connectionLifetime = 400ms});
  ASSERT_TRUE(running.server);
  const std::string cookie = running.cookie();
  asio::io_context io;
  tcp::socket socket = connectTo(io, running.port());
  std::string text = requestText(running.port(), {.cookie = cookie});
  text.replace(text.find("Connection: close"), 17, "Connection: keep-alive");
  std::string all;
  boost::system::error_code error;
  int answered = 0;
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < until) {
    asio::write(socket, asio::buffer(text), error);
    if (error) break;
    std::size_t got = asio::read_until(socket, asio::dynamic_buffer(all), "</title>", error);
    if (error) break;
    all.erase(0, got);
    ++answered;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(error) << "still answering after " << answered << " requests";
  EXPECT_GE(answered, 3);
}

#ifndef _WIN32
// With no descriptor left, accepting fails until one is free again: the server waits instead of
// trying again at once. The connections come from a child process, whose descriptors are its own.
TEST(PageServer, WaitsWhenItCannotAcceptInsteadOfSpinning) {
  Running running;
  ASSERT_TRUE(running.server);
  const std::uint16_t port = running.port();
  // A limit on descriptor numbers that leaves three free below it.
  std::set<int> open;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(fds)) {
      if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != dirfd(fds)) {
        open.insert(std::atoi(entry->d_name));
      }
    }
    closedir(fds);
  }
  int limit = 0;
  for (int free = 0; free < 3; ++limit) free += open.count(limit) ? 0 : 1;
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit tight = before;
  tight.rlim_cur = static_cast<rlim_t>(limit);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  const pid_t child = fork();
  if (child == 0) {
    setrlimit(RLIMIT_NOFILE, &before);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 40; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ::pause();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  std::this_thread::sleep_for(300ms);
  auto cpu = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  };
  const auto start = cpu();
  std::this_thread::sleep_for(1s);
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(cpu() - start);
  setrlimit(RLIMIT_NOFILE, &before);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_LT(spent, 300ms) << "a second of waiting took this much processor time";
  // Descriptors free again: the page is served.
  EXPECT_TRUE(waitFor([&] {
    return request(port, requestText(port, {.cookie = running.cookie()})).status == 200;
  }));
}
#endif

TEST(PageServer, EndsWhenNoPageHasBeenConnectedForTheIdleTime) {
  Running running(400ms);
  ASSERT_TRUE(running.server);
  std::this_thread::sleep_for(600ms);
  EXPECT_FALSE(running.ended()) << "before the first page it waits";
  const std::string cookie = running.cookie();
  {
    PageSocket page(running, cookie);
    ASSERT_EQ(page.status, 101);
  }
  // A reload: the page comes back within the idle time.
  std::this_thread::sleep_for(100ms);
  {
    PageSocket again(running, cookie);
    ASSERT_EQ(again.status, 101);
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE(running.ended()) << "a connected page keeps it running";
  }
  EXPECT_TRUE(waitFor([&] { return running.ended(); }, 3000ms));
}

// A start whose browser never shows the page must not leave a process behind that blocks the
// next start and the installer: the user is told when no browser can be started, and the host
// ends when no page has come within the first-page time; a start meanwhile begins it again.
TEST(LoopbackView, EndsWhenNoPageComesAndSaysSoWhenNoBrowserStarts) {
  namespace fs = std::filesystem;
  const fs::path cache =
      fs::temp_directory_path() / ("tmr-loopback-" + std::to_string(std::random_device()()));
  fs::create_directories(cache);
  // The view of a start, its page asked for as the host's start-up does.
  auto openView = [&](LoopbackEmbedding& embedding) {
    WindowOptions options;
    options.profileFolder = cache / "WebKit";
    options.page = "<!doctype html><title>page</title>";
    std::unique_ptr<View> view = embedding.create(options);
    if (view) view->navigate("");
    return view;
  };
  struct Case {
    Launched launched;
    bool reopened;
  };
  for (const Case c : {Case{Launched::failed, false}, Case{Launched::none, true}}) {
    std::atomic<int> launches = 0;
    std::vector<fs::path> told;
    LoopbackEmbedding embedding(
        "", [&](const fs::path&, const WindowOptions&) { return ++launches, c.launched; }, 5000ms,
        500ms, [&](const fs::path& file) { told.push_back(file); });
    std::unique_ptr<View> view = openView(embedding);
    ASSERT_TRUE(view);
    std::atomic<bool> ended = false;
    const auto start = std::chrono::steady_clock::now();
    std::thread host([&] {
      view->run();
      ended = true;
    });
    if (c.reopened) {
      std::this_thread::sleep_for(300ms);
      embedding.reopen();  // a second start of the app while no page is connected
    }
    EXPECT_TRUE(waitFor([&] { return ended.load(); }, 5000ms));
    const auto took = std::chrono::steady_clock::now() - start;
    host.join();
    EXPECT_GE(took, c.reopened ? 750ms : 450ms);
    EXPECT_EQ(launches, c.reopened ? 2 : 1);
    if (c.launched == Launched::failed) {
      EXPECT_EQ(told, std::vector<fs::path>{cache / "open.html"});
    } else {
      EXPECT_TRUE(told.empty());
    }
    view->destroy();
  }

  // A page that comes in time keeps it running.
  LoopbackEmbedding embedding(
      "", [](const fs::path&, const WindowOptions&) { return Launched::none; }, 5000ms, 400ms);
  std::unique_ptr<View> view = openView(embedding);
  ASSERT_TRUE(view);
  std::atomic<bool> ended = false;
  std::thread host([&] {
    view->run();
    ended = true;
  });
  std::ifstream in(cache / "open.html");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t at = text.find("url=http://127.0.0.1:") + 21;
  const std::uint16_t port = static_cast<std::uint16_t>(std::stoi(text.substr(at)));
  const std::string token = text.substr(text.find("token=") + 6, 64);
  Reply entered = request(port, requestText(port, {.target = "/?token=" + token}));
  const std::string cookie =
      entered.header("set-cookie").substr(0, entered.header("set-cookie").find(';'));
  {
    asio::io_context io;
    tcp::socket socket = connectTo(io, port);
    asio::write(socket, asio::buffer(
                            requestText(port, {.target = "/bridge",
                                               .origin = "http://127.0.0.1:" + std::to_string(port),
                                               .cookie = cookie,
                                               .upgrade = true})));
    std::string head;
    asio::read_until(socket, asio::dynamic_buffer(head), "\r\n\r\n");
    EXPECT_EQ(parseHead(head).status, 101);
    std::this_thread::sleep_for(700ms);
    EXPECT_FALSE(ended) << "a connected page keeps the host";
  }
  view->destroy();
  host.join();
  std::error_code ignored;
  fs::remove_all(cache, ignored);
}

TEST(PageServer, KeepsItsPortWhenFreeAndTakesAnotherWhenNot) {
  std::uint16_t port = 0;
  {
    Running first;
    ASSERT_TRUE(first.server);
    port = first.port();
    Running taken(0ms, port);
    ASSERT_TRUE(taken.server);
    EXPECT_NE(taken.port(), port);
  }
  Running again(0ms, port);
  ASSERT_TRUE(again.server);
  EXPECT_EQ(again.port(), port);
}

}  // namespace
}  // namespace tmr
