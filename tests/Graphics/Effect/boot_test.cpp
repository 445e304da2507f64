// The effect boot and its tasks: the tasks in creation order with their priorities and parent, the
// effect textures' filter words, the generator's seed, the default light set and custom matrix,
// the sequence envelope and shake amplitudes, and the back task's full-alpha pass.
#include <gtest/gtest.h>

#include <cmath>

#include "../../Kernel/engine_2d_recorder.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "effect_tree_fixture.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_light.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_math.h"
#include "sg/sg_texture.h"

namespace {

using engine2d_test::recorder;
using Events = std::vector<std::string>;

constexpr GuestAddress kHeap = 0x1800000;
constexpr GuestAddress kRecorderFns = 0x6E1000;
constexpr GuestAddress kTextureGlobals = 0x6B0000;
constexpr GuestAddress kTextures = 0x6B1000;  // texture i at + 0x80 i
constexpr GuestAddress kCamera = 0x6B8000;
constexpr GuestAddress kField = 0x6B9000;

// Index of the next texture slot, and so the number of reads made. start_engine_with_textures sets
// it back to 0, which makes the address of texture i predictable.
int textures_read = 0;
// Ignores both names and returns the next slot, so the addresses tell the order of the reads. The
// filter word starts as 0xABCDEF77 so that a test can see which bytes the boot changes and which
// it keeps.
SgTexture* read_texture(const char*, const char*) {
  auto* t = qz_guest_ptr<SgTexture>(kTextures + 0x80 * uint32_t(textures_read++));
  std::memset(t, 0, sizeof *t);
  t->filterAddressing = 0xABCDEF77u;
  return t;
}

// Logs the frame mask in force at the moment of the draw, before record_prim logs the draw itself,
// so the mask event stands directly ahead of its prim event.
int mask_prim(int32_t type, SgIm2DVertex* v, int32_t count) {
  char b[32];
  std::snprintf(b, sizeof b, "mask 0x%X", qzgl_frame_mask_get());
  recorder().events.push_back(b);
  return engine2d_test::record_prim(type, v, count);
}

void* camera_begins(void* camera) { return camera; }
std::vector<float>& drawn_at() {
  static std::vector<float> v;
  return v;
}
// A model draw object drawn: where the main camera's frame stood then (its x).
void model_drawn(GuestAddress) {
  const auto* camera = qz_guest_ptr<SgCamera>(kCamera);
  drawn_at().push_back(qz_guest_ptr<SgFrame>(camera->frame)->modelling.pos.x);
}
const EffLayerDrawers kDrawers = {model_drawn, nullptr, nullptr, nullptr};

// Gives each test a fresh guest heap and a recorder for draws and state changes, but leaves the
// engine stopped. Tests that need textures or frames call start_engine_with_textures themselves; a
// boot run without it finds no textures.
class EffBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    efftree_test::open_effect_guest();
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    H_Malloc_Init(qz_g2h(kHeap), 640 * 1024);
    // The boot asks for files: the request list starts empty (an earlier test's requests lived in
    // the heap just made again).
    std::memset(qz_g2h(kCdvdListHead), 0, sizeof(HCdvdRequest));
    engine2d_test::install(kRecorderFns);
    effMiscUseGsStateSet(engine2d_test::record_gs);
  }
  // Guest words and hooks outlast a test, so the camera word, drawers, recorder and engine status
  // are reset before the next one starts.
  void TearDown() override {
    effMiscUseGsStateSet(nullptr);
    effLayerUseDrawers(nullptr);
    qz_guest_write32(kwln::kMainCamera, 0);
    engine2d_test::uninstall();
    qz_guest_write32(kSgEngineStatusWord, 0);
    sgtest::close_engine_base(false);
  }
  // The engine as started, with a texture module whose read callback hands out test textures.
  static void start_engine_with_textures() {
    std::memset(qz_g2h(kTextureGlobals), 0, 0x100);
    // Module offsets are relative to the engine globals, hence the subtraction. The texture
    // globals start the cleared block and the frame list's word sits at 0x80, inside the same
    // 0x100 bytes.
    qz_guest_write32(kSgTextureOffsetWord, kTextureGlobals - kSgEngineGlobals);
    qzsg_SgTextureSetReadCallBack(read_texture);
    qz_guest_write32(kSgEngineStatusWord, kSgEngineStarted);
    textures_read = 0;
    // Frames, for the shake frame: a free list of bare frame records.
    std::memset(qz_g2h(kSgFrameRegistry), 0, 64);
    qz_guest_write32(kSgFrameOffsetWord, kTextureGlobals + 0x80 - kSgEngineGlobals);
    qz_guest_write32(kTextureGlobals + 0x80, qz_h2g(qzsg_SgFreeListCreate(sizeof(SgFrame), 4, 16, 0)));
  }
  QzpcEeFloatModeScope mode_;
};

