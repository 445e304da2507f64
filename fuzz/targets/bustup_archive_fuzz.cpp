// Fuzzes a portrait slot over a portrait archive: byte 0 holds the switches (widescreen, the two
// layer flags, an alpha below 255, texture reads that produce nothing, a release while a read is
// in flight), the rest is the loaded archive placed against the end of guest RAM. The slot reads
// its entries until it waits hidden (at most three textures, every path a "bustup/" path inside
// the slot), is shown and drawn for a blink cycle, and released: every texture read is destroyed
// and nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/hsfd_async.h"
#include "Kernel/main.h"
#include "Presentation/h_chrdsp.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_texture.h"
#include "sg_test_arena.h"

namespace {

HCdvdRequest* sArchive = nullptr;
uint8_t sSwitches = 0;
int sRequestsDestroyed = 0, sReads = 0, sDeferred = 0;

HCdvdRequest* archive_request(const char*, int32_t) { return sArchive; }
int32_t loaded(HCdvdRequest*) { return 1; }
int32_t destroy(HCdvdRequest*) { return ++sRequestsDestroyed; }
// As the worker's queue does, names of 128 characters or more are refused.
GuestAddress read_texture(int32_t, const char* name, const char*, int32_t, void*, void*, int32_t, const char*, void*,
                          void*, const char*, int32_t) {
  if (strnlen(name, 128) >= 128) return 0;
  return 0x100 + GuestAddress(++sReads);
}
// A read finishes at its first poll with a fresh texture, or with none.
GuestAddress take(GuestAddress job, int32_t* done, uint32_t*) {
  *done = 1;
  if (!job || (sSwitches & 0x10)) return 0;
  auto* t = static_cast<SgTexture*>(sgtest::arena_calloc(1, sizeof(SgTexture), 0));
  if (!t) abort();
  t->raster = 0x1230000;
  return qz_h2g(t);
}
int texture_destroy(void* t) {
  sgtest::arena_free(t);
  return 1;
}
KwlnTask* free_later(GuestAddress job, HCdvdRequest* r) {
  if (!job) abort();
  ++sDeferred;
  if (r) destroy(r);
  return nullptr;
}
int wide() { return sSwitches & 0x01; }
const ChrdspServices kServices = {archive_request, loaded, H_Cdvd_ArchiveEntryName, destroy,   read_texture,
                                  take,            texture_destroy, free_later,      wide};

int32_t rec_state(uint32_t, uint32_t) { return 1; }
int32_t rec_prim(int32_t, SgIm2DVertex* v, int32_t n) {
  if (n != 4 || !qz_guest_asset_buffer_contains(v, 4 * sizeof *v)) abort();
  return 1;
}

void check_path(const ChrdspSlot* s) {
  if (!memchr(s->path, 0, sizeof s->path)) abort();
  if (s->state == kChrdspReading && std::strncmp(s->path, "bustup/", 7) != 0) abort();
  if (s->textureCount < 0 || s->textureCount > kChrdspTextures) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !sgtest::fuzz_engine_start(size, false)) return 0;
  QzpcEeFloatModeScope mode;
  sSwitches = data[0];
  sRequestsDestroyed = sReads = sDeferred = 0;
  chrdspUseServices(&kServices);
  kwln::set_word(kwln::kSgRenderStateSetWord, sgtest::fn(&rec_state, "iii"));
  kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, sgtest::fn(&rec_prim, "iipi"));

  const uint32_t n = static_cast<uint32_t>(size - 1);
  const GuestAddress image = kGuestRamEnd - n;
  FUZZ_UNPOISON(qz_g2h(image), n);
  if (n) std::memcpy(qz_g2h(image), data + 1, n);
  sArchive = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  if (!sArchive) abort();
  sArchive->state = kCdvdDone;
  sArchive->archive = 1;
  sArchive->data = image;
  sArchive->size = sArchive->size2 = n;
  const uint32_t baseline = sgtest::arena().live;

  H_Chrdsp_Init();
  H_Chrdsp_RequestBust(0, 1, 1, 1);
  ChrdspSlot* s = H_Chrdsp_Slot(0);
  if (!s) abort();
  // Three entries take two updates each, and one more update ends the load.
  const bool release_reading = (sSwitches & 0x20) != 0;
  for (int update = 0; update < 8 && s->state != kChrdspHidden; ++update) {
    H_Chrdsp_Main();
    check_path(s);
    if (release_reading && s->state == kChrdspReading) break;
  }
  if (release_reading && s->state == kChrdspReading) {
    // A refused read (a name too long) has nothing in flight to hand on.
    const bool in_flight = s->textureRequest != 0;
    H_Chrdsp_Release(0);
    if (sDeferred != (in_flight ? 1 : 0)) abort();
  } else {
    if (s->state != kChrdspHidden || sRequestsDestroyed != 1 || s->archive) abort();
    H_Chrdsp_SetDrawMiddleLayer(0, sSwitches & 0x02);
    H_Chrdsp_SetDrawTopLayer(0, sSwitches & 0x04);
    if (sSwitches & 0x08) H_Chrdsp_SetAlpha(0, 254);
    func_00106f60(0, 1);
    if (func_00106ff0(0) != 0 || s->state != kChrdspShown) abort();
    for (int update = 0; update < 200; ++update) H_Chrdsp_Main();
    H_Chrdsp_Release(0);
  }
  if (s->state != kChrdspFree || s->archive || s->textureRequest) abort();
  for (GuestAddress t : s->textures)
    if (t) abort();
  if (sgtest::arena().live != baseline) abort();

  sgtest::arena_free(sArchive);
  FUZZ_POISON(qz_g2h(image), n);
  kwln::set_word(kwln::kSgRenderStateSetWord, 0);
  kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, 0);
  chrdspUseServices(nullptr);
  if (sgtest::arena().live != 0 || sgtest::arena().bad_frees != 0) abort();
  sgtest::close_engine_base(false);
  return 0;
}
