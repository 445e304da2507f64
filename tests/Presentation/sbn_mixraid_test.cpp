// The combination-attack cut-in over the kernel's task system and a planted effect archive (walked
// by the file service's own entry readers), with the file requests, picture reads, players and
// quads recorded: the archive and keys by skill, the load to ready, the start and its words, the
// effect's drawing order frame by frame, the words' bounce, sizes and fade, and the destroy.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Kernel/h_cdvd.h"
#include "Presentation/sbn_efect.h"
#include "Presentation/sbn_mixraid.h"
#include "pak_builder.h"
#include "platform/runtime/ee_float.h"

namespace {

// Ordered log of the service calls that aren't drawing. Tests compare it whole, so the order and
// the absence of extra calls both count. Polls of fs_loaded, take_result and widescreen leave no
// entry.
std::vector<std::string> gCalls;
std::map<std::string, HCdvdRequest*> gRequests;
// Answers for fs_loaded, player_read and widescreen. One flag serves all requests or players, so a
// test can't have one player read and another not.
bool gLoaded = false, gPlayersRead = false, gWide = false;
// One picture read. Nothing completes it by itself: a test sets done and texture by hand, which
// lets it hold the effect in its waiting state.
struct Job {
  GuestAddress id;
  std::string path;
  bool done = false;
  GuestAddress texture = 0;
};
// Kept in request order, so gJobs[j] pairs with kTextures[j].
std::vector<Job> gJobs;
std::map<KwlnTask*, std::string> gPlayers;  // task -> key name
// One drawing step. Positions are kept as raw float bits so that comparisons are exact to the last
// bit, while sizes are whole numbers.
struct Draw {
  std::string what;
  float depth;
  uint32_t colour;
  uint32_t x, y;  // patterns
  int32_t w, h;
  GuestAddress texture;
};
std::vector<Draw> gDraws;

std::string str(GuestAddress a) { return std::to_string(a); }
// Gives out the request that plant() stored under the same path; a path that wasn't planted yields
// null.
HCdvdRequest* fs_request(const char* path, int32_t mode) {
  gCalls.push_back("request " + std::string(path) + " " + std::to_string(mode));
  auto it = gRequests.find(path);
  return it == gRequests.end() ? nullptr : it->second;
}
int32_t fs_loaded(HCdvdRequest*) { return gLoaded; }
void cache_remove(GuestAddress data) { gCalls.push_back("uncache " + str(data)); }
int32_t fs_destroy(HCdvdRequest* r) {
  // Looks the request up by pointer to recover its path for the log. A pointer that isn't in the
  // map logs nothing, yet the call still returns 1.
  for (const auto& [name, req] : gRequests)
    if (req == r) gCalls.push_back("drop " + name);
  return 1;
}
GuestAddress async_request(int32_t kind, const char* name, const char*, int32_t, void*, void*, int32_t, const char*,
                           void*, void*, const char*, int32_t) {
  gCalls.push_back("read " + std::to_string(kind) + " " + name);
  // Ids count up from 0x300 by position in gJobs, so they are nonzero and distinct within a test:
  // the first job is 0x300, the fourth 0x303.
  const GuestAddress id = 0x300 + GuestAddress(gJobs.size());
  gJobs.push_back({id, name});
  return id;
}
// Reports a job as unfinished, with result 0, until the test marks it done. An unknown id also
// reads as unfinished. A result isn't used up by being taken.
GuestAddress take_result(GuestAddress job, int32_t* done, uint32_t*) {
  for (Job& j : gJobs)
    if (j.id == job) {
      *done = j.done;
      return j.done ? j.texture : 0;
    }
  *done = 0;
  return 0;
}
// Turns the host pointer back into a guest address so the log can be matched with kTextures. The
// pointer must not be followed, as those addresses are just labels.
int texture_destroy(void* t) {
  gCalls.push_back("untexture " + str(qz_h2g(t)));
  return 1;
}
// Renders a key of four numbers as text, the third in hex: {41, 1, 10, 1} becomes c41_1a01, and 11
// in third place gives the letter b.
std::string key_name(const uint16_t* k) {
  char b[32];
  std::snprintf(b, sizeof b, "c%02d_%d%x%02d", k[0], k[1], k[2], k[3]);
  return b;
}
KwlnTask* player_create(KwlnTask* parent, uint32_t priority, const uint16_t* key, HCdvdRequest* archive) {
  gCalls.push_back("player " + std::to_string(priority) + " " + key_name(key) + " " + str(archive->data));
  // A real kernel task, not a dummy, so the effect can hold its address, and a test can destroy it
  // or read its state.
  KwlnTask* t =
      kwlnTaskCreate(parent, "H_CutInPlayer", priority, task_test::logging_update, task_test::logging_destroy, nullptr);
  // The name outlives the task in this map, and SetUp clears it before the next test.
  gPlayers[t] = key_name(key);
  return t;
}
// Logs each poll, so a test can see that all three players are asked in one update.
int32_t player_read(KwlnTask* p) {
  gCalls.push_back("read? " + gPlayers[p]);
  return gPlayersRead;
}
void player_start(KwlnTask* p) { gCalls.push_back("start " + gPlayers[p]); }
// Goes to gDraws rather than gCalls, because the point is where a player falls between the
// rectangles and pictures of the same frame.
void player_hide(KwlnTask* p) { gDraws.push_back({"hide " + gPlayers[p], 0, 0, 0, 0, 0, 0, 0}); }
void player_draw(KwlnTask* p) { gDraws.push_back({"draw " + gPlayers[p], 0, 0, 0, 0, 0, 0, 0}); }
// The float sizes are cut to integers to share the Draw fields with the picture calls; texture 0
// marks a drawing without one.
void rect(float depth, uint32_t colour, float x, float y, float w, float h) {
  gDraws.push_back({"rect", depth, colour, qzpc_ee_bits(x), qzpc_ee_bits(y), int32_t(w), int32_t(h), 0});
}
void add_rect(float depth, uint32_t colour, float x, float y, float w, float h) {
  gDraws.push_back({"add rect", depth, colour, qzpc_ee_bits(x), qzpc_ee_bits(y), int32_t(w), int32_t(h), 0});
}
void picture(float depth, uint32_t colour, float x, float y, int32_t w, int32_t h, GuestAddress t) {
  gDraws.push_back({"picture", depth, colour, qzpc_ee_bits(x), qzpc_ee_bits(y), w, h, t});
}
void add_picture(float depth, uint32_t colour, float x, float y, int32_t w, int32_t h, GuestAddress t) {
  gDraws.push_back({"add picture", depth, colour, qzpc_ee_bits(x), qzpc_ee_bits(y), w, h, t});
}
int widescreen() { return gWide; }

// Filled by position, so the order must match the fields of SbnMixraidServices. Neighbours such as
// rect and add_rect, or player_hide and player_draw, have the same signature, and swapping them
// would still compile.
const SbnMixraidServices kServices = {fs_request,   fs_loaded,    cache_remove,
                                      fs_destroy,   async_request, take_result,          texture_destroy,
                                      player_create, player_read, player_start,          player_hide, player_draw,
                                      rect,         add_rect,     picture,               add_picture, widescreen};

constexpr GuestAddress kTextures[4] = {0x7100, 0x7200, 0x7300, 0x7400};  // flash, glow, words
// Runs parallel to kWordNames: entry i updates the task named in entry i, and tests index both
// with the same number.
constexpr KwlnTaskUpdateFn kWordUpdates[5] = {
    h_sbnmixefcUpdateMixWord1DrawTask, h_sbnmixefcUpdateMixWord2DrawTask, h_sbnmixefcUpdateMixWord3DrawTask,
    h_sbnmixefcUpdateMixWord4DrawTask, h_sbnmixefcUpdateMixWord5DrawTask};
constexpr const char* kWordNames[5] = {"h_mix_word1_draw", "h_mix_word2_draw", "h_mix_word3_draw",
                                       "h_mix_word4_draw", "h_mix_word5_draw"};

class SbnMixraid : public task_test::TaskTest {
 protected:
  // The recorders are globals that outlive a test, so they are emptied here. The file cache is
  // zeroed too, so cached() can't match an entry left by an earlier test.
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    sbnMixraidUseServices(&kServices);
    gCalls.clear(), gJobs.clear(), gDraws.clear(), gRequests.clear(), gPlayers.clear();
    gLoaded = gPlayersRead = gWide = false;
    std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  }
  void TearDown() override { sbnMixraidUseServices(nullptr); }
  // The effect archive: four unread entries, then three cut-in archives.
  HCdvdRequest* plant(const std::string& name) {
    // Each cut-in is itself an archive with one member, so that opening it leaves something in the
    // file cache for cached() to find.
    PakBuilder cutin;
    cutin.member("a.tmx", std::string(64, 'a')).end_header();
    PakBuilder pak;
    // These four fillers push the cut-ins to entries 4, 5 and 6, the positions the tests pass to
    // entry().
    for (int i = 0; i < 4; ++i) pak.member("u" + std::to_string(i), std::string(64, 'u'));
    for (int i = 0; i < 3; ++i) pak.member("c" + std::to_string(i) + ".cpk", cutin.build());
    const std::string bytes = pak.end_header().build();
    auto* r = static_cast<HCdvdRequest*>(engine_standin::engine_calloc(1, sizeof(HCdvdRequest), 0));
    // The bytes are copied into engine memory because the request stores them as a guest address,
    // which a std::string's buffer can't supply.
    void* data = engine_standin::engine_malloc(uint32_t(bytes.size()), 0);
    std::memcpy(data, bytes.data(), bytes.size());
    r->data = qz_h2g(data);
    r->size = r->size2 = uint32_t(bytes.size());
    // Four fillers plus three cut-ins; must be changed together with the two loops above.
    r->members = 7;
    r->archive = 1;
    gRequests[name] = r;
    // Kept for its header offsets. Planting again replaces it, so entry() works from the layout of
    // the latest archive.
    pak_ = pak;
    return r;
  }
  // The file cache holds a member of the cut-in archive at `owner`.
  static bool cached(GuestAddress owner) {
    const auto* e = qz_guest_ptr<const HCdvdCacheEntry>(kCdvdCache);
    for (int i = 0; i < kCdvdCacheEntries; ++i)
      if (e[i].in_use && e[i].owner == owner) return true;
    return false;
  }
  // Guest address of entry i's contents, 256 bytes past the start of its header. This is the value
  // a player sees as its archive's data.
  GuestAddress entry(const HCdvdRequest* r, int i) const { return r->data + uint32_t(pak_.header_offset(size_t(i))) + 256; }
  static SbnEfcMixraidWork* work(KwlnTask* t) { return static_cast<SbnEfcMixraidWork*>(kwlnTaskGetWorkData(t)); }
  // A started effect for skill 272 and its word tasks.
  KwlnTask* started() {
    plant("battle/cutin/sbn_mix00.bin");
    KwlnTask* t = h_sbnmixefcCreateSbnEfcMixraidDrawTask(nullptr, 272, 0);
    gLoaded = gPlayersRead = true;
    // Each pass moves the load on by one stage. The picture jobs first appear in the third update,
    // so the inner loop finds nothing before the fourth pass, where it completes all four in time
    // for state 4.
    for (int i = 0; i < 4; ++i) {
      for (size_t j = 0; j < gJobs.size(); ++j) gJobs[j].done = true, gJobs[j].texture = kTextures[j];
      h_sbnmixefcUpdateSbnEfcMixraidDrawTask(t);
    }
    EXPECT_EQ(work(t)->state, 4);
    // Has to follow state 4, since a start before the effect is ready is ignored.
    h_sbnmixefcStartSbnEfcMixraid(t);
    return t;
  }
  PakBuilder pak_;
};