TEST_F(EffBoot, TheBootCreatesItsTasksInOrderBeneathTheProgramTask) {
  mdlEffectInit();
  AfPackCreateAfterEffectRenderTask();
  // Rows are in creation order, not priority order: effect_crossfade comes first with 4185
  // although effect_program has 1034. The three rows marked false have no parent, and the rest
  // hang beneath effect_program.
  const struct {
    const char* name;
    uint32_t priority;
    bool child;
  } order[] = {{"effect_crossfade", 4185, false}, {"effect_program", 1034, false}, {"effect_back", 2083, true},
               {"effect_attach", 2095, true},     {"effect_3d", 3133, true},        {"effect_front", 4182, true},
               {"effect_custom", 4186, true},     {"effect_2d", 5266, true},        {"effect_bustup", 6321, true},
               {"effect_fade", 7380, true},       {"after effect render", 4170, false}};
  const KwlnTask* program = kwlnTaskGetTaskByName("effect_program");
  ASSERT_NE(program, nullptr);
  GuestAddress previous = 0;
  for (const auto& o : order) {
    const KwlnTask* t = kwlnTaskGetTaskByName(o.name);
    ASSERT_NE(t, nullptr) << o.name;
    EXPECT_EQ(t->priority, o.priority) << o.name;
    EXPECT_EQ(t->parent, o.child ? qz_h2g(program) : 0u) << o.name;
    // Tasks come from a heap made afresh in SetUp, so rising addresses stand for creation order;
    // an allocation that reused an earlier gap would break this check.
    EXPECT_GT(qz_h2g(t), previous) << o.name << " is created after the one before it";
    previous = qz_h2g(t);
  }
  const KwlnTask* af = kwlnTaskGetTaskByName("after effect render");
  EXPECT_EQ(af->startDelay, 1);
  EXPECT_EQ(af->destroyDelay, 2);
  EXPECT_EQ(qz_guest_read32(kAfPackTask), qz_h2g(af));
  EXPECT_EQ(qz_guest_read32(kAfPackFirst), 0u);
  EXPECT_EQ(qz_guest_read32(kAfPackLast), 0u);
  const auto* crossfade = static_cast<const uint8_t*>(kwlnTaskGetWorkData(kwlnTaskGetTaskByName("effect_crossfade")));
  ASSERT_NE(crossfade, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(crossfade[i], 0) << i;
}

TEST_F(EffBoot, TheTexturesSeedAndLightSetAreInstalled) {
  start_engine_with_textures();
  // Fills one word more than the table's 22 entries with 0xEE, so an entry left unwritten and a
  // write past the end can both be seen.
  std::memset(qz_g2h(kEffTextureTable), 0xEE, 4 * 23);
  mdlEffectInit();
  EXPECT_EQ(textures_read, 22 + 0);
  for (uint32_t i = 0; i < 22; ++i) {
    const GuestAddress t = qz_guest_read32(kEffTextureTable + 4 * i);
    ASSERT_EQ(t, kTextures + 0x80 * i) << i;
    const uint32_t word = qz_guest_ptr<SgTexture>(t)->filterAddressing;
    // From 0xABCDEF77 the boot makes 0xABCD1102: the low byte becomes 2, the next byte 0x11, and
    // the upper half stays as the reader set it.
    EXPECT_EQ(word & 0xFF, 2u);
    EXPECT_EQ(word & 0xFF00, 0x1100u);
    EXPECT_EQ(word & 0xFFFF0000u, 0xABCD0000u);
  }
  EXPECT_EQ(qz_guest_read32(kEffTextureTable + 4 * 22), 0xEEEEEEEEu) << "the table has 22 entries";

  EffRandState seeded;
  effMiscRandInit(&seeded, 0x12345678);
  EXPECT_EQ(std::memcmp(qz_g2h(kEffRandGlobalState), &seeded, sizeof seeded), 0);

  EXPECT_EQ(qz_guest_read32(kEffLightPending), 1u);
  for (GuestAddress c : {kEffLightAmbient, kEffLightDirectional}) {
    // 0x3F19999A is 0.6f and 0x3F800000 is 1.0f, so both lights default to a grey of 0.6 with full
    // alpha; comparing the words demands the exact bits.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(qz_guest_read32(c + 4 * uint32_t(i)), 0x3F19999Au);
    EXPECT_EQ(qz_guest_read32(c + 12), 0x3F800000u);
  }
  const SgMatrix& m = *qz_guest_ptr<SgMatrix>(kEffLightMatrix);
  EXPECT_NEAR(m.right.x, -0.43763, 5e-5);
  EXPECT_NEAR(m.right.y, -0.01736, 5e-5);
  EXPECT_NEAR(m.right.z, -0.89899, 5e-5);
  EXPECT_EQ(m.flags, 3u);
  // The rows of a unit quaternion are orthonormal.
  const float dot = m.right.x * m.up.x + m.right.y * m.up.y + m.right.z * m.up.z;
  EXPECT_NEAR(dot, 0.0, 1e-4);
  const SgMatrix& c = *qz_guest_ptr<SgMatrix>(kEffCustomMatrix);
  EXPECT_EQ(c.right.x, 1.0f);
  EXPECT_EQ(c.up.y, 1.0f);
  EXPECT_EQ(c.at.z, 1.0f);
  EXPECT_EQ(c.right.y + c.right.z + c.up.x + c.up.z + c.at.x + c.at.y + c.pos.x + c.pos.y + c.pos.z, 0.0f);
  EXPECT_EQ(c.flags, 0x20003u);
  EXPECT_EQ(qz_guest_read32(kEffCustomFlag), 0u);
  EXPECT_NE(qz_guest_read32(kEffShakeFrame), 0u);
}

TEST_F(EffBoot, AMissingTextureLeavesItsEntryZeroAndIsNamedOnce) {
  // The engine has not started: no texture can be read.
  ::testing::internal::CaptureStderr();
  mdlEffectInit();
  const std::string err = ::testing::internal::GetCapturedStderr();
  for (uint32_t i = 0; i < 22; ++i) EXPECT_EQ(qz_guest_read32(kEffTextureTable + 4 * i), 0u);
  EXPECT_NE(err.find("qzpc: effect texture effect/be_0007.tmx could not be read\n"), std::string::npos) << err;
  // Guest address 0x50 lies just above null; a value here would point to a field written through
  // the zero pointer of a texture that failed to load.
  EXPECT_EQ(qz_guest_read32(0x50), 0u);
}

TEST_F(EffBoot, TheSequenceEnvelopeRisesHoldsAndFallsAndTheStrengthSetsTheAmplitudes) {
  start_engine_with_textures();
  FUN_00347d00();
  const float rest[4] = {1.0f, 2.0f, 3.0f, 0.0f};
  std::memcpy(qz_g2h(kEffShakeRest), rest, 16);
  // With these values the envelope at step t is t / 10 while rising, 1 from t = 10 to t = 90, and
  // (100 - t) / 10 while falling: 0.5 at t = 5 and again at t = 95.
  qz_guest_write32(kEffSeqDuration, 100);
  qz_guest_write32(kEffSeqFadeIn, 10);
  qz_guest_write32(kEffSeqFadeOut, 10);
  *qz_guest_ptr<uint16_t>(kEffSeqStrength) = 3;
  qz_guest_write32(kEffSeqCounter, 0);
  qz_guest_write32(kEffSeqActive, 1);
  std::vector<float> envelope;
  for (int t = 0; t < 100; ++t) {
    mdlEffectSeqStep();
    envelope.push_back(*qz_guest_ptr<float>(kEffSeqEnvelope));
  }
  EXPECT_EQ(envelope[0], 0.0f);
  EXPECT_EQ(envelope[5], 0.5f);
  for (int t = 10; t <= 90; ++t) EXPECT_EQ(envelope[size_t(t)], 1.0f) << t;
  EXPECT_EQ(envelope[95], 0.5f);
  // Strength 3 gives amplitudes of 30 and 12. They are read after the step for t = 99, when the
  // envelope has already fallen well below 1, so they hold the strength's own values and are not
  // scaled by the envelope.
  EXPECT_EQ(*qz_guest_ptr<float>(kEffShakeAmplitudeV), 30.0f);
  EXPECT_EQ(*qz_guest_ptr<float>(kEffShakeAmplitudeH), 12.0f);
  EXPECT_EQ(qz_guest_read32(kEffSeqActive), 1u);
  mdlEffectSeqStep();  // t = 100: the sequence ends
  EXPECT_EQ(qz_guest_read32(kEffSeqActive), 0u);
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(kEffShakeRequest), 0);
  const SgV3d& at = qz_guest_ptr<SgFrame>(qz_guest_read32(kEffShakeFrame))->modelling.pos;
  EXPECT_EQ(std::vector<float>({at.x, at.y, at.z}), (std::vector<float>{1.0f, 2.0f, 3.0f})) << "put back to rest";
}

