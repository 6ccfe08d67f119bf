// velbridge_call.h - calls a native function address with 32-bit argument words (x86 stdcall or cdecl).
#pragma once
#include <cstddef>
#include <cstdint>

// Most argument words one call takes: keeps the copied arguments well inside the stack.
constexpr size_t kVelMaxNativeArgs = 1024;

struct VelNativeCallResult {
  uint32_t value;      // EAX after the call
  int32_t stackError;  // bytes the callee left the stack off its convention; 0 when it kept it
};

// words[0] is the first argument (lowest address). With callerCleans (cdecl) the callee must
// leave the arguments on the stack; otherwise (stdcall) it must remove exactly count words.
// Either way the caller's stack is restored; a callee that broke the rule shows in stackError.
// Nothing runs between the callee's return and this function's return, so the thread's last
// error is still the callee's.
VelNativeCallResult VelCallNative(const void* fn, const uint32_t* words, size_t count, bool callerCleans);
