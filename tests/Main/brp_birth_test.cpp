// The Semblan evolution scene over a recording engine allocator and recording stand-ins for the
// card game, the model viewer, the effects, the camera, the fades, sound, the file service and
// the message window, with a planted evolution archive: the item and Semblan runs from the
// preparation to the freed block (loading end, step table, card fade and turn in console-float
// patterns, effects, arrival line, closing), the drawing order and the reported misuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bsa_main_birth.h"
#include "Main/Battle/Result/brp_birth.h"
#include "Main/Battle/Result/btl_result.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_camera.h"
#include "sg/sg_memory.h"

namespace brp_birth_test {

constexpr GuestAddress kBlock = 0x1D00000, kHeap = 0x1E00000, kMembers = 0x1F00000, kTrees = 0x1F80000;
constexpr GuestAddress kArchiveReq = 0x1FA0000, kMessageReq = 0x1FA1000, kMessageData = 0x1FA2000;
constexpr GuestAddress kCamera = 0x1FB0000, kCameraFrame = 0x1FB1000, kViewer = 0x1FB2000;
const char* const kMemberText[6] = {"GROUND", "CARD", "EPL0", "EPL1", "EPL2", "EPL3"};
const char kMessageText[] = "MSGCOMBINE";

struct State {
  std::vector<std::string> log;
  std::vector<int> asserts;
  std::vector<uint32_t> angles;  // bits of each card rotation angle
  std::vector<int> alphas;       // each card colour's alpha
  GuestAddress next = kHeap;
  int trees = 0;
  int texturesPending = 1, archiveLoaded = 0, messageLoaded = 0, viewerIdle = 1, fadeDone = 0, mesState = 1;
};
State* s = nullptr;

void rec(const std::string& line) { s->log.push_back(line); }
std::string hex(GuestAddress g) {
  char b[16];
  std::snprintf(b, sizeof b, "%X", g);
  return b;
}
std::string tree_name(const void* t) { return "T" + std::to_string((qz_h2g(t) - kTrees) / 0x100); }

void* allocate(uint32_t size, uint32_t) {
  if (size == kBirthWorkSize) {
    std::memset(qz_g2h(kBlock), 0xAB, kBirthWorkSize);
    return qz_g2h(kBlock);
  }
  const GuestAddress g = s->next;
  s->next += (size + 0xFF) & ~0xFFu;
  return qz_g2h(g);
}
void release(void* p) { rec("free " + hex(qz_h2g(p))); }

const BirthWorkCalls kBinds = {
    [](void*) { rec("bind card textures"); },
    [](void*) { rec("bind card resources"); },
    brpRes0024ba30,
    [](void*) { rec("bind ground"); },
};

HCdvdRequest* request_at(GuestAddress g) { return qz_guest_ptr<HCdvdRequest>(g); }

BrpBirthCalls make_calls() {
  BrpBirthCalls c{};
  c.semblan_card_texture = [](int32_t id) { rec("semblan card " + std::to_string(id)); };
  c.suit_card_texture = [](int32_t suit, int32_t rank) { rec("suit card " + std::to_string(suit) + " " + std::to_string(rank)); };
  c.card_textures_pending = [] { return s->texturesPending; };
  c.card_textures_update = [] {};
  c.card_textures_release = [] { rec("release card textures"); };
  c.card_texture_install = [](const void* p, uint32_t n) {
    rec(std::string("card texture ") + static_cast<const char*>(p) + " " + std::to_string(n));
  };
  c.ground_rasters = [](const void* p, uint32_t) { rec(std::string("ground rasters ") + static_cast<const char*>(p)); };
  c.card_resources_update = [] {};
  c.card_resources_shutdown = [] { rec("card resources shutdown"); };
  c.ground_update = [] { rec("ground update"); };
  c.ground_draw = [] { rec("ground draw"); };
  c.ground_shutdown = [] { rec("ground shutdown"); };
  c.ground_reset_particles = [] { rec("ground particles"); };
  c.layout_panel = [](PscModel*) { rec("layout panel"); };
  c.frame_panel = [](PscModel*) { rec("frame panel"); };
  c.card_value = [](PscModel*, int32_t v) { rec("card value " + std::to_string(v)); };
  c.card_suit = [](PscModel*, int32_t a, int32_t b) { rec("card suit " + std::to_string(a) + " " + std::to_string(b)); };
  c.attach_panel = [](PscModel* card, PscTileMesh* mesh) {
    rec("attach panel " + std::to_string(qz_h2g(mesh) - qz_h2g(card)));
  };
  c.build_mesh = [](PscModel*) { rec("build mesh"); };
  c.release_panel = [](PscModel*) { rec("release panel"); };
  c.draw_card = [](PscModel*) { rec("draw card"); };
  c.card_colour = [](PscModel*, const uint8_t* rgba) {
    EXPECT_TRUE(rgba[0] == 255 && rgba[1] == 255 && rgba[2] == 255);
    s->alphas.push_back(rgba[3]);
  };
  c.viewer_create = [](KwlnTask* parent, int32_t) {
    rec(std::string("viewer create ") + (parent ? "parent" : "none"));
    return qz_guest_ptr<KwlnTask>(kViewer);
  };
  c.viewer_semblan = [](KwlnTask* v, int32_t id) {
    EXPECT_EQ(qz_h2g(v), kViewer);
    rec("viewer semblan " + std::to_string(id));
  };
  c.viewer_idle = [](KwlnTask*) { return s->viewerIdle; };
  c.viewer_option = [](KwlnTask*, int32_t o) { rec("viewer option " + std::to_string(o)); };
  c.task_destroy = [](KwlnTask* t) {
    rec("task destroy " + hex(qz_h2g(t)));
    return 1;
  };
  c.effect_create = [](const void* image) {
    void* t = qz_g2h(kTrees + 0x100 * s->trees++);
    rec("effect " + tree_name(t) + " of " + static_cast<const char*>(image));
    return t;
  };
  c.effect_destroy = [](void* t) { rec("destroy " + tree_name(t)); };
  c.effect_step = [](void* t) { rec("step " + tree_name(t)); };
  c.effect_scale = [](void* t, float k) { rec("scale " + tree_name(t) + " " + hex(qzpc_ee_bits(k))); };
  c.effect_queue = [](void* t, int32_t layer) { rec("queue " + tree_name(t) + " " + std::to_string(layer)); };
  c.effect_position = [](void* t, const float* p) {
    rec("place " + tree_name(t) + " " + std::to_string(int(p[0])) + " " + std::to_string(int(p[1])) + " " +
        std::to_string(int(p[2])));
  };
  c.effect_colour = [](void* t, const uint8_t* c4) {
    rec("colour " + tree_name(t) + " " + std::to_string(c4[0]) + " " + std::to_string(c4[1]) + " " +
        std::to_string(c4[2]) + " " + std::to_string(c4[3]));
  };
  c.main_camera = [] { return qz_g2h(kCamera); };
  c.near_clip = [](void* cam, float d) -> void* {
    rec("near " + std::to_string(int(d)));
    return cam;
  };
  c.far_clip = [](void* cam, float d) -> void* {
    rec("far " + std::to_string(int(d)));
    return cam;
  };
  c.frame_rotate = [](void* f, const void* axis, float angle, int32_t mode) -> void* {
    const float* a = static_cast<const float*>(axis);
    rec("frame " + hex(qz_h2g(f)) + " rotate " + std::to_string(int(a[0])) + std::to_string(int(a[1])) +
        std::to_string(int(a[2])) + " " + std::to_string(int(angle)) + " mode " + std::to_string(mode));
    return f;
  };
  c.frame_translate = [](void* f, const void* v, int32_t mode) -> void* {
    const float* a = static_cast<const float*>(v);
    rec("frame " + hex(qz_h2g(f)) + " translate " + std::to_string(int(a[0])) + " " + std::to_string(int(a[1])) +
        " " + std::to_string(int(a[2])) + " mode " + std::to_string(mode));
    return f;
  };
  c.quat_rotate = [](void* q, const void* axis, float angle, int32_t mode) -> void* {
    const float* a = static_cast<const float*>(axis);
    EXPECT_TRUE(a[0] == 0.0f && a[1] == 1.0f && a[2] == 0.0f && mode == 0);
    s->angles.push_back(qzpc_ee_bits(angle));
    return q;
  };
  c.fade_out = [] {
    rec("fade out");
    return 1;
  };
  c.fade_in = [] {
    rec("fade in");
    return 1;
  };
  c.fade_out_done = [] { return s->fadeDone; };
  c.fade_type = [](int16_t t) { rec("fade type " + std::to_string(t)); };
  c.cue = [](int32_t a, int32_t b, int32_t g, int32_t n) {
    rec("cue " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(g) + " " + std::to_string(n));
  };
  c.request = [](const char* path, int32_t mode) {
    rec(std::string("request ") + path + " " + std::to_string(mode));
    return request_at(std::string(path) == sBrpBirthArchivePath ? kArchiveReq : kMessageReq);
  };
  c.is_loaded = [](HCdvdRequest* r) { return qz_h2g(r) == kArchiveReq ? s->archiveLoaded : s->messageLoaded; };
  c.archive_get_file = [](HCdvdRequest* r, int32_t i, uint32_t* size) -> void* {
    EXPECT_EQ(qz_h2g(r), kArchiveReq);
    *size = 0x40 + uint32_t(i);  // each member's own size
    return qz_g2h(kMembers + 0x100 * i);
  };
  c.destroy_request = [](HCdvdRequest* r) {
    rec("drop " + std::string(qz_h2g(r) == kArchiveReq ? "archive" : "message"));
    return 0;
  };
  c.mes_open = [](void* image) {
    rec(std::string("window open ") + static_cast<const char*>(image));
    return 0;
  };
  c.mes_string = [](int32_t slot, const char* t) { rec("slot " + std::to_string(slot) + " " + t); };
  c.mes_request = [](int32_t m) {
    rec("message " + std::to_string(m));
    return 0;
  };
  c.mes_update = [](int32_t k) { rec("window update " + std::to_string(k)); };
  c.mes_state = [] { return s->mesState; };
  c.mes_close = [](int32_t k) {
    rec("window close " + std::to_string(k));
    return 0;
  };
  c.mes_destroy = [] {
    rec("window destroy");
    return 0;
  };
  c.semblan_name = [](int32_t id) { return id == 77 ? "Vellis" : "?"; };
  c.arrival_message = [](int32_t id) { return 1000 + id; };
  return c;
}
const BrpBirthCalls kCalls = make_calls();

class BirthScene : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    static const bool patched = (qzpc_apply_patches(), true);
    (void)patched;
    s = &state_;
    qz_guest_write32(kSgMallocWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&allocate), "pii"));
    qz_guest_write32(kSgFreeWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&release), "vp"));
    birthWorkUseCalls(&kBinds);
    brpBirthUseCalls(&kCalls);
    Q_AssertObserve([](const char* src, int) {
      const std::string p = src;
      if (p == "src/Main/Battle/Result/brp_birth" || p == "src/Main/Battle/Result/brp_res") s->asserts.push_back(1);
    });
    for (int i = 0; i < 6; ++i) std::strcpy(static_cast<char*>(qz_g2h(kMembers + 0x100 * i)), kMemberText[i]);
    std::memset(qz_g2h(kMessageReq), 0, sizeof(HCdvdRequest));
    std::strcpy(static_cast<char*>(qz_g2h(kMessageData)), kMessageText);
    request_at(kMessageReq)->data = kMessageData;
    request_at(kMessageReq)->size = sizeof kMessageText;
    std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
    qz_guest_ptr<SgCamera>(kCamera)->frame = kCameraFrame;
    ASSERT_EQ(func_0024a7f0(), kBlock);
    state_.log.clear();
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    birthWorkUseCalls(nullptr);
    brpBirthUseCalls(nullptr);
    qz_guest_write32(kSgMallocWord, 0);
    qz_guest_write32(kSgFreeWord, 0);
    s = nullptr;
  }
  BrpBirthWork* w() { return qz_guest_ptr<BrpBirthWork>(kBlock); }
  // Runs frames until the step differs from `step`; gives the number of frames (at most 200).
  int frames_in(int step) {
    int n = 0;
    while (w()->step == step && n < 200) func_0024adf0(), ++n;
    return n;
  }
  // Loads the archive and the card texture and starts the scene.
  void load_and_start() {
    state_.texturesPending = 0;
    state_.archiveLoaded = 1;
    state_.viewerIdle = 0;
    func_0024adf0();
    ASSERT_EQ(brpBirth0024ac40(), 0);
    func_0024a870();
  }
  bool logged(const std::string& line) const {
    return std::find(state_.log.begin(), state_.log.end(), line) != state_.log.end();
  }
  QzpcEeFloatModeScope float_mode_;
  State state_;
};

