// The script-opened status panels as event scripts meet them: a script of the script harness runs
// OPEN_MEMBER_STATUS or OPEN_PARTY_STATUS and WAIT_STATUS_CLOSED through their command-table
// slots; the kernel runs the panel's task tree frame by frame with pad words planted in the pad
// records; the member's equipment and the hero's bag are checked by value in the data store after
// an exchange made on the member page's change list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/task_fixture.h"
#include "../Script/script_fixture.h"
#include "Camp/h_camp.h"
#include "Camp/h_camp_fr_status.h"
#include "Camp/h_camp_item.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Presentation/camp_resources.h"
#include "Presentation/mix_transition.h"
#include "camp_panel_standins.h"
#include "fresh_process.h"
#include "sg_test_arena.h"

namespace {

using namespace camp_panel_test;

constexpr GuestAddress kWeapons = 0x1C00000, kArmour = 0x1C10000, kAccessories = 0x1C20000;
constexpr int16_t kOpenMember = 308, kOpenParty = 309, kWaitClosed = 310;

struct Record {
  bool pending = false;  // the background picture never arrives
  std::vector<std::string> clips;
  int32_t backgroundDraws = 0;
  int widescreen = 0;                 // what the widescreen decision answers
  std::vector<std::string> pictures;  // the member pictures drawn: "x,y colour"
};
Record& rec() {
  static Record r;
  return r;
}

GuestAddress si_texture_request(const char* name, int32_t line) {
  log().push_back(std::string("texture ") + name + " " + std::to_string(line));
  return 0x1D00000;
}
GuestAddress si_take(GuestAddress, int32_t* done) {
  if (rec().pending) return *done = 0, 0;
  return *done = 1, 0x1D00100;
}
int si_destroy_texture(void*) { return 0; }
KwlnTask* si_clip_create(KwlnTask* parent, uint32_t priority, const char* path) {
  rec().clips.push_back(path);
  return kwlnTaskCreate(parent, "H_DrawMaestro", priority, task_test::logging_update, task_test::logging_destroy,
                        nullptr);
}
int si_clip_ready(KwlnTask*) { return 1; }
void si_clip_play(KwlnTask*) {}
void si_clip_stop(KwlnTask*, int32_t) {}
int si_clip_at_end(KwlnTask*) { return 1; }
void si_clip_alpha(KwlnTask*, float) {}
int si_widescreen() { return rec().widescreen; }
void si_sprite(GuestAddress set, int32_t, float, float, int32_t, float) {
  if (set == qz_guest_read32(kCampResources + 4 * 11)) ++rec().backgroundDraws;  // status slot 12
}
void si_tinted(GuestAddress, int32_t, float, float, int32_t, uint8_t, uint8_t, uint8_t, float) {}
void si_rotated(GuestAddress, int32_t, float, float, int32_t, float, float) {}
void si_picture(float, uint32_t rgba, float x, float y, int32_t w, int32_t h, GuestAddress) {
  char line[64];
  std::snprintf(line, sizeof line, "%g,%g %dx%d %08X", x, y, w, h, rgba);
  rec().pictures.push_back(line);
}
int32_t si_text(float, float, float, uint32_t, int32_t, int32_t, const char*, int32_t) { return 0; }
int32_t si_text_scaled(float, float, float, uint32_t, int32_t, int32_t, const char*, int32_t, int32_t) { return 0; }
int32_t si_help(int32_t, int32_t, int32_t, uint32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
const char* si_name(int32_t, int32_t) { return "piece"; }
void si_number(GuestAddress, int32_t, float, float, int32_t, uint8_t, uint8_t, uint8_t, uint8_t, int32_t, int32_t) {}
void si_semblan(float, float, float, DatSemblan*, int32_t) {}
void si_picture_of(KwlnTask*) {}
KwlnTask* si_free_later(GuestAddress load, HCdvdRequest*) {
  log().push_back("free later " + std::to_string(load));
  return nullptr;
}

const CampFrStatusServices kStandIns = {
    cue,             request,       loaded,        member,      drop,            make_set,      set_loaded,
    destroy_set,     si_texture_request, si_take,  si_destroy_texture, si_clip_create, si_clip_ready, si_clip_play,
    si_clip_stop,    si_clip_at_end, si_clip_alpha, si_widescreen, si_sprite,      si_tinted,     si_rotated,
    si_picture,      si_text,       si_text_scaled, si_help,     si_name,         si_number,     si_semblan,
    si_semblan,      si_semblan,    si_picture_of, si_free_later};

void panel_card(float, float, float, uint16_t, int32_t) {}
void panel_semblan(float, float, float, DatSemblan*, int32_t) {}
const CampPanelDrawServices kQuietPanels = {panel_card, panel_card, panel_semblan, panel_semblan};
HCdvdRequest* quiet_request(const char*, int32_t) {
  return static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
}
int32_t quiet_no(HCdvdRequest*) { return 0; }
GuestAddress quiet_load(const char*) { return 0; }
GuestAddress quiet_take(GuestAddress, int32_t* done) { return *done = 1, 0; }
int quiet_texture(void*) { return 0; }
KwlnTask* quiet_free(GuestAddress, HCdvdRequest*) { return nullptr; }
const CampSemblanTexServices kQuietPicture = {quiet_request, quiet_no,      quiet_no,  quiet_load,
                                              quiet_take,    quiet_texture, quiet_free};
void quiet_draw(float, uint32_t, int32_t, float, float, int32_t, int32_t, GuestAddress) {}

class StatusScriptTest : public script_test::ScriptTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    sgtest::open_engine_base(false);
    ScriptTest::SetUp();
    qz_fn_register_sig(task_test::kUpdateFn, reinterpret_cast<const void*>(&task_test::logging_update), "ip");
    qz_fn_register_sig(task_test::kDestroyFn, reinterpret_cast<const void*>(&task_test::logging_destroy), "vp");
    rec() = Record{};
    log().clear();
    h_campUseFrStatusServices(&kStandIns);
    h_campUsePanelDrawServices(&kQuietPanels);
    h_campUseSemblanDispServices(&kQuietPicture, quiet_draw);
    gCampPcKaniControlTask = gCampSemblanKaniControlTask = 0;
    for (auto [id, argc] : {std::pair{kOpenMember, 1}, {kOpenParty, 1}, {kWaitClosed, 0}})
      entry(id, 0x1F60000 + 0x10u * static_cast<uint32_t>(id), argc);
    qzpc_apply_patches();
    for (GuestAddress w : {kFrStatusDispWord, kFrStatusFlashWord}) qz_guest_write32(w, 0);
    datAllocHeroEquipmentBag();
    for (int32_t i = 0; i < 300; ++i) *func_0016fdb0(1, i) = DatEquipEntry{};
    for (int32_t s = 0; s < 4; ++s) datSetEquipmentIdx(1, s, 0xFFFF), datSetEquipmentIdx(2, s, s);
    for (int32_t f = 322; f <= 330; ++f) datSetFlag(f, 0);
    datSetFlag(5127, 0);
    std::memset(qz_g2h(kWeapons), 0, 0x30000);
    qz_guest_write32(kDatWeaponTableWord, kWeapons);
    qz_guest_write32(kDatArmorTableWord, kArmour);
    qz_guest_write32(kDatAccessoryTableWord, kAccessories);
    setupTask_ = plant_camp_resources("H_CampStatusSprSetupFile");
    for (int32_t k = 0; k < 14; ++k) qz_guest_write32(kCampResources + 4 * k, 0x1E00000 + 0x100 * k);
  }
  void TearDown() override {
    if (KwlnTask* t = disp()) kwlnTaskDestroyWithHierarchy(t);
    kwlnTaskMain();
    end_camp_resources(setupTask_);
    for (int32_t k = 0; k < 14; ++k) qz_guest_write32(kCampResources + 4 * k, 0);
    for (GuestAddress w : {kDatWeaponTableWord, kDatArmorTableWord, kDatAccessoryTableWord}) qz_guest_write32(w, 0);
    h_campUseFrStatusServices(nullptr);
    h_campUsePanelDrawServices(nullptr);
    h_campUseSemblanDispServices(nullptr, nullptr);
    gCampPcKaniControlTask = gCampSemblanKaniControlTask = 0;
    sgtest::close_engine_base(false);
    ScriptTest::TearDown();
  }
  static KwlnTask* live(GuestAddress a) {
    return a && kwlnTaskExists(qz_guest_ptr<KwlnTask>(a)) ? qz_guest_ptr<KwlnTask>(a) : nullptr;
  }
  static KwlnTask* disp() { return live(qz_guest_read32(kFrStatusDispWord)); }
  template <class W>
  static W* work(KwlnTask* t) {
    return t ? static_cast<W*>(kwlnTaskGetWorkData(t)) : nullptr;
  }
  // The root's page task (the two roots keep it at the same offset).
  static KwlnTask* page() {
    auto* d = work<FrStatusDispWork>(disp());
    if (!d || d->state != 2) return nullptr;
    auto* r = work<FrStatusRootWork>(live(d->child));
    return r ? live(r->pageTask) : nullptr;
  }
  static PartyStatusDrawWork* member_page() {
    KwlnTask* p = page();
    return p && std::string(p->name) == "H_CampPartyStatusDraw" ? work<PartyStatusDrawWork>(p) : nullptr;
  }
  static FrStatusSemblanDrawWork* semblan_page() {
    KwlnTask* p = page();
    // Task names keep 23 characters: "H_CampFrStatusSemblanDraw" is kept as "H_CampFrStatusSemblanDr".
    return p && std::string(p->name) == "H_CampFrStatusSemblanDr" ? work<FrStatusSemblanDrawWork>(p) : nullptr;
  }
  int32_t frame(ScrProcessRecord* r, uint16_t pressed = 0, uint16_t repeat = 0, uint16_t stick = 0) {
    return last_ = camp_panel_test::frame(r, pressed, repeat, stick);
  }
  // Frames until the condition holds (at most 80); false when it never did.
  template <class F>
  bool until(ScrProcessRecord* r, F done) {
    for (int i = 0; i < 80; ++i) {
      if (done()) return true;
      frame(r);
    }
    return done();
  }
  // The member page waiting for input: in state `state` with every active slot finished.
  bool settled(GuestAddress slotsWord, int32_t state) {
    PartyStatusDrawWork* w = member_page();
    if (!w || w->state != state) return false;
    const GuestAddress a = slotsWord == 0 ? w->pageSlots : w->listSlots;
    const auto* s = qz_guest_ptr<MixTransition>(a);
    for (int i = 0; i < 10; ++i)
      if (s[i].active && s[i].counter != s[i].endFrame) return false;
    return true;
  }
  static void piece(int32_t owner, int32_t i, int32_t id, uint32_t type, int32_t stat) {
    DatEquipEntry& e = *func_0016fdb0(owner, i);
    e = DatEquipEntry{};
    e.itemId = static_cast<uint16_t>(id), e.type = type, e.rank = 1, e.effect = 3;
    e.attack = static_cast<uint16_t>(stat), e.accuracy = static_cast<uint16_t>(stat + 1);
    e.defense = static_cast<uint16_t>(stat + 2), e.evasion = static_cast<uint16_t>(stat + 3);
  }
  static ScriptBuilder script(int16_t open, int16_t member) {
    ScriptBuilder s;
    s.proc("status").push_short(member).comm(open).comm(kWaitClosed).push_short(1).comm(script_test::kProbe).end();
    return s;
  }
  KwlnTask* setupTask_ = nullptr;
  int32_t last_ = 0;
};

