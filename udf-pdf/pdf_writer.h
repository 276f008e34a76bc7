// The PDF object and content-stream writer of the export: numbers, names,
// strings, dictionaries and arrays as text, indirect objects and streams in
// the order they are written, and the classic cross-reference table with
// its trailer. Everything the export puts into a file goes through here, so
// the rules that keep the file well formed live in one place: no NaN or
// infinity, no exponent, every byte of a name or string escaped as needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace udf_pdf {

// Largest magnitude a real number is written with. Values from a document
// can be anything a float holds; beyond this they are cut (well within what
// every reader accepts, far beyond any page).
inline constexpr float kMaxPdfReal = 1.0e9f;

// Object numbers a file may use: 1 to 2^31 − 1, generation always 0.
inline constexpr int64_t kMaxObjectId = 2147483647;

// Appends the number: integral values without a fraction, others in the
// shortest fixed-point form that reads back as the same float. NaN and
// infinities give 0, magnitudes beyond kMaxPdfReal are cut to it, −0 is 0.
void append_real(std::string& out, float v);
void append_integer(std::string& out, int64_t v);
// "/" and the name, every byte outside the regular characters (and "#")
// as #XX; NUL bytes, which no name may hold, are left out.
void append_name(std::string& out, std::string_view name);
// A string in literal form with backslash escapes when every byte is below
// 0x80, else in hexadecimal form with upper-case digits.
void append_string(std::string& out, std::span<const uint8_t> bytes);
void append_string(std::string& out, std::string_view text);

// Tokens of a dictionary or array body, separated by single spaces.
class Tokens {
public:
  Tokens& name(std::string_view n);
  Tokens& integer(int64_t v);
  Tokens& real(float v);
  Tokens& ref(int32_t id);
  Tokens& string(std::string_view text);
  // Already formatted PDF text: a nested array or dictionary.
  Tokens& raw(std::string_view text);
  const std::string& text() const { return text_; }

private:
  void space();
  std::string text_;
};

// "[ … ]" around tokens.
class Array {
public:
  Array& name(std::string_view n) {
    body_.name(n);
    return *this;
  }
  Array& integer(int64_t v) {
    body_.integer(v);
    return *this;
  }
  Array& real(float v) {
    body_.real(v);
    return *this;
  }
  Array& ref(int32_t id) {
    body_.ref(id);
    return *this;
  }
  Array& array(const Array& a) {
    body_.raw(a.text());
    return *this;
  }
  std::string text() const { return "[" + body_.text() + "]"; }

private:
  Tokens body_;
};

// A dictionary whose keys appear in the order they are added.
class Dict {
public:
  Dict& name(std::string_view key, std::string_view value);
  Dict& integer(std::string_view key, int64_t value);
  Dict& real(std::string_view key, float value);
  Dict& ref(std::string_view key, int32_t id);
  Dict& string(std::string_view key, std::string_view value);
  Dict& array(std::string_view key, const Array& value);
  Dict& dict(std::string_view key, const Dict& value);
  // The entries without the enclosing "<<" and ">>".
  const std::string& entries() const { return body_.text(); }
  std::string text() const;

private:
  Tokens body_;
};

// One PDF file written front to back in memory.
class PdfWriter {
public:
  // Writes the header: "%PDF-1.7", a comment of four bytes 0x80, an empty line.
  PdfWriter();

  // Whether an object of this number may be written.
  static bool valid_id(int64_t id) { return id >= 1 && id <= kMaxObjectId; }

  // "id 0 obj", the dictionary, "endobj". Ids are the caller's: each once,
  // within valid_id; an id that is not is refused and nothing is written.
  bool object(int32_t id, const Dict& dict);
  // A stream object: /Length first, then the dictionary's entries.
  bool stream(int32_t id, const Dict& dict, std::span<const uint8_t> data);

  // The cross-reference table over every number from 0 to the largest one
  // written, the trailer with /Size and /Root, startxref and %%EOF; the
  // writer is empty afterwards.
  std::vector<uint8_t> finish(int32_t root);

private:
  bool begin(int32_t id);
  std::vector<uint8_t> out_;
  std::vector<std::pair<int32_t, uint64_t>> offsets_; // id, byte offset
};

// The operators of a page's content stream, one operation a line.
class ContentWriter {
public:
  void save() { op("q"); }
  void restore() { op("Q"); }
  void transform(float a, float b, float c, float d, float e, float f);
  void draw_xobject(std::string_view name);
  void fill_rgb(float r, float g, float b);
  void stroke_rgb(float r, float g, float b);
  void fill_gray(float level);
  void stroke_gray(float level);
  // A negative or undefined width is written as 0 (the thinnest line).
  void line_width(float w);
  void move_to(float x, float y);
  void line_to(float x, float y);
  void stroke() { op("S"); }
  void rectangle(float x, float y, float w, float h);
  void fill() { op("f"); }
  void begin_text() { op("BT"); }
  void end_text() { op("ET"); }
  void font(std::string_view name, float size);
  void text_matrix(float a, float b, float c, float d, float e, float f);

  // One TJ operation: glyph strings and positioning numbers in order.
  void begin_show();
  void show_string(std::span<const uint8_t> bytes);
  void show_adjust(float v);
  void end_show();

  const std::string& text() const { return text_; }
  std::string take() { return std::move(text_); }

private:
  void numbers(std::initializer_list<float> values);
  void op(std::string_view name);
  std::string text_;
  bool first_in_array_ = true;
};

} // namespace udf_pdf
