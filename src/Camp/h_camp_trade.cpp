// The trade panels that event scripts open over the field: the equipment swap of a member with the
// hero's bag, and the transfer of collected items into the hero's stock with its discard panel.
// Every item and equipment rule is the data store's: the panels read and write through it.
#include "Camp/h_camp_trade.h"

#include <cstring>
#include <tuple>

#include "Camp/camp_one_shot.h"
#include "Camp/camp_target_row.h"
#include "Camp/h_camp.h"
#include "Camp/h_camp_item.h"
#include "Event/Fcl/fcl.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Battle/Result/br_item.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Presentation/camp_resources.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "Script/scrTraceCode.h"
#include "Text/fr_font_draw.h"
#include "Text/text.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

const CampTradeServices kOwn = {sdkSndStartStream,
                                H_Cdvd_Request,
                                H_Cdvd_IsFileLoaded,
                                H_Cdvd_ArchiveGetFile,
                                H_Cdvd_Destroy,
                                func_00112420,
                                H_Maestro_00111f30,
                                func_001124b0,
                                h_sbnefect2CreateCampSprSetupFileTask,
                                brItemCreateStockOverBgTask,
                                brItem0025f570,
                                nmMesWindowRequestCurrentMessage,
                                nmMesWindowQueueCurrentChoice,
                                nmMesWindowSetCurrentDefaultChoice,
                                nmMesWindowCurrentOpenState,
                                nmMesWindowGetCurrentChoice,
                                nmMesWindowReleaseCurrent,
                                func_00113a30,
                                FUN_0013d1a0,
                                FUN_0013fca0,
                                camp_one_shot::sprite,
                                camp_one_shot::tinted,
                                camp_one_shot::scaled,
                                frFontDrawText,
                                fclDrawNumber,
                                nmHelpMessageDraw,
                                datGetItemName,
                                func_0021ea00};
const CampTradeServices* sv = &kOwn;

constexpr uint32_t kAllocHint = 0x40000;
constexpr int32_t kHero = 1, kCollected = -1, kBagEntries = 300, kCollectedEntries = 20, kWorn = 4;
constexpr int32_t kMemberCollected = 256, kFirstCounted = 4000, kLastCounted = 4299, kMaxCount = 99;
constexpr int32_t kCueDecide = 1, kCueBack = 2;
constexpr int32_t kSwapPage = 5, kDiscardPage = 6;
constexpr int32_t kMsgNoCandidates = 4, kMsgDiscard = 5, kMsgRefused = 6;
using camp_row::kWhite;

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
HCdvdRequest* request_at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }
CampEquipList* list_at(GuestAddress a) { return a ? qz_guest_ptr<CampEquipList>(a) : nullptr; }
template <class W>
W* work_of(KwlnTask* task) {
  return task ? static_cast<W*>(kwlnTaskGetWorkData(task)) : nullptr;
}
void cue(int32_t n) { sv->cue(0, 0, 0, n); }
uint16_t triggered() { return qz_guest_ptr<HPadRecord>(kwln::kPads)->pressed; }
uint32_t text_colour(int32_t fade) { return kWhite | static_cast<uint8_t>(255 - fade); }
// The depth of 2D draw layer n: the depth buffer's far value less the layer's depth.
float layer_z(uint32_t n) { return *qz_guest_ptr<float>(kwln::kSgNearScreenZ) - sv->layer_depth(n); }
int32_t fade_of(int32_t counter, int32_t frames) { return 255 - counter * 255 / frames; }

// A task a script waits on has ended: ending, or already gone.
bool ended(GuestAddress task) {
  const int s = kwlnTaskGetState(task_at(task));
  // Mend: a task already destroyed reads as state 0; it has ended too, and the script goes on.
  return s == static_cast<int>(kKwlnTaskEnding) || s == 0;
}
int32_t wait_for(GuestAddress word) {
  const GuestAddress t = qz_guest_read32(word);
  if (t == 0) return 1;
  if (!ended(t)) return 0;
  qz_guest_write32(word, 0);
  return 1;
}

