// The cut-in player over the kernel's task system and a planted cut-in archive (the pak builder's,
// walked by the file service's own entry readers), with the file requests, texture reads, texture
// destroys and sound cues recorded: the names and paths of the creation forms, the load, the draw
// task it makes, the hold, the frame count and the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/h_cdvd.h"
#include "Presentation/cutin.h"
#include "Presentation/presentation.h"
#include "sg/sg_texture.h"
#include "pak_builder.h"

namespace {

// ---- Recording outside world ----
std::vector<std::string> gCalls;
// The one request that fs_request returns, whatever path is asked for. A test sets its state and
// contents before the player looks at it.
HCdvdRequest* gArchive = nullptr;
// The answer to every load query, independent of the request's own state field.
bool gLoaded = false;
// One texture read in flight. A test sets done and texture by hand, which lets it hold the player
// in the middle of a read for as long as it needs.
struct Job {
  GuestAddress id;
  std::string path;
  GuestAddress texture;
  bool done = false;
};
std::vector<Job> gJobs;

HCdvdRequest* fs_request(const char* path, int32_t mode) {
  gCalls.push_back("request " + std::string(path) + " " + std::to_string(mode));
  return gArchive;
}
int32_t fs_loaded(HCdvdRequest*) { return gLoaded ? 1 : 0; }
int32_t fs_destroy(HCdvdRequest* r) {
  // Just the planted archive is told apart, so a destroy on a different request would stand out in
  // the log.
  gCalls.push_back(r == gArchive ? "destroy archive" : "destroy other");
  return 1;
}
GuestAddress async_request(int32_t kind, const char* name, const char*, int32_t, void*, void*, int32_t, const char*,
                           void*, void*, const char* source, int32_t line) {
  gCalls.push_back("read " + std::to_string(kind) + " " + name + " " + source + ":" + std::to_string(line));
  // Ids start at 0x100 and count up with the list, so the first read after the list is cleared is
  // 256. The deferred release test relies on that number.
  const GuestAddress id = 0x100 + GuestAddress(gJobs.size());
  gJobs.push_back({id, name, 0});
  return id;
}
GuestAddress take_result(GuestAddress job, int32_t* done, uint32_t*) {
  for (Job& j : gJobs)
    if (j.id == job) {
      *done = j.done ? 1 : 0;
      // The texture is reported together with the done flag, and 0 until then. An id that is not
      // in the list reads as unfinished.
      return j.done ? j.texture : 0;
    }
  *done = 0;
  return 0;
}
int texture_destroy(void* t) {
  gCalls.push_back("destroy texture " + std::to_string(qz_h2g(t)));
  return 1;
}
KwlnTask* free_later(GuestAddress job, HCdvdRequest* r) {
  // Logs whether the archive was handed over along with the read, which depends on who owns it.
  gCalls.push_back("free later " + std::to_string(job) + (r == gArchive ? " archive" : " none"));
  return nullptr;
}
void cue(int32_t slot, int32_t channel, int32_t set, int32_t number) {
  gCalls.push_back("cue " + std::to_string(slot) + " " + std::to_string(channel) + " " + std::to_string(set) + " " +
                   std::to_string(number));
}
// The two archive readers are the file service's own functions, so the entry names and data
// addresses come from walking the planted bytes. Everything else in the table goes to a recorder.
const CutInPlayerServices kServices = {fs_request, fs_loaded,   H_Cdvd_ArchiveEntryName, H_Cdvd_ArchiveGetFile,
                                       fs_destroy, async_request, take_result,            texture_destroy,
                                       free_later, cue};

// The drawing's toolkit calls do nothing here (their own test records them).
void n_state(uint32_t, uint32_t) {}
// These are named by their arguments, so that one function can fill several places in the table
// below. They return 1 because a destroy that returns 0 makes the drawing print an error, and some
// tests compare the whole output.
int n_i(int32_t, uint32_t) { return 1; }
int n_f(float) { return 1; }
int n_f4(float, float, float, float) { return 1; }
int n_p(void*) { return 1; }
int n_v() { return 1; }
int n_f2(float, float) { return 1; }
GuestAddress n_make() { return 0x1A00000; }
GuestAddress n_colours(GuestAddress b, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*) { return b; }
GuestAddress n_uvs(void*, const float*, const float*, const float*, const float*) { return 0; }
GuestAddress n_gg(GuestAddress a, GuestAddress) { return a; }
void n_outline(GuestAddress, GuestAddress) {}
GuestAddress n_g(GuestAddress a) { return a; }
GuestAddress n_pt(void*, float, float) { return 0; }
GuestAddress n_curve(void*, float, float, float, float, float, float) { return 0; }
GuestAddress n_close(void*) { return 0; }
GuestAddress n_bounds(void*, float*) { return 0; }
// Filled by position, in the order of the CutInDrawServices members.
const CutInDrawServices kQuietDraw = {n_state, n_i,       n_f,     n_f,   n_f4, n_p,    n_v,    n_v,    n_v,
                                      n_f2,    n_make,    n_p,     n_colours, n_uvs, n_gg, n_gg, n_outline, n_make,
                                      n_p,     n_g,       n_g,     n_g,   n_pt, n_pt,   n_curve, n_close, n_bounds};

CutInScriptEntry entry(uint8_t command) {
  CutInScriptEntry e{};
  e.kind = 1, e.command = command;
  return e;
}
// A script of `frames` frames in layer 0 (and one more layer of the same), with the header's hold
// frame and colour offsets (layers 3, 4 and 1 get red 3, 4 and 1, green +10, blue +20).
std::string script(int frames, int16_t hold, int16_t layers = 2) {
  // The header's raw bytes come first and the entries follow directly, as the player reads them
  // from the archive.
  CutInScriptHeader h{};
  h.holdFrame = hold;
  h.layerCount = layers;
  for (int c = 0; c < 3; ++c) {
    // The three channels differ by 10, so a red value stored as green or blue would be noticed.
    // Layer 4 gets 4, 14 and 24.
    h.red[c] = int16_t(kCutInHeaderOffsetLayers[c]);
    h.green[c] = int16_t(kCutInHeaderOffsetLayers[c] + 10);
    h.blue[c] = int16_t(kCutInHeaderOffsetLayers[c] + 20);
  }
  std::string s(reinterpret_cast<const char*>(&h), sizeof h);
  // A layer takes two entries per frame and one for its end, so ten frames make 21 entries and the
  // end stands at position 20.
  for (int l = 0; l < layers; ++l) {
    for (int f = 0; f < frames; ++f) {
      const CutInScriptEntry e[2] = {entry(kCutInMove), entry(kCutInFrameEnd)};
      s.append(reinterpret_cast<const char*>(e), sizeof e);
    }
    const CutInScriptEntry end = entry(kCutInLayerEnd);
    s.append(reinterpret_cast<const char*>(&end), sizeof end);
  }
  return s;
}

// Runs the real player, and the real draw task it creates, with the file, texture and sound calls
// recorded. A test plants an archive, makes a player through one of the creation forms, and steps
// both tasks by hand or through the kernel's pass. The call log, the queue of reads and the
// archive request are shared by the recorders and set up afresh for each test.
class CutInPlayer : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    cutinUsePlayerServices(&kServices);
    cutinUseDrawServices(&kQuietDraw);
    gCalls.clear(), gJobs.clear();
    gLoaded = false;
    // Comes after the engine's install above, because the request is taken from its memory.
    gArchive = static_cast<HCdvdRequest*>(engine_standin::engine_calloc(1, sizeof(HCdvdRequest), 0));
    gArchive->state = kCdvdDone;
  }
  void TearDown() override {
    cutinUsePlayerServices(nullptr);
    cutinUseDrawServices(nullptr);
  }
  // The archive: the script, then the named texture entries, ended by an empty header.
  void plant(const std::string& script_bytes, const std::vector<std::string>& textures) {
    PakBuilder pak;
    pak.member("cutin.dat", script_bytes);
    // The contents don't matter: the recorded read ignores the data it is given and a test
    // supplies the texture.
    for (const std::string& n : textures) pak.member(n, std::string(64, 't'));
    const std::string bytes = pak.end_header().build();
    // The bytes are copied into engine memory because the request holds a guest address, which a
    // std::string's own buffer does not have.
    void* data = engine_standin::engine_malloc(uint32_t(bytes.size()), 0);
    std::memcpy(data, bytes.data(), bytes.size());
    gArchive->data = qz_h2g(data);
    gArchive->size = gArchive->size2 = uint32_t(bytes.size());
    // One for the script, which is stored first, plus the textures.
    gArchive->members = int16_t(1 + textures.size());
    gArchive->archive = 1;
  }
  static GuestAddress texture(int i) {
    auto* t = static_cast<SgTexture*>(engine_standin::engine_calloc(1, sizeof(SgTexture), 0));
    // Differs from the 0x3301 expected after loading, so the check can see that the player changed
    // it.
    t->filterAddressing = 0x1101;
    (void)i;
    return qz_h2g(t);
  }
  static CutInPlayerWork* work(KwlnTask* t) { return static_cast<CutInPlayerWork*>(kwlnTaskGetWorkData(t)); }
  static CutInDrawWork* draw(KwlnTask* t) {
    const GuestAddress d = work(t)->drawTask;
    // Null until the player has made its draw task, which happens on the update after the start.
    return d ? static_cast<CutInDrawWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(d))) : nullptr;
  }
  // Player updates until the state is reached (at most `limit`), finishing every texture read.
  static void run_to(KwlnTask* t, int32_t state, int limit = 20) {
    // Waiting reads are finished before each update, so the player does not stall on a texture.
    // The limit turns a player that never gets there into a failure rather than an endless loop.
    for (int i = 0; i < limit && work(t)->state != state; ++i) {
      for (Job& j : gJobs)
        if (!j.done) j.done = true, j.texture = texture(0);
      H_Maestro_UpdateCutInPlayerTask(t);
    }
    // A failed ASSERT leaves this helper and not the test that called it.
    ASSERT_EQ(work(t)->state, state);
  }
  // Needed where a test calls the player's update directly, since the kernel's pass, which would
  // otherwise update the draw task, isn't running.
  static void update_draw(KwlnTask* t) { uttmxUpdateCutInDrawTask(qz_guest_ptr<KwlnTask>(work(t)->drawTask)); }
  static std::vector<uint16_t> key(uint16_t a, uint16_t b, uint16_t c, uint16_t d) { return {a, b, c, d}; }
};

