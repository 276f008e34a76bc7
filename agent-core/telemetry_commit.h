// The wire layer of telemetry: typed field values, field transforms and
// document writes in the JSON forms of the cloud document database's REST
// interface, and the commit request that applies a list of writes all or
// nothing. Objects are nlohmann::json, whose object keys are kept and written
// in ascending byte order, as the database's examples and our tests expect.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace agent_core::telemetry {

using Json = nlohmann::json;

// {"stringValue": text}
Json string_value(std::string_view text);
// {"integerValue": "<decimal digits>"}: a JSON string, never a number.
Json integer_value(uint64_t value);
// {"timestampValue": text}, the text unchecked.
Json timestamp_value(std::string_view rfc3339);

// {"fieldPath": field, "setToServerValue": "REQUEST_TIME"}
Json request_time_transform(std::string_view field);
// {"fieldPath": field, "increment": {"integerValue": "<amount>"}}
Json increment_transform(std::string_view field, uint64_t amount);

// "projects/<project>/databases/(default)/documents/<path>"
std::string document_name(std::string_view path);

// One write: update {fields, name}, updateMask {fieldPaths in the order
// given}, updateTransforms in the order given.
Json document_write(std::string_view path, const std::vector<std::pair<std::string, Json>>& fields,
                    std::vector<Json> transforms);

// Compact UTF-8 JSON, non-ASCII as itself (invalid UTF-8 replaced, so
// writing never fails).
std::string json_text(const Json& value);

// The most of a refused commit's answer that is received: enough for the
// 160 characters of the error text.
inline constexpr std::size_t kMaxCommitErrorBytes = 4096;

// POSTs {"writes": writes} to <base>/v1/projects/<project>/databases/
// (default)/documents:commit?key=<key>. An empty list succeeds at once. A
// 2xx status is success (its body is not read); another status gives
// "HTTP <status> <first 160 characters of the body>"; no answer gives the
// client's text. The telemetry key never appears in an error text. Logs
// nothing.
std::expected<void, std::string> commit(std::vector<Json> writes);

} // namespace agent_core::telemetry
