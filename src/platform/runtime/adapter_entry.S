# Call path of the indirect-call adapters (System V x86-64).
#
# qz_ad_common: every trampoline loads its slot into r11d and jumps here (unless its slot takes a
# specialised entry, generated with the trampolines), with the call site's
# argument registers untouched. The six integer and eight vector argument registers are saved
# into a QzAdRegs block on the stack, with a slot for the vector result after it, and
# adapted_w64(slot, &block, &result) rebuilds the arguments and makes the call. Its integer result
# comes back in rax; the vector result is loaded into xmm0. With at most six argument positions
# nothing is passed on the stack.
#
# A slot whose two layouts hold no float at all (qz_ad_direct[slot] set) takes the direct path
# instead: only the six integer registers are saved, and adapted_gp(slot, &block) converts them
# and calls the body as a plain function of six integers. Most of the game's signatures are such.
#
# qz_call_w64(target, regs, result): loads all argument registers from regs, calls target and
# stores rax and xmm0 into result. al holds 8, an upper bound on the vector registers in use,
# so a variadic body may be called too.
	.section .note.GNU-stack,"",@progbits
	.text

	.globl qz_ad_common
	.type qz_ad_common, @function
	.p2align 4
qz_ad_common:
	.cfi_startproc
	leaq qz_ad_direct(%rip), %rax
	cmpb $0, (%rax,%r11,1)
	jne qz_ad_common_gp
	pushq %rbp
	.cfi_def_cfa_offset 16
	.cfi_offset %rbp, -16
	movq %rsp, %rbp
	.cfi_def_cfa_register %rbp
	subq $128, %rsp            # 112-byte block + 16-byte result; rsp stays 16-byte aligned
	movq %rdi, 0(%rsp)
	movq %rsi, 8(%rsp)
	movq %rdx, 16(%rsp)
	movq %rcx, 24(%rsp)
	movq %r8, 32(%rsp)
	movq %r9, 40(%rsp)
	movq %xmm0, 48(%rsp)
	movq %xmm1, 56(%rsp)
	movq %xmm2, 64(%rsp)
	movq %xmm3, 72(%rsp)
	movq %xmm4, 80(%rsp)
	movq %xmm5, 88(%rsp)
	movq %xmm6, 96(%rsp)
	movq %xmm7, 104(%rsp)
	movl %r11d, %edi           # slot
	movq %rsp, %rsi            # the saved registers
	leaq 112(%rsp), %rdx       # the vector result slot
	call adapted_w64@PLT
	movq 112(%rsp), %xmm0
	leave
	.cfi_def_cfa %rsp, 8
	ret
	.cfi_endproc
	.size qz_ad_common, .-qz_ad_common

	.type qz_ad_common_gp, @function
	.p2align 4
qz_ad_common_gp:
	.cfi_startproc
	pushq %rbp
	.cfi_def_cfa_offset 16
	.cfi_offset %rbp, -16
	movq %rsp, %rbp
	.cfi_def_cfa_register %rbp
	subq $48, %rsp             # the six integer words; rsp stays 16-byte aligned
	movq %rdi, 0(%rsp)
	movq %rsi, 8(%rsp)
	movq %rdx, 16(%rsp)
	movq %rcx, 24(%rsp)
	movq %r8, 32(%rsp)
	movq %r9, 40(%rsp)
	movl %r11d, %edi           # slot
	movq %rsp, %rsi            # the saved registers
	call adapted_gp@PLT
	leave
	.cfi_def_cfa %rsp, 8
	ret
	.cfi_endproc
	.size qz_ad_common_gp, .-qz_ad_common_gp

	.globl qz_call_w64
	.type qz_call_w64, @function
	.p2align 4
qz_call_w64:
	.cfi_startproc
	pushq %rbp
	.cfi_def_cfa_offset 16
	.cfi_offset %rbp, -16
	movq %rsp, %rbp
	.cfi_def_cfa_register %rbp
	pushq %rbx
	.cfi_offset %rbx, -24
	subq $8, %rsp              # 16-byte alignment at the call
	movq %rdx, %rbx            # result, kept across the call
	movq %rdi, %r11            # target
	movq 48(%rsi), %xmm0
	movq 56(%rsi), %xmm1
	movq 64(%rsi), %xmm2
	movq 72(%rsi), %xmm3
	movq 80(%rsi), %xmm4
	movq 88(%rsi), %xmm5
	movq 96(%rsi), %xmm6
	movq 104(%rsi), %xmm7
	movq 0(%rsi), %rdi
	movq 16(%rsi), %rdx
	movq 24(%rsi), %rcx
	movq 32(%rsi), %r8
	movq 40(%rsi), %r9
	movq 8(%rsi), %rsi         # last: rsi held the block
	movl $8, %eax
	call *%r11
	movq %rax, 0(%rbx)
	movq %xmm0, 8(%rbx)
	movq -8(%rbp), %rbx
	.cfi_restore %rbx
	leave
	.cfi_def_cfa %rsp, 8
	ret
	.cfi_endproc
	.size qz_call_w64, .-qz_call_w64
