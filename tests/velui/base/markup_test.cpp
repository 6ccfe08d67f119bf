// markup_test.cpp - the skin's XML reader: documents in every byte encoding, attributes and entities,
// error texts with their locations, nesting bounds, element walks and skin files from a folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markup.h"
#include "testfs.h"
#include "uiresource.h"
#include "utf8text.h"
#include "velstring.h"

using VelUI::CMarkup;
using VelUI::CMarkupNodeRef;
using VelUI::UiStringView;

namespace {

// One byte form of a document for LoadBytes.
struct Encoding {
  // label names the encoding in traces, and code is the encoding argument given to LoadBytes.
  const char* label;
  int code;
  std::string (*encode)(const std::wstring& text);
};

// The UTF-8 byte order mark is prefixed to the UTF-8 text.
std::string utf8_marked(const std::wstring& text) { return "\xEF\xBB\xBF" + VelWideToUtf8(text); }

// A UTF-16 byte order mark comes first, then two bytes per wide character in the chosen byte
// order. Only the low 16 bits of each character are written.
std::string utf16(const std::wstring& text, bool big) {
  std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
  for (wchar_t c : text) {
    const char low = static_cast<char>(c & 0xFF), high = static_cast<char>((c >> 8) & 0xFF);
    bytes += big ? high : low;
    bytes += big ? low : high;
  }
  return bytes;
}
std::string utf16le(const std::wstring& text) { return utf16(text, false); }
std::string utf16be(const std::wstring& text) { return utf16(text, true); }

// Every document test below runs once for each of these byte forms.
const Encoding kEncodings[] = {
    {"utf-8", 0, Utf8},
    {"utf-8 with mark", 0, utf8_marked},
    {"utf-16le", 1, utf16le},
    {"utf-16be", 1, utf16be},
};

bool load(CMarkup& markup, const Encoding& encoding, const std::wstring& text) {
  const std::string bytes = encoding.encode(text);
  return markup.LoadBytes(bytes.data(), bytes.size(), encoding.code);
}

// A copy of the view lets EXPECT_EQ compare it with a wide literal and print it on failure.
std::wstring str(UiStringView view) { return std::wstring(view); }

}  // namespace

// From the cases: attribute names are case-sensitive. Only the five named entities are decoded,
// each once, so "&amp;amp;" becomes "&amp;". Numeric and unknown references and a lone "&" stay
// literal. Spaces in values are kept. The declaration, comments and element text are skipped and
// never become children.
TEST(Markup, RootAttributesAndEntitiesInEveryEncoding) {
  struct Case {
    const wchar_t* text;
    const wchar_t* name;
    unsigned count;
    const wchar_t* attribute;
    const wchar_t* value;
  } cases[] = {
      {L"<Window a=\"1\"/>", L"Window", 1, L"a", L"1"},
      {L"<Window a=\"1\"/>", L"Window", 1, L"A", L""},
      {L"<a v=\"a &amp;&lt; b\"/>", L"a", 1, L"v", L"a &< b"},
      {L"<a v=\"&#65;&foo;\"/>", L"a", 1, L"v", L"&#65;&foo;"},
      {L"<a v=\"&quot;&apos;&gt;&amp;amp;&&lt;\"/>", L"a", 1, L"v", L"\"'>&amp;&<"},
      {L"<a v=\"two  spaces\"/>", L"a", 1, L"v", L"two  spaces"},
      // A value that shrank while decoding is followed by the next attribute.
      {L"<a v=\"&lt;&lt;\" w=\"2\"/>", L"a", 2, L"v", L"<<"},
      {L"<a v=\"&lt;&lt;\" w=\"2\"/>", L"a", 2, L"w", L"2"},
      {L"<a\tv = \"x\"\r\n w=\"\"/>", L"a", 2, L"v", L"x"},
      {L"< a v=\"x\" />", L"a", 1, L"v", L"x"},
      {L"<a v=\"x\">text &amp; more</a >", L"a", 1, L"v", L"x"},
      {L"<?xml version=\"1.0\"?>\r\n<!-- c --><a v=\"x\"></ a>", L"a", 1, L"v", L"x"},
      {L"<a>text</a>", L"a", 0, L"v", L""},
      {L"<\u5143\u7d20 \u5c5e\u6027=\"\u503c\"/>", L"\u5143\u7d20", 1, L"\u5c5e\u6027", L"\u503c"},
      {L"<_x:y1 v=\"x\"/>", L"_x:y1", 1, L"v", L"x"},
      // A top-level element may stay open up to the end of the text.
      {L"<a v=\"x\">text", L"a", 1, L"v", L"x"},
  };
  for (const Encoding& encoding : kEncodings) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(encoding.label) + " " + VelWideToUtf8(c.text));
      CMarkup markup;
      // The parser's own message is printed if the load fails.
      ASSERT_TRUE(load(markup, encoding, c.text)) << VelWideToUtf8(markup.LastErrorMessage());
      const CMarkupNodeRef root = markup.Root();
      ASSERT_TRUE(root.IsValid());
      EXPECT_EQ(str(root.Name()), c.name);
      EXPECT_EQ(root.AttributeCount(), c.count);
      EXPECT_EQ(root.HasAttributes(), c.count > 0);
      EXPECT_EQ(str(root.AttributeValue(c.attribute)), c.value);
      EXPECT_FALSE(root.HasChildren());
      EXPECT_FALSE(root.NextSibling().IsValid());
    }
  }
}

