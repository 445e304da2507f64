// Panel texture service: TMX images into engine rasters, texture sets of images and frames, and
// the 2D quads filled from them. Sums and quotients follow the console float rules.
#include "Main/Battle/Panel/bp_tex.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "Kernel/accessors.h"
#include "Kernel/process.h"
#include "platform/gl/raster_table.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_memory.h"
#include "sg/sg_raster.h"

namespace {

constexpr const char* kSource = "bp_tex";
// Size given by the entry points that receive only a pointer and so don't know how long their data
// is; the length checks then compare against the largest 32-bit value.
constexpr uint32_t kUnbounded = 0xFFFFFFFFu;

// These adapters give the engine's raster functions the plain void pointer signatures of
// BpTexRasterCalls and cast back to SgRaster where the engine needs it.
void* engine_create(int32_t w, int32_t h, int32_t depth, int32_t flags) { return qzsg_SgRasterCreate(w, h, depth, flags); }
int engine_destroy(void* r) { return qzsg_SgRasterDestroy(r); }
void* engine_lock(void* r, uint32_t level, int32_t mode) { return qzsg_SgRasterLock(static_cast<SgRaster*>(r), level, mode); }
void engine_unlock(void* r) { qzsg_SgRasterUnlock(static_cast<SgRaster*>(r)); }
void* engine_lock_palette(void* r, int32_t mode) { return qzsg_SgRasterLockPalette(static_cast<SgRaster*>(r), mode); }
void engine_unlock_palette(void* r) { qzsg_SgRasterUnlockPalette(static_cast<SgRaster*>(r)); }

constexpr BpTexRasterCalls kEngineCalls = {engine_create, engine_destroy, engine_lock,
                                           engine_unlock, engine_lock_palette, engine_unlock_palette};
// Starts at the engine's table, and bpTexUseRasterCalls turns null back into it, so the calls
// below use it without a null check.
const BpTexRasterCalls* sCalls = &kEngineCalls;

// Copied bytewise because offsets taken from the image data need not be aligned for a direct
// 16-bit or 32-bit load.
uint16_t rd16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
uint32_t rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The raster of a record made by the create call; its width, height and stride words.
const SgRaster* raster_record(const void* r) { return static_cast<const SgRaster*>(r); }

// What a TMX pixel format asks of the raster. When copies is false the raster is still created,
// but neither palette nor pixels are filled in.
struct Format {
  int32_t depth;
  int32_t flags;
  uint32_t palette_bytes;  // one palette; 0 for direct colour
  bool copies;
};

// Palettes hold four bytes per entry: 256 entries make 1024 bytes at 8 bits, 16 entries make 64
// bytes at 4 bits. Unsupported formats raise the assertion hook and, if it returns, carry on with
// copies false.
Format format_of(uint8_t f) {
  switch (f) {
    case 0: return {32, 0x504, 0, true};
    case 1: return {24, 0x604, 0, true};
    case 19:
    case 27: return {8, 0x2504, 1024, true};
    case 20:
    case 36:
    case 44: return {4, 0x4504, 64, true};
    case 2:
    case 10:
      Q_Assert(kSource, 0);  // 16-bit colour is not supported
      return {16, 4, 0, false};
    default:
      Q_Assert(kSource, 0);
      Q_Assert(kSource, 0);
      return {0, 4, 0, false};
  }
}

// Bytes of one row of pixels as the image stores them.
uint64_t row_bytes(int32_t depth, uint32_t width) {
  // At 4 bits the width is rounded down to whole groups of 8 pixels, each 4 bytes: a width of 64
  // gives 32 bytes, a width of 20 gives 8. An unknown depth gives 0.
  switch (depth) {
    case 4: return uint64_t{width / 8} * 4;  // rows narrower than 8 pixels copy nothing
    case 8: return width;
    case 24: return uint64_t{width} * 3;
    case 32: return uint64_t{width} * 4;
    default: return 0;
  }
}

float color_float(uint8_t c) { return static_cast<float>(c); }

// Vertices run clockwise from the top left: 0 top-left, 1 top-right, 2 bottom-right, 3
// bottom-left. The position and colour setters rely on the same order.
void set_uv(BpQuad* q, float l, float t, float r, float b) {
  q->v[0].u = l;
  q->v[0].v = t;
  q->v[1].u = r;
  q->v[1].v = t;
  q->v[2].u = r;
  q->v[2].v = b;
  q->v[3].u = l;
  q->v[3].v = b;
}

// Reciprocal of the near plane distance, so a near plane at 10 gives 0.1; without a main camera it
// is 0.
float camera_rhw() {
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  return camera ? qzpc_ee_div(1.0f, camera->nearPlane) : 0.0f;
}

// Puts the whole quad at one depth. The screen Z is read from guest memory on each call, so a
// later change there doesn't reach quads that are already filled.
void set_depths(BpQuad* q) {
  float z;
  std::memcpy(&z, qz_g2h(kBpNearScreenZ), 4);
  const float rhw = camera_rhw();
  for (BpVertex& v : q->v) {
    v.z = z;
    v.recipZ = rhw;
  }
}

// Takes four bytes in the order red, green, blue, alpha and keeps their 0..255 scale; nothing is
// normalised to 1.
void set_vertex_color(BpVertex& v, const uint8_t* c) {
  v.r = color_float(c[0]);
  v.g = color_float(c[1]);
  v.b = color_float(c[2]);
  v.a = color_float(c[3]);
}

// The frame's raster's width and height as floats (0 when the raster is missing).
bool raster_size(const BpTexFrame* f, float* w, float* h) {
  const void* r = bpTexGetFrameRaster(f);
  // On false, w and h are left as the caller set them, so callers must check the result or preset
  // the values.
  if (!r) return false;
  *w = static_cast<float>(raster_record(r)->width);
  *h = static_cast<float>(raster_record(r)->height);
  return true;
}

}  // namespace

