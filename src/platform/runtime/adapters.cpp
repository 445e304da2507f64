// Indirect-call adapters: selection of an adapter for a (body, call-site word) pair, the slot
// table behind the trampolines, and the argument rebuilding of an adapted call.
#include "platform/runtime/adapters.h"

#include <cstdio>
#include <cstdlib>
#include <emmintrin.h>

#include "platform/os/crash.h"

namespace {

// How an adapted call moves one value: from a register of the call site's layout to one of the
// body's (word indices of QzAdRegs), and how it converts it on the way.
enum class Conv : uint8_t { copy, data_h2g, code_h2g, data_g2h, code_g2h, none };  // none: left 0
struct Move {
  uint8_t from;
  uint8_t to;
  Conv conv;
};

struct AdapterSlot {
  const void* target;
  FnSignature call_site;
  FnSignature callee;
  Move args[6];       // worked out once, when the slot is taken
  bool result_float;  // the body returns in xmm0
  Conv result;
  bool direct;        // no float on either side: the direct path
  int specialised;    // the index into qz_ad_specialised that serves the slot, or -1
};

constexpr unsigned kIndexCells = 4096;
constexpr unsigned kIndexMask = kIndexCells - 1;

AdapterSlot adapters[kQzAdapterCount];
unsigned n_adapters = 0;
uint16_t ad_by_pair[kIndexCells];   // slot + 1 per (target, call-site word), 0 = empty
uint16_t ad_by_entry[kIndexCells];  // slot + 1 per trampoline address, 0 = empty
bool ad_entries_ready = false;
bool ad_specialised_on = true;

unsigned pair_cell(const void* h, FnSignature s) {
  uint64_t x = (reinterpret_cast<uintptr_t>(h) * 0x779B97F4A7C15ull) ^ (uint64_t{s} * 0x2AE3D27D4EB4Full);
  return static_cast<unsigned>(x >> 40) & kIndexMask;
}
unsigned entry_cell(const void* e) {
  return static_cast<unsigned>((reinterpret_cast<uintptr_t>(e) * 0x779B97F4A7C15ull) >> 40) & kIndexMask;
}

void fill_entry_index() {
  for (unsigned k = 0; k < kQzAdapterCount; ++k) {
    unsigned c = entry_cell(adapter_fns[k]);
    while (ad_by_entry[c] != 0) c = (c + 1) & kIndexMask;
    ad_by_entry[c] = static_cast<uint16_t>(k + 1);
  }
  ad_entries_ready = true;
}

// The slot of a trampoline whose slot is in use; -1 for anything else.
int slot_of(const void* h) {
  if (!ad_entries_ready) fill_entry_index();
  for (unsigned c = entry_cell(h); ad_by_entry[c] != 0; c = (c + 1) & kIndexMask) {
    unsigned k = ad_by_entry[c] - 1u;
    if (adapter_fns[k] == h) return k < n_adapters ? static_cast<int>(k) : -1;
  }
  return -1;
}

bool is_unbound_tag(const void* h) { return (reinterpret_cast<uintptr_t>(h) >> 48) == 0xDEAD; }

unsigned length_field(FnSignature w) { return (w >> 8) & 7u; }
bool is_pointer(FnSignature w, unsigned i) { return (w >> i) & 1u; }
bool is_code(FnSignature w, unsigned i) { return (w >> (11 + i)) & 1u; }
bool is_float_arg(FnSignature w, unsigned i) { return (w >> (17 + i)) & 1u; }
bool is_float_result(FnSignature w) { return (w >> 24) & 1u; }

// The conversion of a value that the call site passes at position i and the body takes at j.
Conv arg_conv(FnSignature s, unsigned i, FnSignature c, unsigned j) {
  bool sp = is_pointer(s, i), cp = is_pointer(c, j);
  if (sp && !cp) return is_code(s, i) ? Conv::code_h2g : Conv::data_h2g;
  if (cp && !sp) return is_code(c, j) ? Conv::code_g2h : Conv::data_g2h;
  return Conv::copy;
}

// With as many arguments on both sides, each position is read from the call site's layout (a
// float from the next vector register, the rest from the next integer register) and placed in the
// body's layout the same way; a position that either side takes as a float passes its bits
// unchanged. With different counts the body leaves out arguments it does not read (as a callback
// without the site's distance), so each register class pairs up in order, as on the console: the
// k-th integer the body takes is the site's k-th integer, the k-th float the site's k-th float.
void plan(AdapterSlot& a) {
  const FnSignature s = a.call_site, c = a.callee;
  if (length_field(s) == length_field(c)) {
    uint8_t s_gp = 0, s_xmm = kQzAdFirstVector, c_gp = 0, c_xmm = kQzAdFirstVector;
    for (unsigned i = 1; i <= 6; ++i) {
      bool sf = is_float_arg(s, i), cf = is_float_arg(c, i);
      Move& m = a.args[i - 1];
      m.from = sf ? s_xmm++ : s_gp++;
      m.to = cf ? c_xmm++ : c_gp++;
      m.conv = sf || cf ? Conv::copy : arg_conv(s, i, c, i);
    }
  } else {
    // The site's k-th value of a class sits in that class's k-th register, where the body reads
    // its own k-th value of the class; only the conversion is worked out from the two positions.
    unsigned s_int[6], ns_int = 0, ns_flt = 0;
    for (unsigned i = 1; i <= 6; ++i) {
      if (is_float_arg(s, i)) ++ns_flt;
      else s_int[ns_int++] = i;
    }
    unsigned c_int = 0, c_flt = 0;
    for (unsigned j = 1; j <= 6; ++j) {
      Move& m = a.args[j - 1];
      if (is_float_arg(c, j)) {
        m.from = m.to = static_cast<uint8_t>(kQzAdFirstVector + c_flt);
        m.conv = c_flt < ns_flt ? Conv::copy : Conv::none;  // a float the site does not pass reads 0
        ++c_flt;
      } else {
        m.from = m.to = static_cast<uint8_t>(c_int);
        m.conv = c_int < ns_int ? arg_conv(s, s_int[c_int], c, j) : Conv::none;
        ++c_int;
      }
    }
  }
  a.result_float = is_float_result(c);
  a.result = Conv::copy;
  constexpr FnSignature kFloatBits = (1u << 24) | (0x3Fu << 18);  // the result's and the arguments' float flags
  a.direct = ((s | c) & kFloatBits) == 0;
  if (is_float_result(s) || is_float_result(c)) return;
  bool sp = is_pointer(s, 0), cp = is_pointer(c, 0);
  if (cp && !sp) a.result = is_code(c, 0) ? Conv::code_h2g : Conv::data_h2g;
  if (sp && !cp) a.result = is_code(s, 0) ? Conv::code_g2h : Conv::data_g2h;
}

// The specialised entry of a direct slot that only turns guest addresses into data pointers (and
// perhaps a data pointer result back), -1 for any other slot.
int specialised_index(const AdapterSlot& a) {
  if (!a.direct) return -1;
  int mask = 0;
  for (unsigned i = 0; i < 6; ++i) {
    if (a.args[i].from != i || a.args[i].to != i) return -1;
    if (a.args[i].conv == Conv::data_g2h) mask |= 1 << i;
    else if (a.args[i].conv != Conv::copy) return -1;
  }
  if (a.result == Conv::copy) return mask;
  if (a.result == Conv::data_h2g) return mask + 64;
  return -1;
}

// Points the slot's trampoline at its specialised entry, or at the common one.
void route(unsigned slot) {
  const AdapterSlot& a = adapters[slot];
  const bool special = ad_specialised_on && qz_ad_direct[slot] && a.specialised >= 0;
  qz_ad_body[slot] = a.target;
  qz_ad_entry[slot] = special ? qz_ad_specialised[a.specialised] : reinterpret_cast<const void*>(&qz_ad_common);
}

[[gnu::always_inline]] inline uint64_t convert(uint64_t v, Conv conv) {
  switch (conv) {
    case Conv::copy: return v;
    case Conv::data_h2g: return qz_h2g(reinterpret_cast<const void*>(v));
    case Conv::code_h2g: return qz_fn_h2g(reinterpret_cast<const void*>(v));
    case Conv::data_g2h: return reinterpret_cast<uintptr_t>(qz_g2h(static_cast<uint32_t>(v)));
    case Conv::code_g2h: return reinterpret_cast<uintptr_t>(qz_fn_g2h(static_cast<uint32_t>(v)));
    case Conv::none: return 0;
  }
  return v;
}

}  // namespace

