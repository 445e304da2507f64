// The staff-roll archive ("oped/ed_sr.bin", "oped/ed_sr_f.bin"): byte 0 bit 0 picks the scenario,
// the rest is the loaded archive, placed against the end of guest RAM and parsed as the file
// service does. One update of the staff roll's resources unpacks the table (member 0) and copies
// the two fonts; then the whole roll scrolls to its end, every entry lies inside the unpacked table and the
// commands are read from its copy, with text-list stand-ins that check every list handed back is
// one they made. The shutdown must give every block back.
#include <cstdlib>
#include <cstring>
#include <set>

#include "../archive_request.h"
#include "../fuzz_target.h"
#include "Kernel/h_cdvd.h"
#include "Main/OpEd/ed_calls.h"
#include "Main/OpEd/ed_res.h"
#include "Main/OpEd/ed_scroll.h"
#include "sg_test_arena.h"

namespace {

GuestAddress sImage = 0;
uint32_t sSize = 0;
uint32_t sScenario = 0;
HCdvdRequest* sRequest = nullptr;
int sRequested = 0, sDropped = 0;
std::set<GuestAddress> sLists;
GuestAddress sFonts[8] = {};

void inside_table(GuestAddress text) {
  const ParamTable* t = edResGetStream();
  if (!t) abort();
  const GuestAddress start = qz_h2g(t);
  const uint32_t size = sgtest::arena_header_word(t, 0);
  const size_t n = std::strlen(static_cast<const char*>(qz_g2h(text)));
  if (text < start || text + n >= start + size) abort();
}

HCdvdRequest* request(const char* path, int32_t mode) {
  if (mode != 1 || ++sRequested > 1) abort();
  if (std::strcmp(path, sScenario ? kEdResEpiloguePath : kEdResMainPath) != 0) abort();
  return sRequest;
}

const EdCalls kCalls = {
    [] { return 1; }, [] { return 1; }, [] { return 1; }, [](KwlnTask*, int32_t) { return static_cast<KwlnTask*>(nullptr); },
    [](uint32_t, uint32_t, uint32_t, uint32_t) {}, [](int32_t) { return 0; }, [] { return sScenario; },
    request, [](HCdvdRequest*) { return 1; }, H_Cdvd_ArchiveGetFile,
    [](HCdvdRequest*) {
      ++sDropped;
      return 1;
    },
    [](uint8_t slot, GuestAddress, GuestAddress buffer, uint32_t) {
      if (slot != 6 && slot != 7) abort();
      sFonts[slot] = buffer;
      return buffer;
    },
    [](int32_t slot) {
      if (sFonts[slot]) sgtest::arena_free(qz_g2h(sFonts[slot]));
      sFonts[slot] = 0;
      return 1;
    },
    [](uint16_t) { return uint16_t(0); }, [](uint16_t) { return uint16_t(0); },
    [](GuestAddress text, uint8_t slot, uint8_t, uint8_t, GuestAddress) {
      if (slot != 6 && slot != 7) abort();
      const size_t n = std::strlen(static_cast<const char*>(qz_g2h(text)));
      if (n == 0 || n > 255) abort();
      void* list = sgtest::arena_alloc(4, 0);
      if (!list) abort();
      sLists.insert(qz_h2g(list));
      return qz_h2g(list);
    },
    [](GuestAddress list) { return sLists.count(list) ? 8 : (abort(), 0); },
    [](GuestAddress list, int32_t, int32_t) { if (!sLists.count(list)) abort(); },
    [](GuestAddress list, float) { if (!sLists.count(list)) abort(); },
    [](GuestAddress list, uint32_t) { if (!sLists.count(list)) abort(); },
    [](GuestAddress list, int32_t) { return sLists.count(list) ? 1 : (abort(), 0); },
    [](GuestAddress list) {
      if (!sLists.erase(list)) abort();
      sgtest::arena_free(qz_g2h(list));
      return list;
    },
    [](const char*) {},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x10000 || !sgtest::fuzz_engine_start(size, false)) return 0;
  sScenario = data[0] & 1;
  ++data, --size;
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  edUseCalls(&kCalls);
  sSize = static_cast<uint32_t>(size);
  sImage = fuzz::place_at_ram_end(data, sSize);
  sRequest = fuzz::loaded_archive_request("VOL:\\OPED\\ED_SR.BIN", sImage, sSize);
  sRequested = sDropped = 0;
  const uint32_t live = sgtest::arena().live;

  auto* res = static_cast<EdResWork*>(sgtest::arena_alloc(sizeof(EdResWork), 0));
  auto* scroll = static_cast<EdScrollWork*>(sgtest::arena_alloc(sizeof(EdScrollWork), 0));
  if (!res || !scroll) abort();
  std::memset(scroll, 0xCD, sizeof *scroll);
  edResInit(res);
  func_00279b30(scroll);
  edResRequest();
  edResUpdate();
  if (sRequested != 1 || sDropped != 1 || res->pending != 0 || res->loaded != kEdResBit) abort();
  const ParamTable* t = edResGetStream();
  for (int32_t i = 0; t && i < brpParamReadWord1(t); ++i) inside_table(brpParamGetEntry(t, i));
  edScrollStart();
  // Every roll ends: its last line stops, or its stream ends and its lines leave the screen. Long
  // runs of blank lines take their time; the bound only keeps a run of the target short.
  for (int frame = 0; frame < 100000 && edScrollIsRunning(); ++frame) {
    edScrollUpdate();
    for (const EdScrollRecord& r : scroll->records)
      if ((r.flags & kEdRecordInUse) && (r.count < 0 || r.count > kEdScrollWords)) abort();
    edScrollDraw();
  }
  edScrollShutdown();
  edResShutdown();
  if (!sLists.empty() || sFonts[6] || sFonts[7] || edResWork() || edScrollWork()) abort();
  sgtest::arena_free(res);
  sgtest::arena_free(scroll);
  if (sgtest::arena().live != live) abort();
  edUseCalls(nullptr);
  H_Cdvd_CacheRemove(qz_h2g(&sRequest->caller_buffer));
  sgtest::arena_free(sRequest);
  return 0;
}
