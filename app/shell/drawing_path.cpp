/*
 * Decides between GPU and software drawing: a renderD entry in /dev/dri is required, and on an X11
 * display the DRI3 extension as well. A null or non-X11 display is judged by that entry alone.
 */
#include "app/shell/drawing_path.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <filesystem>

namespace norvak_app {

bool hardware_drawing_path(GdkDisplay* display) {
  std::error_code ec;
  bool node = false;
  for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec)) {
    node |= e.path().filename().string().starts_with("renderD");
  }
  if (!node) {
    return false;
  }
  if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
    int opcode = 0;
    int event = 0;
    int error = 0;
    return XQueryExtension(gdk_x11_display_get_xdisplay(display), "DRI3", &opcode, &event,
                           &error) != 0;
  }
  return true;
}

} // namespace norvak_app
