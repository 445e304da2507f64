// The fusion ritual effect through the kernel's task pass, over recording stand-ins of the file
// cache, effect trees, models and card module: the load list frame by frame, the phase queue, the
// command interpreter's start, run, cut and end rules, the draw passes and the release.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Event/Fcl/fcl_combine_effect.h"
#include "Event/Fcl/ps_model.h"
#include "Graphics/Model/mdl_model.h"
#include "Main/Social/gc_model.h"
#include "Kernel/Kwln/kwln_task.h"
#include "platform/runtime/update_rate.h"
#include "Kernel/process.h"
#include "Text/nm_list.h"
#include "fcl_fixture.h"
#include "sg/sg_engine.h"
#include "sg/sg_math.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/h_pad.h"
#include "Main/dat.h"

namespace ritualtest {

constexpr GuestAddress kFiles = 0x1C00000;     // stand-in cached files and effect trees
constexpr GuestAddress kCommands = 0x1C40000;  // the phases' command arrays, 0x1000 apart
constexpr GuestAddress kModels = 0x1C80000;    // the viewer's stand-in models
constexpr int32_t kMatrixOffset = 0x60, kVectorOffset = 0x80;  // the maths modules' data in the engine's record

std::vector<std::string> gLog;
std::vector<int> gAsserts;
bool gImageDone = true, gCardsPending = false, gModelReady = true;
int gTreeFrames = 0;
std::vector<float> gTreeAt, gTreeEuler;  // the last position and rotation given to an effect tree

void log(std::string s) { gLog.push_back(std::move(s)); }

const FclCmbEffCalls kRecording = {
    [](const char* path, uint32_t* size) -> void* {
      if (size) *size = 64;
      return std::strstr(path, "GL06") ? nullptr : qz_g2h(kFiles);  // one file missing from the cache
    },
    [](const void*) -> void* { return qz_g2h(kFiles + 0x100); },
    [](const char* path) -> GuestAddress { return log(std::string("decode ") + path), kFiles + 0x200; },
    [](GuestAddress, int32_t* done) -> GuestAddress {
      *done = gImageDone;
      return gImageDone ? kFiles + 0x300 : 0;
    },
    [](GuestAddress, uint32_t size) -> GuestAddress { return log("model " + std::to_string(size)), kFiles + 0x400; },
    [](GuestAddress) -> int32_t { return gModelReady; },
    [](void*) { log("cards init"); },
    [] {},
    []() -> int32_t { return gCardsPending; },
    [](int32_t id) { log("card texture " + std::to_string(id)); },
    [](const void*, uint32_t size) { log("misc texture " + std::to_string(size)); },
    [](PscModel*, int32_t id, const uint8_t*, void*) { log("card " + std::to_string(id)); },
    [](void*, int32_t layer) { log("tree " + std::to_string(layer)); },
    [](void*) -> int32_t { return gTreeFrames; },
    [](void*) { log("model draw"); },
    [](PscModel*) { log("card draw"); },
    [](void*) -> int32_t { return log("quad draw"), 0; },
    [](void*) { log("tree destroy"); },
    [](void*) { log("model destroy"); },
    [](void*) -> int { return log("texture destroy"), 0; },
    [] { log("card textures release"); },
};

const PsModelCalls kViewer = {
    [](uint16_t, int16_t id, uint32_t) { return kModels + 0x100u * static_cast<uint32_t>(id); },
    [](GuestAddress) -> int32_t { return 1; },
    [](void*) {},
    [](GuestAddress, int16_t) {},
    [](void*) {},
    [](void*) {},
    [](int32_t) -> int32_t { return 0; },
    [](void*, int32_t, int32_t motion, int32_t blend, int32_t loop) {
      log("viewer anim " + std::to_string(motion) + " " + std::to_string(blend) + " " + std::to_string(loop));
    },
    [](PsModelWork*) -> int32_t { return 0; },
};

const FclCmbEffCommandCalls kCommandRecording = {
    [](int32_t slot, int32_t ch, int32_t set, int32_t n) {
      log("cue " + std::to_string(slot) + " " + std::to_string(ch) + " " + std::to_string(set) + " " + std::to_string(n));
    },
    []() -> int32_t { return log("fade out"), 0; },
    []() -> int32_t { return log("fade in"), 0; },
    [](uint8_t r, uint8_t g, uint8_t b) { log("colour " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b)); },
    [](int16_t k) { log("type " + std::to_string(k)); },
    [](int16_t f) { log("length " + std::to_string(f)); },
    [](void*, float d) { log("fov " + std::to_string(d)); },
    [](void*, int32_t g, int32_t m, int32_t b, int32_t l) {
      log("anim " + std::to_string(g) + " " + std::to_string(m) + " " + std::to_string(b) + " " + std::to_string(l));
    },
    [](void*) { log("restart"); },
    [](uint32_t id, int32_t icon) -> int32_t { return log("icon " + std::to_string(id) + " " + std::to_string(icon)), 0; },
    [](int32_t ch, const char* path) -> int32_t { return log("play " + std::to_string(ch) + " " + path), 0; },
    [](int32_t ch, int32_t) -> int32_t { return log("stop " + std::to_string(ch)), 0; },
    [](int32_t on, int32_t objects) { log("field " + std::to_string(on) + " " + std::to_string(objects)); },
    [](uint32_t id, int32_t on) { log("visible " + std::to_string(id) + " " + std::to_string(on)); },
    [](void*, const float* p) { gTreeAt = {p[0], p[1], p[2]}; },
    [](void*, float x, float y, float z) { gTreeEuler = {x, y, z}; },
};

// Handlers that record their calls; a few keep running or set the player's flags.
int32_t gKeepFor = 0;  // command 3 keeps running this many frames
std::vector<int16_t> gRan;
int32_t record(FclCmbEffWork*, FclCmbEffActive* a) { return gRan.push_back(a->copy.number), 1; }
int32_t keep(FclCmbEffWork*, FclCmbEffActive* a) {
  gRan.push_back(a->copy.number);
  return ++a->elapsed >= gKeepFor;
}
FclCmbEffHandler gTable[29];

class Ritual : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    ASSERT_NE(qzsg__sgMatrixOpen(qz_g2h(kSgEngineGlobals), kMatrixOffset, 24), nullptr);  // the quad's matrix
    ASSERT_EQ(qzsg__sgVectorOpen(qz_g2h(kSgEngineGlobals), kVectorOffset, 24), qz_g2h(kSgEngineGlobals));
    gLog.clear(), gAsserts.clear(), gRan.clear();
    gImageDone = true, gCardsPending = false, gModelReady = true, gTreeFrames = 0, gKeepFor = 0;
    std::memset(qz_g2h(kFiles), 0, 0x1000);
    std::memset(qz_g2h(kCommands), 0, 0x8000);
    std::memset(qz_g2h(kModels), 0, 0x10000);
    std::memset(qz_g2h(kFclCmbEffPhaseTable), 0, 8 * 8);
    fclCmbEffUseCalls(&kRecording);
    fclCmbEffUseCommandCalls(&kCommandRecording);
    psModelUseCalls(&kViewer);
    // Only this module's assertions (the viewer asserts on the absent Semblan model table).
    Q_AssertObserve([](const char* source, int line) {
      if (std::strcmp(source, "fclCombineEffect.c") == 0) gAsserts.push_back(line);
    });
    qz_dt_ticks = 1;
  }
  void TearDown() override {
    if (effect) kwlnTaskDestroyWithHierarchy(effect);
    Q_AssertObserve(nullptr);
    fclCmbEffUseHandlers(nullptr);
    fclCmbEffUseCalls(nullptr);
    fclCmbEffUseCommandCalls(nullptr);
    psModelUseCalls(nullptr);
    qzsg__sgVectorClose(qz_g2h(kSgEngineGlobals), kVectorOffset, 24);
    qzsg__sgMatrixClose(qz_g2h(kSgEngineGlobals), kMatrixOffset, 24);
    Guest::TearDown();
  }
  void create(int16_t mode = 0) {
    FclCombineEffectSummary s{};
    s.mode = static_cast<uint16_t>(mode);
    s.resultId = 40;
    for (int k = 0; k < 8; ++k) s.ingredientIds[k] = static_cast<uint16_t>(10 + k);
    effect = FUN_00417160(&s);
    ASSERT_NE(effect, nullptr);
    w = static_cast<FclCmbEffWork*>(kwlnTaskGetWorkData(effect));
  }
  void frame() { kwlnTaskMain(); }
  int frames_to_load() {
    int n = 0;
    while ((w->flags & kFclCmbEffLoading) && n < 100) frame(), ++n;
    return n;
  }
  FclCmbEffPlayer* player() const { return qz_guest_ptr<FclCmbEffPlayer>(w->player); }
  FclCmbEffResource* resource(uint16_t id) const {
    const GuestAddress a = fclCmbEffFindResource(player(), id);
    return a ? qz_guest_ptr<FclCmbEffResource>(a) : nullptr;
  }
  // Writes phase p's commands.
  void phase(int p, std::vector<FclCmbEffCommand> cmds) {
    const GuestAddress at = kCommands + 0x1000u * static_cast<uint32_t>(p);
    std::memcpy(qz_g2h(at), cmds.data(), cmds.size() * sizeof(FclCmbEffCommand));
    auto* e = qz_guest_ptr<FclCmbEffPhase>(kFclCmbEffPhaseTable + 8u * static_cast<uint32_t>(p));
    e->commands = at, e->count = static_cast<int32_t>(cmds.size());
  }
  void use_test_handlers() {
    for (auto& h : gTable) h = record;
    gTable[3] = keep;
    gTable[14] = [](FclCmbEffWork* w, FclCmbEffActive* a) { return gRan.push_back(14), FUN_00419b00(w, a); };
    gTable[15] = [](FclCmbEffWork* w, FclCmbEffActive* a) { return gRan.push_back(15), FUN_00419b20(w, a); };
    gTable[16] = [](FclCmbEffWork* w, FclCmbEffActive* a) { return gRan.push_back(16), FUN_00419b40(w, a); };
    fclCmbEffUseHandlers(gTable);
  }
  uint32_t active_count() const { return qz_guest_ptr<uint16_t>(player()->activeList + kNmListCount)[0]; }

  KwlnTask* effect = nullptr;
  FclCmbEffWork* w = nullptr;
};

