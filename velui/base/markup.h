// markup.h - the skin's XML documents loaded from UTF-8, UTF-16 or ANSI bytes and from skin files.
// UI thread only.
#pragma once
#include <cstddef>
#include <string>

#include "markupdecode.h"
#include "markupparse.h"

namespace VelUI {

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
