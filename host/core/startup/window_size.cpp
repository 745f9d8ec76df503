#include "core/startup/window_size.hpp"

namespace tmr {

WindowSize scaledWindowSize(unsigned dpi) {
  const double scale = (dpi == 0 ? kBaseDpi : dpi) / static_cast<double>(kBaseDpi);
  auto scaled = [scale](int pixels) { return static_cast<int>(pixels * scale); };
  return {scaled(1120), scaled(820), scaled(420), scaled(500)};
}

}  // namespace tmr