FclCmbEffCommand cmd(int32_t frame, int16_t number, uint16_t resource = 0x0040, int32_t p1 = 0, int32_t p2 = 0) {
  return {frame, resource, number, 0, p1, p2, 0, 0};
}

TEST_F(Ritual, LoadsOneEntryPerFrameAndBuildsEveryResource) {
  create(1);  // three cards
  EXPECT_EQ(FUN_00417380(effect), 1);
  EXPECT_EQ(frames_to_load(), 17);  // one entry a frame, and a frame for the viewer's model
  EXPECT_EQ(w->loadState, 0u);
  EXPECT_EQ(w->state, 2);
  EXPECT_EQ(FUN_00417380(effect), 0);
  // The circle quad, the card model, the card set of three, its cards, the virtual node.
  auto* quad = resource(0x0002);
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->flags, 0x10);
  EXPECT_EQ(qz_guest_ptr<FclCmbEffQuad>(quad->handle)->count, 4);
  EXPECT_EQ(qz_guest_ptr<FclCmbEffQuad>(quad->handle)->flags & 1u, 1u);
  ASSERT_NE(resource(0x0003), nullptr);
  EXPECT_EQ(resource(0x0003)->flags, 0x04);
  auto* set = resource(0x0004);
  ASSERT_NE(set, nullptr);
  auto* cards = qz_guest_ptr<FclCmbEffCardSet>(set->handle);
  EXPECT_EQ(cards->count, 3);
  for (int k = 0; k < 3; ++k) {
    auto* card = resource(static_cast<uint16_t>(0x0006 + 0x100 * k));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(cards->cards[k], qz_h2g(card));
    EXPECT_EQ(card->flags, 0x10);
    EXPECT_NE(card->handle, 0u);
  }
  EXPECT_EQ(resource(0x0306), nullptr);
  EXPECT_NE(resource(0x0340), nullptr);  // found through the virtual node 0x0040
  EXPECT_EQ(resource(0x0340), resource(0x0140));
  // Effect trees with their frame limits; GL06 is missing from the cache and gives none.
  const struct {
    uint16_t id;
    int32_t limit;
  } trees[] = {{0x0001, 40}, {0x0101, 0}, {0x0201, 68}, {0x0701, 0}, {0x0501, 70}, {0x0601, 190}, {0x0801, 60}, {0x0B01, 60}};
  for (const auto& t : trees) {
    auto* r = resource(t.id);
    ASSERT_NE(r, nullptr) << std::hex << t.id;
    EXPECT_EQ(r->frameLimit, t.limit) << std::hex << t.id;
    EXPECT_EQ(r->flags, 0x02);
  }
  EXPECT_EQ(resource(0x0C01), nullptr);
  const std::vector<std::string> cardLog = {"card texture 10", "card texture 11", "card texture 12", "card 10", "card 11", "card 12"};
  std::vector<std::string> got;
  for (const auto& s : gLog)
    if (s.rfind("card ", 0) == 0) got.push_back(s);
  EXPECT_EQ(got, cardLog) << ::testing::PrintToString(gLog);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(Ritual, PendingImageAndCardTexturesHoldTheLoad) {
  create(4);  // six cards
  gImageDone = false;
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(FUN_00417380(effect), 1);
  EXPECT_EQ(resource(0x0002), nullptr);
  gImageDone = true, gCardsPending = true;
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_NE(resource(0x0002), nullptr);
  EXPECT_EQ(resource(0x0004), nullptr);  // no card before all six textures are in
  EXPECT_EQ(resource(0x0006), nullptr);
  gCardsPending = false;
  frames_to_load();
  EXPECT_EQ(qz_guest_ptr<FclCmbEffCardSet>(resource(0x0004)->handle)->count, 6);
  EXPECT_NE(resource(0x0506), nullptr);
  EXPECT_EQ(resource(0x0606), nullptr);
}

TEST_F(Ritual, EndingDuringLoadingReleasesWhatWasLoaded) {
  create();
  for (int i = 0; i < 7; ++i) frame();  // the model, the quad, the viewer, the card textures, a tree
  EXPECT_NE(w->loadState, 0u);
  gLog.clear();
  EXPECT_TRUE(kwlnTaskDestroyWithHierarchy(effect));
  effect = nullptr;
  for (int i = 0; i < 10 && kwlnTaskGetTaskByName("fclCmbEffCalc"); ++i) frame();
  EXPECT_EQ(gLog, (std::vector<std::string>{"model destroy", "texture destroy", "card textures release", "tree destroy"}));
  EXPECT_EQ(kwlnTaskGetTaskByName("fclCmbEffCalc"), nullptr);
  EXPECT_EQ(kwlnTaskGetTaskByName("fclCmbEffDraw3D"), nullptr);
  EXPECT_EQ(kwlnTaskGetTaskByName("psModel"), nullptr);
}

// The card model still loading when the effect ends (the load waits on it, and it is in no resource
// node yet) is destroyed with the load list: every model made is destroyed, once.
TEST_F(Ritual, AModelStillLoadingWhenTheEffectEndsIsDestroyedWithIt) {
  gModelReady = false;
  create();
  for (int i = 0; i < 4; ++i) frame();
  ASSERT_NE(w->loadState, 0u);
  ASSERT_NE(qz_guest_ptr<FclCmbEffLoadState>(w->loadState)->model, 0u) << "the model is loading";
  EXPECT_EQ(resource(0x0003), nullptr);
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "model 64"), 1);
  gLog.clear();
  EXPECT_TRUE(kwlnTaskDestroyWithHierarchy(effect));
  effect = nullptr;
  for (int i = 0; i < 10 && kwlnTaskGetTaskByName("fclCmbEffCalc"); ++i) frame();
  EXPECT_EQ(kwlnTaskGetTaskByName("fclCmbEffCalc"), nullptr);
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "model destroy"), 1) << "the loading model was left behind";
}

TEST_F(Ritual, PhasesPlayInQueueOrderEachStartingTheFrameAfterTheLastEnded) {
  use_test_handlers();
  phase(0, {cmd(0, 2), cmd(1, 15)});
  phase(1, {cmd(0, 4), cmd(0, 15)});
  phase(2, {cmd(0, 5), cmd(2, 15)});
  create();
  EXPECT_EQ(FUN_00417330(effect, 0), 1);
  FUN_00417330(effect, 2);
  FUN_00417330(effect, 1);
  frames_to_load();  // the frame that ends the loading starts phase 0 and steps it
  std::vector<std::vector<int16_t>> perFrame = {gRan};
  for (int i = 0; i < 8; ++i) {
    gRan.clear();
    frame();
    perFrame.push_back(gRan);
  }
  // Phase 0 (2 frames), 2 (3 frames), 1 (1 frame).
  const std::vector<std::vector<int16_t>> want = {{2}, {15}, {5}, {}, {15}, {4, 15}, {}, {}, {}};
  EXPECT_EQ(perFrame, want);
  EXPECT_EQ(FUN_00417380(effect), 0);
  EXPECT_EQ(w->flags & kFclCmbEffDrawOn, kFclCmbEffDrawOn);
  EXPECT_EQ(player()->startedCount, 6);
}

