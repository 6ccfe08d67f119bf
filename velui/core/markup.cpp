// markup.cpp - decoding of markup bytes and reading of skin files for the markup parser.
#include "markup.h"

#include <windows.h>

#include <climits>
#include <utility>
#include <vector>

#include "uiresource.h"

namespace VelUI {

static bool decode_code_page(UINT codePage, const unsigned char* bytes, size_t size, std::wstring& text) {
  // The output is cleared first, so on failure it is left empty. Empty input succeeds.
  text.clear();
  if (size == 0) return true;
  // MultiByteToWideChar takes an int length, so inputs beyond INT_MAX are refused rather than cut
  // short.
  if (size > static_cast<size_t>(INT_MAX)) return false;
  const char* source = reinterpret_cast<const char*>(bytes);
  // A first call with no buffer measures the result, and a second call converts it into a string
  // of exactly that length.
  const int length = MultiByteToWideChar(codePage, 0, source, static_cast<int>(size), nullptr, 0);
  if (length <= 0) return false;
  text.resize(static_cast<size_t>(length));
  return MultiByteToWideChar(codePage, 0, source, static_cast<int>(size), &text[0], length) == length;
}

static bool decode_utf8(const unsigned char* bytes, size_t size, std::wstring& text) {
  // The mark needs at least 3 bytes. Input that is only the mark decodes to empty text and
  // succeeds.
  if (size > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    bytes += 3;
    size -= 3;
  }
  return decode_code_page(CP_UTF8, bytes, size, text);
}

// The units after the byte-order mark; a trailing odd byte is no unit.
static bool decode_utf16(const unsigned char* bytes, size_t size, std::wstring& text) {
  if (size < 2) return false;
  const bool little = bytes[0] == 0xFF && bytes[1] == 0xFE;
  const bool big = bytes[0] == 0xFE && bytes[1] == 0xFF;
  if (!little && !big) return false;
  // Two bytes per unit, less one unit for the mark. For example, 7 bytes give 7 / 2 - 1 = 2 units
  // and the last byte is dropped, while the mark alone gives 0 units.
  const size_t count = size / 2 - 1;
  text.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const unsigned first = bytes[2 + 2 * i], second = bytes[3 + 2 * i];
    // Little-endian puts the low byte first: FF FE 41 00 gives 0x0041.
    text[i] = static_cast<wchar_t>(little ? (second << 8 | first) : (first << 8 | second));
  }
  return true;
}

static const wchar_t* read_failure_text(SkinReadStatus status) {
  switch (status) {
    case SkinReadStatus::kArchiveOpenFailed: return L"Error opening zip file";
    case SkinReadStatus::kNotFound: return L"Could not find ziped file";
    case SkinReadStatus::kEmpty: return L"File is empty";
    case SkinReadStatus::kTooLarge: return L"File too large";
    case SkinReadStatus::kUnzipFailed: return L"Could not unzip file";
    case SkinReadStatus::kFileOpenFailed: return L"Error opening file";
    case SkinReadStatus::kReadFailed: return L"Could not read file";
    case SkinReadStatus::kOk: break;
  }
  // kOk, and any value the switch does not name, give an empty message.
  return L"";
}

bool CMarkup::LoadBytes(const void* bytes, size_t size, int encoding) {
  const unsigned char* data = static_cast<const unsigned char*>(bytes);
  // Null data counts as empty input. UTF-8 and ANSI then decode to empty text, while UTF-16 fails
  // for lack of a mark.
  if (data == nullptr) size = 0;
  std::wstring text;
  bool decoded = false;
  switch (encoding) {
    case kMarkupUtf8: decoded = decode_utf8(data, size, text); break;
    case kMarkupUtf16: decoded = decode_utf16(data, size, text); break;
    case kMarkupAnsi: decoded = decode_code_page(CP_ACP, data, size, text); break;
    default: break;
  }
  if (!decoded) {
    FailLoad(L"");
    return false;
  }
  // The decoded text is moved to the document, whose parse decides the result.
  return TakeText(std::move(text));
}

bool CMarkup::LoadFile(const std::wstring& name, int encoding) {
  // Release runs before the read is tried, whatever its outcome.
  Release();
  std::vector<unsigned char> bytes;
  const SkinReadStatus status = ReadSkinFile(name, kMaxFileSize, bytes);
  if (status != SkinReadStatus::kOk) {
    // Each read status is shown as its own error text.
    FailLoad(read_failure_text(status));
    return false;
  }
  return LoadBytes(bytes.data(), bytes.size(), encoding);
}

}  // namespace VelUI