TEST_F(SbnMixraid, TheSkillChoosesTheArchiveAndThePlayersKeys) {
  struct Case {
    int32_t skill;
    const char* archive;
    const char* key1;
    const char* key2;
  };
  // The archive number is the skill less 272, so 280 gives 08. The keys count one higher, 01 to 09
  // after the letter a, then go on from 00 after b: 281 is number 9 and gives b00. Skills 271 and
  // 300 lie outside the range and get the set of 272.
  const Case cases[] = {{272, "battle/cutin/sbn_mix00.bin", "c41_1a01", "c41_2a01"},
                        {280, "battle/cutin/sbn_mix08.bin", "c41_1a09", "c41_2a09"},
                        {281, "battle/cutin/sbn_mix09.bin", "c41_1b00", "c41_2b00"},
                        {289, "battle/cutin/sbn_mix17.bin", "c41_1b08", "c41_2b08"},
                        {300, "battle/cutin/sbn_mix00.bin", "c41_1a01", "c41_2a01"},
                        {271, "battle/cutin/sbn_mix00.bin", "c41_1a01", "c41_2a01"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skill);
    gCalls.clear();
    HCdvdRequest* archive = plant(c.archive);
    KwlnTask* t = h_sbnmixefcCreateSbnEfcMixraidDrawTask(nullptr, c.skill, 0x1234);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "H_SbnEfcMixraidDraw");
    EXPECT_EQ(t->priority, 6335u);
    h_sbnmixefcUpdateSbnEfcMixraidDrawTask(t);
    h_sbnmixefcUpdateSbnEfcMixraidDrawTask(t);  // not loaded: waits
    EXPECT_EQ(work(t)->state, 1);
    // Raised for a single update, then lowered so that the next case starts with an archive that
    // isn't loaded.
    gLoaded = true;
    h_sbnmixefcUpdateSbnEfcMixraidDrawTask(t);
    gLoaded = false;
    const std::string e4 = str(entry(archive, 4)), e5 = str(entry(archive, 5)), e6 = str(entry(archive, 6));
    // The request appears once although three updates ran. The two players whose keys depend on
    // the skill come first, from entries 5 and 6; the one with the fixed key c41_1a00 comes last,
    // from entry 4.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"request " + std::string(c.archive) + " 1",
                                                "player 6335 " + std::string(c.key1) + " " + e5,
                                                "player 6335 " + std::string(c.key2) + " " + e6,
                                                "player 6335 c41_1a00 " + e4}));
    EXPECT_EQ(work(t)->state, 2);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(cached(entry(archive, 4 + i))) << i;  // each cut-in's a.tmx
    // Ends this case's effect before the next one is made under the same task name.
    h_sbnmixefcDestroySbnEfcMixraidDrawTask(t);
  }
}

