#pragma once
// The embedding layer on GTK 3 and WebKitGTK 4.1.

#include <gtk/gtk.h>

#include <memory>
#include <string_view>

#include "core/base/platform.hpp"

namespace tmr {

struct IconImage {
  std::string_view png;
};

class GtkEmbedding : public Embedding {
 public:
  // `app` (may be null) gets its activation of a second start routed to this window.
  GtkEmbedding(GtkApplication* app, std::vector<std::string_view> iconPngs);
  std::unique_ptr<View> create(const WindowOptions& options) override;

 private:
  GtkApplication* app_;
  std::vector<std::string_view> iconPngs_;
};

}  // namespace tmr