TEST_F(StatusScriptTest, TheSlotsAreBoundToTheStatusCommands) {
  const auto fn = [](int id) { return qz_fn_g2h(qz_guest_ptr<ScrCommandEntry>(kScrCommandTable + 8 * id)->function); };
  EXPECT_EQ(fn(kOpenMember), reinterpret_cast<const void*>(&h_campFrStatusScrCmd_OPEN_MEMBER_STATUS));
  EXPECT_EQ(fn(kOpenParty), reinterpret_cast<const void*>(&h_campFrStatusScrCmd_OPEN_PARTY_STATUS));
  EXPECT_EQ(fn(kWaitClosed), reinterpret_cast<const void*>(&h_campFrStatusScrCmd_WAIT_STATUS_CLOSED));
}

TEST_F(StatusScriptTest, TheMemberPanelOpensTurnsToTheSemblanPageExchangesAWeaponAndClosesForTheWait) {
  piece(2, 0, 12, 0x1, 10);
  piece(2, 1, 1200, 0x10000, 20);
  piece(1, 4, 15, 0x1, 70);
  qz_guest_ptr<DatWeaponRecord>(kWeapons + 40 * 15)->equippable = 0x40;  // member 2 may wear it
  ScrProcessRecord* r = start(script(kOpenMember, 2));
  ASSERT_EQ(scrForceTraceCode(r), 1);
  ASSERT_NE(disp(), nullptr);
  EXPECT_EQ(work<FrStatusDispWork>(disp())->member, 2);
  ASSERT_TRUE(until(r, [&] { return settled(0, 3); }));
  EXPECT_EQ(datGetFlag(5127), 1);
  EXPECT_EQ(rec().clips, (std::vector<std::string>{"camp/status/anm/if_c_sta_nakama01.anm"}));
  EXPECT_GT(rec().backgroundDraws, 0);  // the root's pattern scrolls behind the page
  EXPECT_TRUE(logged("request camp/camp_fr02.pak"));
  EXPECT_TRUE(logged("texture camp/chara/i_camp_hum_blue_02.tmx 1036"));
  // Right: the Semblan page; left on it once its entry has run: the member page again.
  frame(r, 0, kPadRight);
  ASSERT_TRUE(until(r, [&] { return semblan_page() && semblan_page()->state == 2 && semblan_page()->counter == 20; }));
  frame(r);
  frame(r, 0, 0, kPadLeft);  // the stick's left
  ASSERT_TRUE(until(r, [&] { return settled(0, 3); }));
  EXPECT_EQ(member_page()->reentry, 1);
  // Cross opens the change list of the weapon slot; down to bag entry 4; cross exchanges.
  frame(r, kPadCross);
  ASSERT_TRUE(until(r, [&] { return settled(1, 11); }));
  const CampEquipList* l = qz_guest_ptr<CampEquipList>(member_page()->list);
  ASSERT_EQ(l->count, 2);
  frame(r, 0, kPadDown);
  frame(r, kPadCross);
  EXPECT_EQ(member_page()->state, 12);
  EXPECT_EQ(datGetEquipmentId(2, 0), 15);
  EXPECT_EQ(datGetEquipmentAttack(2, 0), 70);
  EXPECT_EQ(datGetEquipmentId(1, 4), 12);
  EXPECT_EQ(datGetEquipmentAccuracy(1, 4), 11);
  EXPECT_EQ(datGetEquipmentId(2, 1), 1200);  // the other slots untouched
  ASSERT_TRUE(until(r, [&] { return settled(0, 3); }));
  EXPECT_EQ(member_page()->list, 0u);
  // Circle closes: the page fades, the flash task fades out, the root and the display task end.
  frame(r, kPadCircle);
  ASSERT_TRUE(until(r, [&] { return last_ == 2; }));
  EXPECT_EQ(script_test::probes().size(), 1u);
  EXPECT_EQ(qz_guest_read32(kFrStatusDispWord), 0u);
  EXPECT_EQ(datGetFlag(5127), 1);  // until the display task's destroy in the next pass
  kwlnTaskMain();
  EXPECT_EQ(datGetFlag(5127), 0);
  scrReleaseScript(r);
}

