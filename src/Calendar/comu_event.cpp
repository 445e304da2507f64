// Social-link meetings: which scenes a meeting consists of, by the link's state and the tables, and
// the run of the record scene by scene, with the meeting's consequences for the link at its end.
#include "Calendar/comu_event.h"

#include <cstring>

#include "Calendar/calendar.h"
#include "Calendar/comu_table.h"
#include "Event/evt_service.h"
#include "Kernel/admini.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "src/Calendar/comuEvent";
constexpr int32_t kRankMax = 10, kProgressMax = 9, kInvitationRowsMax = 32;
constexpr int32_t kSeqField2 = 3;
// The parameter block handed over with sequence 3. FUN_003bf180 fills three of its words, at bytes
// 12, 16 and 20, and leaves the rest zero.
constexpr uint32_t kField2Block = 28;
// Event flags of a run.
constexpr int32_t kFlagLongGap = 2605, kFlagResultFirst = 2580, kFlagSecondScene = 2441;
// These four are the flags from kFlagResultFirst on. The run clears them before each scene and
// reads them after it, so their numbers must stay consecutive.
constexpr int32_t kFlagReverse = 2580, kFlagUnreverse = 2581, kFlagBreak = 2582, kFlagMend = 2583;
// Bases of per-link flags: the link number is added, so link 7 uses 2407 and 2455.
constexpr int32_t kFlagInvited = 2400, kFlagLunchAsked = 2448;
// Guest words of the tables' {table, count} pairs and single tables.
constexpr GuestAddress kInvitationRows = 0x95B6A8;  // table 114, 24-byte rows
constexpr GuestAddress kPartnerRows = 0x95B6C8;     // table 117, 2-byte rows
// This word and the three after it each hold a table's address with no count, so table_ref cannot
// check an index and its callers must keep it in range.
constexpr GuestAddress kReversedScenes = 0x95B6F8;  // table 119
constexpr GuestAddress kBrokenScenes = 0x95B704;    // table 120
constexpr GuestAddress kPairScenes = 0x95B708;      // table 121
constexpr GuestAddress kPartnerScenes = 0x95B70C;   // table 122
constexpr GuestAddress kHeldBackRows = 0x95B710;    // table 123, 26-byte rows
// A link's event table has an 8-byte head, then one 140-byte block per rank from 1 to 9, each with
// ten 14-byte entries. The rank 10 scene follows the last block: 8 + 9 * 140 = 1268.
constexpr uint32_t kEntryBytes = 14, kBlockBytes = 140, kRankUpRowBytes = 24, kRankTenScene = 1268;

using R = ComuEventRecord;

// Supplies adminiChangeSeq's fourth argument, so that the call fits the three-parameter table
// entry.
void own_change_seq(int32_t id, const void* parameters, uint32_t size) { adminiChangeSeq(id, parameters, size, 0); }
const ComuEventCalls kOwn = {own_change_seq, adminiGetNowSeqId, adminiGetNextSeqId, evtGetCutFlag, FUN_003c3120};
const ComuEventCalls* sCalls = &kOwn;

R* rec(uint8_t* r) { return reinterpret_cast<R*>(r); }
const R* rec(const uint8_t* r) { return reinterpret_cast<const R*>(r); }
GuestAddress word(GuestAddress a) { return qz_guest_read32(a); }
bool flag(int32_t n) { return datGetFlag(n) != 0; }
bool valid(int32_t link) { return link >= 0 && link < kDatSocialLinks; }

// Copies the bytes, so the guest address need not meet the struct's alignment.
ComuEventRef ref_at(GuestAddress a) {
  ComuEventRef r;
  std::memcpy(&r, qz_g2h(a), sizeof r);
  return r;
}
bool empty(const ComuEventRef& r) { return FUN_00172750(reinterpret_cast<const uint8_t*>(&r)) == 0; }
// The scene of a one-reference-per-index table, or false without the table.
bool table_ref(GuestAddress table_word, int32_t index, ComuEventRef* out) {
  // The argument is the address of the word that points to the table, not of the table itself. On
  // failure *out keeps its old value.
  const GuestAddress t = word(table_word);
  if (!t) {
    Q_Assert(kSource, 0);
    return false;  // Mend: a missing table gives no scene rather than one read from address 0
  }
  *out = ref_at(t + 6 * static_cast<uint32_t>(index));
  return true;
}

