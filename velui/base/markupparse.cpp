// markupparse.cpp - the in-place parse of the skin's XML text and the element references over it.
#include "markupparse.h"

#include <limits>
#include <string>
#include <utility>

namespace VelUI {

static const UiChar kExpectedStartTag[] = VELUI_TEXT("Expected start tag");
static const UiChar kErrorParsingName[] = VELUI_TEXT("Error parsing element name");
static const UiChar kExpectedStartTagClosing[] = VELUI_TEXT("Expected start-tag closing");
static const UiChar kExpectedEndTagStart[] = VELUI_TEXT("Expected end-tag start");
static const UiChar kUnmatchedClosingTag[] = VELUI_TEXT("Unmatched closing tag");
static const UiChar kErrorParsingAttributes[] = VELUI_TEXT("Error while parsing attributes");
static const UiChar kExpectedAttributeValue[] = VELUI_TEXT("Expected attribute value");
static const UiChar kErrorParsingAttributeString[] = VELUI_TEXT("Error while parsing attribute string");
static const UiChar kNestingTooDeep[] = VELUI_TEXT("Nesting too deep");
static const UiChar kTextTooLarge[] = VELUI_TEXT("File too large");

namespace {

struct Entity {
  const UiChar* name;  // after the "&", with its ";"
  UiChar value;
};

const Entity kEntities[] = {
    {VELUI_TEXT("amp;"), '&'}, {VELUI_TEXT("lt;"), '<'}, {VELUI_TEXT("gt;"), '>'},
    {VELUI_TEXT("quot;"), '"'}, {VELUI_TEXT("apos;"), '\''},
};

}  // namespace

// Control characters count as whitespace; NUL never does.
static bool is_space(UiChar c) { return c >= 1 && c <= 32; }

// Every unit from 0x80 up counts as a letter, so names in any script read the same on every host.
static bool is_name_char(UiChar c) {
  return c == '_' || c == ':' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c >= 0x80;
}

static UiChar* skip_space(UiChar* p) {
  while (is_space(*p)) ++p;
  return p;
}

// Length of the entity name at p (0 = none) and its character. A mismatch stops the compare
// before the text's terminator is passed.
static size_t match_entity(const UiChar* p, UiChar& value) {
  for (const Entity& e : kEntities) {
    size_t i = 0;
    while (e.name[i] != 0 && p[i] == e.name[i]) ++i;
    if (e.name[i] == 0) {
      value = e.value;
      return i;
    }
  }
  return 0;
}

// Decodes in place from p up to NUL or the end character; p is left there. Returns the end of the
// decoded text; the units between it and p become spaces so attribute mapping can walk over them.
static UiChar* decode_data(UiChar*& p, UiChar end) {
  UiChar* dest = p;
  while (*p != 0 && *p != end) {
    if (*p != '&') {
      *dest++ = *p++;
      continue;
    }
    while (*p == '&') {
      ++p;
      UiChar value = 0;
      const size_t length = match_entity(p, value);
      *dest++ = length ? value : UiChar('&');
      p += length;
    }
  }
  for (UiChar* q = dest + 1; q < p; ++q) *q = ' ';
  return dest;
}

// Steps over a comment ("<!" to "->") or a processing instruction ("<?" to "?>"); p is at the "!"
// or "?". Without the closing pair the rest of the text is skipped.
static UiChar* skip_declaration(UiChar* p) {
  const UiChar closing = *p == '!' ? UiChar('-') : UiChar('?');
  ++p;
  while (*p != 0 && !(p[0] == closing && p[1] == '>')) ++p;
  return *p != 0 ? p + 2 : p;
}

// The parse of one document over the document's text buffer, which stays in place meanwhile.
class CMarkupDocument::Parser {
 public:
  explicit Parser(CMarkupDocument& doc) : doc_(doc), base_(doc.text_.data()) {}

  bool Run() {
    UiChar* p = base_;
    return parseElements(p, 0, 1);
  }

 private:
  uint32_t offset(const UiChar* p) const { return static_cast<uint32_t>(p - base_); }
  MarkupElement& element(uint32_t index) { return doc_.elements_[index]; }

  bool fail(const UiChar* message, const UiChar* at) {
    doc_.errorMessage_ = message;
    doc_.errorLocation_ = at;
    return false;
  }

