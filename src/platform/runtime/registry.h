// Guest function registry: binds guest function addresses to native bodies and back, with the
// signature word each body takes its arguments by, and hands call sites an adapter when the
// call site and the body disagree on which arguments are host pointers or floats.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The 32-bit signature word (0 = no signature known). Built from a string of 1 to 7 characters,
// the result first: "i" 32-bit integer or guest address, "v" no value, "p" host data pointer,
// "f" host function pointer, "x" single-precision float.
using FnSignature = uint32_t;

constexpr FnSignature qz_fn_sig_parse(const char* s) {
  if (!s || !*s) return 0;
  unsigned n = 0;
  while (s[n]) ++n;
  if (n > 7) return 0;
  FnSignature w = 0x80000000u | ((n - 1) << 8);
  for (unsigned i = 0; i < n; ++i) {
    switch (s[i]) {
      case 'i':
      case 'v': break;
      case 'p': w |= 1u << i; break;
      case 'f': w |= (1u << i) | (1u << (11 + i)); break;
      case 'x': w |= i == 0 ? (1u << 24) : (1u << (17 + i)); break;
      default: return 0;
    }
  }
  return w;
}

constexpr uint64_t kQzUnboundTag = 0xDEADull << 48;
// Handles for host functions outside the program image start here, in steps of 4.
constexpr GuestAddress kQzFirstHandle = 0x08000000;

using QzHostFn = void*;  // a native function's address

// Registration: binds a guest function address to a native body (and the body back to that
// address). A registration without a signature, or with an invalid string, keeps an earlier word.
void qz_fn_register(GuestAddress guest, const void* host);
void qz_fn_register_sig(GuestAddress guest, const void* host, const char* signature);
void qz_fn_register_word(GuestAddress guest, const void* host, FnSignature word);
// Adds `host` as a further entry point of `guest` when `guest` is registered.
void qz_fn_alias(GuestAddress guest, const void* host);
bool qz_fn_known(GuestAddress guest);
// The native body of `guest`: null for 0, the unbound code address when nothing is bound.
QzHostFn qz_fn_g2h(GuestAddress guest);
// What a call site with signature word `call_site` calls for `guest`: the body itself, or an
// adapter when the two disagree on host pointers or floats. Cached per (guest, call-site word)
// in a direct-mapped cache whose hit is inline here (a guest call pays no function call for it).
struct QzFnCacheEntry {
  GuestAddress guest;
  FnSignature call_site;
  QzHostFn result;
};
constexpr unsigned kQzFnCacheEntries = 2048;
extern QzFnCacheEntry qz_fn_cache[kQzFnCacheEntries];
inline unsigned qz_fn_cache_slot(GuestAddress g, FnSignature s) { return ((g * 0x9E3779B1u) ^ (s * 0x85EBCA6Bu)) >> 21; }
// Raised each time the call cache is cleared, that is whenever a result of qz_fn_g2h_sig may
// change (a binding, an alias, the cache switched): a table of host pointers resolved through
// qz_fn_g2h_sig stays exact while this holds the value it was resolved under. Never 0.
extern uint32_t qz_fn_cache_epoch;
// The cache miss: finding, adapter selection and the cache fill.
QzHostFn qz_fn_g2h_sig_miss(GuestAddress guest, FnSignature call_site);
// What a call site reaches for guest function word 0: the trap reporter's null-word entry, which
// stops the run in order naming its caller (or, while traps continue, answers 0). A site that
// may skip a null word checks the word itself before it asks for the callable.
extern "C" void qzpc_null_word_call_entry();
inline QzHostFn qz_fn_null_word_target() { return reinterpret_cast<QzHostFn>(&qzpc_null_word_call_entry); }
inline QzHostFn qz_fn_g2h_sig(GuestAddress guest, FnSignature call_site) {
  if (guest == 0) [[unlikely]]
    return qz_fn_null_word_target();
  const QzFnCacheEntry& e = qz_fn_cache[qz_fn_cache_slot(guest, call_site)];
  if (e.guest == guest && e.call_site == call_site) [[likely]]
    return e.result;
  return qz_fn_g2h_sig_miss(guest, call_site);
}
// The guest address of a host function: 0 for null and for the null-word entry; functions in the
// program image get 0x4000000 + their offset, others a handle from 0x08000000 (0 when none can be
// allocated).
GuestAddress qz_fn_h2g(const void* host);
// qz_fn_h2g, then registers (guest, host, parsed signature). A registration that still stands
// (nothing rebound since) is not made again: the address is returned at once.
GuestAddress qz_fn_h2g_sig(const void* host, const char* signature);
// Switches the standing-registration shortcut of qz_fn_h2g_sig on or off (benchmarks compare).
void qz_fn_h2g_memo_enable(int on);
// Adapter selection for a host function pointer that game code already holds.
QzHostFn qz_fn_for_site(const void* host, FnSignature call_site);
QzHostFn qz_fn_adapt(const void* host, const char* callee, const char* call_site);
// Switches the call cache on or off; either way it starts empty.
void qz_fn_cache_enable(int on);

// Diagnostics for addresses of the sibling game's executable that have no counterpart here.
GuestAddress jq_no_counterpart(GuestAddress address, const char* site);
GuestAddress jq_no_counterpart_soft(GuestAddress address, const char* site);
void jq_note_no_counterpart(const char* site);

// The callable for the guest function at `guest`, as a call site with signature word `call_site`
// whose C++ function type is F.
template <class F>
inline F* qz_fn_call_target(GuestAddress guest, FnSignature call_site) {
  return reinterpret_cast<F*>(qz_fn_g2h_sig(guest, call_site));
}