// A task over a zeroed work record; null (the work given back) when either cannot be made.
KwlnTask* make_panel(uint32_t size, void* (*update)(KwlnTask*), KwlnTaskDestroyFn destroy) {
  return h_campMakeTask(nullptr, "H_CampTradeDraw", kCampTradePriority, size, update, destroy);
}

// A list from the engine allocator with every row marked never filled.
GuestAddress new_list() { return g(h_campNewEquipmentList()); }
void free_list(GuestAddress* a) {
  if (*a) kwln::sg_free(qz_g2h(*a));
  *a = 0;
}
void free_set(GuestAddress* a, GuestAddress word) {
  if (*a) sv->destroy_set(*a);
  *a = 0;
  if (word) qz_guest_write32(word, 0);
}
void drop_request(GuestAddress* a) {
  if (*a) sv->drop(request_at(*a));
  *a = 0;
}

// Sprite sets A and B from the archive's members 0 and 1; false while the archive is not in.
bool take_sets(GuestAddress request, GuestAddress* a, GuestAddress* b) {
  HCdvdRequest* r = request_at(request);
  // Mend: a failed request ends the run in order (the console waited for ever).
  if (!r || cdvd::loaded_or_stop(r, sv->is_loaded(r)) != 1) return false;
  for (int32_t i = 0; i < 2; ++i) {
    uint32_t size = 0;
    void* member = sv->member(r, i, &size);
    // Mend: an archive without the member leaves the set empty; the drawers find 0 there.
    (i == 0 ? *a : *b) = member ? sv->make_set(qz_h2g(member)) : 0;
  }
  return true;
}
bool sets_loaded(GuestAddress a, GuestAddress b) {
  return (!a || sv->set_loaded(a)) && (!b || sv->set_loaded(b));
}
bool camp_resources_ready() {
  const auto* s = work_of<CampSprSetupWork>(task_at(qz_guest_read32(kCampSprSetupTask)));
  return s && s->state == kCampSetupDone;
}

// The list's cursor and top row brought inside a new row count with a page of `page` rows.
void clamp_window(CampEquipList* l, int32_t page) {
  const int32_t n = l->count;
  if (n > 5) {
    if (l->topRow > n - page) l->topRow = n - page;
  } else {
    l->topRow = 0;
    if (l->cursorRow > n - 1) l->cursorRow = n - 1 < 0 ? 0 : n - 1;
  }
}

const CampEquipListRow* chosen_row(const CampEquipList* l) {
  const int32_t i = l->topRow + l->cursorRow;
  return i >= 0 && i < l->count && i < kCampEquipListRows ? &l->rows[i] : nullptr;
}

// States 5 (a message up: back to the choice once it has closed), 6 (the fade-out over 10
// frames) and 7 (the end) of both panels.
template <class W, class Draw>
GuestAddress late_state(W* w, Draw draw) {
  switch (w->state) {
    case 5:
      if (sv->open_state() == 0) {
        sv->release();
        w->state = 3;
      }
      draw(0);
      return 0;
    case 6:
      --w->counter;
      draw(fade_of(w->counter, 10));
      if (w->counter <= 0) w->state = 7;
      return 0;
    default: return static_cast<GuestAddress>(-1);
  }
}

// ---- Collected equipment ----

DatEquipEntry entry_of(int32_t owner, int32_t index) {
  DatEquipEntry e{};
  e.itemId = static_cast<uint16_t>(datGetEquipmentId(owner, index));
  e.type = datGetEquipmentType(owner, index);
  e.rank = static_cast<uint8_t>(datGetEquipmentRank(owner, index));
  e.effect = static_cast<uint8_t>(datGetEquipmentEffect(owner, index));
  e.attack = static_cast<uint16_t>(datGetEquipmentAttack(owner, index));
  e.accuracy = static_cast<uint16_t>(datGetEquipmentAccuracy(owner, index));
  e.defense = static_cast<uint16_t>(datGetEquipmentDefense(owner, index));
  e.evasion = static_cast<uint16_t>(datGetEquipmentEvasion(owner, index));
  return e;
}
void write_entry(int32_t owner, int32_t index, const DatEquipEntry& e) {
  datSetEquipmentId(owner, index, e.itemId);
  datSetEquipmentType(owner, index, e.type);
  datSetEquipmentRank(owner, index, e.rank);
  datSetEquipmentEffect(owner, index, e.effect);
  datSetEquipmentAttack(owner, index, e.attack);
  datSetEquipmentAccuracy(owner, index, e.accuracy);
  datSetEquipmentDefense(owner, index, e.defense);
  datSetEquipmentEvasion(owner, index, e.evasion);
}

