// Tests of the XML pull reader: the events and their positions, the trimming
// option, errors for malformed markup, attributes and entity decoding. Runs
// in both targets; the libxml2 comparison is in xml_peer_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/xml_reader.h"

namespace {

using base::XmlEventType;

// One line per event: S/M (start/empty) with attributes, E end, T text,
// C cdata, K comment, P pi, D decl, Y doctype; errors end the dump with "!".
std::string dump(std::string_view xml, base::XmlOptions options = 0) {
  base::XmlReader reader(xml, options);
  std::string out;
  for (int guard = 0; guard < 10000; ++guard) {
    auto ev = reader.next();
    if (!ev) {
      return out + "!";
    }
    switch (ev->type) {
      case XmlEventType::Start:
      case XmlEventType::Empty: {
        out += ev->type == XmlEventType::Start ? "S(" : "M(";
        out += ev->name;
        auto attrs = reader.attributes(*ev);
        if (!attrs) {
          return out + " !attr)";
        }
        for (const auto& a : *attrs) {
          out += ' ';
          out += a.name;
          out += '=';
          out += a.raw_value;
        }
        out += ")";
        break;
      }
      case XmlEventType::End:
        out += "E(" + std::string(ev->name) + ")";
        break;
      case XmlEventType::Text:
        out += "T(" + std::string(ev->value) + ")";
        break;
      case XmlEventType::CData:
        out += "C(" + std::string(ev->value) + ")";
        break;
      case XmlEventType::Comment:
        out += "K(" + std::string(ev->value) + ")";
        break;
      case XmlEventType::Pi:
        out += "P(" + std::string(ev->name) + "|" + std::string(ev->value) + ")";
        break;
      case XmlEventType::Decl:
        out += "D(" + std::string(ev->value) + ")";
        break;
      case XmlEventType::DocType:
        out += "Y";
        break;
      case XmlEventType::Eof:
        return out + "$" + std::to_string(reader.depth());
    }
  }
  return out + "?loop";
}

struct EventCase {
  const char* xml;
  base::XmlOptions options;
  const char* events;
};

TEST(XmlReader, Events) {
  const EventCase cases[] = {
      {"", 0, "$0"},
      {"<a/>", 0, "M(a)$0"},
      {"<a></a>", 0, "S(a)E(a)$0"},
      {"<a x=\"1\" y='2'/>", 0, "M(a x=1 y=2)$0"},
      {"<a x = \"1\"\n\ty='a>b'>t</a >", 0, "S(a x=1 y=a>b)T(t)E(a)$0"},
      {"<a> x </a>", 0, "S(a)T( x )E(a)$0"},
      {"<a> x </a>", base::kXmlTrimText, "S(a)T(x)E(a)$0"},
      {"<a> \r\n\t </a>", 0, "S(a)T( \r\n\t )E(a)$0"},
      {"<a> \r\n\t </a>", base::kXmlTrimText, "S(a)E(a)$0"},
      {"<a><![CDATA[ <b>&amp; ]]></a>", base::kXmlTrimText, "S(a)C( <b>&amp; )E(a)$0"},
      {"<a><!-- c -- d --></a>", 0, "S(a)K( c -- d )E(a)$0"},
      {"<?xml version=\"1.0\"?><a/>", 0, "D(version=\"1.0\")M(a)$0"},
      {"<?pi  some data?><a/>", 0, "P(pi|some data)M(a)$0"},
      {"<!DOCTYPE a [<!ENTITY e \"x>y\"> <!-- ] > -->]><a/>", 0, "YM(a)$0"},
      {"<!DOCTYPE a SYSTEM \"a>b.dtd\"><a/>", 0, "YM(a)$0"},
      // Open elements at the end of the input are left to the caller.
      {"<a><b>text", 0, "S(a)S(b)T(text)$2"},
      // Several roots and text outside them are allowed.
      {"x<a/><b/>y", 0, "T(x)M(a)M(b)T(y)$0"},
      {"\xEF\xBB\xBF<a/>", 0, "M(a)$0"},
      {"<p:a xmlns:p=\"u\"></p:a>", 0, "S(p:a xmlns:p=u)E(p:a)$0"},
      {"<şöğüç ı=\"İ\"/>", 0, "M(şöğüç ı=İ)$0"},
      {"<a>1 &lt; 2</a>", 0, "S(a)T(1 &lt; 2)E(a)$0"},
      {"<a>x > y</a>", 0, "S(a)T(x > y)E(a)$0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dump(c.xml, c.options), c.events) << c.xml;
  }
}

TEST(XmlReader, MalformedMarkupFails) {
  const char* cases[] = {
      "<",
      "<a",
      "<a x=\"1\"",
      "< a/>",
      "<1a/>",
      "<a></b>",
      "</a>",
      "<a></a></a>",
      "<a></ a>",
      "<a></a b>",
      "<a><!-- no end",
      "<a><![CDATA[ no end",
      "<?pi no end",
      "<!DOCTYPE a [ <!ENTITY e 'x'>",
      "<!FOO>",
      "<a <b/>",
      "<$a/>",
  };
  for (const char* xml : cases) {
    const std::string d = dump(xml);
    EXPECT_TRUE(d.ends_with("!")) << xml << " -> " << d;
  }
}

TEST(XmlReader, ErrorNamesLineAndStaysFailed) {
  base::XmlReader reader("<a>\n  <b>\n</a>", base::kXmlTrimText);
  ASSERT_TRUE(reader.next());  // <a>
  ASSERT_TRUE(reader.next());  // <b>
  auto ev = reader.next();
  ASSERT_FALSE(ev);
  EXPECT_EQ(ev.error().message,
            "XML hatası (satır 3, sütun 1): kapanış etiketi </a> açık olan <b> ile uyuşmuyor");
  auto again = reader.next();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, ev.error().message);
}

TEST(XmlReader, PositionsCutExactSource) {
  const std::string_view xml = "<r> <x a='1'>t<y/></x>\n<!--c--><z/></r>";
  base::XmlReader reader(xml, base::kXmlTrimText);
  struct Seen {
    XmlEventType type;
    std::string source;  // text from the event's begin to the position after it
  };
  std::vector<Seen> seen;
  std::size_t before = reader.position();
  while (true) {
    auto ev = reader.next();
    ASSERT_TRUE(ev);
    if (ev->type == XmlEventType::Eof) {
      break;
    }
    EXPECT_GE(ev->begin, before);
    seen.push_back({ev->type, std::string(xml.substr(ev->begin, reader.position() - ev->begin))});
    before = reader.position();
  }
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen[0].source, "<r>");
  // White space before <x> makes no event under trimming; <x> begins at its "<".
  EXPECT_EQ(seen[1].source, "<x a='1'>");
  EXPECT_EQ(seen[2].source, "t");
  EXPECT_EQ(seen[3].source, "<y/>");
  EXPECT_EQ(seen[4].source, "</x>");
  EXPECT_EQ(seen[5].source, "<!--c-->");
  EXPECT_EQ(seen[6].source, "<z/>");
  EXPECT_EQ(seen[7].source, "</r>");
  EXPECT_EQ(seen[7].type, XmlEventType::End);
}