// The held-back rows (table 123) of a link; `each` returns true to stop.
template <class F>
bool held_back_rows(int32_t link, F each) {
  const ComuTableRef& p = *qz_guest_ptr<ComuTableRef>(kHeldBackRows);
  for (uint32_t i = 0; p.table && i < p.count; ++i) {
    const GuestAddress row = p.table + 26 * i;
    if (*qz_guest_ptr<uint8_t>(row) == link && each(row)) return true;
  }
  return false;
}
// A row's flag for `rank` (1 to 9), 0 for none.
int32_t held_flag(GuestAddress row, int32_t rank) {
  // A 26-byte row holds the link in byte 0, a scene reference at byte 2 and nine 16-bit flag
  // numbers from byte 8. Rank 3 reads byte 12.
  if (rank < 1 || rank > 9) return 0;
  uint16_t f;
  std::memcpy(&f, qz_g2h(row + 8 + 2 * static_cast<uint32_t>(rank - 1)), 2);
  return f;
}
// One row with a flag number for this rank that is still clear is enough to hold the link back. A
// flag number of 0 sets no condition.
bool held_back(int32_t link, int32_t rank) {
  return held_back_rows(link, [&](GuestAddress row) {
    const int32_t f = held_flag(row, rank);
    return f != 0 && !flag(f);
  });
}

int32_t today() { return datGetDaysSinceApr5(); }
void note_gap(int32_t link) {
  const int8_t threshold = *qz_guest_ptr<int8_t>(kComuMeetingGapBytes + static_cast<uint32_t>(link));
  // Written as 0 as well as 1, so the answer for an earlier link or meeting does not linger. A gap
  // equal to the threshold does not count as long.
  datSetFlag(kFlagLongGap, func_0016e850(link) > threshold ? 1 : 0);
}

}  // namespace

void comuUseEventCalls(const ComuEventCalls* calls) { sCalls = calls ? calls : &kOwn; }

// The result doubles as the record type that FUN_003be8e0 builds, so the numbers must match the
// cases of FUN_003be2a0. The order of the tests matters: rank 10 wins over broken, and broken over
// reversed.
int32_t FUN_003bded0(int32_t link) {
  const int32_t rank = datGetSocialLinkLevel(link);
  if (rank == kRankMax) return 5;
  if (FUN_00172160(link)) return 4;
  if (FUN_001717c0(link)) return 3;
  if (!FUN_00172660(link)) return 0;
  if (rank >= 1 && held_back(link, rank)) return 2;
  return 1;
}
QZ_NATIVE(0x3BDED0, FUN_003bded0, "ii");

// Looks at the rank below the given one: for rank 3 it tests the flags of rank 2.
int32_t FUN_003be1c0(int32_t link, int32_t rank) { return rank >= 2 && held_back(link, rank - 1) ? 1 : 0; }
QZ_NATIVE(0x3BE1C0, FUN_003be1c0, "iii");

int32_t FUN_003be1a0(const uint8_t* record) { return record && rec(record)->status == 3 ? 1 : 0; }
QZ_NATIVE(0x3BE1A0, FUN_003be1a0, "ip");

int32_t func_003c2570(int32_t link) {
  if (link < 6 || link > 11) {
    Q_Assert(kSource, 0);
    return 0;
  }
  int16_t other = 0;
  const int32_t v = static_cast<uint16_t>(FUN_001720c0(link, &other));
  // Values 0 and 1 share state 0, 2 gives 1, 3 gives 2 and anything larger gives 3. The cast makes
  // a negative value large, so it also ends in 3.
  return v < 2 ? 0 : v == 2 ? 1 : v == 3 ? 2 : 3;
}
QZ_NATIVE(0x3C2570, func_003c2570, "ii");

// The first row whose conditions the partner meets decides, so row order matters. The record
// changes only on success, and its status is left to the caller.
int32_t FUN_003be020(int32_t, uint8_t* record, int32_t partner) {
  const ComuTableRef& p = *qz_guest_ptr<ComuTableRef>(kPartnerRows);
  for (uint32_t i = 0; p.table && i < p.count; ++i) {
    const uint8_t* row = qz_guest_ptr<uint8_t>(p.table + 2 * i);
    if (row[0] != partner || partner < 6 || partner > 11) continue;
    const int32_t rank = datGetSocialLinkLevel(partner), minimum = row[1];
    // A partner still at rank 0 matches only a row with minimum 0. From rank 1 on, the rank must
    // reach the minimum and the link must be neither reversed nor broken.
    const bool accepts = rank == 0 ? minimum == 0 : rank >= minimum && !FUN_001717c0(partner) && !FUN_00172160(partner);
    if (!accepts) continue;
    ComuEventRef scene;
    if (!table_ref(kPartnerScenes, partner - 6, &scene)) return 0;
    rec(record)->scenes[2] = scene;
    rec(record)->partner = static_cast<uint8_t>(partner);
    return 1;
  }
  return 0;
}
QZ_NATIVE(0x3BE020, FUN_003be020, "iipi");

