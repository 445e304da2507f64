// The raster table and the device's raster standard functions. Engine rasters live in guest
// memory where game code reads and writes them; their GL side (texture, pixel block, target and
// bookkeeping) lives here, keyed by the raster's guest address.
#include "platform/gl/raster_table.h"

#include <cstdio>
#include <cstring>

#include "platform/gl/camera_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/raster_upload.h"
#include "platform/gl/renderer_services.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/guestlib/heap.h"
#include "platform/qzcontent_source.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_raster.h"

namespace {

QzglRasterRecord sTable[kQzglRasterSlots];
uint32_t sLive = 0, sDeleted = 0;

// Mended: no pixel block above this size (the whole guest block); stride times height is
// worked out in 64 bits, so a huge raster fails like an unsupported format instead of wrapping.
constexpr uint64_t kMaxBlockBytes = kGuestBlockSize;
constexpr uint32_t kRenderStateSlots = 29;

uint32_t home(GuestAddress key) { return ((key >> 4) * 0x9E3779B1u) >> 20; }
GuestAddress key_of(const void* raster) { return qz_h2g(raster); }
SgRaster* R(void* p) { return static_cast<SgRaster*>(p); }
uint8_t type_of(const SgRaster* r) { return r->type & 7; }

void make_deleted(QzglRasterRecord* rec) {
  rec->state = kQzglRecordDeleted;
  rec->borrowed = 0;
  rec->lent_block = nullptr;
  rec->raster = nullptr;
  rec->pixels = nullptr;
  rec->texture = 0;
  rec->block_bytes = 0;
  rec->palette_block = 0;
  --sLive;
  ++sDeleted;
}

// Mended: deleted records were never reclaimed, so lookups slowed down to full-table scans once
// the game had made and destroyed enough rasters; past a quarter of the table it is rebuilt.
void rebuild_if_needed() {
  if (sDeleted <= kQzglRasterSlots / 4) return;
  static QzglRasterRecord live[kQzglRasterSlots];
  uint32_t n = 0;
  for (QzglRasterRecord& r : sTable)
    if (r.state == kQzglRecordLive) live[n++] = r;
  memset(sTable, 0, sizeof sTable);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t at = home(key_of(live[i].raster));
    while (sTable[at].state != kQzglRecordEmpty) at = (at + 1) & (kQzglRasterSlots - 1);
    sTable[at] = live[i];
  }
  sDeleted = 0;
}

void free_guest(GuestAddress a) {
  if (a) qzpc_heap_free(qz_g2h(a));
}

// A zeroed pixel block from the port heap, or null.
uint8_t* new_block(uint64_t bytes) {
  if (!bytes || bytes > kMaxBlockBytes) return nullptr;
  return static_cast<uint8_t*>(qzpc_heap_calloc(1, size_t(bytes)));
}

// Gives up a record's hold on its pixel block: the block it owns, or the parent's block its
// window borrows. The block is freed once no other live record owns it or borrows from it.
void release_block(QzglRasterRecord* rec) {
  uint8_t* block = rec->borrowed ? rec->lent_block : rec->pixels;
  rec->lent_block = nullptr;
  if (!block) return;
  for (const QzglRasterRecord& other : sTable) {
    if (&other == rec || other.state != kQzglRecordLive) continue;
    if (other.borrowed ? other.lent_block == block : other.pixels == block) return;
  }
  qzpc_heap_free(block);
}

bool uploads(const SgRaster* r) {
  const uint8_t t = type_of(r);
  return (t & 3) == 0 || t == kQzglRasterCameraTexture;
}

int unlock_upload(SgRaster* r) {
  QzglRasterRecord* rec = qzgl_raster_find(r);
  if (!rec || !rec->pixels || !uploads(r)) return 1;
  return qzgl_raster_upload(rec);
}

}  // namespace