TEST_F(SbnMixraid, WaitsForThePlayersAndPicturesThenStartsOnceWithFiveWords) {
  HCdvdRequest* archive = plant("battle/cutin/sbn_mix00.bin");
  KwlnTask* t = h_sbnmixefcCreateSbnEfcMixraidDrawTask(nullptr, 272, 0);
  gLoaded = true;
  h_sbnmixefcUpdateSbnEfcMixraidDrawTask(t);
  h_sbnmixefcUpdateSbnEfcMixraidDrawTask(t);
  gCalls.clear();
  h_sbnmixefcUpdateSbnEfcMixraidDrawTask(t);
  // With the archive loaded but the players unread, an update polls all three and requests no
  // pictures.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"read? c41_1a01", "read? c41_2a01", "read? c41_1a00"}));
  EXPECT_EQ(work(t)->state, 2);
  gPlayersRead = true;
  gCalls.clear();
  h_sbnmixefcUpdateSbnEfcMixraidDrawTask(t);
  // Skips the three player polls, leaving the picture requests that follow them in the same
  // update.
  EXPECT_EQ(std::vector<std::string>(gCalls.begin() + 3, gCalls.end()),
            (std::vector<std::string>{"read 0 battle/cutin/mixraid/m_flash.tmx", "read 0 battle/cutin/mixraid/m_glow.tmx",
                                      "read 0 battle/cutin/mixraid/m_word01.tmx",
                                      "read 0 battle/cutin/mixraid/m_word02.tmx"}));
  EXPECT_EQ(work(t)->state, 3);
  h_sbnmixefcStartSbnEfcMixraid(t);  // not ready: nothing happens
  EXPECT_EQ(work(t)->state, 3);
  // Three of the four pictures are finished, which must not be enough to become ready.
  for (size_t j = 0; j < 3; ++j) gJobs[j].done = true, gJobs[j].texture = kTextures[j];
  h_sbnmixefcUpdateSbnEfcMixraidDrawTask(t);
  EXPECT_EQ(work(t)->state, 3);
  EXPECT_EQ(h_sbnmixefcIsSbnEfcMixraidReady(t), 0);
  gJobs[3].done = true, gJobs[3].texture = kTextures[3];
  h_sbnmixefcUpdateSbnEfcMixraidDrawTask(t);
  EXPECT_EQ(work(t)->state, 4);
  EXPECT_EQ(h_sbnmixefcIsSbnEfcMixraidReady(t), 1);
  EXPECT_EQ(h_sbnmixefcGetSbnEfcMixraidFrame(t), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(work(t)->textures[i], kTextures[i]);

  gCalls.clear();
  h_sbnmixefcStartSbnEfcMixraid(t);
  // The second start must change nothing: the log below holds one start for each player.
  h_sbnmixefcStartSbnEfcMixraid(t);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"start c41_1a01", "start c41_2a01", "start c41_1a00"}));
  EXPECT_EQ(h_sbnmixefcIsSbnEfcMixraidReady(t), 1);
  // The counter begins at -2 on starting and gains one per update, so frame 0 is reached by the
  // second update.
  EXPECT_EQ(h_sbnmixefcGetSbnEfcMixraidFrame(t), -2);
  for (int i = 0; i < 5; ++i) {
    KwlnTask* word = kwlnTaskGetTaskByName(kWordNames[i]);
    ASSERT_NE(word, nullptr) << i;
    EXPECT_EQ(word->priority, 6336u);
    // The words have no parent, so they aren't tied to the effect's task and must notice for
    // themselves when it has gone.
    EXPECT_EQ(word->parent, 0u);
    // The first three words share the m_word01 picture and the last two share m_word02.
    EXPECT_EQ(static_cast<MixWordWork*>(kwlnTaskGetWorkData(word))->texture, kTextures[i < 3 ? 2 : 3]);
  }
  h_sbnmixefcUpdateSbnEfcMixraidDrawTask(t);
  EXPECT_EQ(h_sbnmixefcGetSbnEfcMixraidFrame(t), -1);

  gCalls.clear();
  h_sbnmixefcDestroySbnEfcMixraidDrawTask(t);
  // The cache entries go first, while the archive that their owner addresses point into still
  // exists; the archive request is dropped last.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"uncache " + str(entry(archive, 4)), "uncache " + str(entry(archive, 5)),
                                              "uncache " + str(entry(archive, 6)), "untexture " + str(kTextures[0]),
                                              "untexture " + str(kTextures[1]), "untexture " + str(kTextures[2]),
                                              "untexture " + str(kTextures[3]),
                                              "drop battle/cutin/sbn_mix00.bin"}));
}

