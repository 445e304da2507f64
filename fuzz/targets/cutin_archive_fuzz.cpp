// Fuzzes the cut-in player and its frame drawing over a cut-in archive: byte 0 holds the switches
// (the player requests the archive or is handed it, texture reads that produce nothing, an end
// while a read is in flight, the hold frame kept or cleared, the drawing hidden and drawn at
// once), the rest is the loaded archive placed against the end of guest RAM and parsed as the
// request. The player reads its textures (at most 40, every path a "cutin/shape/" or
// "battle/cutin/" path) and script, is started, and plays up to 30 updates with its drawing (every
// point inside the screen's reach of the 16-bit script, every path and brush the drawing's own);
// then both tasks end: every texture is destroyed and nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/hsfd_async.h"
#include "Presentation/cutin.h"
#include "platform/runtime/ee_float.h"
#include "sg/2d/sgt2d.h"
#include "sg/sg_texture.h"
#include "sg_test_arena.h"

namespace {

constexpr GuestAddress kGameHeap = 0x1800000;  // the task records
constexpr uint32_t kGameHeapSize = 640 * 1024;
constexpr GuestAddress kPaths = 0x1A00000, kBrushes = 0x1A10000;  // stand-in toolkit objects

HCdvdRequest* sArchive = nullptr;
uint8_t sSwitches = 0;
int sReads = 0, sDeferred = 0, sPaths = 0, sBrushes = 0;

HCdvdRequest* archive_request(const char*, int32_t mode) {
  if (mode != 1) abort();
  return sArchive;
}
int32_t loaded(HCdvdRequest*) { return 1; }
int32_t destroy(HCdvdRequest* r) {
  if (r != sArchive) abort();
  return 1;
}
GuestAddress read_texture(int32_t kind, const char* name, const char*, int32_t, void*, void*, int32_t, const char*,
                          void*, void*, const char*, int32_t) {
  if (kind != kHsfdAsyncReadTexture || strnlen(name, kCutInPathBytes) >= kCutInPathBytes) abort();
  if (std::strncmp(name, "cutin/shape/", 12) != 0 && std::strncmp(name, "battle/cutin/", 13) != 0) abort();
  if (strnlen(name, 128) >= 128) return 0;  // as the worker's queue refuses long names
  return 0x100 + GuestAddress(++sReads);
}
// A read finishes at its first poll with a fresh texture, or with none.
GuestAddress take(GuestAddress job, int32_t* done, uint32_t*) {
  *done = 1;
  if (!job || (sSwitches & 0x04)) return 0;
  auto* t = static_cast<SgTexture*>(sgtest::arena_calloc(1, sizeof(SgTexture), 0));
  if (!t) abort();
  return qz_h2g(t);
}
int texture_destroy(void* t) {
  sgtest::arena_free(t);
  return 1;
}
KwlnTask* free_later(GuestAddress job, HCdvdRequest*) {
  if (!job) abort();
  ++sDeferred;
  return nullptr;
}
void cue(int32_t, int32_t, int32_t, int32_t) {}
const CutInPlayerServices kPlayer = {archive_request, loaded, H_Cdvd_ArchiveEntryName, H_Cdvd_ArchiveGetFile,
                                     destroy,         read_texture, take, texture_destroy, free_later, cue};

// The toolkit's stand-ins: every object is one the drawing made, every point within the reach of
// 16-bit coordinates and a truncated offset of at most 1,000.
void check_path(GuestAddress p) {
  if (p < kPaths || p >= kPaths + 0x40u * uint32_t(sPaths) || (p - kPaths) % 0x40) abort();
}
void check_brush(GuestAddress b) {
  if (b < kBrushes || b >= kBrushes + 0x80u * uint32_t(sBrushes) || (b - kBrushes) % 0x80) abort();
}
void check_point(float x, float y) {
  if (!(x > -40000.0f && x < 40000.0f && y > -40000.0f && y < 40000.0f)) abort();
}
void n_state(uint32_t, uint32_t) {}
int n_gs(int32_t, uint32_t) { return 1; }
int n_f(float) { return 1; }
int n_f4(float, float, float, float) { return 1; }
int n_camera(void*) { return 1; }
int n_v() { return 1; }
int n_f2(float, float) { return 1; }
GuestAddress brush_create() {
  if (sBrushes >= kCutInLayers) abort();
  return kBrushes + 0x80u * uint32_t(sBrushes++);
}
int brush_destroy(void* b) {
  check_brush(qz_h2g(b));
  return 1;
}
GuestAddress colours(GuestAddress b, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*) {
  check_brush(b);
  return b;
}
GuestAddress uvs(void* b, const float*, const float*, const float*, const float*) {
  check_brush(qz_h2g(b));
  return qz_h2g(b);
}
GuestAddress brush_texture(GuestAddress b, GuestAddress t) {
  check_brush(b);
  qz_guest_ptr<Brush2d>(b)->texture = t;
  return b;
}
GuestAddress fill(GuestAddress p, GuestAddress b) {
  check_path(p), check_brush(b);
  return p;
}
void outline(GuestAddress p, GuestAddress b) { check_path(p), check_brush(b); }
GuestAddress path_create() {
  if (sPaths >= kCutInLayers) abort();
  return kPaths + 0x40u * uint32_t(sPaths++);
}
int path_destroy(void* p) {
  check_path(qz_h2g(p));
  return 1;
}
GuestAddress path_op(GuestAddress p) {
  check_path(p);
  return p;
}
GuestAddress point(void* p, float x, float y) {
  check_path(qz_h2g(p)), check_point(x, y);
  return qz_h2g(p);
}
GuestAddress curve(void* p, float x1, float y1, float x2, float y2, float x3, float y3) {
  check_path(qz_h2g(p)), check_point(x1, y1), check_point(x2, y2), check_point(x3, y3);
  return qz_h2g(p);
}
GuestAddress close(void* p) {
  check_path(qz_h2g(p));
  return qz_h2g(p);
}
GuestAddress bounds(void* p, float* box) {
  check_path(qz_h2g(p));
  box[0] = box[1] = 0.0f, box[2] = box[3] = 0.0f;  // an empty box: the mapping divides by zero
  return qz_h2g(p);
}
const CutInDrawServices kDraw = {n_state,  n_gs,   n_f,     n_f,           n_f4,         n_camera,     n_v,
                                 n_v,      n_v,    n_f2,    brush_create,  brush_destroy, colours,     uvs,
                                 brush_texture, fill, outline, path_create, path_destroy, path_op,     path_op,
                                 path_op,  point,  point,   curve,         close,        bounds};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !sgtest::fuzz_engine_start(size, false)) return 0;
  QzpcEeFloatModeScope mode;
  sSwitches = data[0];
  sReads = sDeferred = sPaths = sBrushes = 0;
  cutinUsePlayerServices(&kPlayer);
  cutinUseDrawServices(&kDraw);
  H_Malloc_Init(qz_g2h(kGameHeap), kGameHeapSize);
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  std::memset(qz_g2h(kBrushes), 0, 0x80 * kCutInLayers);

  const uint32_t n = static_cast<uint32_t>(size - 1);
  const GuestAddress image = kGuestRamEnd - n;
  FUZZ_UNPOISON(qz_g2h(image), n);
  if (n) std::memcpy(qz_g2h(image), data + 1, n);
  sArchive = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  if (!sArchive) abort();
  std::strcpy(sArchive->name, "VOL:\\CUTIN\\SHAPE\\C04_4200.CPK");
  sArchive->state = kCdvdDone;
  sArchive->archive = 1;
  sArchive->data = image;
  sArchive->size = sArchive->size2 = n;
  H_Cdvd_ParseArchive(&sArchive->caller_buffer);
  const uint32_t baseline = sgtest::arena().live;

  const uint16_t key[4] = {4, 4, 2, 0};
  KwlnTask* player = (sSwitches & 0x01) ? func_00111260(nullptr, key, sArchive) : func_00110f80(nullptr, key);
  if (!player) abort();
  const auto* w = static_cast<const CutInPlayerWork*>(kwlnTaskGetWorkData(player));
  const bool end_reading = (sSwitches & 0x02) != 0;
  // Each texture takes two updates; the archive two more, the script one.
  for (int update = 0; update < 2 * kCutInTextures + 4 && w->state != kCutInPlayerLoaded; ++update) {
    H_Maestro_UpdateCutInPlayerTask(player);
    if (w->textureCount < 0 || w->textureCount > kCutInTextures) abort();
    if (end_reading && w->state == kCutInPlayerTexture) break;
  }
  GuestAddress draw_task = 0;
  if (!(end_reading && w->state == kCutInPlayerTexture)) {
    if (w->state != kCutInPlayerLoaded || func_001114b0(player) != 1) abort();
    if (sSwitches & 0x08) func_00111520(player, 0);
    func_00111580(player, 3.5f, -7.25f);
    func_00111530(player);
    for (int update = 0; update < 30; ++update) {
      if (H_Maestro_UpdateCutInPlayerTask(player) == kKwlnTaskEnd) break;
      draw_task = w->drawTask;
      if (draw_task) uttmxUpdateCutInDrawTask(qz_guest_ptr<KwlnTask>(draw_task));
      if (update == 12) {
        func_00111500(player);
        if (sSwitches & 0x10) func_001115b0(player), func_001115e0(player);
      }
    }
    draw_task = w->drawTask;
  }
  const bool in_flight = w->textureRequest != 0;
  if (draw_task) uttmxDestroyCutInDrawTask(qz_guest_ptr<KwlnTask>(draw_task));
  func_00110e70(player);
  if (sDeferred != (in_flight ? 1 : 0)) abort();
  if (sgtest::arena().live != baseline) abort();

  sgtest::arena_free(sArchive);
  FUZZ_POISON(qz_g2h(image), n);
  cutinUsePlayerServices(nullptr);
  cutinUseDrawServices(nullptr);
  if (sgtest::arena().live != 0 || sgtest::arena().bad_frees != 0) abort();
  sgtest::close_engine_base(false);
  return 0;
}
