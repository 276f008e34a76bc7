// The watchdogs and the warm-up threads.
#include "app/services/helper_threads.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>
#include <thread>

#include "app/services/engine_module.h"
#include "app/services/font_registry.h"
#include "app/services/recovery.h"
#include "app/services/trace.h"
#include "platform/child_process.h"
#include "platform/lock_file.h"
#include "platform/process.h"

namespace norvak_app {

// Each thread body here runs once from top to bottom and returns nothing to whoever started it.
// The exit watchdog ends the process after its delay, whatever the event loop is doing by then.
// The agent watchdog checks a lock once and launches at most one agent. The warm-up bodies call a
// computation for its side effect, drop the result and then give memory back.
void exit_watchdog() {
  std::this_thread::sleep_for(kExitWatchdog);
  stderr_line("[iz] EMNIYET: olay döngüsü çıkmadı → process::exit");
  // _exit runs no exit handlers or static destructors and flushes no stdio buffers, so buffered
  // output would be lost without this call.
  std::fflush(nullptr);
  ::_exit(0);
}

void agent_watchdog(const std::filesystem::path& program_folder) {
  if (platform::LockFile::held(platform::lock_file_path(kAgentMutexName))) {
    stderr_line("[iz] ajan gözcüsü: ajan çalışıyor");
    return;
  }
  std::filesystem::path folder = program_folder;
  if (folder.empty()) {
    const auto own = platform::executable_path();
    if (!own || !own->has_parent_path()) {
      return;
    }
    folder = own->parent_path();
  }
  const std::filesystem::path agent = folder / kAgentProgram;
  std::error_code ec;
  (void)std::filesystem::status(agent, ec);
  if (ec || !std::filesystem::exists(agent, ec)) {
    stderr_line("[iz] ajan gözcüsü: " + std::string(kAgentProgram) + " bulunamadı (" +
                agent.string() + ")");
    return;
  }
  platform::SpawnRequest request;
  request.program = agent;
  request.working_folder = folder;
  // The agent outlives this window: a Ctrl+C meant for the window's
  // terminal must not reach it.
  request.own_process_group = true;
  auto child = platform::ChildProcess::spawn(request);
  if (!child) {
    stderr_line("[iz] ajan gözcüsü: başlatılamadı: " + child.error());
    return;
  }
  // Gives up the child, so that the agent is not tied to this object's lifetime when the function
  // returns.
  child->release();
  stderr_line("[iz] ajan gözcüsü: ajan yeniden başlatıldı");
}

void purge_old_recovery() {
  purge_recovery(kPurgeDays);
}

void warm_font_registry() {
  (void)font_registry();
  // Every font file of the system passed through this thread's heap.
  trim_free_memory();
}

void warm_wasm_stamp() {
  (void)compute_wasm_stamp();
  release_engine_module_pages();
}

// A pad of 0 asks glibc to keep no spare room at the top of the heap.
void trim_free_memory() {
  (void)::malloc_trim(0);
}

} // namespace norvak_app