TEST_F(StatusScriptTest, AnExchangeIntoASlotWithoutAnEntryChangesNothing) {
  datSetEquipmentIdx(2, 0, 0xFFFF);  // member 2 wears no weapon
  piece(2, 0, 12, 0x1, 10);
  piece(1, 4, 15, 0x1, 70);
  qz_guest_ptr<DatWeaponRecord>(kWeapons + 40 * 15)->equippable = 0x40;
  ScrProcessRecord* r = start(script(kOpenMember, 2));
  ASSERT_EQ(scrForceTraceCode(r), 1);
  ASSERT_TRUE(until(r, [&] { return settled(0, 3); }));
  frame(r, kPadCross);
  ASSERT_TRUE(until(r, [&] { return settled(1, 11); }));
  ASSERT_EQ(qz_guest_ptr<CampEquipList>(member_page()->list)->count, 2);
  frame(r, 0, kPadDown);
  frame(r, kPadCross);
  EXPECT_EQ(member_page()->state, 12);
  EXPECT_EQ(datGetEquipmentId(1, 4), 15);  // the bag keeps its piece
  EXPECT_EQ(datGetEquipmentId(2, 0), 12);
  EXPECT_EQ(static_cast<int16_t>(datGetEquipmentIdx(2, 0)), -1);
  scrReleaseScript(r);
}