TEST_F(CutInPlayer, StoryKeysAreCheckedAgainstTheListAndBattleKeysAreNot) {
  // The count stops at a null address or at an empty name, whichever comes first.
  int names = 0;
  while (sCutinPackNames[names] && *static_cast<const char*>(qz_g2h(sCutinPackNames[names]))) ++names;
  EXPECT_EQ(names, kCutinPackNameCount);
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(sCutinPackNames[223])), "c99_0000.cpk");

  struct Case {
    std::vector<uint16_t> key;
    const char* out;
    const char* path;
  };
  // The first number is written as two decimal digits (40 gives "40"), the third as a hex digit
  // (12 gives "c", 11 gives "b") and the last as two digits. The fourth key is not in the list, so
  // its name is still printed and the path falls back to c01_1100.cpk.
  const Case cases[] = {
      {key(4, 4, 2, 0), "*** REQ CUTIN c04_4200.cpk\n", "cutin/shape/c04_4200.cpk"},
      {key(1, 1, 12, 0), "*** REQ CUTIN c01_1c00.cpk\n", "cutin/shape/c01_1c00.cpk"},
      {key(40, 3, 11, 9), "*** REQ CUTIN c40_3b09.cpk\n", "cutin/shape/c40_3b09.cpk"},
      {key(40, 3, 11, 7), "*** REQ CUTIN c40_3b07.cpk\nNo hit cutin data\n", "cutin/shape/c01_1100.cpk"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    KwlnTask* t = func_00110f80(nullptr, c.key.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "H_CutInPlayer");
    EXPECT_EQ(t->priority, 4207u);
    EXPECT_STREQ(work(t)->path, c.path);
    EXPECT_STREQ(work(t)->texturePrefix, "cutin/shape/");
    EXPECT_EQ(work(t)->ownsArchive, 1);
  }

  // The 10 becomes "a", giving c03_1a05.cpk.
  const std::vector<uint16_t> k = key(3, 1, 10, 5);
  testing::internal::CaptureStdout();
  KwlnTask* own = func_00111150(nullptr, k.data());
  KwlnTask* handed = func_00111260(nullptr, k.data(), gArchive);
  KwlnTask* fixed = func_00111380(nullptr, 6336, k.data(), gArchive);
  // The battle forms print nothing, neither the request line nor a miss.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  for (KwlnTask* t : {own, handed, fixed}) {
    EXPECT_STREQ(work(t)->path, "battle/cutin/c03_1a05.cpk");
    EXPECT_STREQ(work(t)->texturePrefix, "battle/cutin/");
  }
  EXPECT_EQ(work(own)->ownsArchive, 1);
  // Still 0, because the request is made by the first update and not at creation.
  EXPECT_EQ(work(own)->archive, 0u);
  // Without ownership the player must leave the archive to the caller when it ends.
  EXPECT_EQ(work(handed)->ownsArchive, 0);
  EXPECT_EQ(work(handed)->archive, qz_h2g(gArchive));
  EXPECT_EQ(fixed->priority, 6336u);
  EXPECT_EQ((std::vector<int32_t>{work(fixed)->fixedPriority, work(fixed)->priority}),
            (std::vector<int32_t>{1, 6336}));

  // With allocation failing, creation has to return null.
  engine_standin::state().fail = true;
  EXPECT_EQ(func_00111150(nullptr, k.data()), nullptr);
}

