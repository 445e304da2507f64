// Content sources: the region table (sorted, at most 4,096 regions of at most 64 KiB, each with
// the SHA-256 of its bytes), the copy, heap and disc-read observers that keep it, host reads,
// raster content records and the start and finish of the texture dump.
#include "platform/qzcontent_source.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/disc/vfs.h"
#include "platform/gl/raster_table.h"
#include "platform/gl/texture_dump.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/memstr.h"
#include "platform/os/exit_handlers.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/digest.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"

namespace {

// Keeps track of which memory ranges hold bytes from which disc or override source, so that
// rasters built from them can be labelled while textures are dumped. Disc reads mark ranges, the
// copy observer carries a label from source to destination, and the heap observer forgets them.
// Regions store a digest, and qz_content_source_find returns a label only while the bytes still
// match it. The state lives in s, is set up by qz_content_dump_start and taken down by
// qz_content_finish; marking and lookup do nothing while tracking is off.
bool qz_content_sources_enabled_ = false;
// Each thread has its own copy at its own address, so that address identifies the owning thread.
thread_local char source_thread_token;
const char* source_owner_thread = nullptr;

// The owner check's failure names its condition and place as a C assertion would.
[[noreturn]] void owner_assertion_failed() {
  fprintf(stderr, "qzpc: assertion failed: %s, file %s, line %d\n",
          "qz_content_sources_enabled && source_owner_thread == &source_thread_token",
          "src/platform/qzcontent_source", 35);
  fflush(stderr);
  abort();
}
void check_owner() {
  if (!(qz_content_sources_enabled_ && source_owner_thread == &source_thread_token)) owner_assertion_failed();
}

// One labelled range. Regions don't overlap, because marking first forgets what it covers.
// sequence rises with each region added and tells which is oldest; digest is taken from the bytes
// at marking time.
struct Region {
  uintptr_t start;
  uint32_t length;
  uint64_t sequence;
  QzContentSource source;
  char digest[kQzDigestTextSize];
};

struct State {
  Region* regions = nullptr;  // kQzContentRegions, sorted by start
  uint32_t count = 0;
  uint64_t next_sequence = 0;
  QzContentPredicate predicate = nullptr;
  QzContentHostRead* host_reads = nullptr;
  // Set when phase 0 of a copy found a label for the source; scratch then holds it until the bytes
  // have arrived.
  bool pending = false;
  QzContentSource scratch{};
  bool dump_started = false;
  int status = 0;
  // Stays set across dumps, so the exit handler is registered only once.
  bool exit_hook = false;
  bool init_done = false;
  int init_result = 0;
};
State s;

bool enabled() { return qz_content_sources_enabled_; }

bool range_ok(const void* p, size_t n) {
  if (!p) return false;
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  // The sum falls below a when the range wraps past the top of the address space.
  return a + n >= a;
}

// First region whose start is not below a.
uint32_t lower(uintptr_t a) {
  const Region* r = std::lower_bound(s.regions, s.regions + s.count, a,
                                     [](const Region& x, uintptr_t v) { return x.start < v; });
  return uint32_t(r - s.regions);
}

void remove_at(uint32_t i, uint32_t n = 1) {
  memmove(s.regions + i, s.regions + i + n, size_t(s.count - i - n) * sizeof(Region));
  s.count -= n;
}

// Removes whole regions, even where the range touches only part: with a region of 0x100 bytes at
// 0x1000, forgetting 0x20 bytes at 0x10F0 drops all of it. As regions don't overlap, only one that
// starts below a can reach into the range.
void forget(uintptr_t a, size_t n) {
  uint32_t i = lower(a);
  if (i > 0 && s.regions[i - 1].start + s.regions[i - 1].length > a) --i;
  uint32_t j = i;
  while (j < s.count && s.regions[j].start < a + n) ++j;
  if (j > i) remove_at(i, j - i);
}

void copy_source(QzContentSource* to, const QzContentSource* from) {
  *to = *from;
  to->name[sizeof to->name - 1] = 0;
  to->path[sizeof to->path - 1] = 0;
}

void copy_text(char* to, size_t size, const char* from) {
  if (!from) from = "";
  snprintf(to, size, "%s", from);
}

// ---- Observers ----

void copy_observer(void* dst, const void* src, uint32_t len, int phase) {
  // The label is looked up before the destination is forgotten: when the ranges overlap,
  // forgetting may remove the source's region. With no src the destination only loses its label.
  // The later phase hashes dst in marking it, so the bytes must be there by then.
  if (phase == 0) {
    s.pending = false;
    if (src && ((s.predicate && s.predicate(dst, len)) || qz_content_host_read_contains(dst, len)))
      s.pending = qz_content_source_find(src, len, &s.scratch) == 1;
    qz_content_source_forget(dst, len);
    return;
  }
  if (s.pending) {
    qz_content_source_mark(dst, len, &s.scratch);
    s.pending = false;
  }
}

void heap_observer(void* payload, size_t length) { qz_content_source_forget(payload, length); }

void disc_read_observer(const VfsOrigin* origin, const void* data, size_t length, int64_t, int64_t, void*) {
  // Reads into other memory aren't labelled, yet they overwrite it, so any old label there has to
  // go.
  if (!qz_guest_asset_buffer_contains(data, length) && !qz_content_host_read_contains(data, length)) {
    qz_content_source_forget(data, length);
    return;
  }
  QzContentSource src{};
  src.origin = origin->kind == kVfsOriginDisc ? kQzOriginDisc : kQzOriginOverride;
  src.layer = origin->index;
  copy_text(src.name, sizeof src.name, origin->label);
  copy_text(src.path, sizeof src.path, origin->key);
  qz_content_source_mark(data, length, &src);
}

// After an earlier finish this changes nothing, as the call then just returns the stored status.
void content_at_exit() { qz_content_finish(); }

QzContentRecord* record_of(void* content) { return static_cast<QzContentRecord*>(content); }

}  // namespace