const void* qz_ad_target(const void* h) {
  int k = slot_of(h);
  return k < 0 ? nullptr : adapters[k].target;
}

unsigned qz_ad_slots_used() { return n_adapters; }

QzHostFn fn_for_sig(const void* h, FnSignature c, FnSignature s) {
  if (!h || is_unbound_tag(h) || h == qz_fn_null_word_target()) return const_cast<void*>(h);
  int k = slot_of(h);
  if (k >= 0) {
    if (adapters[k].call_site == s) return const_cast<void*>(h);
    c = adapters[k].callee;  // adapters never wrap adapters
    h = adapters[k].target;
  }
  if (s == 0 || c == 0) return const_cast<void*>(h);

  // The common positions decide: their host-pointer flags and, since a float travels in another
  // register class than an integer, their float flags and the result's.
  unsigned n = length_field(s) < length_field(c) ? length_field(s) : length_field(c);
  FnSignature pointer_bits = (2u << n) - 1u;
  FnSignature float_bits = (1u << 24) | (((1u << n) - 1u) << 18);
  if (((s ^ c) & (pointer_bits | float_bits)) == 0) return const_cast<void*>(h);

  // An adapter converts by both words, so the pair index matches the callee word as well.
  unsigned cell = pair_cell(h, s);
  for (; ad_by_pair[cell] != 0; cell = (cell + 1) & kIndexMask) {
    unsigned k = ad_by_pair[cell] - 1u;
    const AdapterSlot& a = adapters[k];
    if (a.target == h && a.call_site == s && a.callee == c) return const_cast<void*>(adapter_fns[k]);
  }
  if (n_adapters == kQzAdapterCount) {
    fprintf(stderr, "qz: more than %d distinct indirect call adaptations\n", static_cast<int>(kQzAdapterCount));
    qz_os_abort();
  }
  unsigned slot = n_adapters;
  if (getenv("QZ_FN_TRACE"))
    fprintf(stderr, "qz: indirect-call adapter #%d for %p: call site 0x%08x, function 0x%08x\n",
            static_cast<int>(slot), h, s, c);
  adapters[slot] = {h, s, c, {}, false, Conv::copy, false, -1};
  plan(adapters[slot]);
  adapters[slot].specialised = specialised_index(adapters[slot]);
  ad_by_pair[cell] = static_cast<uint16_t>(slot + 1);
  ++n_adapters;
  qz_ad_direct[slot] = adapters[slot].direct ? 1 : 0;
  route(slot);
  return const_cast<void*>(adapter_fns[slot]);
}

