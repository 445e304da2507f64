// The battle cut-in effects over the kernel's task system: Semblan effect 0 and 1 over a planted
// effect archive (the pak builder's) handed to real cut-in players, the escape effect's own
// player, the mark's slide, wobble and fade through a real transition slot, with the file
// requests, effect trees, sprite sets, drawn sprites and render states recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "../platform/guestlib/decimal_fixture.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Main/dat_record.h"
#include "Presentation/cutin.h"
#include "Presentation/sbn_efect.h"
#include "Presentation/sbn_efect_work.h"
#include "Presentation/spr_set.h"
#include "platform/guestlib/reent.h"
#include "pak_builder.h"
#include "sg_test_arena.h"

namespace {

// ---- Recording outside world ----
std::vector<std::string> gCalls;
// The one request that fs_request returns for every path, to the effects and to the real players
// alike. Only the logged path tells which file was asked for.
HCdvdRequest* gArchive = nullptr;
bool gLoaded = false;
std::vector<GuestAddress> gTreeImages, gTreesDestroyed, gSetImages, gSetsDestroyed;
GuestAddress gSet = 0;  // the sprite set the stand-in makes
// The sprite fields are copied at the time of drawing, because the later frames must not change
// what was recorded for the earlier ones.
struct Drawn {
  float x, y, angle, depth;
  int fade, pivotX, pivotY, scaleX, red, setStates;
  GuestAddress set;
  int32_t frame;
};
std::vector<Drawn> gDrawn;
// Pairs of state and value in the order they were set, recorded by rec_state.
std::vector<std::pair<uint32_t, uint32_t>> gStates;

HCdvdRequest* fs_request(const char* path, int32_t mode) {
  gCalls.push_back("request " + std::string(path) + " " + std::to_string(mode));
  return gArchive;
}
int32_t fs_loaded(HCdvdRequest*) { return gLoaded ? 1 : 0; }
int32_t fs_destroy(HCdvdRequest* r) {
  // "destroy other" would appear if an effect gave the file service a request other than the
  // archive, such as one embedded in its own work record.
  gCalls.push_back(r == gArchive ? "destroy archive" : "destroy other");
  return 1;
}
void* tree_create(const void* image) {
  gTreeImages.push_back(qz_h2g(image));
  // Each tree is a separate block, so the destroy test can compare addresses and see that both
  // trees went back, in order.
  return engine_standin::engine_calloc(1, 16, 0);
}
void tree_destroy(void* tree) { gTreesDestroyed.push_back(qz_h2g(tree)); }
GuestAddress set_create(GuestAddress image) {
  gSetImages.push_back(image);
  // The set is a real SprSet in guest memory, because the effect looks at its state; a test sets
  // that state to make it count as loaded.
  return gSet;
}
void set_destroy(GuestAddress set) { gSetsDestroyed.push_back(set); }
void draw_sprite(GuestAddress a, int32_t set_states) {
  const auto* s = qz_guest_ptr<CampD8Sprite>(a);
  gDrawn.push_back({s->x, s->y, s->angle, s->depth, s->fade, s->pivotX, s->pivotY, s->scaleX, s->red, set_states,
                    s->set, s->frame});
}
// Filled by position, so the order must follow the fields of SbnEfectServices.
const SbnEfectServices kServices = {fs_request, fs_loaded,  fs_destroy, tree_create,
                                    tree_destroy, set_create, set_destroy, draw_sprite};
// The players' texture reads finish at once without a texture; their paths are recorded.
std::vector<std::string> gReads;
GuestAddress read_texture(int32_t, const char* name, const char*, int32_t, void*, void*, int32_t, const char*, void*,
                          void*, const char*, int32_t) {
  gReads.push_back(name);
  // The path is pushed before the id is made, so the ids start at 0x101 and are never 0.
  return 0x100 + GuestAddress(gReads.size());
}
GuestAddress take_result(GuestAddress, int32_t* done, uint32_t*) {
  *done = 1;
  // Done with texture 0 on the first poll: the players get through loading without a picture, and
  // n_texture does nothing when called.
  return 0;
}
int n_texture(void*) { return 1; }
KwlnTask* n_free_later(GuestAddress, HCdvdRequest*) { return nullptr; }
void n_cue(int32_t, int32_t, int32_t, int32_t) {}
// The entry name and entry data readers are the real ones, so the players parse the planted cut-in
// archives themselves. Positional, like the table above.
const CutInPlayerServices kPlayerServices = {fs_request,    fs_loaded,  H_Cdvd_ArchiveEntryName, H_Cdvd_ArchiveGetFile,
                                             fs_destroy,    read_texture, take_result,           n_texture,
                                             n_free_later, n_cue};
// Reached through a guest function word that SetUp fills, not through a service table.
int32_t rec_state(uint32_t s, uint32_t v) {
  gStates.push_back({s, v});
  return 1;
}

// Nothing is drawn by the cut-ins' own draw tasks here (their own tests record them).
void n_state(uint32_t, uint32_t) {}
int n_i(int32_t, uint32_t) { return 1; }
int n_f(float) { return 1; }
int n_f4(float, float, float, float) { return 1; }
int n_p(void*) { return 1; }
int n_v() { return 1; }
int n_f2(float, float) { return 1; }
GuestAddress n_make() { return 0x1A00000; }
// Gives its first argument back, so a caller that goes on with the returned address keeps its own
// buffer. n_gg and n_g do the same.
GuestAddress n_colours(GuestAddress b, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*) { return b; }
GuestAddress n_uvs(void*, const float*, const float*, const float*, const float*) { return 0; }
GuestAddress n_gg(GuestAddress a, GuestAddress) { return a; }
void n_outline(GuestAddress, GuestAddress) {}
GuestAddress n_g(GuestAddress a) { return a; }
GuestAddress n_pt(void*, float, float) { return 0; }
GuestAddress n_curve(void*, float, float, float, float, float, float) { return 0; }
GuestAddress n_close(void*) { return 0; }
GuestAddress n_bounds(void*, float*) { return 0; }
// Positional again, with one function serving several fields of the same signature. A new field in
// the struct needs an entry at the same place here.
const CutInDrawServices kQuietDraw = {n_state, n_i,    n_f,  n_f,       n_f4,  n_p,  n_v,       n_v,     n_v,
                                      n_f2,    n_make, n_p,  n_colours, n_uvs, n_gg, n_gg,      n_outline, n_make,
                                      n_p,     n_g,    n_g,  n_g,       n_pt,  n_pt, n_curve,   n_close, n_bounds};

// A cut-in archive: a script of `frames` frames in one layer, one texture member, its end mark.
std::string cutin_archive(const std::string& texture, int frames) {
  CutInScriptHeader h{};
  h.layerCount = 1;
  std::string s(reinterpret_cast<const char*>(&h), sizeof h);
  // As the players count them, the frames come out one lower than written: 3 give a frameCount of
  // 2, 5 give 4.
  for (int f = 0; f < frames; ++f) {
    CutInScriptEntry e[2]{};
    e[0].kind = e[1].kind = 1;
    e[0].command = kCutInMove, e[1].command = kCutInFrameEnd;
    s.append(reinterpret_cast<const char*>(e), sizeof e);
  }
  CutInScriptEntry end{};
  end.command = kCutInLayerEnd;
  s.append(reinterpret_cast<const char*>(&end), sizeof end);
  PakBuilder pak;
  // The script comes first and the texture second. Its 64 bytes are the size that the cache lookup
  // later has to report.
  pak.member("cutin.dat", s).member(texture, std::string(64, 't'));
  return pak.end_header().build();
}

std::string key_name(const CutInPlayerWork* w) {
  char b[32];
  // The third value prints in hex, the others in decimal: the key 40, 3, 10, 2 reads "c40_3a02".
  std::snprintf(b, sizeof b, "c%02d_%d%x%02d", w->key[0], w->key[1], w->key[2], w->key[3]);
  return b;
}

// The exact pairs, in order, that each playing update sets before anything else. Tests compare the
// sequence, so reordering the calls fails them too.
const std::vector<std::pair<uint32_t, uint32_t>> kRenderStates = {{6, 1}, {7, 2}, {8, 1}, {9, 1},
                                                                  {12, 1}, {11, 6}, {10, 5}};

// Fixture for effects 0 and 1, their mark and the escape effect. The cut-in players are real
// tasks; files, textures, trees, sets and drawing are recorded or silent. Most tests call the
// update functions directly and run kernel passes only to let players load or to destroy a tree of
// tasks.
class SbnEfect : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    // Tests look members up by path and also expect them gone after the destroy, so entries left
    // by an earlier test must not be there.
    std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
    sbnEfectUseServices(&kServices);
    cutinUseDrawServices(&kQuietDraw);
    cutinUsePlayerServices(&kPlayerServices);
    // The mark's log line prints floats: the guest library's reentrancy record and the
    // executable's tables of the decimal conversion.
    decimal_fixture::write_tables();
    qz_guest_write32(kGuestReentWord, decimal_fixture::kRecord);
    // The render state setter is called through this guest word. TearDown sets it back to 0 so
    // that nothing calls the recorder after the test.
    kwln::set_word(kwln::kSgRenderStateSetWord, sgtest::fn(&rec_state, "iii"));
    gCalls.clear(), gTreeImages.clear(), gTreesDestroyed.clear(), gSetImages.clear(), gSetsDestroyed.clear();
    gDrawn.clear(), gStates.clear(), gReads.clear();
    gLoaded = false;
    gArchive = static_cast<HCdvdRequest*>(engine_standin::engine_calloc(1, sizeof(HCdvdRequest), 0));
    gArchive->state = kCdvdDone;
    // Zeroed, so its state counts as not loaded until a test writes 5 into it.
    gSet = qz_h2g(engine_standin::engine_calloc(1, sizeof(SprSet), 0));
    scenario(0);
    // Parent for all effects under test. It is made after the base fixture has set up the kernel.
    battle_ = make("battle", 100);
  }
  void TearDown() override {
    sbnEfectUseServices(nullptr);
    cutinUseDrawServices(nullptr);
    cutinUsePlayerServices(nullptr);
    kwln::set_word(kwln::kSgRenderStateSetWord, 0);
    scenario(0);
  }
  static void scenario(uint32_t mode) { qz_guest_write32(kDatScenarioModeWord, mode); }
  // The effect archive in guest memory at a 64-byte boundary, as the file service leaves it.
  void plant(const std::vector<std::pair<std::string, std::string>>& entries) {
    PakBuilder pak;
    for (const auto& [name, data] : entries) pak.member(name, data);
    const std::string bytes = pak.build();
    // 320 spare bytes cover the worst case: up to 63 lost to alignment and 256 for the zeroed
    // block after the archive, 319 in all.
    auto* block = static_cast<uint8_t*>(engine_standin::engine_malloc(uint32_t(bytes.size()) + 320, 0));
    auto* data = qz_guest_ptr<uint8_t>((qz_h2g(block) + 63u) & ~63u);
    std::memcpy(data, bytes.data(), bytes.size());
    // The zeroed block ends the archive for readers that walk it header by header; end_header() is
    // not used here.
    std::memset(data + bytes.size(), 0, 256);
    gArchive->data = qz_h2g(data);
    gArchive->size = gArchive->size2 = uint32_t(bytes.size());
    gArchive->members = int16_t(entries.size());
    gArchive->archive = 1;
  }
  GuestAddress entry_data(int32_t i) {
    // The address comes from the real entry reader, so the expected values follow the same walk
    // that the effects use.
    return qz_h2g(H_Cdvd_ArchiveGetFile(gArchive, i, nullptr));
  }
  // The order is fixed: entry i goes to player i, entries 3 and 4 become the two trees. Frame
  // counts of 3, 4 and 5 differ, so a player that got the wrong cut-in is noticed.
  void plant_effect0() {
    plant({{"p0.cpk", cutin_archive("e0.tmx", 3)},
           {"p1.cpk", cutin_archive("e1.tmx", 4)},
           {"p2.cpk", cutin_archive("e2.tmx", 5)},
           {"tree1.epl", std::string(96, 'a')},
           {"tree2.epl", std::string(32, 'b')}});
  }
  // 60 frames are more than the hold frame 50, so the script does not run out before the hold.
  // Entry 0 is the cut-in, entry 1 the sprite set image.
  void plant_effect1() { plant({{"p.cpk", cutin_archive("m.tmx", 60)}, {"mark.spr", std::string(32, '\0') + std::string(96, 's')}}); }
  static KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
  static CutInPlayerWork* player(GuestAddress a) {
    return a ? static_cast<CutInPlayerWork*>(kwlnTaskGetWorkData(task_at(a))) : nullptr;
  }
  // Puts a task in its ending state, as a player's last frame does (its destroy comes later).
  static void end_task(GuestAddress a) {
    KwlnTask* t = task_at(a);
    // The delay keeps the task in its ending state when it is destroyed, so an effect can still
    // look at it and see that its player is finished.
    t->destroyDelay = 2;
    kwlnTaskDestroy(t);
    ASSERT_EQ(kwlnTaskGetState(t), int(kKwlnTaskEnding));
  }
  // Ends the task with its descendants and runs the passes that call their destroy functions.
  static void destroy(KwlnTask* t) {
    testing::internal::CaptureStdout();
    kwlnTaskDestroyWithHierarchy(t);
    // Several passes are needed because destroying only marks the tasks; their destroy functions
    // are called by the kernel's later passes. Output is captured to keep it out of the test log.
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
    testing::internal::GetCapturedStdout();
  }
  KwlnTask* battle_ = nullptr;
};

