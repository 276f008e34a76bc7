// The engine module must import nothing but env.host_log, yet wasi-libc calls
// a few WASI functions (console writes from a stray printf, the environment at
// start-up, exit). Defining the symbols that wasi-libc imports them through
// answers those calls inside the module: writes are dropped, the environment
// is empty, time stands still, and exit traps.
#include <cstdint>

namespace {
constexpr int32_t kSuccess = 0;
constexpr int32_t kErrBadf = 8;    // no such descriptor
constexpr int32_t kErrNosys = 52;  // not supported

uint8_t* at(int32_t address) {
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(static_cast<uint32_t>(address)));
}
void put_u32(int32_t address, uint32_t v) { __builtin_memcpy(at(address), &v, 4); }
void put_u64(int32_t address, uint64_t v) { __builtin_memcpy(at(address), &v, 8); }
}  // namespace

extern "C" {

int32_t __imported_wasi_snapshot_preview1_fd_write(int32_t, int32_t iovs, int32_t count,
                                                   int32_t written) {
  // Report every byte as written so that callers do not loop.
  uint32_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t len;
    __builtin_memcpy(&len, at(iovs + i * 8 + 4), 4);
    total += len;
  }
  put_u32(written, total);
  return kSuccess;
}

int32_t __imported_wasi_snapshot_preview1_fd_read(int32_t, int32_t, int32_t, int32_t read) {
  put_u32(read, 0);
  return kSuccess;
}

int32_t __imported_wasi_snapshot_preview1_fd_close(int32_t) { return kErrBadf; }

int32_t __imported_wasi_snapshot_preview1_fd_seek(int32_t, int64_t, int32_t, int32_t) {
  return kErrBadf;
}

int32_t __imported_wasi_snapshot_preview1_fd_fdstat_get(int32_t, int32_t) { return kErrBadf; }

int32_t __imported_wasi_snapshot_preview1_fd_prestat_get(int32_t, int32_t) { return kErrBadf; }

int32_t __imported_wasi_snapshot_preview1_fd_prestat_dir_name(int32_t, int32_t, int32_t) {
  return kErrBadf;
}

int32_t __imported_wasi_snapshot_preview1_environ_sizes_get(int32_t count, int32_t size) {
  put_u32(count, 0);
  put_u32(size, 0);
  return kSuccess;
}

int32_t __imported_wasi_snapshot_preview1_environ_get(int32_t, int32_t) { return kSuccess; }

int32_t __imported_wasi_snapshot_preview1_args_sizes_get(int32_t count, int32_t size) {
  put_u32(count, 0);
  put_u32(size, 0);
  return kSuccess;
}

int32_t __imported_wasi_snapshot_preview1_args_get(int32_t, int32_t) { return kSuccess; }

int32_t __imported_wasi_snapshot_preview1_clock_time_get(int32_t, int64_t, int32_t time) {
  put_u64(time, 0);
  return kSuccess;
}

int32_t __imported_wasi_snapshot_preview1_random_get(int32_t, int32_t) { return kErrNosys; }

[[noreturn]] void __imported_wasi_snapshot_preview1_proc_exit(int32_t) { __builtin_trap(); }

}  // extern "C"
