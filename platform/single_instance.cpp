// The hand-over socket: "<name>.sock" beside "<name>.instance.lock".
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/file_io.h"
#include "platform/lock_file.h"

namespace platform {
namespace {

constexpr std::string_view kMagic = std::string_view("NRHO1\0", 6);
// A hand-over larger than this is refused (argument lists are small).
constexpr std::size_t kMaxMessage = std::size_t{1} << 20;
// How long a later launch keeps trying while the first one sets up its
// socket, and how long either side waits for the other's bytes.
constexpr auto kConnectPatience = std::chrono::seconds(5);
constexpr int kIoTimeoutSeconds = 5;
constexpr char kAck = 'k';

std::atomic<bool> g_listening{false};

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string p = path.string();
  if (p.size() >= sizeof(addr.sun_path)) {
    return std::nullopt;
  }
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return addr;
}

void set_io_timeouts(int fd) {
  timeval tv{kIoTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Everything the peer sends until it shuts its side, at most kMaxMessage.
std::optional<std::string> read_all(int fd) {
  std::string bytes;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) {
      return bytes;
    }
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > kMaxMessage) {
      return std::nullopt;
    }
  }
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t len = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::geteuid();
}

void serve(int listener, SingleInstance::Receiver receiver) {
  while (true) {
    const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR || errno == ECONNABORTED) {
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    Fd conn(c);
    if (!same_user(conn.fd)) {
      continue;
    }
    set_io_timeouts(conn.fd);
    auto bytes = read_all(conn.fd);
    if (!bytes) {
      continue;
    }
    auto message = decode_hand_over(*bytes);
    if (!message) {
      continue;
    }
    try {
      receiver(std::move(*message));
    } catch (...) {
      // The receiver traces its own faults; the listener keeps serving.
    }
    (void)write_all(conn.fd, std::string_view(&kAck, 1));
  }
}

std::expected<SingleInstance::Outcome, std::string>
become_first(LockFile lock, const std::filesystem::path& socket_path, const sockaddr_un& addr,
             SingleInstance::Receiver receiver) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    return std::unexpected(std::string("soket açılamadı: ") + std::strerror(errno));
  }
  // The lock says no first process lives: a socket file left is stale.
  ::unlink(socket_path.c_str());
  if (::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(s, 16) != 0) {
    const int error = errno;
    ::close(s);
    return std::unexpected(std::string("soket dinlenemiyor: ") + std::strerror(error));
  }
  g_listening.store(true);
  // The lock lives as long as the listener, which is the process's life.
  std::thread([s, receiver = std::move(receiver), held = std::move(lock)]() mutable {
    try {
      serve(s, std::move(receiver));
    } catch (...) {
      // Out of memory at most; later launches then run on their own.
    }
    g_listening.store(false);
  }).detach();
  return SingleInstance::Outcome::first;
}

// Sends the message; true once the first process acknowledged it.
bool hand_over(const sockaddr_un& addr, const std::string& bytes) {
  Fd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.fd < 0) {
    return false;
  }
  if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    return false;
  }
  set_io_timeouts(s.fd);
  if (write_all(s.fd, bytes) != 0 || ::shutdown(s.fd, SHUT_WR) != 0) {
    return false;
  }
  char ack = 0;
  ssize_t n = 0;
  do {
    n = ::read(s.fd, &ack, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 && ack == kAck;
}

} // namespace

std::string encode_hand_over(const HandOver& message) {
  std::string out(kMagic);
  out += message.working_folder;
  out += '\0';
  for (const std::string& a : message.args) {
    out += a;
    out += '\0';
  }
  return out;
}

std::optional<HandOver> decode_hand_over(std::string_view bytes) {
  if (!bytes.starts_with(kMagic)) {
    return std::nullopt;
  }
  bytes.remove_prefix(kMagic.size());
  std::vector<std::string> fields;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\0');
    if (end == std::string_view::npos) {
      return std::nullopt; // every field ends in NUL
    }
    fields.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  if (fields.empty()) {
    return std::nullopt;
  }
  HandOver message;
  message.working_folder = std::move(fields.front());
  message.args.assign(std::make_move_iterator(fields.begin() + 1),
                      std::make_move_iterator(fields.end()));
  return message;
}

std::expected<SingleInstance::Outcome, std::string>
SingleInstance::claim(std::string_view name, const HandOver& message, Receiver receiver) {
  const std::filesystem::path socket_path = kernel_object_path(name, ".sock");
  const auto addr = socket_address(socket_path);
  if (!addr) {
    return std::unexpected("soket yolu çok uzun: " + socket_path.string());
  }
  const std::filesystem::path lock_path = kernel_object_path(name, ".instance.lock");
  const std::string bytes = encode_hand_over(message);
  const auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
  while (true) {
    auto lock = LockFile::try_lock(lock_path);
    if (lock) {
      return become_first(std::move(*lock), socket_path, *addr, std::move(receiver));
    }
    if (lock.error() != EWOULDBLOCK) {
      return std::unexpected("tek örnek kilidi alınamadı: " +
                             std::string(std::strerror(lock.error())));
    }
    if (hand_over(*addr, bytes)) {
      return Outcome::handed_over;
    }
    // The first process is still setting up its socket, or has just ended.
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(std::string("ilk örneğe ulaşılamadı"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool SingleInstance::listening() {
  return g_listening.load();
}

} // namespace platform