TEST_F(Ritual, InterpreterRules) {
  use_test_handlers();
  create();
  frames_to_load();
  FclCmbEffPhase ph{kCommands, 0};
  const auto run = [&](std::vector<FclCmbEffCommand> cmds) {
    std::memcpy(qz_g2h(kCommands), cmds.data(), cmds.size() * sizeof(FclCmbEffCommand));
    ph.count = static_cast<int32_t>(cmds.size());
    player()->clock = 0, player()->flags = 0;
    gRan.clear();
    return FUN_0041b5c0(w, &ph);
  };
  // A command that ends the phase: those started with it have run once.
  EXPECT_EQ(run({cmd(0, 15), cmd(0, 2)}), 1);
  EXPECT_EQ(gRan, (std::vector<int16_t>{15, 2}));
  EXPECT_EQ(w->currentPhase, 0u);
  // A cut drops every running command, also those not yet visited, and ends the walk.
  gKeepFor = 5;
  EXPECT_EQ(run({cmd(0, 3), cmd(0, 14), cmd(0, 3)}), 0);
  EXPECT_EQ(gRan, (std::vector<int16_t>{3, 14}));
  EXPECT_EQ(active_count(), 0u);
  EXPECT_EQ(player()->flags & kFclCmbEffCut, 0u);
  // A start frame below the clock never runs; a resource not in the list starts nothing but counts.
  const int32_t started = player()->startedCount;
  EXPECT_EQ(run({cmd(-1, 2), cmd(0, 2, 0x0707)}), 0);
  EXPECT_TRUE(gRan.empty());
  EXPECT_EQ(player()->startedCount, started + 1);
  // Command 16 alone ends the phase in its first frame; with another running it waits.
  EXPECT_EQ(run({cmd(0, 16)}), 1);
  gKeepFor = 2;
  EXPECT_EQ(run({cmd(0, 3), cmd(0, 16)}), 0);
  EXPECT_EQ(FUN_0041b5c0(w, &ph), 1);  // 3 ends before 16 looks again
  // A number without a handler asserts and is dropped.
  EXPECT_EQ(run({cmd(0, 0), cmd(0, 29)}), 0);
  EXPECT_EQ(gAsserts, (std::vector<int>{2099, 2099}));
  EXPECT_EQ(active_count(), 0u);
}

TEST_F(Ritual, PhaseWithoutEndKeepsTheEffectBusyAndRunningCommandsCarryOver) {
  use_test_handlers();
  gKeepFor = 4;
  phase(0, {cmd(0, 3), cmd(0, 15)});
  phase(1, {cmd(5, 2)});
  create();
  FUN_00417330(effect, 0);
  FUN_00417330(effect, 1);
  frames_to_load();
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_EQ(FUN_00417380(effect), 1);
  EXPECT_EQ(player()->clock, 20);
  EXPECT_EQ(std::count(gRan.begin(), gRan.end(), int16_t{3}), 4);  // it kept running into phase 1
  EXPECT_EQ(std::count(gRan.begin(), gRan.end(), int16_t{2}), 1);
}

TEST_F(Ritual, ResourceFlagsCommand) {
  create();
  frames_to_load();
  auto* r = resource(0x0001);
  r->flags = 0x0006;
  FclCmbEffActive a{};
  a.resource = qz_h2g(r);
  a.copy = cmd(0, 1, 0x0001, 0x10001, 0x4);
  EXPECT_EQ(FUN_00418340(w, &a), 1);
  EXPECT_EQ(r->flags, 0x0003);  // only the low 16 bits of param1 are set
}

TEST_F(Ritual, OneFrameServiceCommands) {
  create(3);
  frames_to_load();
  auto* set = qz_guest_ptr<FclCmbEffCardSet>(resource(0x0004)->handle);
  for (int k = 0; k < set->count; ++k) qz_guest_ptr<FclCmbEffResource>(set->cards[k])->flags |= kFclCmbEffShown;
  const struct {
    FclCmbEffCommand c;
    std::vector<std::string> log;
  } cases[] = {
      {{0, 0x0040, 12, 0, 0x10007, 3, 0x20005, 0}, {"cue 1 7 3 5"}},
      {{0, 0x0040, 13, 0, 1, 5, 30, static_cast<int32_t>(0x10203040)}, {"fade out", "colour 16 32 48", "type 5", "length 30"}},
      {{0, 0x0040, 13, 0, 0, 2, 10, 0}, {"fade in", "colour 0 0 0", "type 2", "length 10"}},
      {{0, 0x0003, 20, 0, 0, 0x00010004, 0, 0}, {"anim 0 3 65540 1"}},  // the layout is the summary's mode
      {{0, 0x0240, 9, 0, 0xFFFF, 0, 0x1203, 0}, {"icon 1024 3"}},
      {{0, 0x0240, 9, 0, 0x30405, 0, 7, 0}, {"icon 3077 7"}},
  };
  for (const auto& t : cases) {
    gLog.clear();
    FclCmbEffActive a{};
    a.copy = t.c;
    a.resource = fclCmbEffFindResource(player(), t.c.resource);
    const FclCmbEffHandler fn = t.c.number == 12   ? FUN_00419a30
                                : t.c.number == 13 ? FUN_00419a70
                                : t.c.number == 9  ? FUN_00419730
                                                   : FUN_0041a2c0;
    EXPECT_EQ(fn(w, &a), 1);
    EXPECT_EQ(gLog, t.log) << t.c.number;
  }
  FclCmbEffActive hide{};
  hide.copy = cmd(0, 25, 0x0004);
  hide.resource = qz_h2g(resource(0x0004));
  EXPECT_EQ(FUN_0041add0(w, &hide), 1);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(qz_guest_ptr<FclCmbEffResource>(set->cards[k])->flags & kFclCmbEffShown, 0) << k;
  // Face down: 35 degrees about X, then a half turn about Y, from any orientation.
  hide.copy.number = 21;
  EXPECT_EQ(FUN_0041a310(w, &hide), 1);
  for (int k = 0; k < 5; ++k) {
    const float* q = qz_guest_ptr<PscModel>(qz_guest_ptr<FclCmbEffResource>(set->cards[k])->handle)->rotation;
    EXPECT_NEAR(q[0], 0.0f, 1e-5f) << k;
    EXPECT_NEAR(std::fabs(q[1]), 0.953717f, 1e-5f) << k;  // cos 17.5
    EXPECT_NEAR(std::fabs(q[2]), 0.300706f, 1e-5f) << k;  // sin 17.5
    EXPECT_NEAR(q[3], 0.0f, 1e-5f) << k;
  }
}

TEST_F(Ritual, ViewerFadeCommandPicksColourAmbientOrDirectional) {
  create();
  frames_to_load();
  auto* v = static_cast<PsModelWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(FUN_004173e0(effect))));
  FclCmbEffActive a{};
  a.resource = fclCmbEffFindResource(player(), 0x0340);
  a.copy = {0, 0x0340, 18, 0, static_cast<int32_t>(0x10204080), 0, 8, 0};
  EXPECT_EQ(FUN_00419c10(w, &a), 1);
  EXPECT_EQ(std::vector<int>(v->colorTarget, v->colorTarget + 4), (std::vector<int>{0x10, 0x20, 0x40, 0x80}));
  EXPECT_EQ(v->colorFrames, 8);
  a.copy.param2 = 1;
  FUN_00419c10(w, &a);
  EXPECT_EQ(std::vector<float>(v->ambientTarget, v->ambientTarget + 4), (std::vector<float>{16, 32, 64, 128}));
  a.copy.param2 = 2;
  FUN_00419c10(w, &a);
  EXPECT_EQ(std::vector<float>(v->directionalTarget, v->directionalTarget + 4), (std::vector<float>{16, 32, 64, 128}));
  const PsModelWork before = *v;
  a.copy.param2 = 3, a.copy.param1 = -1;
  FUN_00419c10(w, &a);
  a.copy.param2 = 0, a.copy.resource = 0x0040;  // only the viewer is faded
  FUN_00419c10(w, &a);
  EXPECT_EQ(std::memcmp(&before, v, sizeof before), 0);
}

TEST_F(Ritual, ViewerStartAnimationWaitsThenIdlesUnlessTheSemblanHasNoIdle) {
  for (const int16_t id : {40, 97}) {
    FclCombineEffectSummary s{};
    s.resultId = static_cast<uint16_t>(id);
    KwlnTask* e = FUN_00417160(&s);
    ASSERT_NE(e, nullptr);
    std::swap(effect, e);
    w = static_cast<FclCmbEffWork*>(kwlnTaskGetWorkData(effect));
    frames_to_load();
    auto* v = static_cast<PsModelWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(FUN_004173e0(effect))));
    auto* model = qz_guest_ptr<MdlModel>(v->model);
    model->slots[0].state = 0;
    FclCmbEffActive a{};
    a.copy = cmd(0, 11, 0x0340);
    gLog.clear();
    EXPECT_EQ(FUN_004198f0(w, &a), 0);
    EXPECT_EQ(FUN_004198f0(w, &a), 0);
    EXPECT_EQ(a.elapsed, 2);
    model->slots[0].state = 1;  // the start animation has played out
    EXPECT_EQ(FUN_004198f0(w, &a), 1);
    const std::vector<std::string> want =
        id == 97 ? std::vector<std::string>{"viewer anim 0 0 0"} : std::vector<std::string>{"viewer anim 0 0 0", "viewer anim 0 30 1"};
    EXPECT_EQ(gLog, want) << id;
    kwlnTaskDestroyWithHierarchy(effect);
    for (int i = 0; i < 4 && kwlnTaskExists(effect); ++i) frame();
    effect = e;
  }
  effect = nullptr;
}

