// The movie playback task frame by frame against recording stand-ins for the movie player, the
// engine and the game calls, with the engine's 2D primitive and render-state words recorded, and
// the script commands CALL_MOVIE and MOVIE_SYNC called through a command table planted in guest
// memory. Each scenario runs in a fresh process.
#include "Kernel/h_sfdply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "sg/sg.h"
#include "Script/scrTraceCode.h"
#include "engine_2d_recorder.h"
#include "kernel_main_fixture.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/sound/movie_video.h"
#include "../platform/sound/movie_fixture.h"

namespace {

using namespace kernel_main_test;
engine2d_test::Recorder& rec = engine2d_test::recorder();

constexpr GuestAddress kArena = 0x0A00000;  // engine memory for the work block and the buffers
constexpr uint32_t kArenaSize = 0x600000;
constexpr GuestAddress kPlayer = 0x1B10000;
constexpr GuestAddress kRaster = 0x1B20000;
constexpr GuestAddress kCameraRaster = 0x1B30000;
constexpr GuestAddress kFramePixels = 0x1400000;  // the player's decoded frame
constexpr GuestAddress kNames = 0x1B40000;
constexpr GuestAddress kGetFn = kTestFns + 0x100;
constexpr GuestAddress kMallocFn = kTestFns + 0x110, kCallocFn = kTestFns + 0x120, kFreeFn = kTestFns + 0x130;
constexpr float kNearScreenZ = 1000.0f, kNearClip = 0.5f;

struct World {
  std::vector<std::string> ev;
  int32_t faded = 1;      // H_Fade_IsFadeOutDone
  int32_t status = 2;     // the player's status
  bool player_ok = true, raster_ok = true, camera_ok = true, malloc_ok = true;
  int32_t wide = 0;
  int32_t uv_count = 0;
  int32_t param = 0;
  SfdFrameInfo frame{};   // what the player hands out
  SfdPlayerParams params{};
  int gets = 0, releases = 0;
  GuestAddress next = kArena;
};
World& world() {
  static World w;
  return w;
}
void ev(const char* fmt, ...) {
  char b[160];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(b, sizeof b, fmt, ap);
  va_end(ap);
  world().ev.push_back(b);
}

int32_t work_size(void*) { return 4096; }
uint32_t create(void* p) {
  std::memcpy(&world().params, p, sizeof(SfdPlayerParams));
  ev("create");
  return world().player_ok ? kPlayer : 0;
}
void set_sync(uint32_t p, int32_t m) { ev("sync %x %d", p, m); }
void get_frame(uint32_t, void* f) {
  ++world().gets;
  std::memcpy(f, &world().frame, sizeof(SfdFrameInfo));
}
void release_frame(uint32_t) { ++world().releases; }
int32_t status(uint32_t) { return world().status; }
void close_player(uint32_t p) { ev("close %x", p); }
void stop_audio(uint32_t p) { ev("stop audio %x", p); }
int32_t start_playback(GuestAddress p, const char* name, int32_t audio) {
  ev("start %x %s %d", p, name, audio);
  return 1;
}
void upload(void* r, GuestAddress image, int32_t c, int32_t rows) { ev("upload %x %x %d %d", qz_h2g(r), image, c, rows); }
void* raster_create(int32_t w, int32_t h, int32_t d, int32_t f) {
  ev("raster %d %d %d %x", w, h, d, f);
  if (!world().raster_ok) return nullptr;
  qz_guest_write32(kRaster + kSgRasterWidth, uint32_t(w));
  qz_guest_write32(kRaster + kSgRasterHeight, uint32_t(h));
  return qz_g2h(kRaster);
}
int raster_destroy(void* r) {
  ev("raster destroy %x", qz_h2g(r));
  return 1;
}
void* camera_begin(void* c) {
  ev("begin %x", qz_h2g(c));
  return world().camera_ok ? c : nullptr;
}
void* camera_end(void* c) {
  ev("end %x", qz_h2g(c));
  return c;
}
int open_2d(void* c) {
  ev("open 2d %x", qz_h2g(c));
  return 1;
}
int close_2d() {
  ev("close 2d");
  return 1;
}
int open_anim() {
  ev("open anim");
  return 1;
}
int close_anim() {
  ev("close anim");
  return 1;
}
void* uv_create(void* s) {
  ev("uv create %x", qz_h2g(s));
  return s;
}
void* uv_destroy(void* s) {
  ev("uv destroy %x", qz_h2g(s));
  return s;
}
int32_t uv_count(void*) { return world().uv_count; }
void scene_destroy() { ev("scene destroy"); }
void reset_slots() { ev("reset slots"); }
void admini_passed() { ev("admini passed"); }
int widescreen() { return world().wide; }
int32_t fade_out_done() { return world().faded; }
void fade_type(int16_t t) { ev("fade type %d", t); }
void fade_colour(uint8_t r, uint8_t g, uint8_t b) { ev("fade colour %d %d %d", r, g, b); }
void set_flag(int32_t f, int32_t v) { ev("flag %d %d", f, v); }
int32_t int_param(int32_t n) { return n == 0 ? world().param : -1; }

constexpr SfdPlayServices kStandIns = {
    work_size,   create,        set_sync,      get_frame,    release_frame, status,     close_player, stop_audio,
    start_playback, upload,     raster_create, raster_destroy, camera_begin, camera_end, open_2d,     close_2d,
    open_anim,   close_anim,    uv_create,     uv_destroy,   uv_count,      scene_destroy, reset_slots, admini_passed,
    widescreen,  fade_out_done, fade_type,     fade_colour,  set_flag,      int_param};

// Engine memory large enough for the 0x118000-byte frame copy.
void* sg_malloc(uint32_t size, uint32_t) {
  if (!world().malloc_ok) return nullptr;
  const GuestAddress a = world().next;
  world().next += (size + 63) & ~63u;
  CHILD_CHECK(world().next <= kArena + kArenaSize);
  ev("malloc %u", size);
  return qz_g2h(a);
}
void* sg_calloc(uint32_t count, uint32_t size, uint32_t hint) {
  const bool ok = world().malloc_ok;
  world().malloc_ok = true;
  void* p = sg_malloc(count * size, hint);
  world().malloc_ok = ok;
  std::memset(p, 0, count * size);
  return p;
}
void sg_free(void* p) { ev("free %x", qz_h2g(p)); }
int get_state(uint32_t state, uint32_t* value) {
  *value = state == 14 ? 1 : 0x77;
  return 1;
}

// A movie table row.
void movie(int16_t id, uint16_t rasterType, const char* name, int32_t width, int32_t height, uint32_t audio,
           uint32_t fade, int16_t fadeOutStart, int16_t fadeOutLength, int16_t fadeInLength) {
  SfdMovieEntry* e = qz_guest_ptr<SfdMovieEntry>(kSfdMovieTable + static_cast<GuestAddress>(id) * sizeof(SfdMovieEntry));
  *e = SfdMovieEntry{};
  e->rasterType = rasterType;
  const GuestAddress n = kNames + 0x40 * static_cast<GuestAddress>(id);
  std::strcpy(static_cast<char*>(qz_g2h(n)), name);
  e->name = n;
  e->width = width;
  e->height = height;
  e->audioFlag = audio;
  e->fadeFlag = fade;
  e->fadeOutStart = fadeOutStart;
  e->fadeOutLength = fadeOutLength;
  e->fadeInLength = fadeInLength;
}

void start() {
  start_kernel();
  static QzpcEeFloatModeScope float_mode;
  world() = World{};
  H_SfdPlay_UseServices(&kStandIns);
  engine2d_test::install(kTestFns + 0x40);
  qz_fn_register_sig(kGetFn, reinterpret_cast<const void*>(&get_state), "iip");
  qz_fn_register_sig(kMallocFn, reinterpret_cast<const void*>(&sg_malloc), "pii");
  qz_fn_register_sig(kCallocFn, reinterpret_cast<const void*>(&sg_calloc), "piii");
  qz_fn_register_sig(kFreeFn, reinterpret_cast<const void*>(&sg_free), "vp");
  kwln::set_word(kwln::kSgRenderStateGetWord, kGetFn);
  kwln::set_word(kSgMallocWord, kMallocFn);
  kwln::set_word(kSgCallocWord, kCallocFn);
  kwln::set_word(kSgFreeWord, kFreeFn);
  kwln::set_word(kwln::kMainCamera, kFakeCamera);
  std::memcpy(qz_g2h(kFakeCamera + kSgCameraNearClip), &kNearClip, 4);
  qz_guest_write32(kFakeCamera + kSgCameraRaster, kCameraRaster);
  qz_guest_write32(kCameraRaster + kSgRasterWidth, 640);
  qz_guest_write32(kCameraRaster + kSgRasterHeight, 448);
  std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &kNearScreenZ, 4);
  for (uint32_t i = 0; i < 16; ++i) qz_guest_write32(kFramePixels + 4 * i, 0xA0B0C000 + i);
  world().frame.pixels = kFramePixels;
  world().frame.width = 320;
  world().frame.height = 240;
  world().frame.columns = 20;
  world().frame.rows = 15;
}

