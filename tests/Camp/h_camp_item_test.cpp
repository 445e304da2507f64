// The pause menu's item screen over the kernel's task system: the creation by the root, the
// entrance, the loading, the lists and targets built from planted game data, the animation
// requests, item use on the party and on a Semblan, the dungeon escape, the bag discard, the tab
// ring, the banner and the release. Files, sprites, cues, skills and the field are stand-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Camp/h_camp_item.h"
#include "Kernel/h_pad.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Presentation/camp_resources.h"
#include "camp_fixture.h"

using namespace camp_test;
using task_test::Names;

namespace {

// Runs the item screen as a real kernel task under a bare root task and drives it frame by frame.
// A service table swaps files, sprites, cues, skills and messages for functions that answer from
// planted globals or log their calls as text. frame() sets the pad, runs one pass and returns that
// pass's lines; the tests also read the work record, the lists and the animation work. No control
// task serves that animation work, so a test must zero its state to answer a request before the
// screen goes on. Some tests call the item functions directly on a list of their own.
constexpr GuestAddress kSets = 0x1B00000;
Names gOut;
bool gArchive = false, gSetsReady = false, gExplorable = false;
std::vector<uint8_t*> gMembers;
std::map<int32_t, DatUsableRecord> gUse;  // by item id
std::map<int32_t, int32_t> gKind, gTarget;  // by skill
std::set<int32_t> gAffected, gNear;       // characters
std::map<std::pair<int32_t, int32_t>, int32_t> gRaise;
int32_t gOpen = 0, gChoice = 0;
int gDraws[3];

void out(const std::string& s) { gOut.push_back(s); }
std::string str(float v) { return std::to_string(static_cast<int>(v)); }

// The four numbers run together without separators: cue 1031 is bank 1, channel 0, set 3, number
// 1.
void is_cue(int32_t bank, int32_t channel, int32_t set, int32_t n) {
  out("cue " + std::to_string(bank) + std::to_string(channel) + std::to_string(set) + std::to_string(n));
}
int32_t is_loaded(HCdvdRequest*) { return gArchive; }
void* is_member(HCdvdRequest*, int32_t i, uint32_t* size) {
  *size = 16;
  return i < 3 ? gMembers[i] : nullptr;
}
int32_t is_drop(HCdvdRequest*) { return out("drop"), 0; }
// Member i becomes kSets + i, so a set in the log or the work record shows which archive member it
// was made from. An unknown image gives 0.
GuestAddress is_make_set(GuestAddress image) {
  for (int i = 0; i < 3; ++i)
    if (qz_h2g(gMembers[i]) == image) return kSets + i;
  return 0;
}
int is_set_loaded(GuestAddress) { return gSetsReady; }
void is_destroy_set(GuestAddress s) { out("~set" + std::to_string(s - kSets)); }
// Names a handle by its range: the archive's sets print as set0 to set2, and the others are read
// as the resource slots that SetUp fills with 0x800 + i, so 0x802 prints as R2.
void is_sprite(GuestAddress set, int32_t frame, float x, float y, uint8_t fade, float depth) {
  const std::string name = set >= kSets && set < kSets + 3 ? "set" + std::to_string(set - kSets)
                                                           : "R" + std::to_string(set - 0x800);
  out("sprite " + name + " " + std::to_string(frame) + " " + str(x) + "," + str(y) + " f" + std::to_string(fade) +
      " z" + str(depth));
}
void is_picture(float depth, uint32_t rgba, int32_t edge, float x, float y, int32_t w, int32_t h, GuestAddress t) {
  char b[96];
  std::snprintf(b, sizeof b, "picture z%d %08X %08X %d,%d %dx%d t%X", int(depth), rgba, uint32_t(edge), int(x),
                int(y), w, h, t);
  out(b);
}
int gWide = 0;
int is_wide() { return gWide; }
void is_root_fade(CampRootDrawWork*, float depth) { out("root fade " + str(depth)); }
// The pointer leads into the map and stays valid while the entry exists; an item that was not
// planted gives null.
const DatUsableRecord* is_use(int32_t item) {
  auto it = gUse.find(item);
  return it == gUse.end() ? nullptr : &it->second;
}
int32_t is_kind(int32_t s) { return gKind.count(s) ? gKind[s] : 0; }
int32_t is_target(int32_t s) { return gTarget.count(s) ? gTarget[s] : 0; }
// 0 means that the skill would affect character c, and 3 is a refusal. The sum checks the call as
// well: user 1 with a last argument of 1 gives 11.
int32_t is_can(int32_t user, int32_t c, int32_t, int32_t item) {
  EXPECT_EQ(user * 10 + item, 11);
  return gAffected.count(c) ? 0 : 3;
}
int32_t is_apply(int32_t, int32_t c, int32_t k, int32_t) {
  out("apply " + std::to_string(c) + " " + std::to_string(k));
  return 0;
}
int32_t is_raise(int32_t k, int32_t stat) { return gRaise.count({k, stat}) ? gRaise[{k, stat}] : 0; }
int32_t is_near(int32_t c) { return gNear.count(c) ? 1 : 0; }
int32_t is_explorable() { return gExplorable; }
int32_t is_message(int32_t m) { return out("message " + std::to_string(m)), 0; }
int32_t is_queue(int32_t a) { return out("choice " + std::to_string(a)), 0; }
void is_default(int32_t c) { out("default " + std::to_string(c)); }
int32_t is_open() { return gOpen; }
int32_t is_choice() { return gChoice; }
int32_t is_release() { return out("release"), 0; }
int32_t draw_items(MixTransition*, uint32_t, CampItemWork*) { return ++gDraws[0], 0; }
int32_t draw_equip(MixTransition*, uint32_t, CampItemWork*) { return ++gDraws[1], 0; }
int32_t draw_keys(MixTransition*, uint32_t, CampItemWork*) { return ++gDraws[2], 0; }
// Filled by position, so the order has to follow the members of CampItemServices. The inner braces
// hold the three tab drawers, whose calls gDraws counts.
const CampItemServices kItem = {is_cue,     is_loaded,  is_member, is_drop,      is_make_set,   is_set_loaded,
                                is_destroy_set, is_sprite, is_picture, is_wide,   is_root_fade,  is_use,
                                is_kind,    is_target,  is_can,    is_apply,     is_raise,      is_near,
                                is_explorable, is_message, is_queue, is_default, is_open,       is_choice,
                                is_release, {draw_items, draw_equip, draw_keys}};

HCdvdRequest* rs_request(const char* path, int32_t archive) {
  out("request " + std::string(path) + " " + std::to_string(archive));
  return static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
}
const CampRootServices kRoot = {h_sbnefect2CreateCampSprSetupFileTask, rs_request,
                                h_campCreateRootDrawTask,              h_campDrawRootMenuEntriesAlternate,
                                h_campDrawRootMenuEntriesClosing,      h_campRequestRootMenuTransition};

Names take() {
  Names r;
  r.swap(gOut);
  return r;
}
// rfind from position 0 can match at the very start alone, so this keeps the lines that begin with
// the prefix.
Names only(const Names& all, const std::string& prefix) {
  Names r;
  for (const std::string& s : all)
    if (s.rfind(prefix, 0) == 0) r.push_back(s);
  return r;
}
// The skill number is copied in as four raw bytes at offset 8 of the record.
DatUsableRecord use(uint32_t usage, uint32_t skill) {
  DatUsableRecord r{};
  r.useClass = usage;
  std::memcpy(reinterpret_cast<uint8_t*>(&r) + 8, &skill, 4);
  return r;
}

class CampItemTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    h_campUseItemServices(&kItem);
    h_campUseRootServices(&kRoot);
    gOut.clear();
    gArchive = gSetsReady = gExplorable = false;
    gUse.clear(), gKind.clear(), gTarget.clear(), gAffected.clear(), gNear.clear(), gRaise.clear();
    gOpen = gChoice = gWide = 0;
    std::memset(gDraws, 0, sizeof gDraws);
    gMembers.clear();
    for (int i = 0; i < 3; ++i) gMembers.push_back(static_cast<uint8_t*>(sgtest::arena_calloc(1, 16, 0)));
    datAllocHeroEquipmentBag();
    DatGameData& g = datGameData();
    std::memset(g.flags, 0, sizeof g.flags);
    std::memset(g.party, 0, sizeof g.party);
    std::memset(g.stock, 0, sizeof g.stock);
    // This has to follow the clearing of the flags above, which would wipe the bit again.
    g.flags[144] |= 0x4;  // a stock of 12
    for (int32_t s = 0; s < 4; ++s) datSetEquipmentIdx(1, s, 0xFFFF);
    for (int32_t i = 0; i < kCampResourceSlots; ++i) qz_guest_write32(kCampResources + 4 * i, 0x800 + i);
    anim_ = static_cast<CampMenuAnimWork*>(sgtest::arena_calloc(1, sizeof(CampMenuAnimWork), 0));
    anim_->screen = kCampScreenRoot;
    // The screen reaches the animation work through this word, so its requests arrive in anim_,
    // where the tests read and answer them.
    sCampMenuTask =
        qz_h2g(kwlnTaskCreate(root_, "H_CampMenu", kCampRootPriority, task_test::logging_update, nullptr, anim_));
    pad_ = qz_guest_ptr<HPadRecord>(kwln::kWorkPads);
  }
  void TearDown() override {
    h_campUseItemServices(nullptr);
    h_campUseRootServices(nullptr);
    for (int32_t i = 0; i < kCampResourceSlots; ++i) qz_guest_write32(kCampResources + 4 * i, 0);
    CampTest::TearDown();
  }
  // The pad words are cleared after the pass, so a press lasts one frame. The log is emptied
  // first, so the result holds the lines of this pass alone.
  Names frame(uint16_t pressed = 0, uint16_t repeat = 0, uint16_t dir_pressed = 0, uint16_t dir_repeat = 0) {
    pad_->pressed = pressed, pad_->repeat = repeat, pad_->dirPressed = dir_pressed, pad_->dirRepeat = dir_repeat;
    gOut.clear();
    pass();
    pad_->pressed = pad_->repeat = pad_->dirPressed = pad_->dirRepeat = 0;
    return take();
  }
  CampItemWork* w() { return work<CampItemWork>(screen_); }
  CampItemList* items() { return qz_guest_ptr<CampItemList>(w()->itemList); }
  CampItemList* keys() { return qz_guest_ptr<CampItemList>(w()->keyList); }
  CampEquipList* equip() { return qz_guest_ptr<CampEquipList>(w()->equipList); }
  // Existence is tested first, because a deleted task has no state to ask for.
  bool ended() { return !kwlnTaskExists(screen_) || kwlnTaskGetState(screen_) == int(kKwlnTaskEnding); }
  void create() {
    screen_ = h_campCreateNewItemTask(root_, kCampScreenPriority);
    ASSERT_NE(screen_, nullptr);
  }
  // Frames until the state is reached, the animation control answering each request at once.
  void until(uint32_t state, int max = 40) {
    // The state is checked before each frame, so no extra frame passes once it is reached.
    for (int i = 0; i < max && w()->state != state; ++i) frame(), anim_->state = 0;
    ASSERT_EQ(w()->state, state);
  }
  // The screen opened on the settled items tab.
  void open() {
    create();
    gArchive = gSetsReady = true;
    until(4);
    // Twenty frames outlast the opening slides and the banner's fade, both done by frame 13.
    for (int i = 0; i < 20; ++i) frame();
  }
  CampMenuAnimWork* anim_ = nullptr;
  HPadRecord* pad_ = nullptr;
  KwlnTask* screen_ = nullptr;
};