// ---- Tracking ----

int qz_content_sources_enabled() { return enabled() ? 1 : 0; }

void qz_content_sources_assert_owner() { check_owner(); }

// Switching on again succeeds only with the same predicate; another one gives -1 and leaves the
// running table alone. Switching off drops the table and the list of open host reads, and returns
// 0 even if tracking was off already.
int qz_content_sources_enable(int flag, QzContentPredicate predicate) {
  if (!flag) {
    if (s.regions) {
      if (enabled()) qzpc_bytes_observer(nullptr);
      free(s.regions);
    }
    s.regions = nullptr;
    s.count = 0;
    s.next_sequence = 0;
    s.predicate = nullptr;
    s.host_reads = nullptr;
    s.pending = false;
    s.scratch = QzContentSource{};
    source_owner_thread = nullptr;
    qz_content_sources_enabled_ = false;
    return 0;
  }
  if (s.regions) return predicate == s.predicate ? 0 : -1;
  s.regions = static_cast<Region*>(calloc(kQzContentRegions, sizeof(Region)));
  if (!s.regions) return -1;
  if (qzpc_bytes_observer(copy_observer) != 0) {
    free(s.regions);
    s.regions = nullptr;
    return -1;
  }
  // The thread that switches tracking on becomes the owner that check_owner tests for.
  source_owner_thread = &source_thread_token;
  qz_content_sources_enabled_ = true;
  s.predicate = predicate;
  return 0;
}

uint32_t qz_content_region_count() { return s.count; }

void qz_content_source_forget(const void* p, size_t n) {
  if (!enabled() || !range_ok(p, n)) return;
  forget(reinterpret_cast<uintptr_t>(p), n);
}