TEST_F(BirthScene, ItemEvolutionLoadsPlaysItsOpeningAndKeepsTheCardUp) {
  brpBirth0024abd0();
  EXPECT_EQ(state_.log, (std::vector<std::string>{"request battle/result/brp_birth.bin 1", "suit card 0 14"}));
  EXPECT_EQ(w()->kind, kBrpBirthItem);
  EXPECT_EQ(brpBirth0024ac40(), 1);

  // Textures still pending, archive not loaded: still loading, and no step runs before the start.
  func_0024adf0();
  EXPECT_EQ(brpBirth0024ac40(), 1);
  state_.texturesPending = 0;
  func_0024adf0();  // bit 3 now, the archive still pending
  EXPECT_EQ(brpBirth0024ac40(), 1);
  EXPECT_TRUE(w()->flags & kBrpBirthCardReady);
  state_.log.clear();
  state_.archiveLoaded = 1;
  func_0024adf0();  // the loader installs the archive and the loading ends in the same frame
  EXPECT_EQ(brpBirth0024ac40(), 0);
  EXPECT_EQ(state_.log, (std::vector<std::string>{"ground rasters GROUND", "card texture CARD 65", "drop archive"}));
  const BrpResWork* res = brpResGetWork();
  for (int n = 0; n < 4; ++n) {
    ASSERT_NE(res->effectFiles[n], 0u);
    EXPECT_STREQ(static_cast<const char*>(qz_g2h(res->effectFiles[n])), kMemberText[2 + n]);  // own copies
    EXPECT_NE(res->effectFiles[n], kMembers + 0x100 * (2 + n));
  }
  EXPECT_EQ(w()->step, 0);

  state_.log.clear();
  func_0024a870();
  EXPECT_EQ(state_.log, (std::vector<std::string>{
                            "near 100", "far 1000", "frame 1FB1000 rotate 010 180 mode 0",
                            "frame 1FB1000 translate 0 100 200 mode 2", "frame panel", "card suit 0 14",
                            "attach panel 1392", "fade in", "ground particles", "effect T0 of EPL0",
                            "colour T0 255 255 255 255"}));
  EXPECT_EQ(w()->card.rotation[3], 1.0f);
  EXPECT_EQ(w()->card.position[1], 100.0f);
  EXPECT_EQ(w()->card.scale[2], 10.0f);
  EXPECT_EQ(brpBirth0024b9e0(), 1);

  // Step 1 waits for the fade-in; steps 2 and 3 count 31 and 41 frames; step 4 21.
  EXPECT_EQ(frames_in(1), 200);
  state_.fadeDone = 1;
  EXPECT_EQ(frames_in(1), 1);
  EXPECT_EQ(frames_in(2), 31);
  EXPECT_EQ(frames_in(3), 41);
  EXPECT_TRUE(logged("cue 1 0 8 5"));
  state_.log.clear();
  EXPECT_EQ(frames_in(4), 21);
  EXPECT_EQ(state_.log.back(), "colour T0 0 0 0 0");
  EXPECT_TRUE(logged("colour T0 255 0 0 243"));  // c = 1: 255 - 255 / 20
  EXPECT_TRUE(logged("colour T0 255 0 0 230"));  // c = 2: 255 - 510 / 20, the product first
  EXPECT_TRUE(logged("colour T0 255 0 0 0"));    // c = 20: faded out
  EXPECT_TRUE(logged("effect T1 of EPL1"));
  EXPECT_TRUE(logged("place T1 0 100 0"));
  EXPECT_TRUE(logged("cue 1 0 8 6"));
  EXPECT_EQ(w()->step, 7);
  EXPECT_EQ(brpBirth0024b9e0(), 0);
  EXPECT_EQ(state_.alphas.back(), 255);  // the card stays up
  EXPECT_EQ(state_.angles.back(), 0u);
  EXPECT_FALSE(logged("viewer create none"));

  // Step 7 waits; the closing fades and step 8 destroys the live effects once the fade is done.
  EXPECT_EQ(frames_in(7), 200);
  state_.log.clear();
  state_.fadeDone = 0;
  brpBirth0024aa90();
  EXPECT_EQ(state_.log, (std::vector<std::string>{"fade out", "fade type 2", "fade in"}));
  EXPECT_EQ(brpBirth0024b9e0(), 1);
  EXPECT_EQ(frames_in(8), 200);
  EXPECT_EQ(state_.alphas.back(), 255);
  state_.fadeDone = 1;
  state_.log.clear();
  EXPECT_EQ(frames_in(8), 1);
  EXPECT_EQ(brpBirth0024b9e0(), 0);
  const std::vector<std::string> cleanup = {"ground update", "destroy T1", "destroy T0"};
  EXPECT_EQ(state_.log, cleanup);

  // Shutdown frees the copies and the block and clears the module pointers.
  state_.log.clear();
  func_0024ac90();
  EXPECT_EQ(state_.log.front(), "ground shutdown");
  EXPECT_EQ(state_.log[1], "card resources shutdown");
  EXPECT_EQ(std::count_if(state_.log.begin(), state_.log.end(), [](const std::string& l) { return l.rfind("free 1E", 0) == 0; }), 4);
  EXPECT_TRUE(logged("release card textures"));
  EXPECT_TRUE(logged("release panel"));
  EXPECT_EQ(state_.log.back(), "free 1D00000");
  EXPECT_EQ(qz_guest_read32(kBirthWorkWord), 0u);
  EXPECT_EQ(brpResGetWork(), nullptr);
  EXPECT_TRUE(state_.asserts.empty());
}