// Moves every entry in use of the owner's collected list into the bag; false when one found no
// room (it and those after it stay where they are).
bool move_into_bag(int32_t owner) {
  for (int32_t i = 0; i < kCollectedEntries; ++i) {
    if (datGetEquipmentId(owner, i) == 0) continue;
    const DatEquipEntry record = entry_of(owner, i);
    // Mend: the entry is emptied only once the bag has taken it, so a full bag loses nothing.
    if (!datAddHeroEquipment(&record)) return false;
    datSetEquipmentId(owner, i, 0);
  }
  return true;
}

// The hero's count of an item raised by `count`; what does not fit under 99 is returned.
int32_t add_count(int32_t item, int32_t count) {
  const int32_t sum = datGetItemCount(kHero, item) + count;
  const int32_t kept = sum > kMaxCount ? kMaxCount : sum;
  datSetItemCount(kHero, item, kept);
  return sum - kept;
}

void transfer_counts(int32_t c) {
  if (c == kHero) {
    for (int32_t id = kFirstCounted; id <= kLastCounted; ++id) {
      const int32_t s = datGetItemCount(kCollected, id);
      if (s == 0) continue;
      // Mend: what would pass 99 stays in the collected counts instead of being dropped.
      datSetItemCount(kCollected, id, add_count(id, s));
    }
    return;
  }
  for (int32_t n = 0; n < kCollectedEntries; ++n) {
    const int32_t id = func_00170a40(c, n), count = datGetEquipPairValue(c, n);
    if (id == 0 || count == 0) continue;
    // Mend: what would pass 99 stays in the member's pair instead of being dropped.
    const int32_t left = add_count(id, count);
    if (left == 0) datSetEquipPairId(c, n, 0);
    datSetEquipPairValue(c, n, left);
  }
}

// A member's collected equipment put into the shared collected list before the discard panel.
void hand_to_shared(int32_t source) {
  for (int32_t i = 0; i < kCollectedEntries; ++i) {
    if (datGetEquipmentId(source, i) == 0) continue;
    int32_t to = i;
    // Mend: an entry already standing at the same index is kept; the piece takes the first free
    // entry, and stays with the member when the shared list has none.
    if (datGetEquipmentId(kCollected, to) != 0) {
      to = -1;
      for (int32_t k = 0; k < kCollectedEntries && to < 0; ++k)
        if (datGetEquipmentId(kCollected, k) == 0) to = k;
      if (to < 0) continue;
    }
    write_entry(kCollected, to, entry_of(source, i));
    datSetEquipmentId(source, i, 0);
  }
}

int32_t count_in_use(int32_t owner, int32_t entries) {
  int32_t n = 0;
  for (int32_t i = 0; i < entries; ++i) n += datGetEquipmentId(owner, i) != 0;
  return n;
}

// ---- The discard panel's drawing ----

constexpr int32_t kPlainIcons[21] = {1, 3, 5, 7, 9, 11, 13, 15, 1, 3, 5, 7, 9, 11, 13, 15, 19, 21, 23, 27, 27};
constexpr int32_t kTintIcons[21] = {0, 2, 4, 6, 8, 10, 12, 14, 0, 2, 4, 6, 8, 10, 12, 14, 18, 20, 22, 26, 26};
constexpr int32_t kDetailIcons[21] = {81, 82, 83, 84, 85, 86, 91, 87, 81, 82, 83, 84, 85, 86, 91, 87, 88, 89, 90, 90, 90};
int32_t icon(const int32_t (&table)[21], int32_t b, int32_t other) {
  return b >= 0 && b <= 20 ? table[b] : other;
}