TEST_F(StatusScriptTest, ThePartyPanelPagesThroughTheJoinedMembersInFlagOrder) {
  datSetFlag(322, 1);  // member 2
  datSetFlag(330, 1);  // member 6, after member 10 in the order
  datSetFlag(324, 1);  // member 4
  ScrProcessRecord* r = start(script(kOpenParty, 0));
  ASSERT_EQ(scrForceTraceCode(r), 1);
  ASSERT_TRUE(until(r, [&] { return settled(0, 3); }));
  auto* root = work<PartyStatusRootWork>(live(work<FrStatusDispWork>(disp())->child));
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->count, 3);
  EXPECT_EQ(root->party[0], 2);
  EXPECT_EQ(root->party[1], 4);
  EXPECT_EQ(root->party[2], 6);
  EXPECT_EQ(member_page()->member, 2);
  EXPECT_EQ(member_page()->partyMode, 1);
  // Cross does nothing in the party panel; L1 pages back with a wrap to the last member.
  frame(r, kPadCross);
  EXPECT_EQ(member_page()->state, 3);
  frame(r, 0, kPadL1);
  ASSERT_TRUE(until(r, [&] { return settled(0, 3) && member_page()->member == 6; }));
  EXPECT_EQ(root->index, 2);
  EXPECT_EQ(member_page()->reentry, 1);
  // R1 pages forward with a wrap to the first.
  frame(r, 0, kPadR1);
  ASSERT_TRUE(until(r, [&] { return settled(0, 3) && member_page()->member == 2; }));
  EXPECT_EQ(root->index, 0);
  // From the Semblan page R1 changes member too, and lands on the next member's member page.
  frame(r, 0, kPadRight);
  ASSERT_TRUE(until(r, [&] { return semblan_page() && semblan_page()->counter == 20; }));
  EXPECT_EQ(semblan_page()->party, 1);
  frame(r);
  frame(r, kPadR1);
  ASSERT_TRUE(until(r, [&] { return settled(0, 3) && member_page()->member == 4; }));
  EXPECT_EQ(root->page, 0);
  frame(r, kPadCircle);
  ASSERT_TRUE(until(r, [&] { return last_ == 2; }));
  EXPECT_EQ(script_test::probes().size(), 1u);
  kwlnTaskMain();
  EXPECT_EQ(datGetFlag(5127), 0);
  scrReleaseScript(r);
}

