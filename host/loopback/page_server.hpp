#pragma once
// The page served to a browser on the loopback interface, with one WebSocket that carries the
// bridge both ways, in order.
//
// Any program of any user on the machine can reach 127.0.0.1, and any web page in the user's
// browser can aim requests at it, so the server trusts nothing but its own secrets:
// - the browser is let in by a one-time launch token (the launch address), which is exchanged for
//   an HttpOnly, SameSite=Strict session cookie; both are compared in constant time;
// - the Host header must be exactly 127.0.0.1:<port> (DNS rebinding), and an Origin header, which
//   the WebSocket upgrade must carry, must be the page's own;
// - no CORS headers, so another origin's page cannot read a response; nothing is cached;
// - a request the browser marks as sent by another site (Sec-Fetch-Site: same-site or cross-site;
//   every other port of 127.0.0.1 is the same site) is refused, except the launch exchange;
// - "/" and "/bridge" are the only paths;
// - a WebSocket message takes memory as its bytes arrive, one page holds the bridge at a time,
//   and the connections are few, short-lived and never worth a busy loop.
// The server runs on the thread that calls run(); it starts no thread of its own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tmr {

struct PageServerLimits {
  // A keep-alive connection is closed after its answer once it is this old.
  std::chrono::milliseconds connectionLifetime = std::chrono::minutes(2);
  // Open connections at most; a new one beyond closes the oldest HTTP connection.
  std::size_t connections = 64;
};

class PageServer {
 public:
  struct Handlers {
    std::function<std::string()> page;              // the page's HTML, asked at every load
    std::function<void(std::string_view)> message;  // each text the page sends, in order
  };

  using Limits = PageServerLimits;

  // Listens on 127.0.0.1 at `preferredPort`, or at a port the system picks when that one cannot
  // be had (or is 0). Nothing when no port can be bound or no secret made.
  static std::unique_ptr<PageServer> listen(std::uint16_t preferredPort, Handlers handlers,
                                            Limits limits = {});

  virtual ~PageServer() = default;
  virtual std::uint16_t port() const = 0;
  // "http://127.0.0.1:<port>", the page's origin.
  virtual std::string origin() const = 0;
  // A new one-time launch address; it replaces an earlier one that has not been used.
  virtual std::string launchAddress() = 0;
  // To the page. One page is connected at a time: a page that connects takes over from the one
  // before, which is told to close. A text sent while none is connected waits for the next page.
  virtual void send(std::string text) = 0;
  // Any thread; the task runs later on the thread in run(), tasks in posting order.
  virtual void post(std::function<void()> task) = 0;
  // Serves until stop(), or, with a non-zero `idle`, until no page has been connected for that
  // long after the first one came (a reload reconnects well within it).
  virtual void run(std::chrono::milliseconds idle) = 0;
  // While no page is connected, the run ends unless one connects within `limit` from now; a
  // later call starts the time again. Any time before or during run(), on its thread.
  virtual void expectPage(std::chrono::milliseconds limit) = 0;
  virtual void stop() = 0;
};

}  // namespace tmr