void item_name(char (&buffer)[256], const CampEquipListRow& row) {
  camp_row::format_name(buffer, sv->item_name(row.itemId, row.rank));
}

int32_t rows_of(const CampEquipList* l) {
  return l->count < 0 ? 0 : l->count > kCampEquipListRows ? kCampEquipListRows : l->count;
}

}  // namespace

void h_campUseTradeServices(const CampTradeServices* services) { sv = services ? services : &kOwn; }

// ---- The exchange, shared with the status panel ----

void h_campTradeExchangeEquipment(int32_t member, int32_t entry, int32_t bag) {
  const DatEquipEntry worn = entry_of(member, entry);
  const DatEquipEntry piece = entry_of(kHero, bag);
  // Field by field in the order item id, type, rank, added effect, accuracy, defense, evasion, attack.
  for (const auto& [owner, index, e] : {std::tuple{member, entry, piece}, std::tuple{kHero, bag, worn}}) {
    datSetEquipmentId(owner, index, e.itemId);
    datSetEquipmentType(owner, index, e.type);
    datSetEquipmentRank(owner, index, e.rank);
    datSetEquipmentEffect(owner, index, e.effect);
    datSetEquipmentAccuracy(owner, index, e.accuracy);
    datSetEquipmentDefense(owner, index, e.defense);
    datSetEquipmentEvasion(owner, index, e.evasion);
    datSetEquipmentAttack(owner, index, e.attack);
  }
  func_00177c10(member, entry);
}

// ---- Equipment swap ----

int32_t h_campTradeScrCmd_START_EQUIPMENT_SWAP() {
  const int32_t member = static_cast<int16_t>(scrGetIntPara(0));
  // Mend: a member id outside 2 to 10 would exchange with records outside the party's; no panel
  // opens and the wait returns at once.
  if (member < 2 || member > 10) {
    qzpf_printf("START_EQUIPMENT_SWAP: member %d is not 2 to 10; no panel\n", 1, member);
    qz_guest_write32(kCampSwapTaskWord, 0);
    return 1;
  }
  KwlnTask* t = make_panel(sizeof(CampEquipmentSwapWork), h_campTradeUpdateEquipmentSwapDrawTask,
                           h_campTradeDestroyEquipmentSwapDrawTask);
  if (auto* w = work_of<CampEquipmentSwapWork>(t)) {
    w->member = member;
    w->request = g(sv->request("camp/camp_item.pak", 1));
  }
  qz_guest_write32(kCampSwapTaskWord, g(t));
  return 1;
}
QZ_PATCH(0x7B9CB8, h_campTradeScrCmd_START_EQUIPMENT_SWAP, "i");  // command 321

int32_t h_campTradeScrCmd_WAIT_EQUIPMENT_SWAP() { return wait_for(kCampSwapTaskWord); }
QZ_PATCH(0x7B9CC0, h_campTradeScrCmd_WAIT_EQUIPMENT_SWAP, "i");  // command 322

void FUN_00169110(float x, float y, const CampEquipList* member, int32_t fade) {
  sv->rect(layer_z(41), 0x20808000u | static_cast<uint8_t>(255 - fade), x, y, 640.0f, 448.0f);
  sv->list(x + 40.0f, y + 50.0f, layer_z(40), member, fade);
}

void FUN_001691F0(float x, float y, const CampEquipList* member, const CampEquipList* candidates, int32_t fade) {
  sv->rect(layer_z(41), 0x20808000u | static_cast<uint8_t>(255 - fade), x, y, 640.0f, 448.0f);
  sv->list_row(x + 40.0f, y + 50.0f, layer_z(40), member, fade);
  sv->list(x + 40.0f, y + 80.0f, layer_z(40), candidates, fade);
}