TEST_F(StatusScriptTest, APartyPanelWithNoMemberShowsEntryZeroAndStillCloses) {
  ScrProcessRecord* r = start(script(kOpenParty, 0));
  ASSERT_EQ(scrForceTraceCode(r), 1);
  ASSERT_TRUE(until(r, [&] { return settled(0, 3); }));
  EXPECT_EQ(member_page()->member, 0);
  frame(r, 0, kPadR1);  // paging keeps the empty list's index 0
  ASSERT_TRUE(until(r, [&] { return settled(0, 3); }));
  // Closed from the Semblan page this time: the page leaves and the panel ends.
  frame(r, 0, kPadRight);
  ASSERT_TRUE(until(r, [&] { return semblan_page() && semblan_page()->counter == 20; }));
  frame(r);
  frame(r, kPadCircle);
  EXPECT_EQ(semblan_page()->result, -1);  // the root makes it leave in its next update
  ASSERT_TRUE(until(r, [&] { return last_ == 2; }));
  EXPECT_EQ(script_test::probes().size(), 1u);
  scrReleaseScript(r);
}

// The status flash's archive that cannot be read ends the run in order with a line naming it,
// where its wait held the game for ever.
TEST_F(StatusScriptTest, AStatusFlashArchiveThatCannotBeReadEndsTheRunNamingIt) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        static CampFrStatusServices failing;
        failing = kStandIns;
        failing.request = failed_request;
        failing.is_loaded = never_loaded;
        h_campUseFrStatusServices(&failing);
        CHILD_CHECK(h_campFrStatusCreateFrStatusFlashDrawTask(nullptr, 100) != nullptr);
        for (int i = 0; i < 10; ++i) kwlnTaskMain();
        fprintf(stderr, "the flash went on waiting\n");
        _exit(1);
      },
      ::testing::ExitedWithCode(4), "qzpc: stopped: the game cannot go on without VOL:\\\\CAMP\\\\ANM_STATUS\\.PAK");
}

// The party panel's member archive that cannot be read ends the run in order with a line naming
// it, where its wait held the game for ever.
TEST_F(StatusScriptTest, APartyPanelArchiveThatCannotBeReadEndsTheRunNamingIt) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        static CampFrStatusServices failing;
        failing = kStandIns;
        failing.request = [](const char* path, int32_t archive) {
          return std::string(path).find("camp_fr") != std::string::npos ? failed_request(path, archive)
                                                                        : request(path, archive);
        };
        failing.is_loaded = [](HCdvdRequest* r) { return int32_t{r->state != kCdvdFailed}; };
        h_campUseFrStatusServices(&failing);
        datSetFlag(322, 1);  // member 2
        ScrProcessRecord* r = start(script(kOpenParty, 0));
        for (int i = 0; i < 20; ++i) {
          scrForceTraceCode(r);
          kwlnTaskMain();
        }
        fprintf(stderr, "the party panel went on waiting\n");
        _exit(1);
      },
      ::testing::ExitedWithCode(4), "qzpc: stopped: the game cannot go on without VOL:\\\\CAMP\\\\CAMP_FR02\\.PAK");
}

