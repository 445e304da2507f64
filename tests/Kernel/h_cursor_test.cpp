// The cursor rectangle task against stand-ins in the engine's memory, render-state and 2D
// primitive function words.
#include "Kernel/h_cursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/game_heap.h"
#include "Kernel/main.h"
#include "platform/runtime/ee_float.h"
#include "engine_2d_recorder.h"
#include "task_fixture.h"

namespace {

constexpr GuestAddress kFns = 0x1F03000;
constexpr GuestAddress kEngineArena = 0x1A80000;
constexpr GuestAddress kCamera = 0x1A70000;
// This and the near clip are chosen to give exact floats: a z offset of 10 yields 490, and 1 /
// 0.25 is 4, so the tests can compare for equality.
constexpr float kNearScreenZ = 500.0f;
constexpr float kNearClip = 0.25f;

// Memory is handed out upwards and never reused, so an address in `freed` identifies one
// allocation.
struct Engine {
  GuestAddress next = kEngineArena;
  bool fail = false;
  std::vector<uint32_t> calloc_hints;
  std::vector<GuestAddress> freed;
};
Engine* engine = nullptr;

void* engine_calloc(uint32_t count, uint32_t size, uint32_t hint) {
  // Recorded before the failure check, so refused requests are logged too.
  engine->calloc_hints.push_back(hint);
  if (engine->fail) return nullptr;
  void* p = qz_g2h(engine->next);
  std::memset(p, 0xEE, count * size);  // the service must not rely on more than the zeroing below
  std::memset(p, 0, count * size);
  // Rounds up to a multiple of 16, for example 100 to 112. As the arena starts on such a multiple,
  // each block stays aligned.
  engine->next += (count * size + 15) & ~15u;
  return p;
}
// Only notes the address. The bytes stay as they were.
void engine_free(void* p) { engine->freed.push_back(qz_h2g(p)); }

class CursorTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine = &engine_;
    // The functions are registered at their guest addresses before the engine's words are pointed
    // at them.
    qz_fn_register_sig(kFns, reinterpret_cast<const void*>(&engine_calloc), "piii");
    qz_fn_register_sig(kFns + 0x10, reinterpret_cast<const void*>(&engine_free), "vp");
    engine2d_test::install(kFns + 0x20);
    kwln::set_word(kSgCallocWord, kFns);
    kwln::set_word(kSgFreeWord, kFns + 0x10);
    kwln::set_word(kwln::kMainCamera, kCamera);
    std::memcpy(qz_g2h(kCamera + kSgCameraNearClip), &kNearClip, 4);
    std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &kNearScreenZ, 4);
  }
  void TearDown() override {
    for (GuestAddress w : {kSgCallocWord, kSgFreeWord, kwln::kMainCamera}) kwln::set_word(w, 0);
    engine2d_test::uninstall();
    engine = nullptr;
  }

  static HCursorWork* work(KwlnTask* t) { return static_cast<HCursorWork*>(kwlnTaskGetWorkData(t)); }

  Engine engine_;
  engine2d_test::Recorder& drawn = engine2d_test::recorder();
  // A member, so it is in force from before SetUp until the fixture is destroyed, covering the
  // whole test.
  QzpcEeFloatModeScope float_mode_;
};