int32_t FUN_003be2a0(int32_t mode, const int32_t* index, int32_t link, int32_t type, uint8_t* record) {
  // The record is cleared before any check, so a return of 0 leaves status 0 along with the link
  // and type.
  std::memset(record, 0, sizeof(R));
  R* r = rec(record);
  r->link = static_cast<uint8_t>(link);
  r->type = static_cast<uint8_t>(type);
  if (!valid(link)) {
    Q_Assert(kSource, 0);
    return 0;  // Mend: no tables are read for a link outside the thirty
  }
  const int32_t rank = datGetSocialLinkLevel(link);
  if (rank < 1) return 0;
  switch (type) {
    case 0: {
      const GuestAddress t = word(kComuLinkEventWords + 4 * static_cast<uint32_t>(link));
      if (!t || rank > 9) {
        Q_Assert(kSource, 0);
        return 0;  // Mend: no table, or no progress block for rank 10
      }
      int32_t counter = func_0016dd20(link);
      // A block has ten entries, so a higher counter keeps using the last one. Rank 3 with counter
      // 12 reads byte 8 + 140 * 2 + 14 * 9 = 414.
      if (counter > kProgressMax) counter = kProgressMax;
      const GuestAddress entry = t + 8 + kBlockBytes * static_cast<uint32_t>(rank - 1) + kEntryBytes * counter;
      r->scenes[0] = ref_at(entry);
      r->scenes[1] = ref_at(entry + 6);
      const int32_t partner = *qz_guest_ptr<uint8_t>(entry + 12);
      // FUN_003be020 also stores the third scene and the partner. Status 2 does not promise a
      // second scene; the run tests that reference for emptiness itself.
      r->status = partner != 0 && FUN_003be020(0, record, partner) ? 3 : 2;
      break;
    }
    case 1: {
      const GuestAddress t = word(kComuLinkRankUpWords + 4 * static_cast<uint32_t>(link));
      if (!t) {
        Q_Assert(kSource, 0);
        return 0;  // Mend: no rank-up table, nothing to play
      }
      const GuestAddress row = t + 8 + kRankUpRowBytes * static_cast<uint32_t>(rank - 1);
      for (int k = 0; k < 4; ++k) r->scenes[k] = ref_at(row + 6 * k);
      r->status = 3;
      // The row above was chosen with the old rank, so the raise has to come after it. Mode 0,
      // which FUN_003be8e0 uses, builds the same record and leaves the rank alone.
      if (mode == 1) datSetSocialLinkLevel(link, rank + 1);
      break;
    }
    case 2: {
      GuestAddress first = 0;
      // Keeps the first row of the link and stops there, without looking at the rank or the row's
      // flags.
      held_back_rows(link, [&](GuestAddress row) { return first = row, true; });
      if (!first) return 0;  // Choice: without a held-back row there is nothing to play
      r->scenes[0] = ref_at(first + 2);
      r->status = 1;
      break;
    }
    case 3:
      if (!table_ref(kReversedScenes, link, &r->scenes[0])) return 0;
      // Overrides the kind byte copied from the table, so this scene starts with kind 0.
      r->scenes[0].kind = 0;
      r->status = 1;
      break;
    case 4:
      if (!table_ref(kBrokenScenes, link, &r->scenes[0])) return 0;
      r->status = 1;
      break;
    case 5: {
      const GuestAddress t = word(kComuLinkEventWords + 4 * static_cast<uint32_t>(link));
      if (!t) {
        Q_Assert(kSource, 0);
        return 0;
      }
      r->scenes[0] = ref_at(t + kRankTenScene);
      r->status = 1;
      break;
    }
    case 6:
      if (link < 6 || link > 11) {
        Q_Assert(kSource, 0);
        return 0;  // Mend: only the paired links have pair scenes
      }
      // Each paired link has four consecutive scenes, one per pair state: link 8 in state 2 uses
      // index 4 * 2 + 2 = 10.
      if (!table_ref(kPairScenes, 4 * (link - 6) + func_003c2570(link), &r->scenes[0])) return 0;
      r->status = 1;
      break;
    case 7: {
      const ComuTableRef& p = *qz_guest_ptr<ComuTableRef>(kInvitationRows);
      int32_t rows[kInvitationRowsMax], n = 0;
      for (uint32_t i = 0; p.table && i < p.count && n < kInvitationRowsMax; ++i)
        if (*qz_guest_ptr<uint8_t>(p.table + 24 * i) == link) rows[n++] = static_cast<int32_t>(i);
      if (n == 0) return 0;
      // Counts among this link's own rows, not the whole table. Outside mode 1, rank 2 takes the
      // first row; rank 1 gives -1 and is refused, as is a null index in mode 1.
      const int32_t pick = mode == 1 ? (index ? *index : -1) : rank - 2;
      if (pick < 0 || pick >= n) {
        Q_Assert(kSource, 0);
        return 0;  // Mend: an invitation row outside the link's list is not read
      }
      const GuestAddress row = p.table + 24 * static_cast<uint32_t>(rows[pick]);
      r->scenes[0] = ref_at(row + 2);
      r->scenes[1] = ref_at(row + 8);
      // The ten bytes from 14 on complete the 24-byte row.
      std::memcpy(r->values, qz_g2h(row + 14), sizeof r->values);
      r->status = 2;
      break;
    }
    default:
      r->status = 0;
      break;
  }
  return 1;
}
QZ_NATIVE(0x3BE2A0, FUN_003be2a0, "iipiip");

