// Boost.Beast lives in this one translation unit only: it is slow and large to compile.
#include "page_server.hpp"

// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <utility>
// after <utility>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <new>
#include <optional>

#include "secret.hpp"

namespace tmr {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Saves come in parts, but a save after a restore, and the full backup, carry the whole document:
// a restored backup is at most 100 MiB, and inside the message its text is escaped again, which
// at most doubles it.
constexpr std::uint64_t kMessageLimit = 256ull << 20;
// A message is read a piece at a time and grows as its bytes arrive: a frame header alone, which
// may declare any size, reserves no more than this.
constexpr std::size_t kReadPiece = 64 * 1024;
// Requests are plain GETs: no body, a few headers.
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
constexpr std::uint64_t kBodyLimit = 0;
constexpr auto kRequestTimeout = std::chrono::seconds(30);
// Limits::connectionLifetime: however often a keep-alive connection asks, it ends; the page needs
// one request for itself and one for the bridge. Limits::connections: the page needs a handful,
// and a flood of idle ones must not keep it out, so the oldest HTTP connection makes room.
// When accepting fails (no descriptors left, say), wait before trying again rather than spin.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(200);
// A replaced page is sent the close frame and given this long to answer before its connection goes.
constexpr auto kReplacedGrace = std::chrono::milliseconds(500);
// The close code that tells a page another one has taken over.
constexpr std::uint16_t kReplaced = 4000;

// The page the launch token is exchanged on: it loads "/" as a navigation of the page's own
// origin, so the browser sends the SameSite=Strict cookie (a redirect would still count as the
// cross-site navigation the launch came from).
constexpr std::string_view kEnterPage =
    "<!doctype html><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" content=\"0;url=/\">"
    "<title>タマリノ</title>";
constexpr std::string_view kForbiddenText =
    "このアドレスは開けません。タマリノをスタートメニューから開いてください。\n";

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Whether any of the "a=b; c=d" pairs of a Cookie header is `name` with a value `accept` takes.
// Every pair counts: a page of another port on 127.0.0.1 may set a cookie of the same name (cookies
// ignore ports), and the browser may send its pair first.
template <typename Accept>
bool anyCookie(std::string_view header, std::string_view name, Accept accept) {
  while (!header.empty()) {
    std::size_t end = header.find(';');
    std::string_view pair = trim(header.substr(0, end));
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && trim(pair.substr(0, equals)) == name &&
        accept(trim(pair.substr(equals + 1)))) {
      return true;
    }
  }
  return false;
}

// The value of `name` in a query "a=b&c=d"; tokens are hex, so no decoding is needed.
std::optional<std::string_view> queryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    std::size_t end = query.find('&');
    std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
      return pair.substr(equals + 1);
    }
  }
  return std::nullopt;
}

class Server;

// The page's WebSocket: reads one message after the other, writes one after the other.
class Socket : public std::enable_shared_from_this<Socket> {
 public:
  Socket(Server& server, beast::tcp_stream stream);
  ~Socket();

  void accept(Request request);
  void send(std::string text) {
    outbox_.push_back(std::move(text));
    if (outbox_.size() == 1 && open_) write();
  }
  // Another page took over: it is told so in a close frame, what it had sent of a message is
  // dropped now, and the connection goes shortly whether or not the page answers.
  void replace() {
    if (!open_) return;
    open_ = false;
    std::string().swap(message_);
    ws_.async_close(
        websocket::close_reason(static_cast<websocket::close_code>(kReplaced), "replaced"),
        [self = shared_from_this()](beast::error_code) {});
    closer_.expires_after(kReplacedGrace);
    closer_.async_wait([self = shared_from_this()](beast::error_code) { self->drop(); });
  }
  void drop() { beast::get_lowest_layer(ws_).close(); }

 private:
  void read();
  void pieceRead(beast::error_code error);
  void write() {
    ws_.text(true);
    ws_.async_write(asio::buffer(outbox_.front()),
                    [self = shared_from_this()](beast::error_code error, std::size_t) {
                      if (error) return;
                      self->outbox_.pop_front();
                      if (!self->outbox_.empty() && self->open_) self->write();
                    });
  }

  Server& server_;
  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer closer_;
  beast::flat_buffer piece_;
  std::string message_;  // what has arrived of the message being read
  std::deque<std::string> outbox_;
  bool open_ = false;
};