TEST_F(CampItemTest, TheRootCreatesTheScreenWhichEntersLoadsAndBuildsItsListsAndTargets) {
  // 4223 is the last id that reaches the item list; 4224 has a count too but must not appear.
  for (int32_t id : {4000, 4005, 4223, 4224}) datSetItemCount(1, id, id == 4005 ? 1 : 3);
  // Key items are kept as flags and listed under flag + 4488: 513 gives 5001 and 639 gives 5127.
  // Flag 640 lies past the end and must not appear.
  datSetFlag(513, 1), datSetFlag(639, 1), datSetFlag(640, 1);
  // Position 1 is empty, so member 4 behind it is left out, just as stock slot 3 is not counted
  // behind the empty slot 2.
  datSetPartyId(0, 2), datSetPartyId(1, 0), datSetPartyId(2, 4);
  DatGameData& g = datGameData();
  g.stock[0].flags = g.stock[1].flags = g.stock[3].flags = 1;
  // The hero's Semblan picture is ready.
  auto* pic = static_cast<CampSemblanTexWork*>(sgtest::arena_calloc(1, sizeof(CampSemblanTexWork), 0));
  pic->state = 3, pic->texture = 0x1234;
  sCampSemblanControlTask = qz_h2g(
      kwlnTaskCreate(root_, "CampSemblanTexControl", kCampRootPriority, task_test::logging_update, nullptr, pic));

  create();
  EXPECT_EQ(take(), (Names{"request camp/camp_item.pak 1"}));
  EXPECT_STREQ(screen_->name, "H_CampNewItem");
  EXPECT_EQ(screen_->priority, 6334u);
  EXPECT_EQ(w()->state, 2u);
  EXPECT_NE(w()->request, 0u);
  const Names first = frame();
  // The picture moves 37.5 pixels a frame, cut to whole numbers in the log, and the low byte of
  // its colour drops by 32 a frame. The sprite moves 100 pixels a frame and fades by 255 * c / 6,
  // which is 42 at c = 1.
  EXPECT_EQ(first, (Names{"picture z102 FFFFFFFF 4FA4FF19 0,-87 640x640 t1234", "sprite R2 0 428,27 f0 z101"}));
  EXPECT_EQ(frame(), (Names{"picture z102 FFFFFFE0 4FA4FF19 37,-87 640x640 t1234", "sprite R2 0 528,27 f42 z101"}));
  // The wide display shifts the sprite by 52 pixels: its start goes from 428 to 480, so c = 2
  // gives 680.
  gWide = 1;
  for (int c = 2; c < 6; ++c) {
    const std::string x = std::to_string(480 + 100 * c), fade = std::to_string(255 * c / 6);
    EXPECT_EQ(only(frame(), "sprite"), (Names{"sprite R2 0 " + x + ",27 f" + fade + " z101"}));
  }
  EXPECT_EQ(frame(), (Names{"picture z102 FFFFFF40 4FA4FF19 225,-87 640x640 t1234"}));  // c = 6
  EXPECT_EQ(frame(), (Names{"picture z102 FFFFFF20 4FA4FF19 262,-87 640x640 t1234"}));  // c = 7
  EXPECT_EQ(frame(), Names{});
  EXPECT_EQ(w()->state, 0u);
  frame();
  EXPECT_EQ(qz_guest_read32(kCampItemBannerScroll), 300u);
  EXPECT_EQ(w()->state, 0u);  // the archive is not in yet
  gArchive = true;
  frame();
  EXPECT_EQ(w()->state, 1u);
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(w()->sets[n], kSets + n);
    // Shared slots 4 to 6 hold the same three sets as the work record, and the destroy has to
    // clear them again.
    EXPECT_EQ(H_Maestro_001120a0(4 + n), kSets + n);
  }
  frame();
  EXPECT_EQ(w()->state, 1u);
  gSetsReady = true;
  frame();
  ASSERT_EQ(w()->state, 3u);
  EXPECT_EQ(items()->rows[0].itemId, -1);
  EXPECT_EQ(equip()->rows[319].source, -1);
  anim_->state = 7;  // the control is busy: the screen waits
  frame();
  EXPECT_EQ(w()->state, 3u);
  anim_->state = 0;
  frame();
  ASSERT_EQ(w()->state, 4u);
  EXPECT_EQ(anim_->state, 15);
  EXPECT_EQ(anim_->screen, kCampScreenItems);

  ASSERT_EQ(items()->count, 3);
  EXPECT_EQ(items()->rows[0].itemId, 4000);
  EXPECT_EQ(items()->rows[1].count, 1);
  EXPECT_EQ(items()->rows[2].itemId, 4223);
  ASSERT_EQ(keys()->count, 2);
  EXPECT_EQ(keys()->rows[0].itemId, 5001);
  EXPECT_EQ(keys()->rows[1].itemId, 5127);
  EXPECT_EQ(keys()->rows[1].count, 1);
  EXPECT_EQ(w()->partyCount, 2);  // the first empty position ends the list
  // The hero, character 1, comes first although he has no place in the party array.
  EXPECT_EQ(w()->partyTargets[0], 1);
  EXPECT_EQ(w()->partyTargets[1], 2);
  EXPECT_EQ(w()->semblanCount, 2);
  EXPECT_EQ(w()->banner.startFrame, 3);
  EXPECT_EQ(w()->banner.endFrame, 13);
  EXPECT_EQ(w()->banner.fadeMode, 1);
  EXPECT_EQ(qz_guest_ptr<MixTransition>(w()->itemSlots)[0].to.x, 40.0f);
  // The banner shows from its fourth frame on (fully faded at its third), stepping its scroll.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(only(frame(), "sprite"), Names{});
  // The fade runs from frame 3 to 13 and takes off a tenth of 255 each frame: 230, then 204. The
  // scroll is still at 300, so it did not move while the banner was hidden.
  EXPECT_EQ(only(frame(), "sprite"), (Names{"sprite set0 58 300,309 f230 z104"}));
  EXPECT_EQ(only(frame(), "sprite"), (Names{"sprite set0 58 299,309 f204 z104"}));
}

