// markupdecode.h - markup bytes to UTF-16 text in the skin's three encodings. Pure code: the
// code-page conversion itself is handed in (the system's on Windows).
#pragma once
#include <cstddef>

#include "uichar.h"

namespace VelUI {

// Byte encodings of CMarkup::LoadBytes and LoadFile.
enum MarkupEncoding {
  kMarkupUtf8 = 0,   // an EF BB BF mark is skipped
  kMarkupUtf16 = 1,  // needs its byte-order mark (FF FE or FE FF)
  kMarkupAnsi = 2,   // the system ANSI code page
};

// The code pages asked of the converter: the system's numbers for UTF-8 and the ANSI code page.
constexpr unsigned kCodePageUtf8 = 65001;
constexpr unsigned kCodePageAnsi = 0;

// Bytes of a code page to text; false when they do not convert.
using CodePageConverter = bool (*)(unsigned codePage, const unsigned char* bytes, size_t size, UiString& text);

// False for bytes that do not decode: UTF-16 without its mark, an unknown encoding, or a
// conversion that fails.
bool DecodeMarkupBytes(const unsigned char* bytes, size_t size, int encoding, CodePageConverter convert,
                       UiString& text);

}  // namespace VelUI