template <class W>
W* work(KwlnTask* t) {
  // The cast is unchecked, so the caller must name the record type that belongs to the task.
  return static_cast<W*>(kwlnTaskGetWorkData(t));
}

// ---- Semblan effect 0 ----

TEST_F(SbnEfect, Effect0FileAndPlayer2KeyFollowTypeAndScenario) {
  struct Case {
    int32_t type;
    uint32_t scenario;
    const char *file, *key;
  };
  // The file number is the type in two hex digits: 99 gives 63, 234 gives EA. Scenario 1 turns
  // type 1 into the file and key of type 3, and puts the AGS_ prefix on type 9.
  const Case cases[] = {
      {3, 1, "battle/cutin/sbn_efc0_03_00.bin", "c40_3a02"},     {1, 1, "battle/cutin/sbn_efc0_03_00.bin", "c40_3a02"},
      {1, 0, "battle/cutin/sbn_efc0_01_00.bin", "c40_3a00"},     {9, 1, "battle/cutin/AGS_sbn_efc0_09_00.bin", "c40_3b04"},
      {9, 0, "battle/cutin/sbn_efc0_09_00.bin", "c40_3a07"},     {99, 0, "battle/cutin/sbn_efc0_63_00.bin", "c40_3000"},
      {103, 0, "battle/cutin/sbn_efc0_67_00.bin", "c40_3b03"},   {6, 0, "battle/cutin/sbn_efc0_06_00.bin", "c40_3a09"},
      {234, 1, "battle/cutin/sbn_efc0_EA_00.bin", "c40_3b06"},
  };
  plant_effect0();
  gLoaded = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    scenario(c.scenario);
    gCalls.clear();
    KwlnTask* t = func_001166a0(battle_, c.type, 77);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "H_SbnEfect0Draw");
    EXPECT_EQ(t->parent, qz_h2g(battle_));
    auto* w = work<SbnEfect0Work>(t);
    // The third creation argument is kept in the work record as given.
    EXPECT_EQ(w->parameter, 77);
    // With gLoaded already true, two updates are enough: this one requests the archive, the next
    // one creates the players.
    func_00115f00(t);
    EXPECT_EQ(gCalls, std::vector<std::string>{std::string("request ") + c.file + " 1"});
    func_00115f00(t);
    ASSERT_EQ(w->state, kSbnEfectWaitPlayers);
    EXPECT_EQ(key_name(player(w->player[2])), c.key);
    destroy(t);
  }
}

