#pragma once
// The window and its web view on Windows, the seam between main and the view.

#include <memory>

#include "core/base/platform.hpp"
#include "win32/single_instance.hpp"

namespace tmr {

// The embedding layer for this build. Its window comes
// to the front whenever `instance` reports a later start; `services` tell the user when no
// browser can show it.
std::unique_ptr<Embedding> windowsEmbedding(SingleInstance& instance, Services& services);

}  // namespace tmr