QzglRasterRecord* qzgl_raster_find(const void* raster) {
  if (!raster) return nullptr;
  const GuestAddress key = key_of(raster);
  uint32_t at = home(key);
  for (uint32_t i = 0; i < kQzglRasterSlots; ++i, at = (at + 1) & (kQzglRasterSlots - 1)) {
    QzglRasterRecord& r = sTable[at];
    if (r.state == kQzglRecordLive && r.raster == raster) return &r;
    if (r.state == kQzglRecordEmpty) return nullptr;
  }
  return nullptr;
}

QzglRasterRecord* qzgl_raster_claim(void* raster) {
  if (!raster) return nullptr;
  const GuestAddress key = key_of(raster);
  uint32_t at = home(key);
  QzglRasterRecord* free_slot = nullptr;
  for (uint32_t i = 0; i < kQzglRasterSlots; ++i, at = (at + 1) & (kQzglRasterSlots - 1)) {
    QzglRasterRecord& r = sTable[at];
    if (r.state == kQzglRecordLive) {
      if (r.raster == raster) return &r;
      continue;
    }
    if (!free_slot) free_slot = &r;
    if (r.state == kQzglRecordEmpty) break;
  }
  if (!free_slot) return nullptr;
  if (free_slot->state == kQzglRecordDeleted) --sDeleted;
  *free_slot = QzglRasterRecord{};
  free_slot->state = kQzglRecordLive;
  free_slot->raster = R(raster);
  ++sLive;
  return free_slot;
}

void qzgl_raster_mark_console_layout(const void* raster, int on) {
  if (QzglRasterRecord* rec = qzgl_raster_find(raster)) rec->console_layout = on ? 1 : 0;
}

int qzonly_func_003f7a60(const void* raster) { return qzgl_raster_find(raster) ? 1 : 0; }
QZ_HOSTFN(qzonly_func_003f7a60, "ip");

void qzgl_raster_for_each_live(void (*fn)(QzglRasterRecord*)) {
  for (QzglRasterRecord& r : sTable)
    if (r.state == kQzglRecordLive) fn(&r);
}

uint32_t qzgl_raster_live_count() { return sLive; }
uint32_t qzgl_raster_deleted_count() { return sDeleted; }
void qzgl_raster_table_reset() {
  memset(sTable, 0, sizeof sTable);
  sLive = sDeleted = 0;
}

uint32_t qzgl_raster_format_code(uint8_t format) {
  const uint32_t f = format & 0x7F;
  if (f >= 0x40) return kQzglFormatPal4;
  if (f >= 0x20) return kQzglFormatPal8;
  if (f >= 1 && f <= 6) return f << 8;
  return 0;
}

uint64_t qzgl_raster_row_bytes(uint32_t code, int64_t width) {
  if (width < 0) return 0;
  const uint64_t w = uint64_t(width);
  switch (code) {
    case kQzglFormat1555: case kQzglFormat565: case kQzglFormat4444: return w * 2;
    case kQzglFormatLum8: case kQzglFormatPal8: return w;
    case kQzglFormat8888: return w * 4;
    case kQzglFormat888: return w * 3;
    case kQzglFormatPal4: return (w + 1) / 2;
    default: return 0;
  }
}