TEST(XmlReader, PositionAfterEventIsWhereTheNextBegins) {
  // The kept-fragment logic of content.xml relies on this: the span from the
  // position before a start tag to the position after its end covers the
  // element exactly (plus leading white space, which callers trim).
  const std::string_view xml = "<t>\n  <data><adi>Ayşe</adi></data>\n</t>";
  base::XmlReader reader(xml, base::kXmlTrimText);
  ASSERT_TRUE(reader.next());  // <t>
  const std::size_t from = reader.position();
  int depth = 0;
  do {
    auto ev = reader.next();
    ASSERT_TRUE(ev);
    if (ev->type == XmlEventType::Start) {
      ++depth;
    } else if (ev->type == XmlEventType::End) {
      --depth;
    }
  } while (depth > 0);
  EXPECT_EQ(xml.substr(from, reader.position() - from), "\n  <data><adi>Ayşe</adi></data>");
}

struct AttrCase {
  const char* tag;
  const char* attrs;  // dump, or "!" for an error
};

TEST(XmlReader, Attributes) {
  const AttrCase cases[] = {
      {"<a/>", ""},
      {"<a x=\"\"/>", " x="},
      {"<a x=\"1\"y=\"2\"/>", "!"},   // no space between attributes
      {"<a x/>", "!"},                 // no "="
      {"<a x=/>", "!"},                // no value
      {"<a x=1/>", "!"},               // unquoted
      {"<a x=\"1\" x=\"2\"/>", "!"},  // twice
      {"<a x=\"1\" X=\"2\"/>", " x=1 X=2"},
      {"<a x='\"' y=\"'\"/>", " x=\" y='"},
      {"<a x=\"a\nb\tc\"/>", " x=a\nb\tc"},  // no normalisation
      {"<a 1x=\"1\"/>", "!"},
      {"<a x=\"&nbsp;\"/>", " x=&nbsp;"},  // entities are checked on unescaping
  };
  for (const auto& c : cases) {
    base::XmlReader reader(c.tag);
    auto ev = reader.next();
    ASSERT_TRUE(ev) << c.tag;
    auto attrs = reader.attributes(*ev);
    std::string got;
    if (!attrs) {
      got = "!";
      EXPECT_TRUE(attrs.error().message.starts_with("XML hatası")) << attrs.error().message;
    } else {
      for (const auto& a : *attrs) {
        got += " " + std::string(a.name) + "=" + std::string(a.raw_value);
      }
    }
    EXPECT_EQ(got, c.attrs) << c.tag;
  }
}