TEST_F(EffBoot, TheBackTaskWritesFullAlphaOverAFieldAboveTwoHundred) {
  // A main camera whose begin-update fails: layer 0 is flushed, not drawn.
  std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera) + 0x100);
  const float near_clip = 1.0f;
  std::memcpy(qz_g2h(kCamera + kSgCameraNearClip), &near_clip, 4);
  qz_guest_write32(kwln::kMainCamera, kCamera);
  // Takes the place of the primitive recorder that SetUp installed at this address, so it has to
  // come after the install. The draw then logs the mask as well as the primitive.
  qz_fn_register_sig(kRecorderFns, reinterpret_cast<const void*>(&mask_prim), "iipi");
  kwlnSetDrawLayer(0);
  FUN_003212e0(0x6BA000, 0);
  qz_guest_write32(kEffFieldRecordWord, kField);
  // The pass depends on the first word of the field record: 200 is the smallest value that draws
  // it, and 199, tried further down, does not.
  qz_guest_write32(kField, 200);
  recorder().events.clear();
  mdlEffectUpdateBackTask(nullptr);
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueModel, 0, 0)), 0u) << "the undrawn layer was flushed";
  // The game's own mask word is the baseline. During the pass its low 24 bits are all set, which
  // keeps the colour from being written and lets the alpha through; a baseline of 0 gives mask
  // 0xFFFFFF.
  const uint32_t base = qz_guest_read32(kQzglGameFrameMaskWord);
  EXPECT_EQ(recorder().events, (Events{"gs 2=0x44", "gs 3=0x717FB", "set 14=0", "set 6=0", "set 8=0", "set 9=2",
                                       "set 12=1", "set 1=0", "mask 0x" + [&] {
                                         char b[16];
                                         std::snprintf(b, sizeof b, "%X", 0xFFFFFFu | base);
                                         return std::string(b);
                                       }(),
                                       "prim 4x4"}));
  EXPECT_EQ(qzgl_frame_mask_get(), base) << "unmasked after";
  ASSERT_EQ(recorder().prims.size(), 1u);
  const SgIm2DVertex& v = recorder().prims[0].v[0];
  EXPECT_EQ(std::vector<float>({v.r, v.g, v.b, v.a}), (std::vector<float>{0.0f, 0.0f, 0.0f, 255.0f})) << "black, full alpha";
  // Not above 199, or no field record: nothing after the layer.
  for (GuestAddress field_word : {kField, GuestAddress{0}}) {
    qz_guest_write32(kField, 199);
    qz_guest_write32(kEffFieldRecordWord, field_word);
    recorder().events.clear();
    mdlEffectUpdateBackTask(nullptr);
    EXPECT_TRUE(recorder().events.empty());
  }
}