TEST_F(Ritual, DealingShowsCardKOnFrame2KAndGatheringPullsThemToTheCentre) {
  for (const int16_t mode : {0, 4}) {
    FclCombineEffectSummary s{};
    s.mode = static_cast<uint16_t>(mode);
    effect = FUN_00417160(&s);
    ASSERT_NE(effect, nullptr);
    w = static_cast<FclCmbEffWork*>(kwlnTaskGetWorkData(effect));
    frames_to_load();
    const int n = mode + 2;
    auto* set = qz_guest_ptr<FclCmbEffCardSet>(resource(0x0004)->handle);
    const auto shown = [&](int k) { return (qz_guest_ptr<FclCmbEffResource>(set->cards[k])->flags & kFclCmbEffShown) != 0; };
    const auto pos = [&](int k) { return qz_guest_ptr<PscModel>(qz_guest_ptr<FclCmbEffResource>(set->cards[k])->handle)->position; };
    FclCmbEffActive a{};
    a.copy = cmd(0, 22, 0x0004);
    a.resource = qz_h2g(resource(0x0004));
    gLog.clear();
    int frames = 0, shownOn[6] = {-1, -1, -1, -1, -1, -1};
    for (int32_t done = 0; !done && frames < 40; ++frames) {
      done = FUN_0041a3f0(w, &a);
      for (int k = 0; k < n; ++k)
        if (shownOn[k] < 0 && shown(k)) shownOn[k] = frames;
    }
    EXPECT_EQ(frames, 2 * n + 3) << n;
    for (int k = 0; k < n; ++k) EXPECT_EQ(shownOn[k], 2 * k) << k;
    EXPECT_EQ(set->mask, 0u);
    EXPECT_EQ(gLog, (std::vector<std::string>{"cue 1 10 7 0", "cue 1 0 6 1"}));
    if (n == 2) {  // card 0 at angle 0, radius 100, tilted 35 degrees: (100, 23, 550)
      EXPECT_NEAR(pos(0)[0], 100.0f, 1e-3f);
      EXPECT_NEAR(pos(0)[1], 23.0f, 1e-3f);
      EXPECT_NEAR(pos(0)[2], 550.0f, 1e-3f);
    }
    // Turning over: every card by exactly -180 degrees about the axis, in 2n + 7 frames.
    const float axis[3] = {0.0f, 1.0f, 0.0f}, identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(qz_g2h(0x6B2FB8), axis, sizeof axis);
    for (int k = 0; k < n; ++k)
      std::memcpy(qz_guest_ptr<PscModel>(qz_guest_ptr<FclCmbEffResource>(set->cards[k])->handle)->rotation, identity, 16);
    FclCmbEffActive t{};
    t.copy = cmd(0, 23, 0x0004);
    t.resource = a.resource;
    gLog.clear();
    int turnFrames = 0;
    for (int32_t done = 0; !done && turnFrames < 40; ++turnFrames) done = func_0041a730(w, &t);
    EXPECT_EQ(turnFrames, 2 * n + 7);
    EXPECT_EQ(set->mask, 0u);
    EXPECT_EQ(gLog.size(), static_cast<size_t>(n + 1));
    for (int k = 0; k < n; ++k) {
      const float* q = qz_guest_ptr<PscModel>(qz_guest_ptr<FclCmbEffResource>(set->cards[k])->handle)->rotation;
      EXPECT_NEAR(std::fabs(q[1]), 1.0f, 1e-4f) << k;  // a half turn about Y
      EXPECT_NEAR(q[3], 0.0f, 1e-4f) << k;
    }
    // Gathering: the full circle in the first frame, the centre in the sixth, then done.
    float zero = 0.0f;
    std::memcpy(qz_g2h(0x7CDA68), &zero, 4);
    FclCmbEffActive g{};
    g.copy = cmd(0, 24, 0x0004);
    g.resource = a.resource;
    EXPECT_EQ(FUN_0041a900(w, &g), 0);
    const float radius = n == 2 ? 100.0f : 130.0f;
    EXPECT_NEAR(std::hypot(pos(0)[0], pos(0)[1] - 23.0f), radius, 1e-3f);
    for (int f = 1; f < 5; ++f) EXPECT_EQ(FUN_0041a900(w, &g), 0);
    EXPECT_EQ(FUN_0041a900(w, &g), 1);
    for (int k = 0; k < n; ++k) {
      EXPECT_NEAR(pos(k)[0], 0.0f, 1e-3f);
      EXPECT_NEAR(pos(k)[1], 23.0f, 1e-3f);
      EXPECT_NEAR(pos(k)[2], 550.0f, 1e-3f);
    }
    kwlnTaskDestroyWithHierarchy(effect);
    for (int i = 0; i < 4 && kwlnTaskExists(effect); ++i) frame();
    effect = nullptr;
  }
}

TEST_F(Ritual, FlagsOverTimeFadesTheCircleInAndRunsDurationPlusOneFrames) {
  use_test_handlers();
  gTable[2] = FUN_00418390;
  phase(0, {{0, 0x0002, 2, 4, 0x201, 0, 0, 0}, {0, 0x0101, 2, 0, 0, 0, 0, 0}});
  create();
  FUN_00417330(effect, 0);
  frames_to_load();
  const auto* quad = qz_guest_ptr<FclCmbEffQuad>(resource(0x0002)->handle);
  std::vector<int> alphas = {qz_guest_ptr<uint8_t>(quad->vertices)[15]};
  for (int i = 0; i < 6; ++i) {
    frame();
    alphas.push_back(qz_guest_ptr<uint8_t>(quad->vertices + 3 * 36)[15]);
  }
  // Frames 0 to 4 use the elapsed count the previous frame stored (0, 0, 1, 2, 3) x 255 / 4; then
  // the command has ended.
  EXPECT_EQ(alphas, (std::vector<int>{0, 0, 63, 127, 191, 191, 191}));
  EXPECT_EQ(resource(0x0002)->flags & 0x201, 0x201);
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "restart"), 1);  // the tree's command ran one frame
}

TEST_F(Ritual, DrawPassesDrawShownResourcesOfTheirBitOnceDrawingIsOn) {
  create();
  frames_to_load();
  resource(0x0001)->flags |= kFclCmbEffShown;  // limit 40
  resource(0x0101)->flags |= kFclCmbEffShown;  // no limit
  resource(0x0003)->flags |= kFclCmbEffShown;
  gLog.clear();
  frame();
  EXPECT_TRUE(gLog.empty());  // nothing before the first phase
  w->flags |= kFclCmbEffDrawOn;
  gTreeFrames = 40;
  frame();
  // Priority order: Draw3D (2109) draws the model, Draw (6310) the two trees on layer 5.
  EXPECT_EQ(gLog, (std::vector<std::string>{"model draw", "tree 5", "tree 5"}));
  EXPECT_EQ(resource(0x0001)->flags & kFclCmbEffShown, 0);
  EXPECT_EQ(resource(0x0101)->flags & kFclCmbEffShown, kFclCmbEffShown);
}

TEST_F(Ritual, HelpersAssertOnBadArguments) {
  FclCmbEffWork bare{};
  EXPECT_EQ(FUN_004176f0(&bare, 1, "x"), nullptr);
  const float pos[3] = {0, 0, 0};
  EXPECT_EQ(FUN_0041bc90(pos, nullptr, nullptr, 0, qz_g2h(kFiles)), nullptr);
  EXPECT_EQ(FUN_0041bc90(pos, nullptr, nullptr, 1, nullptr), nullptr);
  EXPECT_EQ(gAsserts, (std::vector<int>{717, 2279, 2279}));
}


// ---- The motion commands against a model of their formulas in doubles ----

// A vector and a rotation in doubles: the reference the engine's float results are held to.
struct V {
  double x, y, z;
};
V rotate(const V& v, const V& axis, double degrees) {  // right-handed, Rodrigues
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  const double n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  const V k = {axis.x / n, axis.y / n, axis.z / n};
  const double d = k.x * v.x + k.y * v.y + k.z * v.z;
  const V cr = {k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x};
  return {v.x * c + cr.x * s + k.x * d * (1 - c), v.y * c + cr.y * s + k.y * d * (1 - c),
          v.z * c + cr.z * s + k.z * d * (1 - c)};
}
// A row vector through the rotation part of an engine matrix.
V apply(const SgMatrix& m, const V& v) {
  return {v.x * m.right.x + v.y * m.up.x + v.z * m.at.x, v.x * m.right.y + v.y * m.up.y + v.z * m.at.y,
          v.x * m.right.z + v.y * m.up.z + v.z * m.at.z};
}
void expect_near(const V& got, const V& want, double tol, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}
V of(const SgV3d& v) { return {v.x, v.y, v.z}; }
V of(const float* v) { return {v[0], v[1], v[2]}; }
// The rotation a matrix makes, checked on three vectors against a reference rotation.
template <typename Ref>
void expect_rotation(const SgMatrix& m, Ref ref, const std::string& what) {
  for (const V v : {V{1, 0, 0}, V{0, 1, 0}, V{0.3, -0.4, 0.5}}) expect_near(apply(m, v), ref(v), 2e-4, what);
}
double ease_ref(double k, int e, int d) { return (1 + std::sin(k * e / d - M_PI / 2)) / 2; }
// The point at depth z behind screen pixel (sx, sy) for a camera at `pos` without rotation.
V screen_ref(double sx, double sy, double z, double vx, double vy, const V& pos) {
  const V d = {-(sx - 320) * vx / 320, -(sy - 224) * vy / 224, 1};
  const double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return {d.x / n * z + pos.x, d.y / n * z + pos.y, d.z / n * z + pos.z};
}
// The unit argument of a value: v x 65535.
constexpr int32_t u(int32_t v) { return v * 65535; }
void set_float(GuestAddress at, float f) { std::memcpy(qz_g2h(at), &f, 4); }
float get_float(GuestAddress at) {
  float f;
  std::memcpy(&f, qz_g2h(at), 4);
  return f;
}