int func_004db350(void*, void* raster, int32_t flags) {
  SgRaster* r = R(raster);
  if (!r || r->width <= 0 || r->height <= 0) return 0;
  const uint32_t ext = qz_guest_read32(engine_words::kDriverRasterOffset);
  if (ext >= 1 && ext <= 1023) memset(reinterpret_cast<uint8_t*>(r) + ext, 0, kQzglRasterExtensionBytes);
  r->type = uint8_t(flags & 7);
  r->format = (flags & 0x7F00) ? uint8_t(flags >> 8) : 5;
  const uint32_t code = qzgl_raster_format_code(r->format);
  const uint32_t shown = code ? code : (r->format & 0x7Fu) << 8;
  const uint64_t stride = qzgl_raster_row_bytes(code, r->width);
  if (!stride) {
    fprintf(stderr, "qzgl: RASTERCREATE: unsupported format 0x%04x\n", shown);
    return 0;
  }
  const uint64_t bytes = stride * uint64_t(r->height);
  if (stride > 0x7FFFFFFF || bytes > kMaxBlockBytes) {
    fprintf(stderr, "qzgl: RASTERCREATE: %dx%d raster of format 0x%04x is too large\n", r->width, r->height, code);
    return 0;
  }
  r->stride = int32_t(stride);
  r->pixels = 0;
  GuestAddress own_palette = 0;
  if ((code == kQzglFormatPal8 || code == kQzglFormatPal4) && !r->palette) {
    void* pal = qzpc_heap_calloc(code == kQzglFormatPal8 ? 256 : 16, 4);
    // Mended: a failed palette allocation fails the create instead of leaving a palettised
    // raster without a palette.
    if (!pal) return 0;
    own_palette = qz_h2g(pal);
    r->palette = own_palette;
  }
  auto fail = [&]() {
    // Mended: the palette allocated here is freed on every later failure.
    if (own_palette) {
      free_guest(own_palette);
      r->palette = 0;
    }
    return 0;
  };
  QzglRasterRecord* rec = qzgl_raster_claim(r);
  if (!rec) {
    fprintf(stderr, "qzgl: raster table full (%u slots)\n", kQzglRasterSlots);
    return fail();
  }
  rec->palette_block = own_palette;
  const uint8_t type = type_of(r);
  if (type == kQzglRasterZBuffer || type == kQzglRasterCamera || (r->flags & kSgRasterNoStorage)) return 1;
  rec->pixels = new_block(bytes);
  if (!rec->pixels) {
    make_deleted(rec);
    return fail();
  }
  rec->block_bytes = bytes;
  return 1;
}
QZ_NATIVE(0x4db350, func_004db350, "ippi");

int func_004dd2e0(void*, void* raster, int32_t) {
  SgRaster* r = R(raster);
  if (!r) return 0;
  QzglRasterRecord* rec = qzgl_raster_find(r);
  // Mended: the frame rasters are the driver's own (the driver words name them, their records
  // are not engine allocations); destroying them is refused.
  if (rec && rec->frame_index) {
    fprintf(stderr, "qzgl: raster destroy of frame raster %u refused\n", rec->frame_index);
    return 0;
  }
  qzgl_camera_target_release(r);
  GuestAddress own_palette = 0;
  if (rec) {
    qz_content_raster_free(rec->content);
    rec->content = nullptr;
    rec->content_origin = 0;
    if (rec->texture) {
      qzgl_im2d_flush();
      qzgl_glDeleteTextures(1, &rec->texture);
    }
    release_block(rec);
    own_palette = rec->palette_block;
    make_deleted(rec);
  }
  // Mended: only the palette block allocated at create is freed, not whatever game code left in
  // the palette field.
  free_guest(own_palette);
  r->pixels = 0;
  r->palette = 0;
  rebuild_if_needed();
  return 1;
}
QZ_NATIVE(0x4dd2e0, func_004dd2e0, "ippi");

