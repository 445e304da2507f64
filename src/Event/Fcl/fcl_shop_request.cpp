// The request counter's records: expiry, the hand-in operations (requirement, consumption,
// reward, completion) and the texts a hand-in shows.
#include <cstring>

#include "Calendar/calendar.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Event/Fcl/fcl_shop_helpers.h"
#include "Event/Fcl/fcl_shop_menu_panel.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Main/g_data_comu.h"
#include "platform/runtime/bindings.h"

namespace {

// The shop condition test over a condition record at a guest address (0: none).
int32_t available(GuestAddress condition) {
  return fclShopCheckAvailability(condition ? qz_guest_ptr<const FclShopCondition>(condition) : nullptr, 0);
}

// The counter's assertion source; its checks are told apart by their own small line numbers
// (money short 1, equipped Semblan 2, bag walk short 3, completing an untaken request 4).
constexpr const char* kRequestSource = "src/Event/Fcl/fclShopRequest";
constexpr int32_t kHero = 1;
constexpr int32_t kBagEntries = 300;
// Ids from 4000 up are kept as one count per id. Lower ids are equipment, one piece to a bag slot,
// and have to be found by walking the 300 slots.
constexpr int32_t kFirstNonEquipment = 4000;
constexpr int32_t kFlagCompleted = 4464;
// In a record's flag fields this value means there is no flag, so it is tested before the flag is
// read or set. conditionFlag differs: there 0 means none.
constexpr uint16_t kNoFlag = 0xFFFF;
constexpr uint32_t kMoneyCap = 10000000;
// needKind and rewardKind share these values. Rewards handle item, Semblan and money; the other
// two reach the default in fclShopRequestGiveReward and give nothing.
enum : uint8_t { kKindItem = 0, kKindEnemy = 1, kKindSemblan = 2, kKindMoney = 3, kKindFlag = 4 };

// Reads straight from guest memory, without fclShopRequestRecord's fallback to an empty record.
// The users of the two helpers below first see a money or flag kind in the record; the empty
// record has kind 0, so it does not lead here.
uint32_t word_at(int32_t request, uint32_t offset) {
  return qz_guest_read32(fclShopRequestRecordAddress(request) + offset);
}
uint32_t need_word(int32_t request) { return word_at(request, 28); }
uint32_t reward_word(int32_t request) { return word_at(request, 40); }

bool completed(int32_t request) { return datGetFlag(kFlagCompleted + static_cast<int16_t>(request)) != 0; }

bool expired(int32_t request) {
  return !completed(request) &&
         !available(fclShopRequestRecordAddress(request) + kFclRequestCondition);
}

// The equipment key of an item requirement or reward: id, added effect (bits 4-11 of the extra
// word) and rank (bits 0-3).
uint32_t equipment_key(uint16_t id, uint16_t extra) {
  // For example, id 0x0123 with extra 0x0456 has effect 0x45 and rank 6, which gives the key
  // 0x06450123.
  return id | ((extra >> 4) & 0xFFu) << 16 | (extra & 0xFu) << 24;
}
uint32_t need_key(const FclRequest* r) { return equipment_key(r->needTarget, static_cast<uint16_t>(r->needExtra)); }
// Bits 3 and 4 of matchMode belong to the Semblan tests, so the low three are kept and 8 is added:
// 0x13 becomes 0x0B.
int32_t need_match_mode(const FclRequest* r) { return (r->matchMode & 7) | 8; }

bool equipped_by_hero(int32_t slot) {
  // Compares bag slots, not ids, so a second piece of the same id in another slot does not count
  // as worn.
  for (int32_t s = 0; s < 4; ++s)
    if (datGetEquipmentIdx(kHero, s) == slot) return true;
  return false;
}

// matchMode decides how needExtra is read: bit 0x08 makes it a minimum level, bit 0x10 a skill the
// Semblan must have. With neither bit, any existing Semblan passes. A null one fails, so the
// lookups can hand over their result unchecked.
bool semblan_passes(const FclRequest* r, const DatSemblan* s) {
  if (!s) return false;
  if ((r->matchMode & 0x08) && s->level < r->needExtra) return false;
  if ((r->matchMode & 0x10) && datSemblanFindSkillIdx(s, r->needExtra) < 0) return false;
  return true;
}

// The order matters: option bit 2 looks needTarget up through the compendium; otherwise a non-zero
// needTarget names one Semblan of the hero, and zero searches the whole stock for one that passes.
bool semblan_met(const FclRequest* r) {
  if (r->options & 2) return semblan_passes(r, datGetSemblanByCompendium(r->needTarget));
  if (r->needTarget != 0) return semblan_passes(r, datSemblanGetHeroSemblanById(r->needTarget));
  const int32_t n = datSemblanGetHeroStockCapacity();
  for (int32_t k = 0; k < n; ++k)
    if (datSemblanHeroSemblanValid(k) && semblan_passes(r, datSemblanGetHeroSemblan(k))) return true;
  return false;
}

}  // namespace