// Only the pointer is kept, so the table must outlive its use. A raster should be destroyed
// through the same table that created it.
void bpTexUseRasterCalls(const BpTexRasterCalls* calls) { sCalls = calls ? calls : &kEngineCalls; }

// ---- Rasters and sets ----

void* bp_tex_create_tmx_raster(const void* image, uint32_t size) {
  const auto* p = static_cast<const uint8_t*>(image);
  // Mend: a member shorter than the TMX header makes no raster (the console read past it).
  if (!p || size < kBpTmxHeaderSize) return nullptr;
  const uint32_t width = rd16(p + kBpTmxWidth);
  const uint32_t height = rd16(p + kBpTmxHeight);
  const Format f = format_of(p[kBpTmxFormat]);
  void* raster = sCalls->create(static_cast<int32_t>(width), static_cast<int32_t>(height), f.depth, f.flags);
  // An unsupported format ends here with the raster as the create call left it; a failed create
  // gives null.
  if (!raster || !f.copies) return raster;
  // An image may carry several palettes. Only the first is loaded, but all of them count towards
  // where the pixels begin.
  const uint64_t palettes = uint64_t{p[kBpTmxPaletteCount]} * f.palette_bytes;
  const uint64_t row = row_bytes(f.depth, width);
  // Computed in 64 bits because 65535 x 65535 pixels of 4 bytes pass the 32-bit range. The check
  // below also tests one palette on its own: an indexed image with a palette count of 0 adds
  // nothing to this sum, yet the copy would still read a palette.
  const uint64_t need = kBpTmxHeaderSize + palettes + row * height;
  // Mend: an image whose palette and pixels reach past its member copies nothing (as an
  // unsupported format), rather than reading beyond the archive.
  if (need > size || kBpTmxHeaderSize + f.palette_bytes > size) {
    std::fprintf(stderr, "jqpc: battle panel: a TMX image of %u bytes is too short for its %ux%u pixels; none are copied\n",
                 size, width, height);
    // The raster already exists at this point and is returned unfilled, so the caller still owns
    // something to destroy.
    return raster;
  }
  if (f.palette_bytes) {
    // Unlocked only if the lock succeeded. A failed palette lock doesn't stop the pixel copy that
    // follows.
    if (auto* pal = static_cast<uint8_t*>(sCalls->lock_palette(raster, 1))) {
      std::memcpy(pal, p + kBpTmxHeaderSize, f.palette_bytes);
      sCalls->unlock_palette(raster);
    }
  }
  const uint8_t* src = p + kBpTmxHeaderSize + palettes;
  if (auto* dst = static_cast<uint8_t*>(sCalls->lock(raster, 0, 1))) {
    const int32_t stride = raster_record(raster)->stride;
    // Without a positive stride, rows are taken to be packed one after another.
    const uint64_t step = stride > 0 ? static_cast<uint64_t>(stride) : row;
    // Rows go to the raster's own stride; a row wider than it is cut to the stride.
    const uint64_t copy = row < step ? row : step;
    // A row size of 0, such as a 4-bit image under 8 pixels wide, skips the loop, but the raster
    // is still marked and unlocked.
    for (uint32_t y = 0; y < height && copy; ++y) std::memcpy(dst + y * step, src + y * row, copy);
    // Linux adaptation: the GL device is told that these pixels are in the console layouts
    // (32-bit alpha 0..128), so that the upload at the unlock reads them as such.
    qzgl_raster_mark_console_layout(raster, 1);
    sCalls->unlock(raster);
  }
  return raster;
}