TEST(XmlReader, AttributeErrorNamesTheAttribute) {
  base::XmlReader reader("<a\n b=\"1\" b=\"2\"/>");
  auto ev = reader.next();
  ASSERT_TRUE(ev);
  auto attrs = reader.attributes(*ev);
  ASSERT_FALSE(attrs);
  EXPECT_EQ(attrs.error().message, "XML hatası (satır 2, sütun 8): \"b\" özniteliği iki kez verilmiş");
}

// Tags with many attributes: every one read, a name given twice found
// wherever it is (the check is indexed, not a scan per attribute).
TEST(XmlReader, ManyAttributes) {
  std::string tag = "<a";
  for (int i = 0; i < 200'000; ++i) {
    tag += " n" + std::to_string(i) + "=\"" + std::to_string(i % 7) + "\"";
  }
  for (const char* extra : {"", " n17=\"x\"", " n199999=\"x\"", " n200000=\"x\""}) {
    const std::string text = tag + extra + "/>";
    base::XmlReader reader(text);
    auto ev = reader.next();
    ASSERT_TRUE(ev);
    auto attrs = reader.attributes(*ev);
    const bool repeated =
        std::string_view(extra) == " n17=\"x\"" || std::string_view(extra) == " n199999=\"x\"";
    EXPECT_EQ(attrs.has_value(), !repeated) << extra;
    if (attrs) {
      EXPECT_EQ(attrs->size(), std::string_view(extra).empty() ? 200'000u : 200'001u);
    } else {
      EXPECT_NE(attrs.error().message.find("özniteliği iki kez verilmiş"), std::string::npos);
    }
  }
}

struct UnescapeCase {
  const char* raw;
  const char* out;  // nullptr: error
};

TEST(XmlUnescape, Table) {
  const UnescapeCase cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
      {"&amp;lt;", "&lt;"},
      {"&#65;&#x42;&#X43;", nullptr},  // "X" is not the hex marker
      {"&#65;&#x42;&#x43;", "ABC"},
      {"&#x15F;&#287;", "şğ"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      {"&#x110000;", nullptr},
      {"&#xD800;", nullptr},
      {"&#0;", nullptr},
      {"&#;", nullptr},
      {"&#x;", nullptr},
      {"&#12a;", nullptr},
      {"&nbsp;", nullptr},
      {"a & b", nullptr},
      {"a &", nullptr},
      {"&&amp;", nullptr},
      {"&#99999999999999999999;", nullptr},
  };
  for (const auto& c : cases) {
    auto r = base::unescape_xml(c.raw);
    if (c.out == nullptr) {
      EXPECT_FALSE(r) << c.raw;
    } else {
      ASSERT_TRUE(r) << c.raw << ": " << r.error().message;
      EXPECT_EQ(*r, c.out) << c.raw;
    }
  }
}

TEST(XmlName, Table) {
  const std::pair<const char*, bool> cases[] = {
      {"a", true},       {"_a", true},     {":a", true},    {"a-b.c1", true},
      {"şöğüçıİ", true}, {"", false},      {"1a", false},   {"-a", false},
      {".a", false},     {"a b", false},   {"$ename", false}, {"a\xC3", false},
      {"a\xC0\x80", false}, {"\xC2\xB7", false}, {"a\xC2\xB7", true},
  };
  for (const auto& [name, ok] : cases) {
    EXPECT_EQ(base::is_xml_name(name), ok) << name;
  }
}

}  // namespace
