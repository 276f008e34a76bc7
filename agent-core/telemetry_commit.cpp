// Commit bodies, the request, and the error text of a refusal.
#include "agent-core/telemetry_commit.h"

#include "agent-core/http_client.h"
#include "agent-core/log.h"
#include "agent-core/settings.h"
#include "base/utf.h"

namespace agent_core::telemetry {
namespace {

// Builds the JSON of document writes and posts a list of them as one commit. document_write puts
// the values and transforms made by the small builders into one write, and commit wraps the list
// and turns a refusal into a short error text. The client gets commit_body as a callback, which
// picks by status how much of the answer to take: nothing for 200 to 299, otherwise up to
// kMaxCommitErrorBytes, where a longer body is no error.
BodyRule commit_body(long status) {
  if (status >= 200 && status <= 299) {
    return {}; // success: the body is not read
  }
  return {.max_bytes = kMaxCommitErrorBytes, .longer_is_error = false};
}

// The first `count` Unicode scalar values of `text` (valid UTF-8).
std::string first_chars(std::string_view text, std::size_t count) {
  // The cut falls on a character's edge, not at a byte count: one character of "éa" is two bytes.
  return std::string(text.substr(0, base::utf8_byte_offset_clamped(text, count)));
}

} // namespace

Json string_value(std::string_view text) {
  return Json{{"stringValue", std::string(text)}};
}

Json integer_value(uint64_t value) {
  return Json{{"integerValue", std::to_string(value)}};
}

Json timestamp_value(std::string_view rfc3339) {
  return Json{{"timestampValue", std::string(rfc3339)}};
}

Json request_time_transform(std::string_view field) {
  return Json{{"fieldPath", std::string(field)}, {"setToServerValue", "REQUEST_TIME"}};
}

Json increment_transform(std::string_view field, uint64_t amount) {
  return Json{{"fieldPath", std::string(field)}, {"increment", integer_value(amount)}};
}

std::string document_name(std::string_view path) {
  return "projects/" + settings().telemetry_project_id + "/databases/(default)/documents/" +
         std::string(path);
}

Json document_write(std::string_view path, const std::vector<std::pair<std::string, Json>>& fields,
                    std::vector<Json> transforms) {
  Json field_object = Json::object();
  Json mask = Json::array();
  for (const auto& [name, value] : fields) {
    field_object[name] = value;
    // Each name goes into the mask as well, since the database leaves stored fields outside the
    // mask as they are.
    mask.push_back(name);
  }
  Json write = Json::object();
  write["update"] = Json{{"name", document_name(path)}, {"fields", std::move(field_object)}};
  write["updateMask"] = Json{{"fieldPaths", std::move(mask)}};
  write["updateTransforms"] = Json(std::move(transforms));
  return write;
}

std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::expected<void, std::string> commit(std::vector<Json> writes) {
  if (writes.empty()) {
    return {};
  }
  // One copy gives this request its timeout, address, project and key; the names inside `writes`
  // come from document_name's own settings() call.
  const Settings s = settings();
  auto client = http_client(s.commit_timeout);
  if (!client) {
    return std::unexpected(client.error());
  }
  const std::string url = s.telemetry_base_url + "/v1/projects/" + s.telemetry_project_id +
                          "/databases/(default)/documents:commit?key=" + s.telemetry_api_key;
  Json body = Json::object();
  // Parentheses matter: braces could wrap the array in a second one.
  body["writes"] = Json(std::move(writes));
  auto response = client->post_json(url, json_text(body), &commit_body);
  if (!response) {
    return std::unexpected(response.error());
  }
  if (response->status >= 200 && response->status <= 299) {
    return {};
  }
  // A server may echo the request back; the key is masked before the cut so
  // that no part of it survives at the edge.
  const std::string text =
      response->body_error ? std::string() : scrub_secrets(base::utf8_lossy(response->body));
  // When the body failed to arrive, `text` is empty and the error is just the status, as in "HTTP
  // 500 ".
  return std::unexpected("HTTP " + std::to_string(response->status) + " " + first_chars(text, 160));
}

} // namespace agent_core::telemetry
