// Fuzzes the camp sprite set-up over a camp archive: the input is the loaded archive, placed
// against the end of guest RAM and parsed as the task's request; the task makes a sprite set of
// each of members 0 to 13, the sets are stepped until the task publishes them as camp
// resources, and the task is destroyed. The task must finish, and nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "../tmx_standins.h"
#include "Camp/camp_menu.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Presentation/camp_resources.h"
#include "Presentation/spr_set.h"
#include "Presentation/uttmx.h"
#include "platform/runtime/ee_float.h"
#include "sg_test_arena.h"

namespace {

constexpr GuestAddress kGameHeap = 0x1800000;  // the task records
constexpr uint32_t kGameHeapSize = 640 * 1024;

HCdvdRequest* sArchive = nullptr;

HCdvdRequest* archive_request(const char*, int32_t) { return sArchive; }
HCdvdRequest* no_request(const char*, int32_t) { return nullptr; }
void no_sync(HCdvdRequest*) {}
int32_t loaded(HCdvdRequest*) { return 1; }
int32_t no_destroy(HCdvdRequest*) { return 1; }
uint32_t main_story() { return 0; }
int32_t no_open(void*) { return 1; }
void no_update() {}
int32_t no_teardown() { return 1; }
const CampResServices kCamp = {archive_request, no_sync,    loaded,  H_Cdvd_ArchiveGetFile, no_destroy,
                               main_story,      no_open,    no_update, no_teardown};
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
  campResUseServices(&kCamp);
  sprResetLists();
  H_Malloc_Init(qz_g2h(kGameHeap), kGameHeapSize);
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));

  const uint32_t n = static_cast<uint32_t>(size);
  const GuestAddress image = kGuestRamEnd - n;
  FUZZ_UNPOISON(qz_g2h(image), n);
  if (n) std::memcpy(qz_g2h(image), data, n);
  sArchive = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  if (!sArchive) abort();
  std::strcpy(sArchive->name, "VOL:\\CAMP\\CAMP_ALL.PAK");
  sArchive->archive = 1;
  sArchive->data = image;
  sArchive->size = sArchive->size2 = n;
  H_Cdvd_ParseArchive(&sArchive->caller_buffer);

  KwlnTask* task = h_sbnefect2CreateCampSprSetupFileTask(nullptr, 0);
  if (!task) abort();
  const auto* work = static_cast<const CampSprSetupWork*>(kwlnTaskGetWorkData(task));
  h_sbnefect2UpdateCampSprSetupFileTask(task);
  // Sets over memory images load by their second step: the task publishes them on the update
  // after that.
  for (int frame = 0; frame < 3 && work->state != kCampSetupDone; ++frame) {
    func_001120c0();
    h_sbnefect2UpdateCampSprSetupFileTask(task);
  }
  if (work->state != kCampSetupDone) abort();
  for (int32_t i = 0; i < kCampResourceSlots; ++i)
    if (h_sbnefect2GetCampResource(i) != work->sets[i] || (work->sets[i] && i >= uint16_t(sArchive->members)))
      abort();
  h_sbnefect2DestroyCampSprSetupFileTask(task);
  if (sprSetListHead() || qz_guest_read32(kCampSprSetupTask) || qz_guest_read32(kCampTransitionSlots)) abort();
  for (int32_t i = 0; i < kCampResourceSlots; ++i)
    if (h_sbnefect2GetCampResource(i)) abort();

  sgtest::arena_free(sArchive);
  FUZZ_POISON(qz_g2h(image), n);
  campResUseServices(nullptr);
  sprUseServices(nullptr);
  uttmxUseEngine(nullptr);
  if (sgtest::arena().live != 0 || sgtest::arena().bad_frees != 0) abort();
  sgtest::close_engine_base(false);
  return 0;
}