// One HTTP connection: requests one after the other, until it closes or becomes the WebSocket.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Server& server, tcp::socket socket);
  ~Connection();
  // Made room for a newer connection; a pending read ends.
  void drop() { stream_.close(); }
  void read() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kBodyLimit);
    stream_.expires_after(kRequestTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                       if (error) {
                         // A request too large or malformed gets an answer; a closed one none.
                         if (error != http::error::end_of_stream &&
                             error != asio::error::operation_aborted &&
                             error != beast::error::timeout && error != asio::error::eof &&
                             error != asio::error::connection_reset) {
                           self->reject(http::status::bad_request);
                         }
                         return;
                       }
                       self->handle(self->parser_->release());
                     });
  }

 private:
  void handle(Request request);
  void respond(Response response) {
    auto shared = std::make_shared<Response>(std::move(response));
    http::async_write(stream_, *shared,
                      [self = shared_from_this(), shared](beast::error_code error, std::size_t) {
                        if (error || !shared->keep_alive()) {
                          beast::error_code ignored;
                          self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
                          return;
                        }
                        self->read();
                      });
  }
  void reject(http::status status) {
    Response response = plain(status, 11, false);
    respond(std::move(response));
  }

 public:
  // Every answer: never cached, never framed, never sniffed, no CORS headers.
  static Response plain(http::status status, unsigned version, bool keepAlive) {
    Response response{status, version};
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("X-Frame-Options", "DENY");
    response.set("Referrer-Policy", "no-referrer");
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    if (status == http::status::forbidden) response.body() = kForbiddenText;
    response.keep_alive(keepAlive);
    response.prepare_payload();
    return response;
  }

 private:
  Server& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  const std::chrono::steady_clock::time_point born_ = std::chrono::steady_clock::now();
};

class Server final : public PageServer {
 public:
  Server(Handlers handlers, std::string session, Limits limits)
      : handlers_(std::move(handlers)),
        session_(std::move(session)),
        limits_(limits),
        acceptor_(io_),
        idleTimer_(io_),
        acceptTimer_(io_) {}