int32_t FUN_003be8e0(int32_t link, uint8_t* record) {
  if (!valid(link)) {
    Q_Assert(kSource, 0);
    std::memset(record, 0, sizeof(R));
    return 1;  // Mend: a link outside the thirty gets an empty record
  }
  // The builder's result is dropped, so a caller must look at the record's status to learn whether
  // there is anything to play.
  FUN_003be2a0(0, nullptr, link, FUN_003bded0(link), record);
  return 1;
}
QZ_NATIVE(0x3BE8E0, FUN_003be8e0, "iip");

// Does one step per call and returns 1 until the closing step returns 0. State 0 prepares; states
// 1 and 2 alternate, starting a scene and then handling its end; state 3 applies the consequences.
// `out` gets a scene number only in the call that starts a scene, and `ready` matters only in
// state 2.
int32_t comuEventExecStep(uint8_t* record, int32_t* out, int32_t ready) {
  R* r = rec(record);
  if (out) *out = 0;
  const int32_t link = r->link, type = r->type;
  switch (r->state) {
    case 0:
      datSetActiveSocialLink(link);
      FUN_001727e0();
      // The gap has to be measured here, before state 3 hands today's day number to func_0016e7a0
      // for this link.
      note_gap(link);
      r->substate = 0;
      r->state = 1;
      return 1;
    case 1: {
      if (type > 7) {
        Q_Assert(kSource, 0);
        return 1;
      }
      if (type == 1) {
        if (r->substate > 3) {
          r->state = 3;
          return 1;
        }
        // Substate 0 comes up here once per run, so this happens a single time, ahead of the first
        // scene.
        if (r->substate == 0) FUN_001725a0(link);
      } else if (r->substate >= 4) {
        r->state = 3;
        return 1;
      }
      r->state = 2;
      // Scene numbers start at 1 because 0 means that no scene starts: substate 2 reports 3, which
      // stands for scenes[2].
      if (out) *out = r->substate + 1;
      for (int32_t f = kFlagResultFirst; f < kFlagResultFirst + 4; ++f) datSetFlag(f, 0);
      return 1;
    }
    case 2: {
      if (!ready) return 1;
      const uint8_t s = r->substate;
      // 4 ends the run unless a case below names another scene.
      uint8_t next = 4;
      switch (type) {
        case 0:
          if (s == 0) {
            // The second scene needs both a filled reference and a nonzero FUN_00172a30; otherwise
            // the run goes on to the partner's scene or ends.
            if (!empty(r->scenes[1]) && FUN_00172a30()) {
              next = 1;
            } else if (r->status == 3) {
              datSetActiveSocialLink(r->partner);
              next = 2;
            }
          } else if (s == 1) {
            datSetFlag(kFlagSecondScene, 1);
            if (r->status == 3) {
              datSetActiveSocialLink(r->partner);
              note_gap(r->partner);
              next = 2;
            }
          } else if (s == 2) {
            if (datGetSocialLinkLevel(r->partner) != 0) func_0016e7a0(r->partner, today());
          }
          break;
        case 1:
          if (s == 0) {
            // An empty second scene ends the rank-up even if later ones are filled. Cut flag 9 at
            // 1 skips the second scene and goes to the third, if there is one.
            if (empty(r->scenes[1]))
              next = 4;
            else if (sCalls->cut_flag(9) == 1)
              next = empty(r->scenes[2]) ? 4 : 2;
            else
              next = 1;
          } else if (s == 1) {
            next = empty(r->scenes[2]) ? 4 : 2;
          } else if (s == 2) {
            next = empty(r->scenes[3]) ? 4 : 3;
          }
          break;
        case 7:
          if (s == 0 && sCalls->cut_flag(8) == 0) {
            if (empty(r->scenes[1])) Q_Assert(kSource, 0);
            next = 1;
          }
          break;
        default:
          break;
      }
      r->substate = next;
      // Also taken when the scenes are over: state 1 then sees substate 4 and moves on to state 3.
      r->state = 1;
      const int32_t active = datGetActiveSocialLink();
      if (flag(kFlagReverse)) datSetSocialLinkReversedFlag(active, 1);
      // Tested after the reversing flag, so if a scene sets both, the link ends up not reversed.
      // The next pair works the same way, with the 0 call last.
      if (flag(kFlagUnreverse)) datSetSocialLinkReversedFlag(active, 0);
      if (flag(kFlagBreak)) FUN_00172200(active, 1);
      if (flag(kFlagMend)) FUN_00172200(active, 0);
      const int32_t cut = sCalls->cut_flag(7);
      // Value 0 goes straight to commit_invitation, 2 first handles the link found by
      // FUN_00172c50, and other values skip the whole step.
      if (cut == 0 || cut == 2) {
        if (cut == 2) {
          int16_t invited = -1;
          if (FUN_00172c50(&invited)) {
            FUN_00172cc0(invited);
            FUN_00172b20();
          } else {
            Q_Assert(kSource, 0);
          }
        }
        sCalls->commit_invitation();
      }
      return 1;
    }
    case 3:
      if (type == 0) {
        func_0016e670(link);
      } else if (type == 1) {
        datSetFlag(kFlagInvited + link, 0);
        datSetFlag(kFlagLunchAsked + link, 0);
      } else if (type == 7) {
        datSetFlag(kFlagInvited + link, 1);
      }
      // Types 3, 4 and 6 leave the days to reversal as they are.
      if (type == 0 || type == 1 || type == 2 || type == 5 || type == 7) datResetSocialLinkDaysToReverse(link);
      if ((type == 0 || type == 1 || type == 7) && link >= 6 && link <= 11) {
        FUN_00172ab0(link);
        FUN_003bdbd0(link);
      }
      func_0016e7a0(link, today());
      if (type == 7)
        FUN_00172ae0();
      else
        FUN_00172890();
      // The state stays 3, so the caller must stop here; another call would apply the consequences
      // again.
      return 0;
    default:
      Q_Assert(kSource, 0);
      return 1;
  }
}