TEST_F(BirthScene, SemblanEvolutionShowsTheModelAndSpeaksItsArrivalLine) {
  func_0024ab10(77);
  EXPECT_EQ(state_.log, (std::vector<std::string>{"viewer create none", "viewer semblan 77",
                                                   "request battle/result/brp_birth.bin 1", "semblan card 77"}));
  EXPECT_EQ(qz_guest_read32(kBlock + birth_work::kModelTask), kViewer);
  EXPECT_TRUE(w()->flags & kBrpBirthViewer);

  // The loading check stops at the viewer while it reports itself idle.
  state_.texturesPending = 0;
  state_.archiveLoaded = 1;
  func_0024adf0();
  EXPECT_EQ(brpBirth0024ac40(), 1);
  EXPECT_FALSE(w()->flags & kBrpBirthCardReady);
  state_.viewerIdle = 0;
  func_0024adf0();
  EXPECT_EQ(brpBirth0024ac40(), 0);
  func_0024a870();
  EXPECT_TRUE(logged("layout panel"));
  EXPECT_TRUE(logged("card value 77"));
  state_.fadeDone = 1;
  for (int step : {1, 2, 3}) frames_in(step);
  EXPECT_EQ(frames_in(4), 21);
  EXPECT_FALSE(logged("effect T1 of EPL1"));
  state_.log.clear();
  EXPECT_EQ(frames_in(5), 31);
  EXPECT_TRUE(logged("effect T1 of EPL2"));
  EXPECT_TRUE(logged("place T1 0 100 -500"));
  EXPECT_TRUE(logged("cue 1 0 8 6"));
  EXPECT_TRUE(logged("viewer semblan 77"));  // told again every frame
  state_.log.clear();
  EXPECT_EQ(frames_in(6), 61);
  // Effect 3 and the viewer's display option come at c = 30, the message request at the end.
  const auto at = [&](const std::string& l) { return std::find(state_.log.begin(), state_.log.end(), l) - state_.log.begin(); };
  EXPECT_LT(at("viewer option 1"), at("effect T2 of EPL3"));
  EXPECT_EQ(std::count(state_.log.begin(), state_.log.end(), "ground update") , 61);
  EXPECT_EQ(std::count(state_.log.begin(), state_.log.begin() + at("viewer option 1"), std::string("ground update")), 31);
  EXPECT_TRUE(logged("place T2 0 -60 -50"));
  EXPECT_TRUE(logged("request facility/msg/msg_combine.bmd 0"));
  EXPECT_EQ(state_.alphas.back(), 0);  // step 10 has no card
  EXPECT_EQ(w()->step, 10);

  // Step 10 waits for the message file; the copy opens the window with the arrival line.
  state_.log.clear();
  EXPECT_EQ(frames_in(10), 200);
  state_.messageLoaded = 1;
  state_.log.clear();
  EXPECT_EQ(frames_in(10), 1);
  EXPECT_TRUE(logged("drop message"));
  EXPECT_TRUE(logged("window open MSGCOMBINE"));
  EXPECT_TRUE(logged("slot 1 Vellis"));
  EXPECT_TRUE(logged("message 1077"));
  EXPECT_NE(brpRes0024c090(), kMessageData);
  EXPECT_EQ(brpBirth0024b9e0(), 1);
  EXPECT_EQ(frames_in(11), 200);
  state_.mesState = 0;
  state_.log.clear();
  EXPECT_EQ(frames_in(11), 1);
  EXPECT_EQ(std::vector<std::string>(state_.log.begin() + 1, state_.log.begin() + 4),
            (std::vector<std::string>{"window update 1", "window close 1", "window destroy"}));
  EXPECT_EQ(w()->step, 7);
  EXPECT_EQ(brpBirth0024b9e0(), 0);
  EXPECT_EQ(state_.alphas.back(), 0);  // the card is gone for a Semblan

  brpBirth0024aa90();
  frames_in(8);
  state_.log.clear();
  func_0024ac90();
  EXPECT_TRUE(logged("task destroy 1FB2000"));
  EXPECT_TRUE(logged("free 1D00000"));
  EXPECT_TRUE(state_.asserts.empty());
}

