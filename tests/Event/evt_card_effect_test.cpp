// The arcana card effect over the kernel's own tasks and the scene's own resource records, with
// recording stand-ins for the file requests, decodes, message windows, sounds, models, effects
// and 2D drawing: the course of each kind of change from load to end, the window arguments by
// rank, the card's timing, its drawing (turned, glowing, broken), the placement of its effects,
// the saving and restoring of the scene's models, the arcana lines and an early end.
#include "Event/evt_card_effect.h"

#include <bit>
#include <map>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "event_fixture.h"
#include "platform/runtime/trap.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"
#include "frame_bound.h"

namespace {

using namespace event_test;

// The log prints requests, decodes and models as decimal offsets from these bases, so a line such
// as "release 256" means the address kFiles + 0x100.
constexpr GuestAddress kFiles = 0x1C00000;     // fake requests, files and textures
constexpr GuestAddress kModels = 0x1C10000;    // fake model records
constexpr GuestAddress kTrees = 0x1C20000;     // fake effect trees

struct Card {
  std::vector<std::string> log;
  std::map<std::string, GuestAddress> requests;
  std::vector<std::string> missing;  // files the archive lacks
  bool windowBOpen = true;
  // At 0 window A reports done at once, without having been updated.
  int32_t windowADoneAfter = 0;  // updates of window A before it reports done
  int32_t windowAUpdates = 0;
  bool decodesDone = true;
  int32_t rank = 3, arcana = 7;
  bool widescreen = false;
  bool camera = true;
  bool helper = true;
  std::map<GuestAddress, float> speeds;
  std::map<GuestAddress, uint8_t> treeAlpha;
  struct Draw {
    std::string what;
    float x, y, w, h, depth, angle;
    GuestAddress texture;
    uint8_t rgba[4];
    float corners[4][2];
  };
  std::vector<Draw> draws;
  int frame = 0;
};
Card& card() {
  static Card c;
  return c;
}
void log(const std::string& s) { card().log.push_back(s); }
std::string str(int32_t v) { return std::to_string(v); }

// The work exists only once the task has been created, so a window used before this is set is
// logged as "?". Tests that build their own work set it by hand.
CardEffectWork* gWork = nullptr;  // the work of the effect under test, for naming windows
std::string window_name(const uint32_t* w) {
  if (gWork && w == gWork->windowA) return "A";
  if (gWork && w == gWork->windowB) return "B";
  return "?";
}

// The table starts from the effect's own calls, and only the entries assigned below are replaced;
// an entry left out here keeps its real function.
EvtCardEffectCalls stand_ins() {
  EvtCardEffectCalls c = evtCardEffectOwnCalls();
  c.request = [](const char* path, int32_t mode) {
    log(std::string("request ") + path + " " + str(mode));
    // The lookup inserts the path before the size is read, so the first path gets kFiles + 0x100,
    // the second kFiles + 0x200, and a repeated path gets its old address again.
    auto& r = card().requests[path];
    if (!r) r = kFiles + 0x100 * GuestAddress(card().requests.size());
    return qz_guest_ptr<HCdvdRequest>(r);
  };
  c.is_loaded = [](HCdvdRequest*) { return 1; };
  c.release = [](HCdvdRequest* r) { return log("release " + str(int32_t(qz_h2g(r) - kFiles))), 0; };
  c.find = [](const char* path, uint32_t* size) -> void* {
    for (const auto& m : card().missing)
      if (m == path) return nullptr;
    *size = 64;
    // Found files share the map with the requests under a "file " prefix, so a file and a request
    // of the same path get different addresses.
    auto& r = card().requests[std::string("file ") + path];
    if (!r) r = kFiles + 0x100 * GuestAddress(card().requests.size());
    return qz_g2h(r);
  };
  c.decode = [](const char* name, const char*, int32_t) {
    log(std::string("decode ") + name);
    return GuestAddress(kFiles + 0x8000 + 0x10 * GuestAddress(card().requests.size()));
  };
  // A finished decode gives a texture address 0x4000 above its request. An unfinished one gives
  // status 0 and no texture, which keeps the effect waiting.
  c.take_decode = [](GuestAddress request, int32_t* status) {
    *status = card().decodesDone ? 1 : 0;
    return card().decodesDone ? request + 0x4000 : 0;
  };
  c.texture_destroy = [](void* t) { return log("texture destroyed"), (void)t, 0; };
  c.free_later = [](GuestAddress decode, HCdvdRequest* r) -> KwlnTask* {
    log("free later " + str(int32_t(decode - kFiles)) + " " + str(int32_t(qz_h2g(r) - kFiles)));
    return nullptr;
  };
  c.window_open0 = [](uint32_t* w, void*) { return log("open0 " + window_name(w)), 0; };
  c.window_open1 = [](uint32_t* w, void*) { return log("open1 " + window_name(w)), 0; };
  c.window_close = [](uint32_t* w) { log("close " + window_name(w)); };
  // Only window B follows the switch; any other window counts as open.
  c.window_is_open = [](uint32_t* w) { return window_name(w) == "B" ? (card().windowBOpen ? 1 : 0) : 1; };
  c.window_request = [](uint32_t* w, int32_t m, int32_t choice, int32_t flag) {
    log("message " + window_name(w) + " " + str(m) + " " + str(choice) + " " + str(flag));
  };
  c.window_update = [](uint32_t* w) {
    if (window_name(w) == "A") ++card().windowAUpdates;
  };
  // Window A is done once its counted updates reach windowADoneAfter; with 3 there, the third
  // update is the one that makes it done. Other windows are done at once.
  c.window_done = [](uint32_t* w) {
    return window_name(w) == "A" ? (card().windowAUpdates >= card().windowADoneAfter ? 1 : 0) : 1;
  };
  c.window_reset = [](uint32_t* w) { log("reset " + window_name(w)); };
  c.arg_number = [](uint32_t* w, int32_t s, int32_t n) { log("arg " + window_name(w) + str(s) + " number " + str(n)); };
  c.arg_link_title = [](uint32_t* w, int32_t s, int32_t l) { log("arg " + window_name(w) + str(s) + " title " + str(l)); };
  c.arg_arcana_name = [](uint32_t* w, int32_t s, int32_t l) { log("arg " + window_name(w) + str(s) + " arcana " + str(l)); };
  c.arg_rank_title = [](uint32_t* w, int32_t s, int32_t l, int32_t r) {
    log("arg " + window_name(w) + str(s) + " rank title " + str(l) + " " + str(r));
  };
  c.arg_ultimate = [](uint32_t* w, int32_t s, int32_t l) { log("arg " + window_name(w) + str(s) + " ultimate " + str(l)); };
  c.link_rank = [](int32_t) { return card().rank; };
  c.link_arcana = [](int32_t) { return card().arcana; };
  c.bgm_state = [] { return 0xFFFF; };
  c.play_cue = [](int32_t cue) { log("cue " + str(cue)); };
  c.stop_bgm = [] { log("stop bgm"); };
  // The four numbers are joined without spaces, so "sound 1024" in the expected courses means the
  // arguments 1, 0, 2 and 4. It has nothing to do with the default resource number 1024 of
  // start().
  c.sound_cue = [](int32_t a, int32_t b, int32_t s, int32_t n) {
    log("sound " + str(a) + str(b) + str(s) + str(n));
  };
  c.voice = [](int32_t, int32_t clip, int32_t channel) { log("voice " + str(clip) + " " + str(channel)); };
  // The event frame counter as its unit defines it.
  c.wait_set = [](int32_t* w, int32_t n) { w[0] = 0, w[1] = n; };
  c.wait_step = [](int32_t* w) {
    if (w[0] >= w[1]) return 1;
    ++w[0];
    return 0;
  };
  c.model_speed = [](GuestAddress m) { return card().speeds[m]; };
  // The speed is logged in tenths as a whole number, so 1.5 appears as 15 and 0.5 as 5.
  c.set_speed = [](void* m, int32_t slot, float s) {
    log("speed " + str(int32_t(qz_h2g(m) - kModels)) + " " + str(slot) + " " + str(int32_t(s * 10)));
  };
  c.create_effect = [](uint32_t index, const void*, int32_t mode) {
    SceneRes* r = MT_Scene_GetRes((uint32_t(kResEffect) << 10) | index);
    if (!r) r = resrcMngCreateRes(qz_guest_ptr<ResrcManager>(qz_guest_ptr<SceneInfo>(kSceneRecord)->manager),
                                    (uint32_t(kResEffect) << 10) | index);
    const GuestAddress tree = kTrees + 0x10 * index;
    res_word(r, scene_res::kEffectTree) = tree;
    // A new tree starts with an alpha that is not 0, so a test can tell that the effect itself
    // cleared the glow.
    card().treeAlpha[tree] = 0xEE;
    log("effect " + str(int32_t(index) - 250) + " mode " + str(mode));
    return uint32_t(r->resID);
  };
  c.destroy_res = [](uint32_t id) { log("destroy effect " + str(int32_t(id & 0x3FF) - 250)); };
  c.set_active_id = [](uint32_t id, int32_t on) { return log("active " + str(int32_t(id & 0x3FF) - 250) + " " + str(on)), 1; };
  c.set_placement = [](uint32_t id, const float* p, const float* r) {
    log("place " + str(int32_t(id & 0x3FF) - 250) + " at " + str(int32_t(p[0])) + " " + str(int32_t(p[1])) + " " +
        str(int32_t(p[2])) + " turned " + str(int32_t(r[0])) + " " + str(int32_t(r[1])) + " " + str(int32_t(r[2])));
  };
  // The position of -1 is a marker. An effect placed in front of the camera must take its position
  // from elsewhere, so -1 must not show up in a "place" line; the rotation 1 2 3 must.
  c.to_placement = [](const SgMatrix*, float* r, float* p) { r[0] = 1, r[1] = 2, r[2] = 3, p[0] = p[1] = p[2] = -1; };
  c.camera_matrix = []() -> const SgMatrix* {
    static SgMatrix m{};
    m.right = {1, 0, 0};
    m.up = {0, 1, 0};
    m.at = {0, 0, 2};  // not of unit length: the placement normalises it
    m.pos = {10, 20, 30};
    return card().camera ? &m : nullptr;
  };
  // The height carries the helper's number, so a logged height of 202 shows that helper point 2
  // was asked for.
  c.helper_position = [](GuestAddress, uint16_t helper, float* out) {
    if (!card().helper) return 0;
    out[0] = 100, out[1] = 200 + helper, out[2] = 300;
    return 1;
  };
  c.model_matrix = [](void*) {
    static SgMatrix m{};
    m.pos = {5, 6, 7};
    return &m;
  };
  c.get_colour = [](void* tree, uint8_t* rgba) {
    rgba[0] = rgba[1] = rgba[2] = 9, rgba[3] = card().treeAlpha[qz_h2g(tree)];
    return 0u;
  };
  c.set_colour = [](void* tree, const uint8_t* rgba) { card().treeAlpha[qz_h2g(tree)] = rgba[3]; };
  c.widescreen = [] { return card().widescreen ? 1 : 0; };
  c.rect = [](float depth, const float* p, const float* s, const uint8_t* rgba) {
    Card::Draw d{"rect", p[0], p[1], s[0], s[1], depth, 0, 0, {rgba[0], rgba[1], rgba[2], rgba[3]}, {}};
    card().draws.push_back(d);
  };
  c.textured_rect = [](const float* p, const float* s, const float* tl, const float* br, GuestAddress t,
                       const uint8_t* rgba, float depth, float angle, int32_t blend) {
    // These checks run on each card or glow drawn as a rectangle, whatever the test is about.
    // 0.640625 is 164 / 256, and 164 is the height the card is drawn at.
    EXPECT_EQ(tl[0], 0.0f); EXPECT_EQ(tl[1], 0.0f); EXPECT_EQ(br[0], 1.0f); EXPECT_EQ(br[1], 0.640625f);
    EXPECT_EQ(blend, 0);
    Card::Draw d{"card", p[0], p[1], s[0], s[1], depth, angle, t, {rgba[0], rgba[1], rgba[2], rgba[3]}, {}};
    card().draws.push_back(d);
  };
  // A quad has no single position or size, so those fields stay 0 and the four corners are copied
  // instead. They have to be copied, as the caller's array need not outlive the call.
  c.textured_quad = [](const float (*corners)[2], const float (*)[2], GuestAddress t, const uint8_t* rgba, float depth) {
    Card::Draw d{"half", 0, 0, 0, 0, depth, 0, t, {rgba[0], rgba[1], rgba[2], rgba[3]}, {}};
    std::memcpy(d.corners, corners, sizeof d.corners);
    card().draws.push_back(d);
  };
  return c;
}

class CardEffect : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
    std::memset(qz_g2h(kwln::kWorkPads), 0, kwln::kPadArraySize);
    H_Malloc_Init(qz_g2h(0x1800000), 640 * 1024);  // the game heap of the task records
    // The frame counts stated in the tests below hold for this value.
    qz_dt_ticks = 1;
    card() = Card{};
    calls_ = stand_ins();
    evtCardEffectUseCalls(&calls_);
    // Effects and models are real scene records, so the scene needs its resource manager before a
    // test can make one.
    with_resource_manager();
    gWork = nullptr;
  }
  void TearDown() override {
    evtCardEffectUseCalls(nullptr);
    gWork = nullptr;
    EventTest::TearDown();
  }
  // The defaults are link 4 and resource 1024, which is type 1 with index 0. The expected lines
  // that contain a link number, such as "arcana 4", come from here.
  KwlnTask* start(int32_t kind, int32_t link = 4, int32_t resource = 1024) {
    KwlnTask* t = evtCardEffectCreateTask(nullptr, link, kind, resource);
    EXPECT_NE(t, nullptr);
    gWork = static_cast<CardEffectWork*>(kwlnTaskGetWorkData(t));
    return t;
  }
  // Frames until the task is gone (at most `limit`); the number of frames.
  static int run(KwlnTask* t, int limit = 2000) {
    testing::internal::CaptureStdout();  // the placement's debug lines
    int frames = -1;
    for (card().frame = 1; card().frame <= limit; ++card().frame) {
      kwlnTaskMain();
      if (!kwlnTaskExists(t)) {
        frames = card().frame;
        break;
      }
    }
    testing::internal::GetCapturedStdout();
    return frames;
  }
  static void frame() {
    testing::internal::CaptureStdout();
    kwlnTaskMain();
    testing::internal::GetCapturedStdout();
  }
  // Only the lines of the log that begin with one of the prefixes.
  static std::vector<std::string> only(std::initializer_list<std::string> prefixes) {
    std::vector<std::string> out;
    for (const auto& l : card().log)
      for (const auto& p : prefixes)
        if (l.rfind(p, 0) == 0) {
          out.push_back(l);
          break;
        }
    return out;
  }
  EvtCardEffectCalls calls_{};
};