TEST_F(SbnEfect, Effect0HandsItsArchiveEntriesToThreePlayersAndGivesThemBack) {
  plant_effect0();
  KwlnTask* t = func_001166a0(battle_, 4, 0);
  auto* w = work<SbnEfect0Work>(t);
  func_00115f00(t);
  func_00115f00(t);  // not loaded: waits
  EXPECT_EQ(w->state, kSbnEfectWaitFiles);
  EXPECT_EQ(w->player[0] | w->player[1] | w->player[2], 0u);
  gLoaded = true;
  func_00115f00(t);
  ASSERT_EQ(w->state, kSbnEfectWaitPlayers);

  // For types 4 and 2 alike, players 0 and 1 have the keys 3b08 and 3b09; only player 2's key
  // follows the type, here 3a03.
  const char* keys[3] = {"c40_3b08", "c40_3b09", "c40_3a03"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CutInPlayerWork* p = player(w->player[i]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(key_name(p), keys[i]);
    EXPECT_EQ(p->archive, qz_h2g(&w->request[i]));
    // The players do not own these requests, since they are embedded in the effect's record. The
    // effect alone gives back the archive behind them, so the destroy below logs exactly one
    // "destroy archive".
    EXPECT_EQ(p->ownsArchive, 0);
    EXPECT_EQ(p->additive, i < 2 ? 1 : 0);
    EXPECT_EQ(task_at(w->player[i])->parent, qz_h2g(t));
    uint32_t size = 0;
    EXPECT_EQ(w->request[i].data, qz_h2g(H_Cdvd_ArchiveGetFile(gArchive, i, &size)));
    EXPECT_EQ(w->request[i].size, size);
  }
  // Player 2 first, then 1, then 0: the effect's children in creation order.
  EXPECT_EQ(t->child, w->player[2]);
  EXPECT_EQ(task_at(w->player[2])->sibling, w->player[1]);
  EXPECT_EQ(task_at(w->player[1])->sibling, w->player[0]);
  EXPECT_EQ(gTreeImages, (std::vector<GuestAddress>{entry_data(3), entry_data(4)}));
  // The cut-ins' members are served from the effect archive in memory.
  uint32_t size = 0;
  // Found without any file request, because creating the players entered the members of their
  // cut-ins in the cache. Destroying the effect has to remove them, since they point into the
  // archive's memory.
  EXPECT_NE(H_Cdvd_CacheFindFile("battle/cutin/e1.tmx", &size), nullptr);
  EXPECT_EQ(size, 64u);

  // The real players read their cut-ins from the embedded requests; the effect is ready once all
  // three are.
  for (int pass = 0; pass < 6 && func_00116760(t) == 0; ++pass) {
    EXPECT_EQ(func_00116760(t), 0);
    testing::internal::CaptureStdout();
    kwlnTaskMain();
    testing::internal::GetCapturedStdout();
  }
  ASSERT_EQ(func_00116760(t), 1);
  // Sorted, because the order of the reads follows the order in which the kernel runs the players
  // and is not what is being checked.
  std::sort(gReads.begin(), gReads.end());
  EXPECT_EQ(gReads, (std::vector<std::string>{"battle/cutin/e0.tmx", "battle/cutin/e1.tmx", "battle/cutin/e2.tmx"}));
  EXPECT_EQ(player(w->player[0])->frameCount, 2);
  EXPECT_EQ(player(w->player[2])->frameCount, 4);
  // Only requests the start; the next update starts the three players and moves on to playing.
  func_00116780(t);
  EXPECT_EQ(w->state, kSbnEfectStart);
  func_00115f00(t);
  EXPECT_EQ(w->state, kSbnEfectPlaying);
  for (const GuestAddress p : w->player) EXPECT_EQ(player(p)->state, kCutInPlayerStarting);

  // Copied before the destroy, which frees the work record holding these addresses.
  const std::vector<GuestAddress> trees = {w->tree[0], w->tree[1]};
  const size_t freed = engine_standin::state().freed.size();
  gCalls.clear();
  destroy(t);
  EXPECT_EQ(gCalls, std::vector<std::string>{"destroy archive"});
  EXPECT_EQ(gTreesDestroyed, trees);
  EXPECT_EQ(H_Cdvd_CacheFindFile("battle/cutin/e1.tmx", nullptr), nullptr);
  EXPECT_GT(engine_standin::state().freed.size(), freed);
}

TEST_F(SbnEfect, Effect0CountsPlayer2AndEndsSixteenUpdatesAfterTheRequest) {
  plant_effect0();
  gLoaded = true;
  KwlnTask* t = func_001166a0(battle_, 2, 0);
  auto* w = work<SbnEfect0Work>(t);
  func_00115f00(t);
  func_00115f00(t);
  // The players are marked loaded by hand, with no kernel pass, so the counts below depend only on
  // the direct update calls.
  for (const GuestAddress p : w->player) player(p)->state = kCutInPlayerLoaded;
  testing::internal::CaptureStdout();
  func_00115f00(t);
  // One line per player in index order, although the players were created from 2 down to 0.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "*** CUTIN READ END battle/cutin/c40_3b08.cpk\n*** CUTIN READ END battle/cutin/c40_3b09.cpk\n"
            "*** CUTIN READ END battle/cutin/c40_3a01.cpk\n");
  ASSERT_EQ(w->state, kSbnEfectReady);
  // An end request while ready waits until the effect plays; the value query does not move.
  H_Maestro_RequestEndSbnEfect0(t);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(func_00115f00(t), 0u);
  EXPECT_EQ(func_001167c0(t, 4), 1);
  EXPECT_EQ(func_001167c0(t, 5), 0);
  EXPECT_EQ(func_001167c0(t, 0), 51);
  EXPECT_EQ(func_001167c0(t, 1), 0);
  func_00116780(t);
  func_00115f00(t);
  ASSERT_EQ(w->state, kSbnEfectPlaying);

  // Cleared here so that the total at the end covers just the updates made while playing.
  gStates.clear();
  EXPECT_EQ(func_00115f00(t), 0u);  // the first playing update turns the request into the ending
  EXPECT_EQ(func_001167c0(t, 4), 0);
  EXPECT_EQ(func_001167c0(t, 5), 1);
  EXPECT_EQ(func_001167c0(t, 3), 0);
  for (int i = 2; i <= 10; ++i) EXPECT_EQ(func_00115f00(t), 0u);
  // Query 2 has counted all ten playing updates, query 3 one fewer, because the update that took
  // the request does not count towards the ending.
  EXPECT_EQ(func_001167c0(t, 2), 10);
  EXPECT_EQ(func_001167c0(t, 3), 9);
  end_task(w->player[2]);
  // Update 11 still counts and drops the ended player. Without player 2 the count of query 2 stays
  // at 11 in update 12, while the ending count goes on.
  func_00115f00(t);
  EXPECT_EQ(w->player[2], 0u);
  func_00115f00(t);
  EXPECT_EQ(func_001167c0(t, 2), 11);
  for (int i = 13; i <= 16; ++i) EXPECT_EQ(func_00115f00(t), 0u) << i;
  EXPECT_EQ(func_001167c0(t, 3), 15);
  EXPECT_EQ(func_00115f00(t), kKwlnTaskEnd);  // the 16th update after the one that saw the request
  EXPECT_EQ(func_001167c0(t, 0), 51);
  EXPECT_EQ(func_001167c0(t, 1), 0);
  // Every update sets the seven render states first.
  ASSERT_EQ(gStates.size(), 17 * kRenderStates.size());
  EXPECT_EQ(std::vector(gStates.begin(), gStates.begin() + 7), kRenderStates);
  EXPECT_EQ(std::vector(gStates.end() - 7, gStates.end()), kRenderStates);
}

