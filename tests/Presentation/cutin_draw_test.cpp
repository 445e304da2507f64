// The cut-in frame drawing over the kernel's task system, with the 2D toolkit calls recorded:
// building the layers from one scan, the frame rules (colour from the first entry with clamped
// offsets, fill or outline by point count, sub-paths, skipped commands, curves chained across
// layers, textures with fixed coordinates or mapped onto a mask layer's box), advancing, hiding,
// drawing at once and the teardown.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "Presentation/cutin.h"
#include "platform/runtime/ee_float.h"
#include "sg/2d/sgt2d.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"

namespace {

// The areas are laid out so that one clear covers paths, brushes and script: 0x30000 bytes from
// 0x1A00000 end exactly at kCamera. The path area is 0x10000 bytes at 0x40 a path, so 1,024 paths
// fit before their addresses would run into the brushes.
constexpr GuestAddress kPathBase = 0x1A00000, kBrushBase = 0x1A10000, kScriptBase = 0x1A20000,
                       kCamera = 0x1A30000, kTextures = 0x1A31000;

std::vector<std::string> gLog;    // drawing calls
std::vector<std::string> gSetup;  // render states and device calls
// The next path and brush number to hand out. The name helpers turn an address back into this
// number, so setting both to 0 makes the next layer built log as P0 and B0.
int gPaths = 0, gBrushes = 0;
bool gDestroyFails = false;
// Each box is {x, y, width, height}, the four floats r_bounds hands back.
std::vector<std::array<float, 4>> gBoxes;  // by path index

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%X", v);
  return b;
}
// The number comes back out of the address: 0x1A00040 less the base is 0x40, which gives "P1".
std::string P(GuestAddress a) { return "P" + std::to_string((a - kPathBase) / 0x40); }
std::string P(void* p) { return P(qz_h2g(p)); }
std::string B(GuestAddress a) { return "B" + std::to_string((a - kBrushBase) / 0x80); }
std::string B(void* p) { return B(qz_h2g(p)); }
// int() drops the fraction toward zero, so 421.0 and 421.9 log alike. Where fractions matter, the
// recorders log the float's bits through hex instead.
std::string xy(float x, float y) { return std::to_string(int(x)) + "," + std::to_string(int(y)); }
std::string texture_name(GuestAddress t) { return t ? "T" + std::to_string((t - kTextures) / 0x100) : "none"; }