void* bpTexCreateTmxRaster(const void* image) { return bp_tex_create_tmx_raster(image, kUnbounded); }
QZ_HOSTFN(bpTexCreateTmxRaster, "pp");

// Works in two passes: the first checks every table entry and record offset, the second allocates
// and builds, so a refusal leaves nothing to undo. The result is one block holding the set header,
// then the frames, then the table of raster addresses.
BpTexSet* bp_tex_build_set(const void* source, uint32_t size) {
  const auto* p = static_cast<const uint8_t*>(source);
  if (!p) return nullptr;
  // Mend: every table entry and record is checked to lie inside the member before anything is
  // built; the console trusted the offsets.
  auto refuse = [&](const char* what) -> BpTexSet* {
    std::fprintf(stderr, "jqpc: battle panel: a texture set's %s reaches past its %u bytes; no set is made\n", what,
                 size);
    return nullptr;
  };
  // The header fields read below end at byte 32: two 16-bit counts at 20 and 22, two 32-bit table
  // offsets at 24 and 28.
  if (size < 32) return refuse("header");
  const uint32_t n = rd16(p + 20);
  const uint32_t frames = rd16(p + 22);
  const int32_t image_table = static_cast<int32_t>(rd32(p + 24));
  const int32_t frame_table = static_cast<int32_t>(rd32(p + 28));
  // Table entries are 8 bytes with the record's offset in their second word: entry 2 of a table at
  // 64 is read at 64 + 4 + 16 = 84. The sum is 64-bit so that a large offset cannot wrap past the
  // check.
  auto entry = [&](int32_t table, uint32_t i, int64_t* at) {
    const int64_t e = int64_t{table} + 4 + 8 * int64_t{i};
    if (table < 0 || e + 4 > size) return false;
    *at = static_cast<int32_t>(rd32(p + e));
    return true;
  };
  for (uint32_t i = 0; i < n; ++i) {
    int64_t at;
    // Offsets are signed, so a negative one is refused too. Only the image's header is checked
    // here; its palette and pixels are checked when the raster is made.
    if (!entry(image_table, i, &at) || at < 0 || at + kBpTmxHeaderSize > size) return refuse("image table");
  }
  for (uint32_t j = 0; j < frames; ++j) {
    int64_t at;
    // 116 is the end of the last field read from a frame record: four colour words starting at
    // 100.
    if (!entry(frame_table, j, &at) || at < 0 || at + 116 > size) return refuse("frame table");
  }
  const uint32_t bytes = sizeof(BpTexSet) + sizeof(BpTexFrame) * frames + 4 * n;
  auto* set = static_cast<BpTexSet*>(sg_malloc(bytes, kBpTexAllocHint));
  if (!set) return nullptr;  // Mend: no memory, no set (the console wrote through the null block)
  // The set and its frames link to each other by guest address, not host pointer, so each link is
  // converted before use.
  const GuestAddress g = qz_h2g(set);
  set->frames = g + sizeof(BpTexSet);
  set->rasters = set->frames + sizeof(BpTexFrame) * frames;
  set->rasterCount = n;
  set->frameCount = frames;
  auto* rasters = static_cast<uint8_t*>(qz_g2h(set->rasters));
  for (uint32_t i = 0; i < n; ++i) {
    int64_t at = 0;
    // The result can be ignored because the first pass already accepted this same entry.
    entry(image_table, i, &at);
    // The image gets only the bytes from its own start to the end of the member, so its length
    // check is relative to itself.
    void* r = bp_tex_create_tmx_raster(p + at, static_cast<uint32_t>(size - at));
    // An image without a raster keeps a 0 in its place, so the raster indexes of the frames still
    // match the table.
    const GuestAddress ra = r ? qz_h2g(r) : 0;
    std::memcpy(rasters + 4 * i, &ra, 4);
  }
  auto* out = qz_guest_ptr<BpTexFrame>(set->frames);
  for (uint32_t j = 0; j < frames; ++j) {
    int64_t at = 0;
    entry(frame_table, j, &at);
    const uint8_t* rec = p + at;
    BpTexFrame& f = out[j];
    f.set = g;
    // Stored as read; bpTexGetFrameRaster compares it with the raster count on each use.
    f.rasterIndex = rd32(rec + 20);
    f.flags = rd32(rec + 24);
    const auto left = static_cast<int32_t>(rd32(rec + 84)), top = static_cast<int32_t>(rd32(rec + 88));
    const auto right = static_cast<int32_t>(rd32(rec + 92)), bottom = static_cast<int32_t>(rd32(rec + 96));
    // Subtracted as unsigned so that extreme edges wrap instead of overflowing a signed value.
    // Edges 16 and 48 give a width of 32.
    f.width = static_cast<int32_t>(static_cast<uint32_t>(right) - static_cast<uint32_t>(left));
    f.height = static_cast<int32_t>(static_cast<uint32_t>(bottom) - static_cast<uint32_t>(top));
    f.x = left;
    f.y = top;
    for (int c = 0; c < 4; ++c) {
      const uint32_t word = rd32(rec + 100 + 4 * c);
      for (int k = 0; k < 4; ++k) {
        // The first component sits in the top byte of the word. Components are scaled from 0..128
        // to 0..255: 128 gives 32640 >> 7 = 255, and 64 gives 127.
        const uint32_t comp = (word >> (24 - 8 * k)) & 0xFF;
        f.colors[c][k] = static_cast<uint8_t>((comp * 255) >> 7);
      }
    }
  }
  return set;
}

