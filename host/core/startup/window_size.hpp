#pragma once
// The window's size and minimum size at the desktop's DPI.

namespace tmr {

struct WindowSize {
  int width, height, minWidth, minHeight;
};

inline constexpr unsigned kBaseDpi = 96;

// 1120 × 820 and a minimum of 420 × 500 at 96 DPI, scaled by dpi / 96 and truncated; a DPI of 0
// counts as 96.
WindowSize scaledWindowSize(unsigned dpi);

}  // namespace tmr
