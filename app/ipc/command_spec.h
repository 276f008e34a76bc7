// The shape of one command of the IPC: its name, execution mode, declared
// arguments and body, as the master table (command_table.cpp) lists them.
//
// A body is a plain function of its arguments: the decoded ones by value or
// reference (std::string, bool, uint64_t, uint32_t, int64_t, float,
// std::optional of these, std::vector<std::string>, std::vector<uint8_t>,
// std::vector<uint32_t>), and the shell-provided ones by reference
// (CallContext& for the state, the calling window and the application;
// Payload& for the raw request body). It returns a value or
// std::expected<value, error text>. body(...) reads the parameter types off
// the function, so a row cannot decode what its body does not take: the
// table check (command_table_problems) compares them with the row's
// declared arguments.
//
//   {.name = "recent_thumb", .mode = Mode::runtime,
//    .args = {text("path"), u32("width_px")},
//    .body = body([](const std::string& path, uint32_t width_px) {
//      return recent_thumb(path, width_px);
//    })},
//
// Answers: RawBytes is sent as a binary answer, std::monostate (or
// std::expected<void, ...>) as null, std::optional<T> as T or null, and any
// other value as its JSON (records convert through a to_json(OrderedJson&,
// const Record&) beside them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/ipc/ipc_json.h"
#include "app/ipc/window.h"

namespace norvak_app {
struct AppState;
struct Runtime;
} // namespace norvak_app

namespace norvak_app::ipc {

// Where a command runs: on the main thread before the dispatcher returns; as
// a task on the runtime's workers; or decoded on a worker and run as a job
// of the blocking pool.
enum class Mode : uint8_t { sync, runtime, blocking };

// The argument payload of a call: a JSON value, or the raw request body.
struct Payload {
  std::variant<Json, std::vector<uint8_t>> value;

  bool is_raw() const { return value.index() == 1; }
  // The raw body, or null for a JSON payload.
  std::vector<uint8_t>* raw() { return std::get_if<1>(&value); }
  const std::vector<uint8_t>* raw() const { return std::get_if<1>(&value); }
  // The JSON payload, or null for a raw body.
  const Json* json() const { return std::get_if<0>(&value); }
  Json* json() { return std::get_if<0>(&value); }
};

// One answer: JSON text, raw bytes, or an error text (sent as a JSON string).
struct Answer {
  enum class Kind : uint8_t { json, bytes, error };
  Kind kind = Kind::json;
  std::string text; // the JSON text, or the error text
  std::vector<uint8_t> bytes;

  static Answer json_text(std::string text) { return {Kind::json, std::move(text), {}}; }
  static Answer raw(std::vector<uint8_t> bytes) { return {Kind::bytes, {}, std::move(bytes)}; }
  static Answer error(std::string text) { return {Kind::error, std::move(text), {}}; }
};

// What the dispatcher supplies from the call and the program.
struct CallContext {
  AppState& state;
  Runtime& runtime;
  Window* window = nullptr; // the calling window
  AppHandle* app = nullptr; // the application handle
  std::string_view command;
};

// A binary answer (read_file_bytes).
struct RawBytes {
  std::vector<uint8_t> bytes;
};

struct ArgDecl {
  std::string_view key;
  ArgType type;
  bool operator==(const ArgDecl&) const = default;
};

// The declared arguments of the table, by type.
namespace decl {
constexpr ArgDecl text(std::string_view k) {
  return {k, {ArgKind::text, false}};
}
constexpr ArgDecl opt_text(std::string_view k) {
  return {k, {ArgKind::text, true}};
}
constexpr ArgDecl boolean(std::string_view k) {
  return {k, {ArgKind::boolean, false}};
}
constexpr ArgDecl opt_boolean(std::string_view k) {
  return {k, {ArgKind::boolean, true}};
}
constexpr ArgDecl u64(std::string_view k) {
  return {k, {ArgKind::u64, false}};
}
constexpr ArgDecl opt_u64(std::string_view k) {
  return {k, {ArgKind::u64, true}};
}
constexpr ArgDecl u32(std::string_view k) {
  return {k, {ArgKind::u32, false}};
}
constexpr ArgDecl opt_u32(std::string_view k) {
  return {k, {ArgKind::u32, true}};
}
constexpr ArgDecl i64(std::string_view k) {
  return {k, {ArgKind::i64, false}};
}
constexpr ArgDecl f32(std::string_view k) {
  return {k, {ArgKind::f32, false}};
}
constexpr ArgDecl opt_f32(std::string_view k) {
  return {k, {ArgKind::f32, true}};
}
constexpr ArgDecl texts(std::string_view k) {
  return {k, {ArgKind::texts, false}};
}
constexpr ArgDecl bytes(std::string_view k) {
  return {k, {ArgKind::bytes, false}};
}
constexpr ArgDecl u32s(std::string_view k) {
  return {k, {ArgKind::u32s, false}};
}
} // namespace decl

struct CommandSpec;

// A decoded call, ready to run its body.
using Prepared = std::function<Answer()>;

struct Body {
  std::vector<ArgType> types; // the decoded parameters of the function, in order
  bool raw_body = false;      // takes the raw request body
  // Decodes the declared arguments from the payload (the first failure ends
  // it with the invalid-argument text) and gives the body bound to them.
  // `ctx` and `payload` must outlive the result.
  std::function<std::expected<Prepared, std::string>(CallContext& ctx, Payload& payload,
                                                     const CommandSpec& spec)>
      prepare;
  explicit operator bool() const { return static_cast<bool>(prepare); }
};

struct CommandSpec {
  std::string_view name;
  Mode mode = Mode::sync;
  std::vector<ArgDecl> args{}; // decoded arguments, in decoding order
  Body body{};                 // empty: not built yet, the command answers "not found"
  // The arguments carry a secret (a PIN): the dispatcher never traces them,
  // names no value of them in an error text, and wipes the payload once
  // decoded and the decoded texts once the body has run.
  bool secret = false;
  // The JSON answer when the body fails abnormally (throws), for commands
  // that answer rather than fail then (the file checks: false or null; the
  // thumbnail: null); without it the call is rejected with panic_text.
  std::optional<std::string_view> panic_answer{};
};

// The texts of argument decoding.
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view detail);
std::string missing_key_detail(std::string_view command, std::string_view key);
std::string bytes_payload_detail(std::string_view command, std::string_view key);

