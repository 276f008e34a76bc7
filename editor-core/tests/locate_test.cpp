// The document index: which documents it calls tidy (and so lets the keys
// go the quick way), and its lookups against the walks over every span they
// stand for, at every offset of documents of every kind and in every region.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/locate.h"
#include "editor-core/offsets.h"
#include "editor-core/testing/raw_state.h"
#include "editor-core/tests/text_doc.h"

namespace {

using editor_core::Editor;
using editor_core::Offset;
using editor_core::ParaSpan;
using editor_core::Region;
using editor_test::DocBuilder;
using editor_test::page_number_footer;
namespace um = udf_model;

// The cases below change this document in place and rely on its shape: element 0 is a paragraph of
// several runs, and its line feed is followed at once by the empty line's own.
um::Document body() {
  DocBuilder b;
  b.runs({{"Davacı "},
          {"vekili",
           [] {
             um::CharStyle s;
             s.bold = true;
             return s;
           }()},
          {" ğüşıöç\n"}});
  b.empty();
  b.para("İkinci paragraf\n");
  b.page_break();
  b.para("Üçüncü\n");
  return b.doc;
}

// A null index stands for an untidy document. The editor is new for each call, so no edit lies
// behind the answer.
bool tidy(const um::Document& doc) {
  const Editor ed(doc);
  return editor_core::locate::tidy_index(editor_core::internal::state(ed)) != nullptr;
}

TEST(DocIndex, TidyDocumentsAndWhatMakesOneUntidy) {
  // Each case gets its own copy of body(), so changes do not add up from one case to the next.
  struct Case {
    const char* name;
    std::function<void(um::Document&)> change;
    bool tidy;
  };
  const Case cases[] = {
      {"paragraphs, an empty line and a page break", [](um::Document&) {}, true},
      {"a header and a footer",
       [](um::Document& d) {
         DocBuilder b;
         b.header({"Üst\n"}).para("Gövde\n").grid({{"A\n", "B\n"}}).footer({"", "Alt\n"});
         d = b.doc;
       },
       true},
      {"an empty run",
       [](um::Document& d) {
         auto& inl = d.elements[0].paragraph()->inlines;
         um::Run r;
         // Starting where the next run starts keeps the text covered as before, so the empty run
         // is the only difference.
         r.start = inl[1].start();
         inl.insert(inl.begin() + 1, r);
       },
       false},
      {"a run that leaves a character to no one",
       [](um::Document& d) { d.elements[0].paragraph()->inlines[0].run()->length -= 1; }, false},
      {"a line feed inside a paragraph", [](um::Document& d) { d.text[d.text.find(' ')] = '\n'; },
       false},
      {"a paragraph without its line feed",
       [](um::Document& d) { d.text[d.text.rfind('\n')] = 'x'; }, false},
      {"an empty line on another character",
       [](um::Document& d) {
         // The first line feed of the pair ends paragraph 0; the one at lf + 1 is the empty
         // line's. One byte replaces one byte, so no offset moves.
         const std::size_t lf = d.text.find("\n\n");
         d.text[lf + 1] = 'x';
       },
       false},
      {"text no element covers", [](um::Document& d) { d.text += "tail\n"; }, false},
      {"invalid text", [](um::Document& d) { d.text.replace(d.text.find("vekili"), 1, "\xFF"); },
       false},
      {"an unknown kept element",
       [](um::Document& d) {
         // This element has no children, but that is not what counts against it: the childless
         // header in the next case stays tidy. The unknown kind decides.
         d.elements.insert(d.elements.begin() + 1, um::OtherElement{"x", {}, {}});
       },
       false},
      {"a header without paragraphs and a footer of page numbers alone",
       [](um::Document& d) {
         d.elements.insert(d.elements.begin(), um::OtherElement{"header", {}, {}});
         d.elements.push_back(page_number_footer());
       },
       true},
      {"a page break with a paragraph in it",
       [](um::Document& d) {
         um::Run r;
         // Counted before the text grows, so the run covers exactly the two characters "x\n"
         // appended below and no text is left uncovered.
         r.start = base::utf8_char_count(d.text);
         r.length = 2;
         um::Paragraph p;
         p.inlines.emplace_back(r);
         d.text += "x\n";
         um::OtherElement brk{std::string(um::kPageBreakName), {}, {}};
         brk.children.emplace_back(std::move(p));
         d.elements.push_back(std::move(brk));
       },
       false},
      {"no element at all",
       [](um::Document& d) {
         // Both go together: text left behind would only repeat the case of text that no element
         // covers.
         d.elements.clear();
         d.text.clear();
       },
       false},
  };
  for (const Case& c : cases) {
    um::Document doc = body();
    c.change(doc);
    EXPECT_EQ(tidy(doc), c.tidy) << c.name;
  }
}

// Gives every run of the elements a size of its own, so that a lookup
// that finds the wrong run shows.
void size_runs_apart(std::vector<um::Element>& elements, float& size) {
  for (um::Element& e : elements) {
    if (um::Paragraph* p = e.paragraph()) {
      for (um::Inline& in : p->inlines) {
        if (um::Run* r = in.run()) {
          // The counter is a reference, so it runs on through cells and children: starting from 8,
          // the first run gets 8 and the next 9.
          r->style.size = size++;
        }
      }
    } else if (um::Table* t = e.table()) {
      for (auto& row : t->rows) {
        for (auto& cell : row.cells) {
          size_runs_apart(cell.elements, size);
        }
      }
    } else if (um::OtherElement* o = e.other()) {
      size_runs_apart(o->children, size);
    }
  }
}

// Every lookup by the index equals the walk it stands for.
TEST(DocIndex, LookupsEqualTheWalksOverEverySpan) {
  std::vector<std::pair<const char*, um::Document>> docs;
  docs.emplace_back("body", body());
  {
    DocBuilder b;
    b.header({"Başlık\n", ""}).page_break().para("Gövde bir\n");
    b.table({{{"A1\n", ""}, {"B1\n"}}, {{""}, {"B2 uzun\n", "ikinci\n"}}});
    b.para("Sonra\n").footer({"", "Sayfa altı\n"});
    float size = 8.0f;
    size_runs_apart(b.doc.elements, size);
    docs.emplace_back("regions and a table", b.doc);
  }
  {
    // Regions without text: before the first paragraph, between two, last.
    DocBuilder b;
    b.doc.elements.push_back(um::OtherElement{"header", {}, {}});
    b.para("Gövde bir\n").empty();
    b.doc.elements.push_back(um::OtherElement{"footer", {}, {}});
    b.table({{{"A1\n"}, {"B1\n"}}});
    b.para("Sonra\n");
    b.doc.elements.push_back(page_number_footer());
    float size = 8.0f;
    size_runs_apart(b.doc.elements, size);
    docs.emplace_back("header and footers without text", b.doc);
  }
  {
    DocBuilder b;
    b.header({"Başlık\n"}).para("Gövde\n").page_break().para("Son\n");
    b.doc.elements.push_back(page_number_footer());
    docs.emplace_back("a header and page numbers alone", b.doc);
  }
  for (const auto& [name, doc] : docs) {
    // An untidy document would be answered by walking, and the comparisons below would then hold
    // the walk against itself.
    ASSERT_TRUE(tidy(doc)) << name;
    for (const Region region : {Region::Body, Region::Header, Region::Footer}) {
      Editor ed(doc);
      // Written directly, so a region is asked about even where the document has none, as with the
      // header and footer of body().
      editor_testing::raw(ed).region_ = region;
      const auto& st = editor_core::internal::state(ed);
      const auto* index = editor_core::locate::tidy_index(st);
      ASSERT_NE(index, nullptr);
      EXPECT_EQ(editor_core::locate::region_bounds_between_edits(ed), ed.region_caret_bounds())
          << name;
      const auto spans = editor_core::paragraph_spans(doc.elements);
      const Offset len = base::utf8_char_count(doc.text);
      // Presence is compared first, so an empty a then means an empty b, and neither is
      // dereferenced. Two absent answers count as equal.
      const auto same = [](const std::optional<ParaSpan>& a, const std::optional<ParaSpan>& b) {
        return a.has_value() == b.has_value() &&
               (!a || (a->path == b->path && a->start == b->start && a->end == b->end &&
                       a->synthetic == b->synthetic));
      };
      // Offsets count characters. Going on to len + 1 covers the caret after the last character
      // and one offset that has to be clamped.
      for (Offset at = 0; at <= len + 1; ++at) {
        const std::string where = std::string(name) + " region " +
                                  std::to_string(static_cast<int>(region)) + " offset " +
                                  std::to_string(at);
        EXPECT_TRUE(same(editor_core::locate::owner_between_edits(ed, at), ed.region_owner(at)))
            << where;
        // The last span that starts at or before the offset wins, whatever its region, and ends
        // are not looked at. With spans starting at 0, 7 and 17, offset 12 belongs to the one at
        // 7.
        std::optional<ParaSpan> any;
        for (const ParaSpan& s : spans) {
          if (s.start <= at) {
            any = s;
          }
        }
        EXPECT_TRUE(same(editor_core::locate::any_owner_between_edits(ed, at), any)) << where;
        std::optional<um::CharStyle> style;
        editor_core::run_style_covering::walk(doc.elements, at, style);
        EXPECT_EQ(editor_core::locate::style_covering_between_edits(ed, at), style) << where;
        // In body() the space after "Davacı" is character 6 but byte 7, because ı takes two bytes
        // in UTF-8.
        EXPECT_EQ(editor_core::locate::byte_of(st, *index, at),
                  base::utf8_byte_offset_clamped(doc.text, at))
            << where;
        EXPECT_EQ(editor_core::locate::char_at(st, *index, at), editor_core::char_at(doc.text, at))
            << where;
      }
    }
  }
}

// A document the index does not take (one with a kept element of a kind it
// does not know) is walked; the walk's answer is kept for the state
// and the question it was asked, and never given for another.
TEST(DocIndex, AnUntidyDocumentIsWalkedForEveryStateAndQuestion) {
  // In characters, the header paragraph starts at 0, "Gövde bir" at 7, the two cells at 17 and 20,
  // and "Sonra" at 23. The edit near the end of the test counts on these offsets.
  DocBuilder b;
  b.header({"Başlık\n"}).para("Gövde bir\n");
  b.table({{{"A1\n"}, {"B1\n"}}});
  b.para("Sonra\n");
  b.doc.elements.emplace_back(um::OtherElement{"x", {}, {}});
  ASSERT_FALSE(tidy(b.doc));
  Editor ed(b.doc);
  const auto same = [](const std::optional<ParaSpan>& a, const std::optional<ParaSpan>& c) {
    return a.has_value() == c.has_value() &&
           (!a || (a->path == c->path && a->start == c->start && a->end == c->end &&
                   a->synthetic == c->synthetic));
  };
  // Runs before and after the edit, so it reads the document and its spans afresh on each call.
  const auto check = [&](const char* when) {
    const auto& doc = editor_core::internal::state(ed).doc_;
    const auto spans = editor_core::paragraph_spans(doc.elements);
    const Offset len = base::utf8_char_count(doc.text);
    for (const Region region : {Region::Body, Region::Header}) {
      editor_testing::raw(ed).region_ = region;
      // Each offset asked twice, the other question in between.
      for (Offset at = 0; at <= len + 1; ++at) {
        // Only own is held to the active region. Before the edit, at offset 20 with the header
        // active, own is the header paragraph at 0 while any is the second cell's at 20.
        std::optional<ParaSpan> own, any;
        for (const ParaSpan& s : spans) {
          if (s.start <= at) {
            any = s;
            if (s.path.region() == region) {
              own = s;
            }
          }
        }
        std::optional<um::CharStyle> style;
        editor_core::run_style_covering::walk(doc.elements, at, style);
        // The second round can meet answers kept from the first, and both must equal the walk.
        for (int ask = 0; ask < 2; ++ask) {
          EXPECT_TRUE(same(editor_core::locate::owner_between_edits(ed, at), own))
              << when << " offset " << at;
          EXPECT_TRUE(same(editor_core::locate::any_owner_between_edits(ed, at), any))
              << when << " offset " << at;
          EXPECT_EQ(editor_core::locate::style_covering_between_edits(ed, at), style)
              << when << " offset " << at;
          EXPECT_EQ(editor_core::locate::region_bounds_between_edits(ed), ed.region_caret_bounds())
              << when;
        }
      }
    }
    // The loop leaves the header active, but the caret and the insert that follow belong in the
    // body.
    editor_testing::raw(ed).region_ = Region::Body;
  };
  check("opened");
  // After an edit the same questions get the new state's answers.
  // The same question just before an edit and right after it: the second
  // cell's paragraph, then (its text moved on) the first paragraph's.
  ed.set_caret(8);
  // Offset 20 is the start of the second cell's paragraph. Inserting five characters at 8 moves
  // that start to 25 and stretches the paragraph at 7 to end at 22, so 20 now falls in it and the
  // owner's start goes from 20 to 7.
  const auto before = editor_core::locate::owner_between_edits(ed, 20);
  const auto bounds_before = editor_core::locate::region_bounds_between_edits(ed);
  ASSERT_TRUE(before && bounds_before);
  ed.insert("yeni ");
  const auto after = editor_core::locate::owner_between_edits(ed, 20);
  const auto bounds_after = editor_core::locate::region_bounds_between_edits(ed);
  ASSERT_TRUE(after && bounds_after);
  EXPECT_NE(after->start, before->start);
  // The five inserted characters push the body's last caret position on by five; bounds kept from
  // before the edit would fail here.
  EXPECT_EQ(bounds_after->second, bounds_before->second + 5);
  check("edited");
}

} // namespace