// The location is the rest of the text from the point where parsing stopped. For "<a></ab>" that
// is ">", because the whole closing name is compared before the mismatch is reported.
// Single-quoted values and a "-" in a name are both rejected.
TEST(Markup, ErrorsWithTheirLocationsInEveryEncoding) {
  struct Case {
    const wchar_t* text;
    const wchar_t* message;
    const wchar_t* location;
  } cases[] = {
      {L"<a></b>", L"Unmatched closing tag", L"b>"},
      {L"<ab></a>", L"Unmatched closing tag", L"a>"},
      {L"<a></ab>", L"Unmatched closing tag", L">"},
      {L"<a></a x>", L"Unmatched closing tag", L">"},
      {L"<a></a", L"Unmatched closing tag", L""},
      {L"text", L"Expected start tag", L"text"},
      {L"<a/>x", L"Expected start tag", L"x"},
      {L"<!-- x -> y -->", L"Expected start tag", L"y -->"},
      {L"<a>x<!-- c -->y</a>", L"Expected start tag", L"y</a>"},
      {L"<a", L"Error parsing element name", L""},
      {L"<a b=\"1\"/x>", L"Expected start-tag closing", L"/x>"},
      {L"<a b=\"1\"", L"Expected start-tag closing", L""},
      {L"<a><b><c>", L"Expected end-tag start", L""},
      {L"<a b>", L"Error while parsing attributes", L">"},
      {L"<a b c=\"1\">", L"Error while parsing attributes", L"c=\"1\">"},
      {L"<my-el/>", L"Error while parsing attributes", L"/>"},
      {L"<a b=1>", L"Expected attribute value", L">"},
      {L"<a b='1'/>", L"Expected attribute value", L"1'/>"},
      {L"<a b=", L"Expected attribute value", L""},
      {L"<a b=\"1>", L"Error while parsing attribute string", L""},
  };
  for (const Encoding& encoding : kEncodings) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(encoding.label) + " " + VelWideToUtf8(c.text));
      CMarkup markup;
      EXPECT_FALSE(load(markup, encoding, c.text));
      EXPECT_EQ(markup.LastErrorMessage(), c.message);
      EXPECT_EQ(markup.LastErrorLocation(), c.location);
      // After a failed load, no document is left behind.
      EXPECT_FALSE(markup.Root().IsValid());
    }
  }
}

// Text with no element still loads, with no root and no error message.
TEST(Markup, DocumentsWithoutElementsLoadWithoutRoot) {
  const wchar_t* texts[] = {L"", L" \r\n\t ", L"<!-- only a comment -->", L"<?xml version=\"1.0\"?>\n<!---->"};
  for (const Encoding& encoding : kEncodings) {
    for (const wchar_t* text : texts) {
      SCOPED_TRACE(std::string(encoding.label) + " " + VelWideToUtf8(text));
      CMarkup markup;
      EXPECT_TRUE(load(markup, encoding, text));
      EXPECT_FALSE(markup.Root().IsValid());
      EXPECT_TRUE(markup.LastErrorMessage().empty());
    }
  }
}

// Code 2 reads the bytes as narrow text, and entities are still decoded. Code 1 requires the byte
// order mark, and code 3 is refused.
TEST(Markup, AnsiAndUnmarkedUtf16) {
  CMarkup markup;
  const std::string ansi = "<a v=\"x &amp; y\"/>";
  ASSERT_TRUE(markup.LoadBytes(ansi.data(), ansi.size(), 2));
  EXPECT_EQ(str(markup.Root().AttributeValue(L"v")), L"x & y");

  // UTF-16 needs its mark; the document loaded before is gone too.
  const std::string unmarked = utf16le(L"<a/>").substr(2);
  EXPECT_FALSE(markup.LoadBytes(unmarked.data(), unmarked.size(), 1));
  // The failed load also discarded the document that loaded before it.
  EXPECT_FALSE(markup.Root().IsValid());
  EXPECT_FALSE(markup.LoadBytes("\xFF", 1, 1));
  EXPECT_FALSE(markup.LoadBytes(ansi.data(), ansi.size(), 3));
}