// Wipes a text's whole buffer (secret arguments).
void wipe_text(std::string& text);

namespace internal {

template <typename T> struct Decoder;
template <> struct Decoder<std::string> {
  static constexpr ArgType type{ArgKind::text, false};
  static auto decode(const Json& v, bool r) { return decode_text(v, r); }
};
template <> struct Decoder<bool> {
  static constexpr ArgType type{ArgKind::boolean, false};
  static auto decode(const Json& v, bool r) { return decode_boolean(v, r); }
};
template <> struct Decoder<uint64_t> {
  static constexpr ArgType type{ArgKind::u64, false};
  static auto decode(const Json& v, bool r) { return decode_u64(v, r); }
};
template <> struct Decoder<uint32_t> {
  static constexpr ArgType type{ArgKind::u32, false};
  static auto decode(const Json& v, bool r) { return decode_u32(v, r); }
};
template <> struct Decoder<int64_t> {
  static constexpr ArgType type{ArgKind::i64, false};
  static auto decode(const Json& v, bool r) { return decode_i64(v, r); }
};
template <> struct Decoder<float> {
  static constexpr ArgType type{ArgKind::f32, false};
  static auto decode(const Json& v, bool r) { return decode_f32(v, r); }
};
template <> struct Decoder<std::vector<std::string>> {
  static constexpr ArgType type{ArgKind::texts, false};
  static auto decode(const Json& v, bool r) { return decode_texts(v, r); }
};
template <> struct Decoder<std::vector<uint8_t>> {
  static constexpr ArgType type{ArgKind::bytes, false};
  static auto decode(const Json& v, bool r) { return decode_bytes(v, r); }
};
template <> struct Decoder<std::vector<uint32_t>> {
  static constexpr ArgType type{ArgKind::u32s, false};
  static auto decode(const Json& v, bool r) { return decode_u32s(v, r); }
};
template <typename T> struct Decoder<std::optional<T>> {
  static constexpr ArgType type{Decoder<T>::type.kind, true};
  static std::expected<std::optional<T>, std::string> decode(const Json& v, bool r) {
    auto x = Decoder<T>::decode(v, r);
    if (!x) {
      return std::unexpected(std::move(x.error()));
    }
    return std::optional<T>(std::move(*x));
  }
};

template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};

template <typename A> struct Param {
  using Plain = std::remove_cvref_t<A>;
  static constexpr bool context = std::is_same_v<Plain, CallContext>;
  static constexpr bool request_body = std::is_same_v<Plain, Payload>;
  static constexpr bool decoded = !context && !request_body;
  using Stored = std::conditional_t<decoded, Plain, std::monostate>;
};

// The value of one key of the payload, decoded as `decl` says: absent or
// null gives none for an optional argument; a missing required key, a raw
// body or a mismatch is the invalid-argument text.
template <typename T>
std::expected<T, std::string> decode_arg(const Payload& payload, const ArgDecl& decl,
                                         const CommandSpec& spec);

template <typename A>
typename Param<A>::Stored decode_param(const Payload& payload, const CommandSpec& spec,
                                       std::size_t& index, std::optional<std::string>& error) {
  if constexpr (!Param<A>::decoded) {
    return {};
  } else {
    if (error) {
      return {};
    }
    if (index >= spec.args.size()) {
      error = invalid_args_text("?", spec.name, "the body takes more arguments than declared");
      return {};
    }
    auto value = decode_arg<typename Param<A>::Plain>(payload, spec.args[index++], spec);
    if (!value) {
      error = std::move(value.error());
      return {};
    }
    return std::move(*value);
  }
}

