// markupdecode.cpp - byte-order marks and UTF-16 units of markup bytes.
#include "markupdecode.h"

namespace VelUI {

static bool decode_utf8(const unsigned char* bytes, size_t size, CodePageConverter convert, UiString& text) {
  // The check needs at least three bytes. For example, EF BB BF 3C 61 reaches the converter as the
  // two bytes "<a", so the text never starts with the mark.
  if (size > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    bytes += 3;
    size -= 3;
  }
  return convert(kCodePageUtf8, bytes, size, text);
}

// The units after the byte-order mark; a trailing odd byte is no unit.
static bool decode_utf16(const unsigned char* bytes, size_t size, UiString& text) {
  if (size < 2) return false;
  const bool little = bytes[0] == 0xFF && bytes[1] == 0xFE;
  const bool big = bytes[0] == 0xFE && bytes[1] == 0xFF;
  if (!little && !big) return false;
  // This counts the units after the two-byte mark. For example, 7 bytes give 7/2 - 1 = 2 units,
  // and the odd last byte is dropped.
  const size_t count = size / 2 - 1;
  text.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const unsigned first = bytes[2 + 2 * i], second = bytes[3 + 2 * i];
    // In little-endian order the second byte is the high one, so FF FE 3C 00 yields the unit
    // 0x003C.
    text[i] = static_cast<UiChar>(little ? (second << 8 | first) : (first << 8 | second));
  }
  return true;
}

bool DecodeMarkupBytes(const unsigned char* bytes, size_t size, int encoding, CodePageConverter convert,
                       UiString& text) {
  // The text is cleared first, so every failure leaves it empty.
  text.clear();
  switch (encoding) {
    case kMarkupUtf8: return decode_utf8(bytes, size, convert, text);
    case kMarkupUtf16: return decode_utf16(bytes, size, text);
    case kMarkupAnsi: return convert(kCodePageAnsi, bytes, size, text);
    default: return false;
  }
}

}  // namespace VelUI