TEST_F(StatusScriptTest, TheFlashModeRequestsFollowTheirTable) {
  auto* f = static_cast<FrStatusFlashWork*>(sgtest::arena_calloc(1, sizeof(FrStatusFlashWork), 0));
  KwlnTask* t = kwlnTaskCreate(nullptr, "H_FrStatusFlashDraw", 6335, nullptr, nullptr, f);
  struct Case {
    int32_t mode, request, state, clip, counter, after;
  };
  const Case cases[] = {{0, 1, 3, 0, 0, 1},  {0, 2, 2, 9, 0, 0},  {1, 2, 3, 1, 0, 2}, {1, 3, 6, 9, 10, 3},
                        {1, 4, 3, 3, 0, 4},  {1, 5, 2, 9, 0, 5},  {2, 1, 3, 2, 0, 1}, {2, 3, 6, 9, 10, 3},
                        {2, 4, 2, 9, 0, 4},  {3, 1, 2, 9, 0, 3},  {4, 1, 7, 9, 10, 1}};
  for (const Case& c : cases) {
    *f = FrStatusFlashWork{};
    f->state = 2, f->clip = 9, f->mode = c.mode;
    FUN_001685e0(t, c.request);
    EXPECT_EQ(f->state, c.state) << c.mode << " " << c.request;
    EXPECT_EQ(f->clip, c.clip) << c.mode << " " << c.request;
    EXPECT_EQ(f->counter, c.counter) << c.mode << " " << c.request;
    EXPECT_EQ(FUN_001685d0(t), c.after) << c.mode << " " << c.request;
  }
  kwlnTaskDestroyWithHierarchy(t);
  kwlnTaskMain();
}

TEST_F(StatusScriptTest, AMemberPanelOfAnIdOutsideThePartyOpensNothing) {
  for (int16_t bad : {0, 1, 11}) {
    ScrProcessRecord* r = start(script(kOpenMember, bad));
    EXPECT_EQ(scrForceTraceCode(r), 2) << bad;
    EXPECT_EQ(disp(), nullptr);
    scrReleaseScript(r);
  }
}

TEST_F(StatusScriptTest, AMemberPageEndedWhileItsPictureLoadsHandsTheLoadToTheDeferredRelease) {
  rec().pending = true;
  KwlnTask* page = h_campFrStatusCreatePartyStatusDrawTask(nullptr, 6334, 3, 0, 0);
  ASSERT_NE(page, nullptr);
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
  EXPECT_EQ(work<PartyStatusDrawWork>(page)->state, 1);  // waiting for its picture
  EXPECT_TRUE(logged("texture camp/chara/i_camp_hum_blue_03.tmx 1036"));
  kwlnTaskDestroyWithHierarchy(page);
  for (int i = 0; i < 3 && kwlnTaskExists(page); ++i) kwlnTaskMain();
  EXPECT_EQ(kwlnTaskExists(page), 0);
  EXPECT_TRUE(logged("free later " + std::to_string(0x1D00000))) << ::testing::PrintToString(log());
}