static GuestAddress swap_update(KwlnTask* task) {
  auto* w = work_of<CampEquipmentSwapWork>(task);
  if (!w) return 0;
  CampEquipList* member = list_at(w->memberList);
  CampEquipList* candidates = list_at(w->candidateList);
  switch (w->state) {
    case 0:
      if (!take_sets(w->request, &w->setA, &w->setB)) return 0;
      qz_guest_write32(kCampItemSetWordA, w->setA);
      qz_guest_write32(kCampItemSetWordB, w->setB);
      w->setupTask = g(sv->spr_setup(task, 1));
      w->state = 1;
      return 0;
    case 1:
      if (!sets_loaded(w->setA, w->setB) || !camp_resources_ready()) return 0;
      w->counter = 0;
      w->memberList = new_list();
      w->candidateList = new_list();
      // Mend: without the lists the panel has nothing to show; it closes at once.
      if (!w->memberList || !w->candidateList) return w->state = 7, 0;
      FUN_0013cf80(w->member, list_at(w->memberList));
      w->state = 2;
      return 0;
    case 2:
      ++w->counter;
      FUN_00169110(0.0f, 0.0f, member, fade_of(w->counter, 10));
      if (w->counter >= 10) w->state = 3;
      return 0;
    case 3: {
      const uint16_t p = triggered();
      if (p & kPadCircle) {
        cue(kCueBack);
        w->state = 6;
      } else if (p & kPadCross) {
        cue(kCueDecide);
        const int32_t slot = member->topRow + member->cursorRow;
        FUN_0013c240(candidates, w->member, slot);
        clamp_window(candidates, kSwapPage);
        if (candidates->count != 0) {
          w->state = 4;
        } else {
          sv->request_message(kMsgNoCandidates);
          w->state = 5;
        }
      } else {
        h_campUpdatePagedCursor(member->count, kSwapPage, &member->topRow, &member->cursorRow);
      }
      FUN_00169110(0.0f, 0.0f, member, 0);
      return 0;
    }
    case 4: {
      const uint16_t p = triggered();
      if (p & kPadCircle) {
        cue(kCueBack);
        w->state = 3;
      } else if (p & kPadCross) {
        cue(kCueDecide);
        const int32_t row = candidates->topRow + candidates->cursorRow;
        const CampEquipListRow* m = &member->rows[member->topRow + member->cursorRow];
        const CampEquipListRow* c = chosen_row(candidates);
        // Mend: a member row or candidate row that names no entry (an empty slot) exchanges nothing.
        if (row != 0 && c && m->source >= 0 && m->source < kWorn && c->source >= 0 && c->source < kBagEntries) {
          h_campTradeExchangeEquipment(w->member, m->source, c->source);
          FUN_0013cf80(w->member, member);
        }
        w->state = 3;
      } else {
        h_campUpdatePagedCursor(candidates->count, kSwapPage, &candidates->topRow, &candidates->cursorRow);
      }
      FUN_001691F0(0.0f, 0.0f, member, candidates, 0);
      return 0;
    }
    default: return late_state(w, [&](int32_t fade) { FUN_00169110(0.0f, 0.0f, member, fade); });
  }
}

void h_campTradeDestroyEquipmentSwapDrawTask(KwlnTask* task) {
  auto* w = work_of<CampEquipmentSwapWork>(task);
  if (!w) return;
  free_list(&w->memberList);
  free_list(&w->candidateList);
  free_set(&w->setA, kCampItemSetWordA);
  free_set(&w->setB, kCampItemSetWordB);
  drop_request(&w->request);
  kwln::sg_free(w);
}

QZ_NATIVE(0x169330, h_campTradeScrCmd_START_EQUIPMENT_SWAP, "i");
QZ_NATIVE(0x169420, h_campTradeScrCmd_WAIT_EQUIPMENT_SWAP, "i");
void* h_campTradeUpdateEquipmentSwapDrawTask(KwlnTask* task) { return h_campTaskResult(swap_update(task)); }
QZ_NATIVE(0x168810, h_campTradeUpdateEquipmentSwapDrawTask, "pp");
// Departure: "vp" for "ip": a task destroy is given no result and the kernel reads none.
QZ_NATIVE(0x169040, h_campTradeDestroyEquipmentSwapDrawTask, "vp");

// ---- Collected items ----

