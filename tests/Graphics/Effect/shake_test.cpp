// Camera shake: the envelope shake nodes arm through the kind table (fade-in, hold, fade-out,
// endless and negative durations), the player's span and stop, the amplitude's low 16 bits, and
// the two script commands run from a script.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../Script/script_fixture.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_shake.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Kernel/game_heap.h"
#include "effect_tree_fixture.h"
#include "sg/sg_frame.h"
#include "sg/sg_lifecycle.h"

namespace {

// Arms the camera shake from two sources, nodes of kind 21 and the sequence player, and watches
// the shared words they write: a request byte, the envelope and two amplitudes. Tests clear the
// request before a step and read it afterwards to see whether that frame armed a shake. Ending
// either source also moves the shake frame back to its rest point. The script fixture at the end
// reaches the same player through bound script commands. Guest memory, heap and function words
// have to be ready before the patches are applied and nodes created.
constexpr GuestAddress kHeap = 0x1800000;
constexpr GuestAddress kNodeData = 0x591000;
constexpr GuestAddress kParams = 0x591100;
constexpr GuestAddress kFrameGlobals = 0x6B0000;
constexpr float kUnarmed = -7.0f;  // an envelope no arming writes

class EffShake : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    efftree_test::open_effect_guest();
    H_Malloc_Init(qz_g2h(kHeap), 256 * 1024);
    // Row 21 of the kind table holds guest function words (slots 6 and 8 to 12 none), bound as
    // the program binds them.
    for (uint32_t slot = 0; slot < kEffKindSlotCount; ++slot)
      qz_guest_write32(kEffKindTable + kEffKindRowBytes * 21 + 4 * slot,
                       slot == 6 || slot >= 8 ? 0 : 0x6F2100 + 4 * slot);
    qzpc_apply_patches();
    // Without a shake frame by default; tests that check the frame's position call
    // make_shake_frame.
    qz_guest_write32(kEffShakeFrame, 0);
    *qz_guest_ptr<uint8_t>(kEffShakeRequest) = 0;
    qz_guest_write32(kEffSeqActive, 0);
  }
  void TearDown() override { sgtest::close_engine_base(false); }

  // A shake frame from a free list of bare frame records, displaced away from the rest point.
  static SgFrame* make_shake_frame() {
    std::memset(qz_g2h(kFrameGlobals), 0, 0x100);
    std::memset(qz_g2h(kSgFrameRegistry), 0, 64);
    // The word holds an offset from the engine globals, so the frame globals' address is stored
    // relative to them.
    qz_guest_write32(kSgFrameOffsetWord, kFrameGlobals - kSgEngineGlobals);
    // The first word of the frame globals is the free list from which SgFrameCreate takes its
    // records, so it has to exist before the call below.
    qz_guest_write32(kFrameGlobals, qz_h2g(qzsg_SgFreeListCreate(sizeof(SgFrame), 4, 16, 0)));
    auto* f = static_cast<SgFrame*>(qzsg_SgFrameCreate());
    qz_guest_write32(kEffShakeFrame, qz_h2g(f));
    const SgV3d away{5.0f, 6.0f, 7.0f};
    qzsg_SgFrameTranslate(f, &away, 0);
    // The rest point is the origin, while the frame starts at (5, 6, 7); a return to rest
    // therefore shows as zeros.
    const float rest[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(qz_g2h(kEffShakeRest), rest, 16);
    return f;
  }

  // Writes the parameters to one fixed place, so a later call overwrites those of the earlier node
  // there.
  static GuestAddress create(int32_t d, uint16_t a, uint32_t in, uint32_t out) {
    const EffShakeParams p{d, a, 0, in, out};
    std::memcpy(qz_g2h(kParams), &p, sizeof p);
    std::memset(qz_g2h(kNodeData), 0, sizeof(EffNodeKind));
    auto* k = qz_guest_ptr<EffNodeKind>(kNodeData);
    k->kind = 21, k->refA = kParams, k->ownedA = 1;
    return eff_kind_create(21, qz_g2h(kNodeData));
  }
  // The envelope each advance arms (kUnarmed for none), for frames 0 .. n-1.
  static std::vector<float> advance(GuestAddress record, int n) {
    // The envelope is reset to a value that arming does not produce, because 0 is a real envelope
    // at the ends of a fade.
    std::vector<float> seen;
    for (int i = 0; i < n; ++i) {
      *qz_guest_ptr<float>(kEffSeqEnvelope) = kUnarmed;
      *qz_guest_ptr<uint8_t>(kEffShakeRequest) = 0;
      eff_kind_advance(21, record);
      const bool armed = *qz_guest_ptr<uint8_t>(kEffShakeRequest) != 0;
      seen.push_back(armed ? *qz_guest_ptr<float>(kEffSeqEnvelope) : kUnarmed);
    }
    return seen;
  }
  QzpcEeFloatModeScope mode_;
};