TEST_F(BirthScene, TheCardFadesAndTurnsInConsoleFloats) {
  brpBirth0024abd0();
  load_and_start();
  state_.fadeDone = 1;
  frames_in(1);
  frames_in(2);
  state_.alphas.clear();
  frames_in(3);
  // v = c / 40 with c after the frame's rise: c 1 gives 6, c 13 gives 82, c 40 gives 255.
  EXPECT_EQ(state_.alphas[0], 6);
  EXPECT_EQ(state_.alphas[12], 82);
  EXPECT_EQ(state_.alphas[39], 255);
  EXPECT_EQ(state_.alphas[40], 255);  // entering step 4: v = 1
  state_.angles.clear();
  frames_in(4);
  // (1 - c / 20) x 180: the division rounded to nearest, the console adder (one guard bit) and the
  // product truncated. c 6 is 0x42FBFFFF and c 17 0x41D7FFFD (host arithmetic: 126 = 0x42FC0000
  // and 0x41D7FFFE); c 10 is 90 and c 19 0x41100002.
  EXPECT_EQ(state_.angles[5], 0x42FBFFFFu);
  EXPECT_EQ(state_.angles[9], 0x42B40000u);
  EXPECT_EQ(state_.angles[16], 0x41D7FFFDu);
  EXPECT_EQ(state_.angles[18], 0x41100002u);
  EXPECT_EQ(state_.angles[19], 0u);  // c 20: face up
}