BpTexSet* bpTex0021c9f0(const void* source) { return bp_tex_build_set(source, kUnbounded); }
QZ_NATIVE(0x21C9F0, bpTex0021c9f0, "pp");

// Rasters go first because their table lies inside the block that sg_free releases. Frame pointers
// obtained from bpTexGetFrame are invalid afterwards.
void func_0021cc20(BpTexSet* set) {
  if (!set) return;
  const auto* rasters = static_cast<const uint8_t*>(qz_g2h(set->rasters));
  for (uint32_t i = 0; i < set->rasterCount; ++i) {
    const GuestAddress r = rd32(rasters + 4 * i);
    if (r) sCalls->destroy(qz_g2h(r));  // Mend: a raster that was never made is not destroyed
  }
  sg_free(set);
}
QZ_NATIVE(0x21CC20, func_0021cc20, "vp");

// ---- Frames ----

BpTexFrame* bpTexGetFrame(BpTexSet* set, int32_t index) {
  if (!set) return nullptr;
  // The index must lie between 0 and frameCount - 1. The frame returned belongs to the set and
  // must not be freed by itself.
  return qz_guest_ptr<BpTexFrame>(set->frames) + index;
}
QZ_HOSTFN(bpTexGetFrame, "ppi");

void* bpTexGetFrameRaster(const BpTexFrame* frame) {
  // Null covers a missing frame, a frame without a set, an index outside the table and an image
  // whose raster could not be made.
  if (!frame || !frame->set) return nullptr;
  const auto* set = qz_guest_ptr<BpTexSet>(frame->set);
  // Mend: a raster index past the set's table gives no raster (the console read past the table).
  if (frame->rasterIndex >= set->rasterCount) return nullptr;
  const GuestAddress r = rd32(static_cast<const uint8_t*>(qz_g2h(set->rasters)) + 4 * frame->rasterIndex);
  return r ? qz_g2h(r) : nullptr;
}
QZ_HOSTFN(bpTexGetFrameRaster, "pp");

// Mode -1 matches none of the edge cases, so the full frame is used.
void bpTexGetFrameUv(const BpTexFrame* f, BpUvRect* out) { func_0021cec0(f, out, -1); }
QZ_HOSTFN(bpTexGetFrameUv, "vpp");