void r_state(uint32_t s, uint32_t v) { gSetup.push_back("rs " + std::to_string(s) + " " + std::to_string(v)); }
int r_gs(int32_t s, uint32_t v) {
  gSetup.push_back("gs " + std::to_string(s) + " " + hex(v));
  return 1;
}
int r_tol(float v) {
  gSetup.push_back("tolerance " + hex(qzpc_ee_bits(v)));
  return 1;
}
int r_depth(float v) {
  gSetup.push_back("depth " + hex(qzpc_ee_bits(v)));
  return 1;
}
int r_metric(float x, float y, float w, float h) {
  gSetup.push_back("metric " + xy(x, y) + " " + xy(w, h));
  return 1;
}
int r_camera(void* c) {
  gSetup.push_back("camera " + hex(qz_h2g(c)));
  return 1;
}
int r_push() {
  gLog.push_back("push");
  return 1;
}
int r_pop() {
  gLog.push_back("pop");
  return 1;
}
int r_identity() {
  gLog.push_back("identity");
  return 1;
}
int r_translate(float x, float y) {
  gLog.push_back("translate " + xy(x, y));
  return 1;
}
GuestAddress r_brush_create() { return kBrushBase + 0x80 * uint32_t(gBrushes++); }
// The call is logged before the result is chosen, so a destroy that fails still takes its place in
// the recorded order.
int r_brush_destroy(void* b) {
  gLog.push_back("destroy " + B(b));
  return gDestroyFails ? 0 : 1;
}
// The four corners must carry one colour. That is checked here, because the log line holds the
// first corner alone and would not show a gradient.
GuestAddress r_colours(GuestAddress b, const uint8_t* c0, const uint8_t* c1, const uint8_t* c2, const uint8_t* c3) {
  EXPECT_EQ(std::memcmp(c0, c1, 4), 0);
  EXPECT_EQ(std::memcmp(c0, c2, 4), 0);
  EXPECT_EQ(std::memcmp(c0, c3, 4), 0);
  gLog.push_back("colour " + B(b) + " " + std::to_string(c0[0]) + "," + std::to_string(c0[1]) + "," +
                 std::to_string(c0[2]) + "," + std::to_string(c0[3]));
  return b;
}
// Coordinates are logged as raw float bits, so a last-bit difference in rounding fails the
// comparison.
GuestAddress r_uvs(void* b, const float* t0, const float* t1, const float* t2, const float* t3) {
  std::string s = "uvs " + B(b);
  for (const float* t : {t0, t1, t2, t3}) s += " " + hex(qzpc_ee_bits(t[0])) + "," + hex(qzpc_ee_bits(t[1]));
  gLog.push_back(s);
  return qz_h2g(b);
}
GuestAddress r_texture(GuestAddress b, GuestAddress t) {
  qz_guest_ptr<Brush2d>(b)->texture = t;  // as the toolkit keeps it
  gLog.push_back("texture " + B(b) + " " + texture_name(t));
  return b;
}
GuestAddress r_fill(GuestAddress p, GuestAddress b) {
  gLog.push_back("fill " + P(p) + " " + B(b));
  return p;
}
void r_outline(GuestAddress p, GuestAddress b) { gLog.push_back("outline " + P(p) + " " + B(b)); }
GuestAddress r_path_create() { return kPathBase + 0x40 * uint32_t(gPaths++); }
int r_path_destroy(void* p) {
  gLog.push_back("destroy " + P(p));
  return gDestroyFails ? 0 : 1;
}
GuestAddress r_empty(GuestAddress p) {
  gLog.push_back("empty " + P(p));
  return p;
}
GuestAddress r_open(GuestAddress p) {
  gLog.push_back("open " + P(p));
  return p;
}
GuestAddress r_finish(GuestAddress p) {
  gLog.push_back("finish " + P(p));
  return p;
}
GuestAddress r_move(void* p, float x, float y) {
  gLog.push_back("move " + P(p) + " " + xy(x, y));
  return qz_h2g(p);
}
GuestAddress r_line(void* p, float x, float y) {
  gLog.push_back("line " + P(p) + " " + xy(x, y));
  return qz_h2g(p);
}
GuestAddress r_curve(void* p, float x1, float y1, float x2, float y2, float x3, float y3) {
  gLog.push_back("curve " + P(p) + " " + xy(x1, y1) + " " + xy(x2, y2) + " " + xy(x3, y3));
  return qz_h2g(p);
}
GuestAddress r_close(void* p) {
  gLog.push_back("close " + P(p));
  return qz_h2g(p);
}
// A path with no entry in gBoxes gets a box of zeros, so tests that don't map textures need not
// fill the list.
GuestAddress r_bounds(void* p, float* box) {
  const size_t i = (qz_h2g(p) - kPathBase) / 0x40;
  for (int j = 0; j < 4; ++j) box[j] = i < gBoxes.size() ? gBoxes[i][j] : 0.0f;
  return qz_h2g(p);
}
// The table is filled by position, so its order must follow the members of CutInDrawServices.
// Several neighbours share a signature (push, pop and identity; tolerance and depth; empty, open
// and finish), and swapping two of those would still compile and send calls to the wrong recorder.
const CutInDrawServices kRec = {r_state,  r_gs,        r_tol,   r_depth,   r_metric,       r_camera,   r_push,
                                r_pop,    r_identity,  r_translate, r_brush_create, r_brush_destroy, r_colours,
                                r_uvs,    r_texture,   r_fill,  r_outline, r_path_create,  r_path_destroy, r_empty,
                                r_open,   r_finish,    r_move,  r_line,    r_curve,        r_close,    r_bounds};