TEST_F(CampItemTest, TheBannerScrollsLeftAndRepeatsEvery720Pixels) {
  // No screen is created here, so the banner's set is planted straight into shared slot 4.
  qz_guest_write32(kCampSharedSprSets + 16, kSets);
  const struct {
    int32_t from;
    Names drawn;
    int32_t next;
  } cases[] = {{300, {"sprite set0 58 300,309 f9 z104"}, 299},
               {-100, {"sprite set0 58 -100,309 f9 z104"}, -101},
               {-101, {"sprite set0 58 619,309 f9 z104", "sprite set0 58 -101,309 f9 z104"}, -102},
               {-720, {"sprite set0 58 0,309 f9 z104", "sprite set0 58 -720,309 f9 z104"}, -1}};
  // Below -100 a second copy is drawn 720 pixels to the right, so -101 adds one at 619. After -720
  // the position would be -721, which wraps to -1.
  for (const auto& c : cases) {
    qz_guest_write32(kCampItemBannerScroll, static_cast<uint32_t>(c.from));
    // The sprite gets the low byte of the argument, so 0x109 is drawn with fade 9.
    EXPECT_EQ(h_campItemDrawBanner(0x109), c.next);
    EXPECT_EQ(take(), c.drawn) << c.from;
    EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(kCampItemBannerScroll)), c.next);
  }
  qz_guest_write32(kCampItemBannerScroll, 300);
  int frames = 0;
  while (static_cast<int32_t>(qz_guest_read32(kCampItemBannerScroll)) > -101) h_campItemDrawBanner(0), ++frames;
  EXPECT_EQ(frames, 401);
  qz_guest_write32(kCampSharedSprSets + 16, 0);
}

