// The shopkeeper's lines (entry and talk) that the shops and the fusion facility share, and the
// two steps of the facility background manager: installing a layout's tracks and starting them.
#include "Event/Fcl/fcl_core.h"
#include "Main/dat.h"
#include "Text/nm_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_engine.h"

namespace {

const FclShopLineCalls kOwnCalls = {fclShopEntriesRow, fclShopPickLine, fclShopGetTier};
const FclShopLineCalls* sCalls = &kOwnCalls;

constexpr int32_t kTypeCount = 9;
constexpr uint32_t kDefinitionLineData = 32;
// Line data: the talk line list and the entry line list ({count, first line} each).
constexpr uint32_t kTalkLines = 12, kEntryLines = 20;
// Tier row: the entry and talk line words; a line's message id.
constexpr uint32_t kTierEntryLine = 12, kTierTalkLine = 14, kLineMessage = 8;

int16_t i16(GuestAddress a) { return *qz_guest_ptr<int16_t>(a); }

// The link whose rank picks a tier row, or -1 for types without tier lines.
int32_t tier_link(int32_t type) { return type == 0 ? 15 : type == 4 ? 3 : -1; }

// True when the list has a line for the mode; its message id (-1 for a line that says nothing)
// is then the answer.
bool pick(GuestAddress list, int32_t mode, int32_t* message) {
  const GuestAddress line = sCalls->pickLine(list, mode);
  if (!line) return false;
  qzsg_SgpRandom();  // drawn and not used: later rolls depend on it
  *message = i16(line + kLineMessage);
  return true;
}

int32_t line_of(int32_t type, uint32_t listOffset, uint32_t tierWord) {
  // Mend: a type above 8 would read past the definitions; it gives no line.
  if (type < 0 || type >= kTypeCount) return -1;
  const int32_t row = datGetScenarioMode() != 0 ? type + kTypeCount : type;
  const GuestAddress definition = sCalls->entriesRow(row);
  const GuestAddress data = qz_guest_read32(definition + kDefinitionLineData);
  const GuestAddress list = data + listOffset;
  int32_t message = -1;
  if (pick(list, 1, &message)) return message;
  if (const int32_t link = tier_link(type); link >= 0) {
    if (const GuestAddress tier = sCalls->getTier(data, link)) {
      message = i16(tier + tierWord);
      if (message != -1) return message;
    }
  }
  return pick(list, 0, &message) ? message : -1;
}

// Background manager and layout words.
constexpr uint32_t kManagerState = 0, kManagerTracks = 8, kManagerLayout = 16;
constexpr uint32_t kLayoutTracks = 8, kLayoutTrackCount = 12;
constexpr uint32_t kTrackBytes = 28, kTrackExtraSize = 8, kTrackStartup = 16;
constexpr uint32_t kPayloadFlags = 0, kPayloadEntry = 8, kPayloadExtra = 12, kPayloadBytes = 16;
constexpr uint32_t kTrackStarted = 0x4;

}  // namespace

void fclShopUseLineCalls(const FclShopLineCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }

int32_t FUN_003f0830(int32_t type) { return line_of(type, kEntryLines, kTierEntryLine); }
QZ_NATIVE(0x3F0830, FUN_003f0830, "ii");

int32_t FUN_003f0ac0(int32_t type) { return line_of(type, kTalkLines, kTierTalkLine); }
QZ_NATIVE(0x3F0AC0, FUN_003f0ac0, "ii");

void fclShopMiscBgManagerSetLayout(GuestAddress manager, GuestAddress layout) {
  qz_guest_write32(manager + kManagerLayout, layout);
  const GuestAddress list = qz_guest_read32(manager + kManagerTracks);
  const GuestAddress tracks = qz_guest_read32(layout + kLayoutTracks);
  const auto count = static_cast<int32_t>(qz_guest_read32(layout + kLayoutTrackCount));
  for (int32_t i = 0; i < count; ++i) {
    const GuestAddress entry = tracks + kTrackBytes * static_cast<uint32_t>(i);
    const uint32_t extra = qz_guest_read32(entry + kTrackExtraSize);
    const uint16_t key = *qz_guest_ptr<uint16_t>(list + kNmListCount);
    const GuestAddress node = nmListAppendNewNode(list, key + 1, kPayloadBytes + extra);
    if (!node) continue;  // the list service has reported the failed allocation
    const GuestAddress payload = qz_guest_read32(node + kNmNodeData);
    qz_guest_write32(payload + kPayloadEntry, entry);
    if (extra) qz_guest_write32(payload + kPayloadExtra, payload + kPayloadBytes);
  }
}

int32_t FUN_004014e0(GuestAddress manager) {
  const GuestAddress list = qz_guest_read32(manager + kManagerTracks);
  for (GuestAddress n = qz_guest_read32(list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext)) {
    const GuestAddress payload = qz_guest_read32(n + kNmNodeData);
    const GuestAddress handler = qz_guest_read32(qz_guest_read32(payload + kPayloadEntry) + kTrackStartup);
    const uint32_t flags = qz_guest_read32(payload + kPayloadFlags);
    if (!handler || (flags & kTrackStarted)) continue;
    const int32_t done =
        qz_fn_call_target<int32_t(GuestAddress, GuestAddress)>(handler, qz_fn_sig_parse("iii"))(manager, payload);
    if (!done) return 0;
    qz_guest_write32(payload + kPayloadFlags, qz_guest_read32(payload + kPayloadFlags) | kTrackStarted);
  }
  qz_guest_write32(manager + kManagerState, (qz_guest_read32(manager + kManagerState) & ~3u) | 2u);
  return 1;
}
QZ_NATIVE(0x4014E0, FUN_004014e0, "ii");
