// Writing answers: 32-bit floats in their shortest form (checked against
// reading them back), keys in declaration order, and what the reader says
// about values it did not expect.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/ipc/ipc_json.h"

namespace {

using namespace norvak_app::ipc;

TEST(ShortestF32, FormsOfTheReader) {
  const std::pair<float, const char*> cases[] = {
      {1.0f, "1.0"},
      {0.1f, "0.1"},
      {-2.5f, "-2.5"},
      {333.33334f, "333.33334"},
      {500.0f / 900.0f * 600.0f, "333.33334"},
      {595.28f, "595.28"},
      {123456789.0f, "123456790.0"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e13"},
      {1.5e13f, "1.5e13"},
      {0.001234f, "0.001234"},
      {1.5e-5f, "0.000015"},
      {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},
      {1.25e-7f, "1.25e-7"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {std::numeric_limits<float>::max(), "3.4028235e38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(shortest_f32(value), text);
    // The text reads back as the same float.
    EXPECT_EQ(std::strtof(text, nullptr), value) << text;
  }
}

TEST(WriteJson, FloatsShortestKeysInOrderNonFiniteNull) {
  OrderedJson j;
  j["w_pt"] = 500.0f;
  j["h_pt"] = 600.0f * 500.0f / 900.0f;
  j["data_base64"] = "iVBOR";
  j["nested"] = OrderedJson::array({0.1f, std::numeric_limits<float>::infinity(), 7, -7, true});
  j["none"] = nullptr;
  EXPECT_EQ(write_json(j).value(),
            R"({"w_pt":500.0,"h_pt":333.33334,"data_base64":"iVBOR","nested":[0.1,null,7,-7,true],)"
            R"("none":null})");
  // A sorted map keeps its alphabetical order.
  Json sorted = Json::object();
  sorted["version"] = "1";
  sorted["notes"] = "";
  EXPECT_EQ(write_json(sorted).value(), R"({"notes":"","version":"1"})");
  // Texts keep non-ASCII letters and escape what JSON must.
  EXPECT_EQ(write_json(OrderedJson("Ağır \"ceza\"\n\\")).value(), R"("Ağır \"ceza\"\n\\")");
  EXPECT_FALSE(write_json(OrderedJson(std::string("\xC3"))).has_value());
}

TEST(Reader, WordsForUnexpectedValuesAndDebugQuoting) {
  EXPECT_EQ(unexpected_text(Json("a\"b\\c\nd\x01"), true), R"(string "a\"b\\c\nd\u{1}")");
  EXPECT_EQ(unexpected_text(Json("gizli"), false), "string");
  EXPECT_EQ(unexpected_text(Json(1e300), true).substr(0, 18), "floating point `10");
  EXPECT_EQ(debug_quoted("Ş\t\r"), "\"Ş\\t\\r\"");
  EXPECT_EQ(debug_quoted(std::string_view("a\0b", 3)), R"("a\0b")");
  EXPECT_EQ(parse_payload("").value(), Json());
  EXPECT_FALSE(parse_payload("{").has_value());
  // Of two members with one name the last is taken.
  EXPECT_EQ(parse_payload(R"({"a":1,"a":2})").value()["a"], 2);
}

} // namespace