TEST_F(CampItemTest, CrossOpensTheTargetListTheItemsEffectChooses) {
  for (int32_t id = 4000; id < 4006; ++id) datSetItemCount(1, id, 2);
  gUse[4000] = use(1, 10);   // not usable here
  gUse[4001] = use(0, 20);   // one member
  gUse[4002] = use(2, 30);   // the whole party
  gUse[4003] = use(0, 40);   // no target
  gUse[4004] = use(2, 450);  // a Semblan's stat raise
  // Kind 0 asks for one member, 1 takes the whole party and 3 opens no list. Skill 450 has kind 0
  // as well, but its target 4 leads to the Semblan list instead.
  gKind = {{20, 0}, {30, 1}, {40, 3}, {450, 0}};
  gTarget = {{450, 4}};
  open();
  const struct {
    int32_t row;
    uint32_t state;
    std::string cue;
    int32_t cursor;
  } cases[] = {{0, 4, "cue 0008", 7}, {1, 6, "", 0}, {2, 6, "", -2}, {3, 4, "", 7}, {4, 9, "", 7}};
  for (const auto& c : cases) {
    // No branch sets 7 or 5, so a cursor that still reads 7 shows that the press left it alone.
    w()->state = 4, w()->partyCursor = 7, w()->semblanCursor = 5;
    items()->cursorRow = c.row;
    const Names drawn = frame(kPadCross);
    EXPECT_EQ(only(drawn, "cue"), c.cue.empty() ? Names{} : Names{c.cue}) << c.row;
    EXPECT_EQ(w()->state, c.state) << c.row;
    EXPECT_EQ(w()->partyCursor, c.cursor) << c.row;
    // The item id is stored even when the use is refused, as row 0 shows.
    EXPECT_EQ(qz_guest_read32(kCampUsedItemId) & 0xFFFF, uint32_t(4000 + c.row));
    if (c.row == 4) {
      EXPECT_EQ(w()->semblanCursor, 0);
    } else if (c.row == 3) {
      EXPECT_EQ(w()->skillKind, 3);
    }
  }
  // The party list opens once the control takes the request; a use returns to the items tab.
  w()->state = 4, items()->cursorRow = 1;
  frame(kPadCross);
  anim_->screen = kCampScreenItems, anim_->state = 0;
  frame();
  EXPECT_EQ(w()->state, 7u);
  EXPECT_EQ(anim_->state, 17);
  EXPECT_EQ(anim_->screen, kCampScreenItemDetail);
  gAffected = {1};
  for (int i = 0; i < 12; ++i) frame();
  // The use applies skill 20 to character 1 and takes one item; state 8 then waits for a free
  // control before request 19 leads back to the tab.
  const Names used = frame(kPadCross);
  EXPECT_EQ(only(used, "cue"), (Names{"cue 1031"}));
  EXPECT_EQ(only(used, "apply"), (Names{"apply 1 20"}));
  EXPECT_EQ(datGetItemCount(1, 4001), 1);
  EXPECT_EQ(w()->state, 8u);
  anim_->state = 0;
  frame();
  EXPECT_EQ(anim_->state, 19);
  EXPECT_EQ(w()->state, 4u);
}