// A script entry; y is given as on the screen from the top.
CutInScriptEntry E(uint8_t kind, uint8_t command, int16_t x = 0, int16_t y = 0, uint16_t r = 10, uint16_t g = 20,
                   uint16_t b = 30, uint16_t a = 40) {
  // The braces zero the fields not set here, x2 and y2 among them. The default colour 10,20,30,40
  // has four different values, so a swapped channel shows in the log.
  CutInScriptEntry e{};
  e.kind = kind, e.command = command, e.red = r, e.green = g, e.blue = b, e.alpha = a, e.x = x, e.y = y;
  return e;
}
// x, y is the middle point and x2, y2 the end. The start is not part of the entry: the drawing
// supplies the last point it placed.
CutInScriptEntry curve(uint8_t kind, int16_t x, int16_t y, int16_t x2, int16_t y2) {
  CutInScriptEntry e = E(kind, kCutInCurve, x, y);
  e.x2 = x2, e.y2 = y2;
  return e;
}
const CutInScriptEntry kFrameEnd = E(0, kCutInFrameEnd), kLayerEnd = E(0, kCutInLayerEnd);

// Only the calls that start with one of the prefixes.
std::vector<std::string> only(const std::vector<std::string>& log, std::initializer_list<const char*> prefixes) {
  // Keeps the log's order. The break adds an entry once even when it matches two prefixes.
  std::vector<std::string> out;
  for (const std::string& s : log)
    for (const char* p : prefixes)
      if (s.rfind(p, 0) == 0) {
        out.push_back(s);
        break;
      }
  return out;
}
using Log = std::vector<std::string>;

// Runs the real draw task against the recording table. Tests build a task over a script planted in
// guest memory, update it, and compare the two logs. Globals, guest memory and counters are put
// back before each test, because the log names come from the counters and the drawing reads the
// camera through a kernel global.
class CutInDraw : public task_test::TaskTest {
 protected:
  // Being a member, it covers set-up, test body and teardown alike. The bit-exact depth and
  // texture coordinates below depend on the rounding it selects.
  QzpcEeFloatModeScope float_mode_;  // as the game thread runs
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    cutinUseDrawServices(&kRec);
    gLog.clear(), gSetup.clear(), gBoxes.clear();
    gPaths = gBrushes = 0;
    gDestroyFails = false;
    // Brushes and scripts are cleared too, so a texture written into a brush by r_texture does not
    // reach the next test.
    std::memset(qz_g2h(kPathBase), 0, 0x30000);
    std::memset(qz_g2h(kCamera), 0, 0x2000);
    const float near_clip = 2.0f;
    // The depth the drawing sets is derived from this near clip, so the field must be planted
    // before the first update that draws.
    std::memcpy(qz_g2h(kCamera + kSgCameraNearClip), &near_clip, 4);
    qz_guest_write32(kwln::kMainCamera, kCamera);
  }
  void TearDown() override {
    // The global and the table outlive the fixture, so both are cleared here for whatever test
    // runs next.
    qz_guest_write32(kwln::kMainCamera, 0);
    cutinUseDrawServices(nullptr);
  }
  // A texture whose raster is width x height.
  static GuestAddress texture(int i, int32_t width, int32_t height) {
    // The raster sits 0x80 into the texture's own 0x100 slot, so neighbouring textures don't
    // overlap.
    const GuestAddress t = kTextures + 0x100 * uint32_t(i), r = t + 0x80;
    qz_guest_ptr<SgTexture>(t)->raster = r;
    // The low byte starts at 1 so that a test can see it become 2 when the texture is given to a
    // task.
    qz_guest_ptr<SgTexture>(t)->filterAddressing = 0x3301;
    qz_guest_ptr<SgRaster>(r)->width = width;
    qz_guest_ptr<SgRaster>(r)->height = height;
    return t;
  }
  // A task over the script, built, ready and started; the logs cleared.
  KwlnTask* playing(const std::vector<CutInScriptEntry>& script, int32_t layers) {
    // Scripts share one address, so planting a new one overwrites what an earlier task in the same
    // test was reading.
    std::memcpy(qz_g2h(kScriptBase), script.data(), script.size() * sizeof script[0]);
    KwlnTask* t = uttmxCreateCutInDrawTask(nullptr, 5286, kScriptBase, layers);
    EXPECT_NE(t, nullptr);
    // Two updates are needed: the first builds the layers and the second makes the task ready.
    // Starting before that returns 0.
    uttmxUpdateCutInDrawTask(t);
    uttmxUpdateCutInDrawTask(t);
    EXPECT_EQ(uttmxStartCutIn(t), 1);
    // Cleared last, so the calls made while building don't show up in the expectations.
    gLog.clear(), gSetup.clear();
    return t;
  }
  static CutInDrawWork* work(KwlnTask* t) { return static_cast<CutInDrawWork*>(kwlnTaskGetWorkData(t)); }
  // One update's drawing calls.
  static Log frame(KwlnTask* t) {
    // gSetup is left alone here, so a test that checks render states clears it itself. An update
    // draws the current frame without moving on; uttmxAdvanceCutInFrame does the moving.
    gLog.clear();
    uttmxUpdateCutInDrawTask(t);
    return gLog;
  }
};

