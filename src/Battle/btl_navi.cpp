// Navigator battle comments: the request, the per-frame start of a queued comment, stopping,
// the reset and release of the comment state, the comment packets and the reserve availability.
#include "Battle/btl_navi.h"

#include <cstring>

#include "Battle/btl_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Event/Fcl/fcl_misc.h"
#include "Kernel/h_cdvd.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Text/itf_mes_bmd.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

// Chooses navigator comments for battle situations and shows them one at a time.
// btlSoundRequestRecord filters a request, lets the situation's selector pick a comment number and
// queues it through FUN_002db9f0; btlSoundUpdateRecordRequest later looks the number up in the
// loaded archive and passes a record to the assist layer. The packets wrap these steps for the
// battle's packet queue. All of them share the navi part of the battle work, where requestState
// tracks the waiting comment and playing the shown one. Calls into other modules largely go
// through the replaceable table sCalls.
BtlNaviCalls sCalls = btlNaviDefaultCalls();

// Return type first, then the arguments: an int from a pointer and three ints. It must match the
// function type used at the selector call in btlSoundRequestRecord.
constexpr FnSignature kSelectorSig = qz_fn_sig_parse("ipiii");
constexpr uint16_t kPlaying = 0x1;
constexpr int16_t kIdle = 0, kQueued = 1, kStart = 2;
constexpr int16_t kInterruptDelay = 2;
constexpr int32_t kScenarioEncounterFirst = 433, kScenarioEncounterLast = 435;
constexpr uint16_t kRestrictedAlways = 0xFF;
constexpr uint32_t kStatusDead = 0x80000;
constexpr GuestAddress kGenusJoinedByte = 10;  // DatUnitGenus byte +10 bit 0: the reserve group has joined

HCdvdRequest* archive_request(const BtlWork* w) {
  return w->supportArchive ? qz_guest_ptr<HCdvdRequest>(w->supportArchive) : nullptr;
}

// Copies the archive's table entry of a comment; false when the archive is not in or the entry
// lies past the file.
// Mend: the console read the table without a bound; a comment number past the loaded file gives
// no entry (the comment is dropped). The entry is copied, so no alignment of the file is assumed.
bool archive_entry(const BtlWork* w, int32_t comment, BtlNaviArchiveEntry* out) {
  const HCdvdRequest* r = archive_request(w);
  if (!r || !r->data || comment < 0) return false;
  // Worked out in 64 bits so that a huge comment number cannot wrap and pass the size test.
  // Comment 3 needs the file to hold at least four entries.
  const uint64_t end = (static_cast<uint64_t>(comment) + 1) * sizeof(BtlNaviArchiveEntry);
  if (end > r->size) return false;
  std::memcpy(out, qz_g2h(r->data + static_cast<uint32_t>(comment) * sizeof(BtlNaviArchiveEntry)), sizeof *out);
  return true;
}

// Byte +1 of the running encounter's row (0 when the battle has no encounter row).
uint8_t encounter_comment_flags() {
  // Without an encounter table there is no row to read, so this test has to come before the
  // lookup.
  if (!qz_guest_read32(kDatEncountTableWord)) return 0;
  return static_cast<uint8_t>(datUnitEncountRow(btlGetEncountId())->flags >> 8);
}

// A comment without an archive entry counts as restricted, so it is refused before it is queued.
// The restriction value holds two separate rules: 0x0001 blocks the comment in encounters flagged
// kBtlEncountRestricted, while 0x0100 blocks it in encounters 433 to 435 when the scenario mode is
// not 0.
bool restricted(const BtlWork* w, int32_t comment) {
  BtlNaviArchiveEntry e;
  if (!archive_entry(w, comment, &e)) return true;
  if ((e.restriction & kRestrictedAlways) && (encounter_comment_flags() & kBtlEncountRestricted)) return true;
  const uint16_t encounter = btlGetEncountId();
  return e.restriction > kRestrictedAlways && encounter >= kScenarioEncounterFirst &&
         encounter <= kScenarioEncounterLast && datGetScenarioMode() != 0;
}