const SgV3d kSgXAxisForTest = {1.0f, 0.0f, 0.0f};
constexpr GuestAddress kCameraAt = kFiles + 0x800, kFrameAt = kFiles + 0x900, kPsTable = kFiles + 0xA00;
constexpr float kVx = 0.5f, kVy = 0.375f;

class RitualMotion : public Ritual {
 protected:
  void SetUp() override {
    Ritual::SetUp();
    // The main camera and its root frame (already queued, so moving it touches no dirty list).
    auto* cam = qz_guest_ptr<SgCamera>(kCameraAt);
    std::memset(cam, 0, sizeof *cam);
    cam->viewWindow = {kVx, kVy};
    cam->frame = kFrameAt;
    auto* f = camera();
    std::memset(f, 0, sizeof *f);
    identity(f->modelling);
    f->root = kFrameAt;
    f->privateFlags = kSgFrameRootLtm | kSgFrameRootObjects;
    qz_guest_write32(kwln::kMainCamera, kCameraAt);
    set_float(0x7CAF38, 3.1415927f);  // K of the eased move
    set_float(0x7CAE00, 3.1415927f);  // K of the circle tilt
    set_float(0x7CDA68, 35.0f);
    gTreeAt.clear(), gTreeEuler.clear();
  }
  void TearDown() override {
    qz_guest_write32(kwln::kMainCamera, 0);
    qz_guest_write32(kDatPsModelTableWord, 0);
    pscModelUseCalls(nullptr);
    Ritual::TearDown();
  }
  static void identity(SgMatrix& m) {
    m = SgMatrix{};
    m.right.x = m.up.y = m.at.z = 1.0f;
  }
  SgFrame* camera() const { return qz_guest_ptr<SgFrame>(kFrameAt); }
  // A running command on a resource, as the interpreter starts it.
  FclCmbEffActive start(FclCmbEffCommand c) {
    FclCmbEffActive a{};
    a.copy = c;
    a.resource = fclCmbEffFindResource(player(), c.resource);
    EXPECT_NE(a.resource, 0u) << std::hex << c.resource;
    return a;
  }
  // Steps a handler until it ends; the number of frames it ran.
  int run(FclCmbEffHandler fn, FclCmbEffActive& a, int most = 100) {
    int frames = 0;
    for (int32_t done = 0; !done && frames < most; ++frames) done = fn(w, &a);
    return frames;
  }
  PscModel* card(int k) const {
    return qz_guest_ptr<PscModel>(
        qz_guest_ptr<FclCmbEffResource>(qz_guest_ptr<FclCmbEffCardSet>(resource(0x0004)->handle)->cards[k])->handle);
  }
  SgMatrix& model_matrix() const { return *qz_guest_ptr<SgMatrix>(resource(0x0003)->handle); }
  SgMatrix& quad_matrix() const { return *qz_guest_ptr<SgMatrix>(qz_guest_ptr<FclCmbEffQuad>(resource(0x0002)->handle)->matrix); }
};

TEST_F(RitualMotion, PlaceCommandTakesUnitArgumentsRepeatsItsCombineModeAndProjectsScreenPoints) {
  create(1);
  ASSERT_EQ(w->cameraFrame, kFrameAt);
  frames_to_load();
  // 65535 gives 1, 65534 gives 0, -131070 gives -2; post-concatenation moves ten times in ten frames.
  identity(model_matrix());
  FclCmbEffActive a = start({0, 0x0003, 3, 10, 65535, 65534, -131070, 2});
  EXPECT_EQ(run(func_00418510, a), 10);
  expect_near(of(model_matrix().pos), {10, 0, -20}, 1e-4, "post-concatenated");
  for (const int32_t mode : {0, 3}) {  // replace, and mode 3 which replaces too
    identity(model_matrix());
    a = start({0, 0x0003, 3, 10, 65535, 65534, -131070, mode});
    run(func_00418510, a);
    expect_near(of(model_matrix().pos), {1, 0, -2}, 1e-4, "replaced " + std::to_string(mode));
  }
  // The circle quad, and a duration of 0 or 1 runs one frame.
  a = start({0, 0x0002, 3, 0, u(4), u(5), u(6), 0});
  EXPECT_EQ(run(func_00418510, a), 1);
  expect_near(of(quad_matrix().pos), {4, 5, 6}, 1e-4, "quad");
  // The camera through a screen point: pixel (480, 112) at depth 100 from a camera at (1, 2, 3).
  camera()->modelling.pos = {1.0f, 2.0f, 3.0f};
  a = start({0, 0x0140, 3, 1, u(480), u(112), u(100), 4});
  run(func_00418510, a);
  expect_near(of(camera()->modelling.pos), screen_ref(480, 112, 100, kVx, kVy, {1, 2, 3}), 1e-3, "camera");
  // An effect tree; a card on the screen's centre column at the depth of a 90-pixel card.
  a = start({0, 0x0101, 3, 1, u(7), u(8), u(9), 0});
  run(func_00418510, a);
  EXPECT_EQ(gTreeAt, (std::vector<float>{7, 8, 9}));
  static const PscModelCalls kScreen = {[](int32_t, uint32_t) { return 0; }, [] { return 0; },
                                        [](int32_t* width, int32_t* height) { return *width = 640, *height = 448, 1; }};
  pscModelUseCalls(&kScreen);
  card(1)->scale[0] = 13.0f;
  a = start({0, 0x0106, 3, 1, u(320), u(100), u(90), 4});  // bit 2 plays no part for a card
  run(func_00418510, a);
  EXPECT_NEAR(card(1)->position[0], 0.0f, 1e-4f);
  EXPECT_NEAR(pscModelPanelScale(card(1), card(1)->position[2]), 90.0f, 1e-2f);
  EXPECT_GT(card(1)->position[1], 0.0f);  // above the centre row
}

TEST_F(RitualMotion, RotateCommandTurnsAboutXThenYThenZForEveryKindItServes) {
  create(1);
  frames_to_load();
  const auto xyz = [](V v) { return rotate(rotate(rotate(v, {1, 0, 0}, 30), {0, 1, 0}, 45), {0, 0, 1}, 60); };
  FclCmbEffActive a = start({0, 0x0002, 4, 0, u(30), u(45), u(60), 0});
  EXPECT_EQ(FUN_00418880(w, &a), 1);
  expect_rotation(quad_matrix(), xyz, "quad");
  // The model pre-concatenated onto a quarter turn about X: X first, then the old turn.
  identity(model_matrix());
  qzsg_SgMatrixRotate(&model_matrix(), &kSgXAxisForTest, 90.0f, 0);
  a = start({0, 0x0003, 4, 0, u(0), u(0), u(90), 1});
  FUN_00418880(w, &a);
  expect_rotation(model_matrix(), [](V v) { return rotate(rotate(v, {0, 0, 1}, 90), {1, 0, 0}, 90); }, "model");
  // A card's quaternion: identity turned a quarter about Y.
  const float identityQ[4] = {0, 0, 0, 1};
  std::memcpy(card(0)->rotation, identityQ, 16);
  a = start({0, 0x0006, 4, 0, 0, u(90), 0, 0});
  FUN_00418880(w, &a);
  const float* q = card(0)->rotation;
  EXPECT_NEAR(std::fabs(q[1]), std::sqrt(0.5), 1e-5);
  EXPECT_NEAR(std::fabs(q[3]), std::sqrt(0.5), 1e-5);
  EXPECT_GT(q[1] * q[3], 0.0f);  // a positive turn
  // The camera frame, post-concatenated; an effect tree takes the three angles.
  a = start({0, 0x0140, 4, 0, u(30), u(45), u(60), 2});
  FUN_00418880(w, &a);
  expect_rotation(camera()->modelling, xyz, "camera");
  a = start({0, 0x0001, 4, 0, u(30), u(45), u(60), 0});
  FUN_00418880(w, &a);
  EXPECT_EQ(gTreeEuler, (std::vector<float>{30, 45, 60}));
}

