// markup.cpp - the system's code-page conversion of markup bytes and the reading of skin files.
#include "markup.h"

#include <windows.h>

#include <climits>
#include <utility>
#include <vector>

#include "uiresource.h"

namespace VelUI {

// The pure decoder's code-page constants must equal the numbers MultiByteToWideChar takes, so
// decode_code_page can pass them through unchanged.
static_assert(kCodePageUtf8 == CP_UTF8 && kCodePageAnsi == CP_ACP, "the code pages the decoder asks for");

// The system's conversion of a code page; no bytes are no text.
static bool decode_code_page(unsigned codePage, const unsigned char* bytes, size_t size, std::wstring& text) {
  text.clear();
  if (size == 0) return true;
  // MultiByteToWideChar counts bytes in an int, so a larger size is refused rather than cut short
  // by the cast.
  if (size > static_cast<size_t>(INT_MAX)) return false;
  const char* source = reinterpret_cast<const char*>(bytes);
  // The first call, with no buffer, returns how many UTF-16 units are needed. The second call
  // fills a buffer of that size, and it succeeds only if it writes exactly that many.
  const int length = MultiByteToWideChar(codePage, 0, source, static_cast<int>(size), nullptr, 0);
  if (length <= 0) return false;
  text.resize(static_cast<size_t>(length));
  return MultiByteToWideChar(codePage, 0, source, static_cast<int>(size), &text[0], length) == length;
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
  return L"";
}

bool CMarkup::LoadBytes(const void* bytes, size_t size, int encoding) {
  const unsigned char* data = static_cast<const unsigned char*>(bytes);
  // A null pointer is read as no bytes. UTF-8 and ANSI then decode to empty text, while UTF-16
  // fails because there is no mark.
  if (data == nullptr) size = 0;
  std::wstring text;
  if (!DecodeMarkupBytes(data, size, encoding, decode_code_page, text)) {
    // A decode failure leaves an empty message and location, and no document.
    FailLoad(L"");
    return false;
  }
  return TakeText(std::move(text));
}

bool CMarkup::LoadFile(const std::wstring& name, int encoding) {
  // The old document is freed before the new file's bytes are read in.
  Release();
  std::vector<unsigned char> bytes;
  // A status other than kOk is turned into the message that read_failure_text gives.
  const SkinReadStatus status = ReadSkinFile(name, kMaxFileSize, bytes);
  if (status != SkinReadStatus::kOk) {
    FailLoad(read_failure_text(status));
    return false;
  }
  return LoadBytes(bytes.data(), bytes.size(), encoding);
}

}  // namespace VelUI
