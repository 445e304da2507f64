// Card reward's flow (see sfl_result.h): the start, the lay-out and presentation of the won cards,
// the Semblan messages and selection, the suit cards' grants and the closing script.
#include <cstdio>
#include <cstring>

#include "Camp/camp_status.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Harlow/Field/field.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Social/card_scene.h"
#include "Main/Social/gc_res.h"
#include "Main/Social/sfl_card.h"
#include "Main/Social/sfl_data.h"
#include "Main/Social/sfl_psel.h"
#include "Main/Social/sfl_res.h"
#include "Main/Social/sfl_result.h"
#include "Main/dat.h"
#include "Script/scrScriptProcess.h"
#include "Text/text.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_engine.h"
#include "sg/sg_math.h"

namespace {

constexpr const char* kSource = "Main/Social/sfl_result";
constexpr int kAddedLine = 626, kEquipLine = 1465, kWandLine = 1129, kScriptLine = 474, kEndLine = 813;
constexpr int32_t kHero = 1, kOwnerHero = 1, kBag = -1, kPartyMax = 12;
constexpr int32_t kValueNumber = 0;
constexpr int32_t kSword = 0, kCoin = 1, kWand = 2, kCup = 3;
constexpr int32_t kMsgSemblan = 9, kMsgSword = 10, kMsgItem = 11, kMsgMoney = 12, kMsgReleased = 14,
                  kMsgAdded = 16, kMsgRandomPoints = 22, kMsgStat = 23, kMsgExperience = 30, kMsgNothing = 44;
// Indexed by the rolled stat, and not in rising order: stat 1 shows message 19 and stat 2 message
// 18. Keep it in step with kCodes in apply_wand, which is indexed by the same stat.
constexpr int32_t kStatMessages[5] = {17, 19, 18, 20, 21};
constexpr int32_t kFlagDoubleMoney = 3025;
constexpr int32_t kMaxItems = 99, kMaxMoney = 9999999, kMaxSocial = 999;
constexpr int32_t kMoveFrames = 20;
constexpr float kRowY = 184.0f;
// The one bad status bit that Cup effects 4 and 5 clear; the other bits of the status are written
// back as they were.
constexpr uint32_t kAilment = 0x80;

// ---- The neighbours' own calls ----

void turn_card(BrRewardEntry* e) {
  // Scale and rotation are set outright, not added to what the model has, so advance can call this
  // again for the suit cards without the card growing or turning back.
  PscModel* m = &e->model;
  const float ten[3] = {10.0f, 10.0f, 10.0f};
  pscModelSetSpriteScale(m, ten);
  SgtQuat q{};
  const SgV3d up = {0.0f, 1.0f, 0.0f};
  qzsg_SgtQuatRotate(&q, &up, 180.0f, CombineReplace);
  pscModelSetSpriteRotation(m, reinterpret_cast<const float*>(&q));
}
// Run once per entry from lay_out, in presented mode only. The kind picks the panel and how the
// word `suit` is read: a suit number for suit cards, a Semblan id in the low 16 bits for the
// others.
void set_up_card(BrRewardEntry* e) {
  PscModel* m = &e->model;
  if (e->kind == kBrRewardSuit) {
    sflDataSetupFramePanel(m);
    func_0020c5f0(m, e->suit, e->value);
  } else {
    sflDataSetupLayoutPanel(m);
    func_0020c590(m, static_cast<int16_t>(e->suit & 0xFFFF));
  }
  turn_card(e);
  gcPose0024fd80(&e->pose);
  gcPoseRegister(&e->pose);
  gcPose0024f090(&e->pose);
}
// Turns a screen x on the card row into the position a pose takes, at the depth given by the
// model's own panel scale. place_card and move_card both use it, so an eased card ends exactly
// where a placed one would stand for the same x.
void camera_point(BrRewardEntry* e, float x, float* out) {
  const float point[2] = {x, kRowY};
  func_0020c400(nullptr, point, pscModelPanelScale(&e->model, 200.0f), out);
  out[1] = qzpc_ee_add(out[1], 100.0f);
}
void place_card(BrRewardEntry* e, float x) {
  float at[3];
  camera_point(e, x, at);
  gcPoseSetPosition(&e->pose, at);
}
void move_card(BrRewardEntry* e, float x) {
  float at[3];
  camera_point(e, x, at);
  gcPoseStartEaseOutTranslation(&e->pose, at, kMoveFrames);
}
// The pose does the moving and the model only follows it here, so a card must be shown every frame
// to be seen easing. Alpha is narrowed to a byte, so callers must scale it to 0..255 first.
void show_card(BrRewardEntry* e, int32_t alpha) {
  const uint8_t rgba[4] = {255, 255, 255, static_cast<uint8_t>(alpha)};
  pscPanelSetColor(&e->model, rgba);
  float at[3];
  gcPoseGetPosition(&e->pose, at);
  pscModelSetSpritePosition(&e->model, at);
  func_0020ac90(&e->model);
}
// The tree is kept in the work as a guest address, with 0 standing for no tree.
GuestAddress cup_create() {
  void* tree = FUN_0034fcd0(sflResGetBaseDataFile(1));
  return tree ? qz_h2g(tree) : 0;
}
// Called once when a Cup card is applied and again on each frame its message stays open, which
// keeps the effect stepping and queued for drawing.
void cup_place(GuestAddress effect) {
  void* tree = qz_g2h(effect);
  const uint8_t white[4] = {255, 255, 255, 255};
  mdlEffectSetPackedColor(tree, white);
  FUN_0034ff70(tree, 1.2f);
  const float at[3] = {120.0f, 0.0f, 200.0f};
  mdlEffectSetChildPositionVec(tree, at);
  mdlEffectSetEulerRotation(tree, 0.0f, 0.0f, 0.0f);
  FUN_0034fd30(tree);
  func_0034fd70(tree, 7);
}
void cup_destroy(GuestAddress effect) { FUN_0034fcf0(qz_g2h(effect)); }

// Filled by position, so the order must match the fields of BrRewardFlowCalls. Several neighbours
// share a signature, and two of those swapped would still compile.
const BrRewardFlowCalls kOwn = {gcResRequestSuitCardTexture,
                                gcResRequestSemblanCardTexture,
                                gcResHasPendingRequests,
                                sflCard00259310,
                                sflCard00259380,
                                sflCardResetAllNodes,
                                sflCardEndRender,
                                set_up_card,
                                turn_card,
                                place_card,
                                move_card,
                                show_card,
                                sflResGetBaseSpriteData,
                                nmMesWindowOpenCurrent,
                                nmMesWindowRequestCurrentMessage,
                                nmMesWindowUpdateCurrent,
                                nmMesWindowCurrentOpenState,
                                nmMesWindowCloseCurrent,
                                fclDestroyMessage,
                                nmMesWindowSetCurrentString,
                                nmMesWindowSetCurrentValue,
                                scrStartScriptFirstPrcd,
                                scrForceTraceCode,
                                Q_Fldrc_ArePacksLoaded,
                                Q_Fldrc_DestroyArchives,
                                sflPselAddIncomingSemblan,
                                sflPselOpen,
                                func_002168a0,
                                func_00217410,
                                func_002174d0,
                                sflPselClose,
                                cup_create,
                                cup_place,
                                cup_destroy,
                                datCreateEquipmentRolled,
                                datCreateEquipmentWithRank,
                                sdkSndStartStream,
                                qzsg_SgpRandom};
// Not null at any time, since brRewardUseFlowCalls puts kOwn back for a null argument; f() relies
// on that and does not check.
const BrRewardFlowCalls* sFlow = &kOwn;
const BrRewardFlowCalls& f() { return *sFlow; }

// ---- The closing script image ----

const void* sScriptImage = nullptr;
uint32_t sScriptBytes = 0;
// Keeps the notice about the absent script to one line until the default is chosen again.
bool sScriptDefaultSaid = false;

// Takes the low half of the word as a signed id, whatever the high half holds: 0x00010005 gives 5.
int16_t semblan_id(const BrRewardEntry& e) { return static_cast<int16_t>(e.suit & 0xFFFF); }
// Slot 0 is at x 320 and each further slot 220 to the right. Callers pass i - pos, so the current
// card stands at 320, the next at 540 and the one just done at 100.
float slot_x(int32_t i) { return static_cast<float>(320 + 220 * i); }
const char* text(const char* s) { return s ? s : ""; }
const char* semblan_name(int32_t id) { return text(datSemblanGetRow(id)); }
const char* hero_name() { return text(datSemblanGetFullName(kHero)); }
int32_t min_of(int32_t a, int32_t b) { return a < b ? a : b; }

void debug(const char* format, int32_t v) { std::printf(format, v); }

// ---- Lay-out and advance ----

void advance(BrRewardWork* w, int32_t from);

// Shows the message for the card at semblanPos. At position 0 no move is started because lay_out
// has already placed the row; later positions ease the whole row one slot to the left.
void show_semblan(BrRewardWork* w) {
  const int32_t pos = w->semblanPos;
  if (pos != 0 && w->mode == kBrRewardModePresented)
    for (int32_t i = 0; i < w->semblanCount; ++i) f().move_card(&w->entries[w->semblanList[i]], slot_x(i - pos));
  const BrRewardEntry& e = w->entries[w->semblanList[pos]];
  f().window_string(0, semblan_name(semblan_id(e)));
  f().window_message(kMsgSemblan);
  // brRewardStepState reads this flag to pass close = 1 to the window for the last Semblan
  // message.
  if (pos == w->semblanCount - 1) w->flags |= kBrRewardLastMessage;
  f().cue(1, 0, 6, 10);
}

void request_listed(const int16_t* ids, int32_t pos, int32_t message) {
  f().window_string(0, hero_name());
  f().window_string(1, semblan_name(ids[pos]));
  f().window_message(message);
}

void apply_suit(BrRewardWork* w);

// Needs suitList, semblanList and their counts already filled by registration. It settles which
// steps the reward will have, as flags, and leaves it to advance to enter the first of them.
void lay_out(BrRewardWork* w) {
  w->releasedCount = w->addedCount = 0;
  w->suitPos = w->semblanPos = w->releasedPos = w->addedPos = 0;
  if (w->semblanCount > 0) {
    w->flags |= kBrRewardSemblans;
    // The won cards must all fit together: with 6 held, 3 won and a capacity of 8, 9 > 8 sets
    // kBrRewardNoRoom and the player's selection fills the lists later. With room for all, every
    // won card counts as added at once.
    if (datSemblanCountHeroSemblans() + w->semblanCount > datSemblanGetHeroStockCapacity()) {
      w->flags |= kBrRewardNoRoom;
    } else {
      for (int32_t i = 0; i < w->semblanCount; ++i) {
        if (i >= kBrRewardMax) {
          Q_Assert(kSource, kAddedLine);
          break;
        }
        w->added[i] = semblan_id(w->entries[w->semblanList[i]]);
      }
      // These additions get no message from advance, whose step 6 runs only under kBrRewardNoRoom.
      w->addedCount = min_of(w->semblanCount, kBrRewardMax);
    }
  }
  if (w->suitCount > 0) w->flags |= kBrRewardSuits;
  // Plain mode never requested card textures, so no model or pose is set up for it. Semblan and
  // suit cards start in the same slots, since the two groups are presented one after the other.
  if (w->mode == kBrRewardModePresented) {
    for (int32_t i = 0; i < w->entryCount; ++i) f().set_up_card(&w->entries[i]);
    for (int32_t i = 0; i < w->semblanCount; ++i) f().place_card(&w->entries[w->semblanList[i]], slot_x(i));
    for (int32_t i = 0; i < w->suitCount; ++i) f().place_card(&w->entries[w->suitList[i]], slot_x(i));
  }
  // Set only after the models and poses exist, because brRewardShowCards starts using them as soon
  // as it sees this flag.
  w->flags |= kBrRewardShown;
  w->state = 1;
  // State 1 is only passing: advance replaces it before returning, with 8 or 9 if there is nothing
  // to present.
  advance(w, 1);
}

// Opens the message window again, which end() had destroyed, and clears the active flag. State 9
// has no case in brRewardStepState, so further steps do nothing.
void finish(BrRewardWork* w) {
  f().window_open(const_cast<void*>(f().message_data()));
  w->flags &= ~kBrRewardActive;
  w->state = 9;
}

// The closing script's trace: 2 finished (also the default of no script), 1 running, 0 a fault.
int32_t trace(BrRewardWork* w) {
  if (!w->script) return 2;
  return f().script_trace(qz_guest_ptr<ScrProcessRecord>(w->script));
}

void end(BrRewardWork* w) {
  // Swords won by apply_sword have only waited in w->equipment until now; this is where they are
  // written to the data store, before the script gets its first trace.
  f().window_destroy();
  for (int32_t i = 0; i < w->equipmentCount && i < kBrRewardMax; ++i)
    datSetEquipmentRecord(kBag, i, &w->equipment[i]);
  switch (trace(w)) {
    // The script is still running, so brRewardStepState traces it again on each step until it
    // finishes.
    case 1: w->state = 8; break;
    case 2: finish(w); break;
    default:
      Q_Assert(kSource, kEndLine);
      Q_Assert(kSource, kEndLine + 10);
      finish(w);  // Mend: a faulty script ends the reward instead of leaving it running.
      break;
  }
}

// From step `from` (1 lay-out, 2 Semblan messages, 4 selection, 5 released, 6 added, 7 suit
// cards) to the next step that has something to do.
void advance(BrRewardWork* w, int32_t from) {
  // Each test lets through only steps later than `from`, and a step with nothing to do falls to
  // the next test. After the Semblan messages (from 2) with room in the stock, the three
  // kBrRewardNoRoom tests fail and the suit cards come next; from 7 passes no test and reaches
  // end().
  if (from <= 1 && (w->flags & kBrRewardSemblans)) {
    w->semblanPos = 0;
    if (w->mode == kBrRewardModePresented) {
      w->fadeA = {0, 0, 0};
      w->flags |= kBrRewardFadeA;
    }
    show_semblan(w);
    w->state = 2;
    return;
  }
  if (from <= 2 && (w->flags & kBrRewardNoRoom)) {
    // No window message is requested here: state 3 first waits for the field packs and then opens
    // the selection.
    w->state = 3;
    return;
  }
  if (from <= 4 && (w->flags & kBrRewardNoRoom) && w->releasedCount != 0) {
    request_listed(w->released, w->releasedPos, kMsgReleased);
    w->state = 5;
    return;
  }
  if (from <= 5 && (w->flags & kBrRewardNoRoom) && w->addedCount != 0) {
    request_listed(w->added, w->addedPos, kMsgAdded);
    w->state = 6;
    return;
  }
  if (from <= 6 && (w->flags & kBrRewardSuits)) {
    w->suitPos = 0;
    if (w->mode == kBrRewardModePresented) {
      // Turned and placed afresh, so the suit cards stand in their starting slots whatever
      // happened to them since lay_out.
      for (int32_t i = 0; i < w->suitCount; ++i) {
        BrRewardEntry* e = &w->entries[w->suitList[i]];
        f().turn_card(e);
        f().place_card(e, slot_x(i));
      }
      w->fadeB = {0, 0, 0};
      w->flags |= kBrRewardFadeB;
      // The Semblan cards fade out while the suit cards fade in. The fade out starts from the
      // alpha fade A has reached, so the cards do not jump in brightness if the fade in had not
      // ended.
      if (w->flags & kBrRewardSemblans) {
        w->fadeA = {1, w->fadeA.alpha, 0};
        w->flags |= kBrRewardFadeA | kBrRewardFadeB;
      }
    }
    // Grants the first suit card at once; state 7 then only runs its message.
    apply_suit(w);
    w->state = 7;
    return;
  }
  end(w);
}

// The selection's list (up to its 20 entries) taken into one of the reward's lists of 8.
void take_list(void (*read)(int16_t*, int32_t*), int16_t* list, int32_t* count) {
  // Read into a buffer of the selection's full size first, because the reader may deliver more ids
  // than the reward's list can hold. With 12 ids, the first 8 are copied and the count becomes 8.
  int16_t ids[kSflPselEntries] = {};
  int32_t n = 0;
  read(ids, &n);
  // Mend: at most the list's 8 places are taken.
  if (n < 0) n = 0;
  if (n > kBrRewardMax) n = kBrRewardMax;
  std::memcpy(list, ids, sizeof(int16_t) * static_cast<size_t>(n));
  *count = n;
}

// ---- Suit cards ----

void party(uint16_t* ids, int32_t* count) {
  *count = 0;
  brRewardCalls().party(ids, count);
  if (*count < 0 || *count > kPartyMax) *count = 0;  // Mend: never read past the list.
}

// Adds a percentage of the maximum, rounded down and capped at the maximum. With 200 of 250 HP and
// 30 percent, 75 is added and 275 is cut to 250.
void restore(int32_t id, bool hp, int32_t percent) {
  const BrRewardCalls& c = brRewardCalls();
  if (hp) {
    const int32_t max = c.max_hp(id);
    datSetHp(id, min_of(c.hp(id) + percent * max / 100, max));
  } else {
    const int32_t max = c.max_sp(id);
    datSetSp(id, min_of(c.sp(id) + percent * max / 100, max));
  }
}

// Cup effect e on one character.
void cup_on(int32_t e, int32_t id, int32_t percent) {
  // Effects come mostly in pairs that do the same thing, one for the hero and one for the party;
  // apply_cup picks whom to call this for. Only effects 0 to 3 use the percentage, and 6, 11 and
  // 12 take the default.
  switch (e) {
    case 0: case 1: restore(id, true, percent); break;
    case 2: case 3: restore(id, false, percent); break;
    case 4: case 5: datSetBadStatus(id, brRewardCalls().bad_status(id) & ~kAilment); break;
    case 7: case 8: datSetPhysicalCondition(id, 0); break;
    case 9: case 10: datSetPhysicalCondition(id, 1); break;
    default: datSetPhysicalCondition(id, 2); break;
  }
}

// Draws one Cup effect by weight among those that would do something now, applies it and returns
// the code that is printed. When none would help, it only shows message 44.
int32_t apply_cup(const SflConditionRow& row) {
  int32_t weights[kSflCupEffects] = {}, sum = 0;
  for (int32_t e = 0; e < kSflCupEffects; ++e) {
    weights[e] = brRewardCupConditionHolds(e) ? row.effects[e].weight : 0;
    sum += weights[e];
  }
  if (sum == 0) {
    f().window_message(kMsgNothing);
    return 27;
  }
  // Weighted draw: with weights 10, 0, 30 the sum is 40, and r = 10 passes effect 0 (10 < 10
  // fails), passes effect 1 (still 10) and stops at effect 2 (10 < 40). An effect of weight 0
  // cannot be drawn, since it leaves acc unchanged.
  const int32_t r = static_cast<int32_t>(f().random() % static_cast<uint32_t>(sum));
  int32_t e = 0;
  for (int32_t acc = 0; e < kSflCupEffects; ++e) {
    acc += weights[e];
    if (r < acc) break;
  }
  const int32_t percent = static_cast<int8_t>(row.effects[e].percent);
  // Effects 0, 2, 4, 7, 9 and 11 go to the hero, the others to the party. The parity flips at 6
  // because effect 6 is a party effect without a hero partner.
  const bool hero = e < 6 ? e % 2 == 0 : e % 2 == 1;
  if (hero) {
    cup_on(e, kHero, percent);
    f().window_string(0, hero_name());
  } else {
    uint16_t ids[kPartyMax] = {};
    int32_t n = 0;
    party(ids, &n);
    for (int32_t i = 0; i < n; ++i) cup_on(e, ids[i], percent);
  }
  // Messages and codes run parallel to the effects, so effect 2 gives message 33 and code 16. The
  // effect numbers must stay as they are for both to fit.
  f().window_message(31 + e);
  return 14 + e;
}

int32_t apply_sword(BrRewardWork* w, int32_t value) {
  // The value indexes the table unchecked; apply_suit calls this only when the value is within the
  // rows.
  const SflEquipmentRow& row = func_00209c40()[value];
  int32_t n = 0, sum = 0;
  while (n < kSflEquipmentEntries && row.entries[n].item != -1) sum += row.entries[n++].weight;
  // Mend: a row without weights grants nothing instead of dividing by zero.
  if (sum <= 0) return 0;
  const int32_t r = static_cast<int32_t>(f().random() % static_cast<uint32_t>(sum));
  std::printf("rnd %d/%d\n", r, sum);
  int32_t k = 0;
  // The last entry takes whatever the others leave, so it needs no test. With weights 5, 3, 2, r =
  // 7 stops at entry 1 (7 < 8) and r = 9 runs through to entry 2.
  for (int32_t acc = 0; k < n - 1; ++k) {
    acc += row.entries[k].weight;
    if (r < acc) break;
  }
  const SflEquipmentEntry& e = row.entries[k];
  debug("item id %d\n", e.item);
  std::printf("[work : get item 0]\n");
  debug("item id : 0x%03x\n", e.item);
  DatEquipEntry record{};
  if (e.rank == -1)
    f().equip_rolled(e.item, &record);
  else
    f().equip_ranked(e.item, e.rank, e.effect, &record);
  if (w->equipmentCount >= kBrRewardMax) {
    Q_Assert(kSource, kEquipLine);  // Mend: a ninth record is refused rather than written past the list.
  } else {
    // Held in the work until end() writes it out.
    w->equipment[w->equipmentCount++] = record;
  }
  // The name is looked up with the rank of the finished record, because an entry with rank -1 does
  // not itself say which rank was rolled.
  f().window_string(0, text(datGetItemName(e.item, record.rank)));
  f().window_message(kMsgSword);
  return 1;
}

int32_t apply_coin(int32_t value) {
  const SflCoinRow* rows = func_00209c80();
  if (!rows) return 0;  // no coin rows (their place in the game data is not known): nothing granted
  const SflCoinRow& row = rows[value];
  // Entries are in use up to the first kind of -1, and each of them is equally likely; coin rows
  // carry no weights into the draw.
  int32_t n = 0;
  while (n < kSflCoinEntries && row.entries[n].kind != -1) ++n;
  if (n == 0) return 0;  // Mend: an empty row grants nothing instead of dividing by zero.
  const int32_t j = static_cast<int32_t>(f().random() % static_cast<uint32_t>(n));
  std::printf("rnd %d/%d\n", j, n);
  const SflCoinEntry& e = row.entries[j];
  const int32_t kind = func_00209d40(&e);
  if (kind != 0 && kind != 1) return 0;  // Mend: an entry of another kind grants nothing.
  if (kind == 1) {
    std::printf("type : get item\n");
    debug("item id : 0x%03x\n", e.item);
    debug("item num : %d\n", e.count);
    std::printf("[work : get item 1]\n");
    debug("add num : %d\n", e.count);
    const int32_t had = datGetItemCount(kOwnerHero, e.item);
    // Holding 95 and winning 10 gives 99, not 105.
    const int32_t now = min_of(had + e.count, kMaxItems);
    debug("item num : %d -> ", had);
    debug("%d\n", now);
    datSetItemCount(kOwnerHero, e.item, now);
    f().window_string(0, text(datGetItemName(e.item, 0)));
    f().window_value(1, kValueNumber, e.count);
    f().window_message(kMsgItem);
    return 2;
  }
  std::printf("type : get money\n");
  debug("money : %d\n", e.money);
  std::printf("[work : get money]\n");
  // The doubling comes before the cap, and the message shows the doubled amount.
  const int32_t amount = datGetFlag(kFlagDoubleMoney) ? e.money * 2 : e.money;
  debug("add : %d\n", amount);
  const auto had = static_cast<int32_t>(datGetMoney());
  const int32_t now = min_of(had + amount, kMaxMoney);
  debug("money : %d -> ", had);
  debug("%d\n", now);
  datSetMoney(static_cast<uint32_t>(now));
  f().window_value(0, kValueNumber, amount);
  f().window_message(kMsgMoney);
  return 3;
}

// One social stat's accessors, messages and code. `get` and `set` take a character id, but `level`
// takes points, and `name` takes a level.
struct Social {
  int32_t (*get)(int32_t);
  void (*set)(int32_t, int32_t);
  int32_t (*level)(int32_t);
  const char* (*name)(int32_t);
  int32_t levelMessage, plainMessage, code;
};
// Ordered by wand kind less 2, so kind 2 is charm, 3 courage and 4 academics; reordering the rows
// would change which stat a card raises.
const Social kSocial[3] = {
    {datGetCharmPoint, datSetCharmPoint, datGetCharmLevel, h_camp_getCharmLevelString, 28, 25, 11},
    {datGetCouragePoint, datSetCouragePoint, datGetCourageLevel, h_camp_getCourageLevelString, 27, 24, 12},
    {datGetAcademicPoint, datSetAcademicPoint, datGetAcademicLevel, h_camp_getAcademicLevelString, 29, 26, 10},
};

int32_t apply_wand(BrRewardWork* w, int32_t value) {
  // The row holds six pairs of chance and amount. t runs from 0 to 99, so the chances count as
  // percent: with 40 and 30 first, t = 55 fails 55 < 40, passes 55 < 70 and picks kind 1. Chances
  // that add up to less than 100 can leave kind at 6, which asserts and grants nothing.
  const SflStatRow& row = func_00209cc0()[value];
  const int32_t t = static_cast<int32_t>(f().random() % 100u);
  int32_t acc = 0, kind = 0;
  for (; kind < 6; ++kind) {
    acc += row.values[2 * kind];
    if (t < acc) break;
  }
  const int32_t amount = kind < 6 ? row.values[2 * kind + 1] : 0;
  DatSemblan* own = datSemblanGetByPcId(kHero);
  switch (kind) {
    case 0: {
      // The whole amount goes to a single random stat, unlike kind 1 below, which rolls a stat for
      // every point.
      const int32_t s = static_cast<int32_t>(f().random() % 5u);
      if (own) datSemblanAddToNaturalStat(own, s, amount);
      f().window_string(0, own ? semblan_name(own->id) : "");
      f().window_value(1, kValueNumber, amount);
      f().window_message(kStatMessages[s]);
      static constexpr int32_t kCodes[5] = {4, 7, 6, 5, 8};
      return kCodes[s];
    }
    case 1: {
      int32_t counts[kBrRewardStats] = {};
      for (int32_t i = 0; i < amount; ++i) {
        const int32_t s = static_cast<int32_t>(f().random() % 5u);
        if (own) datSemblanAddToNaturalStat(own, s, 1);
        ++counts[s];
      }
      // Only stats that gained points are listed, in stat order: counts of 2, 0, 1, 0, 0 become
      // the pairs {0, 2} and {2, 1} with statCount 2.
      w->statCount = 0;
      w->statPos = 0;
      for (int32_t s = 0; s < kBrRewardStats; ++s)
        if (counts[s]) {
          w->stats[w->statCount][0] = s;
          w->stats[w->statCount][1] = counts[s];
          ++w->statCount;
        }
      f().window_string(0, own ? semblan_name(own->id) : "");
      f().window_message(kMsgRandomPoints);
      return 9;
    }
    case 2: case 3: case 4: {
      const Social& s = kSocial[kind - 2];
      const int32_t before = s.get(kHero);
      // The level is taken from the capped points, so the check below compares what was really
      // stored.
      const int32_t after = min_of(before + amount, kMaxSocial);
      s.set(kHero, after);
      f().window_string(0, hero_name());
      // Reaching a new level has its own message, which also needs the level's name in slot 1.
      if (s.level(after) != s.level(before)) {
        f().window_string(1, text(s.name(s.level(after))));
        f().window_message(s.levelMessage);
      } else {
        f().window_message(s.plainMessage);
      }
      return s.code;
    }
    case 5:
      // Multiplies what is there, so several such cards compound: from 100, an amount of 150 gives
      // 150 and a second gives 225. The division rounds down.
      w->expPercent = amount * w->expPercent / 100;
      f().window_message(kMsgExperience);
      return 13;
    default:
      Q_Assert(kSource, kWandLine);
      return 0;
  }
}

// Grants the card at suitPos and requests its message in one go, so the data store has already
// changed while the player reads. advance calls it for the first card and next_suit for the rest.
void apply_suit(BrRewardWork* w) {
  const BrRewardEntry& e = w->entries[w->suitList[w->suitPos]];
  const int32_t value = e.value;
  static const char* const kNames[4] = {"sword\n", "coin\n", "wand\n", "cup\n"};
  if (e.suit >= 0 && e.suit < 4) std::printf("%s", kNames[e.suit]);
  debug("rank %d\n", value);
  int32_t code = 0;
  // Reset for each card, since a wand card before this one may have left it at 1.
  w->suitSubState = 0;
  // Mend: a value outside the tables' rows grants nothing.
  const bool row = value >= 0 && value < kSflSuitRewardRows;
  switch (e.suit) {
    case kSword:
      f().cue(1, 0, 6, 6);
      if (row) code = apply_sword(w, value);
      break;
    case kCoin:
      f().cue(1, 0, 6, 7);
      if (row) code = apply_coin(value);
      break;
    case kWand:
      f().cue(1, 0, 6, 8);
      if (row) code = apply_wand(w, value);
      // Only the wand's scattered points return 9; they need follow-up messages, which
      // suit_messages runs while the sub-state is 1.
      if (code == 9) w->suitSubState = 1;
      break;
    case kCup:
      f().cue(1, 0, 6, 9);
      w->cupEffect = f().cup_create();
      w->flags |= kBrRewardCupEffect;
      if (row) code = apply_cup(brRewardCalls().cup_rows()[value]);
      break;
    default: break;
  }
  debug("work:%d\n", code);
  const int32_t pos = w->suitPos;
  if (w->mode == kBrRewardModePresented && pos != 0)
    for (int32_t i = 0; i < w->suitCount; ++i) f().move_card(&w->entries[w->suitList[i]], slot_x(i - pos));
  if (pos == w->suitCount - 1) w->flags |= kBrRewardLastMessage;
  // Places the effect on the frame it is created; suit_messages takes over from the next step.
  if (w->flags & kBrRewardCupEffect) f().cup_place(w->cupEffect);
}

void next_suit(BrRewardWork* w) {
  // Decided before the increment, as suitPos is then already on the next card.
  const bool last = w->suitPos >= w->suitCount - 1;
  ++w->suitPos;
  if (last)
    advance(w, 7);
  else
    apply_suit(w);
}

// Runs the window one frame; true once its message has ended (then closed the same way).
bool window_ended(int32_t close) {
  f().window_update(close);
  if (f().window_state() != 0) return false;
  f().window_close(close);
  return true;
}

// Runs once per step in state 7, and returns early as long as the current message is open.
void suit_messages(BrRewardWork* w) {
  if (w->suitSubState == 0) {
    const int32_t close = (w->flags & kBrRewardNoRoom) && (w->flags & kBrRewardLastMessage) ? 1 : 0;
    f().window_update(close);
    if (f().window_state() != 0) {
      if (w->flags & kBrRewardCupEffect) f().cup_place(w->cupEffect);
      return;
    }
    f().window_close(close);
    // The effect must be gone before next_suit, because the next card may be a Cup too and would
    // overwrite the handle with its own effect.
    if (w->flags & kBrRewardCupEffect) {
      f().cup_destroy(w->cupEffect);
      w->cupEffect = 0;
      w->flags &= ~kBrRewardCupEffect;
    }
    next_suit(w);
    return;
  }
  if (!window_ended(0)) return;
  ++w->statPos;
  if (w->statPos < w->statCount) {
    const int32_t stat = w->stats[w->statPos][0];
    const GuestAddress name = stat >= 0 && stat < 6 ? sSflStatNames[stat] : 0;
    f().window_string(0, name ? qz_guest_ptr<char>(name) : "");
    f().window_value(1, kValueNumber, w->stats[w->statPos][1]);
    f().window_message(kMsgStat);
    return;
  }
  next_suit(w);
}

}  // namespace