TEST_F(CutInPlayer, TheFrameCountIsLayerZerosFramesLessOneOrEveryFrameEndWithoutALayerEnd) {
  const GuestAddress at = qz_h2g(engine_standin::engine_calloc(1, 1001 * 18, 0));
  auto put = [&](int i, uint8_t command) { qz_guest_ptr<CutInScriptEntry>(at)[i].command = command; };
  // Odd entries are frame ends, so 1 to 19 give ten of them. With the layer end at 20, the result
  // is one less.
  for (int i = 0; i < 20; ++i) put(i, i % 2 ? kCutInFrameEnd : kCutInMove);  // ten frames
  put(20, kCutInLayerEnd);
  EXPECT_EQ(cutinFrameCount(at), 9);
  // Overwrites the layer end, so none lies within the first 1,000 entries. The odd ones from 1 to
  // 999 then make 500 frame ends, and this time nothing is taken off.
  put(20, kCutInMove);
  for (int i = 21; i < 1001; ++i) put(i, i % 2 ? kCutInFrameEnd : kCutInMove);
  put(1000, kCutInLayerEnd);  // the 1,001st entry lies past the walk
  EXPECT_EQ(cutinFrameCount(at), 500);
}

TEST_F(CutInPlayer, LoadsItsTexturesAndScriptThenPlaysHeldAtTheHoldFrameToTheLastFrame) {
  // Ten frames held at frame 4, with two layers and two textures.
  plant(script(10, 4), {"a.tmx", "b.tmx"});
  const std::vector<uint16_t> k = key(2, 2, 2, 1);  // two cue rows
  KwlnTask* t = func_00110f80(nullptr, k.data());
  CutInPlayerWork* w = work(t);
  H_Maestro_UpdateCutInPlayerTask(t);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"request cutin/shape/c02_2201.cpk 1"}));
  // The player keeps asking and stays in this state while gLoaded is false.
  H_Maestro_UpdateCutInPlayerTask(t);
  EXPECT_EQ(w->state, kCutInPlayerArchive);  // not loaded yet
  gLoaded = true;
  H_Maestro_UpdateCutInPlayerTask(t);
  // A start is accepted once loading is complete. Here the state stays where it was.
  func_00111530(t);  // too early: nothing happens
  EXPECT_EQ(w->state, kCutInPlayerNextTexture);
  run_to(t, kCutInPlayerLoaded);
  // The read paths join the prefix and the entry's name, in archive order. The script has no read
  // of its own: it is used where it lies in the archive.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"request cutin/shape/c02_2201.cpk 1",
                                              "read 0 cutin/shape/a.tmx h_cutin:1286",
                                              "read 0 cutin/shape/b.tmx h_cutin:1286"}));
  EXPECT_EQ(w->textureCount, 2);
  EXPECT_EQ(qz_guest_ptr<SgTexture>(w->textures[0])->filterAddressing, 0x3301u);  // clamped both ways
  EXPECT_EQ(w->frameCount, 9);
  // The script's first entry follows the 256 bytes in front of the member's data and the 42-byte
  // script header.
  EXPECT_EQ(w->script, gArchive->data + 256 + 42);
  testing::internal::CaptureStdout();
  EXPECT_EQ(func_001114b0(t), 1);
  // Asking again gives the same answer and prints the line again; nothing is used up by the call.
  EXPECT_EQ(func_001114b0(t), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "*** CUTIN READ END cutin/shape/c02_2201.cpk\n*** CUTIN READ END cutin/shape/c02_2201.cpk\n");

  // There is no draw task yet, so the player must keep the position and blending and pass them on
  // when it makes one.
  func_00111580(t, 12.0f, -8.0f);
  func_00111570(t, 1);
  func_00111530(t);
  EXPECT_EQ(func_001114b0(t), 0);
  H_Maestro_UpdateCutInPlayerTask(t);  // the draw task is made
  ASSERT_NE(draw(t), nullptr);
  KwlnTask* d = qz_guest_ptr<KwlnTask>(w->drawTask);
  EXPECT_EQ(d->priority, 5286u);
  // Being the player's child is what lets the drawing end when the player is destroyed with its
  // hierarchy.
  EXPECT_EQ(d->parent, qz_h2g(t));
  CutInDrawWork* dw = draw(t);
  EXPECT_EQ((std::vector<int32_t>{dw->additive, dw->layerCount, int32_t(dw->x), int32_t(dw->y)}),
            (std::vector<int32_t>{1, 2, 12, -8}));
  EXPECT_EQ(dw->texture[0], w->textures[0]);
  EXPECT_EQ(dw->texture[1], w->textures[1]);
  // Offsets are copied for layers 3 and 4 too, although this script has just two layers.
  for (int layer : {1, 3, 4}) {
    EXPECT_EQ((std::vector<int16_t>{dw->redOffset[layer], dw->greenOffset[layer], dw->blueOffset[layer]}),
              (std::vector<int16_t>{int16_t(layer), int16_t(layer + 10), int16_t(layer + 20)}));
  }
  EXPECT_EQ(dw->redOffset[0], 0);
  func_00111570(t, 0);  // after the start: no effect
  gCalls.clear();
  H_Maestro_UpdateCutInPlayerTask(t);
  EXPECT_EQ(w->state, kCutInPlayerWaitDraw);  // the drawing is not ready yet
  // Again two updates make the drawing ready. The player's next update then plays the cues and
  // starts it in the same step.
  update_draw(t);
  update_draw(t);
  H_Maestro_UpdateCutInPlayerTask(t);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"cue 0 1 6 1", "cue 0 1 6 2"}));
  EXPECT_EQ(dw->state, kCutInDrawPlaying);
  EXPECT_EQ(dw->additive, 1);

  // Playing: frames 1 to 4, then held at 4 whatever the updates.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(H_Maestro_UpdateCutInPlayerTask(t), 0u);
  func_00111580(t, 30.0f, 40.0f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(H_Maestro_UpdateCutInPlayerTask(t), 0u);
  // Four frames of two entries each put both layers at position 8. The three further updates moved
  // neither the counter nor the layers.
  EXPECT_EQ((std::vector<int32_t>{w->frameCounter, w->held, dw->position[0], dw->position[1]}),
            (std::vector<int32_t>{4, 1, 8, 8}));
  EXPECT_EQ(dw->x, 30.0f);  // moved while held
  // Lets go of the hold. The hold frame has now been passed, so the player runs on to the end.
  func_00111500(t);
  EXPECT_EQ(w->held, 0);
  for (int frame = 5; frame < 9; ++frame) EXPECT_EQ(H_Maestro_UpdateCutInPlayerTask(t), 0u) << frame;
  EXPECT_EQ(H_Maestro_UpdateCutInPlayerTask(t), kKwlnTaskEnd);  // the update that reaches frame 9
  // Nine frames in each of two layers.
  EXPECT_EQ(dw->framesAdvanced, 18);

  gCalls.clear();
  // Built before the destroy, because the texture addresses are read from the work record that the
  // end gives back.
  const std::vector<std::string> destroyed = {"destroy archive", "destroy texture " + std::to_string(w->textures[0]),
                                              "destroy texture " + std::to_string(w->textures[1])};
  testing::internal::CaptureStdout();
  // The end is delayed by the kernel, so three passes follow before the log is compared. The
  // archive goes first and the textures after it.
  kwlnTaskDestroyWithHierarchy(t);
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** CUTIN RELEASE cutin/shape/c02_2201.cpk\n");
  EXPECT_EQ(gCalls, destroyed);
}

