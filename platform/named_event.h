// Named manual-reset events, the stand-in of Windows' session-local events
// that the window processes hand-shake with: a file "<name>.event" in the
// runtime folder. Its creator holds an exclusive flock on it for as long as
// the event lives, so an event whose creator has ended (however it ended)
// cannot be opened, as a Windows event disappears with its last handle. The
// event is signalled once the file holds a byte; waiters watch the file with
// inotify.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string_view>

namespace platform {

class NamedEvent {
public:
  // CreateEvent, manual reset, not signalled. A stale file of the name (its
  // creator gone) is replaced; an event of the name that lives is an error
  // (EEXIST). Otherwise the errno of the file operations.
  static std::expected<NamedEvent, int> create(std::string_view name);

  NamedEvent(NamedEvent&& other) noexcept;
  NamedEvent& operator=(NamedEvent&& other) noexcept;
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;
  // The event goes: its file is removed.
  ~NamedEvent();

  // A wait of 0 ms on the creator's handle.
  bool is_signalled() const;
  void set();

  // OpenEvent + SetEvent: false when no live event has the name.
  static bool signal(std::string_view name);

  enum class Wait { not_found, signalled, timed_out };
  // OpenEvent + WaitForSingleObject: not_found at once when no live event
  // has the name. An event whose creator ends during the wait is never
  // signalled any more: the wait then runs out its time, as on Windows.
  static Wait wait(std::string_view name, std::chrono::milliseconds timeout);

  static std::filesystem::path path_of(std::string_view name);

private:
  NamedEvent(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  void close();
  int fd_ = -1;
  std::filesystem::path path_;
};

} // namespace platform
