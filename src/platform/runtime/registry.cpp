// Guest function registry: a forward table (guest address -> body and word), a reverse table
// (body -> guest address), further entry points (aliases), the direct-mapped call cache, handles
// for host functions outside the program image, and the sibling-game address diagnostics.
#include "platform/runtime/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/crash.h"
#include "platform/runtime/adapters.h"
#include "platform/runtime/trap.h"

namespace {

struct FwdSlot {
  GuestAddress guest;  // 0 = empty
  FnSignature word;
  const void* host;
};
struct RevSlot {
  GuestAddress guest;
  const void* host;  // null = empty
};
struct Alias {
  const void* host;
  GuestAddress guest;
};
using CacheEntry = QzFnCacheEntry;
static_assert(sizeof(CacheEntry) == 16, "2,048 entries in 32 KiB");

constexpr size_t kFirstCapacity = 1024;
constexpr unsigned kCacheEntries = kQzFnCacheEntries;
constexpr size_t kFirstAliasCapacity = 256;
constexpr GuestAddress kLastHandle = 0x0FFFFFFF;
constexpr unsigned kMaxJqSites = 512;
constexpr unsigned kMaxJqNoted = 64;

// Everything here is constant-initialised, so registrations from static constructors are safe.
FwdSlot* fwd = nullptr;
RevSlot* rev = nullptr;
size_t cap = 0;
size_t used = 0;      // occupied forward slots
size_t rev_used = 0;  // occupied reverse slots (a host re-bound elsewhere keeps its own)

Alias* aliasv = nullptr;
size_t n_aliasv = 0;
size_t aliasv_cap = 0;
// Host -> index + 1 of its first alias entry, open addressing over twice the alias capacity.
uint32_t* alias_first_index = nullptr;
size_t alias_index_cap = 0;

CacheEntry (&fn_cache)[kCacheEntries] = qz_fn_cache;
bool fn_cache_on = true;

GuestAddress next_handle = kQzFirstHandle;

// Registrations by qz_fn_h2g_sig that still stand: the engine stores the same callbacks in every
// object it creates, and registering them again would parse the signature and search both tables
// each time. Any change to an existing binding (a guest address bound to another host, a host to
// another address, a new word) raises the generation, which drops every entry.
struct H2gMemo {
  const void* host;
  FnSignature word;
  GuestAddress guest;
  uint32_t generation;
};
constexpr unsigned kH2gMemoEntries = 256;
H2gMemo h2g_memo[kH2gMemoEntries];
uint32_t binding_generation = 1;
bool h2g_memo_on = true;

struct JqSite {
  const char* site;
  GuestAddress address;
};
JqSite jq_sites[kMaxJqSites];
unsigned jq_site_count = 0;
const char* jq_noted[kMaxJqNoted];
unsigned jq_noted_count = 0;
// Sibling-game diagnostics read zeros from here; it lies in the program image, so it has a
// guest address in the image window.
alignas(64) uint8_t jq_scratch[1u << 20];

bool is_unbound_tag(uintptr_t v) { return (v >> 48) == 0xDEAD; }
QzHostFn unbound(GuestAddress g) { return reinterpret_cast<QzHostFn>(kQzUnboundTag | g); }

size_t fwd_slot(GuestAddress g, size_t capacity) {
  return ((g * 0x9E3779B1u) >> 7) & (capacity - 1);
}
size_t host_hash(const void* h) {
  return static_cast<size_t>((reinterpret_cast<uintptr_t>(h) * 0x9E3779B97F4A7C15ull) >> 40);
}
size_t rev_slot(const void* h, size_t capacity) { return host_hash(h) & (capacity - 1); }
unsigned cache_slot(GuestAddress g, FnSignature s) { return qz_fn_cache_slot(g, s); }

FwdSlot* fwd_find(GuestAddress g) {
  if (cap == 0 || g == 0) return nullptr;
  for (size_t i = fwd_slot(g, cap);; i = (i + 1) & (cap - 1)) {
    if (fwd[i].guest == g) return &fwd[i];
    if (fwd[i].guest == 0) return nullptr;
  }
}
RevSlot* rev_find(const void* h) {
  if (cap == 0 || !h) return nullptr;
  for (size_t i = rev_slot(h, cap);; i = (i + 1) & (cap - 1)) {
    if (rev[i].host == h) return &rev[i];
    if (!rev[i].host) return nullptr;
  }
}

[[noreturn]] void out_of_memory(const char* what, size_t count) {
  fprintf(stderr, "qz: out of memory growing the %s to %zu entries\n", what, count);
  qz_os_abort();
}

// Doubles both tables. Each is rehashed from its own old slots, so every mapping in either
// direction is exactly what it was before: rebuilding the reverse table from the forward one would
// lose the entry of a host whose guest address was re-bound to another body.
void grow() {
  size_t new_cap = cap ? cap * 2 : kFirstCapacity;
  auto* nf = static_cast<FwdSlot*>(calloc(new_cap, sizeof(FwdSlot)));
  auto* nr = static_cast<RevSlot*>(calloc(new_cap, sizeof(RevSlot)));
  if (!nf || !nr) out_of_memory("function tables", new_cap);
  for (size_t i = 0; i < cap; ++i) {
    if (fwd[i].guest == 0) continue;
    size_t j = fwd_slot(fwd[i].guest, new_cap);
    while (nf[j].guest != 0) j = (j + 1) & (new_cap - 1);
    nf[j] = fwd[i];
  }
  for (size_t i = 0; i < cap; ++i) {
    if (!rev[i].host) continue;
    size_t j = rev_slot(rev[i].host, new_cap);
    while (nr[j].host) j = (j + 1) & (new_cap - 1);
    nr[j] = rev[i];
  }
  free(fwd);
  free(rev);
  fwd = nf;
  rev = nr;
  cap = new_cap;
}

void clear_cache() {
  memset(fn_cache, 0, sizeof fn_cache);
  if (++qz_fn_cache_epoch == 0) qz_fn_cache_epoch = 1;
}

const Alias* alias_first(const void* h) {
  if (n_aliasv == 0 || !h) return nullptr;
  for (size_t i = host_hash(h) & (alias_index_cap - 1);; i = (i + 1) & (alias_index_cap - 1)) {
    uint32_t e = alias_first_index[i];
    if (e == 0) return nullptr;
    if (aliasv[e - 1].host == h) return &aliasv[e - 1];
  }
}

void alias_index_insert(size_t entry) {
  const void* h = aliasv[entry].host;
  size_t i = host_hash(h) & (alias_index_cap - 1);
  for (; alias_first_index[i] != 0; i = (i + 1) & (alias_index_cap - 1))
    if (aliasv[alias_first_index[i] - 1].host == h) return;  // the first entry for h stays
  alias_first_index[i] = static_cast<uint32_t>(entry + 1);
}

void alias_append(const void* h, GuestAddress g) {
  if (n_aliasv == aliasv_cap) {
    size_t new_cap = aliasv_cap ? aliasv_cap * 2 : kFirstAliasCapacity;
    auto* grown = static_cast<Alias*>(realloc(aliasv, new_cap * sizeof(Alias)));
    if (!grown) out_of_memory("function alias list", new_cap);
    aliasv = grown;
    aliasv_cap = new_cap;
    auto* index = static_cast<uint32_t*>(calloc(new_cap * 2, sizeof(uint32_t)));
    if (!index) out_of_memory("function alias list", new_cap);
    free(alias_first_index);
    alias_first_index = index;
    alias_index_cap = new_cap * 2;
    for (size_t i = 0; i < n_aliasv; ++i) alias_index_insert(i);
  }
  aliasv[n_aliasv] = {h, g};
  alias_index_insert(n_aliasv);
  ++n_aliasv;
}

// Outside every window the slow conversion lands in the guest reservation at the address itself.
bool in_window(GuestAddress a) {
  return reinterpret_cast<uintptr_t>(qz_g2h_slow(a)) != reinterpret_cast<uintptr_t>(qz_guest_base) + a;
}

// A handle is accepted when it lies in the handle range, is not bound, and neither it nor the
// three bytes after it fall inside a window (no window starts less than 4 bytes above it).
bool handle_acceptable(GuestAddress h) {
  if (h < kQzFirstHandle || h > kLastHandle || fwd_find(h)) return false;
  for (GuestAddress k = 0; k < 4; ++k)
    if (in_window(h + k)) return false;
  return true;
}

bool jq_same_site(const char* a, const char* b) { return a == b || (a && b && strcmp(a, b) == 0); }

// Records (address, site) unless it is recorded already; true when the pair was not recorded.
bool jq_new_pair(GuestAddress address, const char* site) {
  for (unsigned i = 0; i < jq_site_count; ++i)
    if (jq_sites[i].address == address && jq_same_site(jq_sites[i].site, site)) return false;
  if (jq_site_count < kMaxJqSites) jq_sites[jq_site_count++] = {site, address};
  return true;
}

GuestAddress jq_scratch_guest() {
  if (!qz_guest_inited()) qz_guest_init();
  return qz_h2g(jq_scratch);
}

const char* site_text(const char* site) { return site ? site : "(null)"; }

// The slow part of qz_fn_g2h_sig: finding, adapter selection and the cache fill.
QzHostFn g2h_sig_miss(GuestAddress g, FnSignature s, unsigned slot) {
  const void* host;
  FnSignature word;
  if (!qz_fn_find(g, &host, &word)) return unbound(g);
  QzHostFn result = fn_for_sig(host, word, s);
  if (fn_cache_on) fn_cache[slot] = {g, s, result};
  return result;
}

}  // namespace