TEST_F(SbnEfect, CreationFailsCleanlyWithoutMemory) {
  // Every allocation now fails. Each of the four creators must return null and leave no task
  // behind, which the list of running names confirms.
  engine_standin::state().fail = true;
  EXPECT_EQ(func_001166a0(battle_, 1, 0), nullptr);
  EXPECT_EQ(func_00116e20(battle_, 1), nullptr);
  EXPECT_EQ(func_00117490(battle_, gSet), nullptr);
  EXPECT_EQ(h_sbnmixefcCreateBtlEscEfectDrawTask(battle_, 1), nullptr);
  EXPECT_EQ(running_names(), (task_test::Names{"battle"}));
}

// ---- Semblan effect 1 ----

TEST_F(SbnEfect, Effect1FileAndKeyFollowTypeAndScenario) {
  struct Case {
    int32_t type;
    uint32_t scenario;
    const char *file, *key;
  };
  // The file number and the last two digits of the key always agree, as in sbn_efc1_08 and
  // c41_4a08. Scenario 1 moves type 9 from 06 to 08.
  const Case cases[] = {
      {9, 1, "battle/cutin/sbn_efc1_08.bin", "c41_4a08"}, {9, 0, "battle/cutin/sbn_efc1_06.bin", "c41_4a06"},
      {6, 0, "battle/cutin/sbn_efc1_00.bin", "c41_4a00"}, {3, 1, "battle/cutin/sbn_efc1_01.bin", "c41_4a01"},
      {8, 0, "battle/cutin/sbn_efc1_05.bin", "c41_4a05"}, {10, 0, "battle/cutin/sbn_efc1_07.bin", "c41_4a07"},
  };
  plant_effect1();
  gLoaded = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    scenario(c.scenario);
    gCalls.clear(), gSetImages.clear();
    KwlnTask* t = func_00116e20(battle_, c.type);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "H_SbnEfect1Draw");
    auto* w = work<SbnEfect1Work>(t);
    func_001167f0(t);
    func_001167f0(t);
    EXPECT_EQ(gCalls, std::vector<std::string>{std::string("request ") + c.file + " 1"});
    ASSERT_EQ(w->state, kSbnEfectWaitPlayers);
    const CutInPlayerWork* p = player(w->player);
    EXPECT_EQ(key_name(p), c.key);
    EXPECT_EQ(p->archive, qz_h2g(&w->request[0]));
    // The sprite set is made from entry 1, and the second embedded request points at that same
    // entry, while the first one serves the player.
    EXPECT_EQ(gSetImages, std::vector<GuestAddress>{entry_data(1)});
    EXPECT_EQ(w->request[1].data, entry_data(1));
    EXPECT_EQ(w->spriteSet, gSet);
    destroy(t);
  }
}