TEST_F(EffBoot, TheCustomMatrixDrawsLayerFourInExactlyOneFrame) {
  start_engine_with_textures();
  std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
  auto* camera = qz_guest_ptr<SgCamera>(kCamera);
  // The new frame's x starts at 0, so the 4 seen during the draw comes from the custom matrix.
  camera->frame = qz_h2g(qzsg_SgFrameCreate());
  camera->beginUpdate = qz_fn_h2g_sig(reinterpret_cast<const void*>(&camera_begins), "pp");
  camera->endUpdate = camera->beginUpdate;
  qz_guest_write32(kwln::kMainCamera, kCamera);
  effLayerUseDrawers(&kDrawers);
  drawn_at().clear();
  SgMatrix* m = qz_guest_ptr<SgMatrix>(0x6BA000);
  std::memset(m, 0, sizeof *m);
  // An identity matrix moved by 4 along x: a single number tells whether the camera stood there
  // when the model was drawn.
  m->right.x = m->up.y = m->at.z = 1.0f;
  m->pos = {4.0f, 0.0f, 0.0f};
  FUN_00321320(m);
  kwlnSetDrawLayer(4);
  FUN_003212e0(0x6BB000, 0);
  mdlEffectUpdateCustomTask(nullptr);
  EXPECT_EQ(drawn_at(), (std::vector<float>{4.0f})) << "drawn under the custom matrix";
  EXPECT_EQ(qz_guest_ptr<SgFrame>(camera->frame)->modelling.pos.x, 0.0f) << "the camera's matrix put back";
  // The model is queued again but no new matrix is given. The task must then leave the layer
  // untouched, unlike the back task, which empties its layer even when it cannot draw.
  FUN_003212e0(0x6BB000, 0);
  mdlEffectUpdateCustomTask(nullptr);
  EXPECT_EQ(drawn_at().size(), 1u) << "one frame only";
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueModel, 4, 0)), 0x6BB000u) << "nor emptied without the flag";
}