GuestAddress fclShopRequestRecordAddress(int32_t request) {
  // Records are 64 bytes long and the id is taken as a signed 16-bit number, so request 3 lies 192
  // bytes past the start of the table.
  return qz_guest_read32(kFclRequestTableWord) + static_cast<uint32_t>(static_cast<int16_t>(request)) * 64u;
}
const FclRequest* fclShopRequestRecord(int32_t request) {
  // Mend: before the request table is loaded (or for a negative id) every request reads as an
  // empty record, instead of reading through guest address 0 (a battle counts defeats for the
  // request slots whether or not a shop ever loaded the table).
  static const FclRequest kNone = {};
  // The result is never null, which is why callers read its fields without a check.
  if (qz_guest_read32(kFclRequestTableWord) == 0 || static_cast<int16_t>(request) < 0) return &kNone;
  return qz_guest_ptr<const FclRequest>(fclShopRequestRecordAddress(request));
}

int32_t FUN_00403740(int32_t request) { return fclShopRequestRecord(request)->listNumber; }

int32_t fclShopRequestWantsEnemyDefeat(int32_t request, int32_t enemy) {
  const FclRequest* r = fclShopRequestRecord(request);
  return r->needKind == kKindEnemy && r->needTarget == static_cast<uint16_t>(enemy) ? 1 : 0;
}

uint32_t fclShopGetRequestRewardMoney(int32_t request) {
  return fclShopRequestRecord(request)->rewardKind == kKindMoney ? reward_word(request) : 0;
}

void fclShopSetRequestTakenFlag(int32_t request, int32_t value) {
  const uint16_t flag = fclShopRequestRecord(request)->takenFlag;
  if (flag != kNoFlag) datSetFlag(flag, value != 0 ? 1 : 0);
}

// ---- Expiry ----

int32_t fclShopHasExpiredRequest() {
  for (int32_t i = 0; i < 3; ++i) {
    const DatRequestSlot* s = datGetRequestSlotValue(i);
    if (s && expired(s->id)) return 1;
  }
  return 0;
}

// Each removal ends the pass and starts again at slot 0, since the remaining entries may have
// moved. With two expired among three, the third pass finds nothing and ends the loop.
int32_t fclShopRemoveExpiredRequests() {
  int32_t removed = 0;
  for (bool found = true; found;) {
    found = false;
    for (int32_t i = 0; i < 3; ++i) {
      const DatRequestSlot* s = datGetRequestSlotValue(i);
      if (!s) break;  // the taken entries are at the front
      // Copied out because s points into the slot store that datRemoveRequest changes, and the id
      // is still needed for the taken flag.
      const int32_t id = s->id;
      if (!expired(id)) continue;
      datRemoveRequest(id);
      fclShopSetRequestTakenFlag(id, 0);
      ++removed;
      found = true;
      break;
    }
  }
  return removed;
}

// ---- Hand-in ----