// Target -2 is the whole party, 0 the hero and k the k-th occupied party position. The hero needs
// no nearness, while the others must be both affected and near: in the first case 5 is affected
// but away and 3 is near but unaffected, so 1 and 2 get the skill.
TEST_F(CampItemTest, UsingAnItemOnThePartyPassesOnlyAffectedMembersNearTheHero) {
  CampItemList* l = static_cast<CampItemList*>(sgtest::arena_calloc(1, sizeof(CampItemList), 0));
  gUse[4010] = use(0, 77);
  datSetPartyId(0, 2), datSetPartyId(1, 3), datSetPartyId(2, 5);
  const struct {
    int32_t target;
    std::set<int32_t> affected, near;
    int32_t result;
    Names applied;
  } cases[] = {{-2, {1, 2, 5}, {2, 3}, 1, {"apply 1 77", "apply 2 77"}},
               {-2, {3}, {2}, 0, {}},
               {-2, {3}, {3}, 1, {"apply 3 77"}},
               {0, {1}, {}, 1, {"apply 1 77"}},
               {0, {2}, {2}, 0, {}},
               {2, {3}, {3}, 1, {"apply 3 77"}},
               {2, {3}, {}, 0, {}},  // away from the hero
               {3, {5}, {5}, 1, {"apply 5 77"}},
               {3, {2, 3}, {2, 3}, 0, {}}};
  for (const auto& c : cases) {
    l->count = 1, l->rows[0] = {4010, 3}, l->cursorRow = l->topRow = 0;
    datSetItemCount(1, 4010, 3);
    gAffected = c.affected, gNear = c.near;
    EXPECT_EQ(h_campItemUseSelectedOnTarget(l, c.target), c.result) << c.target;
    EXPECT_EQ(take(), c.applied) << c.target;
    // One item is used up however many members it reached, and none when it reached nobody.
    EXPECT_EQ(l->rows[0].count, c.result ? 2 : 3);
    EXPECT_EQ(datGetItemCount(1, 4010), c.result ? 2 : 3);
  }
  datSetPartyId(1, 0);  // only one occupied position before the last: target 3 names nobody
  gAffected = {5}, gNear = {5};
  EXPECT_EQ(h_campItemUseSelectedOnTarget(l, 3), 0);
  // The party positions now hold 2, 0 and 5; the empty one is skipped, so target 2 means character
  // 5.
  EXPECT_EQ(h_campItemUseSelectedOnTarget(l, 2), 1);
}