TEST_F(EffBoot, TheFirstProgramUpdateAppliesTheDefaultLightSetAndLaterOnesLeaveItAlone) {
  start_engine_with_textures();
  mdlEffectInit();
  constexpr GuestAddress kAmbient = 0x6BC000, kSecondary = 0x6BC100;
  std::memset(qz_g2h(kAmbient), 0, 0x200);
  auto* secondary = qz_guest_ptr<SgpLight>(kSecondary);
  // The secondary light needs a frame, as the default set's matrix is written into it; the ambient
  // light takes a colour alone.
  secondary->frame = qz_h2g(qzsg_SgFrameCreate());
  qz_guest_write32(kwln::kAmbientLight, kAmbient);
  qz_guest_write32(kwln::kSecondaryLight, kSecondary);
  mdlEffectUpdateProgramTask(nullptr);
  const float grey[4] = {0.6f, 0.6f, 0.6f, 1.0f};
  EXPECT_EQ(std::memcmp(qz_guest_ptr<SgpLight>(kAmbient)->colour, grey, 16), 0);
  EXPECT_EQ(std::memcmp(secondary->colour, grey, 16), 0);
  SgFrame* frame = qz_guest_ptr<SgFrame>(secondary->frame);
  const SgMatrix& light = *qz_guest_ptr<SgMatrix>(kEffLightMatrix);
  EXPECT_EQ(frame->modelling.right.x, light.right.x);
  EXPECT_EQ(frame->modelling.at.z, light.at.z);
  EXPECT_EQ(qz_guest_read32(kEffLightPending), 0u);
  // A later update leaves the lights as they are.
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  // Red marks the light: had the default set been applied again, the colour would be grey after
  // the second update.
  std::memcpy(secondary->colour, red, 16);
  mdlEffectUpdateProgramTask(nullptr);
  EXPECT_EQ(std::memcmp(secondary->colour, red, 16), 0);
  // TearDown clears the camera word but not the light words, so the test that set them clears them
  // itself.
  qz_guest_write32(kwln::kAmbientLight, 0);
  qz_guest_write32(kwln::kSecondaryLight, 0);
}

}  // namespace