TEST_F(CursorTest, ARectangleOf200By20At100And50CoversItsPixels) {
  KwlnTask* parent = make("owner", 100);
  // Only the last two values, width and height, reach the vertices. The 7 and 8 would show up in
  // the corners if they were used as an offset.
  const uint32_t rect[4] = {7, 8, 200, 20};
  KwlnTask* t = H_Cursor_CreateTask(parent, 10.0f, 100.0f, 50.0f, rect, 0x80402010u);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "H CURSOR Draw");
  EXPECT_EQ(t->priority, 6335u);
  EXPECT_EQ(parent->child, qz_h2g(t));
  EXPECT_EQ(engine_.calloc_hints, (std::vector<uint32_t>{0x40000}));
  EXPECT_EQ(*H_Cursor_GetShouldDraw(t), 1u);

  EXPECT_EQ(H_Cursor_UpdateTask(t), 0u);
  // State and value pairs in the order they must be set.
  const std::vector<std::pair<uint32_t, uint32_t>> states = {{6, 1},  {7, 2}, {8, 1},  {10, 5},
                                                             {11, 9}, {9, 2}, {12, 1}, {1, 0}};
  EXPECT_EQ(drawn.states, states);
  ASSERT_EQ(drawn.prims.size(), 1u);
  const engine2d_test::Prim& p = drawn.prims[0];
  EXPECT_EQ(p.type, 4);
  EXPECT_EQ(p.count, 4);
  // Corners run top left, top right, bottom left, bottom right. The right edge is 100 + 200 = 300
  // and the bottom edge 50 + 20 = 70.
  const float xy[4][2] = {{100, 50}, {300, 50}, {100, 70}, {300, 70}};
  for (int i = 0; i < 4; ++i) {
    const SgIm2DVertex& v = p.v[i];
    EXPECT_EQ(v.x, xy[i][0]) << i;
    EXPECT_EQ(v.y, xy[i][1]) << i;
    EXPECT_EQ(v.z, 490.0f);
    EXPECT_EQ(v.recipZ, 4.0f);
    EXPECT_EQ(v.r, 16.0f);  // colour bytes 0x10, 0x20, 0x40, 0x80 in memory order
    EXPECT_EQ(v.g, 32.0f);
    EXPECT_EQ(v.b, 64.0f);
    EXPECT_EQ(v.a, 128.0f);
    EXPECT_EQ(v.unused0, 0.0f);
    EXPECT_EQ(v.u, 0.0f);
    EXPECT_EQ(v.v, 0.0f);
    EXPECT_EQ(v.unused1, 0.0f);
    for (float u : v.unused2) EXPECT_EQ(u, 0.0f);
  }
  EXPECT_EQ(work(t)->drawState, kCursorDrawn);
  EXPECT_EQ(std::memcmp(work(t)->vertices, p.v, sizeof p.v), 0);  // the work keeps what was drawn

  // Moved, resized and put nearer: the next frame draws the new rectangle.
  H_Cursor_SetPos(t, -20.0f, 400.5f);
  const uint32_t smaller[4] = {0, 0, 40, 8};
  H_Cursor_SetRect(t, smaller);
  H_Cursor_SetZOffset(t, 0.0f);
  // Emptied so that index 0 below is the new frame's primitive.
  drawn.prims.clear();
  EXPECT_EQ(H_Cursor_UpdateTask(t), 0u);
  ASSERT_EQ(drawn.prims.size(), 1u);
  // Negative and fractional positions pass through without clamping or rounding: -20 + 40 = 20 and
  // 400.5 + 8 = 408.5.
  const float moved[4][2] = {{-20, 400.5f}, {20, 400.5f}, {-20, 408.5f}, {20, 408.5f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(drawn.prims[0].v[i].x, moved[i][0]) << i;
    EXPECT_EQ(drawn.prims[0].v[i].y, moved[i][1]) << i;
    EXPECT_EQ(drawn.prims[0].v[i].z, 500.0f);
  }
}

TEST_F(CursorTest, HiddenItDrawsNothingButKeepsTheTask) {
  const uint32_t rect[4] = {0, 0, 10, 10};
  KwlnTask* t = H_Cursor_CreateTask(nullptr, 0.0f, 0.0f, 0.0f, rect, 0xFFFFFFFFu);
  ASSERT_NE(t, nullptr);
  *H_Cursor_GetShouldDraw(t) = 0;
  // A hidden cursor still returns 0, which keeps its task. Its draw state stays kCursorNew, since
  // only an actual draw moves it to kCursorDrawn.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(H_Cursor_UpdateTask(t), 0u);
  EXPECT_TRUE(drawn.prims.empty());
  EXPECT_EQ(drawn.states.size(), 3u * 8u);  // the render states are set every frame
  EXPECT_EQ(work(t)->drawState, kCursorNew);
  *H_Cursor_GetShouldDraw(t) = 1;
  EXPECT_EQ(H_Cursor_UpdateTask(t), 0u);
  EXPECT_EQ(drawn.prims.size(), 1u);
}

