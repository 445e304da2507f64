// The field state record's clears, the field ids of the root and the hero's pad speed words.
#include "field_fixture.h"

#include "platform/runtime/ee_float.h"

namespace {

using namespace field_test;

uint32_t word(GuestAddress a) { return qz_guest_read32(a); }
// Floats are compared as the guest's bit patterns, so a result that differs in the last bit fails.
uint32_t fbits(float f) { return qzpc_ee_bits(f); }

TEST_F(FieldTest, ANewRootClearsOnlyThePrefixAndInitClearsTheWhole) {
  FldState* f = state();
  // Fills fields on both sides of the prefix's end with nonzero marks. A new root zeroes
  // cameraTask and eventTableCount, while eventTable and the later marks survive until
  // Q_Field_Init.
  f->cameraTask = 0x1234;
  f->eventTableCount = 7;
  f->eventTable = 0x1111;
  f->worldCount = 3;
  f->worlds[0] = 0x2222;
  f->objectModel2 = 0x3333;
  f->battleEffectTasks[9] = 0x4444;
  KwlnTask* root = field_root(10, 1);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(f->rootTask, qz_h2g(root));
  EXPECT_EQ(f->cameraTask, 0u);
  EXPECT_EQ(f->eventTableCount, 0);
  EXPECT_EQ(f->eventTable, 0x1111u);
  EXPECT_EQ(f->worlds[0], 0x2222u);
  EXPECT_EQ(f->objectModel2, 0x3333u);
  EXPECT_EQ(f->battleEffectTasks[9], 0x4444u);
  EXPECT_EQ(f->floorParam1, 6);
  EXPECT_EQ(f->floorParam2, 128);
  EXPECT_EQ(Q_Field_Get(), static_cast<void*>(f));
  EXPECT_EQ(qz_h2g(Q_Field_Get()), 0x869F60u);
  Q_Field_Init();
  EXPECT_EQ(f->eventTable, 0u);
  EXPECT_EQ(f->worlds[0], 0u);
  EXPECT_EQ(f->battleEffectTasks[9], 0u);
}

TEST_F(FieldTest, TheIdGettersReadTheRootsWork) {
  // The ids are all different, so a getter reading its neighbour's word would return a visibly
  // wrong number.
  KwlnTask* root = Q_Field_CreateRootTask(nullptr, 12, 3, 4, 5, 6, 0, 6, 128, 0, -1, 0, 0, 0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Q_Field_GetMajorId(root), 12);
  EXPECT_EQ(Q_Field_GetMinorId(root), 3);
  EXPECT_EQ(func_001bab40(root), 5);
  EXPECT_EQ(Q_Field_GetAltMinorId(root), 6);
  EXPECT_STREQ(root->name, "field root");
  EXPECT_EQ(root->priority, 10u);
}

TEST_F(FieldTest, PadMoveSpeedWords) {
  // The expected factor is 0.2 scaled by distance / 1100, with the distance held between 720 and
  // 1100. A distance of 100 counts as 720 and gives about 0.131; 2000 counts as 1100 and gives
  // 0.2. The speed is the factor times 128, so 0.2 gives 25.6.
  const float near = qzpc_ee_div(720.0f, 1100.0f) * 0.2f;
  struct Case {
    int32_t major, minor, hero;
    float distance;
    float factor, speed;
  } cases[] = {
      {14, 5, 1, 100.0f, 0.08f, 10.24f},         // the patrol field
      {10, 1, 0, 0.0f, 0.2f, 25.6f},             // no hero
      {10, 1, 1, 100.0f, near, near * 128.0f},   // clamped up to 720
      {10, 1, 1, 2000.0f, 0.2f, 0.2f * 128.0f},  // clamped down to 1,100
      {6, 7, 1, 100.0f, 0.2f, 25.6f},            // fixed fields
      {7, 3, 1, 100.0f, 0.2f, 25.6f},
  };
  for (const Case& c : cases) {
    answers().hero = c.hero;
    // Camera and hero share the same x, so the distance of a row comes from z.
    answers().camera_position[0] = 50.0f;
    answers().hero_position[0] = 50.0f;
    answers().hero_position[2] = c.distance;
    Q_Field_SetPadMoveSpeed(c.major, c.minor);
    SCOPED_TRACE(testing::Message() << c.major << "/" << c.minor << " at " << c.distance);
    EXPECT_EQ(word(kFldPadSpeedFactor), fbits(c.factor));
    EXPECT_EQ(word(kFldPadMoveSpeed), fbits(c.speed));
    EXPECT_EQ(word(kFldPadSpeedConst), fbits(4.0f));
  }
  EXPECT_NEAR(near, 0.1309091f, 1e-6f);
}

}  // namespace
