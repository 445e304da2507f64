// The fusion ritual effect through the kernel's task pass, over recording stand-ins of the file
// cache, effect trees, models and card module: the load list frame by frame, the phase queue, the
// command interpreter's start, run, cut and end rules, the draw passes and the release.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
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

namespace ritualtest {

constexpr GuestAddress kFiles = 0x1C00000;     // stand-in cached files and effect trees
constexpr GuestAddress kCommands = 0x1C40000;  // the phases' command arrays, 0x1000 apart
constexpr GuestAddress kModels = 0x1C80000;    // the viewer's stand-in models
constexpr int32_t kMatrixOffset = 0x60, kVectorOffset = 0x80;  // the maths modules' data in the engine's record

std::vector<std::string> gLog;
std::vector<int> gAsserts;
bool gImageDone = true, gCardsPending = false, gModelReady = true;
int gTreeFrames = 0;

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
  auto* v = static_cast<PsModelWork*>(kwlnTaskGetWorkData(FUN_004173e0(effect)));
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
    auto* v = static_cast<PsModelWork*>(kwlnTaskGetWorkData(FUN_004173e0(effect)));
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

}  // namespace ritualtest