SfdPlayWork* work(KwlnTask* t) { return static_cast<SfdPlayWork*>(kwlnTaskGetWorkData(t)); }
void pad(uint16_t pressed) {
  const uint16_t v = pressed;
  std::memcpy(qz_g2h(kwln::kPads + 14), &v, 2);
}
// One update; its events.
std::vector<std::string> update(KwlnTask* t, GuestAddress* result = nullptr) {
  world().ev.clear();
  rec.clear();
  const GuestAddress r = H_SfdPlay_UpdateTask(t);
  if (result) *result = r;
  return world().ev;
}
// Runs the task from idle through the start step: the frame count it took.
void run_to_playback(KwlnTask* t) {
  for (int i = 0; i < 11; ++i) update(t);
  CHILD_CHECK(work(t)->state == kSfdFadeIn);
}

void expect_events(const std::vector<std::string>& got, const std::vector<std::string>& want, int line) {
  if (got == want) return;
  std::string g, w;
  for (const auto& s : got) g += s + "\n";
  for (const auto& s : want) w += s + "\n";
  fprintf(stderr, "events at line %d:\n%s-- wanted:\n%s", line, g.c_str(), w.c_str());
  _exit(1);
}
// Ends a task of a table of cases; the engine memory starts afresh for the next case.
void finish(KwlnTask* t) {
  H_SfdPlay_DestroyTask(t);
  world().next = kArena;
}
#define EXPECT_EVENTS(got, ...) expect_events(got, std::vector<std::string>{__VA_ARGS__}, __LINE__)

