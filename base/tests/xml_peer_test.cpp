// The XML pull reader against libxml2: both read the same documents, and a
// strict dump of our events (one root, nothing left open, every attribute and
// text decoded) must equal libxml2's text-reader nodes, or both must refuse.
// Native only.
#include <gtest/gtest.h>
#include <libxml/xmlreader.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/xml_reader.h"

namespace {

using base::XmlEventType;

bool all_space(std::string_view s) {
  return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Our events in the shared notation, or "ERROR". Holds us to what libxml2
// enforces beyond the reader itself: exactly one root, all elements closed,
// no text outside the root.
std::string ours(std::string_view xml) {
  base::XmlReader reader(xml);
  std::string out;
  int roots = 0;
  while (true) {
    auto ev = reader.next();
    if (!ev) {
      return "ERROR";
    }
    const std::size_t depth_after = reader.depth();
    switch (ev->type) {
      case XmlEventType::Start:
      case XmlEventType::Empty: {
        const bool top = ev->type == XmlEventType::Start ? depth_after == 1 : depth_after == 0;
        if (top && ++roots > 1) {
          return "ERROR";
        }
        out += "S " + std::string(ev->name);
        auto attrs = reader.attributes(*ev);
        if (!attrs) {
          return "ERROR";
        }
        for (const auto& a : *attrs) {
          // A raw "<" in a value is accepted by the reader (KnownDeviations).
          if (a.raw_value.find('<') != std::string_view::npos) {
            return "ERROR";
          }
          auto v = base::unescape_xml(a.raw_value);
          if (!v) {
            return "ERROR";
          }
          out += " " + std::string(a.name) + "=" + *v;
        }
        out += "\n";
        if (ev->type == XmlEventType::Empty) {
          out += "E " + std::string(ev->name) + "\n";
        }
        break;
      }
      case XmlEventType::End:
        out += "E " + std::string(ev->name) + "\n";
        break;
      case XmlEventType::Text: {
        if (depth_after == 0) {
          if (!all_space(ev->value)) {
            return "ERROR";
          }
          break;
        }
        auto v = base::unescape_xml(ev->value);
        if (!v) {
          return "ERROR";
        }
        out += "T " + *v + "\n";
        break;
      }
      case XmlEventType::CData:
        if (depth_after == 0) {
          return "ERROR";
        }
        out += "C " + std::string(ev->value) + "\n";
        break;
      case XmlEventType::Comment:
        out += "K " + std::string(ev->value) + "\n";
        break;
      case XmlEventType::Pi:
        out += "P " + std::string(ev->name) + " " + std::string(ev->value) + "\n";
        break;
      case XmlEventType::Decl:
      case XmlEventType::DocType:
        break;
      case XmlEventType::Eof:
        if (reader.depth() != 0 || roots != 1) {
          return "ERROR";
        }
        return out;
    }
  }
}

std::string str(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

std::string libxml2(std::string_view xml) {
  xmlTextReaderPtr r = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr,
                                          "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR |
                                                       XML_PARSE_NOWARNING);
  if (r == nullptr) {
    return "ERROR";
  }
  std::string out;
  int ret;
  // The text reader can merge adjacent text; ours splits only at markup, and
  // so does libxml2 for the documents below.
  while ((ret = xmlTextReaderRead(r)) == 1) {
    const int type = xmlTextReaderNodeType(r);
    switch (type) {
      case XML_READER_TYPE_ELEMENT: {
        out += "S " + str(xmlTextReaderConstName(r));
        const bool empty = xmlTextReaderIsEmptyElement(r);
        while (xmlTextReaderMoveToNextAttribute(r) == 1) {
          out += " " + str(xmlTextReaderConstName(r)) + "=" + str(xmlTextReaderConstValue(r));
        }
        xmlTextReaderMoveToElement(r);
        out += "\n";
        if (empty) {
          out += "E " + str(xmlTextReaderConstName(r)) + "\n";
        }
        break;
      }
      case XML_READER_TYPE_END_ELEMENT:
        out += "E " + str(xmlTextReaderConstName(r)) + "\n";
        break;
      case XML_READER_TYPE_TEXT:
      case XML_READER_TYPE_WHITESPACE:
      case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
        out += "T " + str(xmlTextReaderConstValue(r)) + "\n";
        break;
      case XML_READER_TYPE_CDATA:
        out += "C " + str(xmlTextReaderConstValue(r)) + "\n";
        break;
      case XML_READER_TYPE_COMMENT:
        out += "K " + str(xmlTextReaderConstValue(r)) + "\n";
        break;
      case XML_READER_TYPE_PROCESSING_INSTRUCTION:
        out += "P " + str(xmlTextReaderConstName(r)) + " " + str(xmlTextReaderConstValue(r)) + "\n";
        break;
      default:
        break;
    }
  }
  const bool ok = ret == 0 && xmlTextReaderIsValid(r) != -1;
  xmlFreeTextReader(r);
  return ok ? out : "ERROR";
}

// Documents on which both must agree: well-formed ones (same events) and
// malformed ones (both refuse). No carriage returns (libxml2 normalises line
// ends, we keep them) and no tabs or line feeds in attribute values (libxml2
// normalises those to spaces; content.xml keeps them).
const char* const kDocuments[] = {
    "<a/>",
    "<a></a>",
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>\n",
    "<a x=\"1\" y='2' z=\"&lt;&amp;&gt;&quot;&apos;\"/>",
    "<a x=\"'\" y='\"'/>",
    "<a>text &lt;b&gt; &#65;&#x15F; more</a>",
    "<a><b>1</b><c/>tail</a>",
    "<a>\n  <b/>\n</a>",
    "<a><![CDATA[ <not> &amp; markup ]]></a>",
    "<a><![CDATA[]]></a>",
    "<a><!-- comment --></a>",
    "<!-- before --><a/><!-- after -->",
    "<a><?pi data here?></a>",
    "<?pi data?><a/>",
    "<!DOCTYPE a><a/>",
    "<!DOCTYPE a [<!ELEMENT a (#PCDATA)>]><a>x</a>",
    "<a></a >",
    "<p:a xmlns:p=\"urn:x\"><p:b p:c=\"1\"/></p:a>",
    "<şablon öğe=\"ĞÜŞİÖÇ\">ıiİI</şablon>",
    "<a b=\"x>y\"/>",
    "<a>x > y</a>",
    "<a>\xF0\x9F\x98\x80</a>",
    "<template format_id=\"1.8\"><content><![CDATA[Metin\n]]></content>"
    "<elements resolver=\"hvl-default\"><paragraph><content startOffset=\"0\" length=\"6\"/>"
    "</paragraph></elements></template>",
    // Malformed: both refuse.
    "",
    "<",
    "<a",
    "<a>",
    "<a><b></a>",
    "<a></b>",
    "</a>",
    "<a/></a>",
    "<a/><b/>",
    "text<a/>",
    "<a/>text",
    "< a/>",
    "<1a/>",
    "<a 1b=\"x\"/>",
    "<a b/>",
    "<a b=/>",
    "<a b=c/>",
    "<a b=\"1\" b=\"2\"/>",
    "<a b=\"1\"c=\"2\"/>",
    "<a b=\"1/>",
    "<a>&nbsp;</a>",
    "<a>&#0;</a>",
    "<a>&#xD800;</a>",
    "<a>&#x110000;</a>",
    "<a>a & b</a>",
    "<a>&#xZZ;</a>",
    "<a b=\"&unknown;\"/>",
    "<a><!-- never closed</a>",
    "<a><![CDATA[ never closed</a>",
    "<a><?pi never closed</a>",
    "<a></a b>",
    "<a></ a>",
    "<!BOGUS><a/>",
    "<a><![CDATA[x]]></a><![CDATA[y]]>",
};

TEST(XmlPeer, AgreesWithLibxml2) {
  for (const char* doc : kDocuments) {
    EXPECT_EQ(ours(doc), libxml2(doc)) << "document: " << doc;
  }
}

// Deviations on purpose, each checked so that the tables stay honest. The
// reader is tolerant where stored files may be sloppy and nothing can go
// wrong (comments are not validated, "<" inside a quoted value and "]]>" in
// text are accepted), and knows no entity from a DTD.
TEST(XmlPeer, KnownDeviations) {
  EXPECT_EQ(libxml2("<a><!-- a -- b --></a>"), "ERROR");
  EXPECT_EQ(ours("<a><!-- a -- b --></a>"), "S a\nK  a -- b \nE a\n");

  const char* dtd_entity = "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>";
  EXPECT_NE(libxml2(dtd_entity), "ERROR");
  EXPECT_EQ(ours(dtd_entity), "ERROR");

  base::XmlReader reader("<a b=\"1<2\"/>");
  auto ev = reader.next();
  ASSERT_TRUE(ev);
  auto attrs = reader.attributes(*ev);
  ASSERT_TRUE(attrs);
  EXPECT_EQ((*attrs)[0].raw_value, "1<2");
  EXPECT_EQ(libxml2("<a b=\"1<2\"/>"), "ERROR");

  EXPECT_EQ(libxml2("<a>x]]>y</a>"), "ERROR");
  EXPECT_EQ(ours("<a>x]]>y</a>"), "S a\nT x]]>y\nE a\n");
}

// Single-byte deletions and insertions of markup characters in a
// well-formed document give many small faults; both readers must agree on
// each (same events or both refuse).
TEST(XmlPeer, MutationsAgreeWithLibxml2) {
  const std::string doc =
      "<r a=\"1\" b='x&amp;y'><p q=\"2\">t&lt;u<![CDATA[c]]></p>"
      "<!--k--><e/><?pi d?></r>";
  std::vector<std::string> variants;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    std::string v = doc;
    v.erase(i, 1);
    // "]]>" in text is refused by libxml2 and accepted here (see above).
    if (v.find("u![CDATA[") == std::string::npos) {
      variants.push_back(v);
    }
    for (char c : std::string_view("<>&\"'/=! ")) {
      std::string w = doc;
      w.insert(i, 1, c);
      variants.push_back(w);
    }
  }
  int disagreements = 0;
  for (const std::string& v : variants) {
    const std::string a = ours(v);
    const std::string b = libxml2(v);
    if (a != b && ++disagreements <= 20) {
      ADD_FAILURE() << v << "\nours:\n" << a << "\nlibxml2:\n" << b;
    }
  }
  EXPECT_EQ(disagreements, 0);
}

}  // namespace
