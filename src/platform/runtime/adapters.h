// Indirect-call adapters and the registry lookups they rest on (internal to the runtime).
//
// An adapter is one of 1,024 generated trampolines ad0x000..ad0x3FF. Trampoline k loads k into
// r11d and jumps through qz_ad_entry[k]: to qz_ad_common, which saves the argument registers and
// calls adapted_w64; that rebuilds the arguments from the call site's layout into the body's
// layout, converting host pointers and guest addresses, and calls the body through qz_call_w64.
// A slot whose conversion is guest addresses into data pointers (and at most a data pointer
// result back), without floats, jumps to a generated entry specialised for that pattern instead,
// which converts in place and calls qz_ad_body[k] itself.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/registry.h"

constexpr unsigned kQzAdapterCount = 1024;

// The argument registers of a System V call: words 0..5 hold rdi, rsi, rdx, rcx, r8 and r9,
// words 6..13 the low 64 bits of xmm0..xmm7.
constexpr unsigned kQzAdFirstVector = 6;
struct QzAdRegs {
  uint64_t word[14];
};
// What a call returned: rax and the low 64 bits of xmm0.
struct QzAdResult {
  uint64_t gp;
  uint64_t xmm;
};
static_assert(sizeof(QzAdRegs) == 112 && sizeof(QzAdResult) == 16, "laid out for the assembly");

extern "C" {
// Trampoline addresses in slot order (generated at build time).
extern const void* const adapter_fns[kQzAdapterCount];
void qz_ad_common();
// Called by qz_ad_common with the trampoline's slot and the saved registers; returns the integer
// result and stores the vector result in *float_result.
uint64_t adapted_w64(uint32_t slot, const QzAdRegs* args, uint64_t* float_result);
// The direct path of slots without floats: 1 where the slot takes it.
extern uint8_t qz_ad_direct[kQzAdapterCount];
// Called by the direct path with the slot and the six saved integer registers; returns the result.
uint64_t adapted_gp(uint32_t slot, const uint64_t* args);
// Where each trampoline jumps (qz_ad_common or a specialised entry) and the body a specialised
// entry calls, per slot.
extern const void* qz_ad_entry[kQzAdapterCount];
extern const void* qz_ad_body[kQzAdapterCount];
// The specialised entries (generated at build time): index M + 64 R for the data pointer
// arguments of mask M (bit i: argument i + 1) and R = 1 for a data pointer result.
extern const void* const qz_ad_specialised[128];
// A specialised entry's result conversion outside guest RAM: qz_h2g of the pointer.
uint64_t qz_ad_result_h2g(const void* p);
// Loads all argument registers from *args, calls target and stores rax and xmm0 in *result.
void qz_call_w64(const void* target, const QzAdRegs* args, QzAdResult* result);
}

// Adapter selection for body `host` registered with word `callee`, called by a call site with
// word `call_site`: the body itself when they agree, otherwise the adapter for the pair.
QzHostFn fn_for_sig(const void* host, FnSignature callee, FnSignature call_site);
// The target of `host` when it is a trampoline whose slot is in use; null otherwise.
const void* qz_ad_target(const void* host);

// Finding a guest function address: the body and its word (registry, image window, aliases).
bool qz_fn_find(GuestAddress guest, const void** host, FnSignature* word);
// The word a host function was registered with (through its guest address or an alias); 0 if none.
FnSignature qz_fn_callee_word(const void* host);

// Inspection for tests: whether the call cache holds (guest, call-site word), the current
// capacity of the function tables, and how many adapter slots are taken.
bool qz_fn_cache_holds(GuestAddress guest, FnSignature call_site);
size_t qz_fn_table_capacity();
unsigned qz_ad_slots_used();
// Sends the slots assigned so far through the generic path (0) or, where they qualify, the direct
// one again (1); benchmarks compare the two.
void qz_ad_direct_path_enable(int on);
// Sends the slots assigned so far that qualify through their specialised entries (1, as assigned)
// or through the per-argument conversion of the direct path (0); benchmarks compare the two.
void qz_ad_specialised_enable(int on);