TEST_F(SbnEfect, Effect1WaitsForPlayerAndSetHoldsOnFrame50AndEndsWithItsPlayer) {
  plant_effect1();
  gLoaded = true;
  KwlnTask* t = func_00116e20(battle_, 4);
  auto* w = work<SbnEfect1Work>(t);
  func_001167f0(t);
  func_001167f0(t);
  CutInPlayerWork* p = player(w->player);
  p->state = kCutInPlayerLoaded;
  testing::internal::CaptureStdout();
  // The line is printed twice because the loading check runs again on each update while the sprite
  // set is still missing.
  func_001167f0(t);
  func_001167f0(t);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "*** CUTIN READ END battle/cutin/c41_4a02.cpk\n*** CUTIN READ END battle/cutin/c41_4a02.cpk\n");
  EXPECT_EQ(func_00116ed0(t), 0);  // the sprite set is not loaded yet
  qz_guest_ptr<SprSet>(gSet)->state = 5;
  testing::internal::CaptureStdout();
  func_001167f0(t);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(func_00116ed0(t), 1);
  // On becoming ready the effect writes the hold frame into the player's header, which makes the
  // cut-in stop there until it is released.
  EXPECT_EQ(p->header.holdFrame, 50);

  func_00116ef0(t);
  gStates.clear();
  func_001167f0(t);
  ASSERT_EQ(w->state, kSbnEfectPlaying);
  EXPECT_EQ(p->state, kCutInPlayerStarting);
  KwlnTask* mark = task_at(w->mark);
  ASSERT_NE(mark, nullptr);
  EXPECT_STREQ(mark->name, "H_sMarkSprDraw");
  EXPECT_EQ(mark->priority, kSMarkPriority);
  EXPECT_EQ(mark->parent, qz_h2g(t));
  EXPECT_EQ(work<SMarkSprWork>(mark)->spriteSet, gSet);
  // Exactly one round of states: the update that starts the player and the mark sets them too.
  EXPECT_EQ(gStates, kRenderStates);

  EXPECT_EQ(func_00116f10(), 63);
  for (int i = 1; i <= 49; ++i) func_001167f0(t);
  EXPECT_EQ(H_Maestro_GetSbnEfect1Frame(t), 49);
  EXPECT_EQ(func_00116f30(t), 0);
  // The first of these updates reaches frame 50; the other four leave it there, since nothing has
  // asked for the end yet.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(func_001167f0(t), 0u);
  EXPECT_EQ(H_Maestro_GetSbnEfect1Frame(t), 50);
  EXPECT_EQ(func_00116f30(t), 1);
  EXPECT_EQ(p->released, 0);
  // The end request reaches the mark at once, but the player is released only by the next update,
  // which also lets the frame count move on to 51.
  func_00116f50(t);
  EXPECT_EQ(work<SMarkSprWork>(mark)->endFlag, 1);
  func_001167f0(t);
  EXPECT_EQ(H_Maestro_GetSbnEfect1Frame(t), 51);
  EXPECT_EQ(p->released, 1);
  EXPECT_EQ(p->held, 0);
  // After the release the effect lives as long as its player; once that is ending, the next update
  // ends the effect.
  end_task(w->player);
  EXPECT_EQ(func_001167f0(t), kKwlnTaskEnd);

  gCalls.clear();
  EXPECT_NE(H_Cdvd_CacheFindFile("battle/cutin/m.tmx", nullptr), nullptr);
  destroy(t);
  EXPECT_EQ(gSetsDestroyed, std::vector<GuestAddress>{gSet});
  EXPECT_EQ(gCalls, std::vector<std::string>{"destroy archive"});
  EXPECT_EQ(H_Cdvd_CacheFindFile("battle/cutin/m.tmx", nullptr), nullptr);
  // The mark is a child of the effect and goes with it, so nothing is left to draw with the
  // destroyed set.
  EXPECT_FALSE(kwlnTaskExists(mark));
}