void AOneShotMoviePreparesStartsFadesInPlaysFadesOutAndEnds() {
  start();
  movie(10, 5, "MOVIE\\OP.SFD", 320, 240, 1, 1, 5, 3, 2);
  KwlnTask* t = H_SfdPlay_CreateTask(nullptr, 10);
  CHILD_CHECK(t && std::strcmp(t->name, "H_SfdPlay") == 0 && t->priority == 7383);
  SfdPlayWork* w = work(t);
  CHILD_CHECK(w->oneShot == 1 && w->movieId == 10 && sSfdPlayTask == 0);
  EXPECT_EVENTS(update(t));
  CHILD_CHECK(w->state == kSfdPrepare);
  // The prepare state waits for the fade-out, then counts: toolkits at 1, scene at 3, UV list at 6.
  world().faded = 0;
  EXPECT_EVENTS(update(t));
  CHILD_CHECK(w->step == 0);
  world().faded = 1;
  EXPECT_EVENTS(update(t), "close anim", "close 2d", "reset slots", "admini passed");
  CHILD_CHECK(w->toolkitsClosed == 1);
  EXPECT_EVENTS(update(t));
  EXPECT_EVENTS(update(t), "scene destroy");
  EXPECT_EVENTS(update(t));
  EXPECT_EVENTS(update(t));
  EXPECT_EVENTS(update(t), "uv destroy 77e4e0");
  for (int i = 7; i < 10; ++i) EXPECT_EVENTS(update(t));
  testing::internal::CaptureStdout();
  const auto start_events = update(t);
  CHILD_CHECK(testing::internal::GetCapturedStdout() == "##### MOVIE START #####\n");
  EXPECT_EVENTS(start_events, "flag 5127 1", "flag 5146 1", "malloc 4160", "malloc 1146880", "flag 5146 0", "create",
                "sync 1b10000 0", "start 1b10000 MOVIE\\OP.SFD 1", "flag 5146 1", "raster 640 448 32 584",
                "flag 5146 0");
  CHILD_CHECK(w->state == kSfdFadeIn && w->player == kPlayer && w->raster == kRaster && w->audioFlag == 1);
  const uint32_t params[12] = {1, 5000000, 320, 240, 2, 1, w->workBuffer, 4096, 17, 2, 0, 0};
  CHILD_CHECK(std::memcmp(world().params.words, params, sizeof params) == 0);
  // The strip: full height, the camera's width; texture coordinates spanning the picture's texels
  // (one more than its size) over the raster's own size, where the picture lies at its corner.
  const float xy[4][2] = {{0, 0}, {0, 448}, {640, 0}, {640, 448}};
  const float u = qzpc_ee_div(321, 640), v = qzpc_ee_div(241, 448);  // console float division
  const float uv[4][2] = {{0, 0}, {0, v}, {u, 0}, {u, v}};
  for (int i = 0; i < 4; ++i) {
    const SgIm2DVertex& v = w->vertices[i];
    CHILD_CHECK(v.x == xy[i][0] && v.y == xy[i][1] && v.u == uv[i][0] && v.v == uv[i][1]);
    CHILD_CHECK(v.z == kNearScreenZ && v.recipZ == 2.0f && v.r == 255 && v.g == 255 && v.b == 255 && v.a == 0);
  }

  // Fade-in over 2 frames: each frame copied, uploaded and drawn.
  char upload_line[64];
  snprintf(upload_line, sizeof upload_line, "upload 1b20000 %x 20 15", w->frameCopy);
  EXPECT_EVENTS(update(t), "begin 1a00000", upload_line, "end 1a00000");
  CHILD_CHECK(rec.prims.size() == 1 && rec.prims[0].type == 4 && rec.prims[0].count == 4);
  CHILD_CHECK(rec.prims[0].v[0].a == 127 && rec.prims[0].v[3].a == 127);
  const std::vector<std::pair<uint32_t, uint32_t>> states = {{14, 0},  {20, 1}, {6, 0}, {7, 2},  {8, 0},  {10, 5},
                                                             {11, 9},  {9, 1},  {12, 1}, {2, 3}, {1, kRaster}, {14, 1}};
  CHILD_CHECK(rec.states == states && rec.prim_after_states == states.size() - 1);
  CHILD_CHECK(sSfdFrameImage == w->frameCopy && sSfdFrameColumns == 20 && sSfdFrameRows == 15);
  CHILD_CHECK(w->frameWidth == 320 && w->frameHeight == 240);
  CHILD_CHECK(std::memcmp(qz_g2h(w->frameCopy), qz_g2h(kFramePixels), 64) == 0);
  update(t);
  CHILD_CHECK(rec.prims[0].v[1].a == 255 && w->state == kSfdPlaying);
  // Playing: the alpha stays until the fade-out frame number.
  world().frame.frameNumber = 4;
  update(t);
  CHILD_CHECK(rec.prims[0].v[2].a == 255 && w->state == kSfdPlaying);
  // From frame 5 the fade-out: the movie's fade colour, then 3 frames down to 0.
  world().frame.frameNumber = 5;
  const auto fade = update(t);
  CHILD_CHECK(fade[0] == "fade type 8" && fade[1] == "fade colour 15 31 40");
  CHILD_CHECK(w->state == kSfdFadeOut && rec.prims[0].v[0].a == 170);
  update(t);
  CHILD_CHECK(rec.prims[0].v[0].a == 85 && w->state == kSfdFadeOut);
  update(t);
  CHILD_CHECK(rec.prims[0].v[0].a == 0 && w->state == kSfdEnd);
  CHILD_CHECK(world().gets == world().releases);
  // The end: a one-shot task ends itself; its destroy function releases and reopens.
  GuestAddress result = 0;
  EXPECT_EVENTS(update(t, &result));
  CHILD_CHECK(result == kKwlnTaskEnd);
  world().ev.clear();
  const GuestAddress work_block = qz_h2g(w), buffer = w->workBuffer, copy = w->frameCopy;
  H_SfdPlay_DestroyTask(t);
  char f1[32], f2[32], f3[32];
  snprintf(f1, sizeof f1, "free %x", buffer);
  snprintf(f2, sizeof f2, "free %x", copy);
  snprintf(f3, sizeof f3, "free %x", work_block);
  EXPECT_EVENTS(world().ev, "stop audio 1b10000", "close 1b10000", f1, f2, "raster destroy 1b20000", "flag 5127 0",
                "open 2d 1a00000", "open anim", "uv create 77e4e0", f3);
  CHILD_CHECK(sSfdFrameImage == 0);
  _exit(0);
}
TEST(MoviePlayback, AOneShotMoviePreparesStartsFadesInPlaysFadesOutAndEnds) {
  expect_child_passes(AOneShotMoviePreparesStartsFadesInPlaysFadesOutAndEnds);
}

