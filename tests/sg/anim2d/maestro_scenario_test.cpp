// One synthetic .anm file played as the game's 2D animation tasks play it: read, then per update
// the advance by 1/30 s, the state push, message processing and the draw, looping on node 0's
// final time; with a spy message handler (in front of the default one) and the draw spy.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <map>

#include "../2d/toolkit2d_canvas.h"
#include "../2d/toolkit2d_scene_fixture.h"
#include "anm_scenario.h"
#include "maestro_fixture.h"
#include "png_write.h"
#include "small_stack.h"

namespace anim2dtest {
namespace {

namespace sc = anmscenario;

// What one update handled and drew.
struct Handled {
  int update;
  int32_t type, a;
  bool operator==(const Handled&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Handled& h) {
  return o << "{" << h.update << ", " << h.type << ", " << h.a << "}";
}
struct Log {
  static int& update() { static int u = 0; return u; }
  static std::vector<Handled>& handled() { static std::vector<Handled> v; return v; }
  static int& renders() { static int n = 0; return n; }
};

// Records each message, then hands it to the default handler.
uint32_t record_then_default(GuestAddress m, GuestAddress msg) {
  const Sgt2dMessage* e = qz_guest_ptr<Sgt2dMessage>(msg);
  Log::handled().push_back({Log::update(), e->type, e->paramA});
  return func_004b5b50(m, msg);
}

// The draw spy: counts renders, and paints them when a canvas is set.
void* draw_spy(void* atomic) {
  ++Log::renders();
  return t2dtest::paint_render(atomic);
}

class MaestroScenario : public Maestro {
 protected:
  void SetUp() override {
    Maestro::SetUp();
    open_scenes();
    Log::handled().clear();
    Log::update() = Log::renders() = 0;
    // One read and destroy first: the engine's free lists then stand as every later read
    // leaves them.
    const GuestAddress m = read();
    ASSERT_NE(m, 0u);
    FUN_004b4410(m);
  }
  void TearDown() override {
    t2dtest::close_shape_modules(globals());
    Maestro::TearDown();
  }
  // The task's read: find the maestro chunk, read the maestro.
  GuestAddress read() {
    const std::vector<uint8_t> bytes = sc::anm(sc::file());
    void* b = arena_alloc(uint32_t(bytes.size()), 0);
    std::memcpy(b, bytes.data(), bytes.size());
    const SgMemory mem{qz_h2g(b), uint32_t(bytes.size())};
    auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &mem));
    uint32_t length = 0, version = 0;
    void* r = qzsg_SgStreamFindChunk(s, 0x1B1, &length, &version) ? func_004b45b0(0, s) : nullptr;
    qzsg_SgStreamClose(s, nullptr);
    arena_free(b);
    return r ? qz_h2g(r) : 0;
  }
  // The task's set-up after the read: the scene scaled to the screen (448 units to the height),
  // its final matrices updated, every shape drawn through the spy, the spy handler in place.
  static void ready(GuestAddress m) {
    const GuestAddress scene = maestro_at(m)->scene;
    const GuestAddress at = block(sizeof(SgMatrix));
    auto* mat = qz_guest_ptr<SgMatrix>(at);
    *mat = t2d_object(scene)->localMatrix;
    const float s = 1.0f / 448;
    mat->right = SgV3d{s, 0, 0};
    mat->up = SgV3d{0, s, 0};
    func_004ae020(scene, at);
    func_004aef60(qz_g2h(scene));
    render_shapes_with(scene, &draw_spy);
    maestro_at(m)->messageHandler = fn(&record_then_default, "iii");
  }
  // One update of the task: advance, push, process, draw, and the loop on node 0's final time.
  // True when the task jumped node 0 back to cue 0.
  static bool update(GuestAddress m, float dt) {
    EXPECT_EQ(func_004b5000(m, dt), m);
    EXPECT_EQ(func_004b4c70(m), m);
    EXPECT_EQ(func_004b3cc0(m), m);
    EXPECT_EQ(func_004b5330(m), m);
    Sgt2dAnimNode* n = node_of(m, 0);
    if (Sgt2dAnimGetCurrentTime(&n->anim) < Sgt2dAnimGetFinalKeyFrameListTime(FUN_004b4a60(m, 0) + 4)) return false;
    Sgt2dAnimGotoKeyFrameListByIndex(&n->anim, FUN_004b4a60(m, 0) + 32, 0);
    return true;
  }
  // The button's appearance: "idle", "pressed", "hover", or the shown children joined.
  static std::string button(GuestAddress m) {
    const GuestAddress b = FUN_004ae900(maestro_at(m)->scene, 1);
    std::string out;
    const char* names[] = {"idle", "pressed", "hover"};
    for (int i = 0; i < 3; ++i)
      if (FUN_004ae010(FUN_004ae900(b, i + 1))) out += (out.empty() ? "" : "+") + std::string(names[i]);
    return out;
  }
  static std::string output(const std::string& name) {
#ifdef VANTREL_TEST_OUTPUT_DIR
    return std::string(VANTREL_TEST_OUTPUT_DIR) + "/" + name;
#else
    return name;
#endif
  }
  static GuestAddress block(uint32_t n) {
    void* p = arena_alloc(n, 0);
    blocks().push_back(p);
    return qz_h2g(p);
  }
  static std::vector<void*>& blocks() { static std::vector<void*> v; return v; }
};

TEST_F(MaestroScenario, NinetyUpdatesPostLoopAndPressTheButton) {
  const GuestAddress m = read();
  ASSERT_NE(m, 0u);
  ready(m);
  EXPECT_EQ(button(m), "idle");
  std::vector<std::pair<int, std::string>> looks;  // the button's appearance when it changes
  std::vector<int> loops, jumps;
  std::string last = button(m);
  const float dt = f(0x3D088889);
  for (int u = 0; u < 90; ++u) {
    Log::update() = u;
    const int renders = Log::renders();
    const float before = Sgt2dAnimGetCurrentTime(&node_of(m, 0)->anim);
    if (update(m, dt)) jumps.push_back(u);
    EXPECT_EQ(Log::renders() - renders, 2) << "update " << u;  // the square and one button child
    if (Sgt2dAnimGetCurrentTime(&node_of(m, 0)->anim) < before) loops.push_back(u);
    if (button(m) != last) looks.push_back({u, last = button(m)});
  }
  // Round r of node 0 starts at r x 29.7 updates: the advance rewinds it at its final time and
  // steps the rest of that update from cue 0, so the task's own jump never has to. What happens at
  // a time of T updates happens in update floor(T).
  const float* c = sc::kCueUpdates;
  std::vector<Handled> want;
  std::vector<std::pair<int, std::string>> wantLooks;
  std::vector<int> wantLoops;
  for (int r = 0; r * c[3] < 90; ++r) {
    const float s = float(r) * c[3];
    const auto at = [&](float t) { return int(s + t); };
    const std::vector<Handled> round = {
        {at(0), sc::kMarker, 100},
        {at(c[1]), sc::kCursor, 450}, {at(c[1]), sc::kMarker, 101}, {at(c[1]), sc::kMarker, 200},
        {at(c[2]), sc::kMouse, 1}, {at(c[2]), sc::kMarker, 102}, {at(c[2]), sc::kMarker, 201},
        {at(c[3]), sc::kMouse, 0}, {at(c[3]), sc::kCursor, 0}, {at(c[3]), sc::kMarker, 103},
        {at(c[3]), sc::kMarker, 202}};
    for (const Handled& h : round)
      if (h.update < 90) want.push_back(h);
    for (const auto& [t, look] : {std::pair{c[1], "hover"}, std::pair{c[2], "pressed"}, std::pair{c[3], "idle"}})
      if (at(t) < 90) wantLooks.push_back({at(t), look});
    if (at(c[3]) < 90) wantLoops.push_back(at(c[3]));
  }
  EXPECT_EQ(loops, wantLoops);
  EXPECT_EQ(loops, (std::vector<int>{29, 59, 89}));
  EXPECT_TRUE(jumps.empty());
  EXPECT_EQ(Log::handled(), want);
  EXPECT_EQ(looks, wantLooks);
  EXPECT_EQ(maestro_at(m)->currentNode, -1);
  FUN_004b4410(m);
  for (void* p : blocks()) arena_free(p);
  blocks().clear();
}

TEST_F(MaestroScenario, FramesAtUpdatesZeroFifteenAndThirtyArePictures) {
  const GuestAddress m = read();
  ASSERT_NE(m, 0u);
  ready(m);
  const float dt = f(0x3D088889);
  using C = std::array<int, 3>;
  for (int u = 0; u <= 30; ++u) {
    t2dtest::Canvas c;
    c.scale = 448;
    const bool shot = u == 0 || u == 15 || u == 30;
    if (shot) t2dtest::canvas() = &c;
    update(m, dt);
    t2dtest::canvas() = nullptr;
    if (!shot) continue;
    EXPECT_TRUE(write_rgba_png(output("maestro_scenario_" + std::to_string(u) + ".png"), c.rgba.data(),
                               t2dtest::Canvas::kW, t2dtest::Canvas::kH));
    // The square where its cue puts it, the button in the colour of its appearance.
    const int cue = u == 15 ? 1 : 0;
    EXPECT_EQ(c.at(int(sc::kSquareAt[cue][0]) + 30, int(sc::kSquareAt[cue][1]) + 30), (C{255, 0, 0})) << u;
    EXPECT_EQ(c.at(450, 150), u == 15 ? (C{255, 230, 0}) : (C{128, 128, 128})) << u;
    EXPECT_EQ(c.at(20, 20), (C{0, 0, 0})) << u;
  }
  FUN_004b4410(m);
  for (void* p : blocks()) arena_free(p);
  blocks().clear();
}

TEST_F(MaestroScenario, HundredReadsLeaveEveryPoolAndTheArena) {
  const uint32_t live = arena().live;
  const int pools[] = {used_in(2), used_in(3), used_in(4), used_in(6), used_in(10)};
  for (int i = 0; i < 100; ++i) {
    const GuestAddress m = read();
    ASSERT_NE(m, 0u) << "read " << i;
    FUN_004b4410(m);
  }
  EXPECT_EQ(arena().live, live);
  const int after[] = {used_in(2), used_in(3), used_in(4), used_in(6), used_in(10)};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(after[i], pools[i]) << "pool " << i;
}

TEST_F(MaestroScenario, TheReadCompletesOnAFileWorkersStack) {
  GuestAddress m = 0;
  on_small_stack([&] { m = read(); });
  ASSERT_NE(m, 0u);
  EXPECT_EQ(count(maestro_at(m)->nodes), 2);
  EXPECT_EQ(count(maestro_at(m)->buttons), 1);
  FUN_004b4410(m);
}

}  // namespace
}  // namespace anim2dtest
