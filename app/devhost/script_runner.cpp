// The script runner over the dispatcher.
#include "app/devhost/script_runner.h"

#include <future>
#include <istream>
#include <mutex>
#include <ostream>
#include <string>

#include "app/devhost/headless_window.h"
#include "app/ipc/dispatcher.h"
#include "app/ipc/runtime.h"
#include "base/base64.h"
#include "platform/file_io.h"

namespace norvak_devhost {
namespace {

using norvak_app::ipc::Answer;
using norvak_app::ipc::Json;

// Carriage return is stripped only at the end: std::getline removes just the newline, so a script
// with CRLF line endings would otherwise leave "\r" on its last word. The result is a view into
// the caller's text and lives no longer than it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// The next word and the rest of the line.
std::pair<std::string_view, std::string_view> split_word(std::string_view line) {
  line = trim(line);
  // There is no quoting, so a word ends at its first space or tab and a file path holding a space
  // cannot be given. "@a.bin  \"k\"" splits into "@a.bin" and "\"k\"".
  const std::size_t space = line.find_first_of(" \t");
  if (space == std::string_view::npos) {
    return {line, {}};
  }
  return {line.substr(0, space), trim(line.substr(space))};
}

std::string error_line(const std::string& text) {
  // Dumping the text as JSON escapes any newline in it, which keeps the answer on one line; the
  // replace handler substitutes invalid UTF-8 where the default one would throw.
  return "error " + Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The payload of a call line, or the text of why it is not one.
std::expected<norvak_app::ipc::Payload, std::string> payload_of(std::string_view rest) {
  norvak_app::ipc::Payload payload;
  if (!rest.starts_with('@')) {
    auto json = norvak_app::ipc::parse_payload(rest);
    if (!json) {
      return std::unexpected("JSON okunamadı: " + json.error());
    }
    payload.value = std::move(*json);
    return payload;
  }
  const auto [file_word, key_text] = split_word(rest.substr(1));
  auto file = platform::read_whole_file(std::string(file_word));
  if (!file) {
    return std::unexpected("dosya okunamadı: " + std::string(file_word));
  }
  std::vector<uint8_t> body;
  // The key is optional: without it the body is the file's bytes alone. An empty JSON string still
  // counts as a key and writes a length of zero.
  if (!key_text.empty()) {
    auto key = norvak_app::ipc::parse_payload(key_text);
    if (!key || !key->is_string()) {
      return std::unexpected(std::string("anahtar bir JSON metni olmalı"));
    }
    const std::string& k = key->get_ref<const std::string&>();
    const auto n = static_cast<uint32_t>(k.size());
    // The key's length goes first as four bytes, lowest byte first, then the key, then the file.
    // The key "abc" gives 03 00 00 00 61 62 63 before the file's first byte.
    body = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
            static_cast<uint8_t>(n >> 24)};
    body.insert(body.end(), k.begin(), k.end());
  }
  body.insert(body.end(), file->begin(), file->end());
  payload.value = std::move(body);
  return payload;
}

} // namespace

int run_script(norvak_app::AppState& state, std::istream& in, std::ostream& out, bool trace_calls) {
  std::mutex out_mutex;
  const auto write_line = [&](const std::string& line) {
    // The loop and the window's event callback both write through here; the lock keeps each line
    // whole when they run on different threads.
    std::lock_guard lock(out_mutex);
    out << line << '\n' << std::flush;
  };
  HeadlessWindow window([&](std::string_view event, std::string_view payload) {
    write_line("event " + std::string(event) + " " + std::string(payload));
  });
  // Declared after the window and the output lock, so it is destroyed before them.
  norvak_app::Runtime runtime;
  norvak_app::ipc::Host host{state, runtime, nullptr, trace_calls};
  int status = 0;
  for (std::string line; std::getline(in, line);) {
    const std::string_view text = trim(line);
    if (text.empty() || text.starts_with('#')) {
      continue;
    }
    const auto [command, rest] = split_word(text);
    if (command == "!queue") {
      const auto [kind, answer_text] = split_word(rest);
      auto answer = norvak_app::ipc::parse_payload(answer_text);
      if (!answer) {
        write_line(error_line("JSON okunamadı: " + answer.error()));
        status = 1;
        continue;
      }
      window.queue(std::string(kind), std::move(*answer));
      continue;
    }
    auto payload = payload_of(rest);
    if (!payload) {
      write_line(error_line(payload.error()));
      status = 1;
      continue;
    }
    // The loop blocks on this promise, so each call must be answered exactly once, and before the
    // iteration ends, since the callback refers to a local.
    std::promise<Answer> answered;
    norvak_app::ipc::Call call{std::string(command), std::move(*payload), &window,
                               [&answered](Answer a) { answered.set_value(std::move(a)); }};
    if (!norvak_app::ipc::invoke_dispatcher(host, call)) {
      call.respond(Answer::error(norvak_app::ipc::not_found_text(call.name)));
    }
    const Answer a = answered.get_future().get();
    switch (a.kind) {
    case Answer::Kind::json:
      write_line("ok " + a.text);
      break;
    case Answer::Kind::bytes:
      // The count is that of the raw bytes, not of the base64 text: a 5-byte answer prints 5
      // followed by 8 characters.
      write_line("bytes " + std::to_string(a.bytes.size()) + " " + base::base64_encode(a.bytes));
      break;
    case Answer::Kind::error:
      write_line(error_line(a.text));
      break;
    }
  }
  return status;
}

} // namespace norvak_devhost