// The comment's message file becomes the assist layer's source and one of its records is queued
// for the speaker.
void show_queued(BtlWork* w) {
  BtlNaviWork& n = w->navi;
  BtlNaviArchiveEntry e;
  // Mend: a comment whose entry or message file header lies outside the archive, or whose file
  // has no record, is dropped rather than read past the file or drawn from an empty range.
  if (!archive_entry(w, n.queuedComment, &e)) return;
  const HCdvdRequest* r = archive_request(w);
  // The offset is compared first because the subtraction is only meaningful when the offset lies
  // inside the file.
  if (e.offset > r->size || r->size - e.offset < kBmdHeaderSize) return;
  const GuestAddress bmd = r->data + e.offset;
  sCalls.set_source(bmd);
  const int32_t records = sCalls.record_count(bmd);
  if (records <= 0) return;
  sCalls.queue(w->supportKind, sCalls.rand(records), 0, 0);
  // Set only once a record has been queued, so a dropped comment leaves the previous one as the
  // last shown.
  n.lastComment = n.queuedComment;
  n.lastSituation = n.queuedSituation;
  n.playing |= kPlaying;
}

// The assist layer is cleared even when there is no battle work. Going back to kIdle also drops a
// comment that was queued but not yet shown.
void stop(void (*close)()) {
  BtlWork* w = btlWork();
  sCalls.prune();
  close();
  if (!w) return;
  w->navi.requestState = kIdle;
  w->navi.playing &= static_cast<uint16_t>(~kPlaying);
}

void close_active() { sCalls.close_active(); }

// Returns null when no packet could be created, and the creators below pass that on. The "ip"
// signature means that update takes the payload pointer and returns an int, 1 once the packet is
// finished.
BtlPacket* create_packet(uint32_t kind, int32_t bytes, int32_t (*update)(void*)) {
  BtlPacket* p = btlPacketCreate(kind, bytes);
  if (p) p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(update), "ip");
  return p;
}

}  // namespace

BtlNaviCalls btlNaviDefaultCalls() {
  // The braces zero the whole table, so a call added to the struct but not assigned here would be
  // a null pointer.
  BtlNaviCalls c{};
  c.rand = datCalcRand;
  c.set_source = fclMiscSetBmdSource;
  c.queue = fclMiscQueueRequest;
  c.queued_records = fclMiscGetRecordCount;
  c.set_done = fclMiscSetDoneFlag;
  c.prune = FUN_003c8f40;
  c.close_window = FUN_003c8f70;
  c.close_active = fclMiscCloseActiveHandle;
  c.record_count = itfMesRecordCount;
  c.destroy = H_Cdvd_Destroy;
  c.living = btlTargetCountUnitsWithoutBadStatus;
  c.average_level = btlTargetGetAverageLevel;
  c.genus_defeated = datUnitIsGenusDefeated;
  c.buff_state = FUN_00301ca0;
  return c;
}

// The table is copied, so the caller's struct need not outlive this call. Null brings the default
// calls back.
void btlNaviUseCalls(const BtlNaviCalls* calls) { sCalls = calls ? *calls : btlNaviDefaultCalls(); }

// The selectors reach the calls through these (Battle/btl_navi_select.cpp).
const BtlNaviCalls& btl_navi_calls() { return sCalls; }

// ---- Reset and release ----

void btlEfficacyReset() {
  BtlWork* w = btlWork();
  if (!w) return;
  std::memset(&w->navi, 0, sizeof w->navi);
  w->turnTimers = 0;
  w->turnTimerFlags = 0;
  // This forgets the archive request without destroying it. btlReleaseSoundBank finds the request
  // through this word, so a release has to come before the reset.
  w->supportArchive = 0;
  BtlNaviWork& n = w->navi;
  // -1 marks "none" here, because the 0 left by memset is a valid comment and situation number.
  n.lastComment = -1;
  n.lastSituation = -1;
  n.queuedComment = -1;
  n.queuedSituation = -1;
  n.lastSummaryPick = -1;
  n.summaryEnemyCount = -1;
  n.requestState = kIdle;
  n.playing = 0;
  w->supportKind = kBtlNaviSpeaker;
  n.delay = 0;
}

void btlReleaseSoundBank() {
  BtlWork* w = btlWork();
  if (!w) return;
  if (HCdvdRequest* r = archive_request(w)) {
    sCalls.destroy(r);
    w->supportArchive = 0;
    // With this flag down, later requests return 1 at once instead of looking for an archive.
    w->flags &= ~kBtlFlagSupportLoaded;
  }
  w->navi.playing &= static_cast<uint16_t>(~kPlaying);
  sCalls.set_done();
}