TEST_F(RitualMotion, EasedMoveAndTurnFollowTheSineEaseAndStopJustShortOfTheirEnd) {
  create(0);
  frames_to_load();
  // The move: S + D s(e) on frames e = 0..3 of a 4-frame command; s(0) = 0.
  camera()->modelling.pos = {10.0f, 20.0f, 30.0f};
  FclCmbEffActive a = start({0, 0x0140, 6, 4, u(100), 0, u(-50), 0});
  for (int e = 0; e < 4; ++e) {
    EXPECT_EQ(FUN_00418c70(w, &a), e == 3 ? 1 : 0);
    const double s = ease_ref(M_PI, e, 4);
    expect_near(of(camera()->modelling.pos), {10 + 100 * s, 20, 30 - 50 * s}, 1e-3, "move " + std::to_string(e));
  }
  a = start({0, 0x0140, 6, 1, u(100), u(100), u(100), 0});
  EXPECT_EQ(run(FUN_00418c70, a), 1);
  expect_near(of(camera()->modelling.pos), {10 + 100 * ease_ref(M_PI, 3, 4), 20, 30 - 50 * ease_ref(M_PI, 3, 4)}, 1e-3,
              "a 1-frame move stays");
  // The turn: a quarter turn about Y over 3 frames reaches s(2) = 0.75 of it, the position kept.
  SgFrame* f = camera();
  identity(f->modelling);
  f->modelling.pos = {5.0f, 6.0f, 7.0f};
  a = start({0, 0x0140, 7, 3, 0, u(90), 0, 0});
  EXPECT_EQ(FUN_00419050(w, &a), 0);
  expect_rotation(f->modelling, [](V v) { return v; }, "turn frame 0");
  EXPECT_EQ(FUN_00419050(w, &a), 0);
  expect_rotation(f->modelling, [](V v) { return rotate(v, {0, 1, 0}, 90 * 0.25); }, "turn frame 1");
  EXPECT_EQ(FUN_00419050(w, &a), 1);
  expect_rotation(f->modelling, [](V v) { return rotate(v, {0, 1, 0}, 90 * 0.75); }, "turn frame 2");
  expect_near(of(f->modelling.pos), {5, 6, 7}, 1e-4, "turn keeps the position");
  // A card's turn of one frame leaves its orientation; other kinds only count frames.
  const float q0[4] = {0.0f, 0.6f, 0.0f, 0.8f};
  std::memcpy(card(1)->rotation, q0, 16);
  a = start({0, 0x0106, 7, 1, u(90), 0, 0, 0});
  EXPECT_EQ(run(FUN_00419050, a), 1);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(std::fabs(card(1)->rotation[i]), q0[i], 1e-5) << i;
  const SgMatrix before = model_matrix();
  a = start({0, 0x0003, 7, 3, u(90), 0, 0, 0});
  EXPECT_EQ(run(FUN_00419050, a), 3);
  EXPECT_EQ(std::memcmp(&before, &model_matrix(), sizeof before), 0);
}

TEST_F(RitualMotion, AnimationAndModelPlacementCommands) {
  // The Semblan model table: record 40 with offsets (10, -20, 30) and scale 2.
  std::memset(qz_g2h(kPsTable), 0, 0x600);
  qz_guest_write32(kPsTable, 41);
  qz_guest_write32(kPsTable + 8, kPsTable + 0x40);
  const int16_t offsets[3] = {10, -20, 30};
  std::memcpy(qz_g2h(kPsTable + 0x40 + 32 * 40), offsets, 6);
  set_float(kPsTable + 0x40 + 32 * 40 + 8, 2.0f);
  qz_guest_write32(kDatPsModelTableWord, kPsTable);
  create(0);
  frames_to_load();
  gLog.clear();
  FclCmbEffActive a = start({0, 0x0003, 8, 0, 0x50000, 0x00010007, 0, 0});
  EXPECT_EQ(FUN_004195f0(w, &a), 1);
  a = start({0, 0x0340, 8, 0, 0x50000, 0x00020007, 0, 0});
  FUN_004195f0(w, &a);
  a = start({0, 0x0240, 8, 0, 0x50001, 0x00020007, 0, 0});  // no scene: nothing
  FUN_004195f0(w, &a);
  EXPECT_EQ(gLog, (std::vector<std::string>{"anim 0 5 65543 1", "viewer anim 5 7 2"}));
  // Half a turn about Y, moved to (0, 0, 500) plus the offsets, before the camera, scaled by 2.
  camera()->modelling.pos = {0.0f, 0.0f, -100.0f};
  a = start({0, 0x0003, 10, 0, 0, 0, 0, 0});
  EXPECT_EQ(FUN_00419790(w, &a), 1);
  const SgMatrix& m = model_matrix();
  expect_rotation(m, [](V v) { V r = rotate(v, {0, 1, 0}, 180); return V{2 * r.x, 2 * r.y, 2 * r.z}; }, "placement");
  expect_near(of(m.pos), {10, -20, 430}, 1e-3, "placement");
  // The scene camera: without a current scene nothing changes.
  const SgMatrix before = camera()->modelling;
  a = start({0, 0x0040, 17, 0, 0, 0, 0, 0});
  EXPECT_EQ(FUN_00419b80(w, &a), 1);
  EXPECT_EQ(std::memcmp(&before, &camera()->modelling, sizeof before), 0);
}

TEST_F(RitualMotion, CircleTiltRunsDurationPlusOneFramesCarryingTheCardsAndTheCircle) {
  create(1);  // three cards
  frames_to_load();
  FclCmbEffActive a = start({0, 0x0040, 19, 4, 0, 0, 0, 0});
  // The tilt of each frame uses the count the previous frame stored: 0, 0, 1, 2, 3.
  const int stored[5] = {0, 0, 1, 2, 3};
  for (int clock = 0; clock <= 4; ++clock) {
    player()->clock = clock;
    EXPECT_EQ(FUN_00419f20(w, &a), clock == 4 ? 1 : 0);
    const double t = 35 + 20 * std::sin(stored[clock] * M_PI / 4);
    EXPECT_NEAR(get_float(0x7CDA68), t, 1e-4) << clock;
    // Card k of three at angle -90 + 120k degrees on radius 130, tilted about X, moved to (0, 23, 550).
    for (int k = 0; k < 3; ++k) {
      const double ang = -M_PI / 2 + k * 2 * M_PI / 3;
      const V flat = rotate({130 * std::cos(ang), -130 * std::sin(ang), 0}, {1, 0, 0}, t);
      expect_near(of(card(k)->position), {flat.x, flat.y + 23, flat.z + 550}, 2e-2, "card " + std::to_string(k));
      SgMatrix qm{};
      pscQuatToMatrix(&qm, card(k)->rotation);
      expect_rotation(qm, [t](V v) { return rotate(v, {1, 0, 0}, t); }, "card turn");
    }
    expect_rotation(quad_matrix(), [t](V v) { return rotate(v, {1, 0, 0}, t); }, "circle");
    expect_near(of(quad_matrix().pos), {0, 23, 550}, 1e-4, "circle centre");
  }
}

TEST_F(RitualMotion, LayoutBurstRestartsTheLayoutsTreeOnceAtTheScreenPoint) {
  for (const int16_t mode : {0, 3, 4}) {  // GL02, GL05, and GL06 which the cache lacks
    create(mode);
    frames_to_load();
    const uint16_t id = static_cast<uint16_t>(0x0801 + 0x100 * mode);
    gLog.clear(), gTreeAt.clear();
    FclCmbEffActive a = start({0, 0x0040, 26, 3, 0, 0, 0, 0});
    EXPECT_EQ(run(FUN_0041abc0, a), 3);
    if (mode == 4) {
      EXPECT_TRUE(gLog.empty());
      EXPECT_TRUE(gTreeAt.empty());
    } else {
      EXPECT_EQ(gLog, (std::vector<std::string>{"restart"}));
      EXPECT_EQ(resource(id)->flags & kFclCmbEffShown, kFclCmbEffShown);
      ASSERT_EQ(gTreeAt.size(), 3u);
      expect_near(of(gTreeAt.data()), screen_ref(320, 214, 200, kVx, kVy, {0, 0, 0}), 1e-3, "burst");
    }
    kwlnTaskDestroyWithHierarchy(effect);
    for (int i = 0; i < 4 && kwlnTaskExists(effect); ++i) frame();
    effect = nullptr;
  }
}

TEST_F(RitualMotion, EventMusicSkipsOnCrossUpToClock349AndOtherwiseEndsAt400) {
  create(0);
  frames_to_load();
  auto* pad = qz_guest_ptr<HPadRecord>(kwln::kPads);
  const struct {
    int32_t pressAt;  // -1: never
    int32_t endsAt;
    std::vector<std::string> log;
  } cases[] = {
      {349, 1410, {"play 3 SOUND2/EVENT/EVE_177.ADX", "field 1 1", "visible 3072 1", "visible 3073 1", "visible 3074 1", "stop 3"}},
      {350, 400, {"play 3 SOUND2/EVENT/EVE_177.ADX", "field 1 1", "visible 3072 1", "visible 3073 1", "visible 3074 1", "stop 3"}},
      {-1, 400, {"play 3 SOUND2/EVENT/EVE_177.ADX", "field 1 1", "visible 3072 1", "visible 3073 1", "visible 3074 1", "stop 3"}},
  };
  for (const auto& t : cases) {
    gLog.clear();
    // An eased move runs beside the music; the skip's end pushes it to its last step.
    const GuestAddress node = nmListAppendNewNode(player()->activeList, 1, sizeof(FclCmbEffActive));
    auto* move = qz_guest_ptr<FclCmbEffActive>(qz_guest_read32(node + kNmNodeData));
    std::memset(move, 0, sizeof *move);
    move->copy.number = 6;
    FclCmbEffActive a = start({0, 0x0040, 27, 0, 0, 0, 0, 0});
    int32_t ended = -1;
    for (player()->clock = 0; player()->clock < 2000; ++player()->clock) {
      pad->pressed = player()->clock == t.pressAt ? kPadCross : 0;
      if (FUN_0041ae20(w, &a)) {
        ended = player()->clock;
        break;
      }
    }
    pad->pressed = 0;
    EXPECT_EQ(ended, t.endsAt) << t.pressAt;
    EXPECT_EQ(gLog, t.log) << t.pressAt;
    EXPECT_EQ(move->elapsed, t.endsAt == 1410 ? 1000 : 0) << t.pressAt;
    nmListClear(player()->activeList, player()->activeList + kNmListHeader);
  }
  // The phase's end stops the music too.
  gLog.clear();
  FclCmbEffActive a = start({0, 0x0040, 27, 0, 0, 0, 0, 0});
  player()->clock = 10;
  EXPECT_EQ(FUN_0041ae20(w, &a), 0);
  player()->flags |= kFclCmbEffEnded;
  EXPECT_EQ(FUN_0041ae20(w, &a), 1);
  EXPECT_EQ(gLog, (std::vector<std::string>{"stop 3"}));
}