TEST_F(SbnEfect, Effect1WithoutAMarkStillTakesTheEndRequest) {
  plant_effect1();
  gLoaded = true;
  KwlnTask* t = func_00116e20(battle_, 3);
  auto* w = work<SbnEfect1Work>(t);
  func_001167f0(t);
  func_001167f0(t);
  player(w->player)->state = kCutInPlayerLoaded;
  qz_guest_ptr<SprSet>(gSet)->state = 5;
  testing::internal::CaptureStdout();
  func_001167f0(t);
  testing::internal::GetCapturedStdout();
  func_00116ef0(t);
  // Failing only during this one update hits the creation of the mark and nothing before it. The
  // effect goes on with mark = 0, and the end request must then be stored without touching a mark.
  engine_standin::state().fail = true;  // the mark's record cannot be had
  func_001167f0(t);
  engine_standin::state().fail = false;
  EXPECT_EQ(w->mark, 0u);
  func_00116f50(t);
  EXPECT_EQ(w->endRequest, 1);
}

// ---- The mark ----

TEST_F(SbnEfect, MarkSlidesInWobblesRestsAndFadesOutAfterTheEnd) {
  KwlnTask* mark = func_00117490(battle_, gSet);
  ASSERT_NE(mark, nullptr);
  auto* m = work<SMarkSprWork>(mark);
  testing::internal::CaptureStdout();
  // The slide begins only after four silent updates, so a changed delay shows either here or in
  // the first position below.
  for (int i = 0; i < 4; ++i) func_00116f80(mark);
  EXPECT_TRUE(gDrawn.empty());
  func_00116f80(mark);  // fifth update: the slot's fourth step
  ASSERT_EQ(gDrawn.size(), 1u);
  const Drawn& first = gDrawn[0];
  EXPECT_EQ(first.x, 666.0f);
  EXPECT_EQ(first.y, 120.0f);
  EXPECT_EQ(first.angle, -5.0f);
  EXPECT_EQ(first.depth, 100.0f);
  EXPECT_EQ(first.pivotX, 16);
  EXPECT_EQ(first.pivotY, 96);
  EXPECT_EQ(first.fade, 0);
  EXPECT_EQ(first.scaleX, 0);
  EXPECT_EQ(first.red, 255);
  EXPECT_EQ(first.setStates, 1);
  EXPECT_EQ(first.set, gSet);
  EXPECT_EQ(first.frame, 0);
  // Asked for during the slide, yet slide and wobble run to their end: the flag is looked at only
  // in the resting state.
  func_00117470(mark);  // seen only once the mark rests
  for (int i = 0; i < 4; ++i) func_00116f80(mark);
  const std::string slide = testing::internal::GetCapturedStdout();
  const std::string last = " endPos.x = 187.000000 : nowPos.x = 187.000000 \n";
  ASSERT_GE(slide.size(), last.size());
  EXPECT_EQ(slide.substr(slide.size() - last.size()), last);
  // A find result of 0 means that the log begins with this line, so the first position printed is
  // the start of the slide at 666.
  EXPECT_EQ(slide.find(" endPos.x = 187.000000 : nowPos.x = 666.000000 \n"), 0u);
  ASSERT_EQ(gDrawn.size(), 5u);
  std::vector<float> angles;
  for (const Drawn& d : gDrawn) angles.push_back(d.angle);
  // From -5 to 20 in four steps of 6.25, cut to whole numbers: 1.25, 7.5 and 13.75 become 1, 7 and
  // 13.
  EXPECT_EQ(angles, (std::vector<float>{-5, 1, 7, 13, 20}));
  EXPECT_EQ(gDrawn.back().x, 187.0f);
  EXPECT_EQ(m->state, kSMarkWobble);

  gDrawn.clear();
  for (int i = 0; i < 6; ++i) func_00116f80(mark);
  angles.clear();
  for (const Drawn& d : gDrawn) {
    angles.push_back(d.angle);
    EXPECT_EQ(d.x, 187.0f);
  }
  // Six updates of wobble swing from 5 to -10 and settle at 0; x stays at the slide's end
  // throughout.
  EXPECT_EQ(angles, (std::vector<float>{5, -10, -10, -5, 0, 0}));
  EXPECT_EQ(m->state, kSMarkRest);

  gDrawn.clear();
  func_00116f80(mark);  // rests, then sees the end flag
  ASSERT_EQ(gDrawn.size(), 1u);
  EXPECT_EQ(gDrawn[0].angle, 0.0f);
  EXPECT_EQ(m->state, kSMarkFade);
  gDrawn.clear();
  for (int i = 0; i < 12; ++i) func_00116f80(mark);
  std::vector<int> fades;
  for (const Drawn& d : gDrawn) {
    fades.push_back(d.fade);
    EXPECT_EQ(d.x, 187.0f);
    EXPECT_EQ(d.angle, 0.0f);
  }
  // Tenths of 255 cut to whole numbers: 25.5 gives 25, 76.5 gives 76. Twelve updates make only
  // nine drawings, so nothing is drawn once the fade is complete. The task itself stays until its
  // parent is destroyed.
  EXPECT_EQ(fades, (std::vector<int>{25, 51, 76, 102, 127, 153, 178, 204, 229}));
  EXPECT_TRUE(kwlnTaskExists(mark));
}

