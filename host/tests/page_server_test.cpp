// The loopback page server, spoken to with plain HTTP requests and hand-made WebSocket frames, as
// a browser or a hostile local program would.
#include "loopback/page_server.hpp"

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "loopback/secret.hpp"

namespace tmr {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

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
};

std::string requestText(std::uint16_t port, const Get& get) {
  std::string text = get.method + " " + get.target + " HTTP/1.1\r\n";
  text += "Host: " + (get.host.empty() ? "127.0.0.1:" + std::to_string(port) : get.host) + "\r\n";
  if (!get.origin.empty()) text += "Origin: " + get.origin + "\r\n";
  if (!get.cookie.empty()) text += "Cookie: " + get.cookie + "\r\n";
  if (get.upgrade) {
    text +=
        "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  } else {
    text += "Connection: close\r\n";
  }
  return text + "\r\n";
}

// The server on a thread of its own, as the host's loop; tasks reach it through post().
class Running {
 public:
  explicit Running(std::chrono::milliseconds idle = 0ms, std::uint16_t port = 0) {
    PageServer::Handlers handlers;
    handlers.page = [] { return std::string("<!doctype html><title>page</title>"); };
    handlers.message = [this](std::string_view text) {
      std::lock_guard lock(mutex_);
      received_.emplace_back(text);
    };
    server = PageServer::listen(port, std::move(handlers));
    if (server)
      thread_ = std::thread([this, idle] {
        server->run(idle);
        ended_ = true;
      });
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
  void sendText(const std::string& text) {
    std::string frame = {static_cast<char>(0x81)};
    const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
    if (text.size() < 126) {
      frame += static_cast<char>(0x80 | text.size());
    } else {
      frame += static_cast<char>(0x80 | 127);
      for (int shift = 56; shift >= 0; shift -= 8) {
        frame += static_cast<char>((static_cast<std::uint64_t>(text.size()) >> shift) & 0xff);
      }
    }
    frame.append(reinterpret_cast<const char*>(mask), 4);
    for (std::size_t i = 0; i < text.size(); ++i) frame += static_cast<char>(text[i] ^ mask[i % 4]);
    asio::write(socket_, asio::buffer(frame));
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

template <typename Check>
bool waitFor(Check check, std::chrono::milliseconds limit = 5000ms) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!check()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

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

  Reply entered = request(port, requestText(port, {.target = "/?token=" + token}));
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
