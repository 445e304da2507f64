// Battle effects: the draw walk's fades, advances and draws over the effect list, the pools'
// hand-out and return, the status-effect handles, the ailment tables, the skill effect script
// paths, the effect formation slots from the archive and from loose files, the boot formation
// and the module's packets. Formations, models and trees are recording stand-ins; files come
// from a disc of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/cdvd_fixture.h"
#include "../Kernel/engine_standin.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_work.h"
#include "Graphics/Effect/eff_battle.h"
#include "Kernel/h_fade.h"
#include "fresh_process.h"
#include "iso_builder.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/registry.h"
#include "pak_builder.h"
#include "temp_dir.h"

namespace {

constexpr GuestAddress kWork = 0x1E00000;    // the BtlWork
constexpr GuestAddress kStates = 0x1E10000;  // formation states the stand-in hands out
constexpr GuestAddress kUnit = 0x1E40000;
constexpr GuestAddress kModel = 0x1E41000, kTree = 0x1E42000, kWorkRec = 0x1E43000;
constexpr GuestAddress kPaths = 0x1E44000;

std::vector<std::string> calls_made;
uint32_t states_made = 0;

void note(const char* what, uint32_t a, int64_t b = -1) {
  char line[96];
  if (b < 0)
    std::snprintf(line, sizeof line, "%s %X", what, a);
  else
    std::snprintf(line, sizeof line, "%s %X %llX", what, a, static_cast<unsigned long long>(b));
  calls_made.push_back(line);
}

BtlEffectCalls recording() {
  BtlEffectCalls c{};
  c.alloc_state = [](uint16_t kind) -> GuestAddress {
    const GuestAddress s = kStates + 0x640 * states_made++;
    std::memset(qz_g2h(s), 0, 0x640);
    note("alloc", kind);
    return s;
  };
  c.set_slot = [](GuestAddress s, GuestAddress image) {
    qz_guest_write32(s + 1588, image);
    note("bind", s, image);
  };
  c.release_state = [](GuestAddress s) { note("release", s); };
  c.copy_default = [](GuestAddress s) { note("ref", s); };
  c.create_work = [](GuestAddress s, uint16_t part, GuestAddress a, GuestAddress b, int32_t flags) -> GuestAddress {
    char line[96];
    std::snprintf(line, sizeof line, "work %X %u %X %X %d", s, part, a, b, flags);
    calls_made.push_back(line);
    return kWorkRec;
  };
  c.reset_work = [](GuestAddress w) { note("work reset", w); };
  c.update_work = [](GuestAddress w) -> int32_t {
    note("work update", w);
    return 0;
  };
  c.draw_work = [](GuestAddress w) { note("work draw", w, qz_guest_read32(w + 16)); };
  c.model_update = [](void* m) { note("model update", qz_h2g(m)); };
  c.model_set_colour = [](void* m, const uint8_t* rgba) {
    uint32_t v;
    std::memcpy(&v, rgba, 4);
    note("model colour", qz_h2g(m), v);
  };
  c.model_draw = [](void* m) { note("model draw", qz_h2g(m)); };
  c.model_destroy = [](void* m) { note("model destroy", qz_h2g(m)); };
  c.tree_advance = [](GuestAddress t) { note("tree advance", t); };
  c.tree_colour = [](GuestAddress t, uint32_t colour) { note("tree colour", t, colour); };
  c.tree_queue = [](GuestAddress t) { note("tree queue", t); };
  c.tree_destroy = [](GuestAddress t) { note("tree destroy", t); };
  return c;
}

BtlWork* plant_work() {
  std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
  qz_guest_write32(kBtlWorkPointer, kWork);
  return qz_guest_ptr<BtlWork>(kWork);
}

// The recording calls are given back after each test: a later test of the binary (whose effect
// packets would clear the recorder's state memory over its own records) gets the program's calls.
struct GiveBackEffectCalls : ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { btlEffectUseCalls(nullptr); }
};