// With seven rows, top 2 and cursor 4, row 6 goes; six remain, the top falls to 1 and the cursor
// lands on 4005. With top 0 and cursor 3 neither moves, and 4004 comes up into the freed row.
TEST_F(CampItemTest, TheLastOneOfAnItemRemovesItsRowAndPullsTheCursorIntoRange) {
  CampItemList* l = static_cast<CampItemList*>(sgtest::arena_calloc(1, sizeof(CampItemList), 0));
  const struct {
    int32_t rows, top, cursor;
    int32_t count, newTop, newCursor, next;
  } cases[] = {{7, 2, 4, 6, 1, 4, 4005}, {7, 0, 3, 6, 0, 3, 4004}, {3, 0, 2, 2, 0, 1, 4001},
               {1, 0, 0, 0, 0, 0, -1},   {5, 0, 1, 4, 0, 1, 4002}};
  for (const auto& c : cases) {
    for (int32_t i = 0; i < 300; ++i) l->rows[i] = {-1, 0};
    for (int32_t i = 0; i < c.rows; ++i) l->rows[i] = {4000 + i, 1}, datSetItemCount(1, 4000 + i, 1);
    l->count = c.rows, l->topRow = c.top, l->cursorRow = c.cursor;
    // Worked out before the call, which may move both topRow and cursorRow.
    const int32_t gone = 4000 + c.top + c.cursor;
    h_campItemConsumeSelected(l);
    EXPECT_EQ(datGetItemCount(1, gone), 0);
    EXPECT_EQ(l->count, c.count) << c.rows;
    EXPECT_EQ(l->topRow, c.newTop) << c.rows;
    EXPECT_EQ(l->cursorRow, c.newCursor) << c.rows;
    EXPECT_EQ(l->count ? l->rows[l->topRow + l->cursorRow].itemId : -1, c.next) << c.rows;
    EXPECT_EQ(l->rows[c.rows - 1].itemId, -1);
    EXPECT_EQ(l->rows[c.rows - 1].count, 0);
  }
}

TEST_F(CampItemTest, AStatRaiseStopsAt99AndIsRefusedWhenNothingRises) {
  CampItemList* l = static_cast<CampItemList*>(sgtest::arena_calloc(1, sizeof(CampItemList), 0));
  DatGameData& g = datGameData();
  g.stock[2].flags = 1;
  gUse[4100] = use(0, 450);
  gUse[4101] = use(0, 20);  // not a stat raise
  gRaise = {{{450, 0}, 3}, {{450, 4}, 5}};
  auto reset = [&](uint8_t stat0, uint8_t stat4) {
    l->count = 1, l->rows[0] = {4100, 2}, l->cursorRow = l->topRow = 0;
    // The 15 bytes from natural on include the bonus values, so a bonus from the previous case
    // does not carry over.
    std::memset(g.stock[2].natural, 0, 15);
    g.stock[2].natural[0] = stat0, g.stock[2].natural[4] = stat4;
  };
  qz_guest_write32(kCampUsedItemId, 4100);
  // Stat 0 has room for 2 of its 3 points and stat 4 is full. One rising stat is enough for the
  // use to succeed and cost an item.
  reset(97, 99);
  EXPECT_EQ(h_campItemUseOnSemblan(l, 2), 1);
  EXPECT_EQ(g.stock[2].bonus[0], 2);  // 97 + 3 stops at 99
  EXPECT_EQ(g.stock[2].bonus[4], 0);
  EXPECT_EQ(l->rows[0].count, 1);
  reset(99, 50);
  EXPECT_EQ(h_campItemUseOnSemblan(l, 2), 1);
  EXPECT_EQ(g.stock[2].bonus[0], 0);
  EXPECT_EQ(g.stock[2].bonus[4], 5);
  reset(99, 99);
  EXPECT_EQ(h_campItemUseOnSemblan(l, 2), 0);
  EXPECT_EQ(l->rows[0].count, 2);
  EXPECT_EQ(h_campItemUseOnSemblan(l, 5), 0);  // an empty stock slot
  // The row still holds 4100, so the refusal shows that the skill is looked up through
  // kCampUsedItemId and not through the list.
  qz_guest_write32(kCampUsedItemId, 4101);
  reset(10, 10);
  EXPECT_EQ(h_campItemUseOnSemblan(l, 2), 0);
  EXPECT_EQ(g.stock[2].bonus[0], 0);
}