void TheStripFollowsTheRasterTypeAndTheWidescreenMode() {
  start();
  const auto div = [](float a, float b) { return qzpc_ee_div(a, b); };  // console float division
  struct Case {
    uint16_t type;
    int32_t wide;
    float left, right, top, bottom, u, v;
  };
  const Case cases[] = {
      {5, 0, 0, 640, 0, 448, div(321, 640), div(101, 448)}, {5, 1, 80, 558.75f, 0.125f, 448, div(320, 640), div(101, 448)},
      {6, 0, 0, 640, 40, 408, div(321, 640), div(101, 368)}, {6, 1, 31, 609.25f, 0.125f, 450, div(320, 640), div(101, 368)},
  };
  for (const Case& c : cases) {
    movie(3, c.type, "M", 320, 100, 0, 0, 0, 0, 0);
    world().wide = c.wide;
    KwlnTask* t = H_SfdPlay_CreateTask(nullptr, 3);
    for (int i = 0; i < 10; ++i) update(t);
    const auto started = update(t);
    CHILD_CHECK(std::find(started.begin(), started.end(),
                          c.type == 5 ? "raster 640 448 32 584" : "raster 640 368 32 584") != started.end());
    const SgIm2DVertex* v = work(t)->vertices;
    CHILD_CHECK(v[0].x == c.left && v[1].x == c.left && v[2].x == c.right && v[3].x == c.right);
    CHILD_CHECK(v[0].y == c.top && v[2].y == c.top && v[1].y == c.bottom && v[3].y == c.bottom);
    CHILD_CHECK(v[2].u == c.u && v[3].v == c.v && v[0].a == 255);
    finish(t);
  }
  _exit(0);
}
TEST(MoviePlayback, TheStripFollowsTheRasterTypeAndTheWidescreenMode) {
  expect_child_passes(TheStripFollowsTheRasterTypeAndTheWidescreenMode);
}