int func_004dcea0(void* sub, void* parent, int32_t) {
  SgRaster* s = R(sub);
  SgRaster* p = R(parent);
  if (!s || !p || type_of(s) != kQzglRasterCameraTexture || type_of(p) != kQzglRasterCamera) return 0;
  const uint32_t code = qzgl_raster_format_code(p->format);
  if (!code || code == kQzglFormatPal8 || code == kQzglFormatPal4) return 0;
  int64_t off[2] = {s->offsetX, s->offsetY};
  const int64_t size[2] = {s->width, s->height}, psize[2] = {p->width, p->height};
  for (int a = 0; a < 2; ++a) {
    const int64_t over = size[a] + off[a] - psize[a];
    if (over > 0 && over < off[a]) off[a] -= over;
  }
  for (int a = 0; a < 2; ++a)
    if (size[a] + off[a] > psize[a] || off[a] < 0) return 0;
  const int64_t byte_x = int64_t(qzgl_raster_row_bytes(code, off[0]));
  QzglRasterRecord* prec = qzgl_raster_find(p);
  QzglRasterRecord* srec = qzgl_raster_claim(s);
  if (!srec) return 0;
  constexpr uint8_t kOriginFramebuffer = 4;
  qzgl_raster_content_exclude(s, kOriginFramebuffer);
  srec->content_origin = kOriginFramebuffer;
  if (prec) {
    qzgl_raster_content_exclude(p, kOriginFramebuffer);
    prec->content_origin = kOriginFramebuffer;
  }
  s->parent = qz_h2g(p);
  s->offsetX = int16_t(off[0]);
  s->offsetY = int16_t(off[1]);
  s->format = p->format;
  s->depth = p->depth;
  s->stride = p->stride;
  const int64_t stride = p->stride;
  const uint64_t row = qzgl_raster_row_bytes(code, s->width);
  if (prec && prec->pixels) {
    // Mended: the window must lie inside the parent's block, whatever the parent's stride says.
    const int64_t start = stride * off[1] + byte_x;
    const int64_t need = s->height > 0 ? (int64_t(s->height) - 1) * stride + int64_t(row) : 0;
    if (stride < 0 || start < 0 || uint64_t(start + need) > prec->block_bytes) return 0;
    uint8_t* const block = prec->borrowed ? prec->lent_block : prec->pixels;
    release_block(srec);
    srec->pixels = prec->pixels + start;
    srec->block_bytes = prec->block_bytes - uint64_t(start);
    srec->borrowed = 1;
    srec->lent_block = block;
  } else {
    const uint64_t bytes = stride > 0 && s->height > 0 ? uint64_t(stride) * uint64_t(s->height) : 0;
    // Mended: an owned block of another size (made for an older stride or height) is replaced.
    const bool keep = srec->pixels && !srec->borrowed && srec->block_bytes == bytes;
    if (!keep) {
      release_block(srec);
      srec->pixels = new_block(bytes);
      srec->borrowed = 0;
      srec->block_bytes = srec->pixels ? bytes : 0;
      if (!srec->pixels) {
        make_deleted(srec);
        return 0;
      }
    }
  }
  s->pixels = qz_h2g(srec->pixels);
  return 1;
}
QZ_NATIVE(0x4dcea0, func_004dcea0, "ippi");

int func_004de0a0(void* out, void* raster, int32_t flags) {
  if (flags >= 256 || flags < 0 || !raster || !out) return 0;
  SgRaster* r = R(raster);
  QzglRasterRecord* rec = qzgl_raster_find(r);
  if (!rec || !rec->pixels) return 0;
  const GuestAddress pixels = qz_h2g(rec->pixels);
  r->pixels = pixels;
  memcpy(out, &pixels, 4);
  return 1;
}
QZ_NATIVE(0x4de0a0, func_004de0a0, "ippi");

int func_004dece0(void*, void* raster, int32_t) {
  if (!raster) return 1;
  R(raster)->pixels = 0;
  return unlock_upload(R(raster));
}
QZ_NATIVE(0x4dece0, func_004dece0, "ippi");

int func_004def10(void* out, void* raster, int32_t) {
  if (!out || !raster || !R(raster)->palette) return 0;
  memcpy(out, &R(raster)->palette, 4);
  return 1;
}
QZ_NATIVE(0x4def10, func_004def10, "ippi");

int func_004defd0(void*, void* raster, int32_t) { return raster ? unlock_upload(R(raster)) : 1; }
QZ_NATIVE(0x4defd0, func_004defd0, "ippi");

int func_004df0e0(void* out, void*, int32_t) {
  if (!out) return 0;
  const int32_t one = 1;
  memcpy(out, &one, 4);
  return 1;
}
QZ_NATIVE(0x4df0e0, func_004df0e0, "ippi");

int func_004d78b0(int32_t index, uint32_t* out) {
  // Mended: compared unsigned, so a negative index is refused like one above 28.
  if (uint32_t(index) >= kRenderStateSlots || !out) return 0;
  *out = qzgl_render_state(uint32_t(index));
  return 1;
}
QZ_NATIVE(0x4d78b0, func_004d78b0, "iip");