QzHostFn qz_fn_for_site(const void* h, FnSignature s) {
  if (!h || is_unbound_tag(h)) return const_cast<void*>(h);
  if (slot_of(h) >= 0) return fn_for_sig(h, 0, s);
  return fn_for_sig(h, qz_fn_callee_word(h), s);
}

QzHostFn qz_fn_adapt(const void* h, const char* callee, const char* call_site) {
  return fn_for_sig(h, qz_fn_sig_parse(callee), qz_fn_sig_parse(call_site));
}

uint8_t qz_ad_direct[kQzAdapterCount];

static uint64_t result_of(const AdapterSlot& a, uint64_t v) {
  if (a.result == Conv::code_g2h && static_cast<uint32_t>(v) >= 0xFFFFFF00u) {
    // Near the top of the address space a returned guest word is data, so that the values
    // 0xFFFFFF00.. stay round-trippable.
    return convert(v, Conv::data_g2h);
  }
  return convert(v, a.result);
}

void qz_ad_direct_path_enable(int on) {
  for (unsigned k = 0; k < n_adapters; ++k) {
    qz_ad_direct[k] = on && adapters[k].direct ? 1 : 0;
    route(k);
  }
}

void qz_ad_specialised_enable(int on) {
  ad_specialised_on = on != 0;
  for (unsigned k = 0; k < n_adapters; ++k) route(k);
}

uint64_t qz_ad_result_h2g(const void* p) { return qz_h2g(p); }

uint64_t adapted_gp(uint32_t slot, const uint64_t* in) {
  // Taken only by slots that are assigned (the flag is set with the slot).
  const AdapterSlot& a = adapters[slot];
  uint64_t w[6];
#pragma GCC unroll 6
  for (unsigned i = 0; i < 6; ++i) {
    // Without floats every position keeps its register.
    const Conv conv = a.args[i].conv;
    w[i] = conv == Conv::copy ? in[i] : convert(in[i], conv);
  }
  using Body = uint64_t (*)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
  return result_of(a, reinterpret_cast<Body>(const_cast<void*>(a.target))(w[0], w[1], w[2], w[3], w[4], w[5]));
}

uint64_t adapted_w64(uint32_t slot, const QzAdRegs* in, uint64_t* float_result) {
  if (slot >= n_adapters) {
    fprintf(stderr, "qz: indirect-call adapter #%u called before it was assigned\n", slot);
    qz_os_abort();
  }
  const AdapterSlot& a = adapters[slot];
  // Registers the body does not read are zero. (Cleared in 16-byte stores: a string store costs
  // more than the whole conversion.)
  QzAdRegs out;
  for (unsigned w = 0; w < 14; w += 2)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&out.word[w]), _mm_setzero_si128());
  for (const Move& m : a.args) {
    uint64_t v = in->word[m.from];
    out.word[m.to] = m.conv == Conv::copy ? v : convert(v, m.conv);
  }

  QzAdResult r;
  qz_call_w64(a.target, &out, &r);

  // The result is handed back in both registers, so the call site reads it whichever it expects.
  const uint64_t v = result_of(a, a.result_float ? r.xmm : r.gp);
  *float_result = v;
  return v;
}