// The envelope is frame / fade-in at the start and (duration - frame) / fade-out at the end, held
// at 1 between. With duration 10 and a fade of 4, frame 1 gives 0.25 and frame 7 gives 0.75. Frame
// 10 is still armed, so a node arms 11 frames.
TEST_F(EffShake, ANodeArmsItsEnvelopeFromFrameZeroToItsDuration) {
  const float u = kUnarmed;
  const struct {
    int32_t d;
    uint32_t in, out;
    std::vector<float> frames;  // 0 .. 12
  } cases[] = {
      {10, 4, 0, {0.0f, 0.25f, 0.5f, 0.75f, 1, 1, 1, 1, 1, 1, 1, u, u}},
      {10, 0, 4, {1, 1, 1, 1, 1, 1, 1, 0.75f, 0.5f, 0.25f, 0.0f, u, u}},
      {10, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, u, u}},
      {0, 4, 4, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},     // endless: the fades are ignored
      {-1, 0, 0, {u, u, u, u, u, u, u, u, u, u, u, u, u}},   // nothing is ever armed
      {4, 0, 9, {1, 1, 1, 1, 1, u, u, u, u, u, u, u, u}},    // a fade-out past the duration gives none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "D " << c.d << " I " << c.in << " O " << c.out);
    const GuestAddress r = create(c.d, 3, c.in, c.out);
    ASSERT_NE(r, 0u);
    EXPECT_EQ(advance(r, 13), c.frames);
    EXPECT_EQ(qz_guest_ptr<EffShakeRecord>(r)->count, 13) << "the count runs on past the duration";
    eff_kind_free(21, r);
  }
  const GuestAddress r = create(10, 7, 0, 0);
  advance(r, 1);
  // Amplitude 7 becomes 7 x 10 = 70 vertically and 7 x 4 = 28 horizontally.
  EXPECT_EQ(*qz_guest_ptr<float>(kEffShakeAmplitudeV), 70.0f);
  EXPECT_EQ(*qz_guest_ptr<float>(kEffShakeAmplitudeH), 28.0f);
  eff_kind_free(21, r);
}

TEST_F(EffShake, ResetCloneAndQueueKeepToTheirSlots) {
  const GuestAddress r = create(10, 2, 4, 0);
  // Brings the source to a count of 3, so the clone's count of 0 is not simply copied.
  advance(r, 3);
  const GuestAddress c = eff_kind_clone(21, r);
  ASSERT_NE(c, 0u);
  EXPECT_EQ(qz_guest_ptr<EffShakeRecord>(c)->count, 0);
  EXPECT_EQ(std::memcmp(&qz_guest_ptr<EffShakeRecord>(c)->params, qz_g2h(kParams), 16), 0);
  *qz_guest_ptr<uint8_t>(kEffShakeRequest) = 0;
  eff_kind_queue(21, r);
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(kEffShakeRequest), 0) << "queueing arms nothing";
  // The first two steps of a fade-in over 4 frames, which shows that the clone begins at frame 0.
  EXPECT_EQ(advance(c, 2), (std::vector<float>{0.0f, 0.25f}));
  eff_kind_reset(21, r);
  EXPECT_EQ(advance(r, 2), (std::vector<float>{0.0f, 0.25f})) << "after a reset the node starts again";
  eff_kind_free(21, c);
  eff_kind_free(21, r);
}