TEST_F(CutInPlayer, AHoldFrameOfZeroNeverHoldsAndOneTextureFillsSlotZeroOnly) {
  plant(script(3, 0, 1), {"only.tmx"});
  const std::vector<uint16_t> k = key(3, 1, 10, 5);
  KwlnTask* t = func_00111260(nullptr, k.data(), gArchive);
  // gLoaded is still false here, so reaching the loaded state shows that an archive handed in is
  // not waited for.
  run_to(t, kCutInPlayerLoaded);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"read 0 battle/cutin/only.tmx h_cutin:1286"}));  // no request
  func_00111530(t);
  H_Maestro_UpdateCutInPlayerTask(t);
  EXPECT_NE(draw(t)->texture[0], 0u);
  EXPECT_EQ(draw(t)->texture[1], 0u);
  update_draw(t);
  update_draw(t);
  H_Maestro_UpdateCutInPlayerTask(t);
  // Hiding stops the drawing but not the frame count: the two updates below still bring the player
  // to its end.
  func_001115b0(t);
  EXPECT_EQ(draw(t)->hidden, 1);
  EXPECT_EQ(H_Maestro_UpdateCutInPlayerTask(t), 0u);
  EXPECT_EQ(H_Maestro_UpdateCutInPlayerTask(t), kKwlnTaskEnd);  // two frames: 3 less 1
  gCalls.clear();
  kwlnTaskDestroyWithHierarchy(t);
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
  // The archive was handed in, so no "destroy archive" may appear here.
  EXPECT_EQ(gCalls.size(), 1u);  // the texture; the caller's archive stays
  EXPECT_EQ(gCalls[0].rfind("destroy texture", 0), 0u);
}