void use_recording() {
  static const bool listening =
      (::testing::UnitTest::GetInstance()->listeners().Append(new GiveBackEffectCalls), true);
  (void)listening;
  calls_made.clear();
  states_made = 0;
  static const BtlEffectCalls c = recording();
  btlEffectUseCalls(&c);
}

// Guest memory, the stand-in engine memory, an empty battle work and the recording calls.
BtlWork* set_up() {
  EXPECT_EQ(qz_guest_init(), 0);
  engine_standin::install();
  use_recording();
  return plant_work();
}

std::vector<GuestAddress> list_of(const BtlWork* w) {
  std::vector<GuestAddress> out;
  GuestAddress prev = 0;
  for (GuestAddress a = w->effectList; a; a = qz_guest_ptr<BtlEffectEntry>(a)->next) {
    EXPECT_EQ(qz_guest_ptr<BtlEffectEntry>(a)->prev, prev);
    prev = a;
    out.push_back(a);
  }
  return out;
}

bool freed(GuestAddress a) {
  for (GuestAddress f : engine_standin::state().freed)
    if (f == a) return true;
  return false;
}

// ---- The draw walk ----

TEST(BtlEffectDraw, FadesAdvanceAndDrawByTheEntrysFlags) {
  struct Case {
    const char* what;
    uint16_t flags;
    uint8_t alpha;
    std::vector<int> drawnAlphas;  // per frame; -1 not drawn
    std::vector<uint16_t> flagsAfter;
    bool advances;
  };
  const Case cases[] = {
      {"fading out from 50 by 20: 30, 10, then 0 and undrawn, flags cleared on that frame", 0x0310, 50,
       {30, 10, -1, -1}, {0x0310, 0x0310, 0x0210, 0x0210}, false},
      {"fading in from 250 ends at exactly 255 with the fade flags cleared", 0x0290, 250, {255, 255}, {0x0210, 0x0210},
       false},
      {"both fading bits fade out", 0x03B0, 30, {10, -1}, {0x03B0, 0x0230}, true},
      {"frozen keeps its alpha, is not advanced, and is drawn", 0x0370, 77, {77, 77}, {0x0370, 0x0370}, false},
      {"not enabled: neither advanced nor drawn", 0x0030, 255, {-1}, {0x0030}, false},
      {"enabled, advanced and drawn", 0x0230, 255, {255}, {0x0230}, true},
      {"transparent: not drawn", 0x0210, 0, {-1}, {0x0210}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BtlWork* w = set_up();
    BtlEffectPool* pool = btlEffectAllocPool();
    BtlEffectEntry* e = btlEffectAllocEntry(pool);
    ASSERT_NE(e, nullptr);
    e->flags = c.flags;
    e->colour = 0x00336699u | (uint32_t{c.alpha} << 24);
    e->model = kModel;
    e->effectTree = kTree;
    e->formationWork = kWorkRec;
    for (size_t f = 0; f < c.drawnAlphas.size(); ++f) {
      calls_made.clear();
      btlEffectDrawAll();
      std::vector<std::string> want;
      char line[96];
      if (c.advances) want = {"model update 1E41000", "tree advance 1E42000", "work update 1E43000"};
      const int a = c.drawnAlphas[f];
      const uint32_t colour = 0x00336699u | (uint32_t(a < 0 ? 0 : a) << 24);
      if (a >= 0) {
        std::snprintf(line, sizeof line, "model colour 1E41000 %X", colour);
        want.push_back(line);
        want.push_back("model draw 1E41000");
        std::snprintf(line, sizeof line, "tree colour 1E42000 %X", colour);
        want.push_back(line);
        want.push_back("tree queue 1E42000");
        std::snprintf(line, sizeof line, "work draw 1E43000 %X", colour);
        want.push_back(line);
      }
      EXPECT_EQ(calls_made, want) << "frame " << f;
      EXPECT_EQ(e->flags, c.flagsAfter[f]) << "frame " << f;
      if (a >= 0) {
        EXPECT_EQ(e->colour, colour);
      }
    }
    // Every entry of the list counts every pass, used or not.
    for (GuestAddress a : list_of(w))
      EXPECT_EQ(qz_guest_ptr<BtlEffectEntry>(a)->frameCount, static_cast<int32_t>(c.drawnAlphas.size()));
  }
}

// ---- Pools ----

TEST(BtlEffectPool, EntriesJoinTheListAtItsHeadAndAreHandedOutLowestFirst) {
  BtlWork* w = set_up();
  BtlEffectPool* a = btlEffectAllocPool();
  BtlEffectPool* b = btlEffectAllocPool();
  std::vector<GuestAddress> list = list_of(w);
  ASSERT_EQ(list.size(), 96u);
  // Newest first: pool b's entry 47 heads the list, pool a's entry 0 ends it.
  EXPECT_EQ(list.front(), b->entries[47]);
  EXPECT_EQ(list[48], a->entries[47]);
  EXPECT_EQ(list.back(), a->entries[0]);
  const BtlEffectEntry* e0 = qz_guest_ptr<BtlEffectEntry>(a->entries[0]);
  EXPECT_EQ(e0->flags, 0x0200);
  EXPECT_EQ(e0->colour, 0xFFFFFFFFu);
  EXPECT_EQ(e0->fadeStep, 20);
  EXPECT_EQ(e0->frameCount, 0);
  EXPECT_EQ(e0->formationWork | e0->effectTree | e0->model, 0u);

  for (int i = 0; i < 48; ++i) EXPECT_EQ(qz_h2g(btlEffectAllocEntry(a)), a->entries[i]);
  EXPECT_EQ(btlEffectAllocEntry(a), nullptr);
  EXPECT_EQ(a->inUse, ~uint64_t{0} >> 16);
  // Returning entry 47 makes it the next handed out, reset: what it held is released in order.
  BtlEffectEntry* e47 = qz_guest_ptr<BtlEffectEntry>(a->entries[47]);
  e47->formationWork = kWorkRec;
  e47->effectTree = kTree;
  e47->model = kModel;
  e47->colour = 0x10203040;
  e47->flags = 0x0130;
  calls_made.clear();
  EXPECT_EQ(btlEffectFreeEntry(a, e47), 1);
  EXPECT_EQ(calls_made, (std::vector<std::string>{"work reset 1E43000", "tree destroy 1E42000", "model destroy 1E41000"}));
  EXPECT_EQ(e47->flags, 0x0200);
  EXPECT_EQ(e47->colour, 0xFFFFFFFFu);
  EXPECT_EQ(btlEffectAllocEntry(a), e47);
  // An entry of another pool is not this pool's: 0, nothing changed.
  BtlEffectEntry* foreign = btlEffectAllocEntry(b);
  foreign->colour = 0x11;
  EXPECT_EQ(btlEffectFreeEntry(a, foreign), 0);
  EXPECT_EQ(foreign->colour, 0x11u);
  // The switch-off clears only the enabled bit of every entry of the pool.
  btlUnitResourceClearFlag(b);
  for (GuestAddress e : b->entries) EXPECT_EQ(qz_guest_ptr<BtlEffectEntry>(e)->flags, 0);

  // Freeing a pool unlinks and frees its 48 entries and the pool; the other pool's stay linked.
  const GuestAddress pool_a = qz_h2g(a);
  const std::vector<GuestAddress> entries_a(a->entries, a->entries + 48);
  btlEffectFreePool(a);
  list = list_of(w);
  EXPECT_EQ(list, std::vector<GuestAddress>(std::rbegin(b->entries), std::rend(b->entries)));
  for (GuestAddress e : entries_a) EXPECT_TRUE(freed(e));
  EXPECT_TRUE(freed(pool_a));
  // The teardown releases whatever is still listed.
  btlEffectReleaseAllNodes();
  EXPECT_EQ(w->effectList, 0u);
  for (GuestAddress e : list) EXPECT_TRUE(freed(e));
}

// ---- Status-effect handles ----

TEST(BtlEffectHandle, AHandleShowsItsSlotsFormationOnceTheSlotsAreLoaded) {
  BtlWork* w = set_up();
  BtlEffectHandle* h = btlEffectCreateHandle(kUnit);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->unit, kUnit);
  EXPECT_EQ(btlEffectHandleGetFormationId(h), -1);
  EXPECT_EQ(h->colour, 0xFFFFFFFFu);
  EXPECT_EQ(list_of(w), std::vector<GuestAddress>{h->entry});
  BtlEffectEntry* e = qz_guest_ptr<BtlEffectEntry>(h->entry);

  btlEffectHandleSetFormationId(h, 40);
  EXPECT_EQ(h->flags, 1);
  btlEffectHandleSetAlphaColor(h, 0x80000000u);
  EXPECT_EQ(h->colour, 0x80FFFFFFu);
  // Nothing happens before the slots are loaded.
  func_002bbe00(h);
  EXPECT_TRUE(calls_made.empty());
  EXPECT_EQ(e->flags, 0x0200);

  w->formationSlots[40] = 0x1E30000;
  w->flags |= kBtlFlagEffectSlotsLoaded;
  func_002bbe00(h);
  EXPECT_EQ(calls_made, (std::vector<std::string>{"ref 1E30000", "work 1E30000 1 1E40000 1E40000 0"}));
  EXPECT_EQ(h->flags, 0);
  EXPECT_EQ(h->formationState, 0x1E30000u);
  EXPECT_EQ(e->formationWork, kWorkRec);
  EXPECT_EQ(e->flags, 0x0230);
  EXPECT_EQ(e->colour, 0x80FFFFFFu);
  // The same id again marks nothing: the next update only follows the colour.
  btlEffectHandleSetFormationId(h, 40);
  EXPECT_EQ(h->flags, 0);
  calls_made.clear();
  btlEffectHandleSetAlphaColor(h, 0x20123456u);
  func_002bbe00(h);
  EXPECT_TRUE(calls_made.empty());
  EXPECT_EQ(e->colour, 0x20FFFFFFu);

  // To -1: the entry is reset on the next update (opaque white, 0x0200) and left undrawn.
  btlEffectHandleSetFormationId(h, -1);
  func_002bbe00(h);
  EXPECT_EQ(calls_made, (std::vector<std::string>{"work reset 1E43000", "release 1E30000"}));
  EXPECT_EQ(h->formationState, 0u);
  EXPECT_EQ(e->formationWork, 0u);
  EXPECT_EQ(e->flags, 0x0200);
  EXPECT_EQ(e->colour, 0xFFFFFFFFu);
  calls_made.clear();
  btlEffectDrawAll();
  EXPECT_TRUE(calls_made.empty());

  // Destroying the handle frees its entry (unlinked) and drops the state it still holds.
  btlEffectHandleSetFormationId(h, 40);
  func_002bbe00(h);
  calls_made.clear();
  const GuestAddress entry = h->entry, handle = qz_h2g(h);
  btlEffectDestroyHandle(h);
  EXPECT_EQ(calls_made, (std::vector<std::string>{"work reset 1E43000", "release 1E30000"}));
  EXPECT_EQ(w->effectList, 0u);
  EXPECT_TRUE(freed(entry) && freed(handle));
}