// The layers differ in length (3, 4 and 2 entries), so a wrong step from one layer to the next
// would show in the start addresses.
TEST_F(CutInDraw, BuildsEveryLayerFromOneScanAndIsReadyFromItsSecondUpdate) {
  const std::vector<CutInScriptEntry> script = {E(1, 0), kFrameEnd, kLayerEnd,           // layer 0
                                                E(1, 0), E(1, 1), kFrameEnd, kLayerEnd,  // layer 1
                                                kFrameEnd, kLayerEnd};                   // layer 2
  std::memcpy(qz_g2h(kScriptBase), script.data(), script.size() * sizeof script[0]);
  KwlnTask* t = uttmxCreateCutInDrawTask(nullptr, 5286, kScriptBase, 3);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "H_CutInDraw");
  EXPECT_EQ(t->priority, 5286u);
  // The distance from the arena's start counts what has been handed out so far, so a second
  // allocation during creation would change it.
  EXPECT_EQ(engine_standin::state().next - engine_standin::kArena, 1264u);  // 1,260 bytes, one record
  EXPECT_EQ(uttmxStartCutIn(t), 0);

  uttmxUpdateCutInDrawTask(t);
  CutInDrawWork* w = work(t);
  EXPECT_EQ(w->state, kCutInDrawBuilt);
  EXPECT_EQ(uttmxIsCutInLoaded(t), 0);
  EXPECT_EQ(w->layerStart[0], kScriptBase);
  // An entry is 18 bytes. Layer 0 has three entries, so layer 1 starts at 54; layer 1 has four
  // more, so layer 2 starts at 126.
  EXPECT_EQ(w->layerStart[1], kScriptBase + 3 * 18);
  EXPECT_EQ(w->layerStart[2], kScriptBase + 7 * 18);
  // -1 means no frame has been drawn for the layer yet. The kind is taken from the script when
  // drawing.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w->layerKind[i], -1);
  // The brushes are coloured white first, in layer order, and then each path is emptied, opened
  // and emptied again. Layer, brush and path share one number.
  EXPECT_EQ(only(gLog, {"colour", "empty", "open"}),
            (Log{"colour B0 255,255,255,255", "colour B1 255,255,255,255", "colour B2 255,255,255,255", "empty P0",
                 "open P0", "empty P0", "empty P1", "open P1", "empty P1", "empty P2", "open P2", "empty P2"}));
  gLog.clear();
  uttmxUpdateCutInDrawTask(t);
  EXPECT_EQ(uttmxIsCutInLoaded(t), 1);
  EXPECT_TRUE(gLog.empty());  // nothing drawn before the start
  EXPECT_EQ(uttmxStartCutIn(t), 1);
  // A second start is refused and leaves the task playing.
  EXPECT_EQ(uttmxStartCutIn(t), 0);
  EXPECT_EQ(w->state, kCutInDrawPlaying);
  kwlnTaskDestroy(t);
}

// One layer's frame, with the layer's colour offsets; the shape calls it makes.
struct FrameCase {
  const char* name;
  std::vector<CutInScriptEntry> entries;
  // Added to red, green and blue alike.
  int16_t offset;
  Log expected;
};