// ---- Requests ----

int32_t btlSoundRequestRecord(GuestAddress action, int32_t situation, int32_t a, int32_t b, int32_t flags) {
  BtlWork* w = btlWork();
  if (!w || !(w->flags & kBtlFlagSupportLoaded)) return 1;
  BtlNaviWork& n = w->navi;
  // The one case that returns 0: an earlier comment is still waiting, and the caller should ask
  // again. 1 means the request is settled, whether its comment was queued or dropped.
  if (n.requestState != kIdle) return 0;
  if (datGetFlag(kBtlNaviSilentFlag)) return 1;
  const bool playing = n.playing & kPlaying;
  if (!(flags & (kBtlNaviInterrupt | kBtlNaviWhilePlaying)) && playing) return 1;
  if ((encounter_comment_flags() & kBtlEncountNoComments) && situation != kBtlSituationBoss) return 1;
  // Applies even to interrupting requests, so a situation cannot cut off its own comment.
  if (playing && (situation == n.lastSituation || situation == n.queuedSituation)) return 1;
  // Mend: a situation outside the 32-slot table has no selector.
  if (situation < 0 || situation >= kBtlNaviSituations) return 1;
  const GuestAddress selector = qz_guest_read32(kBtlNaviSelectors + 4u * static_cast<uint32_t>(situation));
  if (!selector) return 1;
  const int32_t m = qz_fn_call_target<int32_t(void*, int32_t, int32_t, int32_t)>(selector, kSelectorSig)(
      action ? qz_g2h(action) : nullptr, a, b, 0);
  // A negative number is the selector's way of choosing no comment.
  if (m < 0) return 1;
  if (restricted(w, m)) return 1;
  if (flags & kBtlNaviInterrupt) {
    // The stop must come before the queueing below, since it resets requestState to kIdle. It also
    // clears the playing bit, so FUN_002db9f0 will not refuse the comment as a repeat.
    btlSoundStopRecord();
    n.delay = kInterruptDelay;
  } else {
    n.delay = 0;
  }
  FUN_002db9f0(situation, m);
  return 1;
}

void FUN_002db9f0(int32_t situation, int32_t comment) {
  BtlWork* w = btlWork();
  if (!w) return;
  BtlNaviWork& n = w->navi;
  // A repeat is refused only while something is playing. Otherwise the new comment replaces a
  // waiting one, and n.delay stays as the caller left it.
  if ((n.playing & kPlaying) && (comment == n.lastComment || comment == n.queuedComment)) return;
  n.queuedSituation = static_cast<int16_t>(situation);
  n.queuedComment = comment;
  n.requestState = kQueued;
}
QZ_NATIVE(0x2DB9F0, FUN_002db9f0, "vii");

void btlSoundUpdateRecords() { btlSoundUpdateRecordRequest(); }

void btlSoundUpdateRecordRequest() {
  BtlWork* w = btlWork();
  if (!w) return;
  BtlNaviWork& n = w->navi;
  if (n.requestState == kQueued) {
    // With a delay of 2, two updates count down to 1 and 0, and the third shows the comment. A
    // delay of 0 shows it in this same call, since the kStart test follows directly.
    if (n.delay <= 0)
      n.requestState = kStart;
    else
      --n.delay;
  }
  if (n.requestState == kStart) {
    show_queued(w);
    // Done even if show_queued dropped the comment, so a bad entry is not retried and cannot block
    // later requests.
    n.requestState = kIdle;
  }
  if (sCalls.queued_records() == 0) n.playing &= static_cast<uint16_t>(~kPlaying);
}

void btlSoundStopRecord() { stop(sCalls.close_window); }
void FUN_002dbac0() { stop(close_active); }
QZ_NATIVE(0x2DBAC0, FUN_002dbac0, "v");

int32_t FUN_002dba60() {
  const BtlWork* w = btlWork();
  return w ? (w->navi.playing & kPlaying) : 0;
}
QZ_NATIVE(0x2DBA60, FUN_002dba60, "i");

// ---- Reserve availability ----