// ---- Ailment tables and skill paths ----

TEST(BtlEffectTables, OneAilmentBitGivesItsSlotAndTintAndAnyOtherWordTheDefaults) {
  ASSERT_EQ(qz_guest_init(), 0);
  qz_guest_write32(kBtlEffectDefaultTintWord, 0x44332211u);
  struct Case {
    uint32_t status;
    int32_t slot;
    uint32_t tint;  // packed, red low
  };
  const Case cases[] = {
      {0x1, 39, 0xFFBC94FF},    {0x2, 40, 0xFFFF9EB2},   {0x4, 41, 0xFFCDB2CD},  {0x8, 42, 0xFFFFA8A8},
      {0x10, 43, 0xFF9EB2FF},   {0x20, 36, 0xFFFFC68A},  {0x40, 37, 0xFF80DAF5}, {0x80, 38, 0xFFE46CFF},
      {0x100, 45, 0x44332211},  {0x200, 44, 0xFF443AFF}, {0x400, -1, 0xFF1240FF}, {0x800, -1, 0x44332211},
      {0, -1, 0x44332211},      {0x300, -1, 0x44332211}, {0x80000000u, -1, 0x44332211},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(btlEffectGetSlotIdFromMask(c.status), c.slot);
    uint8_t out[4] = {1, 2, 3, 4};
    func_002bc0e0(c.status, out);
    uint32_t v;
    std::memcpy(&v, out, 4);
    EXPECT_EQ(v, c.tint);
  }
}