TEST_F(CutInDraw, AFrameTakesItsColourFromItsFirstEntryAndFillsOrOutlinesByItsPointCount) {
  // Logged y is 448 less the script's y, so 10 gives 438 and 30 gives 418. The first entry places
  // the start of the path even when its command is 1, and its colour is set again after each
  // point. In the clamp case the alpha 999 becomes 255; cut to a byte it would be 231, so the
  // value really is clamped.
  const FrameCase cases[] = {
      {"a lone frame end draws nothing and sets no colour", {kFrameEnd}, 0, {"finish P0"}},
      {"three points are closed and filled",
       {E(1, 0, 10, 10), E(1, 1, 20, 10), E(1, 1, 20, 30), kFrameEnd},
       0,
       {"move P0 10,438", "colour B0 10,20,30,40", "line P0 20,438", "colour B0 10,20,30,40", "line P0 20,418",
        "colour B0 10,20,30,40", "close P0", "finish P0", "fill P0 B0"}},
      {"two points are outlined",
       {E(1, 1, 5, 6), E(1, 1, 7, 8), kFrameEnd},
       0,
       {"move P0 5,442", "colour B0 10,20,30,40", "line P0 7,440", "colour B0 10,20,30,40", "finish P0",
        "outline P0 B0"}},
      {"offsets of -300 clamp to 0, never the alpha",
       {E(1, 0, 0, 0, 300, 255, 0, 999), E(1, 1), kFrameEnd},
       -300,
       {"move P0 0,448", "colour B0 0,0,0,255", "line P0 0,448", "colour B0 0,0,0,255", "finish P0",
        "outline P0 B0"}},
      {"offsets of +300 clamp to 255",
       {E(1, 0, 0, 0, 0, 1, 2, 3), kFrameEnd},
       300,
       {"move P0 0,448", "colour B0 255,255,255,3", "finish P0", "outline P0 B0"}},
      {"a command of 3 is skipped without ending the frame",
       {E(1, 0, 1, 1, 50, 60, 70, 80), E(1, 3, 99, 99), E(1, 1, 2, 2), E(1, 1, 3, 3), kFrameEnd},
       0,
       {"move P0 1,447", "colour B0 50,60,70,80", "line P0 2,446", "colour B0 50,60,70,80", "line P0 3,445",
        "colour B0 50,60,70,80", "close P0", "finish P0", "fill P0 B0"}},
      {"a mask's first sub-path is filled when the second begins, the last is not drawn",
       {E(0, 0, 0, 0), E(0, 1, 1, 0), E(0, 1, 1, 1), E(0, 0, 5, 5), E(0, 1, 6, 5), kFrameEnd},
       0,
       {"move P0 0,448", "colour B0 10,20,30,40", "line P0 1,448", "colour B0 10,20,30,40", "line P0 1,447",
        "colour B0 10,20,30,40", "close P0", "finish P0", "fill P0 B0", "move P0 5,443", "colour B0 10,20,30,40",
        "line P0 6,443", "colour B0 10,20,30,40", "finish P0"}},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the task is made, since its first update hands out the numbers. Without it
    // the second case would log P1 and B1.
    gPaths = gBrushes = 0;
    std::vector<CutInScriptEntry> script = c.entries;
    script.push_back(kLayerEnd);
    KwlnTask* t = playing(script, 1);
    uttmxSetCutInColorOffset(t, 0, c.offset, c.offset, c.offset);
    // The prefixes leave out the matrix calls and the emptying and opening of paths, which the
    // cases say nothing about.
    EXPECT_EQ(only(frame(t), {"move", "line", "curve", "colour", "close", "finish", "fill", "outline", "texture"}),
              c.expected);
    kwlnTaskDestroy(t);
  }
}

TEST_F(CutInDraw, ACurveStartsFromTheLastPointPlacedInTheUpdateAcrossLayers) {
  // The task's offset (truncated) moves every point: x + 3, y measured 448 - (7 + y).
  const std::vector<CutInScriptEntry> script = {curve(1, 10, 20, 30, 40), kFrameEnd, kLayerEnd,
                                                curve(1, 50, 60, 70, 80), kFrameEnd, kLayerEnd};
  KwlnTask* t = playing(script, 2);
  work(t)->x = 3.9f;
  work(t)->y = 7.5f;
  // The y values show that the offset loses its fraction first: 448 - (7 + 20) is 421, while 448 -
  // 27.5 would log as 420. The second curve starts at 33,401, the end of layer 0's curve, although
  // it belongs to another path.
  EXPECT_EQ(only(frame(t), {"curve"}), (Log{"curve P0 0,0 13,421 33,401", "curve P1 33,401 53,381 73,361"}));
  // In the next update the first layer starts from (0, 0) again.
  EXPECT_EQ(only(frame(t), {"curve"})[0], "curve P0 0,0 13,421 33,401");
  kwlnTaskDestroy(t);
}