template <typename A, typename S> decltype(auto) pass(CallContext& ctx, Payload& payload, S& s) {
  if constexpr (Param<A>::context) {
    return (ctx);
  } else if constexpr (Param<A>::request_body) {
    return (payload);
  } else {
    return (s);
  }
}

template <typename S> void wipe_stored(S& s) {
  if constexpr (std::is_same_v<S, std::string>) {
    wipe_text(s);
  } else if constexpr (std::is_same_v<S, std::optional<std::string>>) {
    if (s) {
      wipe_text(*s);
    }
  }
}

template <typename T> struct IsExpected : std::false_type {};
template <typename T, typename E> struct IsExpected<std::expected<T, E>> : std::true_type {};

// The JSON of an answer value.
template <typename T> OrderedJson answer_json(const T& value) {
  return OrderedJson(value);
}
template <typename T> OrderedJson answer_json(const std::optional<T>& value) {
  return value ? answer_json(*value) : OrderedJson(nullptr);
}
inline OrderedJson answer_json(const std::monostate&) {
  return OrderedJson(nullptr);
}

template <typename T> Answer value_answer(T&& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, RawBytes>) {
    return Answer::raw(std::move(value.bytes));
  } else {
    auto text = write_json(answer_json(value));
    return text ? Answer::json_text(std::move(*text)) : Answer::error(std::move(text.error()));
  }
}

template <typename R> Answer to_answer(R&& result) {
  using V = std::remove_cvref_t<R>;
  if constexpr (IsExpected<V>::value) {
    if (!result) {
      return Answer::error(std::string(std::move(result.error())));
    }
    if constexpr (std::is_void_v<typename V::value_type>) {
      return Answer::json_text("null");
    } else {
      return value_answer(std::move(*result));
    }
  } else {
    return value_answer(std::forward<R>(result));
  }
}

template <typename T> struct Signature;
template <typename C, typename R, typename... A> struct Signature<R (C::*)(A...) const> {
  using Args = std::tuple<A...>;
};
template <typename C, typename R, typename... A> struct Signature<R (C::*)(A...)> {
  using Args = std::tuple<A...>;
};
template <typename R, typename... A> struct Signature<R (*)(A...)> {
  using Args = std::tuple<A...>;
};
template <typename F, typename = void> struct CallableSignature : Signature<F> {};
template <typename F>
struct CallableSignature<F, std::void_t<decltype(&F::operator())>>
    : Signature<decltype(&F::operator())> {};

template <typename F, typename... A, std::size_t... I>
Body make_body(F f, std::tuple<A...>*, std::index_sequence<I...>) {
  Body b;
  (
      [&] {
        if constexpr (Param<A>::decoded) {
          b.types.push_back(Decoder<typename Param<A>::Plain>::type);
        }
      }(),
      ...);
  b.raw_body = (Param<A>::request_body || ...);
  b.prepare = [f](CallContext& ctx, Payload& payload,
                  const CommandSpec& spec) -> std::expected<Prepared, std::string> {
    using Stored = std::tuple<typename Param<A>::Stored...>;
    [[maybe_unused]] std::size_t index = 0;
    std::optional<std::string> error;
    // Braced initialisation decodes in declaration order; after the first
    // failure the rest are not looked at.
    auto stored = std::make_shared<Stored>(Stored{decode_param<A>(payload, spec, index, error)...});
    if (error) {
      return std::unexpected(std::move(*error));
    }
    const bool secret = spec.secret;
    return Prepared([f, stored, &ctx, &payload, secret]() mutable -> Answer {
      Answer answer = to_answer(f(pass<A>(ctx, payload, std::get<I>(*stored))...));
      if (secret) {
        (wipe_stored(std::get<I>(*stored)), ...);
      }
      return answer;
    });
  };
  return b;
}

} // namespace internal

// The body of a row: a function or a lambda (not a generic one).
template <typename F> Body body(F f) {
  using Args = typename internal::CallableSignature<F>::Args;
  return internal::make_body(std::move(f), static_cast<Args*>(nullptr),
                             std::make_index_sequence<std::tuple_size_v<Args>>());
}

template <typename T>
std::expected<T, std::string> internal::decode_arg(const Payload& payload, const ArgDecl& decl,
                                                   const CommandSpec& spec) {
  const Json* object = payload.json();
  if (object == nullptr) {
    return std::unexpected(
        invalid_args_text(decl.key, spec.name, bytes_payload_detail(spec.name, decl.key)));
  }
  const Json* value = nullptr;
  if (object->is_object()) {
    if (auto it = object->find(decl.key); it != object->end()) {
      value = &*it;
    }
  }
  if constexpr (IsOptional<T>::value) {
    if (value == nullptr || value->is_null()) {
      return T();
    }
  } else if (value == nullptr) {
    return std::unexpected(
        invalid_args_text(decl.key, spec.name, missing_key_detail(spec.name, decl.key)));
  }
  auto decoded = Decoder<T>::decode(*value, !spec.secret);
  if (!decoded) {
    return std::unexpected(invalid_args_text(decl.key, spec.name, decoded.error()));
  }
  return std::move(*decoded);
}

} // namespace norvak_app::ipc
