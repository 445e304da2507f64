// The navigator's comment archive: the input is the loaded archive (its end marked unreadable)
// behind the battle's comment request. Every comment number up to past the table is raised
// through the boss situation (its selector answers the number, the archive's restriction word is
// read) and queued directly, and the next frame starts it: its message file must lie inside the
// archive with its whole header, and the record drawn must be one of the file's own.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../fuzz_target.h"
#include "Battle/btl_navi.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_work.h"
#include "Kernel/h_cdvd.h"
#include "Text/itf_mes_bmd.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"

namespace {
constexpr GuestAddress kWork = 0x1200000;
constexpr GuestAddress kRequest = 0x1300000;
constexpr GuestAddress kImageEnd = 0x1800000;  // the archive ends here, guard bytes behind it
constexpr size_t kGuard = 0x10000;
constexpr size_t kMaxImage = 0x100000;
constexpr int32_t kMaxComments = 4096;

GuestAddress image_lo, image_hi, source;
int32_t records;

BtlNaviCalls stand_ins() {
  BtlNaviCalls c = btlNaviDefaultCalls();
  c.rand = [](int32_t n) {
    if (n <= 0) abort();
    return n - 1;
  };
  c.set_source = [](GuestAddress image) {
    if (image < image_lo || uint64_t{image} + kBmdHeaderSize > image_hi) abort();
    source = image;
  };
  c.record_count = [](GuestAddress image) {
    if (image != source) abort();
    records = itfMesRecordCount(image);
    return records;
  };
  c.queue = [](int32_t, int32_t record, int32_t, int32_t) {
    if (record < 0 || record >= records) abort();
    return int32_t{1};
  };
  c.queued_records = [] { return int32_t{0}; };
  c.prune = [] {};
  c.close_window = [] {};
  c.close_active = [] { return uint32_t{0}; };
  c.set_done = [] {};
  c.destroy = [](HCdvdRequest*) { return int32_t{0}; };
  return c;
}

// The boss situation's table word, bound to its selector as the program's patch rows bind it.
void bind_boss_selector() {
  const GuestAddress word = kBtlNaviSelectors + 4 * kBtlSituationBoss;
  qz_guest_write32(word, 0x2DA930);
  std::vector<const QzPatchRow*> rows;
  for (size_t i = 0; i < qzpc_patch_count; ++i)
    if (qzpc_patch_table[i]->location == word) rows.push_back(qzpc_patch_table[i]);
  if (rows.size() != 1) abort();
  qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, rows.data(), rows.size()});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = qz_guest_init() == 0;
  if (!ready) abort();
  static const BtlNaviCalls calls = stand_ins();
  static const bool bound = (bind_boss_selector(), true);
  (void)bound;
  btlNaviUseCalls(&calls);
  if (size > kMaxImage) return 0;
  auto* image = static_cast<uint8_t*>(qz_g2h(kImageEnd)) - size;
  std::memcpy(image, data, size);
  FUZZ_POISON(qz_g2h(kImageEnd), kGuard);
  image_lo = qz_h2g(image);
  image_hi = kImageEnd;

  std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
  qz_guest_write32(kBtlWorkPointer, kWork);
  btlEfficacyReset();
  BtlWork* w = btlWork();
  HCdvdRequest* r = qz_guest_ptr<HCdvdRequest>(kRequest);
  std::memset(r, 0, sizeof *r);
  r->data = image_lo;
  r->size = static_cast<uint32_t>(size);
  w->supportArchive = kRequest;
  w->flags |= kBtlFlagSupportLoaded;

  const auto last = static_cast<int32_t>(size / sizeof(BtlNaviArchiveEntry)) + 2;
  for (int32_t m = -1; m <= last && m < kMaxComments; ++m) {
    btlSoundRequestRecord(0, kBtlSituationBoss, m, 0, kBtlNaviWhilePlaying);
    btlSoundUpdateRecords();
    FUN_002db9f0(32, m);
    btlSoundUpdateRecords();
  }
  btlReleaseSoundBank();
  qz_guest_write32(kBtlWorkPointer, 0);
  btlNaviUseCalls(nullptr);
  return 0;
}