// Attributes are indexed from 0, and an index past the count gives empty text. Name lookup must
// match exactly, so "Name" and the prefix "nam" find nothing. The comment between Button and Label
// is not a sibling.
TEST(Markup, WalksALayout) {
  const std::wstring layout =
      L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      L"<!-- the dialog -->\r\n"
      L"<Window size=\"400,300\" caption=\"0,0,0,30\">\r\n"
      L"  <Font id=\"0\" name=\"\u5fae\u8f6f\u96c5\u9ed1\" size=\"12\"/>\r\n"
      L"  <VerticalLayout bkcolor=\"#FFFFFFFF\">\r\n"
      L"    <Button name=\"BtnInstall\" text=\"Install &amp; run\"/>\r\n"
      L"    <!-- between -->\r\n"
      L"    <Label name=\"Lbl\" text=\"a  b\">content</Label>\r\n"
      L"  </VerticalLayout>\r\n"
      L"</Window>\r\n";
  for (const Encoding& encoding : kEncodings) {
    SCOPED_TRACE(encoding.label);
    CMarkup markup;
    ASSERT_TRUE(load(markup, encoding, layout)) << VelWideToUtf8(markup.LastErrorMessage());
    const CMarkupNodeRef window = markup.Root();
    EXPECT_EQ(str(window.Name()), L"Window");
    EXPECT_FALSE(window.NextSibling().IsValid());
    ASSERT_EQ(window.AttributeCount(), 2u);
    EXPECT_EQ(str(window.AttributeName(1)), L"caption");
    EXPECT_EQ(str(window.AttributeValue(1u)), L"0,0,0,30");
    EXPECT_TRUE(window.AttributeName(2).empty());
    EXPECT_TRUE(window.AttributeValue(2u).empty());

    const CMarkupNodeRef font = window.FirstChild();
    EXPECT_EQ(str(font.Name()), L"Font");
    EXPECT_FALSE(font.HasChildren());
    EXPECT_FALSE(font.FirstChild().IsValid());
    EXPECT_EQ(str(font.AttributeValue(L"name")), L"\u5fae\u8f6f\u96c5\u9ed1");
    EXPECT_EQ(str(font.AttributeValue(L"size")), L"12");

    const CMarkupNodeRef vertical = font.NextSibling();
    EXPECT_EQ(str(vertical.Name()), L"VerticalLayout");
    EXPECT_TRUE(vertical.HasChildren());
    const CMarkupNodeRef button = vertical.FirstChild();
    EXPECT_EQ(str(button.AttributeValue(L"name")), L"BtnInstall");
    EXPECT_TRUE(button.AttributeValue(L"Name").empty());
    EXPECT_TRUE(button.AttributeValue(L"nam").empty());
    EXPECT_EQ(str(button.AttributeValue(L"text")), L"Install & run");
    const CMarkupNodeRef label = button.NextSibling();
    EXPECT_EQ(str(label.Name()), L"Label");
    EXPECT_EQ(str(label.AttributeValue(L"text")), L"a  b");
    EXPECT_FALSE(label.NextSibling().IsValid());
    EXPECT_FALSE(vertical.NextSibling().IsValid());
  }
}

// A default CMarkup has no root, and every accessor on an invalid reference answers empty, false
// or 0.
TEST(Markup, InvalidReferencesGiveEmptyResults) {
  CMarkup markup;
  const CMarkupNodeRef none = markup.Root();
  EXPECT_FALSE(none.IsValid());
  EXPECT_TRUE(none.Name().empty());
  EXPECT_FALSE(none.HasChildren());
  EXPECT_FALSE(none.FirstChild().IsValid());
  EXPECT_FALSE(none.NextSibling().IsValid());
  EXPECT_EQ(none.AttributeCount(), 0u);
  EXPECT_TRUE(none.AttributeName(0).empty());
  EXPECT_TRUE(none.AttributeValue(L"a").empty());
}

// Sixty-five attributes are given and the load still succeeds, but only a0..a63 are kept: index 64
// and name a64 answer empty.
TEST(Markup, ExposesTheFirst64Attributes) {
  std::wstring text = L"<a";
  for (int i = 0; i < 65; ++i) text += L" a" + std::to_wstring(i) + L"=\"v" + std::to_wstring(i) + L"\"";
  text += L"/>";
  CMarkup markup;
  ASSERT_TRUE(markup.LoadText(text.c_str()));
  const CMarkupNodeRef root = markup.Root();
  EXPECT_EQ(root.AttributeCount(), 64u);
  EXPECT_EQ(str(root.AttributeName(63)), L"a63");
  EXPECT_EQ(str(root.AttributeValue(L"a63")), L"v63");
  EXPECT_TRUE(root.AttributeValue(L"a64").empty());
  EXPECT_TRUE(root.AttributeName(64).empty());
}