TEST_F(BirthScene, SemblanCardFadesOutOverStepSix) {
  func_0024ab10(77);
  load_and_start();
  state_.fadeDone = 1;
  for (int step : {1, 2, 3, 4, 5}) frames_in(step);
  state_.alphas.clear();
  frames_in(6);
  // v = 1 - c / 60: c 1 gives 250, c 30 gives 127, c 59 gives 4, c 60 gives 0; the frame that
  // moves on to step 10 draws with v = 0.
  EXPECT_EQ(state_.alphas[0], 250);
  EXPECT_EQ(state_.alphas[29], 127);
  EXPECT_EQ(state_.alphas[58], 4);
  EXPECT_EQ(state_.alphas[59], 0);
  EXPECT_EQ(state_.alphas[60], 0);
}

TEST_F(BirthScene, DrawsGroundCardAndLiveEffectsInOrder) {
  func_0024b8a0();  // step 0: nothing
  EXPECT_TRUE(state_.log.empty());
  func_0024ab10(77);
  load_and_start();
  state_.fadeDone = 1;
  for (int step : {1, 2, 3, 4, 5}) frames_in(step);
  while (!(w()->flags & kBrpBirthEffect3)) func_0024adf0();
  state_.log.clear();
  func_0024b8a0();
  // Effect 0 (T0) is still live with colour 0; effect 2 is T1, effect 3 T2.
  EXPECT_EQ(state_.log, (std::vector<std::string>{"ground draw", "build mesh", "draw card", "step T1", "queue T1 5",
                                                   "scale T2 3ECCCCCD", "step T2", "queue T2 5", "step T0",
                                                   "queue T0 5"}));
}

TEST_F(BirthScene, ReportsMisuses) {
  brpBirth0024abd0();
  load_and_start();
  EXPECT_TRUE(state_.asserts.empty());
  brpRes0024c090();  // the message copy before it has loaded
  EXPECT_EQ(state_.asserts.size(), 1u);
  brpResRequestBirthArchive();  // a second archive after installation
  EXPECT_EQ(state_.asserts.size(), 2u);
  func_0024bf80();
  func_0024bf80();  // a second message request
  EXPECT_EQ(state_.asserts.size(), 3u);
  w()->flags |= kBrpBirthLoading;
  func_0024ac90();  // shut down while loading: reported, and the block is freed all the same
  EXPECT_EQ(state_.asserts.size(), 4u);
  EXPECT_TRUE(logged("free 1D00000"));
  func_0024adf0();  // no scene any more
  EXPECT_EQ(state_.asserts.size(), 5u);
}

}  // namespace brp_birth_test