void SkipRulesDependOnTheMovie() {
  start();
  struct Case {
    int16_t id;
    uint16_t pressed;
    bool skips;
  };
  const Case cases[] = {
      {32, 0x0800, false}, {33, 0x09FF, false}, {42, 0xFFFF, false}, {1, 0x0040, true}, {1, 0x0100, true},
      {35, 0x0001, true},  {1, 0x1000, false},  {35, 0x0200, false}, {5, 0x0800, true}, {5, 0x0040, false},
      {50, 0x0800, true},  {50, 0x0020, false},
  };
  for (const Case& c : cases) {
    movie(c.id, 5, "M", 320, 240, 0, 0, 0, 0, 0);
    KwlnTask* t = H_SfdPlay_CreateTask(nullptr, c.id);
    run_to_playback(t);
    pad(c.pressed);
    update(t);
    pad(0);
    // A skip ends the state; this frame is still drawn.
    CHILD_CHECK((work(t)->state == kSfdEnd) == c.skips);
    CHILD_CHECK(rec.prims.size() == 1);
    GuestAddress result = 0;
    update(t, &result);
    CHILD_CHECK((result == kKwlnTaskEnd) == c.skips);
    finish(t);
  }
  _exit(0);
}
TEST(MoviePlayback, SkipRulesDependOnTheMovie) { expect_child_passes(SkipRulesDependOnTheMovie); }

void FadeCornerCasesAndTheEndOfTheStream() {
  start();
  // A fade flag with no fade-in: alpha 255 from the first frame and no fade-out ever.
  movie(4, 5, "M", 320, 240, 0, 1, 0, 10, 0);
  KwlnTask* t = H_SfdPlay_CreateTask(nullptr, 4);
  run_to_playback(t);
  CHILD_CHECK(work(t)->vertices[0].a == 0);
  world().frame.frameNumber = 100;
  for (int i = 0; i < 3; ++i) {
    update(t);
    CHILD_CHECK(rec.prims[0].v[0].a == 255 && work(t)->state == kSfdFadeIn);
  }
  finish(t);

  // A fade-out of 0 frames ends at once, fully faded, without a division.
  movie(5, 5, "M", 320, 240, 0, 1, 0, 0, 1);
  t = H_SfdPlay_CreateTask(nullptr, 5);
  run_to_playback(t);
  update(t);
  CHILD_CHECK(work(t)->state == kSfdPlaying);
  update(t);
  CHILD_CHECK(work(t)->state == kSfdEnd && rec.prims[0].v[0].a == 0);
  finish(t);

  // The stream's end (status 3 or 4): nothing drawn; after movie 24 or 28 the next fade is white.
  for (int16_t id : {24, 28, 41}) {
    for (int32_t st : {3, 4}) {
      movie(id, 5, "M", 320, 240, 0, 0, 0, 0, 0);
      world().status = 2;
      t = H_SfdPlay_CreateTask(nullptr, id);
      run_to_playback(t);
      world().status = st;
      const auto ev = update(t);
      CHILD_CHECK(work(t)->state == kSfdEnd && rec.prims.empty() && ev.empty());
      GuestAddress result = 0;
      const auto end = update(t, &result);
      CHILD_CHECK(result == kKwlnTaskEnd);
      if (id == 41) EXPECT_EVENTS(end);
      else EXPECT_EVENTS(end, "fade type 8", "fade colour 255 255 255");
      finish(t);
    }
  }
  _exit(0);
}
TEST(MoviePlayback, FadeCornerCasesAndTheEndOfTheStream) { expect_child_passes(FadeCornerCasesAndTheEndOfTheStream); }

void FramesLargerThanTheCopyAreRefusedWithOneLine() {
  start();
  movie(6, 5, "M", 640, 448, 0, 0, 0, 0, 0);
  KwlnTask* t = H_SfdPlay_CreateTask(nullptr, 6);
  run_to_playback(t);
  world().frame.width = 641;
  testing::internal::CaptureStderr();
  update(t);
  update(t);
  const std::string err = testing::internal::GetCapturedStderr();
  CHILD_CHECK(err.find("H_SfdPlay: movie 6 frame of 641 x 240 is larger than 640 x 448; not shown\n") != std::string::npos);
  CHILD_CHECK(err.find("larger") == err.rfind("larger"));  // one line for the movie
  CHILD_CHECK(sSfdFrameImage == 0 && rec.prims.empty());
  // A frame of the full size is copied and drawn.
  world().frame.width = 640;
  world().frame.height = 448;
  update(t);
  CHILD_CHECK(sSfdFrameImage == work(t)->frameCopy && rec.prims.size() == 1);
  H_SfdPlay_DestroyTask(t);
  _exit(0);
}
TEST(MoviePlayback, FramesLargerThanTheCopyAreRefusedWithOneLine) {
  expect_child_passes(FramesLargerThanTheCopyAreRefusedWithOneLine);
}