TEST_F(CampItemTest, TheEscapeItemEndsTheScreenOnAnExplorableFloorOnly) {
  datSetItemCount(1, 4020, 2);
  gUse[4020] = use(0, 233);
  gKind = {{233, 1}};
  open();
  frame(kPadCross);
  anim_->state = 0;
  for (int i = 0; i < 12; ++i) frame();
  ASSERT_EQ(w()->state, 7u);
  // On a floor that is not explorable the use is refused, and the item count and the close flag
  // stay as they were.
  EXPECT_EQ(only(frame(kPadCross), "cue"), (Names{"cue 0008"}));
  EXPECT_EQ(datGetItemCount(1, 4020), 2);
  EXPECT_EQ(datGetFlag(kCampFlagCloseAfterItem), 0);
  gExplorable = true;
  EXPECT_EQ(only(frame(kPadCross), "cue"), (Names{"cue 0001"}));
  EXPECT_TRUE(ended());
  EXPECT_EQ(datGetItemCount(1, 4020), 1);
  EXPECT_EQ(datGetFlag(kCampFlagCloseAfterItem), 1);
}

TEST_F(CampItemTest, ThePartyCursorWrapsOnlyOnAFreshPressAndTheWholePartyCursorStays) {
  datSetItemCount(1, 4001, 1);
  gUse[4001] = use(0, 20);
  datSetPartyId(0, 2), datSetPartyId(1, 3);
  open();
  frame(kPadCross);
  anim_->state = 0;
  for (int i = 0; i < 12; ++i) frame();
  ASSERT_EQ(w()->state, 7u);
  ASSERT_EQ(w()->partyCount, 3);
  // Repeat without pressed means a held button, which stops at either end. With both words set the
  // cursor wraps, from 0 to 2 here and from 2 to 0 further down.
  frame(0, kPadUp);  // held: stops at the top
  EXPECT_EQ(w()->partyCursor, 0);
  const Names wrapped = frame(0, 0, kPadUp, kPadUp);
  EXPECT_EQ(only(wrapped, "cue"), (Names{"cue 0000"}));
  EXPECT_EQ(w()->partyCursor, 2);
  MixTransition* s = qz_guest_ptr<MixTransition>(w()->itemSlots);
  EXPECT_EQ(s[56].to.x, 62.0f);  // the highlight moves to the new row
  EXPECT_EQ(s[36].to.x, 41.0f);
  // Lets the two-frame move of the highlight finish before the next input.
  for (int i = 0; i < 3; ++i) frame();
  frame(0, kPadDown);
  EXPECT_EQ(w()->partyCursor, 2);
  frame(kPadDown, kPadDown);
  EXPECT_EQ(w()->partyCursor, 0);
  w()->partyCursor = -2;
  frame(kPadUp, kPadUp), frame(kPadDown, kPadDown);
  EXPECT_EQ(w()->partyCursor, -2);
  EXPECT_EQ(only(frame(kPadCircle), "cue"), (Names{"cue 0002"}));
  EXPECT_EQ(w()->state, 8u);
}

