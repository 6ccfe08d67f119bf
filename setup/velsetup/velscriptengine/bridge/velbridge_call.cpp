// velbridge_call.cpp - the call thunks (x86, x64): the one compiler-specific piece of the bridge.
#include "velbridge_call.h"

#if defined(__i386__) || defined(_M_IX86)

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

VelNativeCallResult VelCallNative(const void* fn, const VelWord* words, size_t count, bool callerCleans) {
  VelNativeCallResult r;
  const uint32_t calleePops = callerCleans ? 0u : static_cast<uint32_t>(count * 4);
  r.value = vel_call_words(fn, words, static_cast<uint32_t>(count), calleePops, &r.stackError);
  return r;
}

#elif defined(__x86_64__) || defined(_M_X64)

// vel_call_words64(fn, words, count, stackError) -> RAX of the callee.
//
// Stack while the callee runs (addresses grow upwards):
//
//   our saved RDI, RSI, RBX, RBP  <- RBP (the frame register of the unwind information)
//   slack (VEL_CALL_SLACK bytes)     room for a callee that reads more parameters than it got
//   alignment padding                the call site is 16-byte aligned
//   words[count-1] ... words[4]
//   words[3] ... words[0]         <- RSP at the call: the 32-byte shadow space, which also
//                                    holds the four register words (at least four slots)
//
// RBX keeps the RSP of the call site across it (callee-saved), so a callee that returns with
// RSP moved (a "ret n") shows in *stackError; RBP gives back our own frame either way. The
// prologue carries SEH unwind codes, so an exception raised in the callee unwinds through.
extern "C" uint64_t vel_call_words64(const void* fn, const uint64_t* words, uint64_t count,
                                     int32_t* stackError);

#if defined(__GNUC__)
#define VEL_CALL_SLACK "256"
__asm__(
    ".text\n"
    ".p2align 4\n"
    ".globl vel_call_words64\n"
    ".def vel_call_words64; .scl 2; .type 32; .endef\n"
    ".seh_proc vel_call_words64\n"
    "vel_call_words64:\n\t"
    "pushq %rbp\n\t"
    ".seh_pushreg %rbp\n\t"
    "pushq %rbx\n\t"
    ".seh_pushreg %rbx\n\t"
    "pushq %rsi\n\t"
    ".seh_pushreg %rsi\n\t"
    "pushq %rdi\n\t"
    ".seh_pushreg %rdi\n\t"
    "movq %rsp, %rbp\n\t"
    ".seh_setframe %rbp, 0\n\t"
    ".seh_endprologue\n\t"
    "movq %rcx, %r11\n\t"                // fn
    "movq %rdx, %rsi\n\t"                // words
    "movq %r9, %rdi\n\t"                 // stackError, kept across the call
    "movq %r8, %rcx\n\t"                 // count
    "movq %r8, %rax\n\t"
    "cmpq $4, %rax\n\t"
    "jae 1f\n\t"
    "movl $4, %eax\n"                     // the shadow space is always there
    "1:\n\t"
    "shlq $3, %rax\n\t"
    "leaq -" VEL_CALL_SLACK "(%rsp), %rdx\n\t"
    "subq %rax, %rdx\n\t"
    "andq $-16, %rdx\n\t"
    "movq %rdx, %rsp\n"
    "2:\n\t"
    "testq %rcx, %rcx\n\t"
    "jz 3f\n\t"
    "decq %rcx\n\t"
    "movq (%rsi,%rcx,8), %rax\n\t"
    "movq %rax, (%rsp,%rcx,8)\n\t"
    "jmp 2b\n"
    "3:\n\t"
    "movq (%rsp), %rcx\n\t"
    "movq 8(%rsp), %rdx\n\t"
    "movq 16(%rsp), %r8\n\t"
    "movq 24(%rsp), %r9\n\t"
    "movq %rsp, %rbx\n\t"
    "callq *%r11\n\t"
    "movq %rsp, %rcx\n\t"
    "subq %rbx, %rcx\n\t"                // > 0: the callee popped its arguments
    "movl %ecx, (%rdi)\n\t"
    "leaq 0(%rbp), %rsp\n\t"             // our own stack back, whatever the callee did
    "popq %rdi\n\t"
    "popq %rsi\n\t"
    "popq %rbx\n\t"
    "popq %rbp\n\t"
    "ret\n"
    ".seh_endproc\n");
#endif
// The Microsoft compiler has no x64 inline assembler: velbridge_call_x64.asm holds the same
// instructions for MASM.

VelNativeCallResult VelCallNative(const void* fn, const VelWord* words, size_t count, bool) {
  VelNativeCallResult r;
  r.value = vel_call_words64(fn, words, count, &r.stackError);
  return r;
}

#else
#error "The native call thunk is written for x86 and x64."
#endif
