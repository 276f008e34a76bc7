// Run conversion: the characters of one w:r, its text runs and its picture
// inlines. Character attributes stack in one order whatever the order of the
// XML: model default, the paragraph's base properties, the character style
// (w:rStyle), the run's direct properties.
#include "base/utf.h"
#include "docx-import/convert.h"
#include "docx-import/emoji.h"
#include "docx-import/grid.h"
#include "docx-import/xml_names.h"
#include "udf-model/attr_keys.h"

namespace docx_import {
namespace {

using base::XmlEventType;

// Each picture stands on one placeholder character, the cedilla.
constexpr std::string_view kImagePlaceholder = "\xC2\xB8";
// An inch is 914400 EMU and 72 points, so a point is 12700 EMU: a cx of 1270000 becomes a width of
// 100 points.
constexpr float kEmuPerPoint = 12700.0f;

// Grows the text waiting to become one inline. Only the first piece sets the start; later ones add
// their length and their `at` is ignored, so nothing else may be appended to the text between two
// calls. "ab" at 10 followed by a tab gives start 10 and length 3.
void extend(std::optional<Span>& pending, std::size_t at, std::size_t n) {
  if (pending) {
    pending->length += n;
  } else {
    pending = Span{at, n};
  }
}

// The run's own "rPr" block: a character style applies at once, the direct
// properties when the block ends.
std::expected<void, DocxError> read_run_properties(base::XmlReader& reader, ImportContext& ctx,
                                                   udf_model::CharStyle& style) {
  // Collected apart and laid on after the loop, so a direct property wins over the character style
  // even where "rStyle" comes later in the block.
  RunProps direct;
  auto read =
      for_each_tag_until(reader, "rPr", [&](const Tag& tag) -> std::expected<void, base::Error> {
        if (tag.name == "rStyle") {
          if (const auto id = attr_value(tag.event, "val")) {
            // An id without a resolved style changes nothing, and the direct properties still
            // apply.
            if (const auto it = ctx.styles.run_styles.find(*id);
                it != ctx.styles.run_styles.end()) {
              apply_run_props(style, it->second);
            }
          }
        } else if (tag.name == "rPrChange" && tag.is_start()) {
          // A tracked change holds the formatting from before the change: it must
          // not apply, and its inner "rPr" must not end this block.
          return skip_element(reader, reader.depth());
        } else {
          read_run_property(tag.event, tag.name, direct);
        }
        return {};
      });
  if (!read) {
    return std::unexpected(xml_error(read.error()));
  }
  apply_run_props(style, direct);
  return {};
}

// What place_image needs from one drawing: the relationship id of the picture and its size. A side
// that is missing or unreadable stays unset and yields no width or height attribute.
struct Drawing {
  std::optional<std::string> embed;
  std::optional<float> cx; // EMU
  std::optional<float> cy;
};

std::expected<Drawing, DocxError> read_drawing(base::XmlReader& reader) {
  Drawing d;
  auto read = for_each_tag_until(reader, "drawing",
                                 [&](const Tag& tag) -> std::expected<void, base::Error> {
                                   if (tag.name == "blip") {
                                     // A blip without "embed" leaves an id found earlier in place;
                                     // a later blip that has one replaces it.
                                     if (auto embed = attr_value(tag.event, "embed")) {
                                       d.embed = std::move(embed);
                                     }
                                   } else if (tag.name == "extent") {
                                     const auto cx = attr_value(tag.event, "cx");
                                     d.cx = cx ? parse_f32(*cx) : std::nullopt;
                                     const auto cy = attr_value(tag.event, "cy");
                                     d.cy = cy ? parse_f32(*cy) : std::nullopt;
                                   } else if (tag.name == "txbxContent" && tag.is_start()) {
                                     // A text box's own pictures and drawings are not this
                                     // drawing's.
                                     return skip_element(reader, reader.depth());
                                   }
                                   return {};
                                 });
  if (!read) {
    return std::unexpected(xml_error(read.error()));
  }
  return d;
}

// Places the drawing's picture, when its relationship and part exist (and a
// vector picture was converted, and the picture budget holds it).
std::expected<void, DocxError> place_image(const Drawing& d, ImportContext& ctx,
                                           std::optional<Span>& pending,
                                           const udf_model::CharStyle& style,
                                           const std::optional<std::string>& link,
                                           std::vector<udf_model::Inline>& inlines) {
  // A drawing without an embedded picture adds nothing and leaves the pending text open, so the
  // text before and after it can still form one inline.
  if (!d.embed) {
    return {};
  }
  const auto rel = ctx.relationships.find(*d.embed);
  if (rel == ctx.relationships.end()) {
    return {};
  }
  auto picture = ctx.pictures.place(rel->second);
  if (!picture) {
    // Refusals other than LeftOut are passed over without a record; neither kind stops the import.
    if (picture.error() == Pictures::Refused::LeftOut) {
      ctx.stats.lost_images.push_back({*d.embed, rel->second});
    }
    return {};
  }
  if (picture->converted) {
    ++ctx.stats.vectors_converted;
  }
  udf_model::AttrMap attrs;
  attrs.emplace(udf_model::kImageDataKey, std::move(picture->base64));
  if (d.cx) {
    attrs.emplace("width", format_pt(*d.cx / kEmuPerPoint));
  }
  if (d.cy) {
    attrs.emplace("height", format_pt(*d.cy / kEmuPerPoint));
  }
  // The waiting text must become its inline first: this keeps the inlines in text order, and keeps
  // the placeholder character out of a span that a later extend would lengthen.
  if (auto ok = flush_text_run(ctx, pending, style, link, inlines); !ok) {
    return ok;
  }
  // The inline and attribute budgets are charged before the placeholder is appended, so a refusal
  // leaves no placeholder character without its inline.
  if (auto ok = ctx.add_inline(); !ok) {
    return ok;
  }
  if (auto ok = ctx.add_attributes(attrs.size()); !ok) {
    return ok;
  }
  // The cedilla is two bytes of UTF-8 but one character, and spans count characters, hence the
  // length of 1 below.
  const std::size_t at = ctx.append(kImagePlaceholder);
  ++ctx.stats.images;
  inlines.emplace_back(udf_model::OtherInline{"image", at, 1, std::move(attrs)});
  return {};
}

} // namespace

// Turns the pending text into one run inline. The whole span gets the style as it stands at this
// call, so the run's properties have to be read before the flush.
std::expected<void, DocxError> flush_text_run(ImportContext& ctx, std::optional<Span>& pending,
                                              const udf_model::CharStyle& style,
                                              const std::optional<std::string>& link,
                                              std::vector<udf_model::Inline>& inlines) {
  // The span is taken and cleared before the checks, so a following flush finds nothing. With no
  // pending text the call succeeds and charges no budget.
  const std::optional<Span> span = pending;
  pending.reset();
  if (!span || span->length == 0) {
    return {};
  }
  if (auto ok = ctx.add_inline(); !ok) {
    return ok;
  }
  if (auto ok = ctx.add_attributes(link ? 1 : 0); !ok) {
    return ok;
  }
  udf_model::Run run{style, span->start, span->length, {}};
  if (link) {
    run.attrs.emplace(udf_model::kUrlLinkKey, *link);
  }
  inlines.emplace_back(std::move(run));
  return {};
}

// Expects the run's start tag to be read already and reads through its end tag. Characters go
// straight into the shared context; what is kept here is the span over them, closed by a picture
// or by the end of the run. The "rPr", "drawing" and "txbxContent" blocks are consumed whole by
// helpers, so their inner tags do not reach this switch.
std::expected<void, DocxError> convert_run(base::XmlReader& reader, ImportContext& ctx,
                                           std::vector<udf_model::Inline>& inlines,
                                           const std::optional<std::string>& link,
                                           const RunProps& base_props) {
  udf_model::CharStyle style = udf_model::CharStyle::default_style();
  apply_run_props(style, base_props);
  std::optional<Span> pending;
  // True between the tags of a "t" element. White space between elements and the text of others,
  // such as "instrText", also arrive as Text events and must stay out.
  bool in_text = false;
  while (true) {
    auto ev = reader.next();
    if (!ev) {
      return std::unexpected(xml_error(ev.error()));
    }
    switch (ev->type) {
    case XmlEventType::Start: {
      const std::string name = start_local_name(*ev);
      if (name == "t") {
        in_text = true;
      } else if (name == "rPr") {
        if (auto ok = read_run_properties(reader, ctx, style); !ok) {
          return ok;
        }
      } else if (name == "drawing") {
        auto drawing = read_drawing(reader);
        if (!drawing) {
          return std::unexpected(std::move(drawing.error()));
        }
        if (auto ok = place_image(*drawing, ctx, pending, style, link, inlines); !ok) {
          return ok;
        }
      } else if (name == "txbxContent") {
        // A text box's paragraphs are not this run's text, and their own
        // "r" and "p" end tags would end the run and paragraph early.
        if (auto skipped = skip_element(reader, reader.depth()); !skipped) {
          return std::unexpected(xml_error(skipped.error()));
        }
      }
      break;
    }
    case XmlEventType::Empty: {
      const std::string name = start_local_name(*ev);
      // A break of whatever type becomes one space, which keeps the words on both sides apart.
      if (name == "br" || name == "cr") {
        extend(pending, ctx.append_char(' '), 1);
      } else if (name == "tab") {
        extend(pending, ctx.append_char('\t'), 1);
      } else {
        // No character was added, so the text check is skipped. An empty "t" ends here too and
        // leaves in_text alone, as no end tag would follow to clear it.
        break;
      }
      if (auto ok = ctx.check_text(); !ok) {
        return ok;
      }
      break;
    }
    case XmlEventType::End: {
      const std::string name = end_local_name(ev->name);
      if (name == "t") {
        in_text = false;
      } else if (name == "r") {
        return flush_text_run(ctx, pending, style, link, inlines);
      }
      break;
    }
    case XmlEventType::Text: {
      if (!in_text) {
        break;
      }
      auto text = decode_text(ev->value);
      if (!text) {
        return std::unexpected(xml_error(text.error()));
      }
      const emoji::Stripped stripped = emoji::strip_emoji(*text);
      // Counted before the test for emptiness, so a piece made only of emoji shows in the
      // statistics although it adds no text.
      ctx.stats.emoji_removed += stripped.count;
      const std::string_view clean = stripped.view(*text);
      if (!clean.empty()) {
        // The length is the growth of text_chars because clean.size() counts bytes: "ş" is two
        // bytes but one character.
        const std::size_t before = ctx.text_chars;
        const std::size_t at = ctx.append(clean);
        extend(pending, at, ctx.text_chars - before);
        if (auto ok = ctx.check_text(); !ok) {
          return ok;
        }
      }
      break;
    }
    case XmlEventType::Eof:
      // Input that ends inside the run keeps the text read so far.
      return flush_text_run(ctx, pending, style, link, inlines);
    default:
      break;
    }
  }
}

} // namespace docx_import