int32_t FUN_002db480() {
  // Returns 0 if an undefeated absent genus has not joined, 2 if all such genera have joined, 1 if
  // an off-field party member is alive or there is nobody to check, and 3 if those members are all
  // dead.
  const BtlWork* w = btlWork();
  if (!w) return 1;
  bool joined = false;
  for (const BtlRequest::Absent& r : w->request.absent) {
    if (!r.genus || sCalls.genus_defeated(r.genus) != 0) continue;
    // One genus that has not joined decides the result, even when an earlier entry had joined.
    if (!(*qz_guest_ptr<uint8_t>(r.genus + kGenusJoinedByte) & 1)) return 0;
    joined = true;
  }
  if (joined) return 2;
  bool someDead = false;
  for (int32_t slot = 0; slot < 4; ++slot) {
    const int32_t id = datGetPartyId(slot);
    if (id <= 0 || btlUnitFindByGenusAndCharId(kBtlSideParty, id)) continue;
    DatUnit* d = datGetUnit(id);
    if (!d) continue;
    // One living member settles it: with one dead and one alive off the field, the result is 1,
    // not 3.
    if (!datCalcChkBadStatus(d, kStatusDead)) return 1;
    someDead = true;
  }
  return someDead ? 3 : 1;
}
QZ_NATIVE(0x2DB480, FUN_002db480, "i");

// ---- Comment packets ----

BtlPacket* btlTargetCreateTargetPacket(GuestAddress action, int32_t situation, int32_t a, int32_t b, int32_t flags) {
  BtlPacket* p = create_packet(kBtlPacketKindComment, sizeof(BtlNaviRequestPayload), btlTargetUpdateTargetPacket);
  if (!p) return nullptr;
  auto* r = qz_guest_ptr<BtlNaviRequestPayload>(p->payload);
  r->action = action;
  r->situation = static_cast<uint32_t>(situation);
  r->a = static_cast<uint32_t>(a);
  r->b = static_cast<uint32_t>(b);
  r->flags = static_cast<uint32_t>(flags);
  r->result = 0;
  return p;
}

int32_t btlTargetUpdateTargetPacket(void* payload) {
  auto* r = static_cast<BtlNaviRequestPayload*>(payload);
  // The stored result keeps an accepted request from being made again while the packet waits for
  // the comment to end.
  if (r->result != 1) {
    r->result = static_cast<uint32_t>(btlSoundRequestRecord(r->action, static_cast<int32_t>(r->situation),
                                                            static_cast<int32_t>(r->a), static_cast<int32_t>(r->b),
                                                            static_cast<int32_t>(r->flags)));
    if (r->result != 1) return 0;
  }
  if (!(r->flags & kBtlNaviWaitDone)) return 1;
  const BtlWork* w = btlWork();
  // Both tests are needed, because a queued comment is not playing until its delay has run out. A
  // dropped request leaves both clear, so the packet does not wait for it.
  return !w || (!(w->navi.playing & kPlaying) && w->navi.requestState == kIdle) ? 1 : 0;
}
QZ_HOSTFN(btlTargetUpdateTargetPacket, "ip");

// Queues a given comment number directly, without the selector, restriction and silence checks of
// btlSoundRequestRecord.
BtlPacket* btlTargetCreateSimplePacket(int32_t situation, int32_t comment) {
  BtlPacket* p = create_packet(kBtlPacketKindDirectComment, sizeof(BtlNaviDirectPayload), btlTargetSimpleCommand);
  if (!p) return nullptr;
  auto* d = qz_guest_ptr<BtlNaviDirectPayload>(p->payload);
  d->situation = static_cast<int16_t>(situation);
  d->comment = comment;
  return p;
}

int32_t btlTargetSimpleCommand(void* payload) {
  const auto* d = static_cast<const BtlNaviDirectPayload*>(payload);
  FUN_002db9f0(d->situation, d->comment);
  return 1;
}
QZ_HOSTFN(btlTargetSimpleCommand, "ip");

BtlPacket* btlTargetCreateEmptyPacket() { return create_packet(kBtlPacketKindStopComment, 0, FUN_002db860); }

int32_t FUN_002db860(void*) {
  btlSoundStopRecord();
  return 1;
}
QZ_NATIVE(0x2DB860, FUN_002db860, "ip");
