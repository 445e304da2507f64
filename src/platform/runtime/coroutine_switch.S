// The coroutine switch (System V x86-64). Saved context on the coroutine's own stack, from the
// top down: the return address of the switch call, RBP, RBX, R12, R13, R14, R15. The saved stack
// pointer points at R15. coroutine.cpp lays out a new coroutine's first frame the same way.
// The float mode (MXCSR, x87 control word) is not saved here: reading the MXCSR back costs more
// than the rest of the switch. Each handle keeps its coroutine's mode, written where the mode is
// changed (platform/os/float_mode.h), and the switch loads the target's.

        .text

// Pushes the callee-saved registers, as laid out above.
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
.endm
// Pops the registers.
.macro RESTORE_REGISTERS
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

// void qz_coro_swap(void** cell /* rdi */, void* sp /* rsi */, const QzFloatMode* mode /* rdx */)
        .globl  qz_coro_swap
        .type   qz_coro_swap, @function
        .p2align 4
qz_coro_swap:
        .cfi_startproc
        SAVE_CONTEXT

        movq    %rsp, (%rdi)
        movq    %rsi, %rsp

        ldmxcsr (%rdx)
        fldcw   4(%rdx)
        RESTORE_REGISTERS
        RETURN_BY_JUMP
        .cfi_endproc
        .size   qz_coro_swap, .-qz_coro_swap

// void qz_coro_switch(QzCoro* from /* rdi */, QzCoro* to /* rsi */), without the address
// sanitizer (with it, coroutine.cpp's qz_coro_switch calls qz_coro_swap): the switch above with
// the handles' work in one routine. The target's stack pointer is read first, so the pops on the
// new stack do not wait for it; the thread's running records point at the target's stack bounds
// (qz_os_stack_bounds_running, crash.cpp) and float mode (qz_os_float_mode_record, clock.cpp),
// which the handle keeps at 8 and 40, and that mode is loaded. coroutine.cpp asserts these offsets.
#if !defined(__SANITIZE_ADDRESS__)
        .globl  qz_coro_switch
        .type   qz_coro_switch, @function
        .p2align 4
qz_coro_switch:
        .cfi_startproc
        cmpq    %rdi, %rsi
        je      1f
        movq    (%rsi), %rdx
        leaq    8(%rsi), %rcx
        leaq    40(%rsi), %r8
        movq    qz_os_stack_bounds_running@gottpoff(%rip), %rax
        movq    qz_os_float_mode_record@gottpoff(%rip), %r9
        movq    %rcx, %fs:(%rax)
        movq    %r8, %fs:(%r9)
        SAVE_CONTEXT
        movq    %rsp, (%rdi)
        movq    %rdx, %rsp
        // Loaded every time: comparing with the mode left behind to skip an equal one measured
        // slower than the loads.
        ldmxcsr 40(%rsi)
        fldcw   44(%rsi)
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