// Only the pointer is kept, so the table must outlive its use here.
void brRewardUseFlowCalls(const BrRewardFlowCalls* calls) { sFlow = calls ? calls : &kOwn; }
const BrRewardFlowCalls& brRewardOwnFlowCalls() { return kOwn; }

void brRewardUseScriptImage(const void* image, uint32_t bytes) {
  sScriptImage = image;
  sScriptBytes = image ? bytes : 0;
  if (!image) sScriptDefaultSaid = false;  // the default again, with its line the first time
}

const void* brRewardScriptImage(uint32_t* bytes) {
  *bytes = sScriptBytes;
  if (sScriptImage) return sScriptImage;
  if (!sScriptDefaultSaid) {
    sScriptDefaultSaid = true;
    std::fprintf(stderr,
                 "jqpc: card game closing script: its place in the executable's data is not known; using no script "
                 "(the reward ends as if it had finished)\n");
  }
  return nullptr;
}

void brRewardStart() {
  BrRewardWork* w = brRewardBoundWork();
  if (!w) return;
  // The flags are added to those already set, so the work must come in with none left over from an
  // earlier reward.
  w->flags |= kBrRewardActive | kBrRewardFirstFrame;
  w->expPercent = 100;
  w->equipmentCount = 0;
  uint32_t bytes = 0;
  const void* image = brRewardScriptImage(&bytes);
  // The script is started now, but the reward does not trace it until end(), after all cards are
  // settled.
  ScrProcessRecord* process = image ? f().script_start(const_cast<void*>(image), bytes) : nullptr;
  w->script = process ? qz_h2g(process) : 0;
  // A single card, or none, needs no row on the table: it is laid out at once without waiting for
  // textures. With no cards, advance finds nothing to do and goes straight to end().
  if (w->suitCount + w->semblanCount < 2) {
    w->mode = kBrRewardModePlain;
    lay_out(w);
    return;
  }
  w->mode = kBrRewardModePresented;
  for (int32_t i = 0; i < w->entryCount && i < kBrRewardMax; ++i) {
    const BrRewardEntry& e = w->entries[i];
    if (e.kind == kBrRewardSuit)
      f().request_suit(e.suit, e.value);
    else
      f().request_semblan(semblan_id(e));
  }
  // The table's own cards go back first; state 0 waits for them and for the textures requested
  // above before the won cards are laid out.
  f().cards_return();
  w->flags |= kBrRewardTextures;
  w->state = 0;
}