// Replaces whatever labels the range had; an origin of 0 stops after the forgetting and so only
// clears. The digest is taken from memory, so call this once the bytes are in place.
void qz_content_source_mark(const void* p, size_t n, const QzContentSource* source) {
  if (!enabled() || !source || !range_ok(p, n)) return;
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  forget(a, n);
  if (source->origin == 0) return;
  // Long ranges are cut up: with 64 KiB pieces, 150,000 bytes become regions of 65,536, 65,536 and
  // 18,928.
  for (size_t done = 0; done < n;) {
    const uint32_t piece = uint32_t(std::min<size_t>(n - done, kQzContentRegionBytes));
    // A full table gives up its oldest region, which also makes room for the shift below.
    if (s.count == kQzContentRegions) {
      uint32_t oldest = 0;
      for (uint32_t i = 1; i < s.count; ++i)
        if (s.regions[i].sequence < s.regions[oldest].sequence) oldest = i;
      remove_at(oldest);
    }
    // Looked up only now, since the eviction may have moved the insertion point.
    const uint32_t at = lower(a + done);
    memmove(s.regions + at + 1, s.regions + at, size_t(s.count - at) * sizeof(Region));
    ++s.count;
    Region& r = s.regions[at];
    r.start = a + done;
    r.length = piece;
    r.sequence = s.next_sequence++;
    copy_source(&r.source, source);
    qz_content_digest(reinterpret_cast<const void*>(r.start), piece, r.digest);
    done += piece;
  }
}

// Succeeds only if regions with one and the same source cover the range without a gap and their
// bytes still match their digests. out is written on success only.
int qz_content_source_find(const void* p, size_t n, QzContentSource* out) {
  if (!enabled() || !out || !range_ok(p, n) || n == 0) return 0;
  const uintptr_t end = reinterpret_cast<uintptr_t>(p) + n;
  const Region* first = nullptr;
  for (uintptr_t a = reinterpret_cast<uintptr_t>(p); a < end;) {
    uint32_t i = lower(a);
    if (i == s.count || s.regions[i].start != a) {
      if (i == 0) return 0;
      --i;
    }
    Region& r = s.regions[i];
    if (!(r.start <= a && a < r.start + r.length)) return 0;
    char now[kQzDigestTextSize];
    // The whole region is hashed, even for a small query, which catches writes no observer
    // reported. A mismatch drops the region.
    qz_content_digest(reinterpret_cast<const void*>(r.start), r.length, now);
    if (memcmp(now, r.digest, kQzDigestTextSize) != 0) {
      remove_at(i);
      return 0;
    }
    if (!first) first = &r;
    else if (!qz_content_source_same(&first->source, &r.source)) return 0;
    a = r.start + r.length;
  }
  *out = first->source;
  return 1;
}

int qz_content_source_same(const QzContentSource* a, const QzContentSource* b) {
  if (!a || !b) return 0;
  return a->origin == b->origin && a->layer == b->layer && strncmp(a->name, b->name, sizeof a->name) == 0 &&
         strncmp(a->path, b->path, sizeof a->path) == 0;
}

// Takes only an override from a layer other than 0 whose name and path are both terminated and
// non-empty. out may be null to test without copying.
int qz_content_source_authored(QzContentSource* out, const QzContentSource* source) {
  if (!source || source->origin != kQzOriginOverride || source->layer == 0) return 0;
  if (!memchr(source->name, 0, sizeof source->name) || !memchr(source->path, 0, sizeof source->path)) return 0;
  if (!source->name[0] || !source->path[0]) return 0;
  if (out) {
    *out = *source;
    out->format = 5;
    out->palette_format = 0;
  }
  return 1;
}

// ---- Host reads ----

void qz_content_host_read_begin(QzContentHostRead* record, const void* buffer, size_t size) {
  // The record itself becomes a list node, so it must stay alive until qz_content_host_read_end; a
  // refused one isn't linked.
  if (!enabled() || !record || !range_ok(buffer, size) || size == 0) return;
  record->buffer = buffer;
  record->size = size;
  record->next = s.host_reads;
  s.host_reads = record;
}