TEST(BtlEffectTables, ASkillsEffectScriptPathHasThreeOrMoreHexDigitsUnlessTheTestScriptIsOn) {
  BtlWork* w = set_up();
  const std::pair<int32_t, const char*> cases[] = {
      {0x5, "skill/005.BED"}, {0x01A, "skill/01A.BED"}, {0x1234, "skill/1234.BED"}, {-1, "skill/FFFF.BED"},
      {0x10005, "skill/005.BED"}};
  for (const auto& [skill, path] : cases) {
    char out[32];
    std::memset(out, 'x', sizeof out);
    btlEffectFormatSkillBedPath(skill, out);
    EXPECT_STREQ(out, path);
  }
  w->testFlags = kBtlTestSkillScript;
  char out[32];
  btlEffectFormatSkillBedPath(0x5, out);
  EXPECT_STREQ(out, "battle/BTL_TEST.BED");
}

// ---- Packets ----

TEST(BtlEffectPackets, TheSmallPacketsCarryTheirArgumentsAndEndOnTheirFirstRun) {
  set_up();
  BtlPacket* cross = btlEffectCreateReleasePacket(8);
  EXPECT_EQ(cross->kindId, 0x308u);
  // No crossfade task: the crossfade does not start, and the packet ends all the same.
  EXPECT_EQ(cross->update, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_002bc7b0), "ip"));
  EXPECT_EQ(func_002bc7b0(qz_g2h(cross->payload)), 1);

  BtlPacket* units = btlFormationDispatchPacketNew(0x1E40000, 0x1E40A40, 0x1E41480);
  EXPECT_EQ(units->kindId, 0x309u);
  EXPECT_EQ(units->update, qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlFormationDispatchArgs), "ip"));
  EXPECT_EQ(btlFormationDispatchArgs(qz_g2h(units->payload)), 1);
  const GuestAddress* sel = qz_guest_ptr<GuestAddress>(kBtlEplSelection);
  EXPECT_EQ(sel[2], 0x1E40000u);
  EXPECT_EQ(sel[3], 0x1E40A40u);
  EXPECT_EQ(sel[4], 0x1E41480u);

  std::memset(H_Fade_Work(), 0, sizeof(HFadeWork));
  const uint8_t colour[4] = {200, 100, 50, 7};
  BtlPacket* fade = btlEffectCreateFadeOutPacket(colour, 0x10018);
  EXPECT_EQ(fade->kindId, 0x30Au);
  EXPECT_EQ(std::memcmp(qz_g2h(fade->payload), colour, 4), 0);
  EXPECT_EQ(fade->update, qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlEffectUpdateFadeOutPacket), "ip"));
  EXPECT_EQ(btlEffectUpdateFadeOutPacket(qz_g2h(fade->payload)), 1);
  const HFadeWork* f = H_Fade_Work();
  EXPECT_EQ(f->active, 1u);
  EXPECT_EQ(f->kind, 8);
  EXPECT_EQ(f->red, 200);
  EXPECT_EQ(f->green, 100);
  EXPECT_EQ(f->blue, 50);
  EXPECT_EQ(f->duration, 0x18);  // the low 16 bits of the frames
}

