// Raising another window process's window: Windows lets a process bring any
// top-level window to the front; an X11 or Wayland client may only present
// its own. So the process asks the owner, by a signal, to present its window
// itself. The signal is a real-time one: the webview's libraries keep
// SIGUSR1 and SIGUSR2 for their own threads.
#pragma once

#include <sys/types.h>

namespace platform {

// The signal a window process answers by presenting its window.
int raise_signal();

// Asks process `pid` to present its window; false when it cannot be sent.
bool ask_to_raise(pid_t pid);

// Installs the handler of raise_signal() and gives the reading end of a
// pipe that receives one byte per request (the shell watches it from its
// main loop). A process installs it before it builds its window, so that it
// is never ended by the signal's default action. -1 when it cannot.
int install_raise_receiver();

// Reads away what the pipe holds; the number of requests.
int drain_raise_requests(int fd);

} // namespace platform