// The change list compares each candidate value with the member's current piece: a better value
// gets the up arrow (30 highlighted, 31 not) and, on the highlighted row, the highlight colour; a
// worse one the down arrow (32, 33) and white; an equal one no arrow and white.
std::vector<std::string>& compared_marks() {
  static std::vector<std::string> marks;
  return marks;
}
TEST_F(StatusScriptTest, TheChangeListMarksBetterAndWorseValuesAgainstTheCurrentPiece) {
  piece(2, 0, 7, 1, 10);  // the worn weapon: attack 10, accuracy 11
  CampFrStatusServices recording = kStandIns;
  recording.sprite = [](GuestAddress, int32_t frame, float x, float y, int32_t, float) {
    if (frame >= 30 && frame <= 33)
      compared_marks().push_back("arrow " + std::to_string(frame) + " " + std::to_string(int(x)) + "," +
                                 std::to_string(int(y)));
  };
  recording.number = [](GuestAddress, int32_t, float x, float y, int32_t, uint8_t r, uint8_t g, uint8_t b, uint8_t,
                        int32_t v, int32_t) {
    compared_marks().push_back("number " + std::to_string(v) + " " + std::to_string(r) + "," + std::to_string(g) +
                               "," + std::to_string(b) + " at " + std::to_string(int(x)) + "," + std::to_string(int(y)));
  };
  h_campUseFrStatusServices(&recording);
  compared_marks().clear();
  CampEquipList* list = h_campNewEquipmentList();
  ASSERT_NE(list, nullptr);
  auto row = [&](int i, uint16_t attack, uint16_t accuracy) {
    CampEquipListRow& r = list->rows[i];
    r.itemId = 8 + i, r.rank = 1, r.kind = 0, r.attack = attack, r.accuracy = accuracy;
  };
  row(0, 12, 11);  // highlighted: better attack, equal accuracy
  row(1, 8, 15);   // worse attack, better accuracy
  list->count = 2, list->cursorRow = 0, list->topRow = 0;
  PartyStatusDrawWork w{};
  w.member = 2, w.cursor = 0, w.setB = 0x1E00400, w.list = qz_h2g(list);
  MixTransition slot{};
  slot.depth = 1;
  h_campDrawFrStatusChangeListRecord(&slot, 3, &w);
  EXPECT_EQ(compared_marks(), (std::vector<std::string>{
                                  "arrow 30 366,6", "number 12 243,179,189 at 317,9",  // better, highlighted
                                  "number 11 255,255,255 at 408,9",                    // equal
                                  "arrow 33 366,32", "number 8 255,255,255 at 317,35",  // worse
                                  "arrow 31 457,32", "number 15 255,255,255 at 408,35",  // better
                              }));
  sgtest::arena_free(list);
}

// The member page's entry set as its layout gives it: each element's shown place (the picture and
// the name plate further right with widescreen in force), the first opening's rise from 300 below
// or the re-entry's slide from 300 to the left, and the four rows starting 2 frames apart.
TEST_F(StatusScriptTest, TheMemberPageEntrySetFollowsTheLayout) {
  struct Element {
    int32_t e;
    float shownX, shownY, firstX, firstY, againX, againY;
    int32_t start, end;
  };
  const Element narrow[] = {{0, 188, 0, 188, 300, -112, 0, 0, 10},   {2, 15, 47, 15, 347, -285, 47, 0, 10},
                            {3, 15, 83, 15, 383, -285, 83, 2, 12},   {4, 15, 119, 15, 419, -285, 119, 4, 14},
                            {5, 15, 155, 15, 455, -285, 155, 6, 16}, {6, 400, 0, 400, 0, 400, 0, 0, 10},
                            {7, 358, 36, 358, 336, 58, 36, 0, 10},   {8, 0, 415, 0, 715, -300, 415, 0, 10}};
  const Element wide0 = {0, 408, 0, 408, 300, 108, 0, 0, 10}, wide7 = {7, 432, 36, 432, 336, 132, 36, 0, 10};
  for (int widescreen : {0, 1}) {
    for (int32_t reentry : {0, 1}) {
      SCOPED_TRACE("widescreen " + std::to_string(widescreen) + " reentry " + std::to_string(reentry));
      rec().widescreen = widescreen;
      rec().pictures.clear();
      KwlnTask* task = h_campFrStatusCreatePartyStatusDrawTask(nullptr, 6334, 2, 0, reentry);
      ASSERT_NE(task, nullptr);
      auto* w = work<PartyStatusDrawWork>(task);
      for (int i = 0; i < 10 && w->state != 3; ++i) kwlnTaskMain();
      ASSERT_EQ(w->state, 3);  // the entry set has just been started, nothing stepped yet
      const auto* a = qz_guest_ptr<MixTransition>(w->pageSlots);
      EXPECT_EQ(a[1].active, 0);
      EXPECT_EQ(a[9].active, 0);
      for (Element x : narrow) {
        if (widescreen && x.e == 0) x = wide0;
        if (widescreen && x.e == 7) x = wide7;
        const MixTransition& s = a[x.e];
        SCOPED_TRACE("element " + std::to_string(x.e));
        EXPECT_NE(s.active, 0);
        EXPECT_EQ(s.fadeMode, 1);
        EXPECT_EQ(s.startFrame, x.start);
        EXPECT_EQ(s.endFrame, x.end);
        EXPECT_EQ(s.from.x, reentry ? x.againX : x.firstX);
        EXPECT_EQ(s.from.y, reentry ? x.againY : x.firstY);
        EXPECT_EQ(s.to.x, x.shownX);
        EXPECT_EQ(s.to.y, x.shownY);
      }
      // Settled, the picture is drawn at its shown x.
      for (int i = 0; i < 20; ++i) kwlnTaskMain();
      ASSERT_FALSE(rec().pictures.empty());
      EXPECT_EQ(std::stof(rec().pictures.back()), widescreen ? 408.0f : 188.0f);
      kwlnTaskDestroyWithHierarchy(task);
      kwlnTaskMain();
    }
  }
}

