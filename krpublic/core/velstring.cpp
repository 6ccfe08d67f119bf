// velstring.cpp - encoding conversions between UTF-16, UTF-8 and the ANSI code page.
#include "velstring.h"

#include <windows.h>

static std::string wide_to_bytes(UINT codePage, std::wstring_view text) {
  if (text.empty()) return std::string();
  // The first call measures the output and the second fills it; lengths are passed explicitly, so
  // no terminator is counted and embedded zeros convert too.
  int len = WideCharToMultiByte(codePage, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
  // A failed measurement, like empty input, gives an empty string.
  if (len <= 0) return std::string();
  std::string out((size_t)len, '\0');
  WideCharToMultiByte(codePage, 0, text.data(), (int)text.size(), &out[0], len, nullptr, nullptr);
  return out;
}

static std::wstring bytes_to_wide(UINT codePage, std::string_view text) {
  if (text.empty()) return std::wstring();
  int len = MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), nullptr, 0);
  if (len <= 0) return std::wstring();
  std::wstring out((size_t)len, L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), &out[0], len);
  return out;
}

// The four conversions differ only in code page: CP_UTF8, or CP_ACP for the system ANSI code page.
std::string VelWideToUtf8(std::wstring_view text) { return wide_to_bytes(CP_UTF8, text); }
std::wstring VelUtf8ToWide(std::string_view text) { return bytes_to_wide(CP_UTF8, text); }
std::string VelWideToAnsi(std::wstring_view text) { return wide_to_bytes(CP_ACP, text); }
std::wstring VelAnsiToWide(std::string_view text) { return bytes_to_wide(CP_ACP, text); }