TEST_F(SbnMixraid, DrawsPlayersBetweenItsLayersFrameByFrameAndEndsAtEighty) {
  KwlnTask* t = started();
  std::map<int32_t, std::vector<std::string>> frames;
  std::map<int32_t, std::vector<uint32_t>> colours;
  GuestAddress end = 0;
  int updates = 0;
  // Both pointers are taken now because the effect's own fields are zeroed during the run.
  KwlnTask* p2 = qz_guest_ptr<KwlnTask>(work(t)->player2);
  KwlnTask* p1 = qz_guest_ptr<KwlnTask>(work(t)->player1);
  // The limit of 100 keeps a broken effect from looping for good; the exact count is checked
  // afterwards.
  while (end != kKwlnTaskEnd && updates < 100) {
    gDraws.clear();
    // Runs before the 31st update, which brings the counter to -2 + 31 = 29, so frame 29 is the
    // first one without player 2.
    if (updates == 30) kwlnTaskDestroy(p2);  // player 2 ends by itself on frame 29
    end = h_sbnmixefcUpdateSbnEfcMixraidDrawTask(t);
    // Read after the update, so drawings are filed under the counter value that the update left
    // behind.
    const int32_t c = h_sbnmixefcGetSbnEfcMixraidFrame(t);
    for (const Draw& d : gDraws) {
      frames[c].push_back(d.what);
      // Player entries carry no colour or size. The rest are full-screen layers and must cover 640
      // by 448 from the origin.
      if (d.what.rfind("hide", 0) != 0 && d.what.rfind("draw", 0) != 0) {
        colours[c].push_back(d.colour);
        EXPECT_EQ((std::vector<uint32_t>{d.x, d.y, uint32_t(d.w), uint32_t(d.h)}),
                  (std::vector<uint32_t>{0, 0, 640, 448}));
      }
    }
    ++updates;
  }
  // From -2, 82 updates bring the counter to 80, and the last of them returns the end value.
  EXPECT_EQ(updates, 82);
  EXPECT_EQ(h_sbnmixefcGetSbnEfcMixraidFrame(t), 80);
  const std::vector<std::string> players = {"hide c41_1a01", "draw c41_1a01", "hide c41_2a01", "draw c41_2a01",
                                            "hide c41_1a00", "draw c41_1a00"};
  EXPECT_EQ(frames[-1], players);
  EXPECT_EQ(frames[6], (std::vector<std::string>{"rect", "hide c41_1a01", "draw c41_1a01", "hide c41_2a01",
                                                 "draw c41_2a01", "add picture", "hide c41_1a00", "draw c41_1a00"}));
  // The low byte is the opacity. The backing rectangle goes from 3 at frame 6 to 255 at frame 9
  // with its other bytes unchanged.
  EXPECT_EQ(colours[6], (std::vector<uint32_t>{0x0F395603, 0xFFFFFFFF}));
  EXPECT_EQ(colours[9], (std::vector<uint32_t>{0x0F3956FF, 0xFFFFFFFF}));
  // Losing player 2 removes just its own two steps; the layers and the other players keep their
  // order.
  EXPECT_EQ(frames[29], (std::vector<std::string>{"rect", "hide c41_1a01", "draw c41_1a01", "add picture",
                                                  "hide c41_1a00", "draw c41_1a00"}));
  EXPECT_EQ(work(t)->player2, 0u);
  EXPECT_EQ(frames[64], (std::vector<std::string>{"rect", "hide c41_1a01", "draw c41_1a01", "add picture",
                                                  "hide c41_1a00", "draw c41_1a00", "add picture", "add rect"}));
  EXPECT_EQ(colours[64], (std::vector<uint32_t>{0x0F3956FF, 0xFFFFFFFF, 0xFFFFFFEE, 0xFFFFFFE5}));
  // The second picture's opacity reaches 255 at frame 65, which is (65 - 50) * 17, then drops to
  // 16 and climbs by 17 again. The backing rectangle is gone by now, leaving three coloured layers
  // and two players.
  const uint32_t flash[] = {255, 16, 33, 50, 67};
  for (int c = 65; c <= 69; ++c) {
    EXPECT_EQ(colours[c], (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFF00 | flash[c - 65], 0xFFFFFFFF})) << c;
    EXPECT_EQ(frames[c].size(), 7u);
  }
  // Mirrors the rise below: 255 less the whole part of 25.5 per frame. Frame 71 gives 255 - 25 =
  // 230 and frame 73 gives 255 - 76 = 179.
  const uint32_t white[] = {255, 230, 204, 179, 153, 128, 102, 77, 51, 26};
  for (int c = 70; c <= 79; ++c) {
    EXPECT_EQ(frames[c], (std::vector<std::string>{"add rect"})) << c;
    EXPECT_EQ(colours[c], (std::vector<uint32_t>{0xFFFFFF00 | white[c - 70]})) << c;
  }
  // The whole part of 25.5 per frame since 55: frame 58 gives 76.5, cut to 76. The white rectangle
  // is drawn last, hence back().
  const uint32_t rise[] = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229};
  for (int c = 55; c <= 64; ++c) EXPECT_EQ(colours[c].back(), 0xFFFFFF00 | rise[c - 55]) << c;
  EXPECT_TRUE(frames[80].empty());
  EXPECT_EQ(work(t)->player0 | work(t)->player1, 0u);
  // The player has been told to end but is still there to be read.
  EXPECT_EQ(kwlnTaskGetState(p1), int(kKwlnTaskEnding));
  // Index 2 is the second picture, after the backing rectangle and the first picture. It is drawn
  // from frame 50 even though its opacity is 0 there.
  for (int c = 50; c < 64; ++c) EXPECT_EQ(colours[c][2], 0xFFFFFF00u | uint32_t((c - 50) * 17)) << c;
}