TEST_F(RitualMotion, FreeCameraTogglesOnSquareHoldsThePhaseAndFliesTheCamera) {
  create(0);
  frames_to_load();
  auto* pad = qz_guest_ptr<HPadRecord>(kwln::kPads);
  pad->leftX = pad->leftY = pad->rightX = pad->rightY = 0x80;  // sticks at rest
  FclCmbEffActive a = start({0, 0x0040, 28, 0, 0, 0, 0, 0});
  player()->clock = 100;
  EXPECT_EQ(FUN_0041aff0(w, &a), 0);  // off: no effect
  EXPECT_EQ(player()->clock, 100);
  pad->pressed = kPadSquare;
  EXPECT_EQ(FUN_0041aff0(w, &a), 0);
  EXPECT_EQ(player()->clock, 99);  // on: the interpreter's advance is cancelled
  pad->pressed = kPadR1;
  FUN_0041aff0(w, &a);
  EXPECT_EQ(player()->clock, 499);
  // Left stick full right (v = 127): a turn of -3.175 degrees about world Y; right stick full up
  // (v = -128): a move of 3.2 along the camera's at vector; L1 held lowers it by 10.
  pad->pressed = 0;
  camera()->modelling.pos = {0.0f, 0.0f, 0.0f};
  pad->leftX = 255, pad->leftY = 0x80, pad->rightX = 0x80, pad->rightY = 0;
  pad->held = kPadL1;
  FUN_0041aff0(w, &a);
  expect_rotation(camera()->modelling, [](V v) { return rotate(v, {0, 1, 0}, -127 * 0.025); }, "free camera turn");
  expect_near(of(camera()->modelling.pos), {0, -10, 3.2}, 1e-3, "free camera move");
  // Sticks inside the dead zone and no shoulder held change nothing.
  pad->leftX = 0x80 + 48, pad->rightY = 0x80, pad->held = 0;
  const SgMatrix before = camera()->modelling;
  FUN_0041aff0(w, &a);
  EXPECT_EQ(std::memcmp(&before, &camera()->modelling, sizeof before), 0);
  // Square again switches it off; then the phase's end ends it.
  pad->pressed = kPadSquare;
  EXPECT_EQ(FUN_0041aff0(w, &a), 0);
  pad->pressed = 0;
  player()->flags |= kFclCmbEffEnded;
  EXPECT_EQ(FUN_0041aff0(w, &a), 1);
}

TEST_F(RitualMotion, QuadHelpersTranslateTransformAndReleaseTheirMatrix) {
  create(0);
  frames_to_load();
  void* quad = qz_g2h(resource(0x0002)->handle);
  identity(quad_matrix());
  const SgV3d by = {1.0f, 2.0f, 3.0f};
  FUN_0041beb0(quad, &by, 2);
  FUN_0041beb0(quad, &by, 2);
  expect_near(of(quad_matrix().pos), {2, 4, 6}, 1e-5, "translated twice");
  SgMatrix r{};
  qzsg_SgMatrixRotate(&r, &kSgXAxisForTest, 90.0f, 0);
  FUN_0041bee0(quad, &r, 0);
  expect_rotation(quad_matrix(), [](V v) { return rotate(v, {1, 0, 0}, 90); }, "replaced");
  EXPECT_EQ(FUN_0041be50(nullptr), nullptr);
  const GuestAddress texture = qz_guest_ptr<FclCmbEffQuad>(resource(0x0002)->handle)->texture;
  resource(0x0002)->handle = 0;  // released here, not by the list's destroy
  EXPECT_EQ(FUN_0041be50(quad), qz_g2h(texture));
}


// The module's own handlers by command number, each wrapped to note the phase clocks of the first
// and the last step it runs.
const FclCmbEffHandler kOwnHandlers[29] = {
    nullptr,      FUN_00418340, FUN_00418390, func_00418510, FUN_00418880, FUN_00418c10, FUN_00418c70,
    FUN_00419050, FUN_004195f0, FUN_00419730, FUN_00419790,  FUN_004198f0, FUN_00419a30, FUN_00419a70,
    FUN_00419b00, FUN_00419b20, FUN_00419b40, FUN_00419b80,  FUN_00419c10, FUN_00419f20, FUN_0041a2c0,
    FUN_0041a310, FUN_0041a3f0, func_0041a730, FUN_0041a900, FUN_0041add0, FUN_0041abc0, FUN_0041ae20,
    FUN_0041aff0};
struct Steps {
  uint16_t resource;
  int32_t first, last;  // the phase's clock at the command's first and last step
};
// By (phase, command number, start frame).
std::map<std::tuple<int, int, int>, Steps> gSteps;
template <int N>
int32_t noted(FclCmbEffWork* w, FclCmbEffActive* a) {
  const int phase = w->currentPhase ? int((w->currentPhase - kFclCmbEffPhaseTable) / 8) : -1;
  const int32_t clock = qz_guest_ptr<FclCmbEffPlayer>(w->player)->clock;
  const auto [at, fresh] = gSteps.try_emplace({phase, a->copy.number, a->copy.frame}, Steps{a->copy.resource, clock, clock});
  if (!fresh) at->second.last = clock;
  return kOwnHandlers[N](w, a);
}
template <size_t... N>
constexpr std::array<FclCmbEffHandler, sizeof...(N)> noted_table(std::index_sequence<N...>) {
  return {(N == 0 ? nullptr : &noted<static_cast<int>(N)>)...};
}
const std::array<FclCmbEffHandler, 29> kNotedHandlers = noted_table(std::make_index_sequence<29>());