KwlnTask* h_campTransferCollectedItems(int32_t c) {
  transfer_counts(c);
  const int32_t source = c == kHero ? kCollected : c + kMemberCollected;
  const int32_t n = count_in_use(source, kCollectedEntries), u = count_in_use(kHero, kBagEntries);
  if (u + n <= kBagEntries) {
    move_into_bag(source);
    qz_guest_write32(kCampDiscardTaskWord, 0);
    return nullptr;
  }
  if (c != kHero) hand_to_shared(source);
  KwlnTask* t = make_panel(sizeof(CampItemDiscardWork), h_campTradeUpdateItemDiscardDrawTask,
                           h_campTradeDestroyItemDiscardDrawTask);
  if (auto* w = work_of<CampItemDiscardWork>(t)) w->request = g(sv->request("camp/camp_drop.pak", 1));
  qz_guest_write32(kCampDiscardTaskWord, g(t));
  return t;
}

int32_t h_campScrCmd_TRANSFER_MEMBER_COLLECTED_ITEMS() {
  const int32_t c = scrGetIntPara(0);
  // Mend: a character outside 1 to 10 has no collected store; nothing moves and the wait
  // returns at once.
  if (c < 1 || c > 10) {
    qzpf_printf("TRANSFER_MEMBER_COLLECTED_ITEMS: character %d is not 1 to 10; nothing moved\n", 1, c);
    qz_guest_write32(kCampDiscardTaskWord, 0);
    return 1;
  }
  h_campTransferCollectedItems(c);
  return 1;
}
QZ_PATCH(0x7B9CD0, h_campScrCmd_TRANSFER_MEMBER_COLLECTED_ITEMS, "i");  // command 324

int32_t h_campScrCmd_WAIT_ITEM_TRANSFER() { return wait_for(kCampDiscardTaskWord); }
QZ_PATCH(0x7B9CD8, h_campScrCmd_WAIT_ITEM_TRANSFER, "i");  // command 325

void FUN_0016a700(float x, float y, GuestAddress setA, GuestAddress setB, const CampEquipList* l, int32_t t) {
  const float z = layer_z(40);
  const int32_t count = rows_of(l), top = l->topRow, cursor = l->cursorRow;
  const uint32_t colour = text_colour(t);
  sv->sprite(setB, 68, x + 541.0f, y + 38.0f, t, z);
  sv->sprite(setB, 69, x + 541.0f, y + 235.0f, t, z);
  const int32_t thumb = count > kDiscardPage ? top * 151 / (count - kDiscardPage) : 0;
  sv->sprite(setB, 70, x + 541.0f, y + static_cast<float>(43 + thumb), t, z);
  for (int32_t i = 0; i < kDiscardPage; ++i) {
    const int32_t r = top + i;
    // Choice: positions past the list's 320 rows read no row; they show as bag rows.
    const bool collected = r >= 0 && r < kCampEquipListRows && l->rows[r].collected != 0;
    const float ry = static_cast<float>(43 + 33 * i), cy = static_cast<float>(61 + 33 * i);
    if (i == cursor) {
      if (collected) sv->sprite(setB, 37, x + 196.0f, y + cy, t, z);
      sv->sprite(setB, 64, x + 246.0f, y + ry, t, z);
      sv->sprite(setB, 65, x + 525.0f, y + ry, t, z);
    } else if (!collected) {
      sv->sprite(setB, 60, x + 246.0f, y + ry, t, z);
      sv->sprite(setB, 61, x + 525.0f, y + ry, t, z);
    } else {
      sv->sprite(setB, 37, x + 196.0f, y + cy, t, z);
      sv->sprite(setB, 62, x + 246.0f, y + ry, t, z);
      sv->sprite(setB, 63, x + 525.0f, y + ry, t, z);
    }
  }
  for (int32_t j = 0; j < kDiscardPage && top + j < count; ++j) {
    if (top + j < 0) continue;
    const CampEquipListRow& row = l->rows[top + j];
    const bool high = j == cursor;
    const float iy = static_cast<float>(43 + 33 * j);
    char name[256];
    item_name(name, row);
    if (high) {
      sv->sprite(setA, icon(kPlainIcons, row.kind, 10), x + 252.0f, y + iy, t, z);
      sv->text(static_cast<float>(static_cast<int32_t>(x + 292.0f)), static_cast<float>(static_cast<int32_t>(y + iy + 10.0f)),
               z, colour, 6, 1, name, 0x10);
    } else {
      sv->tinted(setA, icon(kTintIcons, row.kind, 8), x + 252.0f, y + iy, t, 32, 67, 120, z);
      sv->text(static_cast<float>(static_cast<int32_t>(x + 292.0f)), static_cast<float>(static_cast<int32_t>(y + iy + 9.0f)),
               z, colour, 10, 1, name, 0x10);
    }
  }
}

