// velskincheck.cpp - the skin checks over the toolkit's markup parser, image description parser
// and the dialog builder's element names.
#include "velskincheck.h"

#include <algorithm>
#include <set>

#include "attrvalue.h"
#include "controlclasses.h"
#include "imagedescription.h"
#include "markupdecode.h"
#include "markupparse.h"
#include "velproject.h"
#include "velutf8.h"

using VelUI::CMarkupDocument;
using VelUI::CMarkupNodeRef;
using VelUI::UiChar;
using VelUI::UiString;
using VelUI::UiStringView;

// A layout may name this picture even when the skin does not hold it, because the Checker counts
// it among the entries.
const char kVelSkinQrPicture[] = "Image/QuickMark.jpg";

namespace {

// The attributes whose value is an image description (the controls' attribute tables).
const char* const kImageAttributes[] = {
    "bkimage",          "foreimage",           "normalimage",           "hotimage",          "pushedimage",
    "focusedimage",     "disabledimage",       "hotforeimage",          "pushedforeimage",   "stateimage",
    "selectedimage",    "selectedhotimage",    "selectedpushedimage",   "selecteddisabledimage",
    "selectedforeimage", "selectedstateimage", "shadowimage"};
// The attributes whose value is a font id.
const char* const kFontAttributes[] = {"font", "hotfont", "pushedfont", "focuedfont", "selectedfont"};

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Entry names as the toolkit looks them up: "/" or "\" alike, ASCII case folded.
std::string entry_key(std::string name) {
  // Backslashes become slashes and ASCII letters are folded, so "Image\A.png" and "image/a.png"
  // give the same key.
  std::replace(name.begin(), name.end(), '\\', '/');
  return lower_ascii(name);
}

// The packer reads UTF-8 only; the toolkit's decoder skips the byte-order mark.
bool convert_utf8(unsigned codePage, const unsigned char* bytes, size_t size, UiString& text) {
  // This is the conversion callback for DecodeMarkupBytes. It refuses any code page but UTF-8, and
  // it refuses invalid UTF-8.
  std::u16string wide;
  if (codePage != VelUI::kCodePageUtf8 || !VelUtf8ToUtf16(std::string(reinterpret_cast<const char*>(bytes), size), wide))
    return false;
  text.assign(wide.begin(), wide.end());
  return true;
}

// A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x1F600, written
// as F0 9F 98 80. A lone surrogate is written as a 3-byte sequence of its own value.
std::string to_utf8(UiStringView text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = static_cast<uint32_t>(text[i]) & 0xFFFF;
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size()) {
      const uint32_t low = static_cast<uint32_t>(text[i + 1]) & 0xFFFF;
      if (low >= 0xDC00 && low < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Each byte is widened to one UiChar, so only ASCII text converts faithfully.
UiString from_ascii(const char* text) {
  UiString out;
  for (; *text; ++text) out.push_back(static_cast<UiChar>(*text));
  return out;
}

// lowered must already be lowercase, because the table names are folded on each comparison.
bool is_one_of(const std::string& lowered, const char* const* names, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (lowered == lower_ascii(names[i])) return true;
  return false;
}

// One document: its text (for positions) and its parse.
struct Document {
  std::string name;
  // The decoded text, cut at the first NUL. Fault offsets count UTF-16 units in it.
  UiString text;
  CMarkupDocument markup;
  // Only parsed documents are checked.
  bool parsed = false;
};

// Every document must be loaded before any is checked, because fonts_ collects the font ids of all
// documents. fontsKnown_ turns false when any document fails to load. AddDocumentName must be
// called for all names before Check so that include sources resolve.
class Checker {
 public:
  Checker(const std::vector<std::string>& entries, VelSkinCheckResult& result) : result_(result) {
    for (const std::string& e : entries) entries_.insert(entry_key(e));
    // The QR picture counts as present whether or not the skin holds it.
    entries_.insert(entry_key(kVelSkinQrPicture));
  }

  // A decoding failure gives an unpositioned fault. The text is cut at a NUL because LoadText
  // takes a NUL-terminated string.
  void Load(Document& doc, const std::vector<uint8_t>& bytes) {
    if (!VelUI::DecodeMarkupBytes(bytes.data(), bytes.size(), VelUI::kMarkupUtf8, convert_utf8, doc.text)) {
      Fault(doc, 0, "is not UTF-8 text");
      fontsKnown_ = false;
      return;
    }
    const size_t nul = doc.text.find(UiChar(0));
    if (nul != UiString::npos) doc.text.resize(nul);
    if (doc.markup.LoadText(doc.text.c_str())) {
      doc.parsed = true;
      CollectFonts(doc);
      return;
    }
    // The location is the text from the fault on, which the parser has not touched yet.
    const UiString& at = doc.markup.LastErrorLocation();
    // The offset is the text length minus the unparsed remainder: 100 units of text with 40 left
    // gives offset 60. A remainder longer than the text falls back to 0.
    const uint32_t offset = at.size() <= doc.text.size() ? static_cast<uint32_t>(doc.text.size() - at.size()) : 0;
    Fault(doc, offset, "markup error: " + to_utf8(doc.markup.LastErrorMessage()), true);
    fontsKnown_ = false;
  }

  void Check(const Document& doc) {
    // An unparsed document was already reported by Load.
    if (!doc.parsed) return;
    const CMarkupNodeRef root = doc.markup.Root();
    if (!root.IsValid()) {
      Fault(doc, 0, "holds no element");
      return;
    }
    CheckAttributes(doc, root);
    CheckChildren(doc, root);
  }

  void AddDocumentName(const std::string& name) { documents_.insert(entry_key(name)); }

 private:
  // Font ids are read only from <Font> elements that are direct children of the root and have a
  // non-empty id.
  void CollectFonts(const Document& doc) {
    for (CMarkupNodeRef node = doc.markup.Root().FirstChild(); node.IsValid(); node = node.NextSibling()) {
      if (!VelUI::EqualsIgnoreAsciiCase(node.Name(), from_ascii("Font"))) continue;
      const UiStringView id = node.AttributeValue(from_ascii("id"));
      if (!id.empty()) fonts_.insert(VelUI::ParseInt(id));
    }
  }

  // Builder elements are skipped whole, children included. Any other element must match a control
  // class once "C" is prefixed: <Button> matches CButton. Its attributes are then checked, and its
  // children recursively.
  void CheckChildren(const Document& doc, const CMarkupNodeRef& parent) {
    for (CMarkupNodeRef node = parent.FirstChild(); node.IsValid(); node = node.NextSibling()) {
      const std::string element = to_utf8(node.Name());
      const std::string lowered = lower_ascii(element);
      if (lowered == "include") {
        CheckInclude(doc, node);
      } else if (is_one_of(lowered, VelUI::kBuilderElementNames, std::size(VelUI::kBuilderElementNames))) {
        continue;  // resources: the builder reads them, no control
      } else if (is_one_of("c" + lowered, VelUI::kControlClassNames, std::size(VelUI::kControlClassNames))) {
        CheckAttributes(doc, node);
        CheckChildren(doc, node);
      } else {
        UnknownElement(doc, node, element);
      }
    }
  }

  // The nearest name is chosen from the control classes (compared with "C" prefixed) and then the
  // builder names. Ties keep the first one found. A suggestion appears when the distance is at
  // most max(2, length/3). <Buton> is distance 1 from CButton and gives "did you mean CButton
  // (element <Button>)?".
  void UnknownElement(const Document& doc, const CMarkupNodeRef& node, const std::string& element) {
    std::string text = "unknown element <" + element + ">: the toolkit has no control class C" + element;
    std::string best;
    size_t best_distance = SIZE_MAX;
    for (const char* name : VelUI::kControlClassNames) {
      const size_t d = VelNameDistance("C" + element, name);
      if (d < best_distance) best_distance = d, best = name;
    }
    for (const char* name : VelUI::kBuilderElementNames) {
      const size_t d = VelNameDistance(element, name);
      if (d < best_distance) best_distance = d, best = name;
    }
    if (best_distance <= std::max<size_t>(2, best.size() / 3)) {
      text += "; did you mean " + best;
      if (best[0] == 'C' && is_one_of(lower_ascii(best), VelUI::kControlClassNames, std::size(VelUI::kControlClassNames)))
        text += " (element <" + best.substr(1) + ">)";
      text += "?";
    }
    Fault(doc, Position(node), text, true);
  }

  void CheckInclude(const Document& doc, const CMarkupNodeRef& node) {
    const std::string source = to_utf8(node.AttributeValue(from_ascii("source")));
    // An empty source is not checked. The source is matched by entry key against the skin's
    // document names.
    if (!source.empty() && !documents_.count(entry_key(source)))
      Fault(doc, Position(node), "<Include> source \"" + source + "\" is not a document of the skin", true);
  }

  void CheckAttributes(const Document& doc, const CMarkupNodeRef& node) {
    for (unsigned i = 0; i < node.AttributeCount(); ++i) {
      // Attribute names are folded, so BkImage and bkimage are treated alike.
      const std::string name = lower_ascii(to_utf8(node.AttributeName(i)));
      const UiStringView value = node.AttributeValue(i);
      if (is_one_of(name, kImageAttributes, std::size(kImageAttributes))) CheckPicture(doc, node, name, value);
      if (is_one_of(name, kFontAttributes, std::size(kFontAttributes))) CheckFont(doc, node, name, value);
    }
  }

  // The description is parsed with no DPI manager and no existence callback, to extract only the
  // image name. A description with a resource type names a module resource, which is skipped.
  void CheckPicture(const Document& doc, const CMarkupNodeRef& node, const std::string& attribute, UiStringView value) {
    if (value.empty()) return;
    const VelUI::ImageDrawInfo info =
        VelUI::ParseImageDescription(value, UiStringView(), VelUI::kNoDpiManager, VelUI::ImageExistsFn());
    if (!info.resType.empty() || info.imageName.empty()) return;  // a module resource, or nothing
    const std::string file = to_utf8(info.imageName);
    if (entries_.count(entry_key(file))) return;
    Fault(doc, Position(node),
          "<" + to_utf8(node.Name()) + "> " + attribute + " names the picture \"" + file +
              "\", which the skin does not have", true);
  }

  void CheckFont(const Document& doc, const CMarkupNodeRef& node, const std::string& attribute, UiStringView value) {
    const int id = VelUI::ParseInt(value);
    // A negative id is the default font; with a document unread the font table is not known.
    if (id < 0 || fonts_.count(id) || !fontsKnown_) return;
    Fault(doc, Position(node),
          "<" + to_utf8(node.Name()) + "> " + attribute + "=\"" + to_utf8(value) + "\": font id " +
              std::to_string(id) + " is defined by no <Font> of the skin", true);
  }

  // The element's "<".
  static uint32_t Position(const CMarkupNodeRef& node) {
    // TextOffset is taken as the start of the element's name; one less is its "<". An offset of 0
    // stays 0.
    const uint32_t name = node.TextOffset();
    return name > 0 ? name - 1 : 0;
  }

  void Fault(const Document& doc, uint32_t offset, const std::string& text, bool positioned = false) {
    VelSkinFault fault;
    fault.file = doc.name;
    fault.text = text;
    if (positioned) {
      fault.line = 1;
      fault.column = 1;
      for (uint32_t i = 0; i < offset && i < doc.text.size(); ++i) {
        if (doc.text[i] == '\n') {
          ++fault.line;
          fault.column = 1;
        } else {
          ++fault.column;
        }
      }
    }
    result_.faults.push_back(std::move(fault));
  }

  VelSkinCheckResult& result_;
  std::set<std::string> entries_;
  std::set<std::string> documents_;
  std::set<int> fonts_;
  bool fontsKnown_ = true;
};

// The result looks like "Layout/Main.xml:3:7: text", or "file: text" when there is no position.
std::string format_fault(const VelSkinFault& f) {
  std::string text = f.file;
  if (f.line > 0) text += ":" + std::to_string(f.line) + ":" + std::to_string(f.column);
  return text + ": " + f.text;
}

}  // namespace

size_t VelNameDistance(const std::string& a, const std::string& b) {
  // Both names are folded before the edit distance is taken, so case never counts.
  return VelProjectEditDistance(lower_ascii(a), lower_ascii(b));
}

VelSkinCheckResult VelCheckSkin(const std::vector<VelSkinDocument>& documents, const std::vector<std::string>& entries) {
  VelSkinCheckResult result;
  Checker checker(entries, result);
  // Documents are kept in name order, so the faults come out the same whatever order they came in.
  std::vector<const VelSkinDocument*> sorted;
  for (const VelSkinDocument& d : documents) sorted.push_back(&d);
  // The sort is by plain byte order of the names.
  std::sort(sorted.begin(), sorted.end(), [](const VelSkinDocument* a, const VelSkinDocument* b) { return a->name < b->name; });
  std::vector<Document> loaded(sorted.size());
  for (size_t i = 0; i < sorted.size(); ++i) {
    loaded[i].name = sorted[i]->name;
    checker.AddDocumentName(sorted[i]->name);
  }
  // Fonts first from every document: the builder registers those of included documents too.
  for (size_t i = 0; i < sorted.size(); ++i) checker.Load(loaded[i], sorted[i]->bytes);
  for (const Document& doc : loaded) checker.Check(doc);
  for (const VelSkinFault& fault : result.faults) {
    if (!result.message.empty()) result.message += "\n";
    result.message += format_fault(fault);
  }
  // ok holds only when no fault was recorded.
  result.ok = result.faults.empty();
  return result;
}