// A whole ritual as the spread node plays it (phases 0, 2, 1, 3, 4, 5), every command through the
// interpreter with the module's own handlers, for two and for three Semblans.
// Each command's first and last step fall on the phase clocks its rules give.
TEST_F(RitualMotion, WholeRitualsOfTwoAndThreeSemblansPlayEveryPhaseToTheEnd) {
  for (const int16_t mode : {0, 1}) {
    const int n = mode + 2;
    // Phase 0: the circle fades in and tilts, the cards are dealt, the camera eases back; 15 ends it.
    phase(0, {{0, 0x0002, 2, 4, 0x203, 0, 0, 0},
              {0, 0x0040, 19, 4, 0, 0, 0, 0},
              {0, 0x0040, 5, 0, u(40), 0, 0, 0},
              {0, 0x0040, 13, 0, 0, 2, 10, 0},
              {0, 0x0004, 22, 0, 0, 0, 0, 0},
              {2, 0x0140, 6, 5, 0, 0, u(-50), 0},
              {12, 0x0040, 15, 0, 0, 0, 0, 0}});
    // Phase 2, the accident: a cue, then 16 ends it once it runs alone.
    phase(2, {{0, 0x0040, 12, 0, 1, 2, 3, 0}, {0, 0x0040, 16, 0, 0, 0, 0, 0}});
    // Phase 1: the cards turn over, the layout bursts, they gather, hide and lie face down.
    phase(1, {{0, 0x0004, 23, 0, 0, 0, 0, 0},
              {0, 0x0040, 26, 3, 0, 0, 0, 0},
              {2 * n + 7, 0x0004, 24, 0, 0, 0, 0, 0},
              {2 * n + 13, 0x0004, 25, 0, 0, 0, 0, 0},
              {2 * n + 13, 0x0004, 21, 0, 0, 0, 0, 0},
              {2 * n + 14, 0x0003, 1, 0, 0x7, 0, 0, 0},
              {2 * n + 14, 0x0040, 16, 0, 0, 0, 0, 0}});
    // Phase 3: the card model is placed, animated, moved and turned; the camera turns.
    phase(3, {{0, 0x0003, 10, 0, 0, 0, 0, 0},
              {0, 0x0003, 20, 0, 0, 0x00010002, 0, 0},
              {0, 0x0003, 8, 0, 0x30000, 0, 0, 0},
              {1, 0x0003, 3, 2, 0, u(5), 0, 2},
              {1, 0x0003, 4, 0, 0, u(90), 0, 2},
              {2, 0x0140, 7, 3, 0, u(90), 0, 0},
              {5, 0x0040, 16, 0, 0, 0, 0, 0}});
    // Phase 4: the scene camera, an icon, the viewer's start animation and fade, then a cut.
    phase(4, {{0, 0x0040, 17, 0, 0, 0, 0, 0},
              {0, 0x0240, 9, 0, 0xFFFF, 0, 2, 0},
              {0, 0x0340, 11, 0, 0, 0, 0, 0},
              {0, 0x0340, 18, 0, static_cast<int32_t>(0x80808080), 0, 4, 0},
              {1, 0x0040, 28, 0, 0, 0, 0, 0},
              {3, 0x0040, 14, 0, 0, 0, 0, 0},
              {4, 0x0040, 15, 0, 0, 0, 0, 0}});
    // Phase 5: the event music to its end at clock 400, after which 16 ends the phase.
    phase(5, {{0, 0x0040, 27, 0, 0, 0, 0, 0}, {1, 0x0040, 16, 0, 0, 0, 0, 0}});
    identity(camera()->modelling);
    std::memset(qz_g2h(kPsTable), 0, 0x600);  // the result's model table row: no offsets, scale 1
    qz_guest_write32(kPsTable, 41);
    qz_guest_write32(kPsTable + 8, kPsTable + 0x40);
    set_float(kPsTable + 0x40 + 32 * 40 + 8, 1.0f);
    qz_guest_write32(kDatPsModelTableWord, kPsTable);
    gSteps.clear();
    fclCmbEffUseHandlers(kNotedHandlers.data());
    create(mode);
    gLog.clear();
    auto* v = static_cast<PsModelWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(FUN_004173e0(effect))));
    for (const int p : {0, 2, 1, 3, 4, 5}) FUN_00417330(effect, p);
    frames_to_load();
    qz_guest_ptr<MdlModel>(v->model)->slots[0].state = 1;  // the viewer's start animation is over
    identity(model_matrix());
    auto* pad = qz_guest_ptr<HPadRecord>(kwln::kPads);
    pad->leftX = pad->leftY = pad->rightX = pad->rightY = 0x80;
    // Play until idle, noting the order in which the phases play.
    const auto phase_now = [&] { return w->currentPhase ? int((w->currentPhase - kFclCmbEffPhaseTable) / 8) : -1; };
    std::vector<int> order = {phase_now()};  // phase 0 starts in the frame loading ends
    int frames = 0;
    for (; FUN_00417380(effect) && frames < 1000; ++frames) {
      frame();
      if (phase_now() >= 0 && phase_now() != order.back()) order.push_back(phase_now());
    }
    ASSERT_LT(frames, 1000) << "the ritual never went idle (" << n << " cards)";
    EXPECT_GT(frames, 400);  // the music of phase 5 plays to its end
    EXPECT_EQ(player()->startedCount, 7 + 2 + 7 + 7 + 7 + 2) << n;
    // Phase 2 starts and ends within one frame (its 16 runs alone once the cue is done): its cue
    // comes between phase 0's deal and phase 1's turn-over.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 4, 5}));
    const auto first = [&](const char* line) { return std::find(gLog.begin(), gLog.end(), line) - gLog.begin(); };
    EXPECT_LT(first("cue 1 0 6 1"), first("cue 1 1 2 3"));
    EXPECT_LT(first("cue 1 1 2 3"), first("cue 1 0 6 3"));  // card 0 turning over
    // Phase 0: the circle shown at the fade's last alpha and tilted 35 + 20 sin(3 pi / 4); the
    // camera eased back to -50 s(4) of five frames; phase 1 left the cards gathered in the centre,
    // hidden and face down.
    const auto* quad = qz_guest_ptr<FclCmbEffQuad>(resource(0x0002)->handle);
    EXPECT_EQ(qz_guest_ptr<uint8_t>(quad->vertices)[15], 255 * 3 / 4) << n;
    EXPECT_EQ(resource(0x0002)->flags & 0x3, 0x3) << n;
    EXPECT_NEAR(get_float(0x7CDA68), 35 + 20 * std::sin(3 * M_PI / 4), 1e-4) << n;
    for (int k = 0; k < n; ++k) {
      expect_near(of(card(k)->position), {0, 23, 550}, 1e-3, "gathered card " + std::to_string(k));
      EXPECT_EQ(qz_guest_ptr<FclCmbEffResource>(qz_guest_ptr<FclCmbEffCardSet>(resource(0x0004)->handle)->cards[k])->flags &
                    kFclCmbEffShown,
                0);
    }
    EXPECT_EQ(resource(0x0003)->flags & 0x7, 0x7) << n;
    // Phase 3: the model placed before the camera, moved 5 up twice, turned a quarter about Y;
    // the camera turned 0.75 of a quarter turn about Y, keeping its eased-back position.
    const V placed = rotate({0, 5, 500 - 50 * ease_ref(M_PI, 4, 5)}, {0, 1, 0}, 90);  // moved, turned, moved
    expect_near(of(model_matrix().pos), {placed.x, placed.y + 5, placed.z}, 1e-2, "model");
    expect_near(of(camera()->modelling.pos), {0, 0, -50 * ease_ref(M_PI, 4, 5)}, 1e-3, "camera");
    expect_rotation(camera()->modelling, [](V x) { return rotate(x, {0, 1, 0}, 67.5); }, "camera turn");
    // Phase 4 and 5: the cut dropped the free camera; the music played and stopped with the phase.
    const std::string layoutAnim = "anim 0 " + std::to_string(mode) + " 65538 1";
    for (const std::string& line : {layoutAnim, std::string("anim 0 3 0 0"), std::string("cue 1 1 2 3"), std::string("icon 1024 2"),
                                    std::string("fade in"), std::string("play 3 SOUND2/EVENT/EVE_177.ADX"), std::string("stop 3")})
      EXPECT_EQ(std::count(gLog.begin(), gLog.end(), line), 1) << line << " " << ::testing::PrintToString(gLog);
    // Every command's steps, as phase clocks: one-frame commands step once; place, eased moves and
    // the burst run `duration` frames; flags over time and the tilt `duration` + 1; the deal 2n + 3,
    // the turn-over 2n + 7 and the gathering 6 frames; 16 ends in the step in which it is alone; a
    // cut (14) drops the free camera (28) in its step; the music (27) ends at clock 400.
    struct Want {
      int phase, number, frame;
      uint16_t resource;
      int32_t last;
    };
    const Want wants[] = {
        {0, 2, 0, 0x0002, 4},           {0, 19, 0, 0x0040, 4},         {0, 5, 0, 0x0040, 0},
        {0, 13, 0, 0x0040, 0},          {0, 22, 0, 0x0004, 2 * n + 2}, {0, 6, 2, 0x0140, 6},
        {0, 15, 12, 0x0040, 12},        {2, 12, 0, 0x0040, 0},         {2, 16, 0, 0x0040, 0},
        {1, 23, 0, 0x0004, 2 * n + 6},  {1, 26, 0, 0x0040, 2},         {1, 24, 2 * n + 7, 0x0004, 2 * n + 12},
        {1, 25, 2 * n + 13, 0x0004, 2 * n + 13}, {1, 21, 2 * n + 13, 0x0004, 2 * n + 13},
        {1, 1, 2 * n + 14, 0x0003, 2 * n + 14},  {1, 16, 2 * n + 14, 0x0040, 2 * n + 14},
        {3, 10, 0, 0x0003, 0},          {3, 20, 0, 0x0003, 0},         {3, 8, 0, 0x0003, 0},
        {3, 3, 1, 0x0003, 2},           {3, 4, 1, 0x0003, 1},          {3, 7, 2, 0x0140, 4},
        {3, 16, 5, 0x0040, 5},          {4, 17, 0, 0x0040, 0},         {4, 9, 0, 0x0240, 0},
        {4, 11, 0, 0x0340, 0},          {4, 18, 0, 0x0340, 0},         {4, 28, 1, 0x0040, 3},
        {4, 14, 3, 0x0040, 3},          {4, 15, 4, 0x0040, 4},         {5, 27, 0, 0x0040, 400},
        {5, 16, 1, 0x0040, 400}};
    EXPECT_EQ(gSteps.size(), std::size(wants)) << n;
    for (const Want& want : wants) {
      SCOPED_TRACE("phase " + std::to_string(want.phase) + " command " + std::to_string(want.number) + " at " +
                   std::to_string(want.frame) + ", " + std::to_string(n) + " cards");
      const auto it = gSteps.find({want.phase, want.number, want.frame});
      ASSERT_NE(it, gSteps.end()) << "never ran";
      EXPECT_EQ(it->second.resource, want.resource);
      EXPECT_EQ(it->second.first, want.frame);
      EXPECT_EQ(it->second.last, want.last);
    }
    EXPECT_TRUE(gAsserts.empty());
    kwlnTaskDestroyWithHierarchy(effect);
    for (int i = 0; i < 4 && kwlnTaskExists(effect); ++i) frame();
    effect = nullptr;
    fclCmbEffUseHandlers(nullptr);
  }
}

}  // namespace ritualtest