void qz_content_host_read_end(QzContentHostRead* record) {
  if (!record) return;
  // Walking the links themselves removes the first node like any other. A record that isn't listed
  // falls through untouched.
  for (QzContentHostRead** at = &s.host_reads; *at; at = &(*at)->next) {
    if (*at != record) continue;
    *at = record->next;
    qz_content_source_forget(record->buffer, record->size);
    record->next = nullptr;
    return;
  }
}

int qz_content_host_read_contains(const void* p, size_t n) {
  if (!range_ok(p, n)) return 0;
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  for (const QzContentHostRead* r = s.host_reads; r; r = r->next) {
    const uintptr_t b = reinterpret_cast<uintptr_t>(r->buffer);
    if (a >= b && a + n <= b + r->size) return 1;
  }
  return 0;
}

// ---- Raster content records ----

int qz_content_raster_set(void** content, const QzContentSource* source) {
  if (!content || !source) return -1;
  if (!*content) *content = calloc(1, sizeof(QzContentRecord));
  if (!*content) return -1;
  QzContentRecord* rec = record_of(*content);
  copy_source(&rec->source, source);
  // The key belonged to the former source when an existing record is reused.
  rec->key[0] = 0;
  rec->authored_pitch = rec->authored_rows = 0;
  return 0;
}

void qz_content_raster_free(void* content) { free(content); }

void qz_content_raster_upload_error(const QzContentSource* source, uint32_t gl_error) {
  fprintf(stderr, "qzgl: authored raster %s/%s upload failed (GL 0x%x)\n", source ? source->name : "",
          source ? source->path : "", gl_error);
}

void qz_content_tmx_image(void* image, const void* tmx_file) {
  if (!enabled() || !image || !tmx_file) return;
  check_owner();
  const auto* f = static_cast<const uint8_t*>(tmx_file);
  uint32_t size;
  memcpy(&size, f + 4, 4);
  const auto* im = static_cast<const SgImage*>(image);
  // The pixels are looked up from offset 64 on, so a size of 64 or less would leave nothing or
  // make size - 64 wrap.
  if (size <= 64 || !im->pixels || im->height <= 0 || im->stride <= 0) return;
  QzContentSource src;
  if (!qz_content_source_find(f + 64, size - 64, &src)) return;
  src.format = 0;
  src.palette_format = 0;
  // Masking with 0xF7 drops bit 3, so 0x02 and 0x0A both give 2; other values give 1.
  if (im->depth == 4 || im->depth == 8) src.palette_format = (f[17] & 0xF7) == 2 ? 2 : 1;
  qz_content_source_mark(qz_g2h(im->pixels), size_t(im->height) * size_t(im->stride), &src);
  // Four bytes for each entry: 64 bytes at depth 4, 1,024 at depth 8.
  if ((im->depth == 4 || im->depth == 8) && im->palette)
    qz_content_source_mark(qz_g2h(im->palette), size_t(4) << im->depth, &src);
}

void qzgl_raster_content_source(void* raster, const QzContentSource* source) {
  if (!enabled() || !source) return;
  QzglRasterRecord* rec = qzgl_raster_find(raster);
  if (!rec) return;
  const auto* r = static_cast<const SgRaster*>(raster);
  if (rec->frame_index || (r->type & 7) == kQzglRasterCameraTexture) return;
  if (rec->content_origin == kQzOriginFramebuffer || rec->content_origin == kQzOriginMovie ||
      rec->content_origin == kQzOriginProcedural)
    return;
  if (qz_content_raster_set(&rec->content, source) == 0) {
    rec->content_origin = uint8_t(source->origin);
  } else if (qz_texture_dump_active()) {
    qz_texture_dump_submit(nullptr, kQzOriginDisc, "raster metadata allocation", nullptr);
  }
}

