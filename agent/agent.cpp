// norvak-agent's main and its cycle.
#include "agent/agent.h"

#include <exception>
#include <thread>
#include <vector>

#include "agent-core/log.h"
#include "agent-core/panic.h"
#include "agent-core/telemetry_send.h"
#include "agent-core/update_check.h"
#include "agent-core/version.h"
#include "agent/registration.h"
#include "agent/toast.h"
#include "agent/toast_gate.h"
#include "base/utf.h"
#include "platform/file_times.h"
#include "platform/named_mutex.h"
#include "platform/process.h"

#ifndef NR_DOWNLOAD_HOST
#error "NR_DOWNLOAD_HOST comes from agent/CMakeLists.txt"
#endif

namespace norvak_agent {
namespace {

// Runs the background agent: run picks one mode from the switches, which is uninstalling, a test
// toast, a single cycle or the endless loop. Each cycle goes through run_cycle_with, which calls
// cycle_steps and turns whatever it throws into log lines. Inside a cycle a found update goes
// first to update.json and then, in a resident run, through the toast gate to the toast. The clock
// and the toast come in as CycleHooks. The loop starts only after the named mutex has been tried,
// so a second resident copy leaves before it registers anything.
constexpr std::string_view kOnceSwitch = "--once";
constexpr std::string_view kUninstallSwitch = "--uninstall";
constexpr std::string_view kTestToastSwitch = "--test-toast";

// `c` decides the escape; `utf8` holds the same character's original bytes, so one that needs no
// escape is copied without being encoded again.
void append_escaped_char(std::string& out, char32_t c, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
  case '\\':
    out += "\\\\";
    return;
  case '"':
    out += "\\\"";
    return;
  case '\n':
    out += "\\n";
    return;
  case '\r':
    out += "\\r";
    return;
  case '\t':
    out += "\\t";
    return;
  case 0:
    out += "\\0";
    return;
  default:
    break;
  }
  if (c < 0x20 || c == 0x7F) {
    out += "\\u{";
    if (c >= 0x10) {
      out += kHex[c >> 4];
    }
    out += kHex[c & 0xF];
    out += '}';
    return;
  }
  out += utf8;
}

// The cycle's steps; a fault anywhere leaves by exception to the guard.
void cycle_steps(CycleKind kind, const CycleHooks& hooks) {
  const bool once = kind == CycleKind::Once;
  agent_core::telemetry::record_and_send(kind == CycleKind::Periodic ? "heartbeat" : "start",
                                         kind == CycleKind::First);
  if (std::optional<agent_core::UpdateInfo> update = agent_core::check_for_update()) {
    agent_core::log("guncelleme bulundu: " + update->version);
    // Recorded before the toast, so the file is written even when the gate stays shut or the toast
    // fails. A failed write is only logged and does not hold back the toast.
    agent_core::write_update_json(*update);
    if (once) {
      return;
    }
    // Read once, so the time the gate is tested with is also the time stored in it.
    const uint64_t now = hooks.now();
    if (toast_gate_opens(read_toast_gate(), update->version, now)) {
      agent_core::log("güncelleme bildirimi (toast) gösteriliyor: " + update->version);
      // The gate is written only after a toast was shown; after a failed one the gate stays as it
      // was and the next cycle may try again.
      if (hooks.show_toast(*update)) {
        write_toast_gate(update->version, now);
      }
    }
  }
  // Repeated in every resident cycle, so an entry deleted or changed meanwhile comes back. A fault
  // in an earlier step skips this for that cycle.
  if (!once) {
    ensure_autostart();
  }
}

} // namespace

Switches parse_switches(std::span<const std::string> args) {
  Switches s;
  // Flags are only ever set, so repeats and order make no difference; which switch wins is settled
  // by the order of the tests in run.
  for (const std::string& a : args) {
    s.once = s.once || a == kOnceSwitch;
    s.uninstall = s.uninstall || a == kUninstallSwitch;
    s.test_toast = s.test_toast || a == kTestToastSwitch;
  }
  return s;
}

