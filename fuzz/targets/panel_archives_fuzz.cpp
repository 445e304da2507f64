// Fuzzes the field panels' resource archives: the input is the loaded "camp/areapnl.pak", placed
// against the end of guest RAM and parsed as the load's request. The area panel's load makes its
// sprite set from member 0 (none when the archive has no member) and steps it until it loads or
// the bounded wait ends; a panel task then takes the set and draws a name sliding in over its
// plate through stand-in drawers; the task and the set are destroyed. Nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "../tmx_standins.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Presentation/mix_area_panel.h"
#include "Presentation/spr_set.h"
#include "Presentation/uttmx.h"
#include "platform/runtime/ee_float.h"
#include "sg_test_arena.h"

namespace {

constexpr GuestAddress kGameHeap = 0x1800000;  // the task records
constexpr uint32_t kGameHeapSize = 640 * 1024;

HCdvdRequest* sArchive = nullptr;
GuestAddress sImage = 0;
uint32_t sSize = 0;
int sDraws = 0;

HCdvdRequest* archive_request(const char*, int32_t) { return sArchive; }
HCdvdRequest* no_request(const char*, int32_t) { return nullptr; }
void no_sync(HCdvdRequest*) {}
int32_t loaded(HCdvdRequest*) { return 1; }
int32_t no_destroy(HCdvdRequest*) { return 1; }
void sprite(int32_t, GuestAddress set, int32_t frame, float, float, uint8_t, float) {
  if (set != h_sbnmixefcAreaPanelResource() || (frame != 0 && frame != 2)) abort();
  ++sDraws;
}
int32_t text(float, float, float, uint32_t, int32_t, int32_t, const char* t, int32_t) {
  if (std::strcmp(t, "Iwatodai") != 0) abort();
  ++sDraws;
  return 0;
}
const MixAreaPanelServices kPanel = {archive_request, no_sync, H_Cdvd_ArchiveGetFile, no_destroy, sprite, text};
int gs_state(int32_t, uint32_t) { return 1; }
int zero() { return 0; }
const SprServices kSpr = {no_request, loaded, no_destroy, uttmxCreateRasterFromTmxBounded,
                          tmx_standins::raster_destroy, gs_state, zero, zero};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!sgtest::fuzz_engine_start(size, false)) return 0;
  QzpcEeFloatModeScope mode;
  tmx_standins::reset();
  uttmxUseEngine(&tmx_standins::kUttmxEngine);
  sprUseServices(&kSpr);
  mixAreaPanelUseServices(&kPanel);
  sprResetLists();
  H_Malloc_Init(qz_g2h(kGameHeap), kGameHeapSize);
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));

  sSize = static_cast<uint32_t>(size);
  sImage = kGuestRamEnd - sSize;
  FUZZ_UNPOISON(qz_g2h(sImage), sSize);
  if (sSize) std::memcpy(qz_g2h(sImage), data, sSize);
  sArchive = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  if (!sArchive) abort();
  std::strcpy(sArchive->name, "VOL:\\CAMP\\AREAPNL.PAK");
  sArchive->archive = 1;
  sArchive->data = sImage;
  sArchive->size = sArchive->size2 = sSize;
  H_Cdvd_ParseArchive(&sArchive->caller_buffer);

  h_sbnmixefcLoadAreaPanelResource();
  const GuestAddress set = h_sbnmixefcAreaPanelResource();
  if ((set != 0) != (sArchive->members > 0)) abort();
  KwlnTask* task = h_sbnmixefcCreateAreaPanelDrawProcTask(nullptr);
  if (!task) abort();
  h_sbnmixefcSetAreaPanelLabel(task, "Iwatodai");
  sDraws = 0;
  for (int i = 0; i < 12; ++i) h_sbnmixefcUpdateAreaPanelDrawProcTask(task);
  if (sDraws != 10 * 3) abort();  // from the third update: two plate frames and the name
  h_sbnmixefcDestroyAreaPanelDrawProcTask(task);  // the task record lies in the game heap, set up anew
  if (set) func_001124b0(set);
  if (sprSetListHead()) abort();

  sgtest::arena_free(sArchive);
  FUZZ_POISON(qz_g2h(sImage), sSize);
  mixAreaPanelUseServices(nullptr);
  sprUseServices(nullptr);
  uttmxUseEngine(nullptr);
  if (sgtest::arena().live != 0 || sgtest::arena().bad_frees != 0) abort();
  sgtest::close_engine_base(false);
  return 0;
}