int32_t fclShopRequestRequirementMet(int32_t request) {
  const FclRequest* r = fclShopRequestRecord(request);
  switch (r->needKind) {
    case kKindItem: {
      // Counted items compare one total, so a needCount of 0 is met at once. Equipment below still
      // needs one matching slot, because the count is tested after a match.
      if (r->needTarget >= kFirstNonEquipment) return datGetItemCount(kHero, r->needTarget) >= r->needCount;
      int32_t matched = 0;
      for (int32_t slot = 0; slot < kBagEntries; ++slot) {
        if (!FUN_00402510(static_cast<int32_t>(need_key(r)), -1, need_match_mode(r), slot)) continue;
        if (++matched >= r->needCount) return 1;
      }
      return 0;
    }
    case kKindEnemy: {
      // Defeats are counted in the taken slot, so a request that has not been taken is not met.
      const DatRequestSlot* s = datFindRequestSlot(request);
      return s && s->count >= r->needCount ? 1 : 0;
    }
    case kKindSemblan: return semblan_met(r) ? 1 : 0;
    case kKindMoney: return datGetMoney() >= need_word(request) ? 1 : 0;
    case kKindFlag: return datGetFlag(static_cast<int32_t>(need_word(request))) ? 1 : 0;
    default: return 1;
  }
}

// Mode 0 asks whether the hand-in may go ahead and changes nothing; mode 1 takes the goods. The
// one refusal, 0, comes when a matching piece is worn by the hero.
int32_t fclShopRequestConsumeRequirement(int32_t request, int32_t mode) {
  const FclRequest* r = fclShopRequestRecord(request);
  // Without option bit 1 the requirement is something to have, not to give up, so nothing is
  // taken.
  if (!(r->options & 1)) return 1;
  switch (r->needKind) {
    case kKindMoney:
      if (mode == 1) {
        const uint32_t money = datGetMoney(), amount = need_word(request);
        if (money < amount) Q_Assert(kRequestSource, 1);
        // Stops at 0 if the assertion returns: 300 less 500 would wrap to 4294967096 as an
        // unsigned number.
        datSetMoney(money < amount ? 0 : money - amount);
      }
      return 1;
    case kKindSemblan:
      if (mode == 1) {
        if (datSemblanGetEquippedHeroSemblanId() == r->needTarget) Q_Assert(kRequestSource, 2);
        datSemblanRemoveHeroSemblanById(r->needTarget);
      }
      return 1;
    case kKindItem: {
      if (r->needTarget >= kFirstNonEquipment) {
        if (mode == 1) datAddItemCount(kHero, r->needTarget, -static_cast<int32_t>(r->needCount));
        return 1;
      }
      int32_t emptied = 0;
      for (int32_t slot = 0; slot < kBagEntries; ++slot) {
        if (!FUN_00402510(static_cast<int32_t>(need_key(r)), -1, need_match_mode(r), slot)) continue;
        // Tested before the mode, so a worn piece stops both the question and the taking.
        if (equipped_by_hero(slot)) return 0;
        if (mode == 0) return 1;
        datSetEquipmentId(kHero, slot, 0);
        if (++emptied >= r->needCount) return 1;
      }
      // Running out of slots is not a refusal. Mode 0 without a matching piece also answers 1, so
      // whether enough are held has to come from fclShopRequestRequirementMet.
      if (mode == 1) Q_Assert(kRequestSource, 3);
      return 1;
    }
    default: return 1;
  }
}