std::string debug_path(const std::optional<std::filesystem::path>& exe) {
  if (!exe) {
    return "None";
  }
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string_view text = exe->native();
  std::string out = "Some(\"";
  // Steps by whole decoded characters: a two-byte "é" is passed on as one piece, while a lone byte
  // 0xFF comes out as \xff.
  for (std::size_t i = 0; i < text.size();) {
    const base::DecodedChar c = base::decode_utf8_char(text, i);
    if (!c.valid) {
      // Each byte of an invalid sequence on its own, as \xNN.
      for (uint32_t k = 0; k < c.length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
      }
    } else {
      append_escaped_char(out, c.value, text.substr(i, c.length));
    }
    i += c.length;
  }
  out += "\")";
  return out;
}

std::string start_line(const std::optional<std::filesystem::path>& exe, bool once) {
  std::string line = "=== ajan başlatılıyor (v";
  line += agent_core::kInstalledVersion;
  line += ", exe=" + debug_path(exe);
  line += once ? ", once=true) ===" : ", once=false) ===";
  return line;
}

agent_core::UpdateInfo test_update_record() {
  agent_core::UpdateInfo info;
  info.version = "9.9.9";
  info.url = std::string("https://") + NR_DOWNLOAD_HOST + "/norvak/indir";
  return info;
}

CycleHooks default_hooks() {
  return CycleHooks{.now = &platform::now_unix, .show_toast = &show_update_toast};
}

void run_cycle(CycleKind kind) {
  run_cycle_with(kind, default_hooks());
}

// The hooks are used only inside the try, so a throwing clock or toast ends the cycle and not the
// agent.
void run_cycle_with(CycleKind kind, const CycleHooks& hooks) {
  try {
    cycle_steps(kind, hooks);
  } catch (...) {
    // A fatal error of shared code was logged by the panic hook on its way
    // here; any other fault gets the hook's line now.
    const std::exception_ptr error = std::current_exception();
    bool logged = false;
    try {
      // Rethrown only to sort it by type: a Panic already has its log line and must not get a
      // second one.
      std::rethrow_exception(error);
    } catch (const agent_core::Panic&) {
      logged = true;
    } catch (...) {
    }
    if (!logged) {
      agent_core::log("PANİK: " + agent_core::describe_exception(error));
    }
    agent_core::log("tur PANIK ile bitti — dongu devam ediyor");
  }
}

int run(std::span<const std::string> args) {
  // Comes before all other work, so that a fatal error in any mode below is logged.
  agent_core::install_panic_hook();
  const Switches switches = parse_switches(args);
  // Tested first, so --uninstall wins over the other switches and nothing is registered on the way
  // out.
  if (switches.uninstall) {
    unregister();
    agent_core::log("autostart kaydı silindi (--uninstall)");
    return 0;
  }
  agent_core::log(start_line(platform::executable_path(), switches.once));

  // Shows the made-up record directly: no telemetry, update.json, toast gate or mutex is involved.
  // The app id is registered first because the toast names its desktop entry.
  if (switches.test_toast) {
    register_app_user_model_id();
    (void)show_update_toast(test_update_record());
    std::this_thread::sleep_for(kTestToastWait); // clicks are served meanwhile
    return 0;
  }
  // Returns before the mutex is touched, so a single cycle can run beside a resident agent.
  if (switches.once) {
    run_cycle(CycleKind::Once);
    agent_core::log("--once: tek tur bitti, cikiliyor");
    return 0;
  }

  // Held until the process ends; when it cannot be made at all the agent
  // runs on without it.
  auto mutex = platform::NamedMutex::create_owned(kMutexName);
  // Only an existing owner ends this copy, and with code 0, as this is a normal end.
  if (!mutex && mutex.error().failure == platform::NamedMutex::Failure::already_exists) {
    agent_core::log("başka ajan örneği çalışıyor (mutex) → bu kopya çıkıyor");
    return 0;
  }
  // Done here as well because a cycle reaches its own call only after telemetry and the update
  // check, and not at all after a fault.
  ensure_autostart();
  register_app_user_model_id();
  run_cycle(CycleKind::First);
  for (;;) {
    // The pause starts when a cycle ends, so cycles begin 900 seconds plus the last one's duration
    // apart.
    std::this_thread::sleep_for(kCyclePause);
    run_cycle(CycleKind::Periodic);
  }
}

int main(int argc, char** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    args.emplace_back(argv[i]);
  }
  return run(args);
}

} // namespace norvak_agent