TEST_F(SbnMixraid, WordsBounceGrowAndFadeOnTheirOwnTimeline) {
  // Holds the console's float behaviour until the test ends, as the sizes and positions are worked
  // out in floats.
  QzpcEeFloatModeScope mode;
  KwlnTask* t = started();
  (void)t;
  struct Expect {
    int first;  // update of the first drawing
    int32_t size0, size1;
    uint32_t texture;
  };
  // The words enter three updates apart, and each ends larger than it began, from 125 to 158 for
  // the first.
  const Expect ex[5] = {{9, 125, 158, kTextures[2]}, {12, 119, 139, kTextures[2]}, {15, 107, 126, kTextures[2]},
                        {18, 97, 113, kTextures[3]}, {21, 58, 60, kTextures[3]}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i + 1);
    KwlnTask* word = kwlnTaskGetTaskByName(kWordNames[i]);
    ASSERT_NE(word, nullptr);
    const KwlnTaskUpdateFn update = kWordUpdates[i];
    std::vector<Draw> drawn;
    std::vector<int> at;
    GuestAddress r = 0;
    int u = 0;
    while (r != kKwlnTaskEnd && u < 80) {
      gDraws.clear();
      // Calls the word's update directly. The effect itself isn't updated here, which shows that
      // the words keep their own count.
      r = update(word);
      ++u;
      for (const Draw& d : gDraws) drawn.push_back(d), at.push_back(u);
    }
    EXPECT_EQ(u, 53);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(at.front(), ex[i].first);
    EXPECT_EQ(at.back(), 52);
    // One drawing per update with no gaps: the first word draws on updates 9 to 52, which makes
    // 44.
    EXPECT_EQ(int(drawn.size()), 52 - ex[i].first + 1);
    EXPECT_EQ(drawn.front().w, ex[i].size0);
    EXPECT_EQ(drawn.back().w, ex[i].size1);
    for (const Draw& d : drawn) {
      EXPECT_EQ(d.what, "picture");
      EXPECT_EQ(d.depth, 0.0f);
      EXPECT_EQ(d.texture, ex[i].texture);
      EXPECT_EQ(d.w, d.h);
    }
    // Step k of the fade is 255 less the whole part of 255 * k / 11. The first step gives 255 - 23
    // = 232 and the tenth 255 - 231 = 24; the drawing just before them is still at full opacity.
    const uint32_t fade[] = {232, 209, 186, 163, 140, 116, 93, 70, 47, 24};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(drawn[drawn.size() - 10 + size_t(k)].colour, 0xFFFFFF00u | fade[k]);
    EXPECT_EQ(drawn[drawn.size() - 11].colour, 0xFFFFFFFFu);
  }
}

