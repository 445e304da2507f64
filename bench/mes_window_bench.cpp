// One frame of an open dialogue message window with a page of two rows and two choices waiting
// (the manager's calculation and draw tasks: frames, text, choice rows, cursor and marker, with
// the 2D primitives and sprites spied), against the text drawing of the same rows alone (the
// page's and the choices' lists drawn), as a ratio.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/main.h"
#include "Text/fm_gsl_cont.h"
#include "Text/fr_font_draw.h"
#include "Text/fr_font_raster.h"
#include "Text/fr_text_list.h"
#include "Text/itfMesMng.h"
#include "Text/itfPnl.h"
#include "Text/itf_mes_parts.h"
#include "Text/itf_mes_services.h"
#include "bmd_builder.h"
#include "fair_ratio.h"
#include "font_builder.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_plugin.h"
#include "sg_raster_device.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

constexpr GuestAddress kFakeCode = 0x01C60000;

int spy_prim(int32_t, SgIm2DVertex* v, int32_t) {
  benchmark::DoNotOptimize(v[0].x);
  return 1;
}
int spy_state(uint32_t, uint32_t) { return 1; }

GuestAddress gSprite = 0;
ItfMesServices gServices{};
int32_t gHandle = -1;
ItfMesObject* gObject = nullptr;

void frame() {
  itfMesMngCalcTask(nullptr);
  itfMesMngDrawTask(nullptr);
}