void func_0021cec0(const BpTexFrame* f, BpUvRect* out, int32_t mode) {
  float w = 0, h = 0;
  // Without a raster, out is not written; the quad setters therefore start from a zeroed
  // rectangle.
  if (!f || !out || !raster_size(f, &w, &h)) return;
  const float L = static_cast<float>(f->x), T = static_cast<float>(f->y);
  const float R = static_cast<float>(f->x + f->width), B = static_cast<float>(f->y + f->height);
  const bool mx = f->flags & 1, my = f->flags & 2;
  // Which edge a one-texel column or row is taken from: 0 full, 1 right/bottom, 2 left/top.
  int hsel = 0, vsel = 0;
  // Modes 0 to 3 pick the top, right, bottom and left edge; 4 to 7 pick the top-right,
  // bottom-right, bottom-left and top-left corner texel. An edge leaves the other axis at full
  // length.
  switch (mode) {
    case 0: vsel = 2; break;
    case 1: hsel = 1; break;
    case 2: vsel = 1; break;
    case 3: hsel = 2; break;
    case 4: hsel = 1, vsel = 2; break;
    case 5: hsel = 1, vsel = 1; break;
    case 6: hsel = 2, vsel = 1; break;
    case 7: hsel = 2, vsel = 2; break;
    default: break;
  }
  // Under a mirror bit the column of one edge comes from the mirrored edge of the image.
  if (mx && hsel) hsel = 3 - hsel;
  // 3 - x exchanges 1 and 2, so bottom becomes top and the reverse.
  if (my && vsel) vsel = 3 - vsel;
  float l = L, r = R, t = T, b = B;
  // For a frame at x 32 with width 16, the right edge spans 47 to 48; on a raster 128 wide that is
  // 0.3671875 to 0.375.
  if (hsel == 1) l = qzpc_ee_sub(R, 1.0f);
  if (hsel == 2) r = qzpc_ee_add(L, 1.0f);
  if (vsel == 1) t = qzpc_ee_sub(B, 1.0f);
  if (vsel == 2) b = qzpc_ee_add(T, 1.0f);
  float lu = qzpc_ee_div(l, w), ru = qzpc_ee_div(r, w);
  float tv = qzpc_ee_div(t, h), bv = qzpc_ee_div(b, h);
  // Mirroring exchanges the texture coordinates and not the vertices, so the quad keeps its corner
  // order and only the image flips.
  if (mx) std::swap(lu, ru);
  if (my) std::swap(tv, bv);
  *out = {lu, tv, ru, bv};
}
QZ_NATIVE(0x21CEC0, func_0021cec0, "vppi");

// ---- Quads ----

void bpTexSetQuadFrame(BpQuad* q, const BpTexFrame* f) {
  // Positions are left alone, so the rectangle can be set before or after. A frame without a
  // raster gives zero texture coordinates, while depth and colours are still filled.
  if (!q || !f) return;
  BpUvRect uv{};
  bpTexGetFrameUv(f, &uv);
  set_uv(q, uv.left, uv.top, uv.right, uv.bottom);
  set_depths(q);
  for (int i = 0; i < 4; ++i) set_vertex_color(q->v[i], f->colors[i]);
}
QZ_HOSTFN(bpTexSetQuadFrame, "vpp");