TEST_F(CampItemTest, SquareAsksBeforeDiscardingAndRefusesAWornPiece) {
  for (int32_t i = 0; i < 3; ++i) datSetEquipmentId(1, i, 10 + i);
  datSetEquipmentIdx(1, 0, 1);  // the hero wears bag entry 1 (item 11)
  open();
  frame(0, kPadRight);
  until(18);
  for (int i = 0; i < 12; ++i) frame();
  ASSERT_EQ(equip()->count, 3);
  equip()->cursorRow = 1;
  // The cue is the same for a worn piece; the refusal follows a frame later as message 6, where an
  // unworn piece gets message 5 and a choice.
  EXPECT_EQ(only(frame(0, kPadSquare), "cue"), (Names{"cue 0001"}));
  // gOpen plays the message window: at 1 the screen stays in its message state, and at 0 it
  // releases the window and returns to the tab.
  gOpen = 1;
  EXPECT_EQ(only(frame(), "message"), (Names{"message 6"}));
  EXPECT_EQ(w()->state, 23u);
  frame();
  gOpen = 0;
  EXPECT_EQ(only(frame(), "release"), (Names{"release"}));
  EXPECT_EQ(w()->state, 18u);
  EXPECT_EQ(datGetEquipmentId(1, 1), 11);

  equip()->cursorRow = 2;
  frame(0, kPadSquare);
  gOpen = 1;
  Names asked = frame();
  std::erase_if(asked, [](const std::string& l) { return l.rfind("sprite", 0) == 0; });
  EXPECT_EQ(asked, (Names{"message 5", "choice 0", "default 0"}));
  gOpen = 0, gChoice = 1;  // the second answer keeps the piece
  frame();
  EXPECT_EQ(datGetEquipmentId(1, 2), 12);
  EXPECT_EQ(w()->state, 18u);
  frame(0, kPadSquare);
  // gOpen is still 0, so the question asked in this frame counts as closed in the next, where the
  // answer is read.
  frame();
  gChoice = 0;
  frame();
  EXPECT_EQ(datGetEquipmentId(1, 2), 0);
  EXPECT_EQ(equip()->count, 2);
  EXPECT_EQ(equip()->cursorRow, 1);
}

TEST_F(CampItemTest, TheTabsFormARingWithTheirAnimationRequestsAndCircleClosesFromEach) {
  open();
  EXPECT_EQ(anim_->screen, kCampScreenItems);
  // State 4 is the items tab, 18 equipment and 27 key items. Each switch has its own request
  // number in each direction: items to equipment is 21 and the way back is 23.
  const struct {
    uint16_t dir;
    uint32_t tab;
    int32_t request, screen;
  } ring[] = {{kPadRight, 18, 21, 11}, {kPadRight, 27, 27, 12}, {kPadRight, 4, 29, 9},
              {kPadLeft, 27, 25, 12},  {kPadLeft, 18, 31, 11},  {kPadLeft, 4, 23, 9}};
  for (const auto& r : ring) {
    frame(0, 0, 0, r.dir);  // the analog repeat word switches too
    // Zeroed here so that the next frame can post its request, and again after the checks to
    // answer it.
    anim_->state = 0;
    frame();
    EXPECT_EQ(anim_->state, r.request);
    EXPECT_EQ(anim_->screen, r.screen);
    anim_->state = 0;
    for (int i = 0; i < 15 && w()->state != r.tab; ++i) frame();
    ASSERT_EQ(w()->state, r.tab);
    for (int i = 0; i < 12; ++i) frame();
  }
  EXPECT_GT(gDraws[0], 0);
  EXPECT_GT(gDraws[1], 0);
  EXPECT_GT(gDraws[2], 0);
  // Circle on the items tab fades the banner and the tab out, then the task ends.
  EXPECT_EQ(only(frame(kPadCircle), "cue"), (Names{"cue 0002"}));
  EXPECT_EQ(w()->state, 5u);
  EXPECT_EQ(w()->banner.fadeMode, 2);
  EXPECT_EQ(w()->banner.endFrame, 10);
  for (int i = 0; i < 6 && !ended(); ++i) frame();
  EXPECT_TRUE(ended());
}

TEST_F(CampItemTest, TheDestroyReleasesTheSetsTheRequestAndTheLists) {
  open();
  for (int n = 0; n < 3; ++n) EXPECT_EQ(H_Maestro_001120a0(4 + n), kSets + n);
  // frame() empties the log on each pass, so the lines of the whole closing are gathered here.
  Names all = frame(kPadCircle);
  // ended() would not do here, since it is already true while the task is in its ending state and
  // still exists.
  for (int i = 0; i < 8 && kwlnTaskExists(screen_); ++i) {
    const Names f = frame();
    all.insert(all.end(), f.begin(), f.end());
  }
  ASSERT_FALSE(kwlnTaskExists(screen_));
  std::erase_if(all, [](const std::string& l) { return l[0] != '~' && l != "drop"; });
  // The order counts: the three sets are destroyed before the archive they were made from is
  // dropped.
  EXPECT_EQ(all, (Names{"~set0", "~set1", "~set2", "drop"}));
  for (int n = 0; n < 3; ++n) EXPECT_EQ(H_Maestro_001120a0(4 + n), 0u);
}

}  // namespace