// Mode 0 asks whether the reward fits; other modes give it. The result is 0 when it fits or was
// given, 1 for the bag, 2 when money would reach the cap and 3 when FUN_001748c0 is negative for a
// Semblan.
int32_t fclShopRequestGiveReward(int32_t request, int32_t mode) {
  const FclRequest* r = fclShopRequestRecord(request);
  switch (r->rewardKind) {
    case kKindMoney: {
      const uint32_t amount = reward_word(request);
      // The sum is 64-bit so that a large amount cannot wrap to below the cap. 9,999,000 plus
      // 1,000 reaches 10,000,000 and gives 2; one less gives 0. The giving step does not repeat
      // this test.
      if (mode == 0) return static_cast<uint64_t>(datGetMoney()) + amount >= kMoneyCap ? 2 : 0;
      datAddMoney(static_cast<int32_t>(amount));
      return 0;
    }
    case kKindSemblan:
      if (mode == 0) return FUN_001748c0() < 0 ? 3 : 0;
      // Asked again when giving, so a Semblan, unlike money, can still be refused at this point.
      if (FUN_001748c0() < 0) return 3;
      datSemblanAddHeroSemblan(r->rewardTarget);
      return 0;
    case kKindItem: {
      if (r->rewardTarget >= kFirstNonEquipment) {
        if (mode == 0) return 0;
        // A key item is added by its id alone; rewardCount plays no part.
        if (datIsKeyItemId(r->rewardTarget))
          datAddKeyItem(r->rewardTarget);
        else
          datAddItemCount(kHero, r->rewardTarget, r->rewardCount);
        return 0;
      }
      // With 298 pieces held and a reward of 3, the 2 free slots are too few and the answer is 1.
      if (mode == 0) return kBagEntries - datCountEquipments(kHero) < r->rewardCount ? 1 : 0;
      const uint32_t key = equipment_key(r->rewardTarget, r->rewardExtra);
      return FUN_004026b0(static_cast<int32_t>(key), r->rewardCount, r->rewardMode & 7) ? 0 : 1;
    }
    default: return 0;
  }
}

// Gives no reward; that is a separate call to fclShopRequestGiveReward. The result of the
// consumption is not read here, so a worn piece is to be ruled out with mode 0 beforehand. r stays
// usable after datRemoveRequest because it points into the request table, not the slot.
void fclShopCompleteRequest(int32_t request) {
  const FclRequest* r = fclShopRequestRecord(request);
  if (!datFindRequestSlot(request)) Q_Assert(kRequestSource, 4);
  fclShopRequestConsumeRequirement(request, 1);
  datSetFlag(kFlagCompleted + static_cast<int16_t>(request), 1);
  fclShopSetRequestTakenFlag(request, 0);
  if (r->doneFlag != kNoFlag) datSetFlag(r->doneFlag, 1);
  datRemoveRequest(request);
  // Starting at -1 means no points are added unless fclShopLinkPointsOf names a link. A link still
  // at level 0 gets none either.
  int32_t link = -1;
  const int32_t points = fclShopLinkPointsOf(fclShopOpenType(), r->linkPoints, &link);
  if (link >= 0 && datGetSocialLinkLevel(link) > 0) datAddSocialLinkExp(link, points);
}

// The array holds ids to leave out. With a count of 0 it is not read, and each taken request is
// considered.
int32_t fclShopHasOtherReadyRequest(const int16_t* requests, int32_t count) {
  for (int32_t i = 0; i < 3; ++i) {
    const DatRequestSlot* s = datGetRequestSlotValue(i);
    if (!s) continue;
    bool listed = false;
    for (int32_t k = 0; k < count && !listed; ++k) listed = requests[k] == s->id;
    if (!listed && fclShopRequestRequirementMet(s->id)) return 1;
  }
  return 0;
}

int32_t fclShopPrepareHandInMessage(int32_t request) {
  fclShopSetRequestWindowVariables(request);
  return fclShopRequestRecord(request)->handInMessage;
}

int32_t fclShopPrepareRewardMessage(int32_t request) {
  fclShopSetRequestWindowVariables(request);
  return fclShopRequestRecord(request)->rewardMessage;
}

// ---- State, listing and dates ----

namespace {

constexpr int32_t kCycleOnlyRequest = 55;

// Sign-extends six bits by flipping bit 5 and subtracting 32: 0x0C gives 12 and 0x3F gives -1.
int32_t signed6(uint32_t v) { return static_cast<int32_t>((v & 0x3F) ^ 0x20) - 0x20; }
int16_t today() { return static_cast<int16_t>(datGetDaysSinceApr5()); }

}  // namespace

// Completed comes before a failing condition, and that before taken, so a taken request whose
// condition has lapsed reads 2, not 1.
int32_t fclShopGetRequestState(int32_t request) {
  if (completed(request)) return 3;
  if (!available(fclShopGetRequestAvailability(request))) return 2;
  return datFindRequestSlot(request) ? 1 : 0;
}