void FailuresAtTheStartEndTheMovieAndReleaseEverything() {
  start();
  movie(8, 5, "M", 320, 240, 1, 0, 0, 0, 0);
  movie(9, 7, "M", 320, 240, 0, 0, 0, 0, 0);  // a raster type that makes no raster
  struct Case {
    int16_t id;
    bool player, raster, memory;
    const char* line;
  };
  const Case cases[] = {
      {8, false, true, true, "H_SfdPlay: no movie player for movie 8\n"},
      {8, true, false, true, ""},
      {9, true, true, true, ""},
      {8, true, true, false, ""},
  };
  for (const Case& c : cases) {
    world().player_ok = c.player;
    world().raster_ok = c.raster;
    world().malloc_ok = c.memory;
    KwlnTask* t = H_SfdPlay_CreateTask(nullptr, c.id);
    for (int i = 0; i < 10; ++i) update(t);
    testing::internal::CaptureStderr();
    GuestAddress result = 0;
    const auto ev = update(t, &result);
    std::string err = testing::internal::GetCapturedStderr();
    CHILD_CHECK(result == kKwlnTaskEnd);
    CHILD_CHECK(err.find(c.line) != std::string::npos);
    if (!c.player)
      for (const std::string& e : ev) CHILD_CHECK(e.rfind("sync", 0) != 0 && e.rfind("start", 0) != 0);
    SfdPlayWork* w = work(t);
    world().ev.clear();
    const bool had_player = w->player != 0;
    finish(t);
    // What was made is given back: the player (with its audio), buffers, raster, and the flag.
    int frees = 0;
    bool closed = false, flag = false;
    for (const std::string& e : world().ev) {
      frees += e.rfind("free", 0) == 0;
      closed |= e == "close 1b10000";
      flag |= e == "flag 5127 0";
    }
    CHILD_CHECK(closed == had_player && flag);
    CHILD_CHECK(frees == (c.memory ? 3 : 2));  // work memory (when made), frame copy, work block
    world().player_ok = world().raster_ok = world().malloc_ok = true;
  }
  _exit(0);
}
TEST(MoviePlayback, FailuresAtTheStartEndTheMovieAndReleaseEverything) {
  expect_child_passes(FailuresAtTheStartEndTheMovieAndReleaseEverything);
}

// The command table entries' guest functions, bound through the binding tables.
constexpr GuestAddress kCallMovieFn = 0x1F07000, kMovieSyncFn = 0x1F07010;
int32_t command(int id) {
  const GuestAddress entry = kScrCommandTable + 8 * static_cast<GuestAddress>(id);
  return qz_fn_call_target<int32_t()>(qz_guest_read32(entry), qz_fn_sig_parse("i"))();
}

