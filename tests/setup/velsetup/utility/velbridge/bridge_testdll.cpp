// bridge_testdll.cpp - a DLL whose exports keep or break the x86 calling conventions on purpose.
#include <windows.h>

#include <cstdint>

extern "C" {

int __stdcall AddStd(int a, int b) { return a + b; }
int __cdecl AddCdecl(int a, int b) { return a + b; }
uint32_t __stdcall EchoWord(uint32_t word) { return word; }

static LONG g_calls = 0;
// Returns how often it has been called, so a test can tell whether a call reached it.
LONG __stdcall CountCalls() { return InterlockedIncrement(&g_calls); }

// Two parameters, but returns with "ret 16": removes 8 bytes of its caller's stack.
__attribute__((naked)) void PopsTooMany() {
  __asm__(
      "movl 4(%esp), %eax\n\t"
      "addl 8(%esp), %eax\n\t"
      "ret $16\n\t");
}

// Two parameters, but returns with "ret 4": leaves one of its arguments behind.
__attribute__((naked)) void PopsTooFew() {
  __asm__(
      "movl 4(%esp), %eax\n\t"
      "addl 8(%esp), %eax\n\t"
      "ret $4\n\t");
}

// Declares six parameters and overwrites all of them: called with two, it writes into the
// four words above its real arguments and removes 24 bytes.
__attribute__((naked)) void ScribblesSixParams() {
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

}  // extern "C"
