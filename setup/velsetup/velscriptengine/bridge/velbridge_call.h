// velbridge_call.h - calls a native function address with machine-word arguments (x86 stdcall or
// cdecl; the one x64 convention).
#pragma once
#include <cstddef>
#include <cstdint>

// One argument word: 32 bits on x86, 64 on x64.
using VelWord = uintptr_t;

// Most argument words one call takes: keeps the copied arguments well inside the stack.
constexpr size_t kVelMaxNativeArgs = 1024;

struct VelNativeCallResult {
  VelWord value;       // EAX / RAX after the call
  int32_t stackError;  // bytes the callee left the stack off its convention; 0 when it kept it
};

// words[0] is the first argument. On x86, with callerCleans (cdecl) the callee must leave the
// arguments on the stack; otherwise (stdcall) it must remove exactly count words. On x64 there
// is one convention (first four words in RCX, RDX, R8, R9, caller cleans) and callerCleans is
// ignored. Either way the caller's stack is restored; a callee that broke the rule shows in
// stackError. Nothing runs between the callee's return and this function's return, so the
// thread's last error is still the callee's.
VelNativeCallResult VelCallNative(const void* fn, const VelWord* words, size_t count, bool callerCleans);
