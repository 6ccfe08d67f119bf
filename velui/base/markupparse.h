// markupparse.h - the skin's XML reader over UTF-16 text: an index-linked element table over one
// buffer edited in place, and element references that read names and attributes. Pure code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "uichar.h"

namespace VelUI {

// One element; offsets are code unit positions in the document's text.
struct MarkupElement {
  uint32_t start = 0;   // the element name
  uint32_t child = 0;   // first child, 0 = none
  uint32_t next = 0;    // next sibling, 0 = none
  uint32_t parent = 0;  // 0 = top level
  uint32_t data = 0;    // text content (for "<a/>" the "/")
};

class CMarkupNodeRef;

// A parsed document: its text (names and values are NUL-terminated runs inside it) and the element
// table, whose entry 0 is a dummy root. Usable without the Win32 loaders of CMarkup.
class CMarkupDocument {
 public:
  // Elements may nest this deep; deeper documents fail with "Nesting too deep".
  static constexpr unsigned kMaxDepth = 256;

  // Parse a copy of the text (null = empty), or take the text itself. Text after an embedded NUL
  // is not part of the document. False with the error strings set on failure; the document is
  // empty then.
  bool LoadText(const UiChar* text);
  bool TakeText(UiString text);
  void Release();

  // Element 1, or an invalid reference when the document holds no element.
  CMarkupNodeRef Root() const;
  const UiString& LastErrorMessage() const { return errorMessage_; }
  const UiString& LastErrorLocation() const { return errorLocation_; }

 protected:
  // A failure outside the parse (reading, decoding): the message, an empty location, no document.
  void FailLoad(const UiChar* message);

 private:
  friend class CMarkupNodeRef;
  class Parser;

  UiString text_;
  std::vector<MarkupElement> elements_;
  UiString errorMessage_;
  UiString errorLocation_;
};

// A light reference to one element of a document: copied freely, valid while the document is
// neither released nor reloaded. Attributes are found on first use, at most kMaxAttributes.
class CMarkupNodeRef {
 public:
  static constexpr unsigned kMaxAttributes = 64;

  CMarkupNodeRef() = default;
  CMarkupNodeRef(const CMarkupDocument* owner, uint32_t position) : owner_(owner), position_(position) {}

  bool IsValid() const { return owner_ != nullptr; }
  UiStringView Name() const;
  CMarkupNodeRef FirstChild() const;
  CMarkupNodeRef NextSibling() const;
  bool HasChildren() const;
  bool HasAttributes() const { return AttributeCount() > 0; }
  unsigned AttributeCount() const;
  // Empty for an index out of range or an invalid reference.
  UiStringView AttributeName(unsigned index) const;
  UiStringView AttributeValue(unsigned index) const;
  // The first attribute whose name equals name exactly (case-sensitive); empty if absent.
  UiStringView AttributeValue(UiStringView name) const;
  // Where the element's name starts in the text the document was given (code units; the name
  // follows its "<"); 0 for an invalid reference.
  uint32_t TextOffset() const;

 private:
  struct Attribute {
    uint32_t name = 0;
    uint32_t value = 0;
  };

  const MarkupElement* element() const;
  void mapAttributes() const;
  UiStringView textAt(uint32_t offset) const;

  const CMarkupDocument* owner_ = nullptr;
  uint32_t position_ = 0;
  mutable unsigned attributeCount_ = 0;
  mutable Attribute attributes_[kMaxAttributes];
};

}  // namespace VelUI