int32_t FUN_003bf130() { return sCalls->now_seq() == 0 && sCalls->next_seq() == -1 ? 1 : 0; }
QZ_NATIVE(0x3BF130, FUN_003bf130, "i");

void FUN_003bf180(int32_t major, int32_t minor, int32_t kind) {
  uint8_t block[kField2Block] = {};
  std::memcpy(block + 12, &major, 4);
  std::memcpy(block + 16, &minor, 4);
  std::memcpy(block + 20, &kind, 4);
  sCalls->change_seq(kSeqField2, block, sizeof block);
}
QZ_NATIVE(0x3BF180, FUN_003bf180, "viii");

int32_t func_003c3e80(uint8_t* record) {
  const R* r = rec(record);
  // Sampled before the step, and only while a scene is being waited for. The call that starts a
  // scene thus never takes the idle sequencer for that scene's end.
  const int32_t ready = r->state == 2 && FUN_003bf130();
  int32_t scene = 0;
  const int32_t going = comuEventExecStep(record, &scene, ready);
  if (scene >= 1 && scene <= 4) {
    // The step counts scenes from 1 and the array from 0. The reference's place is not passed on.
    const ComuEventRef& s = r->scenes[scene - 1];
    FUN_003bf180(s.major, s.minor, s.kind);
  }
  return going;
}
QZ_NATIVE(0x3C3E80, func_003c3e80, "ip");