void func_0021e380(BpQuad* q, const BpTexFrame* f, int32_t mode) {
  if (!q || !f) return;
  BpUvRect uv{};
  func_0021cec0(f, &uv, mode);
  set_uv(q, uv.left, uv.top, uv.right, uv.bottom);
  set_depths(q);
  // Corner colour indexes: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
  static const int kColors[8][4] = {{0, 1, 1, 0}, {1, 1, 2, 2}, {3, 2, 2, 3}, {0, 0, 3, 3},
                                    {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {0, 0, 0, 0}};
  // Each row gives the frame colours for vertices 0 to 3. Mode 1 reads {1, 1, 2, 2}, which spreads
  // the right edge's two colours across the whole quad, matching its one-texel column. A mode
  // outside 0..7 uses row 0.
  const int* c = kColors[mode >= 0 && mode < 8 ? mode : 0];
  for (int i = 0; i < 4; ++i) set_vertex_color(q->v[i], f->colors[c[i]]);
}
QZ_NATIVE(0x21E380, func_0021e380, "vppi");

// Turns position and size into corners: x 10 with width 100 puts the right edge at 110.
void bpTexSetQuadRect(BpQuad* q, const BpRect* r) {
  const float right = qzpc_ee_add(r->x, r->w), bottom = qzpc_ee_add(r->y, r->h);
  const BpPoint c[4] = {{r->x, r->y}, {right, r->y}, {right, bottom}, {r->x, bottom}};
  bpTexSetQuadCorners(q, c);
}
QZ_HOSTFN(bpTexSetQuadRect, "vpp");

void bpTexSetQuadCorners(BpQuad* q, const BpPoint* c) {
  for (int i = 0; i < 4; ++i) {
    q->v[i].x = c[i].x;
    q->v[i].y = c[i].y;
  }
}
QZ_HOSTFN(bpTexSetQuadCorners, "vpp");

// Builds the quad around the origin, turns it by the angle derived from dir, then moves it to
// centre; turning before moving makes it rotate about its own middle. Both components of dir are
// divided by its length, so dir must not be zero.
void func_0021e170(BpQuad* q, const BpPoint* centre, const BpPoint* dir, const BpPoint* size) {
  const float len = func_0052c398(qzpc_ee_add(dir->x * dir->x, dir->y * dir->y));
  const float dx = qzpc_ee_div(dir->x, len), dy = qzpc_ee_div(dir->y, len);
  const float a = func_0052ea18(dx, -dy);
  const float cs = func_0052e6d8(a), sn = func_0052e878(a);
  // Half sizes, so a size of 40 by 20 puts the unturned corners at 20 and 10 either side of the
  // centre.
  const float hw = qzpc_ee_div(size->x, 2.0f), hh = qzpc_ee_div(size->y, 2.0f);
  const BpPoint local[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  BpPoint out[4];
  for (int i = 0; i < 4; ++i) {
    const float x = local[i].x, y = local[i].y;
    out[i].x = qzpc_ee_add(qzpc_ee_sub(x * cs, y * sn), centre->x);
    out[i].y = qzpc_ee_add(qzpc_ee_add(x * sn, y * cs), centre->y);
  }
  bpTexSetQuadCorners(q, out);
}
QZ_NATIVE(0x21E170, func_0021e170, "vpppp");

void bpTexSetQuadColor(BpQuad* q, const uint8_t* rgba) {
  for (BpVertex& v : q->v) set_vertex_color(v, rgba);
}
QZ_HOSTFN(bpTexSetQuadColor, "vpp");

// Expects 16 bytes, four per corner, in vertex order from the top left clockwise.
void bpTexSetQuadCornerColors(BpQuad* q, const uint8_t* colors) {
  for (int i = 0; i < 4; ++i) set_vertex_color(q->v[i], colors + 4 * i);
}
QZ_HOSTFN(bpTexSetQuadCornerColors, "vpp");

// Changes z only and leaves recipZ. Call it after the frame setters, because they overwrite z with
// the near screen depth.
void bpTexSetQuadDepth(BpQuad* q, float z) {
  for (BpVertex& v : q->v) v.z = z;
}
QZ_HOSTFN(bpTexSetQuadDepth, "vpx");

// Sets texture coordinates and recipZ only; z, colours and positions must come from other setters.
void func_0021eae0(BpQuad* q, const BpUvRect* uv) {
  set_uv(q, uv->left, uv->top, uv->right, uv->bottom);
  const float rhw = camera_rhw();
  for (BpVertex& v : q->v) v.recipZ = rhw;
}
QZ_NATIVE(0x21EAE0, func_0021eae0, "vpp");

void func_0021eb80(BpQuad* q, const float* r) {
  set_uv(q, r[0], r[1], qzpc_ee_add(r[0], r[2]), qzpc_ee_add(r[1], r[3]));
  const float rhw = camera_rhw();
  for (BpVertex& v : q->v) v.recipZ = rhw;
}
QZ_NATIVE(0x21EB80, func_0021eb80, "vpp");

// Converts a 16-bit depth value into a distance between the camera planes, with the scale
// reversed: 65535 makes den 65535 * f and gives the near plane, 0 makes it 65535 * n and gives the
// far plane. Without a camera the result is 0.
float func_0021ea00(uint32_t d) {
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  if (!camera) return 0.0f;
  const float n = camera->nearPlane, f = camera->farPlane;
  const float num = 65535.0f * n * f;
  const float den = qzpc_ee_add(65535.0f * f, qzpc_ee_sub(static_cast<float>(d), 65535.0f) * qzpc_ee_sub(f, n));
  return qzpc_ee_div(num, den);
}
QZ_NATIVE(0x21EA00, func_0021ea00, "xi");