bool ready() {
  static const bool ok = [] {
    if (qz_guest_init() != 0) return false;
    open_engine_base(false);
    if (qzsg__sgPluginRegistryOpen() != 1 || !rasterdev::open_texture_modules(qz_g2h(kSgEngineGlobals))) return false;
    // Console data planted here: the tag handler and panel kind tables hold code addresses of
    // this program's own, bound by the patch table; the choice frame's positions are zero.
    for (GuestAddress w = kFrTagTable + 8; w < kFrTagTable + 4 * 0x4C; w += 4) qz_guest_write32(w, kFakeCode + w - 0x6A0000);
    for (GuestAddress table : {kPnlGeometryTable, kPnlColourTable})
      for (int k : {0, 1, 2, 3, 4, 5, 8}) qz_guest_write32(table + 4 * k, kFakeCode + table + 4 * k - 0x6A0000);
    for (int k = 0; k < kPnlKindCount; ++k) qz_guest_write32(kPnlDrawTable + 4 * k, kFakeCode + 0x1C90 + 4 * k);
    qzpc_apply_patches();
    std::memset(qz_g2h(kFrStyleSlots), 0, 9 * sizeof(FrStyleSlot));
    std::memset(qz_g2h(0x95AEA0), 0, 0x20);
    std::memset(qz_g2h(kMesLiveHandles), 0, 0x20 + kMesHandleCount * sizeof(MesHandleEntry));
    for (int s = 0; s < 9; ++s) *qz_guest_ptr<uint8_t>(kFrSlotSize + s) = 32;
    fontbuild::Spec spec = fontbuild::pattern_spec(120, true);
    spec.metricEntries.assign(120, {0, 18});
    const std::string font = fontbuild::build(spec).bytes;
    for (uint8_t slot = 0; slot <= 2; ++slot) {
      const GuestAddress image = qz_h2g(arena_alloc(uint32_t(font.size()), 0));
      std::memcpy(qz_g2h(image), font.data(), font.size());
      if (!frFontSlotLoad(slot, image, 0, uint32_t(font.size()))) return false;
    }
    if (fmGslContCacheInit(0, 16, 16, 32, 32, 16) != 1) return false;
    frFontRasterCreateCache(256);
    qz_guest_write32(kFrNodeRing, fmGslContAllocNodes(int32_t(sizeof(FrGlyphNode)), kFrNodeRingSize));
    qz_guest_write32(kFrListRing, fmGslContAllocNodes(int32_t(sizeof(FrTextList)), kFrListRingSize));
    frFontSetLineSpacing(25);
    *qz_guest_ptr<uint16_t>(kFrFontFlags) = kFrFlagLineBreaks;
    kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, fn(&spy_prim, "iipi"));
    kwln::set_word(kwln::kSgRenderStateSetWord, fn(&spy_state, "iii"));
    const GuestAddress cam = qz_h2g(arena_alloc(0x100, 0));
    const float near_clip = 0.5f;
    std::memcpy(qz_g2h(cam + kSgCameraNearClip), &near_clip, 4);
    qz_guest_write32(kwln::kMainCamera, cam);
    // The subsystems' own services, but for the sprites (sets not built here: spied), the
    // portraits (none) and the voices (none playing).
    gSprite = qz_h2g(arena_alloc(64, 0));
    gServices = itfMesServices();
    gServices.makeSprite = [](GuestAddress, GuestAddress, int32_t) { return gSprite; };
    gServices.setSprite = [](GuestAddress, int32_t) {};
    gServices.submitSprite = [](GuestAddress s) { benchmark::DoNotOptimize(*qz_guest_ptr<uint8_t>(s + 25)); };
    gServices.requestPortrait = [](int32_t, int32_t) { return 1; };
    gServices.closePortraits = [] {};
    gServices.portraitsBusy = [] { return 0; };
    gServices.stepPortraits = [] {};
    gServices.playVoice = [](int32_t, int32_t, int32_t) { return 1; };
    gServices.stopChannel = [](int32_t, int32_t) { return 1; };
    itfMesUseServices(&gServices);
    frFontUseVoiceQuery([](int32_t) { return 0; });
    H_Malloc_Init(arena_alloc(1024 * 1024, 0), 1024 * 1024);
    itfMesMngSetup();

    // A page of two rows, then two choices under it; frames until the choices wait for input.
    bmdbuild::Spec mes;
    mes.records.push_back({0, 0xFFFF, {"Shall we go to the shrine\nbefore the rain starts?" + std::string{char(0xF1), char(0x04)}}});
    mes.records.push_back({1, 0xFFFF, {"Yes, let us go", "Not today"}});
    const bmdbuild::Image img = bmdbuild::build(mes);
    void* image = arena_alloc(uint32_t(img.bytes.size()), 0);
    std::memcpy(image, img.bytes.data(), img.bytes.size());
    gHandle = itfMesMngInitialize(image, uint32_t(img.bytes.size()));
    gObject = itfMesMngObject(gHandle);
    if (!gObject) return false;
    itfMesMngApplyWindowPreset(gHandle, 4);
    gObject->flags |= 0x200000;  // the request opens the window's frame
    itfMesMngRequestMessage(gHandle, 0, 0);
    for (int i = 0; i < 200 && (gObject->flags & 7) != 4; ++i) frame();
    itfMesMngOpenChoice(gHandle, 1);
    for (int i = 0; i < 200 && (gObject->flags & 0x38) != 0x20; ++i) frame();
    // The page shows (revealed again under the opened choices) and the choices wait.
    return (gObject->flags & 7) >= 3 && (gObject->flags & 0x38) == 0x20 && gObject->pageList && gObject->choiceList;
  }();
  return ok;
}

void BM_RowsAlone_floor(benchmark::State& state) {
  if (!ready()) return state.SkipWithError("the window did not open");
  fair_ratio::Timer t;
  for (auto _ : state) {
    benchmark::DoNotOptimize(frFontDrawList(gObject->pageList));
    benchmark::DoNotOptimize(frFontDrawListMode(gObject->choiceList, 1));
  }
  fair_ratio::peer(state, t, "rows");
}

void BM_OpenDialogueFrame(benchmark::State& state) {
  if (!ready()) return state.SkipWithError("the window did not open");
  fair_ratio::Timer t;
  for (auto _ : state) frame();
  fair_ratio::against_floor(state, t, "rows");
  // Still open and waiting: every frame measured was the same frame.
  if ((gObject->flags & 0x38) != 0x20) state.SkipWithError("the choices stopped waiting");
}

}  // namespace

BENCHMARK(BM_RowsAlone_floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenDialogueFrame)->Unit(benchmark::kMicrosecond);