TEST_F(CursorTest, EveryVertexTakesTheColourBytesInMemoryOrder) {
  // The colour is built from bytes in memory, so the expected channels do not depend on how an
  // integer literal is laid out. Red is the first byte and alpha the last.
  const uint8_t bytes[4] = {0, 0, 255, 128};
  uint32_t colour;
  std::memcpy(&colour, bytes, 4);
  const uint32_t rect[4] = {0, 0, 10, 10};
  KwlnTask* t = H_Cursor_CreateTask(nullptr, 0.0f, 0.0f, 0.0f, rect, 0x11223344u);
  ASSERT_NE(t, nullptr);
  H_Cursor_SetColor(t, colour);
  H_Cursor_UpdateTask(t);
  ASSERT_EQ(drawn.prims.size(), 1u);
  for (const SgIm2DVertex& v : drawn.prims[0].v) {
    EXPECT_EQ(v.r, 0.0f);
    EXPECT_EQ(v.g, 0.0f);
    EXPECT_EQ(v.b, 255.0f);
    EXPECT_EQ(v.a, 128.0f);
  }
  // The work holds a colour for each vertex, and the setter must replace every one of those given
  // at creation.
  for (uint32_t c : work(t)->colours) EXPECT_EQ(c, colour);
}

TEST_F(CursorTest, DrawStateTwoEndsTheTaskWhichFreesItsWork) {
  const uint32_t rect[4] = {0, 0, 10, 10};
  KwlnTask* t = H_Cursor_CreateTask(nullptr, 0.0f, 0.0f, 0.0f, rect, 0);
  ASSERT_NE(t, nullptr);
  // Taken before the task is destroyed, to compare with the address that reaches the free
  // function.
  const GuestAddress w = t->work;
  work(t)->drawState = kCursorEnd;
  EXPECT_EQ(H_Cursor_UpdateTask(t), kKwlnTaskEnd);
  EXPECT_TRUE(drawn.prims.empty());
  // Any other state keeps the task without drawing.
  work(t)->drawState = 3;
  EXPECT_EQ(H_Cursor_UpdateTask(t), 0u);
  EXPECT_TRUE(drawn.prims.empty());
  // The update only reports the end and frees nothing itself. The work is released here, and the
  // list must show it once.
  H_Cursor_DestroyTask(t);
  EXPECT_EQ(engine_.freed, (std::vector<GuestAddress>{w}));
}

TEST_F(CursorTest, ANullRectanglePointerGivesAnEmptyRectangleOrKeepsTheOldOne) {
  // At creation a null rectangle becomes four zeros, while in H_Cursor_SetRect null leaves the
  // stored values untouched.
  KwlnTask* t = H_Cursor_CreateTask(nullptr, 0.0f, 5.0f, 6.0f, nullptr, 0);
  ASSERT_NE(t, nullptr);
  for (uint32_t r : work(t)->rect) EXPECT_EQ(r, 0u);
  const uint32_t rect[4] = {1, 2, 30, 40};
  H_Cursor_SetRect(t, rect);
  H_Cursor_SetRect(t, nullptr);
  EXPECT_EQ(work(t)->rect[2], 30u);
  EXPECT_EQ(work(t)->rect[3], 40u);
  H_Cursor_UpdateTask(t);
  ASSERT_EQ(drawn.prims.size(), 1u);
  // Vertex 3 is the bottom right corner: 5 + 30 = 35 and 6 + 40 = 46, using the size set before
  // the null call.
  EXPECT_EQ(drawn.prims[0].v[3].x, 35.0f);
  EXPECT_EQ(drawn.prims[0].v[3].y, 46.0f);
}

TEST_F(CursorTest, WithoutEngineMemoryThereIsNoTask) {
  engine_.fail = true;
  const uint32_t rect[4] = {0, 0, 10, 10};
  EXPECT_EQ(H_Cursor_CreateTask(nullptr, 0.0f, 0.0f, 0.0f, rect, 0), nullptr);
  // An empty running list shows that the failed creation left no task behind without its work.
  EXPECT_EQ(kwln::word(kwln::kRunningHead), 0u);
}

}  // namespace