void qz_fn_register_word(GuestAddress g, const void* h, FnSignature s) {
  if (g == 0 || !h) return;
  FwdSlot* f = fwd_find(g);
  RevSlot* r = rev_find(h);
  bool unchanged = f && f->host == h && (s == 0 || f->word == s) && r && r->guest == g;
  if (!unchanged) clear_cache();
  if ((f && (f->host != h || (s != 0 && f->word != s))) || (r && r->guest != g)) ++binding_generation;

  if (cap == 0 || 2 * used >= cap || 2 * rev_used >= cap) grow();

  size_t i = fwd_slot(g, cap);
  while (fwd[i].guest != 0 && fwd[i].guest != g) i = (i + 1) & (cap - 1);
  if (fwd[i].guest == 0) {
    fwd[i].guest = g;
    ++used;
  }
  fwd[i].host = h;
  if (s != 0) fwd[i].word = s;

  size_t j = rev_slot(h, cap);
  while (rev[j].host && rev[j].host != h) j = (j + 1) & (cap - 1);
  if (!rev[j].host) {
    rev[j].host = h;
    ++rev_used;
  }
  rev[j].guest = g;
}

void qz_fn_register(GuestAddress g, const void* h) { qz_fn_register_word(g, h, 0); }

void qz_fn_register_sig(GuestAddress g, const void* h, const char* signature) {
  qz_fn_register_word(g, h, qz_fn_sig_parse(signature));
}

