// The X server's own view of a program's windows, for the window tests and
// the start-up bench: the top-level windows whose _NET_WM_PID names a
// process, whether they are mapped, their geometry, and their pixels.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace norvak_app::testing {

struct XWindowInfo {
  ::Window id = 0;
  pid_t pid = 0;
  bool viewable = false;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class XDisplay {
public:
  XDisplay() : display_(XOpenDisplay(nullptr)) {
    // A window may go between two questions: its errors are not fatal here.
    XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
  }
  ~XDisplay() {
    if (display_ != nullptr) {
      XCloseDisplay(display_);
    }
  }
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;
  explicit operator bool() const { return display_ != nullptr; }
  Display* get() const { return display_; }

  // The root's children (no window manager runs under xvfb) whose
  // _NET_WM_PID is one of `pids`; every top-level window when `pids` is
  // empty.
  std::vector<XWindowInfo> windows_of(const std::set<pid_t>& pids) const {
    std::vector<XWindowInfo> out;
    ::Window root = DefaultRootWindow(display_);
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) {
      return out;
    }
    const Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", True);
    for (unsigned i = 0; i < count; ++i) {
      XWindowInfo info;
      info.id = children[i];
      if (pid_atom != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &data) == Success &&
            data != nullptr) {
          if (items == 1 && format == 32) {
            info.pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
          }
          XFree(data);
        }
      }
      if (!pids.empty() && pids.count(info.pid) == 0) {
        continue;
      }
      XWindowAttributes attrs{};
      if (XGetWindowAttributes(display_, children[i], &attrs) == 0) {
        continue;
      }
      info.viewable = attrs.map_state == IsViewable;
      info.x = attrs.x;
      info.y = attrs.y;
      info.width = attrs.width;
      info.height = attrs.height;
      out.push_back(info);
    }
    if (children != nullptr) {
      XFree(children);
    }
    return out;
  }

  std::vector<XWindowInfo> viewable_windows_of(const std::set<pid_t>& pids) const {
    std::vector<XWindowInfo> out;
    for (const XWindowInfo& w : windows_of(pids)) {
      if (w.viewable) {
        out.push_back(w);
      }
    }
    return out;
  }

  // The pixels of a window as 0xRRGGBB, row by row; nothing when they
  // cannot be read.
  std::optional<std::vector<uint32_t>> pixels(const XWindowInfo& w) const {
    XImage* image = XGetImage(display_, w.id, 0, 0, static_cast<unsigned>(w.width),
                              static_cast<unsigned>(w.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
      return std::nullopt;
    }
    std::vector<uint32_t> out;
    out.reserve(static_cast<std::size_t>(w.width) * static_cast<std::size_t>(w.height));
    for (int y = 0; y < w.height; ++y) {
      for (int x = 0; x < w.width; ++x) {
        out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xffffff));
      }
    }
    XDestroyImage(image);
    return out;
  }

private:
  Display* display_;
};

} // namespace norvak_app::testing