TEST_F(SbnMixraid, WordPositionsFollowTheConsoleFloatRules) {
  QzpcEeFloatModeScope mode;
  started();
  // Positions by word and counter n, worked out from the console float rules.
  struct Case {
    int word;
    int32_t n;
    bool wide;
    uint32_t x, y;
  };
  // Positions are float bit patterns, so a rounding difference in the last bit fails. The first
  // word climbs from y = 20 to about -32.5, past the top of the screen. Widescreen moves the fifth
  // word 52 to the right and leaves its y alone.
  const Case cases[] = {
      {0, 6, false, 0x433E0000u, 0x41A00000u},   // 190, 20
      {0, 7, false, 0x433D8000u, 0x41900000u},   // 189.5, 18
      {0, 17, false, 0x4335CB4Bu, 0x41687879u},  // state 6
      {0, 39, false, 0x431B43C4u, 0xC18E9696u},  // last of state 6
      {0, 49, false, 0x430F34B5u, 0xC2021E1Eu},  // fading
      {1, 30, false, 0x4357F7BEu, 0x42A1EF7Cu},
      {2, 45, false, 0x439D2492u, 0x42F36DB7u},
      {3, 21, false, 0x43AF4000u, 0x43510000u},  // state 4: 350.5, 209
      {4, 27, false, 0x43D64000u, 0x438C8000u},  // state 5: 428.5, 281
      {4, 27, true, 0x43F04000u, 0x438C8000u},   // 480.5 with widescreen
      {4, 49, false, 0x43E10000u, 0x43979745u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.word + 1) + " " + std::to_string(c.n));
    gWide = c.wide;
    KwlnTask* word = kwlnTaskGetTaskByName(kWordNames[c.word]);
    auto* w = static_cast<MixWordWork*>(kwlnTaskGetWorkData(word));
    const KwlnTaskUpdateFn update = kWordUpdates[c.word];
    // Fresh from the start each time: lead-in, wait, then up to counter n.
    *w = MixWordWork{0, 0, 0, w->texture};
    gDraws.clear();
    // The counter lags three updates behind the calls, so n is reached after 3 + n of them. For n
    // = 6 that is the ninth update, the first word's first drawing.
    for (int u = 0; u < 3 + c.n; ++u) update(word);
    ASSERT_EQ(w->counter, c.n);
    ASSERT_FALSE(gDraws.empty());
    EXPECT_EQ(gDraws.back().x, c.x);
    EXPECT_EQ(gDraws.back().y, c.y);
  }
}

TEST_F(SbnMixraid, AWordWhoseEffectHasGoneEnds) {
  KwlnTask* t = started();
  KwlnTask* word = kwlnTaskGetTaskByName(kWordNames[0]);
  // Nine updates take the first word to its first drawing, proving that it was active before the
  // effect went away.
  for (int u = 0; u < 9; ++u) h_sbnmixefcUpdateMixWord1DrawTask(word);
  ASSERT_EQ(gDraws.size(), 1u);
  h_sbnmixefcDestroySbnEfcMixraidDrawTask(t);
  // Emptied after the destroy, so the final check covers just the word's last update, which must
  // end the task without drawing.
  gDraws.clear();
  EXPECT_EQ(h_sbnmixefcUpdateMixWord1DrawTask(word), kKwlnTaskEnd);
  EXPECT_TRUE(gDraws.empty());
}

}  // namespace