  bool bind(std::uint16_t port) {
    beast::error_code error;
    acceptor_.open(tcp::v4(), error);
    if (error) return false;
#ifdef _WIN32
    // Without it another program could bind the same port beside this one.
    acceptor_.set_option(
        asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true), error);
#else
    // Lets the kept port be bound again while connections of the last run linger.
    acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
#endif
    acceptor_.bind({asio::ip::make_address_v4("127.0.0.1"), port}, error);
    if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
      beast::error_code ignored;
      acceptor_.close(ignored);
      return false;
    }
    port_ = acceptor_.local_endpoint().port();
    host_ = "127.0.0.1:" + std::to_string(port_);
    origin_ = "http://" + host_;
    cookieName_ = "tamarino-" + std::to_string(port_);
    return true;
  }

  std::uint16_t port() const override { return port_; }
  std::string origin() const override { return origin_; }

  std::string launchAddress() override {
    std::optional<std::string> token = randomToken();
    launchToken_ = token.value_or("");
    return origin_ + "/?token=" + launchToken_;
  }

  void send(std::string text) override {
    if (std::shared_ptr<Socket> page = page_.lock()) {
      page->send(std::move(text));
    } else {
      waiting_.push_back(std::move(text));
    }
  }

  void post(std::function<void()> task) override { asio::post(io_, std::move(task)); }

  void run(std::chrono::milliseconds idle) override {
    idle_ = idle;
    accept();
    // Memory running out while a connection reads ends that connection's work, whose handler
    // owned it, and the others go on.
    for (;;) {
      try {
        io_.run();
        return;
      } catch (const std::bad_alloc&) {
      }
    }
  }

  void stop() override { io_.stop(); }

  void expectPage(std::chrono::milliseconds limit) override {
    if (!page_.expired() || limit.count() == 0) return;
    idleTimer_.expires_after(limit);
    idleTimer_.async_wait([this](beast::error_code error) {
      if (!error && page_.expired()) stop();
    });
  }

  // --- for the connections ---

  const std::string& host() const { return host_; }
  std::chrono::milliseconds connectionLifetime() const { return limits_.connectionLifetime; }

  // Every request: the exact Host, and the page's own Origin when there is one (one of each).
  bool fromThePage(const Request& request, bool originRequired) const {
    auto host = request.find(http::field::host);
    if (host == request.end() || host->value() != host_) return false;
    if (request.count(http::field::origin) > 1) return false;
    auto origin = request.find(http::field::origin);
    if (origin == request.end()) return !originRequired;
    return origin->value() == origin_;
  }

  // Sent by another site's page, as the browser tells: every other port of 127.0.0.1 is the same
  // site to it, and the session cookie's SameSite does not keep such a page out.
  static bool fromAnotherSite(const Request& request) {
    auto [from, to] = request.equal_range("Sec-Fetch-Site");
    for (auto field = from; field != to; ++field) {
      if (beast::iequals(field->value(), "same-site") ||
          beast::iequals(field->value(), "cross-site")) {
        return true;
      }
    }
    return false;
  }

  bool hasSession(const Request& request) const {
    auto [from, to] = request.equal_range(http::field::cookie);
    for (auto header = from; header != to; ++header) {
      if (anyCookie(view(header->value()), cookieName_,
                    [this](std::string_view value) { return sameSecret(value, session_); })) {
        return true;
      }
    }
    return false;
  }

  // True once for the current launch token; any attempt with the wrong one leaves it in place.
  bool takeLaunchToken(std::string_view given) {
    if (launchToken_.empty() || !sameSecret(given, launchToken_)) return false;
    launchToken_.clear();
    return true;
  }

  std::string sessionCookie() const {
    return cookieName_ + "=" + session_ + "; Path=/; HttpOnly; SameSite=Strict";
  }

  std::string page() { return handlers_.page ? handlers_.page() : std::string(); }

  void connected(const std::shared_ptr<Socket>& socket) {
    if (std::shared_ptr<Socket> before = page_.lock()) before->replace();
    page_ = socket;
    idleTimer_.cancel();
    while (!waiting_.empty()) {
      socket->send(std::move(waiting_.front()));
      waiting_.pop_front();
    }
  }

  void received(const Socket* socket, std::string_view text) {
    // A page that has been replaced is no longer heard.
    if (page_.lock().get() == socket && handlers_.message) handlers_.message(text);
  }

  // Every connection counts itself while it is open.
  void opened(const std::shared_ptr<Connection>& connection) { connections_.push_back(connection); }
  void opened(const std::shared_ptr<Socket>& socket) { sockets_.push_back(socket); }
  void forget() {
    std::erase_if(connections_, [](const auto& weak) { return weak.expired(); });
    std::erase_if(sockets_, [](const auto& weak) { return weak.expired(); });
  }

  void closed(const Socket* socket) {
    if (page_.lock().get() != socket) return;
    page_.reset();
    if (idle_.count() == 0) return;
    idleTimer_.expires_after(idle_);
    idleTimer_.async_wait([this](beast::error_code error) {
      if (!error && page_.expired()) stop();
    });
  }

 private:
  void accept() {
    acceptor_.async_accept([this](beast::error_code error, tcp::socket socket) {
      if (!acceptor_.is_open()) return;
      if (error) {
        // Out of descriptors, say: trying again at once would only spin.
        acceptTimer_.expires_after(kAcceptBackoff);
        acceptTimer_.async_wait([this](beast::error_code) { accept(); });
        return;
      }
      if (makeRoom()) {
        auto connection = std::make_shared<Connection>(*this, std::move(socket));
        opened(connection);
        connection->read();
      }
      accept();
    });
  }

  // Below the limit, or made so by closing the oldest HTTP connection, else the oldest bridge
  // connection that is not the page's; false when nothing can go.
  bool makeRoom() {
    forget();
    if (connections_.size() + sockets_.size() < limits_.connections) return true;
    for (const auto& weak : connections_) {
      if (auto connection = weak.lock()) {
        connection->drop();
        connections_.erase(connections_.begin());
        return true;
      }
    }
    for (auto it = sockets_.begin(); it != sockets_.end(); ++it) {
      auto socket = it->lock();
      if (socket && socket != page_.lock()) {
        socket->drop();
        sockets_.erase(it);
        return true;
      }
    }
    return false;
  }

  Handlers handlers_;
  const std::string session_;
  const Limits limits_;
  asio::io_context io_{1};
  tcp::acceptor acceptor_;
  asio::steady_timer idleTimer_;
  asio::steady_timer acceptTimer_;
  std::chrono::milliseconds idle_{0};
  std::uint16_t port_ = 0;
  std::string host_, origin_, cookieName_, launchToken_;
  std::weak_ptr<Socket> page_;
  std::deque<std::string> waiting_;
  // Oldest first; expired ones are cleared at the next accept.
  std::vector<std::weak_ptr<Connection>> connections_;
  std::vector<std::weak_ptr<Socket>> sockets_;
};

Socket::Socket(Server& server, beast::tcp_stream stream)
    : server_(server), ws_(std::move(stream)), closer_(ws_.get_executor()) {}
Socket::~Socket() = default;

Connection::Connection(Server& server, tcp::socket socket)
    : server_(server), stream_(std::move(socket)) {}
Connection::~Connection() = default;