void brRewardShowCards(BrRewardWork* w) {
  // Before lay_out has run, no model or pose has been set up, so nothing may be shown.
  if (w->mode != kBrRewardModePresented || !(w->flags & kBrRewardShown)) return;
  for (int32_t i = 0; i < w->semblanCount && i < kBrRewardMax; ++i)
    f().show_card(&w->entries[w->semblanList[i]], w->fadeA.alpha * 255 / 256);
  for (int32_t i = 0; i < w->suitCount && i < kBrRewardMax; ++i)
    f().show_card(&w->entries[w->suitList[i]], w->fadeB.alpha * 255 / 256);
}

// Moves the reward on by at most one step per call. A case that is still waiting returns with the
// state unchanged and is tried again on the next call; states 1 and 9 have no case and do nothing.
void brRewardStepState(BrRewardWork* w) {
  switch (w->state) {
    case 0:
      if (f().textures_pending() || f().cards_returning()) return;
      f().cards_reset();
      f().cards_end_render();
      lay_out(w);
      break;
    case 2: {
      const int32_t close = (w->flags & kBrRewardLastMessage) ? 1 : 0;
      if (!window_ended(close)) return;
      ++w->semblanPos;
      if (w->semblanPos < w->semblanCount)
        show_semblan(w);
      else
        advance(w, 2);
      break;
    }
    case 3:
      // The archives are destroyed only once their packs have finished loading, and the won
      // Semblans must all be added before the selection opens.
      if (!f().packs_loaded()) return;
      f().destroy_archives();
      for (int32_t i = 0; i < w->semblanCount; ++i) f().psel_add(semblan_id(w->entries[w->semblanList[i]]));
      f().psel_open();
      w->state = 4;
      break;
    case 4:
      if (f().psel_running()) return;
      // Both lists are read before psel_close ends the selection. advance then announces the
      // released Semblans first and the added ones after them.
      take_list(f().psel_kept, w->added, &w->addedCount);
      take_list(f().psel_released, w->released, &w->releasedCount);
      f().psel_close();
      advance(w, 4);
      break;
    case 5:
    case 6: {
      if (!window_ended(0)) return;
      const bool released = w->state == 5;
      // A reference, so the increment below moves the position kept in the work and the next step
      // goes on from there.
      int32_t& pos = released ? w->releasedPos : w->addedPos;
      const int32_t count = released ? w->releasedCount : w->addedCount;
      ++pos;
      if (pos < count)
        request_listed(released ? w->released : w->added, pos, released ? kMsgReleased : kMsgAdded);
      else
        advance(w, w->state);
      break;
    }
    case 7: suit_messages(w); break;
    case 8:
      // State 8 holds until the script reports its end, and finish is then called without end(),
      // so the equipment is not written a second time.
      switch (trace(w)) {
        case 1: break;
        case 2: finish(w); break;
        default:
          Q_Assert(kSource, kScriptLine);
          finish(w);  // Mend: a faulty script ends the reward instead of leaving it running.
          break;
      }
      break;
    default: break;
  }
}
