// velbridge_call.cpp - the x86 call thunk: the one compiler-specific piece of the bridge.
#include "velbridge_call.h"

#if !defined(__i386__) && !defined(_M_IX86)
#error "The native call thunk is written for 32-bit x86."
#endif

// vel_call_words(fn, words, count, calleePops, &stackError) -> EAX of the callee. cdecl.
//
// Stack while the callee runs (addresses grow upwards):
//
//   our saved EBX, ESI, EDI      <- EBP - 12
//   slack (VEL_CALL_SLACK bytes)    room for a callee that declares more parameters than it got
//   alignment padding               the call site is 16-byte aligned
//   words[count-1] ... words[0]  <- ESP at the call
//
// EBX, ESI, EDI and EBP are callee-saved in both conventions, so they survive even a callee
// that returns with ESP in the wrong place: EDI holds where ESP must be after the return
// (call ESP + calleePops), EBP gives back our own frame whatever ESP turned out to be.
// The difference goes to *stackError; the caller decides what to make of it.
#define VEL_CALL_SLACK 256
#define VEL_STR2(x) #x
#define VEL_STR(x) VEL_STR2(x)

extern "C" uint32_t vel_call_words(const void* fn, const uint32_t* words, uint32_t count,
                                   uint32_t calleePops, int32_t* stackError);

#if defined(__GNUC__)
// Arguments at [ebp+8] fn, [ebp+12] words, [ebp+16] count, [ebp+20] calleePops, [ebp+24] stackError.
extern "C" __attribute__((naked)) uint32_t vel_call_words(const void*, const uint32_t*, uint32_t,
                                                          uint32_t, int32_t*) {
  __asm__(
      ".intel_syntax noprefix\n\t"
      "push ebp\n\t"
      "mov  ebp, esp\n\t"
      "push ebx\n\t"
      "push esi\n\t"
      "push edi\n\t"
      "mov  ecx, [ebp+16]\n\t"           // count
      "mov  esi, [ebp+12]\n\t"           // words
      "lea  edx, [esp-" VEL_STR(VEL_CALL_SLACK) "]\n\t"  // below the slack
      "lea  eax, [ecx*4]\n\t"
      "sub  edx, eax\n\t"                // room for the words
      "and  edx, -16\n\t"
      "mov  esp, edx\n"
      // Right to left: the last word goes highest, words[0] ends at ESP, as a push sequence leaves them.
      "1:\n\t"
      "test ecx, ecx\n\t"
      "jz   2f\n\t"
      "dec  ecx\n\t"
      "mov  eax, [esi+ecx*4]\n\t"
      "mov  [esp+ecx*4], eax\n\t"
      "jmp  1b\n"
      "2:\n\t"
      "mov  edi, esp\n\t"
      "add  edi, [ebp+20]\n\t"           // where the callee must leave ESP
      "call dword ptr [ebp+8]\n\t"
      "mov  ecx, esp\n\t"
      "sub  ecx, edi\n\t"                // > 0: popped too much; < 0: too little
      "mov  edx, [ebp+24]\n\t"
      "mov  [edx], ecx\n\t"
      "lea  esp, [ebp-12]\n\t"           // our own stack back, whatever the callee did
      "pop  edi\n\t"
      "pop  esi\n\t"
      "pop  ebx\n\t"
      "pop  ebp\n\t"
      "ret\n\t"
      ".att_syntax prefix\n");
}
#elif defined(_MSC_VER)
// The same instructions for the Microsoft compiler's x86 inline assembler.
extern "C" __declspec(naked) uint32_t __cdecl vel_call_words(const void*, const uint32_t*, uint32_t,
                                                             uint32_t, int32_t*) {
  __asm {
    push ebp
    mov  ebp, esp
    push ebx
    push esi
    push edi
    mov  ecx, [ebp+16]
    mov  esi, [ebp+12]
    lea  edx, [esp-VEL_CALL_SLACK]
    lea  eax, [ecx*4]
    sub  edx, eax
    and  edx, -16
    mov  esp, edx
  copy_next:
    test ecx, ecx
    jz   do_call
    dec  ecx
    mov  eax, [esi+ecx*4]
    mov  [esp+ecx*4], eax
    jmp  copy_next
  do_call:
    mov  edi, esp
    add  edi, [ebp+20]
    call dword ptr [ebp+8]
    mov  ecx, esp
    sub  ecx, edi
    mov  edx, [ebp+24]
    mov  [edx], ecx
    lea  esp, [ebp-12]
    pop  edi
    pop  esi
    pop  ebx
    pop  ebp
    ret
  }
}
#endif

VelNativeCallResult VelCallNative(const void* fn, const uint32_t* words, size_t count, bool callerCleans) {
  VelNativeCallResult r;
  const uint32_t calleePops = callerCleans ? 0u : static_cast<uint32_t>(count * 4);
  r.value = vel_call_words(fn, words, static_cast<uint32_t>(count), calleePops, &r.stackError);
  return r;
}
