// The coroutine switch (System V x86-64). Saved context on the coroutine's own stack, from the
// top down: the return address of the switch call, RBP, RBX, R12, R13, R14, R15, then one word
// holding the MXCSR (bytes 0-3) and the x87 control word (bytes 4-5). The saved stack pointer
// points at that last word. coroutine.cpp lays out a new coroutine's first frame the same way.

        .text

// Pushes the callee-saved registers and the word of the float control state, as laid out above.
.macro SAVE_CONTEXT
        pushq   %rbp
        .cfi_adjust_cfa_offset 8
        pushq   %rbx
        .cfi_adjust_cfa_offset 8
        pushq   %r12
        .cfi_adjust_cfa_offset 8
        pushq   %r13
        .cfi_adjust_cfa_offset 8
        pushq   %r14
        .cfi_adjust_cfa_offset 8
        pushq   %r15
        .cfi_adjust_cfa_offset 8
        subq    $8, %rsp
        .cfi_adjust_cfa_offset 8
        stmxcsr (%rsp)
        fnstcw  4(%rsp)
.endm
// Drops that word (loaded by the caller of the macro) and pops the registers.
.macro RESTORE_REGISTERS
        addq    $8, %rsp
        .cfi_adjust_cfa_offset -8
        popq    %r15
        .cfi_adjust_cfa_offset -8
        popq    %r14
        .cfi_adjust_cfa_offset -8
        popq    %r13
        .cfi_adjust_cfa_offset -8
        popq    %r12
        .cfi_adjust_cfa_offset -8
        popq    %rbx
        .cfi_adjust_cfa_offset -8
        popq    %rbp
        .cfi_adjust_cfa_offset -8
.endm

// Returns into the other side: pops its return address and jumps to it. A `ret` here is
// predicted to go back to this side's caller (the return stack holds its call) and so
// mispredicts on every switch; an indirect jump is predicted from the branch history. Code
// after the macro is reached with the unwind state from before it.
.macro RETURN_BY_JUMP
        .cfi_remember_state
        popq    %rcx
        .cfi_adjust_cfa_offset -8
        .cfi_register rip, rcx
        jmp     *%rcx
        .cfi_restore_state
.endm

// void qz_coro_swap(void** cell /* rdi */, void* sp /* rsi */)
        .globl  qz_coro_swap
        .type   qz_coro_swap, @function
        .p2align 4
qz_coro_swap:
        .cfi_startproc
        SAVE_CONTEXT

        movq    %rsp, (%rdi)
        movq    %rsi, %rsp

        ldmxcsr (%rsp)
        fldcw   4(%rsp)
        RESTORE_REGISTERS
        RETURN_BY_JUMP
        .cfi_endproc
        .size   qz_coro_swap, .-qz_coro_swap

// void qz_coro_switch(QzCoro* from /* rdi */, QzCoro* to /* rsi */), without the address
// sanitizer (with it, coroutine.cpp's qz_coro_switch calls qz_coro_swap): the switch above with
// the handles' work in one routine. The target's stack pointer is read first, so the pops on the
// new stack do not wait for it; the target's stack bounds (QzCoro's stack_base, stack_limit and
// stack_dealloc, at 8, 16 and 24) go into the thread's record qz_os_stack_bounds_tls (crash.cpp).
// coroutine.cpp asserts these offsets.
#if !defined(__SANITIZE_ADDRESS__)
        .globl  qz_coro_switch
        .type   qz_coro_switch, @function
        .p2align 4
qz_coro_switch:
        .cfi_startproc
        cmpq    %rdi, %rsi
        je      1f
        movq    (%rsi), %rdx
        movq    qz_os_stack_bounds_tls@gottpoff(%rip), %rax
        movq    8(%rsi), %rcx
        movq    %rcx, %fs:(%rax)
        movq    16(%rsi), %rcx
        movq    %rcx, %fs:8(%rax)
        movq    24(%rsi), %rcx
        movq    %rcx, %fs:16(%rax)
        SAVE_CONTEXT
        movq    %rsp, (%rdi)
        movq    %rdx, %rsp
        // Loaded every time: reading the saved words back to skip an equal one measured slower
        // than the loads once the return stopped mispredicting.
        ldmxcsr (%rsp)
        fldcw   4(%rsp)
        RESTORE_REGISTERS
        RETURN_BY_JUMP
1:      ret
        .cfi_endproc
        .size   qz_coro_switch, .-qz_coro_switch
#endif

// Where a coroutine's entry function returns to. The return leaves the stack pointer 16-byte
// aligned, so realign for the call. The unwinder stops here (no caller), and the leading nop
// keeps the return address (landing - 1 when looked up) inside this function's unwind range.
        .globl  qz_coro_entry_return_landing
        .hidden qz_coro_entry_return_landing
        .type   qz_coro_entry_return_pad, @function
        .p2align 4
qz_coro_entry_return_pad:
        .cfi_startproc
        .cfi_undefined rip
        nop
qz_coro_entry_return_landing:
        andq    $-16, %rsp
        call    qz_coro_entry_returned
        ud2
        .cfi_endproc
        .size   qz_coro_entry_return_pad, .-qz_coro_entry_return_pad

        .section .note.GNU-stack,"",@progbits
