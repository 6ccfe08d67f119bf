// velfilledtext.h - text from a Win32 call that fills a buffer or says how much it needs.
#pragma once
#include <windows.h>

#include <string>

// fill(buffer, size) returns the length written (less than size), the size needed when the buffer
// is too small, or 0 on failure: GetFullPathNameW, GetLongPathNameW, GetSystemDirectoryW and the
// like. The text, or empty on failure.
template <typename Fill>
std::wstring VelFilledText(Fill fill) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (int tries = 0; tries < 4; ++tries) {
    const DWORD n = fill(&buffer[0], static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::wstring();
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(n + 1);
  }
  return std::wstring();
}
