; velbridge_call_x64.asm - the x64 call thunk for the Microsoft assembler (MinGW builds use the
; same instructions inline in velbridge_call.cpp; see the stack picture there).
; uint64_t vel_call_words64(const void* fn, const uint64_t* words, uint64_t count, int32_t* stackError)

VEL_CALL_SLACK equ 256

_TEXT SEGMENT

vel_call_words64 PROC FRAME
    push rbp
    .pushreg rbp
    push rbx
    .pushreg rbx
    push rsi
    .pushreg rsi
    push rdi
    .pushreg rdi
    mov  rbp, rsp
    .setframe rbp, 0
    .endprolog
    mov  r11, rcx
    mov  rsi, rdx
    mov  rdi, r9
    mov  rcx, r8
    mov  rax, r8
    cmp  rax, 4
    jae  have_room
    mov  eax, 4
have_room:
    shl  rax, 3
    lea  rdx, [rsp - VEL_CALL_SLACK]
    sub  rdx, rax
    and  rdx, -16
    mov  rsp, rdx
copy_next:
    test rcx, rcx
    jz   do_call
    dec  rcx
    mov  rax, [rsi + rcx*8]
    mov  [rsp + rcx*8], rax
    jmp  copy_next
do_call:
    mov  rcx, [rsp]
    mov  rdx, [rsp + 8]
    mov  r8, [rsp + 16]
    mov  r9, [rsp + 24]
    mov  rbx, rsp
    call r11
    mov  rcx, rsp
    sub  rcx, rbx
    mov  dword ptr [rdi], ecx
    lea  rsp, [rbp]
    pop  rdi
    pop  rsi
    pop  rbx
    pop  rbp
    ret
vel_call_words64 ENDP

_TEXT ENDS
END