void qzgl_raster_content_exclude(void* raster, uint32_t origin) {
  if (!enabled()) return;
  QzglRasterRecord* rec = qzgl_raster_find(raster);
  if (!rec) return;
  // Origin 0 clears a label but leaves these three origins standing; any other origin replaces
  // what was there.
  if (origin == 0) {
    const uint8_t o = rec->content_origin;
    if (o == kQzOriginFramebuffer || o == kQzOriginMovie || o == kQzOriginProcedural) return;
  } else if (origin != rec->content_origin && qz_texture_dump_active()) {
    qz_texture_dump_submit(nullptr, origin, nullptr, nullptr);
  }
  qz_content_raster_free(rec->content);
  rec->content = nullptr;
  rec->content_origin = uint8_t(origin);
}

const char* qzgl_raster_content_key(const void* raster) {
  if (!enabled()) return nullptr;
  const QzglRasterRecord* rec = qzgl_raster_find(raster);
  if (!rec || !rec->content) return nullptr;
  const QzContentRecord* c = record_of(rec->content);
  // The pointer leads into the raster's record and dies with it.
  return c->key[0] ? c->key : nullptr;
}

void qzgl_raster_content_reset() {
  qzgl_raster_for_each_live([](QzglRasterRecord* rec) {
    qz_content_raster_free(rec->content);
    rec->content = nullptr;
    rec->content_origin = 0;
  });
}

// ---- Start and finish ----

int qz_content_dump_start(const char* folder) {
  if (!folder || !folder[0]) return 0;
  if (s.dump_started) return -1;
  // Counts the steps in place before the one being tried: if registering the read observer fails,
  // done is 2, and the heap observer and the table are undone.
  int done = 0;
  bool ok = qz_content_sources_enable(1, qz_guest_asset_buffer_contains) == 0;
  if (ok) ok = (++done, qzpc_heap_observer(heap_observer) == 0);
  if (ok) ok = (++done, vfs_read_observer_register(disc_read_observer, nullptr) == 0);
  if (ok) ok = (++done, qz_texture_dump_start(folder, 0) == 0);
  if (ok && !s.exit_hook) ok = (s.exit_hook = QZ_OS_AT_EXIT(content_at_exit) == 0);
  if (!ok) {
    if (done >= 4) qz_texture_dump_finish();
    if (done >= 3) vfs_read_observer_remove(disc_read_observer, nullptr);
    if (done >= 2) qzpc_heap_observer(nullptr);
    if (done >= 1) qz_content_sources_enable(0, nullptr);
    fprintf(stderr, "content: cannot activate original texture dumping; previous observers retained on conflict\n");
    s.status = -1;
    return -1;
  }
  s.dump_started = true;
  s.status = 0;
  return 0;
}

int qz_content_finish() {
  if (!s.dump_started) return s.status;
  s.status = qz_texture_dump_finish();
  // A failure here sets the status but doesn't stop the rest of the teardown.
  if (vfs_read_observer_remove(disc_read_observer, nullptr) != 0) s.status = -1;
  if (qzpc_heap_observer(nullptr) != 0) s.status = -1;
  qzgl_raster_content_reset();
  qz_content_sources_enable(0, nullptr);
  s.dump_started = false;
  return s.status;
}

// Runs the start once and hands back its first result afterwards; with the variable unset that is
// 0.
int qz_content_init() {
  if (!s.init_done) {
    s.init_done = true;
    s.init_result = qz_content_dump_start(getenv("QZPC_TEXTURE_DUMP"));
  }
  return s.init_result;
}

// The first letter matches the return type and the rest the parameters, as in "vpi" for void,
// pointer, integer; keep them in step with the functions.
QZ_HOSTFN(qz_content_init, "i");
QZ_HOSTFN(qz_content_finish, "i");
QZ_HOSTFN(qz_content_tmx_image, "vpp");
QZ_HOSTFN(qzgl_raster_content_source, "vpp");
QZ_HOSTFN(qzgl_raster_content_exclude, "vpi");
QZ_HOSTFN(qzgl_raster_content_key, "pp");
QZ_HOSTFN(qzgl_raster_content_reset, "v");