// The member's picture: a second copy 1064 lower once the first is more than 616 above the top;
// its slot's target climbs a pixel a draw and goes back to 0 once it falls below -1064.
TEST_F(StatusScriptTest, TheMemberPictureScrollsUpwardAndRepeatsEvery1064Pixels) {
  struct Case {
    float y;
    std::vector<std::string> drawn;
    float after;
  };
  const Case cases[] = {
      {-616, {"188,-616 512x1024 FFFFFFF6"}, -617},
      {-617, {"188,-617 512x1024 FFFFFFF6", "188,447 512x1024 FFFFFFF6"}, -618},
      {-1063, {"188,-1063 512x1024 FFFFFFF6", "188,1 512x1024 FFFFFFF6"}, -1064},
      {-1064, {"188,-1064 512x1024 FFFFFFF6", "188,0 512x1024 FFFFFFF6"}, 0},
  };
  PartyStatusDrawWork w{};
  w.texture = 0x1D00100;
  for (const Case& c : cases) {
    MixTransition slot{};
    slot.depth = 100, slot.fadeLevel = 9;  // colour alpha 246
    slot.pos = slot.to = {188, c.y};
    rec().pictures.clear();
    h_campDrawFrStatusEquipmentRecord(&slot, 0, &w);
    EXPECT_EQ(rec().pictures, c.drawn) << c.y;
    EXPECT_EQ(slot.to.y, c.after) << c.y;
    EXPECT_EQ(slot.to.x, 188.0f) << c.y;
  }
}

// The change list's scroll bar: its knob stays at the top with five rows or fewer, otherwise it is
// top x 90 / (rows - 5) lower in integer steps, 90 lower on the last page.
std::vector<std::string>& scroll_marks() {
  static std::vector<std::string> marks;
  return marks;
}
TEST_F(StatusScriptTest, TheChangeListsScrollKnobFollowsTheTopRow) {
  CampFrStatusServices recording = kStandIns;
  recording.sprite = [](GuestAddress set, int32_t frame, float x, float y, int32_t, float) {
    if (set == 0x1E00400 && (frame == 39 || frame == 40))
      scroll_marks().push_back(std::to_string(frame) + " " + std::to_string(int(x)) + "," + std::to_string(int(y)));
  };
  h_campUseFrStatusServices(&recording);
  CampEquipList* list = h_campNewEquipmentList();
  ASSERT_NE(list, nullptr);
  struct Case {
    int32_t rows, top;
    const char* knob;
  };
  const Case cases[] = {{3, 0, "40 600,111"},  {5, 0, "40 600,111"},  {6, 0, "40 600,111"},
                        {6, 1, "40 600,201"},  {8, 1, "40 600,141"},  {8, 3, "40 600,201"},
                        {13, 2, "40 600,133"}, {13, 7, "40 600,189"}, {13, 8, "40 600,201"}};
  PartyStatusDrawWork w{};
  w.member = 2, w.cursor = 3, w.setB = 0x1E00400, w.list = qz_h2g(list);
  for (const Case& c : cases) {
    list->count = c.rows, list->topRow = c.top, list->cursorRow = 0;
    MixTransition slot{};
    slot.depth = 100, slot.pos = {117, 108};
    scroll_marks().clear();
    h_campDrawFrStatusChangeListRecord(&slot, 3, &w);
    EXPECT_EQ(scroll_marks(), (std::vector<std::string>{"39 600,109", c.knob})) << c.rows << " " << c.top;
  }
  sgtest::arena_free(list);
}

TEST_F(StatusScriptTest, AWaitWithNoPanelLetsTheScriptGoOn) {
  ScriptBuilder s;
  s.proc("wait").comm(kWaitClosed).push_short(1).comm(script_test::kProbe).end();
  ScrProcessRecord* r = start(s);
  EXPECT_EQ(scrForceTraceCode(r), 2);
  EXPECT_EQ(script_test::probes().size(), 1u);
  scrReleaseScript(r);
}

}  // namespace