// ---- Effect formation slots and the boot formation, from a disc ----

// A disc whose battle volume holds `files`, mounted, with the file service started; the stand-in
// engine memory (its freed list) and the recording calls over it.
void serve(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  setenv("QZPC_VIRTUAL_CLOCK", "1", 1);
  IsoBuilder root, data, bgm, btl;
  for (const auto& [path, bytes] : files) btl.file(path, bytes);
  data.file("X.BIN", "x");
  setenv("QZPC_ISO", dir.write("disc.iso", build_game_disc(root, data, bgm, btl)).c_str(), 1);
  unsetenv("QZPC_OVERRIDE_DIR");
  CHILD_CHECK(cdvd_test::set_up_memory());
  cdvd_test::start_service();
  engine_standin::install();
  use_recording();
}

// One pump of the file service per frame, as the kernel's updates do.
void pump() {
  H_Cdvd_Read();
  qzpc_wait_frame_boundary();
}

std::string member_bytes(int n) { return std::string(100 + n, static_cast<char>('A' + n % 26)); }

void TheArchiveFillsTheSlotsInPlaceAndTheReleaseDropsThem() {
  TempDir dir;
  PakBuilder pak;
  for (int n = 0; n < 60; ++n) pak.member("f" + std::to_string(n) + ".bed", member_bytes(n));
  serve(dir, {{"SND_BENC/BTLEFF.BIN", pak.build()}});
  BtlWork* w = plant_work();
  BtlPacket* p = btlEffectCreateLoadPacket();
  CHILD_CHECK(p->kindId == 0x306 && !(p->flags & kBtlPacketCancellable));
  btlPacketRegister(p, 0);
  int frames = 0;
  while (!(w->flags & kBtlFlagEffectSlotsLoaded) && frames < 600) {
    btlPacketUpdateList(0);
    pump();
    ++frames;
  }
  CHILD_CHECK(w->flags & kBtlFlagEffectSlotsLoaded);
  CHILD_CHECK(frames > 1);  // the archive was waited for
  CHILD_CHECK(w->effectArchive != 0);
  auto* r = qz_guest_ptr<HCdvdRequest>(w->effectArchive);
  CHILD_CHECK(calls_made.size() == 120);
  for (int n = 0; n < 60; ++n) {
    uint32_t size = 0;
    const void* member = H_Cdvd_ArchiveGetFile(r, n, &size);
    CHILD_CHECK(member && size == member_bytes(n).size());
    CHILD_CHECK(std::memcmp(member, member_bytes(n).data(), size) == 0);
    const GuestAddress state = w->formationSlots[n];
    CHILD_CHECK(state == kStates + 0x640u * n);
    char bind[64];
    std::snprintf(bind, sizeof bind, "bind %X %X", state, qz_h2g(member));
    CHILD_CHECK(calls_made[2 * n] == "alloc 2" && calls_made[2 * n + 1] == bind);
  }
  // A handle now shows slot 44 on its first update.
  BtlEffectHandle* h = btlEffectCreateHandle(kUnit);
  btlEffectHandleSetFormationId(h, static_cast<int16_t>(btlEffectGetSlotIdFromMask(0x200)));
  calls_made.clear();
  func_002bbe00(h);
  char ref[32];
  std::snprintf(ref, sizeof ref, "ref %X", w->formationSlots[44]);
  CHILD_CHECK(!calls_made.empty() && calls_made[0] == ref);
  btlEffectDestroyHandle(h);

  // The teardown: every state dropped, the archive request destroyed, the loaded bit cleared.
  calls_made.clear();
  const GuestAddress archive = w->effectArchive;
  btlEffectReleaseAllNodes();
  CHILD_CHECK(calls_made.size() == 60 && calls_made[59] == "release " + [&] {
    char s[16];
    std::snprintf(s, sizeof s, "%X", kStates + 0x640u * 59);
    return std::string(s);
  }());
  for (GuestAddress s : w->formationSlots) CHILD_CHECK(s == 0);
  CHILD_CHECK(w->effectArchive == 0 && !(w->flags & kBtlFlagEffectSlotsLoaded));
  H_Cdvd_Read();
  CHILD_CHECK(cdvd_test::queue().empty() && freed(archive));

  // A repeated init drops an archive request that is already there.
  HCdvdRequest* again = H_Cdvd_Request(kBtlEffectArchivePath, 1);
  w->effectArchive = qz_h2g(again);
  btlEffectInitLoadPacket(nullptr);
  H_Cdvd_Read();
  CHILD_CHECK(w->effectArchive == 0 && cdvd_test::queue().empty());
}
TEST(BtlEffectSlots, TheArchiveFillsTheSlotsInPlaceAndTheReleaseDropsThem) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        TheArchiveFillsTheSlotsInPlaceAndTheReleaseDropsThem();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// An archive of two members, the second claiming more bytes than the archive holds: slot 0 only,
// and one line; a missing archive: no slot, one line, and the load still ends.
void AShortOrMissingArchiveLeavesSlotsEmptyAndTheLoadEnds(bool missing) {
  TempDir dir;
  const std::string pak = PakBuilder().member("a.bed", "aaaa").member("b.bed", "bbbb").recorded_size(1, 5000).build();
  if (missing)
    serve(dir, {{"BATTLE/X.BIN", "x"}});
  else
    serve(dir, {{"SND_BENC/BTLEFF.BIN", pak}});
  BtlWork* w = plant_work();
  const std::string err = stderr_of([&] {
    for (int i = 0; i < 600 && !btlEffectUpdateLoadPacket(nullptr); ++i) pump();
  });
  CHILD_CHECK(w->flags & kBtlFlagEffectSlotsLoaded);
  CHILD_CHECK((w->formationSlots[0] != 0) == !missing);
  for (int n = 1; n < 60; ++n) CHILD_CHECK(w->formationSlots[n] == 0);
  const char* line = missing ? "the effect formation archive \"snd_benc/btleff.bin\" could not be read; no slot is loaded\n"
                             : "\"snd_benc/btleff.bin\" holds 1 of its 60 formations; the others stay empty\n";
  CHILD_CHECK(err.find(line) != std::string::npos);
}
TEST(BtlEffectSlots, AShortOrMissingArchiveLeavesSlotsEmptyAndTheLoadEnds) {
  for (bool missing : {false, true}) {
    FreshProcess fresh;
    EXPECT_EXIT(
        {
          AShortOrMissingArchiveLeavesSlotsEmptyAndTheLoadEnds(missing);
          _exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << (missing ? "missing" : "short");
  }
}

// With the loose-file test option each slot reads its own file into a buffer of its own in one
// update; the release frees the buffers and drops the states. A slot without a path, or whose file
// is missing, stays empty.
void LooseFilesAreCopiedIntoBuffersOfTheirOwn() {
  TempDir dir;
  serve(dir, {{"BATTLE/EFFECT/L0.BED", "zero"}, {"BATTLE/EFFECT/L2.BED", "two!!"}});
  BtlWork* w = plant_work();
  w->testFlags = kBtlTestLooseEffectFiles;
  w->effectArchive = 0x1234;  // the loose road clears it without a destroy
  std::memset(qz_g2h(kBtlEffectLoosePaths), 0, 240);
  const char* const names[] = {"battle/effect/l0.bed", "battle/effect/l1.bed", "battle/effect/l2.bed"};
  for (uint32_t i = 0; i < 3; ++i) {
    std::snprintf(qz_guest_ptr<char>(kPaths + 32 * i), 32, "%s", names[i]);
    qz_guest_write32(kBtlEffectLoosePaths + 4 * i, kPaths + 32 * i);
  }
  btlEffectInitLoadPacket(nullptr);
  CHILD_CHECK(w->effectArchive == 0);
  std::string err;
  int32_t done = 0;
  err = stderr_of([&] { done = btlEffectUpdateLoadPacket(nullptr); });
  CHILD_CHECK(done == 1 && (w->flags & kBtlFlagEffectSlotsLoaded));
  CHILD_CHECK(err.find("\"battle/effect/l1.bed\" could not be read; it is not loaded\n") != std::string::npos);
  CHILD_CHECK(w->formationSlots[1] == 0 && w->formationSlots[3] == 0);
  const GuestAddress b0 = qz_guest_read32(w->formationSlots[0] + 1588), b2 = qz_guest_read32(w->formationSlots[2] + 1588);
  CHILD_CHECK(b0 && b2 && std::memcmp(qz_g2h(b0), "zero", 4) == 0 && std::memcmp(qz_g2h(b2), "two!!", 5) == 0);
  H_Cdvd_Read();  // the drops are applied by the next pump
  CHILD_CHECK(cdvd_test::queue().empty());  // every request dropped
  const GuestAddress s0 = w->formationSlots[0], s2 = w->formationSlots[2];
  calls_made.clear();
  btlEffectReleaseFormationSlots();
  char r0[32], r2[32];
  std::snprintf(r0, sizeof r0, "release %X", s0);
  std::snprintf(r2, sizeof r2, "release %X", s2);
  CHILD_CHECK(calls_made == (std::vector<std::string>{r0, r2}));
  CHILD_CHECK(freed(b0) && freed(b2));
  CHILD_CHECK(w->formationSlots[0] == 0 && w->formationSlots[2] == 0 && !(w->flags & kBtlFlagEffectSlotsLoaded));
}
TEST(BtlEffectSlots, LooseFilesAreCopiedIntoBuffersOfTheirOwn) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        LooseFilesAreCopiedIntoBuffersOfTheirOwn();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The boot formation: its file read at once, copied into a buffer and bound to a kind-2 state kept
// at its global; a missing file or no path loads nothing and says so.
void TheBootFormationIsReadIntoAStateOfItsOwn() {
  TempDir dir;
  serve(dir, {{"BATTLE/SHADOW.BED", "shadow formation"}});
  qz_guest_write32(kBtlEffectBootFormation, 0);
  qz_guest_write32(kBtlEffectBootPathWord, 0);
  std::string err = stderr_of([] { btlEffectLoadShadowFormations(); });
  CHILD_CHECK(err == "jqpc: btl: the executable names no boot formation; none is loaded\n");
  CHILD_CHECK(calls_made.empty());

  std::snprintf(qz_guest_ptr<char>(kPaths), 32, "battle/shadow.bed");
  qz_guest_write32(kBtlEffectBootPathWord, kPaths);
  err = stderr_of([] { btlEffectLoadShadowFormations(); });
  CHILD_CHECK(err.find("jqpc:") == std::string::npos);
  const GuestAddress state = qz_guest_read32(kBtlEffectBootFormation);
  CHILD_CHECK(state == kStates);
  const GuestAddress buffer = qz_guest_read32(state + 1588);
  CHILD_CHECK(buffer && std::memcmp(qz_g2h(buffer), "shadow formation", 16) == 0);
  char bind[64];
  std::snprintf(bind, sizeof bind, "bind %X %X", state, buffer);
  CHILD_CHECK(calls_made == (std::vector<std::string>{"alloc 2", bind}));
  H_Cdvd_Read();  // the drop is applied by the next pump
  CHILD_CHECK(cdvd_test::queue().empty());

  std::snprintf(qz_guest_ptr<char>(kPaths), 32, "battle/none.bed");
  qz_guest_write32(kBtlEffectBootFormation, 0);
  calls_made.clear();
  err = stderr_of([] { btlEffectLoadShadowFormations(); });
  CHILD_CHECK(err.find("jqpc: btl: the boot formation \"battle/none.bed\" could not be read; it is not loaded\n") !=
              std::string::npos);
  CHILD_CHECK(calls_made.empty() && qz_guest_read32(kBtlEffectBootFormation) == 0);
}
TEST(BtlEffectBoot, TheBootFormationIsReadIntoAStateOfItsOwn) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        TheBootFormationIsReadIntoAStateOfItsOwn();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