void Socket::accept(Request request) {
  websocket::stream_base::timeout timeout{};
  timeout.handshake_timeout = std::chrono::seconds(30);
  // No idle limit and no pings: the host may sit in a modal dialog for minutes without reading,
  // and a closed browser closes the connection anyway.
  timeout.idle_timeout = websocket::stream_base::none();
  timeout.keep_alive_pings = false;
  ws_.set_option(timeout);
  ws_.read_message_max(kMessageLimit);
  piece_.max_size(kReadPiece);
  ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
    response.set(http::field::cache_control, "no-store");
  }));
  beast::get_lowest_layer(ws_).expires_never();
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
    if (error) return;
    self->open_ = true;
    // Hands over what waited for a page; send() starts the one write at a time.
    self->server_.connected(self);
    self->read();
  });
}

void Socket::read() {
  ws_.async_read_some(piece_, kReadPiece,
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                        self->pieceRead(error);
                      });
}

void Socket::pieceRead(beast::error_code error) {
  if (error) {
    open_ = false;
    std::string().swap(message_);
    server_.closed(this);
    return;
  }
  if (!open_) return;  // replaced: no longer heard
  try {
    const auto data = piece_.cdata();
    message_.append(static_cast<const char*>(data.data()), data.size());
    piece_.consume(piece_.size());
    if (ws_.is_message_done()) {
      if (ws_.got_text()) server_.received(this, message_);
      // The room of a large message is not kept for the small ones after it.
      if (message_.capacity() > kReadPiece) {
        std::string().swap(message_);
      } else {
        message_.clear();
      }
    }
  } catch (const std::bad_alloc&) {
    open_ = false;
    std::string().swap(message_);
    drop();
    server_.closed(this);
    return;
  }
  read();
}

void Connection::handle(Request request) {
  const unsigned version = request.version();
  const bool upgrade = websocket::is_upgrade(request);
  // A refused upgrade closes the connection; it was never to carry more requests.
  const bool keepAlive = request.keep_alive() && !upgrade &&
                         std::chrono::steady_clock::now() - born_ < server_.connectionLifetime();
  std::string_view target = view(request.target());
  std::size_t mark = target.find('?');
  std::string_view path = target.substr(0, mark);
  std::string_view query = mark == std::string_view::npos ? "" : target.substr(mark + 1);

  // Which of two Host headers a proxy or the browser would go by is anyone's guess.
  if (request.count(http::field::host) > 1) {
    respond(plain(http::status::bad_request, version, false));
    return;
  }
  if (!server_.fromThePage(request, upgrade)) {
    respond(plain(http::status::forbidden, version, keepAlive));
    return;
  }
  // Only the launch exchange may come from elsewhere: the file that holds the launch address.
  const bool launch = path == "/" && queryValue(query, "token").has_value();
  if (!launch && Server::fromAnotherSite(request)) {
    respond(plain(http::status::forbidden, version, keepAlive));
    return;
  }
  if (path == "/bridge" && upgrade) {
    if (request.method() != http::verb::get || !server_.hasSession(request)) {
      respond(plain(http::status::forbidden, version, keepAlive));
      return;
    }
    auto socket = std::make_shared<Socket>(server_, std::move(stream_));
    server_.opened(socket);
    socket->accept(std::move(request));
    return;
  }
  if (path != "/" || upgrade) {
    respond(plain(http::status::not_found, version, keepAlive));
    return;
  }
  if (request.method() != http::verb::get) {
    Response response = plain(http::status::method_not_allowed, version, keepAlive);
    response.set(http::field::allow, "GET");
    respond(std::move(response));
    return;
  }
  if (std::optional<std::string_view> token = queryValue(query, "token")) {
    if (!server_.takeLaunchToken(*token)) {
      respond(plain(http::status::forbidden, version, keepAlive));
      return;
    }
    Response response = plain(http::status::ok, version, keepAlive);
    response.set(http::field::set_cookie, server_.sessionCookie());
    response.set(http::field::content_type, "text/html; charset=utf-8");
    response.set("Content-Security-Policy", "default-src 'none'");
    response.body() = kEnterPage;
    response.prepare_payload();
    respond(std::move(response));
    return;
  }
  if (!server_.hasSession(request)) {
    respond(plain(http::status::forbidden, version, keepAlive));
    return;
  }
  Response response = plain(http::status::ok, version, keepAlive);
  response.set(http::field::content_type, "text/html; charset=utf-8");
  response.body() = server_.page();
  response.prepare_payload();
  respond(std::move(response));
}

}  // namespace

std::unique_ptr<PageServer> PageServer::listen(std::uint16_t preferredPort, Handlers handlers,
                                               Limits limits) {
  std::optional<std::string> session = randomToken();
  if (!session) return nullptr;
  auto server = std::make_unique<Server>(std::move(handlers), std::move(*session), limits);
  if (preferredPort != 0 && server->bind(preferredPort)) return server;
  if (server->bind(0)) return server;
  return nullptr;
}

}  // namespace tmr