// The text holds depth opening tags followed by as many closing tags, so it is always well formed.
static std::wstring nested(size_t depth) {
  std::wstring text;
  for (size_t i = 0; i < depth; ++i) text += L"<e>";
  for (size_t i = 0; i < depth; ++i) text += L"</e>";
  return text;
}

// Exactly 256 levels load. One more level fails with "Nesting too deep", and so does a depth of
// 200000.
TEST(Markup, NestingIsBounded) {
  CMarkup markup;
  ASSERT_TRUE(markup.LoadText(nested(256).c_str()));
  CMarkupNodeRef node = markup.Root();
  size_t depth = 1;
  while (node.HasChildren()) {
    node = node.FirstChild();
    ++depth;
  }
  EXPECT_EQ(depth, 256u);
  EXPECT_EQ(str(node.Name()), L"e");

  for (size_t deep : {size_t(257), size_t(200000)}) {
    SCOPED_TRACE(deep);
    EXPECT_FALSE(markup.LoadText(nested(deep).c_str()));
    EXPECT_EQ(markup.LastErrorMessage(), L"Nesting too deep");
    // From the name of the first element too deep.
    EXPECT_EQ(markup.LastErrorLocation(), nested(deep).substr(3 * 256 + 1));
    EXPECT_FALSE(markup.Root().IsValid());
  }
}

// A successful load clears both the earlier message and its location, and Release drops the root.
TEST(Markup, ReloadReplacesTheDocumentAndTheErrors) {
  CMarkup markup;
  ASSERT_FALSE(markup.LoadText(L"<a></b>"));
  ASSERT_TRUE(markup.LoadText(L"<b/>"));
  EXPECT_TRUE(markup.LastErrorMessage().empty());
  EXPECT_TRUE(markup.LastErrorLocation().empty());
  EXPECT_EQ(str(markup.Root().Name()), L"b");
  markup.Release();
  EXPECT_FALSE(markup.Root().IsValid());
}

// dir_ is built before SetUp. The trailing backslash lets LoadFile resolve bare names inside this
// test's own folder, and ShutdownResources undoes the setting afterwards.
class MarkupFile : public ::testing::Test {
 protected:
  void SetUp() override { VelUI::SetResourcePath(dir_.path() + L"\\"); }
  void TearDown() override { VelUI::ShutdownResources(); }
  ScratchDir dir_{L"markup"};
};

TEST_F(MarkupFile, LoadsFromTheResourceFolder) {
  // The file holds a UTF-8 byte order mark and the UTF-8 bytes of one CJK character, loaded with
  // encoding code 0.
  ASSERT_TRUE(WriteTextFile(dir_ / L"layout.xml", "\xEF\xBB\xBF<Window><Label text=\"\xE4\xB8\xAD\"/></Window>"));
  CMarkup markup;
  ASSERT_TRUE(markup.LoadFile(L"layout.xml", 0)) << VelWideToUtf8(markup.LastErrorMessage());
  EXPECT_EQ(str(markup.Root().FirstChild().AttributeValue(L"text")), L"\u4e2d");
}

TEST_F(MarkupFile, SizeLimitAndReadFailures) {
  // "fits" is padded with spaces to exactly 4194304 bytes and still loads. One byte more is
  // refused as too large.
  const size_t limit = 4194304;
  std::string fits = "<a/>";
  fits.resize(limit, ' ');
  ASSERT_TRUE(WriteTextFile(dir_ / L"fits.xml", fits));
  ASSERT_TRUE(WriteTextFile(dir_ / L"over.xml", fits + " "));
  ASSERT_TRUE(WriteTextFile(dir_ / L"empty.xml", ""));

  CMarkup markup;
  ASSERT_TRUE(markup.LoadFile(L"fits.xml", 0)) << VelWideToUtf8(markup.LastErrorMessage());
  EXPECT_EQ(str(markup.Root().Name()), L"a");

  struct Case {
    const wchar_t* name;
    const wchar_t* message;
  } cases[] = {
      {L"over.xml", L"File too large"},
      {L"empty.xml", L"File is empty"},
      {L"missing.xml", L"Error opening file"},
  };
  // Each case first loads a good document, to prove the failed file load removes it. It then loads
  // bad text, to prove the file error clears the location left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(VelWideToUtf8(c.name));
    ASSERT_TRUE(markup.LoadText(L"<b/>"));
    EXPECT_FALSE(markup.LoadFile(c.name, 0));
    EXPECT_FALSE(markup.Root().IsValid());
    ASSERT_FALSE(markup.LoadText(L"<a></b>"));  // leaves a location behind
    EXPECT_FALSE(markup.LoadFile(c.name, 0));
    EXPECT_EQ(markup.LastErrorMessage(), c.message);
    EXPECT_TRUE(markup.LastErrorLocation().empty());
  }
}