void CallMovieAndMovieSyncDriveTheIdleTaskThroughTheCommandTable() {
  start();
  qz_guest_write32(kScrCommandTable + 8 * kSfdCmdCallMovie, kCallMovieFn);
  qz_guest_write32(kScrCommandTable + 8 * kSfdCmdCallMovie + 4, 1);
  qz_guest_write32(kScrCommandTable + 8 * kSfdCmdMovieSync, kMovieSyncFn);
  qz_guest_write32(kScrCommandTable + 8 * kSfdCmdMovieSync + 4, 0);
  qzpc_apply_patches();
  CHILD_CHECK(qz_fn_known(kCallMovieFn) && qz_fn_known(kMovieSyncFn));
  movie(12, 5, "MOVIE\\EV12.SFD", 320, 240, 0, 0, 0, 0, 0);
  movie(13, 5, "M13", 320, 240, 0, 0, 0, 0, 0);

  // No idle task: MOVIE_SYNC goes on at once; CALL_MOVIE makes one without a parent and starts.
  CHILD_CHECK(command(kSfdCmdMovieSync) == 1);
  // A script's movie id outside the table's 52 rows is refused with a line and makes no task
  // (65548 would alias movie 12 as a 16-bit id).
  for (int32_t id : {-1, 52, 65548}) {
    world().param = id;
    testing::internal::CaptureStderr();
    CHILD_CHECK(command(kSfdCmdCallMovie) == 1);
    CHILD_CHECK(testing::internal::GetCapturedStderr() ==
                "CALL_MOVIE: movie " + std::to_string(id) + " refused: the movie table has 52 rows\n");
    CHILD_CHECK(sSfdPlayTask == 0);
  }
  world().param = 12;
  CHILD_CHECK(command(kSfdCmdCallMovie) == 1);
  KwlnTask* t = qz_guest_ptr<KwlnTask>(sSfdPlayTask);
  CHILD_CHECK(sSfdPlayTask != 0 && t->parent == 0 && std::strcmp(t->name, "H_SfdPlay") == 0);
  SfdPlayWork* w = work(t);
  CHILD_CHECK(w->oneShot == 0 && w->movieId == 12 && w->state == kSfdPrepare && w->step == 0);
  CHILD_CHECK(command(kSfdCmdMovieSync) == 0);

  // A second movie while this one is on its way is refused with a line.
  world().param = 13;
  testing::internal::CaptureStderr();
  CHILD_CHECK(command(kSfdCmdCallMovie) == 1);
  CHILD_CHECK(testing::internal::GetCapturedStderr() == "CALL_MOVIE: movie 13 refused: movie 12 is still playing\n");
  CHILD_CHECK(w->movieId == 12 && w->state == kSfdPrepare);

  for (int i = 0; i < 10; ++i) update(t);
  CHILD_CHECK(w->state == kSfdFadeIn);
  CHILD_CHECK(command(kSfdCmdMovieSync) == 0);
  update(t);
  // The end: the idle task releases and stays; MOVIE_SYNC then goes on.
  world().status = 3;
  update(t);
  GuestAddress result = 1;
  const auto end = update(t, &result);
  CHILD_CHECK(result == 0 && w->state == kSfdIdle && w->step == 0 && w->player == 0 && w->raster == 0);
  CHILD_CHECK(end[0] == "close 1b10000" && end.back() == "flag 5127 0");
  CHILD_CHECK(command(kSfdCmdMovieSync) == 1);
  // The next idle update reopens the toolkits; the idle task stays idle.
  EXPECT_EVENTS(update(t, &result), "open 2d 1a00000", "open anim", "uv create 77e4e0");
  EXPECT_EVENTS(update(t, &result));
  CHILD_CHECK(result == 0 && w->state == kSfdIdle);

  // The next movie goes to the same task.
  world().status = 2;
  CHILD_CHECK(command(kSfdCmdCallMovie) == 1);
  CHILD_CHECK(qz_guest_ptr<KwlnTask>(sSfdPlayTask) == t && w->movieId == 13 && w->state == kSfdPrepare);
  // Ending the idle task clears the word.
  H_SfdPlay_DestroyTask(t);
  CHILD_CHECK(sSfdPlayTask == 0 && command(kSfdCmdMovieSync) == 1);
  _exit(0);
}
TEST(MoviePlayback, CallMovieAndMovieSyncDriveTheIdleTaskThroughTheCommandTable) {
  expect_child_passes(CallMovieAndMovieSyncDriveTheIdleTaskThroughTheCommandTable);
}

void TheIdleTaskOfTheCalendarWaitsAndTheTaskPassRunsIt() {
  start();
  KwlnTask* parent = kwlnTaskInit("calendar", 100, noting_update, nullptr, nullptr);
  KwlnTask* t = H_SfdPlay_CreateTaskIdle(parent);
  CHILD_CHECK(t && qz_h2g(t) == sSfdPlayTask && t->parent == qz_h2g(parent));
  SfdPlayWork* w = work(t);
  CHILD_CHECK(w->movieId == 7 && w->oneShot == 0 && w->toolkitsClosed == 0);
  // The task pass updates it through its guest function: toolkits left closed are reopened.
  w->toolkitsClosed = 1;
  world().ev.clear();
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
  CHILD_CHECK(w->state == kSfdIdle && w->toolkitsClosed == 0);
  EXPECT_EVENTS(world().ev, "open 2d 1a00000", "open anim", "uv create 77e4e0");
  // The staff roll's entry makes a one-shot task.
  KwlnTask* roll = func_0010bce0(parent, 32);
  CHILD_CHECK(roll && work(roll)->oneShot == 1 && work(roll)->movieId == 32 && sSfdPlayTask == qz_h2g(t));
  // Ending the parent ends both; the idle word is cleared.
  world().ev.clear();
  kwlnTaskDestroyWithHierarchy(parent);
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
  CHILD_CHECK(sSfdPlayTask == 0);
  CHILD_CHECK(std::count(world().ev.begin(), world().ev.end(), "flag 5127 0") == 2);
  _exit(0);
}
TEST(MoviePlayback, TheIdleTaskOfTheCalendarWaitsAndTheTaskPassRunsIt) {
  expect_child_passes(TheIdleTaskOfTheCalendarWaitsAndTheTaskPassRunsIt);
}

