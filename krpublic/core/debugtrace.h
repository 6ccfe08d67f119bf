// debugtrace.h - "xm " lines on the system debugger channel.
#pragma once
#include <cstdarg>
#include <string>

// Longest trace, terminator included; longer text is cut.
constexpr size_t kDebugTraceChars = 1024;

// printf conventions of the Microsoft run time: "%s" takes a wide string.
void DebugTrace(const wchar_t* format, ...);
// The text DebugTrace would send, for callers that need it (and tests).
std::wstring DebugTraceFormatV(const wchar_t* format, va_list args);
std::wstring DebugTraceFormat(const wchar_t* format, ...);
void DebugTraceFailureAt(const wchar_t* message, const char* file, int line);

#define DebugTraceFailure(message) DebugTraceFailureAt((message), __FILE__, __LINE__)