void FUN_0016af90(float x, float y, GuestAddress setB, const CampEquipList* l, int32_t t) {
  const float z = layer_z(40);
  sv->sprite(setB, 72, x + 36.0f, y + 242.0f, t, z);
  sv->sprite(setB, 73, x + 348.0f, y + 242.0f, t, z);
  constexpr float kFixed[5][2] = {{55, 252}, {55, 286}, {198, 286}, {55, 313}, {198, 313}};
  for (int32_t k = 0; k < 5; ++k) sv->sprite(setB, 74 + k, x + kFixed[k][0], y + kFixed[k][1], t, z);
  const CampEquipListRow* row = rows_of(l) > 0 ? chosen_row(l) : nullptr;
  if (row) sv->sprite(setB, icon(kDetailIcons, row->kind, 0), x + 127.0f, y + 253.0f, t, z);
  // Attack, accuracy, defense, evasion: which show a number follows the item category.
  constexpr float kSlots[4][2] = {{129, 294}, {272, 294}, {129, 321}, {272, 321}};
  for (int32_t k = 0; k < 4; ++k) {
    bool shown = false;
    int32_t value = 0;
    if (row) {
      switch (k) {
        case 0: shown = row->category == 0, value = row->attack; break;
        case 1: shown = row->category == 0, value = row->accuracy; break;
        case 2: shown = row->category == 1, value = row->defense; break;
        default: shown = row->category == 2, value = row->evasion; break;
      }
    }
    if (shown) {
      char text[16];
      qzpf_snprintf(text, sizeof text, "%3d", 1, value);
      sv->number(x + kSlots[k][0], y + kSlots[k][1], z, 255 - t, 4, text, 0);
    } else {
      sv->sprite(setB, 79, x + kSlots[k][0], y + kSlots[k][1], t, z);
    }
  }
  if (row)
    sv->help(static_cast<int32_t>(x + 55.0f), static_cast<int32_t>(y + 356.0f), static_cast<int32_t>(z),
             text_colour(t), 1, 10, 1,
             static_cast<int32_t>((static_cast<uint32_t>(row->effect) << 16) | static_cast<uint16_t>(row->itemId)));
}

void FUN_00169B90(float x, float y, GuestAddress setA, GuestAddress setB, const CampEquipList* l, int32_t t) {
  if (!l) return;
  const float z = layer_z(40);
  FUN_0016a700(x, y, setA, setB, l, t);
  FUN_0016af90(x, y, setB, l, t);
  sv->sprite(setB, 49, x + 240.0f, y + 18.0f, t, z);
  sv->sprite(setB, 50, x + 416.0f, y + 18.0f, t, z);
  sv->sprite(setB, 56, x + 468.0f, y + 408.0f, t, z);
  sv->sprite(setB, 51, x + 386.0f, y + 379.0f, t, z);
  const int32_t count = rows_of(l);
  if (count > 99) sv->tinted(setB, 39 + count / 100, x + 468.0f, y + 384.0f, t, 98, 174, 255, z);
  if (count >= 10) sv->tinted(setB, 39 + count / 10 % 10, x + 495.0f, y + 384.0f, t, 98, 174, 255, z);
  sv->tinted(setB, 39 + count % 10, x + 522.0f, y + 384.0f, t, 98, 174, 255, z);
  constexpr int32_t kLimit[3] = {42, 39, 39};  // "300"
  for (int32_t k = 0; k < 3; ++k)
    sv->scaled(setB, kLimit[k], x + 565.0f + 19.0f * static_cast<float>(k), y + 404.0f, 2990, t, 4, 42, 70, z);
}