TEST_F(CutInDraw, TexturedLayersFillTheirOwnPathOrTheMaskLayersPathThroughTheirBox) {
  // Layer 0 textured without a mask: slot 0, fixed coordinates, its own path. Layer 1 a mask,
  // layer 2 textured over it: slot 1, coordinates from the two boxes, the mask's path filled.
  const std::vector<CutInScriptEntry> script = {
      E(2, 0, 0, 0), E(2, 1, 1, 0), E(2, 1, 1, 1), kFrameEnd, kLayerEnd,
      E(0, 0, 0, 0), E(0, 1, 1, 0), E(0, 1, 1, 1), kFrameEnd, kLayerEnd,
      E(2, 0, 0, 0), E(2, 1, 1, 0), E(2, 1, 1, 1), kFrameEnd, kLayerEnd};
  KwlnTask* t = playing(script, 3);
  const GuestAddress t0 = texture(0, 16, 16);
  func_001105d0(t, 0, t0);
  func_001105d0(t, 1, texture(1, 64, 32));
  // Slot 2 is the one read back below, to see that this call did not spill into the next slot.
  func_001105d0(t, 40, texture(2, 8, 8));  // no such slot
  EXPECT_EQ(qz_guest_ptr<SgTexture>(t0)->filterAddressing, 0x3302u);  // linear filtering
  EXPECT_EQ(work(t)->texture[2], 0u);
  // Boxes {x, y, width, height}: the mask's (P1) and the textured layer's own (P2).
  gBoxes = {{0, 0, 0, 0}, {100, 200, 50, 40}, {90, 180, 80, 100}};
  // Across, the mask's left edge lies 10 into a box 80 wide, which is 8 of 64 texels; its right
  // edge lies 60 in, which is 48, plus one. Down from the top, at 280, the mask spans 40 to 80 of
  // 100, which is 12.8 and 25.6 of 32 texels, the second again plus one. Layer 2 sets the fixed
  // coordinates first and then replaces them before the fill.
  EXPECT_EQ(only(frame(t), {"texture", "uvs", "fill", "outline"}),
            (Log{"texture B0 T0", "uvs B0 0,3F804000 3F804000,3F804000 3F804000,0 0,0", "fill P0 B0",
                 "texture B2 T1", "uvs B2 0,3F804000 3F804000,3F804000 3F804000,0 0,0",
                 // left 8/64, right 49/64, upper 12.8/32, lower 26.6/32 (the console divide rounds)
                 "uvs B2 3E000000,3F54CCCD 3F440000,3F54CCCD 3F440000,3ECCCCCD 3E000000,3ECCCCCD", "fill P1 B2"}));
  EXPECT_EQ(work(t)->layerKind[1], 0);
  EXPECT_EQ(work(t)->layerKind[2], 2);
  kwlnTaskDestroy(t);
}

TEST_F(CutInDraw, AdvancingMovesEachLayerPastOneFrameEndAndStopsAtTheFirstLayerEnd) {
  const std::vector<CutInScriptEntry> script = {E(1, 0), kFrameEnd, E(1, 0), E(1, 1), kFrameEnd, kLayerEnd,
                                                E(1, 0), kFrameEnd, E(1, 0), kFrameEnd, kLayerEnd,
                                                E(1, 0), kFrameEnd, kLayerEnd};
  // The playing helper is not used, because the ready state before the start has to be seen as
  // well.
  std::memcpy(qz_g2h(kScriptBase), script.data(), script.size() * sizeof script[0]);
  KwlnTask* t = uttmxCreateCutInDrawTask(nullptr, 5286, kScriptBase, 3);
  uttmxUpdateCutInDrawTask(t);
  uttmxUpdateCutInDrawTask(t);
  CutInDrawWork* w = work(t);
  EXPECT_EQ(uttmxAdvanceCutInFrame(t), 1);  // ready, not playing: nothing moves
  EXPECT_EQ(w->position[0], 0);
  EXPECT_EQ(w->framesAdvanced, 0);
  uttmxStartCutIn(t);
  EXPECT_EQ(uttmxAdvanceCutInFrame(t), 1);
  // Positions count entries from the layer's own start: entry 0 and the frame end at 1 are passed,
  // so each stands on 2. framesAdvanced adds one for each layer moved.
  EXPECT_EQ((std::vector<int32_t>{w->position[0], w->position[1], w->position[2], w->framesAdvanced}),
            (std::vector<int32_t>{2, 2, 2, 3}));
  // Layer 2 now stands on its layer end: layers 0 and 1 move on, layer 2 stays, and 0 comes back.
  EXPECT_EQ(uttmxAdvanceCutInFrame(t), 0);
  // Layer 0 passes entries 2 to 4 and layer 1 passes 2 and 3, so both now stand on their layer
  // ends. Two layers moved, hence 3 + 2.
  EXPECT_EQ((std::vector<int32_t>{w->position[0], w->position[1], w->position[2], w->framesAdvanced}),
            (std::vector<int32_t>{5, 4, 2, 5}));
  kwlnTaskDestroy(t);
}