// ---- The escape effect ----

TEST_F(SbnEfect, EscapeEffectPlaysItsOwnCutinByTypeAndHoldsUntilReleased) {
  struct Case {
    int32_t type;
    uint32_t scenario;
    const char* path;
  };
  // The type picks the last two digits of the cut-in name, with type 9 again moving from 06 to 08
  // in scenario 1.
  const Case cases[] = {{9, 1, "battle/cutin/c41_4b08.cpk"},
                        {9, 0, "battle/cutin/c41_4b06.cpk"},
                        {6, 0, "battle/cutin/c41_4b00.cpk"},
                        {7, 1, "battle/cutin/c41_4b04.cpk"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    scenario(c.scenario);
    KwlnTask* t = h_sbnmixefcCreateBtlEscEfectDrawTask(battle_, c.type);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "H_BtlEscEfectDraw");
    auto* w = work<BtlEscEfectWork>(t);
    h_sbnmixefcUpdateBtlEscEfectDrawTask(t);
    EXPECT_EQ(w->player, 0u);  // the first update only waits
    h_sbnmixefcUpdateBtlEscEfectDrawTask(t);
    const CutInPlayerWork* p = player(w->player);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->path, c.path);
    // Unlike the players of effects 0 and 1, this one loads its own file and owns the archive, so
    // the effect has no request to give back.
    EXPECT_EQ(p->ownsArchive, 1);
    EXPECT_EQ(task_at(w->player)->parent, qz_h2g(t));
    destroy(t);
  }

  scenario(0);
  KwlnTask* t = h_sbnmixefcCreateBtlEscEfectDrawTask(battle_, 5);
  auto* w = work<BtlEscEfectWork>(t);
  h_sbnmixefcUpdateBtlEscEfectDrawTask(t);
  h_sbnmixefcUpdateBtlEscEfectDrawTask(t);
  CutInPlayerWork* p = player(w->player);
  h_sbnmixefcUpdateBtlEscEfectDrawTask(t);
  EXPECT_EQ(h_sbnmixefcIsBtlEscEfectReady(t), 0);
  // Set by hand to skip the real loading; the next update sees it, prints the line and writes the
  // hold frame.
  p->state = kCutInPlayerLoaded;
  testing::internal::CaptureStdout();
  h_sbnmixefcUpdateBtlEscEfectDrawTask(t);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** CUTIN READ END battle/cutin/c41_4b03.cpk\n");
  ASSERT_EQ(h_sbnmixefcIsBtlEscEfectReady(t), 1);
  EXPECT_EQ(p->header.holdFrame, 50);
  h_sbnmixefcStartBtlEscEfect(t);
  gStates.clear();
  h_sbnmixefcUpdateBtlEscEfectDrawTask(t);
  EXPECT_EQ(gStates, kRenderStates);
  EXPECT_EQ(p->state, kCutInPlayerStarting);
  EXPECT_EQ(func_0018f0a0(), 63);

  for (int i = 1; i <= 49; ++i) h_sbnmixefcUpdateBtlEscEfectDrawTask(t);
  EXPECT_EQ(h_sbnmixefcGetBtlEscEfectFrame(t), 49);
  EXPECT_EQ(h_sbnmixefcIsBtlEscEfectHeld(t), 0);
  // The request is kept and does not cut the cut-in short: frame 50 is still reached and reported
  // as held, with released at 0, and the update after that releases the player.
  h_sbnmixefcReleaseBtlEscEfect(t);  // early: waits for frame 50
  h_sbnmixefcUpdateBtlEscEfectDrawTask(t);
  EXPECT_EQ(h_sbnmixefcGetBtlEscEfectFrame(t), 50);
  EXPECT_EQ(h_sbnmixefcIsBtlEscEfectHeld(t), 1);
  EXPECT_EQ(p->released, 0);
  EXPECT_EQ(h_sbnmixefcUpdateBtlEscEfectDrawTask(t), 0u);
  EXPECT_EQ(h_sbnmixefcGetBtlEscEfectFrame(t), 51);
  EXPECT_EQ(p->released, 1);
  end_task(w->player);
  EXPECT_EQ(h_sbnmixefcUpdateBtlEscEfectDrawTask(t), kKwlnTaskEnd);
  const size_t freed = engine_standin::state().freed.size();
  destroy(t);
  // The effect's record has to be freed by its destroy function, which the kernel passes in
  // destroy() call; more freed blocks than before show that it ran.
  EXPECT_GT(engine_standin::state().freed.size(), freed);
}

}  // namespace