void qz_fn_alias(GuestAddress g, const void* h) {
  if (g == 0 || !h || !fwd_find(g)) return;
  alias_append(h, g);
  clear_cache();
}

bool qz_fn_known(GuestAddress g) { return fwd_find(g) != nullptr; }

bool qz_fn_find(GuestAddress g, const void** host, FnSignature* word) {
  if (const FwdSlot* f = fwd_find(g)) {
    *host = f->host;
    *word = f->word;
    return true;
  }
  uint32_t offset = g - kGuestImageWindow;
  if (g == 0 || !qz_guest_image || offset >= qz_guest_image_size) return false;
  // A host function stored in guest data by its image-window address.
  const void* h = qz_guest_image + offset;
  const FwdSlot* f = nullptr;
  if (const RevSlot* r = rev_find(h)) f = fwd_find(r->guest);
  if (!f) {
    const Alias* a = alias_first(h);
    if (a && a->guest != 0) f = fwd_find(a->guest);
  }
  *host = f ? f->host : h;
  *word = f ? f->word : 0;
  return true;
}

QzHostFn qz_fn_g2h(GuestAddress g) {
  if (g == 0) return nullptr;
  const void* host;
  FnSignature word;
  if (!qz_fn_find(g, &host, &word)) return unbound(g);
  return const_cast<void*>(host);
}

