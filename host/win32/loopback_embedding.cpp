// The view on Windows: the page in an Edge app window, served by the host on the loopback
// interface. A later start of the app opens the window again.
#include <chrono>

#include "embedded.hpp"
#include "loopback/browser.hpp"
#include "loopback/loopback_view.hpp"
#include "win32/embedding.hpp"

namespace tmr {

namespace {

// How long the host waits for its page after the last one went: a reload comes back well within
// it, a closed window does not.
constexpr std::chrono::seconds kIdle{5};
// How long a start waits for its first page: a browser that cannot show it (or a window closed
// before the page came) must not leave a process that blocks the next start and the installer.
constexpr std::chrono::minutes kFirstPage{1};

// Shared with the single-instance thread, whose show requests may come until the process ends.
class SharedEmbedding final : public Embedding {
 public:
  explicit SharedEmbedding(std::shared_ptr<LoopbackEmbedding> inner) : inner_(std::move(inner)) {}
  std::unique_ptr<View> create(const WindowOptions& options) override {
    return inner_->create(options);
  }
  std::string_view startFailureText() const override { return inner_->startFailureText(); }

 private:
  std::shared_ptr<LoopbackEmbedding> inner_;
};

}  // namespace

std::unique_ptr<Embedding> windowsEmbedding(SingleInstance& instance, Services& services) {
  auto embedding = std::make_shared<LoopbackEmbedding>(
      embedded::icon32(), systemBrowser(), kIdle, kFirstPage,
      [&services](const fs::path& openFile) { services.messageBox(noBrowserText(openFile)); });
  instance.onShowRequest([embedding] { embedding->reopen(); });
  return std::make_unique<SharedEmbedding>(embedding);
}

}  // namespace tmr