using Lines = std::vector<std::string>;

TEST_F(CardEffect, TheTaskHoldsItsArgumentsAndLoadsTheArchiveFirst) {
  KwlnTask* t = start(kCardRankUp, 0x10005, 0x10C00);
  EXPECT_STREQ(t->name, "Card Effect");
  EXPECT_EQ(t->priority, kCardEffectPriority);
  // Only the low 16 bits are kept: 0x10005 becomes 5, and 0x10C00 becomes 0xC00 below.
  EXPECT_EQ(gWork->link, 5);  // 16-bit values
  EXPECT_EQ(gWork->kind, 1u);
  EXPECT_EQ(gWork->protagonist, 0xC00);
  frame();
  EXPECT_EQ(card().log, Lines{"request event/sys/cardeff.pak 1"});
  kwlnTaskDestroy(t);
}

// The course of each kind: what is heard, placed and shown, in order, and what the end gives back.
TEST_F(CardEffect, EachKindRunsItsOwnCourseToTheEndAndReleasesEverything) {
  // A course holds just the log lines with the prefixes compared below, in order. Waits, fades and
  // placements do not appear in it, so a change in their length alone does not fail this test.
  struct Case {
    int32_t kind, rank;
    Lines course;
  };
  // The closing message of window A tells the outcomes apart: 2 for formed, 3 for a rank up, 4 for
  // a rank up to 10, 5 for reversed and 6 for broken. Rank 10 also changes the opening cue from 86
  // to 46 and gives window B four lines instead of two.
  const Case cases[] = {
      {kCardFormed, 1,
       {"cue 86", "message A 0 -1 -1", "effect 5 mode 1", "sound 1024", "voice 501 4", "effect 0 mode 1",
        "effect 6 mode 1", "voice 176 3", "effect 1 mode 1", "message B 1 -1 -1", "voice 501 4", "effect 2 mode 1",
        "effect 4 mode 0", "voice 3 3", "message A 2 -1 -1", "stop bgm"}},
      {kCardRankUp, 4,
       {"cue 86", "message A 0 -1 -1", "effect 5 mode 1", "sound 1024", "voice 501 4", "effect 0 mode 1",
        "effect 6 mode 1", "message B 2 -1 -1", "message B 3 -1 -1", "voice 501 4", "effect 2 mode 1",
        "effect 4 mode 0", "voice 3 3", "message A 3 -1 -1", "stop bgm"}},
      {kCardRankUp, 10,
       {"cue 46", "message A 0 -1 -1", "effect 5 mode 1", "sound 1024", "voice 501 4", "effect 0 mode 1",
        "effect 6 mode 1", "message B 4 -1 -1", "message B 5 -1 -1", "message B 14 -1 -1", "message B 15 -1 -1",
        "voice 501 4", "effect 2 mode 1", "effect 4 mode 0", "voice 3 3", "message A 4 -1 -1", "stop bgm"}},
      {kCardReversed, 4,
       {"cue 39", "effect 5 mode 1", "sound 1024", "voice 501 4", "effect 0 mode 1", "effect 6 mode 1",
        "voice 502 3", "message A 5 -1 -1", "stop bgm"}},
      {kCardBroken, 4,
       {"cue 39", "effect 5 mode 1", "sound 1024", "voice 501 4", "effect 0 mode 1", "effect 6 mode 1",
        "voice 504 3", "effect 3 mode 1", "message A 6 -1 -1", "stop bgm"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("kind " + str(k.kind) + " rank " + str(k.rank));
    // Each case starts from fresh memory, scene and log. The rank has to be set after this call,
    // because SetUp replaces the record that holds it.
    SetUp();
    card().rank = k.rank;
    KwlnTask* t = start(k.kind);
    EXPECT_GT(run(t), 0);
    EXPECT_EQ(only({"cue", "message", "effect", "sound", "voice", "stop"}), k.course);
    // Requests: the archive, the back, then the face of the link's arcana.
    EXPECT_EQ(only({"request", "decode"}),
              (Lines{"request event/sys/cardeff.pak 1", "request event/sys/arc_back.tmx 0",
                     "decode event/sys/arc_back.tmx", "request event/sys/arc_c007.tmx 0",
                     "decode event/sys/arc_c007.tmx"}));
    // The end: both textures, every effect made, the three requests, both windows.
    const size_t effects = only({"effect"}).size();
    EXPECT_EQ(only({"texture destroyed"}).size(), 2u);
    EXPECT_EQ(only({"destroy effect"}).size(), effects);
    EXPECT_EQ(only({"release"}).size(), 3u);
    EXPECT_EQ(only({"close"}), (Lines{"close A", "close B"}));
    TearDown();
  }
}

// The title of the rank itself appears from rank 1, and the title of the rank below is absent at
// rank 1: rank 7 gives titles 7 and 6, rank 1 gives title 1 alone. Ranks of 0 or less give
// neither, but their number is still passed.
TEST_F(CardEffect, WindowATakesTheTitlesOfTheRankAndTheRankBelow) {
  struct Case {
    int32_t rank;
    Lines titles;
  };
  const Case cases[] = {
      {0, {"arg A0 arcana 4", "arg A2 title 4", "arg A5 number 0"}},
      {1, {"arg A0 arcana 4", "arg A2 title 4", "arg A4 rank title 4 1", "arg A5 number 1"}},
      {7, {"arg A0 arcana 4", "arg A2 title 4", "arg A4 rank title 4 7", "arg A3 rank title 4 6", "arg A5 number 7"}},
      {0x1FF, {"arg A0 arcana 4", "arg A2 title 4", "arg A5 number -1"}},  // a signed 8-bit rank
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("rank " + str(k.rank));
    card() = Card{};
    card().rank = k.rank;
    KwlnTask* t = start(kCardFormed);
    // The first frame requests the archive; by the end of the second the arguments of both windows
    // have been set.
    frame(), frame();
    EXPECT_EQ(only({"arg A"}), k.titles);
    EXPECT_EQ(only({"arg B"}), (Lines{"arg B0 arcana 4", "arg B1 ultimate 4"}));
    kwlnTaskDestroy(t);
  }
}

// Frame by frame: the dim reaches 128 in 32 frames, the card's alpha 255 in 85 frames, the glow
// behind the card always at half the card's alpha, and the dim goes back in steps of 2.
TEST_F(CardEffect, TheDimTheCardAlphaAndTheGlowFollowTheirFrameSteps) {
  KwlnTask* t = start(kCardReversed);
  std::vector<int32_t> dims, alphas;
  bool glowFollows = true;
  for (int f = 0; f < 2000 && kwlnTaskExists(t); ++f) {
    // The state is read before the frame, since the frame may move it on: the values recorded
    // below belong to the state that ran, not to the one that follows.
    const int32_t state = gWork->presentationState;
    frame();
    // The work belongs to the task, so it must not be read once the task is gone.
    if (!kwlnTaskExists(t)) break;
    // State 11 brings the dim up and state 31 takes it down, and both go into one list in the
    // order they run.
    if (state == 11 || state == 31) dims.push_back(gWork->dim);
    // The frame that leaves state 14 is not recorded, nor are frames with alpha 0. That leaves the
    // 85 steps from 3 to 255.
    if (state == 14 && gWork->presentationState == 14 && gWork->cardAlpha) alphas.push_back(gWork->cardAlpha);
    if (gWork->effectRes[6]) {
      // The glow is effect slot 6, so its resource index is 250 + 6 = 256.
      const GuestAddress tree = kTrees + 0x10 * 256;
      // The half is a whole-number division: a card alpha of 255 goes with a glow alpha of 127.
      glowFollows = glowFollows && card().treeAlpha[tree] == gWork->cardAlpha / 2;
    }
  }
  ASSERT_GE(dims.size(), 33u);
  // Four a frame: 32 * 4 = 128, and one frame earlier 31 * 4 = 124.
  EXPECT_EQ(dims[31], 128);
  EXPECT_EQ(dims[30], 124);
  EXPECT_EQ(dims[32], 128);  // held there
  EXPECT_EQ(dims[33], 126);  // then back by 2
  EXPECT_EQ(dims.back(), 0);
  ASSERT_EQ(alphas.size(), 85u);  // 3 a frame; the 86th frame clamps and moves on
  EXPECT_EQ(alphas.front(), 3);
  EXPECT_EQ(alphas.back(), 255);
  EXPECT_TRUE(glowFollows);
}

TEST_F(CardEffect, ReversalTurnsTheCardRedAndUpsideDownBeforeTheWaitStarts) {
  KwlnTask* t = start(kCardReversed);
  // The task's existence is tested first, so the work is not read after the task has ended.
  ASSERT_GE(test_support::frames_until([&] { return !kwlnTaskExists(t) || gWork->presentationState == 21; },
                                       [] { frame(); }, 200, "the reversal's colour state"),
            0);
  const int frames = test_support::frames_until(
      [] { return gWork->presentationState != 21; },
      [] {
        frame();
        // While green is still above 159 the card must not have started to turn. This is checked
        // after each frame, because the end values alone would not show a turn that began too
        // early.
        if (gWork->colour[1] > 159) {
          EXPECT_EQ(gWork->rotation, 0.0f);
        }
      },
      200, "the reversal's colour state ends");
  // Green falls 255 -> 14 in 40 frames; the rotation starts when green is 159 or less (frame 17)
  // and reaches 180 fifteen frames later, so green's floor decides the end.
  EXPECT_EQ(frames, 40);
  EXPECT_EQ(gWork->colour[0], 255);
  EXPECT_EQ(gWork->colour[1], 14);
  EXPECT_EQ(gWork->colour[2], 14);
  EXPECT_EQ(gWork->rotation, 180.0f);
  kwlnTaskDestroy(t);
}

// ---- Drawing ----

class CardDraw : public CardEffect {
 protected:
  void SetUp() override {
    CardEffect::SetUp();
    wp_ = static_cast<CardEffectWork*>(sg_calloc(1, sizeof(CardEffectWork), 0));  // task work lies in guest memory
    wp_->drawEnabled = 1;
    // The two texture values are plain markers: entry 0 is the back and entry 1 the face, and the
    // tests tell the sides apart by them.
    wp_->textures[0] = 0xB0C0;
    wp_->textures[1] = 0xFACE;
    wp_->colour[0] = 255, wp_->colour[1] = 200, wp_->colour[2] = 100;
    wp_->cardAlpha = 77;
    wp_->dim = 64;
    wp_->rotation = 12.0f;
    task_ = kwlnTaskCreate(nullptr, "CardEff DrawProc", kCardDrawPriority, evtMessageUpdateCardEffDrawProcTask,
                           nullptr, wp_);
    // Bytes at the address once chosen for the glow's colour word, inside the executable's data:
    // the glow must not take them.
    const uint8_t unrelated[4] = {10, 20, 30, 99};
    std::memcpy(qz_g2h(0x6A7F20), unrelated, 4);
  }
  void TearDown() override {
    // The task goes before the work it was created with, and both go before the base fixture takes
    // down the state they rely on.
    kwlnTaskDestroy(task_);
    sg_free(wp_);
    CardEffect::TearDown();
  }
  void draw() {
    // Emptying the list ends the life of references into it, so a test must finish with a recorded
    // draw before it calls this again.
    card().draws.clear();
    evtMessageUpdateCardEffDrawProcTask(task_);
  }
  CardEffectWork* wp_ = nullptr;
  KwlnTask* task_ = nullptr;
};

TEST_F(CardDraw, NothingIsDrawnBeforeTheTexturesAreReady) {
  // The dim is held back as well, not just the card, so the list stays empty.
  wp_->drawEnabled = 0;
  draw();
  EXPECT_TRUE(card().draws.empty());
}

// The width is compared by its bits where it is known exactly: 0x42FE0000 is 127.0 and 0x42BE0000
// is 95.0. At 90 degrees the bits must all be 0, which neither a tiny remainder nor a negative
// zero would pass.
TEST_F(CardDraw, TheTurnedCardShowsTheBackBelowNinetyAndTheFaceFromNinety) {
  struct Case {
    float turn;
    bool wide;
    uint32_t widthBits;
    GuestAddress texture;
  };
  const Case cases[] = {
      {0.0f, false, 0x42FE0000u, 0xB0C0},    // 127: full back
      {89.99f, false, 0, 0xB0C0},            // a sliver of the back (checked > 0 below)
      {90.0f, false, 0x00000000u, 0xFACE},   // the face starts at width 0
      {180.0f, false, 0x42FE0000u, 0xFACE},  // full face
      {180.0f, true, 0x42BE0000u, 0xFACE},   // 95 in widescreen
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.turn);
    wp_->turn = k.turn;
    card().widescreen = k.wide;
    draw();
    // The dim comes first and the card second. There is no third draw, because the pulse frame is
    // 0 here.
    ASSERT_EQ(card().draws.size(), 2u);
    const Card::Draw& dim = card().draws[0];
    EXPECT_EQ(dim.what, "rect");
    EXPECT_EQ(dim.depth, 100.0f);
    EXPECT_EQ(dim.w, 640.0f); EXPECT_EQ(dim.h, 448.0f); EXPECT_EQ(dim.x, 0.0f);
    EXPECT_EQ(dim.rgba[0] | dim.rgba[1] | dim.rgba[2], 0); EXPECT_EQ(dim.rgba[3], 64);
    const Card::Draw& c = card().draws[1];
    // Zero bits stand for two things in the table: an exact width of 0 at 90 degrees, and "check
    // the range only" at 89.99. The turn decides which is meant.
    if (k.widthBits || k.turn == 90.0f) {
      EXPECT_EQ(std::bit_cast<uint32_t>(c.w), k.widthBits);
    } else {
      EXPECT_GT(c.w, 0.0f);
      EXPECT_LT(c.w, 1.0f);
    }
    // The card stays centred on x = 320 as it narrows: a width of 127 starts at 256.5 and a width
    // of 95 at 272.5.
    EXPECT_EQ(c.x, qzpc_ee_sub(320.0f, c.w * 0.5f));  // console subtraction
    EXPECT_EQ(c.y, 96.0f); EXPECT_EQ(c.h, 164.0f); EXPECT_EQ(c.depth, 5.0f); EXPECT_EQ(c.angle, 12.0f);
    EXPECT_EQ(c.texture, k.texture);
    EXPECT_EQ((std::vector<int>{c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]}), (std::vector<int>{255, 200, 100, 77}));
  }
}