static GuestAddress discard_update(KwlnTask* task) {
  auto* w = work_of<CampItemDiscardWork>(task);
  if (!w) return 0;
  CampEquipList* l = list_at(w->list);
  const auto draw = [&](int32_t fade) { FUN_00169B90(0.0f, 0.0f, w->setA, w->setB, l, fade); };
  switch (w->state) {
    case 0:
      if (!take_sets(w->request, &w->setA, &w->setB)) return 0;
      w->setupTask = g(sv->spr_setup(task, 1));
      w->state = 1;
      return 0;
    case 1:
      if (!sets_loaded(w->setA, w->setB)) return 0;
      w->counter = 0;
      w->list = new_list();
      // Mend: without its list the panel cannot choose; it closes and the collected equipment
      // stays in the shared collected list.
      if (!w->list) return w->state = 7, 0;
      FUN_0013c780(list_at(w->list));
      w->stockOver = g(sv->stock_over(task, w->setB));
      w->state = 2;
      return 0;
    case 2:
      ++w->counter;
      draw(fade_of(w->counter, 20));
      if (w->counter >= 20) w->state = 3;
      return 0;
    case 3:
      if (triggered() & kPadCross) {
        cue(kCueDecide);
        const CampEquipListRow* row = chosen_row(l);
        if (row && row->discardable) {
          sv->request_message(kMsgDiscard);
          sv->queue_choice(0);
          sv->default_choice(0);
          w->state = 4;
        } else {
          sv->request_message(kMsgRefused);
          w->state = 5;
        }
      } else {
        h_campUpdatePagedCursor(l->count, kDiscardPage, &l->topRow, &l->cursorRow);
      }
      draw(0);
      return 0;
    case 4:
      if (sv->open_state() == 0) {
        if (sv->choice() == 0) {
          if (const CampEquipListRow* row = chosen_row(l)) {
            const int32_t s = row->source;
            const int32_t owner = s >= kCampCollectedSource ? kCollected : kHero;
            const int32_t index = s >= kCampCollectedSource ? s - kCampCollectedSource : s;
            // Mend: only an entry that still holds the row's piece is emptied.
            if (index >= 0 && index < (owner == kHero ? kBagEntries : kCollectedEntries) &&
                datGetEquipmentId(owner, index) == row->itemId)
              datSetEquipmentId(owner, index, 0);
          }
          FUN_0013c780(l);
          clamp_window(l, kDiscardPage);
        }
        sv->release();
        if (l->count <= kBagEntries && move_into_bag(kCollected)) {
          sv->stock_over_close();
          w->counter = 10;
          w->state = 6;
        } else {
          // The list stays above the bag's size (or a piece found no room): choose again.
          FUN_0013c780(l);
          clamp_window(l, kDiscardPage);
          w->state = 3;
        }
      }
      draw(0);
      return 0;
    default: return late_state(w, draw);
  }
}

void h_campTradeDestroyItemDiscardDrawTask(KwlnTask* task) {
  auto* w = work_of<CampItemDiscardWork>(task);
  if (!w) return;
  free_list(&w->list);
  free_set(&w->setA, 0);
  free_set(&w->setB, 0);
  drop_request(&w->request);
  kwln::sg_free(w);
}

QZ_NATIVE(0x16A030, h_campScrCmd_TRANSFER_MEMBER_COLLECTED_ITEMS, "i");
QZ_NATIVE(0x16A6A0, h_campScrCmd_WAIT_ITEM_TRANSFER, "i");
void* h_campTradeUpdateItemDiscardDrawTask(KwlnTask* task) { return h_campTaskResult(discard_update(task)); }
QZ_NATIVE(0x169470, h_campTradeUpdateItemDiscardDrawTask, "pp");
// Departure: "vp" for "ip": a task destroy is given no result and the kernel reads none.
QZ_NATIVE(0x169AE0, h_campTradeDestroyItemDiscardDrawTask, "vp");
