// The PDF syntax of the export: number, name and string forms, objects,
// streams and the cross-reference table.
#include "udf-pdf/pdf_writer.h"
#include "base/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace udf_pdf {
namespace {

// Builds PDF syntax as text in two layers: the append_ functions turn one value into bytes, and
// Tokens, Dict and ContentWriter join such values with separators. PdfWriter copies finished
// dictionaries and stream data into one growing buffer and notes the byte offset at which each
// object starts. The caller writes its objects first, with ids in any order, and calls finish
// last, because the cross-reference table is made from those offsets. Content text reaches the
// file only when the caller passes its bytes on as stream data.
constexpr char kHex[] = "0123456789ABCDEF";

// Bytes that end a name or a token in PDF syntax.
bool is_delimiter(uint8_t c) {
  switch (c) {
  case '(':
  case ')':
  case '<':
  case '>':
  case '[':
  case ']':
  case '{':
  case '}':
  case '/':
  case '%':
    return true;
  default:
    return false;
  }
}

void append_bytes(std::vector<uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

} // namespace

void append_real(std::string& out, float v) {
  // Tested before the clamp, because NaN passes through std::clamp unchanged and infinity would
  // become the limit. Negative zero compares equal to 0.0f and so loses its sign here.
  if (!std::isfinite(v) || v == 0.0f) {
    out += '0';
    return;
  }
  v = std::clamp(v, -kMaxPdfReal, kMaxPdfReal);
  // PDF has no exponent form.
  out += base::shortest_fixed(v);
}

void append_integer(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_name(std::string& out, std::string_view name) {
  out += '/';
  for (char ch : name) {
    // A plain char may be negative and would then index kHex out of range. The name "A B" comes
    // out as /A#20B.
    const auto c = static_cast<uint8_t>(ch);
    if (c == 0) {
      continue;
    }
    if (c < 0x21 || c > 0x7E || c == '#' || is_delimiter(c)) {
      out += '#';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
}

void append_string(std::string& out, std::span<const uint8_t> bytes) {
  const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](uint8_t c) { return c < 0x80; });
  if (!ascii) {
    out += '<';
    for (uint8_t c : bytes) {
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    out += '>';
    return;
  }
  out += '(';
  for (uint8_t c : bytes) {
    switch (c) {
    // Escaped even when balanced, so that no parenthesis in the text can end the string early.
    case '\\':
    case '(':
    case ')':
      out += '\\';
      out += static_cast<char>(c);
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      // A bare carriage return would be read back as a line feed.
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    default:
      if (c < 0x20 || c == 0x7F) {
        // Always three octal digits, so a digit after it cannot join it.
        out += '\\';
        // Two, three and three bits from the top: 0x7F is 127 and gives the digits 1, 7 and 7.
        out += static_cast<char>('0' + (c >> 6));
        out += static_cast<char>('0' + ((c >> 3) & 7));
        out += static_cast<char>('0' + (c & 7));
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  out += ')';
}

void append_string(std::string& out, std::string_view text) {
  append_string(out, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The separator goes before a token, not after it, so the first token has none in front. An empty
// text_ means that nothing has been written yet.
void Tokens::space() {
  if (!text_.empty()) {
    text_ += ' ';
  }
}

Tokens& Tokens::name(std::string_view n) {
  space();
  append_name(text_, n);
  return *this;
}

Tokens& Tokens::integer(int64_t v) {
  space();
  append_integer(text_, v);
  return *this;
}

Tokens& Tokens::real(float v) {
  space();
  append_real(text_, v);
  return *this;
}

Tokens& Tokens::ref(int32_t id) {
  space();
  append_integer(text_, id);
  text_ += " 0 R";
  return *this;
}

Tokens& Tokens::string(std::string_view text) {
  space();
  append_string(text_, text);
  return *this;
}

Tokens& Tokens::raw(std::string_view text) {
  space();
  text_ += text;
  return *this;
}

Dict& Dict::name(std::string_view key, std::string_view value) {
  body_.name(key).name(value);
  return *this;
}

Dict& Dict::integer(std::string_view key, int64_t value) {
  body_.name(key).integer(value);
  return *this;
}

Dict& Dict::real(std::string_view key, float value) {
  body_.name(key).real(value);
  return *this;
}

Dict& Dict::ref(std::string_view key, int32_t id) {
  body_.name(key).ref(id);
  return *this;
}

Dict& Dict::string(std::string_view key, std::string_view value) {
  body_.name(key).string(value);
  return *this;
}

Dict& Dict::array(std::string_view key, const Array& value) {
  body_.name(key).raw(value.text());
  return *this;
}

Dict& Dict::dict(std::string_view key, const Dict& value) {
  body_.name(key).raw(value.text());
  return *this;
}

// The empty case is apart because the general form would leave two spaces between the brackets.
std::string Dict::text() const {
  return body_.text().empty() ? "<< >>" : "<< " + body_.text() + " >>";
}

PdfWriter::PdfWriter() {
  append_bytes(out_, "%PDF-1.7\n%\x80\x80\x80\x80\n\n");
}

bool PdfWriter::begin(int32_t id) {
  if (!valid_id(id)) {
    return false;
  }
  // Taken before the head is written, so the offset points at the first digit of the id, where the
  // cross-reference entry has to lead.
  offsets_.emplace_back(id, out_.size());
  std::string head;
  append_integer(head, id);
  head += " 0 obj\n";
  append_bytes(out_, head);
  return true;
}

bool PdfWriter::object(int32_t id, const Dict& dict) {
  if (!begin(id)) {
    return false;
  }
  append_bytes(out_, dict.text());
  append_bytes(out_, "\nendobj\n");
  return true;
}

bool PdfWriter::stream(int32_t id, const Dict& dict, std::span<const uint8_t> data) {
  if (!begin(id)) {
    return false;
  }
  // The length is derived from data here, so dict must not carry a /Length of its own.
  std::string head = "<< /Length ";
  append_integer(head, static_cast<int64_t>(data.size()));
  if (!dict.entries().empty()) {
    head += ' ';
    head += dict.entries();
  }
  head += " >>\nstream\n";
  append_bytes(out_, head);
  out_.insert(out_.end(), data.begin(), data.end());
  // The line feed before endstream is not part of the data and is not counted in /Length.
  append_bytes(out_, "\nendstream\nendobj\n");
  return true;
}

std::vector<uint8_t> PdfWriter::finish(int32_t root) {
  // Both walks below rely on ascending ids, as each only moves k forward.
  std::sort(offsets_.begin(), offsets_.end());
  // Computed in 64 bits, because kMaxObjectId plus one does not fit in int32_t. With no objects
  // written, entry 0 is the whole table.
  const int64_t size = offsets_.empty() ? 1 : int64_t{offsets_.back().first} + 1;
  // Read before the table is appended: startxref must give the place where the word xref begins.
  const uint64_t xref_at = out_.size();
  std::string xref = "xref\n0 ";
  append_integer(xref, size);
  xref += '\n';
  // Entries are exactly 20 bytes. Numbers never written (none in an export)
  // are free entries chained in ascending order, as the format requires.
  std::vector<int64_t> free_ids;
  {
    std::size_t k = 0;
    for (int64_t id = 1; id < size; ++id) {
      while (k < offsets_.size() && offsets_[k].first < id) {
        ++k;
      }
      if (k >= offsets_.size() || offsets_[k].first != id) {
        free_ids.push_back(id);
      }
    }
  }
  char line[32];
  // Entry 0 heads the free chain. With ids 1, 2 and 5 written, free_ids holds 3 and 4: entry 0
  // links to 3, entry 3 to 4, and entry 4 back to 0.
  std::snprintf(line, sizeof line, "%010lld 65535 f \n",
                static_cast<long long>(free_ids.empty() ? 0 : free_ids.front()));
  xref += line;
  std::size_t k = 0;
  std::size_t next_free = 0;
  for (int64_t id = 1; id < size; ++id) {
    while (k < offsets_.size() && offsets_[k].first < id) {
      ++k;
    }
    if (k < offsets_.size() && offsets_[k].first == id) {
      std::snprintf(line, sizeof line, "%010llu 00000 n \n",
                    static_cast<unsigned long long>(offsets_[k].second));
    } else {
      // Stepped first, because this entry must link to the free id after its own; the first free
      // id is already linked from entry 0.
      ++next_free;
      const int64_t link = next_free < free_ids.size() ? free_ids[next_free] : 0;
      std::snprintf(line, sizeof line, "%010lld 00001 f \n", static_cast<long long>(link));
    }
    xref += line;
  }
  xref += "trailer\n<< /Size ";
  append_integer(xref, size);
  xref += " /Root ";
  append_integer(xref, root);
  xref += " 0 R >>\nstartxref\n";
  append_integer(xref, static_cast<int64_t>(xref_at));
  xref += "\n%%EOF\n";
  append_bytes(out_, xref);
  offsets_.clear();
  // The buffer leaves with the header that only the constructor writes, so one writer makes one
  // file.
  return std::move(out_);
}

void ContentWriter::numbers(std::initializer_list<float> values) {
  for (float v : values) {
    // Each number brings its own trailing space, so the operator after the operands needs no
    // separator.
    append_real(text_, v);
    text_ += ' ';
  }
}

void ContentWriter::op(std::string_view name) {
  text_ += name;
  text_ += '\n';
}

void ContentWriter::transform(float a, float b, float c, float d, float e, float f) {
  numbers({a, b, c, d, e, f});
  op("cm");
}

void ContentWriter::draw_xobject(std::string_view name) {
  append_name(text_, name);
  text_ += ' ';
  op("Do");
}

void ContentWriter::fill_rgb(float r, float g, float b) {
  numbers({r, g, b});
  op("rg");
}

void ContentWriter::stroke_rgb(float r, float g, float b) {
  numbers({r, g, b});
  op("RG");
}

void ContentWriter::fill_gray(float level) {
  numbers({level});
  op("g");
}

void ContentWriter::stroke_gray(float level) {
  numbers({level});
  op("G");
}

void ContentWriter::line_width(float w) {
  // append_real would keep a negative width, so it is cut here.
  numbers({std::isfinite(w) && w > 0 ? w : 0.0f});
  op("w");
}

void ContentWriter::move_to(float x, float y) {
  numbers({x, y});
  op("m");
}

void ContentWriter::line_to(float x, float y) {
  numbers({x, y});
  op("l");
}

void ContentWriter::rectangle(float x, float y, float w, float h) {
  numbers({x, y, w, h});
  op("re");
}

void ContentWriter::font(std::string_view name, float size) {
  append_name(text_, name);
  text_ += ' ';
  numbers({size});
  op("Tf");
}

void ContentWriter::text_matrix(float a, float b, float c, float d, float e, float f) {
  numbers({a, b, c, d, e, f});
  op("Tm");
}

// Comes before the show calls, with end_show after them. Setting the flag again lets one
// ContentWriter hold several arrays.
void ContentWriter::begin_show() {
  text_ += '[';
  first_in_array_ = true;
}

void ContentWriter::show_string(std::span<const uint8_t> bytes) {
  if (!first_in_array_) {
    text_ += ' ';
  }
  first_in_array_ = false;
  append_string(text_, bytes);
}

void ContentWriter::show_adjust(float v) {
  if (!first_in_array_) {
    text_ += ' ';
  }
  first_in_array_ = false;
  append_real(text_, v);
}

void ContentWriter::end_show() {
  text_ += "] ";
  op("TJ");
}

} // namespace udf_pdf