TEST_F(CardDraw, TheGlowPulseRunsFiftyFiveFramesAndAStoppedPulseEndsOnlyAtTheCycleBoundary) {
  wp_->turn = 180.0f;
  wp_->pulseFrame = 1;
  // The call moves the frame from 1 to 2 but draws with the phase stored before it, which is 0.
  // The new phase is stored for the next draw.
  draw();  // frame 2, with the phase 0 of the start
  ASSERT_EQ(card().draws.size(), 3u);
  const Card::Draw& g = card().draws[2];
  EXPECT_EQ(g.texture, 0xFACEu);
  EXPECT_EQ(g.depth, 4.0f);
  EXPECT_EQ(g.w, 127.0f); EXPECT_EQ(g.h, 164.0f); EXPECT_EQ(g.y, 96.0f);  // sin 0: the card's own size
  EXPECT_EQ((std::vector<int>{g.rgba[0], g.rgba[1], g.rgba[2], g.rgba[3]}), (std::vector<int>{255, 255, 255, 128}))
      << "the glow's colour word has no known place: white, with the pulse's alpha";
  EXPECT_TRUE(qzpc_unknown_place_noted("the arcana card's glow colour"));
  // The step is 90 / 55 for each frame, so frame 2 stores about 3.27, and 55 such steps make 90.
  EXPECT_EQ(std::bit_cast<uint32_t>(wp_->pulsePhase), std::bit_cast<uint32_t>(2.0f * 1.6363636f));
  wp_->pulseStop = 1;  // stopped mid-cycle: it still runs to frame 55
  int glows = 1;
  for (int f = 0; f < 100; ++f) {
    draw();
    if (card().draws.size() == 3) ++glows;
    else break;
  }
  // The draw above counts frame 2 and the loop adds the 53 frames from 3 to 55. The next call
  // finds the stop at the end of the cycle, draws no glow and sets the frame to 0, which ends the
  // loop.
  EXPECT_EQ(glows, 54);  // frames 2 to 55
  EXPECT_EQ(wp_->pulseFrame, 0);
  draw();
  EXPECT_EQ(card().draws.size(), 2u);  // off from then on
  // Without the stop the pulse starts again at frame 1.
  wp_->pulseStop = 0;
  wp_->pulseFrame = 55;
  draw();
  EXPECT_EQ(wp_->pulseFrame, 1);
  EXPECT_EQ(card().draws.size(), 3u);
}

