// debugtrace.cpp - formatted debug traces and the three-line failure trace.
#include "debugtrace.h"

#include <windows.h>
#include <cwchar>

#include "velstring.h"

std::wstring DebugTraceFormatV(const wchar_t* format, va_list args) {
  wchar_t buffer[kDebugTraceChars] = L"xm ";
  const size_t prefix = 3;
  const size_t room = kDebugTraceChars - prefix - 1;  // keep the terminator
  // _vsnwprintf gives no terminator when the text fills the room: the zeroed buffer supplies it.
  _vsnwprintf(buffer + prefix, room, format, args);
  buffer[kDebugTraceChars - 1] = L'\0';
  return buffer;
}

std::wstring DebugTraceFormat(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = DebugTraceFormatV(format, args);
  va_end(args);
  return text;
}

void DebugTrace(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = DebugTraceFormatV(format, args);
  va_end(args);
  OutputDebugStringW(text.c_str());
}

void DebugTraceFailureAt(const wchar_t* message, const char* file, int line) {
  // Taken first: writing the first two lines may change the thread's last error.
  DWORD err = GetLastError();
  std::wstring wfile = VelAnsiToWide(file ? file : "");
  DebugTrace(L"%sxm file:%s\r\n", message, wfile.c_str());
  DebugTrace(L"%sxm line:%d\r\n", message, line);
  DebugTrace(L"%sxm err:%d\r\n", message, (int)err);
}
