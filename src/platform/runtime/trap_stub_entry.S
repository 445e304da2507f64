# Common entry of the generated trap stubs. A stub loads its name into r10 and its guest address
# into r11d and jumps here with the caller's argument registers untouched; the four register
# arguments go to qzpc_trap_stub_report with the stub's return address as the caller.
	.section .note.GNU-stack,"",@progbits
	.text
	.globl qzpc_trap_stub_common
	.type qzpc_trap_stub_common, @function
	.p2align 4
qzpc_trap_stub_common:
	movq (%rsp), %rax          # the caller's return address
	subq $40, %rsp             # four words + alignment: rsp is 16-byte aligned at the call
	movq %rdi, 0(%rsp)
	movq %rsi, 8(%rsp)
	movq %rdx, 16(%rsp)
	movq %rcx, 24(%rsp)
	movq %r10, %rdi            # name
	movl %r11d, %esi           # guest address
	movq %rax, %rdx            # caller
	movq %rsp, %rcx            # the four words
	call qzpc_trap_stub_report
	addq $40, %rsp
	ret
	.size qzpc_trap_stub_common, .-qzpc_trap_stub_common

# Entered in place of a call through a guest code address without a body, as if the call had
# reached it: (%rsp) holds the caller's return address and r11 the tagged address.
	.globl qzpc_unbound_call_entry
	.type qzpc_unbound_call_entry, @function
	.p2align 4
qzpc_unbound_call_entry:
	subq $8, %rsp              # 16-byte alignment for the call
	movq %r11, %rdi            # the tagged address
	movq 8(%rsp), %rsi         # the caller
	call qzpc_unbound_call_report
	addq $8, %rsp
	pxor %xmm0, %xmm0          # a float result answers 0 as well
	ret
	.size qzpc_unbound_call_entry, .-qzpc_unbound_call_entry

# Entered in place of a call through guest function word 0, as if the call had reached it:
# (%rsp) holds the caller's return address.
	.globl qzpc_null_word_call_entry
	.type qzpc_null_word_call_entry, @function
	.p2align 4
qzpc_null_word_call_entry:
	subq $8, %rsp              # 16-byte alignment for the call
	movq 8(%rsp), %rdi         # the caller
	call qzpc_null_word_call_report
	addq $8, %rsp
	pxor %xmm0, %xmm0          # a float result answers 0 as well
	ret
	.size qzpc_null_word_call_entry, .-qzpc_null_word_call_entry
