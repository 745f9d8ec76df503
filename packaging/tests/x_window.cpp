// What the package test needs from an X window that xdotool cannot do:
//   x_window colours ID   prints how many distinct pixel values the window shows
//   x_window close ID     asks it to close, as a window manager's close button does
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace {

int colours(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 1;
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return 1;
  std::unordered_set<unsigned long> seen;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) seen.insert(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  std::printf("%zu\n", seen.size());
  return 0;
}

int close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  if (!XSendEvent(display, window, False, NoEventMask, &event)) return 1;
  XSync(display, False);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: x_window colours|close WINDOW-ID\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("x_window: cannot open the display\n", stderr);
    return 1;
  }
  const Window window = std::strtoul(argv[2], nullptr, 0);
  int status = 2;
  if (std::strcmp(argv[1], "colours") == 0) status = colours(display, window);
  if (std::strcmp(argv[1], "close") == 0) status = close(display, window);
  XCloseDisplay(display);
  return status;
}