TEST_F(EffShake, FreeingANodeOrStoppingThePlayerPutsTheShakeFrameBack) {
  SgFrame* f = make_shake_frame();
  const GuestAddress r = create(10, 2, 0, 0);
  advance(r, 1);
  eff_kind_free(21, r);
  EXPECT_EQ(f->modelling.pos.x, 0.0f);
  EXPECT_EQ(f->modelling.pos.z, 0.0f);
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(kEffShakeRequest), 0);
  const SgV3d away{1.0f, 1.0f, 1.0f};
  // Displaces the frame again, so the stop below has something to undo.
  qzsg_SgFrameTranslate(f, &away, 0);
  *qz_guest_ptr<uint8_t>(kEffShakeRequest) = 1;
  // Stopping an idle player must still put the frame back and withdraw a pending request.
  mdlEffectSeqStop();  // nothing running
  EXPECT_EQ(f->modelling.pos.y, 0.0f);
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(kEffShakeRequest), 0);
  EXPECT_EQ(qz_guest_read32(kEffSeqActive), 0u);
}

// The player leaves out the frame equal to its duration: duration 3 arms frames 0, 1 and 2, where
// a node would also arm frame 3.
TEST_F(EffShake, ThePlayerArmsFullStrengthForFramesZeroToOneBeforeItsDuration) {
  make_shake_frame();
  mdlEffectSeqStart(3, 70000);
  // 70000 - 65536 = 4464, since the field holds 16 bits.
  EXPECT_EQ(qz_guest_ptr<EffShakeParams>(kEffSeqParams)->amplitude, 4464) << "the low 16 bits";
  int armed = 0;
  // Runs past the duration on purpose, to show that the player stops arming and clears its active
  // word by itself.
  for (int t = 0; t < 6; ++t) {
    *qz_guest_ptr<uint8_t>(kEffShakeRequest) = 0;
    mdlEffectSeqStep();
    if (*qz_guest_ptr<uint8_t>(kEffShakeRequest)) {
      ++armed;
      EXPECT_EQ(*qz_guest_ptr<float>(kEffSeqEnvelope), 1.0f);
    }
  }
  EXPECT_EQ(armed, 3) << "frames 0, 1 and 2 of duration 3";
  EXPECT_EQ(qz_guest_read32(kEffSeqActive), 0u);
  // The truncated amplitude is what gets scaled: 4464 x 10.
  EXPECT_EQ(*qz_guest_ptr<float>(kEffShakeAmplitudeV), 44640.0f);
}

class EffShakeScript : public script_test::ScriptTest {};

TEST_F(EffShakeScript, TheShakeCommandsStartAndStopThePlayerAndFinish) {
  // Entries 145 and 146 as the console data holds them, bound as the program binds them.
  entry(145, 0x6F2200, 2);
  entry(146, 0x6F2208, 0);
  qzpc_apply_patches();
  EXPECT_EQ(qz_fn_g2h(qz_guest_ptr<ScrCommandEntry>(kScrCommandTable + 8 * 145)->function),
            reinterpret_cast<const void*>(&mdlEffectCmdShakeStart));
  qz_guest_write32(kEffShakeFrame, 0);
  // A command that returns 1 has finished: both probes are reached in the first frame.
  ScriptBuilder s;
  // The amplitude is pushed first and the duration last, the reverse of the order in which
  // mdlEffectSeqStart takes them.
  s.proc("shake").push_int(70000).push_short(25).comm(145).push_short(1).comm(script_test::kProbe);
  s.comm(146).push_short(2).comm(script_test::kProbe).end();
  ScrProcessRecord* r = start(s);
  ASSERT_NE(r, nullptr);
  script_test::probes().clear();
  // One call runs the script to its end, as neither command makes it wait for the next frame.
  scrForceTraceCode(r);
  ASSERT_EQ(script_test::probes().size(), 2u);
  const auto* p = qz_guest_ptr<EffShakeParams>(kEffSeqParams);
  EXPECT_EQ(p->duration, 25);
  EXPECT_EQ(p->amplitude, 4464);
  EXPECT_EQ(qz_guest_read32(kEffSeqCounter), 0u);
  EXPECT_EQ(qz_guest_read32(kEffSeqActive), 0u) << "stopped by the second command";
  scrReleaseScript(r);
}

}  // namespace
