// Fuzzes the taking apart of the battle panel archives: byte 0 chooses the scenario and event flag
// 752, bytes 1 to 3 the character ids at the three party positions, the rest is a loaded archive
// placed against the end of guest RAM and parsed as the file service does; the panel and tutorial
// requests both hold it. One update must take the panel archive apart (every member handed to the
// set maker lies whole inside the archive, the message copies are whole members), the tutorial
// files are loaded, released and loaded again, the getters answer, and the shutdown must give
// everything back.
#include <cstdlib>
#include <cstring>
#include <string>

#include "../archive_request.h"
#include "../fuzz_target.h"
#include "Kernel/h_cdvd.h"
#include "Main/Battle/Cmd/bp_res.h"
#include "sg_test_arena.h"

namespace {

GuestAddress sImage = 0;
uint32_t sSize = 0;
uint32_t sScenario = 0;
int32_t sFlag = 0;
int32_t sParty[3] = {};
HCdvdRequest* sRequest = nullptr;
int sRequested = 0;
int sDropped = 0;

HCdvdRequest* request(const char* path, int32_t mode) {
  if (mode != 1) abort();
  const std::string p = path;
  const char* panel = sScenario == 0 ? "snd_benc/panel/bp_all.bin"
                      : sFlag        ? "snd_benc/panel/AGS_bp_all.bin"
                                     : "snd_benc/panel/AGS2_bp_all.bin";
  if (p != panel && p != kBpResTutorialFile) abort();
  ++sRequested;
  return sRequest;
}
int32_t loaded(HCdvdRequest* r) { return r ? 1 : 0; }
int32_t drop(HCdvdRequest*) {
  ++sDropped;
  return 1;
}
uint32_t scenario() { return sScenario; }
int32_t flag(int32_t f) { return f == kBpResAgsFlag ? sFlag : 0; }
int32_t party(int32_t position) { return sParty[position]; }

// A member's bytes lie inside the archive (an empty last member starts at its end).
void inside(const void* member, uint32_t size) {
  const GuestAddress a = qz_h2g(member);
  if (a < sImage || a > sImage + sSize || size > sImage + sSize - a) abort();
}
BpTexSet* build_set(const void* member, uint32_t size) {
  inside(member, size);
  return static_cast<BpTexSet*>(sgtest::arena_alloc(20, 0));
}
void destroy_set(BpTexSet* s) { sgtest::arena_free(s); }
const BpResServices kServices = {request, loaded, H_Cdvd_ArchiveGetFile, drop, scenario, flag, party, build_set,
                                 destroy_set};

// A copy is the whole member it was made from, or nothing for a missing member.
void check_copy(const void* copy, int32_t index) {
  uint32_t member_size = 0;
  const void* member = H_Cdvd_ArchiveGetFile(sRequest, index, &member_size);
  if (!member) {
    if (copy) abort();
    return;
  }
  inside(member, member_size);
  if (!copy || std::memcmp(copy, member, member_size) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || !sgtest::fuzz_engine_start(size, false)) return 0;
  sScenario = data[0] & 1, sFlag = (data[0] >> 1) & 1;
  for (int i = 0; i < 3; ++i) sParty[i] = static_cast<int8_t>(data[1 + i]);
  data += 4, size -= 4;
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  bpResUseServices(&kServices);

  sSize = static_cast<uint32_t>(size);
  sImage = fuzz::place_at_ram_end(data, sSize);
  sRequest = fuzz::loaded_archive_request("VOL:\\SND_BENC\\PANEL\\BP_ALL.BIN", sImage, sSize);
  sRequested = sDropped = 0;
  const uint32_t live = sgtest::arena().live;

  auto* work = static_cast<BpResWork*>(sgtest::arena_alloc(sizeof(BpResWork), 0));
  if (!work) abort();
  std::memset(work, 0xA5, sizeof(BpResWork));
  bpResInit(work);
  bpResRequestPanelArchive();
  if (work->partyCount < 0 || work->partyCount > 3) abort();
  bpResUpdate();
  if (sRequested != 1 || sDropped != 1 || bpRes0021bab0() != 0) abort();
  check_copy(func_0021c640(), 9);
  check_copy(bpResGetTacticsMessage(), 7);
  check_copy(func_0021c6b0(), 11);
  for (int32_t i = 0; i < 2; ++i) check_copy(func_0021c550(i), 5 + i);
  check_copy(func_0021c720(), 12);
  for (int32_t i = -1; i <= 7; ++i) (void)bpResGetTexture(i);
  for (int32_t id : {1, sParty[0], sParty[1], sParty[2]}) (void)func_0021c450(id);

  for (int cycle = 0; cycle < 2; ++cycle) {
    bpResRequestTutorialArchive();
    bpResUpdate();
    if (bpRes0021c860() != 0) abort();
    for (int32_t i = 0; i < 3; ++i) check_copy(func_0021c8b0(i), i);
    if (cycle == 0) bpRes0021c930();
  }
  bpResShutdown();
  if (bp_res_work()) abort();
  sgtest::arena_free(work);
  if (sgtest::arena().live != live) abort();

  sgtest::arena_free(sRequest);
  sRequest = nullptr;
  FUZZ_POISON(qz_g2h(sImage), sSize);
  bpResUseServices(nullptr);
  if (sgtest::arena().live != 0 || sgtest::arena().bad_frees != 0) abort();
  sgtest::close_engine_base(false);
  return 0;
}