TEST_F(CutInPlayer, EndingDuringATextureReadLeavesTheReadToTheDeferredRelease) {
  plant(script(2, 0), {"a.tmx"});
  const std::vector<std::vector<uint16_t>> keys = {key(4, 4, 2, 0), key(4, 4, 2, 0)};
  for (int handed = 0; handed < 2; ++handed) {
    gCalls.clear(), gJobs.clear();
    KwlnTask* t = handed ? func_00111260(nullptr, keys[1].data(), gArchive) : func_00110f80(nullptr, keys[0].data());
    // The archive counts as loaded, but no job is marked done, so the player stays in the texture
    // state.
    gLoaded = true;
    for (int i = 0; i < 4 && work(t)->state != kCutInPlayerTexture; ++i) H_Maestro_UpdateCutInPlayerTask(t);
    ASSERT_EQ(work(t)->state, kCutInPlayerTexture);
    H_Maestro_UpdateCutInPlayerTask(t);  // still reading
    gCalls.clear();
    kwlnTaskDestroyWithHierarchy(t);
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
    // Neither the texture nor the archive is destroyed directly while the read is still running.
    // The read's id is handed over, and the archive goes with it just when the player owns it.
    EXPECT_EQ(gCalls, (std::vector<std::string>{handed ? "free later 256 none" : "free later 256 archive"}));
  }
}