int32_t fclShopIsRequestListed(int32_t request) {
  const FclRequest* r = fclShopRequestRecord(request);
  if (static_cast<int16_t>(request) == kCycleOnlyRequest && func_0017d7b0() == 0) return 0;
  if (r->listNumber == 0) return 0;
  for (uint16_t flag : r->listFlags)
    if (flag != kNoFlag && !datGetFlag(flag)) return 0;
  // One bit per weekday number: 0x05 lists the request on days 0 and 2.
  if (!(r->weekdays & (1u << clndGetCurrentWeekDay()))) return 0;
  if (r->conditionFlag != 0 && !datGetFlag(r->conditionFlag)) return 0;
  // The month is in bits 6-11 and the day in bits 0-5, so 0x0114 is month 4, day 20. A word of 0
  // means no start date.
  if (r->startWord != 0 && !clndIsDateInRangeFromStart(signed6(r->startWord >> 6), signed6(r->startWord), 365))
    return 0;
  return 1;
}

// Returns 3 without a deadline, 2 on the last day, 1 before it and 0 after it. The top four bits
// of endWord choose how its other bits are read.
int32_t fclShopGetRequestDeadlineStanding(int32_t request) {
  const FclRequest* r = fclShopRequestRecord(request);
  const int32_t kind = static_cast<int16_t>(r->endWord) >> 12;
  int16_t end = 0;
  if (kind == 0) return 3;
  if (kind == 1) {
    // For example, 0x1154 is kind 1, month 5, day 20.
    end = static_cast<int16_t>(clndGetDaysSinceStartFromDate(signed6(r->endWord >> 6), signed6(r->endWord)));
  } else if (kind == 2) {
    // Kind 2 holds a signed 12-bit number of days from the start date: 0x200E ends 14 days after
    // it.
    const int32_t length = static_cast<int32_t>((r->endWord & 0xFFF) ^ 0x800) - 0x800;
    end = static_cast<int16_t>(
        clndGetDaysSinceStartFromDate(signed6(r->startWord >> 6), signed6(r->startWord)) + length);
  } else {
    return 2;
  }
  const int16_t now = today();
  return now == end ? 2 : now < end ? 1 : 0;
}

int32_t fclShopGetRequestEndMonth(int32_t request) { return signed6(fclShopRequestRecord(request)->endWord >> 6); }
int32_t fclShopGetRequestEndDay(int32_t request) { return signed6(fclShopRequestRecord(request)->endWord); }
GuestAddress fclShopGetRequestAvailability(int32_t request) {
  return fclShopRequestRecordAddress(request) + kFclRequestCondition;
}
GuestAddress fclShopGetRequestRequirement(int32_t request) {
  return fclShopRequestRecordAddress(request) + kFclRequestNeedBlock;
}
GuestAddress fclShopGetRequestReward(int32_t request) {
  return fclShopRequestRecordAddress(request) + kFclRequestRewardBlock;
}
int32_t FUN_00403900(int32_t request) { return fclShopRequestRecord(request)->difficulty; }
uint32_t fclShopGetRequestFee(int32_t request) { return fclShopRequestRecord(request)->fee; }
int32_t fclShopGetRequestTitleId(int32_t request) { return fclShopRequestRecord(request)->titleId; }
int32_t fclShopGetRequestDetailId(int32_t request) { return fclShopRequestRecord(request)->detailId; }
int32_t fclShopGetRequestHandInMessageId(int32_t request) { return fclShopRequestRecord(request)->handInMessage; }
int32_t fclShopGetRequestRewardMessageId(int32_t request) { return fclShopRequestRecord(request)->rewardMessage; }

// ---- Taking and dropping ----

int32_t fclShopAcceptRequest(int32_t request) {
  fclShopSetRequestTakenFlag(request, 1);
  return FUN_0017c4e0(request);
}

// Charges nothing; the cancel node takes the fee itself before calling this.
void fclShopCancelRequest(int32_t request) {
  datRemoveRequest(request);
  fclShopSetRequestTakenFlag(request, 0);
}
