// Whether a window's drawing can reach a GPU. Without one, WebKitGTK's
// compositing runs GL on the processor; the window then paints in the web
// process instead (and so does the bench's bare webview, to be its peer).
#pragma once

#include <gdk/gdk.h>

namespace norvak_app {

// A render node of a DRM driver, and on X11 a server that takes GPU buffers
// (DRI3). A virtual display (Xvfb, a remote desktop) and a machine without a
// GPU driver have neither.
bool hardware_drawing_path(GdkDisplay* display);

} // namespace norvak_app