TEST_F(CutInPlayer, AnArchiveThatFailedPlaysAsAnEmptyCutIn) {
  // gLoaded stays false and no archive data is planted, so the loaded state is reached through the
  // failed state alone.
  gArchive->state = kCdvdFailed;
  const std::vector<uint16_t> k = key(3, 1, 10, 5);
  KwlnTask* t = func_00111150(nullptr, k.data());
  run_to(t, kCutInPlayerLoaded);
  // With a count of 0, the first update after the drawing starts already ends the player.
  EXPECT_EQ(work(t)->frameCount, 0);
  func_00111530(t);
  H_Maestro_UpdateCutInPlayerTask(t);
  update_draw(t);
  update_draw(t);
  H_Maestro_UpdateCutInPlayerTask(t);
  EXPECT_EQ(H_Maestro_UpdateCutInPlayerTask(t), kKwlnTaskEnd);
}

}  // namespace

namespace {

TEST_F(CutInPlayer, OnTheKernelsPassThePlayerLoadsPlaysThroughItsDrawingAndEndsWithIt) {
  plant(script(3, 0), {"a.tmx"});
  gLoaded = true;
  const std::vector<uint16_t> k = key(3, 1, 10, 5);
  KwlnTask* t = func_00111150(nullptr, k.data());
  // Finishes the waiting reads and then runs one kernel pass, which updates the player and its
  // drawing in place of the hand-made calls in the other tests.
  auto frame = [] {
    for (Job& j : gJobs)
      if (!j.done) j.done = true, j.texture = texture(0);
    kwlnTaskMain();
  };
  int frames = 0;
  // The bound of 20 keeps a player that never loads from hanging the test.
  for (; frames < 20 && !func_001114b0(t); ++frames) frame();
  ASSERT_EQ(work(t)->state, kCutInPlayerLoaded);
  func_00111530(t);
  GuestAddress draw_record = 0;
  testing::internal::CaptureStdout();
  for (frames = 0; frames < 20 && kwlnTaskExists(t); ++frames) {
    // Noted again before each pass, while the player is known to exist. Once the loop ends,
    // neither task may be read, so the last address seen is what gets compared.
    if (work(t)->drawTask) draw_record = qz_guest_ptr<KwlnTask>(work(t)->drawTask)->work;
    frame();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(kwlnTaskExists(t));
  EXPECT_NE(out.find("*** CUTIN RELEASE battle/cutin/c03_1a05.cpk\n"), std::string::npos);
  ASSERT_NE(draw_record, 0u);
  // The drawing ended with the player: its work record went back to the engine.
  const auto& freed = engine_standin::state().freed;
  EXPECT_NE(std::find(freed.begin(), freed.end(), draw_record), freed.end());
  // Exactly one, so the single texture is neither leaked nor destroyed twice.
  EXPECT_EQ(std::count_if(gCalls.begin(), gCalls.end(),
                          [](const std::string& s) { return s.rfind("destroy texture", 0) == 0; }),
            1);
}

}  // namespace