TEST_F(CardDraw, TheBrokenCardIsTwoHalvesThatDriftAHundredPixelsApart) {
  // At 180 the halves have reached their full offset of 100.
  wp_->breakProgress = 180;
  card().widescreen = true;  // the halves keep their width
  draw();
  ASSERT_EQ(card().draws.size(), 3u);
  const Card::Draw& up = card().draws[1];
  const Card::Draw& low = card().draws[2];
  EXPECT_EQ(up.what, "half"); EXPECT_EQ(low.what, "half");
  EXPECT_EQ(up.depth, 10.0f); EXPECT_EQ(low.depth, 9.0f);
  EXPECT_EQ(up.texture, 0xFACEu); EXPECT_EQ(up.rgba[3], 77);
  // Offset 100 along (127, -130) / |(127, -130)|: 69.88 right and 71.53 up.
  EXPECT_NEAR(up.corners[0][0], 256.5 + 69.880, 0.01);
  EXPECT_NEAR(up.corners[0][1], 96.0 - 71.531, 0.01);
  EXPECT_NEAR(up.corners[3][0], 383.5 + 69.880, 0.01);
  EXPECT_NEAR(up.corners[3][1], 113.0 - 71.531, 0.01);
  EXPECT_NEAR(low.corners[0][0], 256.5 - 69.880, 0.01);
  EXPECT_NEAR(low.corners[2][1], 260.0 + 71.531, 0.01);
  // At the start of the break the halves still meet along the cut.
  wp_->breakProgress = 1;
  draw();
  EXPECT_NEAR(card().draws[1].corners[2][1], card().draws[2].corners[0][1], 0.02);
}

