// Fuzzes the field panels' resource archives: byte 0 even, the rest is the loaded
// "camp/areapnl.pak"; odd, "camp/ptypnl.pak". The archive is placed against the end of guest RAM
// and parsed as the load's request. The area panel's load makes its sprite set from member 0, the
// party panel's its 18 sets from members 0 to 17 (none for a missing member), stepped until they
// load or the bounded wait ends. A panel then draws over them through stand-in drawers: the area
// panel a name sliding in over its plate, the party panel its sub panels in every display mode.
// The tasks and the sets are destroyed; nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "../tmx_standins.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Presentation/mix_area_panel.h"
#include "Presentation/mix_party_panel.h"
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
bool party_set(GuestAddress set) {
  if (!set) return true;
  for (int32_t i = 0; i < kMixPartyPanelSets; ++i)
    if (set == h_sbnmixefcPartyPanelResource(i)) return true;
  return false;
}
int32_t member(int32_t slot) { return slot == 0 ? 4 : slot == 1 ? 9 : 0; }
int32_t gauge(int32_t) { return 30; }
int32_t gauge_max(int32_t) { return 60; }
uint32_t bad(int32_t) { return 0x80; }
uint32_t main_story() { return 0; }
uint32_t roll() { return 7; }
void party_sprite(int32_t, GuestAddress set, int32_t, float, float, uint8_t, float) {
  if (!party_set(set)) abort();
  ++sDraws;
}
void rect(float, uint32_t, float, float, float, float) { ++sDraws; }
void party_mark(GuestAddress sprite, int32_t) {
  if (!party_set(qz_guest_ptr<CampD8Sprite>(sprite)->set)) abort();
  ++sDraws;
}
const MixPartyPanelServices kParty = {archive_request, no_sync, H_Cdvd_ArchiveGetFile, no_destroy, member, gauge,
                                      gauge_max,       gauge,   gauge_max,             bad,        main_story,
                                      roll,            party_sprite, rect,             party_mark};

void area_panel() {
  h_sbnmixefcLoadAreaPanelResource();
  const GuestAddress set = h_sbnmixefcAreaPanelResource();
  if ((set != 0) != (H_Cdvd_ArchiveGetFile(sArchive, 0, nullptr) != nullptr)) abort();
  KwlnTask* task = h_sbnmixefcCreateAreaPanelDrawProcTask(nullptr);
  if (!task) abort();
  h_sbnmixefcSetAreaPanelLabel(task, "Iwatodai");
  sDraws = 0;
  for (int i = 0; i < 12; ++i) h_sbnmixefcUpdateAreaPanelDrawProcTask(task);
  // From the third update: two plate frames and the name; nothing when a large set left no room
  // for the slot block.
  const auto* w = static_cast<const MixAreaPanel*>(kwlnTaskGetWorkData(task));
  if (sDraws != (w->slots ? 10 * 3 : 0)) abort();
  h_sbnmixefcDestroyAreaPanelDrawProcTask(task);  // the task record lies in the game heap, set up anew
  if (set) func_001124b0(set);
}

void party_panel() {
  h_sbnmixefcLoadPartyPanelResources();
  for (int32_t i = 0; i < kMixPartyPanelSets; ++i)
    if ((h_sbnmixefcPartyPanelResource(i) != 0) != (H_Cdvd_ArchiveGetFile(sArchive, i, nullptr) != nullptr)) abort();
  KwlnTask* panel = h_sbnmixefcCreatePartyPanelDrawProcTask(nullptr);
  if (!panel) abort();
  h_sbnmixefcUpdatePartyPanelDrawProcTask(panel);
  h_sbnmixefcUpdatePartyPanelDrawProcTask(panel);
  if (!h_sbnmixefcIsPartyPanelReady(panel)) abort();
  const auto* w = static_cast<const MixPartyPanel*>(kwlnTaskGetWorkData(panel));
  // Every display mode on the hero's sub panel, the others normal; 40 updates each.
  for (int32_t request : {0, 1, 2, 3}) {
    h_sbnmixefcSetPartyPanelMode(panel, 1, request);
    for (int i = 0; i < 40; ++i)
      for (GuestAddress sub : w->subTasks) h_sbnmixefcUpdatePartyPnlSubDrawTask(qz_guest_ptr<KwlnTask>(sub));
  }
  for (GuestAddress sub : w->subTasks) h_sbnmixefcDestroyPartyPnlSubDrawTask(qz_guest_ptr<KwlnTask>(sub));
  h_sbnmixefcDestroyPartyPanelDrawProcTask(panel);
  for (int32_t i = 0; i < kMixPartyPanelSets; ++i)
    if (GuestAddress set = h_sbnmixefcPartyPanelResource(i)) func_001124b0(set);
}

int gs_state(int32_t, uint32_t) { return 1; }
int zero() { return 0; }
const SprServices kSpr = {no_request, loaded, no_destroy, uttmxCreateRasterFromTmxBounded,
                          tmx_standins::raster_destroy, gs_state, zero, zero};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || !sgtest::fuzz_engine_start(size, false)) return 0;
  fuzz::guest_library();  // the party panel's placement prints a float
  QzpcEeFloatModeScope mode;
  tmx_standins::reset();
  uttmxUseEngine(&tmx_standins::kUttmxEngine);
  sprUseServices(&kSpr);
  mixAreaPanelUseServices(&kPanel);
  sprResetLists();
  H_Malloc_Init(qz_g2h(kGameHeap), kGameHeapSize);
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));

  const bool party = (data[0] & 1) != 0;
  mixPartyPanelUseServices(&kParty);
  sSize = static_cast<uint32_t>(size - 1);
  sImage = kGuestRamEnd - sSize;
  FUZZ_UNPOISON(qz_g2h(sImage), sSize);
  if (sSize) std::memcpy(qz_g2h(sImage), data + 1, sSize);
  sArchive = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  if (!sArchive) abort();
  std::strcpy(sArchive->name, party ? "VOL:\\CAMP\\PTYPNL.PAK" : "VOL:\\CAMP\\AREAPNL.PAK");
  sArchive->archive = 1;
  sArchive->data = sImage;
  sArchive->size = sArchive->size2 = sSize;
  H_Cdvd_ParseArchive(&sArchive->caller_buffer);

  if (party) party_panel();
  else area_panel();
  if (sprSetListHead()) abort();

  sgtest::arena_free(sArchive);
  FUZZ_POISON(qz_g2h(sImage), sSize);
  mixAreaPanelUseServices(nullptr);
  mixPartyPanelUseServices(nullptr);
  sprUseServices(nullptr);
  uttmxUseEngine(nullptr);
  if (sgtest::arena().live != 0 || sgtest::arena().bad_frees != 0) abort();
  sgtest::close_engine_base(false);
  return 0;
}
