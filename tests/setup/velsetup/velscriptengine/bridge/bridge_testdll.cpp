// bridge_testdll.cpp - a DLL whose exports keep or break the calling conventions on purpose.
#include <windows.h>

#include <cstdint>

// Exported undecorated: the x86 link strips the stdcall "@n" suffixes (--kill-at).
#define EXPORT __declspec(dllexport)

extern "C" {

EXPORT int __stdcall AddStd(int a, int b) { return a + b; }
EXPORT int __cdecl AddCdecl(int a, int b) { return a + b; }
// The whole argument word back: a "ptr" result shows every bit of it.
EXPORT uintptr_t __stdcall EchoWord(uintptr_t word) { return word; }
// The upper half of a 64-bit argument word (0 on x86, where words have none).
EXPORT uint32_t __stdcall HighHalf(uintptr_t word) { return static_cast<uint32_t>(static_cast<uint64_t>(word) >> 32); }
// The sum of six words: arguments beyond the four register words come from the stack on x64.
EXPORT intptr_t __stdcall SumSix(intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e, intptr_t f) {
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f;
}

static LONG g_calls = 0;
// Returns how often it has been called, so a test can tell whether a call reached it.
EXPORT LONG __stdcall CountCalls() { return InterlockedIncrement(&g_calls); }

#if defined(__i386__)
// Two parameters, but returns with "ret 16": removes 8 bytes of its caller's stack.
EXPORT __attribute__((naked)) void PopsTooMany() {
  __asm__(
      "movl 4(%esp), %eax\n\t"
      "addl 8(%esp), %eax\n\t"
      "ret $16\n\t");
}

// Two parameters, but returns with "ret 4": leaves one of its arguments behind.
EXPORT __attribute__((naked)) void PopsTooFew() {
  __asm__(
      "movl 4(%esp), %eax\n\t"
      "addl 8(%esp), %eax\n\t"
      "ret $4\n\t");
}

// Declares six parameters and overwrites all of them: called with two, it writes into the
// four words above its real arguments and removes 24 bytes.
EXPORT __attribute__((naked)) void ScribblesSixParams() {
  __asm__(
      "movl $0xDEADBEEF, %eax\n\t"
      "movl %eax, 4(%esp)\n\t"
      "movl %eax, 8(%esp)\n\t"
      "movl %eax, 12(%esp)\n\t"
      "movl %eax, 16(%esp)\n\t"
      "movl %eax, 20(%esp)\n\t"
      "movl %eax, 24(%esp)\n\t"
      "ret $24\n\t");
}
#elif defined(__x86_64__)
// x64 callers clean up, so the only way to break the convention is a "ret n": this one
// removes 16 bytes of its caller's stack.
EXPORT __attribute__((naked)) void PopsTooMany() {
  __asm__(
      "leal (%rcx,%rdx), %eax\n\t"
      "ret $16\n\t");
}

// Declares six parameters and overwrites all of them, shadow space included: called with two,
// it writes into the caller's argument area, which the caller must have made large enough.
EXPORT __attribute__((naked)) void ScribblesSixParams() {
  __asm__(
      "movl $0xDEADBEEF, %eax\n\t"
      "movq %rax, 8(%rsp)\n\t"
      "movq %rax, 16(%rsp)\n\t"
      "movq %rax, 24(%rsp)\n\t"
      "movq %rax, 32(%rsp)\n\t"
      "movq %rax, 40(%rsp)\n\t"
      "movq %rax, 48(%rsp)\n\t"
      "ret\n\t");
}
#endif

}  // extern "C"
