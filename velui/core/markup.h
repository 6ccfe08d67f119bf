// markup.h - the skin's XML documents loaded from UTF-8, UTF-16 or ANSI bytes and from skin files.
// UI thread only.
#pragma once
#include <cstddef>
#include <string>

#include "markupparse.h"

namespace VelUI {

// Byte encodings of LoadBytes and LoadFile.
enum MarkupEncoding {
  kMarkupUtf8 = 0,   // an EF BB BF mark is skipped
  kMarkupUtf16 = 1,  // needs its byte-order mark (FF FE or FE FF)
  kMarkupAnsi = 2,   // the system ANSI code page
};

// A document with the loaders of the toolkit; LoadText, Root and the error strings come from
// CMarkupDocument.
class CMarkup : public CMarkupDocument {
 public:
  // Skin files above this size are refused.
  static constexpr size_t kMaxFileSize = 4194304;

  // Bytes that do not decode (UTF-16 without its mark, an unknown encoding) fail with empty error
  // strings.
  bool LoadBytes(const void* bytes, size_t size, int encoding);
  // The skin file through the skin location (archive entry or file at resource path + name).
  bool LoadFile(const std::wstring& name, int encoding);
};

}  // namespace VelUI