QzFnCacheEntry qz_fn_cache[kQzFnCacheEntries];
uint32_t qz_fn_cache_epoch = 1;

QzHostFn qz_fn_g2h_sig_miss(GuestAddress g, FnSignature s) { return g2h_sig_miss(g, s, cache_slot(g, s)); }

GuestAddress qz_fn_h2g(const void* h) {
  if (!h || h == qz_fn_null_word_target()) return 0;
  auto v = reinterpret_cast<uintptr_t>(h);
  if (is_unbound_tag(v)) return static_cast<GuestAddress>(v);
  if (const RevSlot* r = rev_find(h)) return r->guest;
  if (const Alias* a = alias_first(h); a && a->guest != 0) return a->guest;
  // A trampoline stands for its target (whose own target is never a trampoline).
  if (const void* target = qz_ad_target(h)) return qz_fn_h2g(target);
  uintptr_t image = reinterpret_cast<uintptr_t>(qz_guest_image);
  if (qz_guest_image && v - image < qz_guest_image_size)
    return kGuestImageWindow + static_cast<GuestAddress>(v - image);
  GuestAddress handle = next_handle;
  if (!handle_acceptable(handle)) {
    fprintf(stderr, "qz: function handle allocation refused at 0x%08x\n", handle);
    return 0;
  }
  qz_fn_register_word(handle, h, 0);
  next_handle += 4;
  return handle;
}

GuestAddress qz_fn_h2g_sig(const void* h, const char* signature) {
  if (!h) return 0;
  const FnSignature word = qz_fn_sig_parse(signature);
  H2gMemo& m = h2g_memo[(host_hash(h) ^ word) & (kH2gMemoEntries - 1)];
  if (h2g_memo_on && m.host == h && m.word == word && m.generation == binding_generation) return m.guest;
  GuestAddress g = qz_fn_h2g(h);
  if (g != 0 && !is_unbound_tag(reinterpret_cast<uintptr_t>(h))) {
    qz_fn_register_word(g, h, word);
    m = {h, word, g, binding_generation};
  }
  return g;
}

void qz_fn_h2g_memo_enable(int on) {
  h2g_memo_on = on != 0;
  ++binding_generation;
}

FnSignature qz_fn_callee_word(const void* h) {
  if (const RevSlot* r = rev_find(h)) {
    const FwdSlot* f = fwd_find(r->guest);
    if (f && f->word != 0) return f->word;
  }
  if (const Alias* a = alias_first(h)) {
    const FwdSlot* f = fwd_find(a->guest);
    return f ? f->word : 0;
  }
  return 0;
}

void qz_fn_cache_enable(int on) {
  fn_cache_on = on != 0;
  clear_cache();
}

bool qz_fn_cache_holds(GuestAddress g, FnSignature s) {
  const CacheEntry& e = fn_cache[cache_slot(g, s)];
  return g != 0 && e.guest == g && e.call_site == s;
}

size_t qz_fn_table_capacity() { return cap; }

GuestAddress jq_no_counterpart(GuestAddress address, const char* site) {
  if (jq_new_pair(address, site)) qzpc_trap(site_text(site), address, __builtin_return_address(0));
  return jq_scratch_guest();
}

GuestAddress jq_no_counterpart_soft(GuestAddress address, const char* site) {
  if (jq_new_pair(address, site))
    fprintf(stderr, "jq: Brightfold address 0x%08x at %s has no Duskmere counterpart (diagnostic reads zeros)\n",
            address, site_text(site));
  return jq_scratch_guest();
}

void jq_note_no_counterpart(const char* site) {
  for (unsigned i = 0; i < jq_noted_count; ++i)
    if (jq_same_site(jq_noted[i], site)) return;
  fprintf(stderr, "jq: %s: Brightfold addresses with no Duskmere counterpart are inert\n", site_text(site));
  if (jq_noted_count < kMaxJqNoted) jq_noted[jq_noted_count++] = site;
}