// The task over the real movie player, with a movie written into the developer folder: every
// picture reaches the frame copy and the upload with a stamp that names the player's held
// picture, and the movie's end ends the task and frees the player.
std::vector<uint32_t> g_serials;
int g_resolved = 0;
void upload_resolving(void* r, GuestAddress image, int32_t c, int32_t rows) {
  ev("upload %x %d %d", qz_h2g(r), c, rows);
  uint32_t serial;
  std::memcpy(&serial, static_cast<const uint8_t*>(qz_g2h(image)) + 8, 4);
  if (g_serials.empty() || g_serials.back() != serial) g_serials.push_back(serial);
  const qzmpeg2_picture* p = qzmpeg2_resolve_stamp(qz_g2h(image), image, c, rows);
  g_resolved += p && p->width == 64 && p->height == 48;
}

void TheRealPlayerPlaysAMovieFromTheDeveloperFolderToItsEnd() {
  start();
  setenv("QZPC_MOVIE_CLOCK", "tick", 1);
  constexpr GuestAddress kReent = 0x1BF0000, kGuestHeap = 0x1C00000;
  std::memset(qz_g2h(kReent), 0, sizeof(GuestReent));
  qz_guest_write32(kGuestReentWord, kReent);
  CHILD_CHECK(qzpc_heap_init(qz_g2h(kGuestHeap), 0x200000) == 0);
  MovieFiles files;
  CHILD_CHECK(files.ok());
  movie_test::MovieSpec m;
  m.pictures = 4;
  files.write("MOVIE/OP.SFD", movie_test::movie_bytes(m));
  SfdPlayServices real = kStandIns;
  real.work_size = func_0057c680;
  real.create = func_0057d5d8;
  real.set_sync = func_0057e378;
  real.get_frame = func_0057e530;
  real.release_frame = func_0057ee50;
  real.status = func_00581840;
  real.close = func_0057db58;
  real.stop_audio = func_00584338;
  real.start_playback = H_Cdvd_StartPlayback;
  real.upload = upload_resolving;
  H_SfdPlay_UseServices(&real);
  movie(10, 5, "movie\\op.sfd", 64, 48, 0, 0, 0, 0, 0);
  KwlnTask* t = H_SfdPlay_CreateTask(nullptr, 10);
  run_to_playback(t);
  SfdPlayWork* w = work(t);
  const uint32_t player = w->player;
  CHILD_CHECK(player != 0 && func_00581840(player) == 1);
  GuestAddress result = 0;
  int frames = 0;
  for (; frames < 60 && result != kKwlnTaskEnd; ++frames) update(t, &result);
  CHILD_CHECK(result == kKwlnTaskEnd);
  // Pictures 0 to 3, each copied and uploaded; the copy is the task's own buffer.
  CHILD_CHECK(g_serials.size() == 4 && g_serials[3] == g_serials[0] + 3);
  CHILD_CHECK(g_resolved > 0 && sSfdFrameImage == w->frameCopy && sSfdFrameColumns == 4 && sSfdFrameRows == 3);
  CHILD_CHECK(w->frameWidth == 64 && w->frameHeight == 48);
  CHILD_CHECK(std::memcmp(qz_g2h(w->frameCopy), "QZMV", 4) == 0);
  // The first picture on the 20th call, then one a frame: the end after the fourth.
  CHILD_CHECK(frames >= 23 && frames <= 26);
  H_SfdPlay_DestroyTask(t);
  CHILD_CHECK(func_00581840(player) == 4);  // the slot is free again
  H_SfdPlay_UseServices(nullptr);
  _exit(0);
}
TEST(MoviePlayback, TheRealPlayerPlaysAMovieFromTheDeveloperFolderToItsEnd) {
  expect_child_passes(TheRealPlayerPlaysAMovieFromTheDeveloperFolderToItsEnd);
}

}  // namespace

namespace {

// The release's audio stop has a body at its guest address: a movie with audio no longer stops
// the run at its end (traps stop the run here).
void TheAudioStopOfTheReleaseIsBoundAndDoesNothing() {
  CHILD_CHECK(qz_guest_init() == 0);
  unsetenv("QZPC_TRAP_CONTINUE");
  qzpc_trap_configure();
  qzpc_apply_patches();
  CHILD_CHECK(qz_fn_known(0x584338));
  qz_fn_call_target<void(uint32_t)>(0x584338, qz_fn_sig_parse("vi"))(kPlayer);
  // So are the player's entries and the start-up's stamp resolver installer.
  for (GuestAddress a : {0x57C680u, 0x57D5D8u, 0x57E378u, 0x57E530u, 0x57EE50u, 0x581840u, 0x57DB58u, 0x57F768u})
    CHILD_CHECK(qz_fn_known(a));
  CHILD_CHECK(qz_fn_call_target<int32_t(uint32_t)>(0x581840, qz_fn_sig_parse("ii"))(kPlayer) == 4);
  _exit(0);
}
TEST(MoviePlayback, TheAudioStopOfTheReleaseIsBoundAndDoesNothing) {
  expect_child_passes(TheAudioStopOfTheReleaseIsBoundAndDoesNothing);
}

}  // namespace