  uint32_t newElement(const UiChar* start, uint32_t parent) {
    std::vector<MarkupElement>& table = doc_.elements_;
    if (table.size() == table.capacity()) table.reserve(table.capacity() + table.capacity() / 2 + 500);
    MarkupElement e;
    e.start = offset(start);
    e.parent = parent;
    table.push_back(e);
    return static_cast<uint32_t>(table.size() - 1);
  }

  bool parseElements(UiChar*& p, uint32_t parent, unsigned depth);
  bool parseAttributes(UiChar*& p);
  bool parseContent(UiChar*& p, uint32_t index, uint32_t parent, const UiChar* name, UiChar* nameEnd,
                    unsigned depth, bool& documentEnded);

  CMarkupDocument& doc_;
  UiChar* base_;
};

// The elements of one level, from p up to the end tag of the parent (left at its "</") or the end
// of the text.
bool CMarkupDocument::Parser::parseElements(UiChar*& p, uint32_t parent, unsigned depth) {
  uint32_t previous = 0;
  for (;;) {
    p = skip_space(p);
    if (*p == 0 && parent <= 1) return true;
    if (*p != '<') return fail(kExpectedStartTag, p);
    if (p[1] == '/') return true;
    *p++ = 0;
    p = skip_space(p);
    if (*p == '!' || *p == '?') {
      p = skip_declaration(p);
      continue;
    }
    if (depth > kMaxDepth) return fail(kNestingTooDeep, p);
    const uint32_t index = newElement(p, parent);
    if (previous != 0)
      element(previous).next = index;
    else if (parent > 0)
      element(parent).child = index;
    previous = index;

    UiChar* name = p;
    while (is_name_char(*p)) ++p;
    if (*p == 0) return fail(kErrorParsingName, p);
    UiChar* nameEnd = p;
    if (!parseAttributes(p)) return false;
    p = skip_space(p);
    if (p[0] == '/' && p[1] == '>') {
      element(index).data = offset(p);
      *p = 0;
      p += 2;
    } else {
      bool documentEnded = false;
      if (!parseContent(p, index, parent, name, nameEnd, depth, documentEnded)) return false;
      if (documentEnded) return true;
    }
    *nameEnd = 0;
  }
}

// From the ">" of a start tag: the text content, the children and the end tag. documentEnded when
// the text ends inside a top-level element, which is accepted.
bool CMarkupDocument::Parser::parseContent(UiChar*& p, uint32_t index, uint32_t parent, const UiChar* name,
                                           UiChar* nameEnd, unsigned depth, bool& documentEnded) {
  if (*p != '>') return fail(kExpectedStartTagClosing, p);
  ++p;
  element(index).data = offset(p);
  UiChar* dest = decode_data(p, '<');
  if (*p == 0 && parent <= 1) {
    // The name still runs on into the tag's ">" here; end it so the element reads as named.
    *nameEnd = 0;
    documentEnded = true;
    return true;
  }
  if (*p != '<') return fail(kExpectedEndTagStart, p);
  if (p[1] != '/' && !parseElements(p, index, depth + 1)) return false;
  if (p[0] != '<' || p[1] != '/') return true;
  *dest = 0;
  *p = 0;
  p = skip_space(p + 2);
  const size_t length = static_cast<size_t>(nameEnd - name);
  // The name holds no NUL, so the compare stops at the latest on the text's terminator.
  for (size_t i = 0; i < length; ++i)
    if (p[i] != name[i]) return fail(kUnmatchedClosingTag, p);
  p = skip_space(p + length);
  if (*p != '>') return fail(kUnmatchedClosingTag, *p != 0 ? p + 1 : p);
  ++p;
  return true;
}

// From the end of an element name to the "/>" or ">" after its attributes.
bool CMarkupDocument::Parser::parseAttributes(UiChar*& p) {
  if (p[0] == '>' || (p[0] == '/' && p[1] == '>')) return true;
  *p++ = 0;
  p = skip_space(p);
  while (*p != 0 && *p != '>' && *p != '/') {
    while (is_name_char(*p)) ++p;
    UiChar* nameEnd = p;
    p = skip_space(p);
    if (*p != '=') return fail(kErrorParsingAttributes, p);
    *p++ = ' ';
    *nameEnd = 0;
    p = skip_space(p);
    if (*p != '"') return fail(kExpectedAttributeValue, *p != 0 ? p + 1 : p);
    ++p;
    UiChar* dest = decode_data(p, '"');
    if (*p == 0) return fail(kErrorParsingAttributeString, p);
    *dest = 0;
    if (dest != p) *p = ' ';
    p = skip_space(p + 1);
  }
  return true;
}

bool CMarkupDocument::LoadText(const UiChar* text) { return TakeText(text != nullptr ? UiString(text) : UiString()); }

bool CMarkupDocument::TakeText(UiString text) {
  Release();
  errorMessage_.clear();
  errorLocation_.clear();
  const size_t nul = text.find(UiChar(0));
  if (nul != UiString::npos) text.resize(nul);
  // Offsets are 32-bit.
  if (text.size() >= std::numeric_limits<uint32_t>::max()) {
    FailLoad(kTextTooLarge);
    return false;
  }
  text_ = std::move(text);
  elements_.reserve(500);
  elements_.push_back(MarkupElement());
  Parser parser(*this);
  if (parser.Run()) return true;
  Release();
  return false;
}

void CMarkupDocument::Release() {
  UiString().swap(text_);
  std::vector<MarkupElement>().swap(elements_);
}

CMarkupNodeRef CMarkupDocument::Root() const {
  return elements_.size() > 1 ? CMarkupNodeRef(this, 1) : CMarkupNodeRef();
}

void CMarkupDocument::FailLoad(const UiChar* message) {
  Release();
  errorMessage_ = message;
  errorLocation_.clear();
}

const MarkupElement* CMarkupNodeRef::element() const {
  if (owner_ == nullptr || position_ >= owner_->elements_.size()) return nullptr;
  return &owner_->elements_[position_];
}

uint32_t CMarkupNodeRef::TextOffset() const {
  const MarkupElement* e = element();
  return e != nullptr ? e->start : 0;
}

UiStringView CMarkupNodeRef::textAt(uint32_t offset) const {
  const UiString& text = owner_->text_;
  if (offset >= text.size()) return UiStringView();
  return UiStringView(text.c_str() + offset);
}

UiStringView CMarkupNodeRef::Name() const {
  const MarkupElement* e = element();
  return e != nullptr ? textAt(e->start) : UiStringView();
}

CMarkupNodeRef CMarkupNodeRef::FirstChild() const {
  const MarkupElement* e = element();
  return e != nullptr && e->child != 0 ? CMarkupNodeRef(owner_, e->child) : CMarkupNodeRef();
}

CMarkupNodeRef CMarkupNodeRef::NextSibling() const {
  const MarkupElement* e = element();
  return e != nullptr && e->next != 0 ? CMarkupNodeRef(owner_, e->next) : CMarkupNodeRef();
}

bool CMarkupNodeRef::HasChildren() const {
  const MarkupElement* e = element();
  return e != nullptr && e->child != 0;
}

// Walks the attributes the parse left between the element name and its data offset:
// name NUL, whitespace, '"', value NUL, whitespace, and so on. Never reads at or past the data
// offset, which lies inside the text.
void CMarkupNodeRef::mapAttributes() const {
  if (attributeCount_ != 0) return;
  const MarkupElement* e = element();
  if (e == nullptr) return;
  const UiChar* t = owner_->text_.c_str();
  const size_t end = e->data;
  size_t p = e->start;
  while (p < end && t[p] != 0) ++p;
  ++p;
  while (attributeCount_ < kMaxAttributes) {
    while (p < end && is_space(t[p])) ++p;
    if (p >= end) return;
    const size_t name = p;
    while (p < end && t[p] != 0) ++p;
    ++p;
    while (p < end && is_space(t[p])) ++p;
    if (p >= end || t[p] != '"') return;
    const size_t value = ++p;
    while (p < end && t[p] != 0) ++p;
    if (p >= end) return;
    ++p;
    attributes_[attributeCount_].name = static_cast<uint32_t>(name);
    attributes_[attributeCount_].value = static_cast<uint32_t>(value);
    ++attributeCount_;
  }
}

unsigned CMarkupNodeRef::AttributeCount() const {
  mapAttributes();
  return attributeCount_;
}

UiStringView CMarkupNodeRef::AttributeName(unsigned index) const {
  mapAttributes();
  return index < attributeCount_ ? textAt(attributes_[index].name) : UiStringView();
}

UiStringView CMarkupNodeRef::AttributeValue(unsigned index) const {
  mapAttributes();
  return index < attributeCount_ ? textAt(attributes_[index].value) : UiStringView();
}

UiStringView CMarkupNodeRef::AttributeValue(UiStringView name) const {
  mapAttributes();
  for (unsigned i = 0; i < attributeCount_; ++i)
    if (textAt(attributes_[i].name) == name) return textAt(attributes_[i].value);
  return UiStringView();
}

}  // namespace VelUI
