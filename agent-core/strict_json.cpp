// The SAX handler behind parse_strict_json.
#include "agent-core/strict_json.h"

#include <set>
#include <vector>

namespace agent_core {
namespace {

using json = nlohmann::json;

// Builds a JSON value from the parser's events and refuses a repeated member name.
// parse_strict_json feeds the text to a StrictBuilder, whose handlers pass each value to put; a
// handler that returns false ends the parse, with the cause in error. stack_ holds the open
// containers and names_ one set of names per open object, so both must be pushed and popped in
// step with the start and end events.
class StrictBuilder {
public:
  json root;
  std::string error;

  bool null() { return put(json(nullptr)); }
  bool boolean(bool v) { return put(json(v)); }
  bool number_integer(json::number_integer_t v) { return put(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
  bool number_float(json::number_float_t v, const json::string_t&) { return put(json(v)); }
  bool string(json::string_t& v) { return put(json(std::move(v))); }
  bool binary(json::binary_t& v) { return put(json::binary(std::move(v))); }

  bool start_object(std::size_t) {
    if (!put(json::object())) {
      return false;
    }
    names_.emplace_back();
    return true;
  }
  bool key(json::string_t& name) {
    // Only the innermost object's names are compared: {"a":1,"a":2} stops at the second a, while
    // {"a":{"a":1}} passes.
    if (!names_.back().insert(name).second) {
      error = "yinelenen alan: " + name;
      return false;
    }
    key_ = std::move(name);
    return true;
  }
  bool end_object() {
    names_.pop_back();
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return put(json::array()); }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const json::exception& e) {
    error = "JSON sözdizimi hatası (bayt " + std::to_string(position) + "): " + e.what();
    return false;
  }

private:
  // Places a value in the object or array being built (or as the root), and
  // makes containers the new innermost one.
  bool put(json value) {
    // Asked before the moves below, which leave value empty.
    const bool container = value.is_object() || value.is_array();
    json* slot = nullptr;
    if (stack_.empty()) {
      root = std::move(value);
      slot = &root;
    } else if (stack_.back()->is_object()) {
      slot = &(*stack_.back())[key_];
      *slot = std::move(value);
    } else {
      stack_.back()->push_back(std::move(value));
      // The pointer stays valid while it is on stack_: the parent array gets no further element
      // until this container has closed.
      slot = &stack_.back()->back();
    }
    if (container) {
      stack_.push_back(slot);
    }
    return true;
  }

  std::vector<json*> stack_;
  std::vector<std::set<std::string>> names_;
  // One key is enough, because its value is placed, or its container opened, before the next key
  // arrives.
  std::string key_;
};

} // namespace

std::expected<nlohmann::json, std::string> parse_strict_json(std::string_view text) {
  StrictBuilder builder;
  const bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json,
                                  /*strict=*/true);
  if (!ok) {
    return std::unexpected(builder.error.empty() ? std::string("JSON okunamadı") : builder.error);
  }
  return std::move(builder.root);
}

} // namespace agent_core