TEST_F(CutInDraw, AHiddenTaskSetsItsStatesButDrawsOnlyWhenDrawnAtOnce) {
  KwlnTask* t = playing({E(1, 0, 1, 1), E(1, 1, 2, 2), E(1, 1, 3, 1), kFrameEnd, kLayerEnd}, 1);
  work(t)->hidden = 1;
  work(t)->additive = 1;
  // Hiding cuts off the matrix calls as well, so the whole drawing log is empty.
  EXPECT_EQ(frame(t), Log{});
  // Near clip 2 x 1.01 in the console multiply.
  EXPECT_EQ(gSetup, (Log{"rs 8 0", "rs 6 0", "tolerance 3F000000", "depth 400147AE",
                         "metric 0,0 640,448", "camera " + hex(kCamera), "gs 2 48", "gs 3 71801"}));
  gSetup.clear();
  // Drawing at once ignores the hidden flag and sets the render states again, which is why gSetup
  // was cleared first.
  uttmxDrawCutInFrame(t);
  EXPECT_EQ(gSetup.back(), "gs 3 71801");
  // Three pushes meet three pops, so the drawing leaves the matrix stack as it found it.
  EXPECT_EQ(only(gLog, {"push", "pop", "identity", "fill"}),
            (Log{"push", "identity", "push", "push", "fill P0 B0", "pop", "pop", "pop"}));
  work(t)->hidden = 0;
  work(t)->additive = 0;
  gSetup.clear();
  EXPECT_EQ(only(frame(t), {"fill"}), Log{"fill P0 B0"});
  // Clearing the additive flag changes both values, not just one.
  EXPECT_EQ(only(gSetup, {"gs"}), (Log{"gs 2 44", "gs 3 717FB"}));
  kwlnTaskDestroy(t);
}

TEST_F(CutInDraw, TheEndDestroysThePathsThenTheBrushesAndReportsFailures) {
  KwlnTask* t = playing({kFrameEnd, kLayerEnd, kFrameEnd, kLayerEnd}, 2);
  // Read now, because the task and its work record are gone once the end has run.
  const GuestAddress record = t->work;
  gDestroyFails = true;
  gLog.clear();
  testing::internal::CaptureStdout();
  kwlnTaskDestroy(t);
  for (int i = 0; i < 3; ++i) kwlnTaskMain();  // the end waits out the task's destroy delay
  const std::string out = testing::internal::GetCapturedStdout();
  // One failure does not stop the teardown: the remaining paths and then both brushes are still
  // destroyed.
  EXPECT_EQ(only(gLog, {"destroy"}), (Log{"destroy P0", "destroy P1", "destroy B0", "destroy B1"}));
  size_t errors = 0;
  // The search resumes one character past each hit, so it counts separate messages: two paths and
  // two brushes give four.
  for (size_t at = out.find(" destroy error \n"); at != std::string::npos; at = out.find(" destroy error \n", at + 1))
    ++errors;
  EXPECT_EQ(errors, 4u);
  // The work record is freed once, in spite of the failed destroys.
  ASSERT_EQ(engine_standin::state().freed.size(), 1u);
  EXPECT_EQ(engine_standin::state().freed[0], record);
}

TEST_F(CutInDraw, CreationFailsWithoutAWorkRecord) {
  engine_standin::state().fail = true;
  EXPECT_EQ(uttmxCreateCutInDrawTask(nullptr, 5286, kScriptBase, 1), nullptr);
}

}  // namespace