// ---- Effects and models ----

TEST_F(CardEffect, EffectsSit800InFrontOfTheCameraAndBelowTheLineOfSight) {
  CardEffectWork w{};
  // Any value other than 0 counts as a loaded file here, so all slots may share one address.
  for (auto& f : w.effectFiles) f = kFiles;
  gWork = &w;
  testing::internal::CaptureStdout();
  FUN_003a05b0(&w, 3);
  FUN_003a05b0(&w, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  // The camera stands at 10 20 30 and looks along z. Slot 3 lies 85 below it, 20 - 85 = -65, and
  // slot 1 lies 240 below, 20 - 240 = -220. Both are at z = 30 + 800 = 830; without normalising
  // the direction of length 2, z would be 1630.
  EXPECT_EQ(only({"place", "active"}), (Lines{"place 3 at 10 -65 830 turned 1 2 3", "active 3 1",
                                              "place 1 at 10 -220 830 turned 1 2 3", "active 1 1"}));
  EXPECT_NE(out.find("cp =10.000000 20.000000 30.000000  sp= 10.000000 -65.000000 830.000000 d =0.000000 "
                     "-85.000000 800.000000\n"),
            std::string::npos);
  EXPECT_EQ(w.effectRes[3], (6u << 10) | 253u);
  // The glow starts clear; a slot without its file makes nothing.
  testing::internal::CaptureStdout();
  FUN_003a05b0(&w, 6);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(card().treeAlpha[kTrees + 0x10 * 256], 0);
  w.effectFiles[2] = 0;
  card().log.clear();
  FUN_003a05b0(&w, 2);
  EXPECT_TRUE(card().log.empty());
  EXPECT_EQ(w.effectRes[2], 0);
}

TEST_F(CardEffect, TheProtagonistEffectStandsAtTheHelperAboveTheModelOrAtTheOrigin) {
  CardEffectWork w{};
  for (auto& f : w.effectFiles) f = kFiles;
  SceneRes* hero = make_res(kResModelChar, 0);
  res_word(hero, scene_res::kModelCharNpc) = kModels;
  SceneRes* light = make_res(kResLightChar, 1);
  evtMessageAttachSceneEffect(&w, 4, hero->resID);  // helper point 2
  card().helper = false;
  evtMessageAttachSceneEffect(&w, 4, hero->resID);  // matrix position raised by 175
  evtMessageAttachSceneEffect(&w, 4, light->resID);  // any other type: the origin
  // The second line is the model matrix's position 5 6 7 with 175 added to the height, 6 + 175 =
  // 181. None of the three takes a rotation from the model.
  EXPECT_EQ(only({"place"}), (Lines{"place 4 at 100 202 300 turned 0 0 0", "place 4 at 5 181 7 turned 0 0 0",
                                    "place 4 at 0 0 0 turned 0 0 0"}));
  card().log.clear();
  evtMessageAttachSceneEffect(&w, 4, (1u << 10) | 9u);  // no such model: made, neither placed nor active
  EXPECT_EQ(only({"effect", "place", "active"}), (Lines{"effect 4 mode 0"}));
}

TEST_F(CardEffect, SceneModelsAreSavedFrozenAndRestoredInListOrder) {
  // This work later serves a real task, so it is allocated in guest memory instead of on the
  // stack.
  CardEffectWork& w = *static_cast<CardEffectWork*>(sg_calloc(1, sizeof(CardEffectWork), 0));
  evtMessageSaveSceneModelStates(&w);  // no models: nothing saved
  EXPECT_EQ(w.savedModelCount, 0);
  EXPECT_EQ(w.savedModels, 0u);
  SceneRes* npc = make_res(kResModelNpc, 0);
  SceneRes* hero = make_res(kResModelChar, 0);
  res_word(npc, scene_res::kModelCharNpc) = kModels + 0x10;
  res_word(hero, scene_res::kModelCharNpc) = kModels + 0x20;
  hero->flags |= kResFlagHeld;  // enabled; the npc is not
  card().speeds[kModels + 0x10] = 0.5f;
  card().speeds[kModels + 0x20] = 1.5f;
  evtMessageSaveSceneModelStates(&w);
  ASSERT_EQ(w.savedModelCount, 2);
  const auto* saved = qz_guest_ptr<CardSavedModel>(w.savedModels);
  // The npc was made first but is saved second: the order is that of the resource lists, not that
  // of creation.
  EXPECT_EQ(saved[0].resource, qz_h2g(hero));  // list 1 first
  EXPECT_EQ(saved[0].enabled, 1u);
  EXPECT_EQ(saved[0].speed, 1.5f);
  EXPECT_EQ(saved[1].resource, qz_h2g(npc));
  EXPECT_EQ(saved[1].enabled, 0u);
  evtMessageFreezeSceneModels();
  // Freezing sets both speeds to 0 and also turns on the npc that was off, which is why the saved
  // enabled state is needed to undo it.
  EXPECT_EQ(only({"speed"}), (Lines{"speed 32 0 0", "speed 16 0 0"}));
  EXPECT_TRUE(hero->flags & kResFlagHeld);
  EXPECT_TRUE(npc->flags & kResFlagHeld);
  // The presentation's restore: the npc disabled again, both speeds given back.
  card().log.clear();
  // One step before the end of the fade: the frame takes the dim from 2 to 0, and the restore
  // happens in that same frame.
  w.presentationState = 31;
  w.dim = 2;
  KwlnTask* t = kwlnTaskCreate(nullptr, "CardEff", kCardEffectPriority, evtCardEffectUpdateEffTask, nullptr, &w);
  gWork = &w;
  frame();
  EXPECT_EQ(w.presentationState, 34);
  EXPECT_EQ(only({"speed"}), (Lines{"speed 32 0 15", "speed 16 0 5"}));
  EXPECT_TRUE(hero->flags & kResFlagHeld);
  EXPECT_FALSE(npc->flags & kResFlagHeld);
  kwlnTaskDestroy(t);
  // The test made the work itself, so it frees the saved list and then the work, after the task
  // that used them has been destroyed.
  sg_free(qz_g2h(w.savedModels));
  sg_free(&w);
}

TEST_F(CardEffect, TheArcanaLinesShowOnlyWhileWindowBIsOpen) {
  CardEffectWork w{};
  w.kind = kCardRankUp;
  w.link = 3;
  card().rank = 10;
  gWork = &w;
  int calls = 0;
  while (FUN_003a0b50(&w) == 0 && calls < 50) ++calls;
  // The counter holds the calls that answered 0; the call that reports the end is not counted.
  // Steps 0 and 7 to 14 make 1 + 8 = 9.
  EXPECT_EQ(calls, 9);  // steps 0 and 7 to 14, then the end
  // The last two lines depend on the link: link 3 gives 12 and 13 here, while link 4 gives 14 and
  // 15 in the course of a rank up to 10.
  EXPECT_EQ(only({"message"}), (Lines{"message B 4 -1 -1", "message B 5 -1 -1", "message B 12 -1 -1",
                                      "message B 13 -1 -1"}));
  // Closed: each call moves one step on, showing nothing.
  card().log.clear();
  card().windowBOpen = false;
  w.arcanaStep = 0;
  calls = 0;
  while (FUN_003a0b50(&w) == 0 && calls < 50) ++calls;
  EXPECT_EQ(calls, 9);
  EXPECT_TRUE(card().log.empty());
  // A kind above 3 stays at step 0.
  w.kind = 4;
  w.arcanaStep = 0;
  // The step does not move, so for such a kind the function goes on answering 0; a caller waiting
  // for its end would wait for good.
  EXPECT_EQ(FUN_003a0b50(&w), 0);
  EXPECT_EQ(w.arcanaStep, 0);
}

TEST_F(CardEffect, AnEarlyEndHandsDecodesInFlightToTheDeferredRelease) {
  card().decodesDone = false;
  KwlnTask* t = start(kCardFormed);
  // Twelve frames are enough to reach state 5, where the effect stays because the decodes do not
  // finish.
  for (int f = 0; f < 12; ++f) frame();
  ASSERT_EQ(gWork->presentationState, 5);  // waiting for both decodes
  // Cleared here so that the lines checked below come from the end alone.
  card().log.clear();
  kwlnTaskDestroy(t);
  for (int f = 0; f < 4; ++f) frame();
  const Lines ends = only({"free later", "release", "texture", "close"});
  // One release, two deferred frees and two closed windows. The requests of the back and the face
  // go along with their decodes, so only the archive is released directly, and no texture is
  // destroyed because none was taken.
  ASSERT_EQ(ends.size(), 5u);
  EXPECT_EQ(ends[0], "release 256");  // the archive
  EXPECT_EQ(ends[1].rfind("free later ", 0), 0u);
  EXPECT_EQ(ends[2].rfind("free later ", 0), 0u);
  EXPECT_EQ((Lines{ends[3], ends[4]}), (Lines{"close A", "close B"}));
}

}  // namespace
