// The kernel accessors (stored objects, clear colours) and the main camera's creation and
// resizing, against a stand-in engine that keeps its records in guest memory.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/accessors.h"
#include "platform/runtime/ee_float.h"

namespace {

// ---- The stand-in engine ----

constexpr GuestAddress kEngineArea = 0x1FB0000;
// make() returns null for a record that would run past this address.
constexpr GuestAddress kEngineAreaEnd = 0x1FFF000;

// Holds the failure switches, the record of calls and the sets of live objects. A create function
// adds to its set and the destroy function removes from it, so an empty set means that nothing
// leaked. Each instance hands out addresses from kEngineArea again, so a new one overwrites the
// records of the one before.
struct FakeEngine {
  GuestAddress next = kEngineArea;
  bool fail_camera = false, fail_frame = false;
  int fail_raster_type = 0;    // a raster of this type fails (0: none)
  // -1 switches this off. It counts down as rasters are made and stays at 0 once creations fail.
  int fail_raster_after = -1;  // creations that succeed before every further one fails
  std::set<void*> live_rasters, live_frames, live_cameras;
  std::vector<std::vector<int32_t>> raster_calls;  // {width, height, depth, type}
  int destroyed_rasters = 0;
  std::vector<float> window;  // the last view window set
  int window_calls = 0;
  SgVideoMode mode = {640, 448, 32, 0, {}};
  void* attached_frame = nullptr;
  void* released = nullptr;

  void* make(uint32_t size) {
    if (next + size > kEngineAreaEnd) return nullptr;
    void* p = qz_g2h(next);
    std::memset(p, 0, size);
    // Rounds up to 16 bytes to keep the records aligned: a size of 0x14 would move next by 0x20.
    next += (size + 15) & ~15u;
    return p;
  }
};
// The engine functions are plain function pointers without a context argument, so they find their
// state here. It must be set before the engine is called.
FakeEngine* fake = nullptr;

void* camera_create() {
  if (fake->fail_camera) return nullptr;
  void* c = fake->make(0x100);
  fake->live_cameras.insert(c);
  return c;
}
// erase gives the number removed: 1 for a live camera, 0 for one already destroyed or never made.
int camera_destroy(void* c) { return int(fake->live_cameras.erase(c)); }
void* set_view_window(void* c, const float* w) {
  // Copies the two floats, as the array belongs to the caller.
  fake->window = {w[0], w[1]};
  ++fake->window_calls;
  return c;
}
void* frame_create() {
  if (fake->fail_frame) return nullptr;
  void* f = fake->make(0x40);
  fake->live_frames.insert(f);
  return f;
}
int frame_destroy(void* f) { return int(fake->live_frames.erase(f)); }
void* set_frame(void* object, void* frame) {
  // Only the latest attachment is kept, whichever object it was for.
  fake->attached_frame = frame;
  return object;
}
void* release_frame(void* object) {
  fake->released = object;
  fake->attached_frame = nullptr;
  return object;
}
void* raster_create(int32_t w, int32_t h, int32_t d, int32_t type) {
  // Recorded before the failure checks, so refused requests appear in raster_calls too.
  fake->raster_calls.push_back({w, h, d, type});
  if (type == fake->fail_raster_type) return nullptr;
  // With a start value of 1, the first call sees 1, leaves 0 and succeeds. The second sees 0 and
  // fails, but the decrement leaves -1, which means "off"; the next line puts 0 back so that later
  // calls fail as well.
  if (fake->fail_raster_after >= 0 && fake->fail_raster_after-- == 0) {
    fake->fail_raster_after = 0;
    return nullptr;
  }
  void* r = fake->make(0x20);
  // The size goes into guest memory at the offsets that width_of and height_of read back.
  const GuestAddress g = qz_h2g(r);
  qz_guest_write32(g + kSgRasterWidth, uint32_t(w));
  qz_guest_write32(g + kSgRasterHeight, uint32_t(h));
  qz_guest_write32(g + kSgRasterDepth, uint32_t(d));
  fake->live_rasters.insert(r);
  return r;
}
int raster_destroy(void* r) {
  // Counts each call, even for a raster that is not in the live set.
  ++fake->destroyed_rasters;
  return int(fake->live_rasters.erase(r));
}
int32_t current_video_mode() { return 3; }
SgVideoMode* video_mode_info(SgVideoMode* out, int32_t) {
  *out = fake->mode;
  return out;
}

// The entries are matched to the members by position. camera_create and frame_create have the same
// type, so swapping them would still compile.
constexpr KwlnCameraEngine kFake = {camera_create, camera_destroy, set_view_window, frame_create,
                                    frame_destroy,  set_frame,      release_frame,   raster_create,
                                    raster_destroy, current_video_mode, video_mode_info};

GuestAddress field(void* record, uint32_t offset) { return qz_guest_read32(qz_h2g(record) + offset); }
void* raster_of(void* camera, uint32_t offset) {
  const GuestAddress g = field(camera, offset);
  // A zero word means no raster and must become nullptr, not the host address of guest address 0.
  return g ? qz_g2h(g) : nullptr;
}
int32_t width_of(void* raster) { return int32_t(field(raster, kSgRasterWidth)); }
int32_t height_of(void* raster) { return int32_t(field(raster, kSgRasterHeight)); }

class KernelCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    // Guest memory must exist before the memset below and before the engine plants records in it.
    ASSERT_EQ(qz_guest_init(), 0);
    fake = &engine_;
    kwlnCameraUseEngine(&kFake);
    // The default size is taken only once, so one left by an earlier test would be kept and decide
    // the results of this one.
    std::memset(qz_g2h(kKwlnDefaultCameraSize), 0, 32);  // both static rectangles
  }
  void TearDown() override {
    // The engine is taken out first, because its functions dereference fake.
    kwlnCameraUseEngine(nullptr);
    fake = nullptr;
  }
  FakeEngine engine_;
};

// ---- Accessors ----

TEST(KernelAccessors, ClearColoursKeepTheirByteOrder) {
  ASSERT_EQ(qz_guest_init(), 0);
  // 0x1FF does not fit in a byte; only its low byte, 0xFF, is stored.
  kwlnSetClearColor(0x11, 0x22, 0x33, 0x1FF);
  kwlnSetFieldBaseClearColor(1, 2, 3, 4);
  const uint8_t* c = kwlnGetClearColor();
  // The getter returns the address of the stored bytes themselves, not of a copy.
  EXPECT_EQ(qz_h2g(c), kwln::kClearColor);
  EXPECT_EQ(std::vector<uint8_t>(c, c + 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0xFF}));
  const uint8_t* f = kwlnGetFieldBaseClearColor();
  EXPECT_EQ(qz_h2g(f), kwln::kFieldBaseClearColor);
  EXPECT_EQ(std::vector<uint8_t>(f, f + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(KernelAccessors, StoredObjectsComeBackAsHostPointers) {
  ASSERT_EQ(qz_guest_init(), 0);
  struct Case {
    GuestAddress word;
    void* (*get)();
  };
  const Case cases[] = {{kwln::kAmbientLight, kwlnGetAmbientLight},
                        {kwln::kDirectionalLight, kwlnGetDirectionalLight},
                        {kwln::kSecondaryLight, kwlnGetSecondaryLight},
                        {kwln::kMainCamera, kwlnGetMainCamera}};
  // Each getter is given its own address, so one that read a neighbour's word would return the
  // wrong object.
  GuestAddress object = 0x1FA0000;
  for (const Case& c : cases) {
    kwln::set_word(c.word, 0);
    EXPECT_EQ(c.get(), nullptr);
    kwln::set_word(c.word, object);
    EXPECT_EQ(c.get(), qz_g2h(object));
    object += 0x100;
  }
  kwln::set_word(kwln::kWorldSlots, 0);
  // The slots are 4-byte words, so world 1 lies at +4.
  kwln::set_word(kwln::kWorldSlots + 4, 0x1FA1000);
  EXPECT_EQ(kwlnGetWorld(0), nullptr);
  EXPECT_EQ(kwlnGetWorld(1), qz_g2h(0x1FA1000));
  EXPECT_EQ(kwlnGetWorld(2), nullptr);  // past the slots: the ambient light's word is no world
  EXPECT_EQ(kwlnGetWorld(-1), nullptr);
}

// ---- Camera creation ----

TEST_F(KernelCamera, CreateMakesAFrameAndTheAskedRasters) {
  void* camera = kwlnCameraCreate(640, 448, 1);
  ASSERT_NE(camera, nullptr);
  EXPECT_NE(engine_.attached_frame, nullptr);
  // Each entry is width, height, depth and type: the camera raster (type 2) is asked for first,
  // then the z-raster (type 1).
  EXPECT_EQ(engine_.raster_calls, (std::vector<std::vector<int32_t>>{{640, 448, 0, 2}, {640, 448, 0, 1}}));
  void* r = raster_of(camera, kSgCameraRaster);
  void* z = raster_of(camera, kSgCameraZRaster);
  EXPECT_TRUE(engine_.live_rasters.count(r) && engine_.live_rasters.count(z));

  engine_.raster_calls.clear();
  void* bare = kwlnCameraCreate(320, 240, 0);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(engine_.raster_calls, (std::vector<std::vector<int32_t>>{{320, 240, 0, 2}}));
  EXPECT_EQ(raster_of(bare, kSgCameraZRaster), nullptr);
}

TEST_F(KernelCamera, AFailedPartLeavesNothingBehind) {
  struct Case {
    const char* what;
    bool fail_camera, fail_frame;
    int fail_type;
  };
  const Case cases[] = {{"camera", true, false, 0},
                        {"frame", false, true, 0},
                        {"camera raster", false, false, 2},
                        {"z-raster", false, false, 1}};
  for (const Case& c : cases) {
    FakeEngine e;
    e.fail_camera = c.fail_camera;
    e.fail_frame = c.fail_frame;
    e.fail_raster_type = c.fail_type;
    // Points the callbacks at this case's own engine, so its live sets start empty.
    fake = &e;
    EXPECT_EQ(kwlnCameraCreate(640, 448, 1), nullptr) << c.what;
    EXPECT_TRUE(e.live_cameras.empty()) << c.what;
    EXPECT_TRUE(e.live_frames.empty()) << c.what;
    EXPECT_TRUE(e.live_rasters.empty()) << c.what;
    EXPECT_EQ(e.attached_frame, nullptr) << c.what;
  }
  // The last case's engine is gone once the loop ends, so fake must not keep pointing at it.
  fake = &engine_;
}

// ---- Resizing ----

TEST_F(KernelCamera, ViewWindowFollowsTheRasterShape) {
  struct Case {
    int32_t w, h;
    float x, y;
  };
  // The longer side gets the full 0.5 and the shorter one 0.5 * short / long: 300 x 600 gives 0.25
  // by 0.5, and a square gives 0.5 for both. The expected values use qzpc_ee_div, with the product
  // formed first, because the checks below compare exact bits.
  const Case cases[] = {
      {640, 448, 0.5f, qzpc_ee_div(0.5f * 448.0f, 640.0f)},
      {300, 600, qzpc_ee_div(0.5f * 300.0f, 600.0f), 0.5f},
      {512, 512, qzpc_ee_div(0.5f * 512.0f, 512.0f), 0.5f},
  };
  for (const Case& c : cases) {
    void* camera = kwlnCameraCreate(100, 100, 1);
    ASSERT_NE(camera, nullptr);
    KwlnRect rect = {0, 0, c.w, c.h};
    // A fixed guest address below kEngineArea, so the rectangle cannot overlap the engine's
    // records.
    KwlnRect* at = qz_guest_ptr<KwlnRect>(0x1FA2000);
    *at = rect;
    kwlnCameraResizeView(camera, at, 0.5f, 1.7777777f);  // the aspect has no effect here
    void* r = raster_of(camera, kSgCameraRaster);
    void* z = raster_of(camera, kSgCameraZRaster);
    ASSERT_TRUE(r && z);
    EXPECT_EQ(width_of(r), c.w);
    EXPECT_EQ(height_of(z), c.h);
    ASSERT_EQ(engine_.window.size(), 2u);
    EXPECT_EQ(qzpc_ee_bits(engine_.window[0]), qzpc_ee_bits(c.x)) << c.w << "x" << c.h;
    EXPECT_EQ(qzpc_ee_bits(engine_.window[1]), qzpc_ee_bits(c.y)) << c.w << "x" << c.h;
  }
  // The documented example: a 640 x 448 raster at 0.5 gets 0.5 by 0.35.
  EXPECT_NEAR(qzpc_ee_div(0.5f * 448.0f, 640.0f), 0.35f, 1e-6f);
}

TEST_F(KernelCamera, ExclusiveModeUsesTheModeSizeAndTheAspect) {
  // The fourth member is 1 here and 0 in the default mode.
  engine_.mode = {1280, 720, 32, 1, {}};
  void* camera = kwlnCameraCreate(640, 448, 1);
  KwlnRect* rect = qz_guest_ptr<KwlnRect>(0x1FA2000);
  *rect = {10, 10, 100, 100};
  kwlnCameraResizeView(camera, rect, 0.5f, 1.7777777f);
  // The caller's rectangle is written to: its 100 x 100 at (10, 10) becomes the whole mode size at
  // the origin.
  EXPECT_EQ(rect->width, 1280);
  EXPECT_EQ(rect->height, 720);
  EXPECT_EQ(rect->x, 0);
  EXPECT_EQ(width_of(raster_of(camera, kSgCameraRaster)), 1280);
  ASSERT_EQ(engine_.window.size(), 2u);
  // About 0.889: the aspect widens x, while y keeps the plain 0.5.
  EXPECT_EQ(engine_.window[0], 0.5f * 1.7777777f);
  EXPECT_EQ(engine_.window[1], 0.5f);
}

TEST_F(KernelCamera, AnEmptyRectangleChangesNothing) {
  void* camera = kwlnCameraCreate(640, 448, 1);
  void* r = raster_of(camera, kSgCameraRaster);
  // Creating the camera has already asked for rasters, so the check compares with this count and
  // not with 0.
  const size_t calls = engine_.raster_calls.size();
  // One rectangle has a zero width and the other a negative height, so either side alone is enough
  // to stop the resize.
  for (KwlnRect empty : {KwlnRect{0, 0, 0, 448}, KwlnRect{0, 0, 640, -1}}) {
    KwlnRect* rect = qz_guest_ptr<KwlnRect>(0x1FA2000);
    *rect = empty;
    kwlnCameraResizeView(camera, rect, 0.5f, 1.0f);
  }
  kwlnCameraResizeView(nullptr, nullptr, 0.5f, 1.0f);
  EXPECT_EQ(raster_of(camera, kSgCameraRaster), r);
  EXPECT_EQ(engine_.raster_calls.size(), calls);
  EXPECT_EQ(engine_.destroyed_rasters, 0);
  EXPECT_EQ(engine_.window_calls, 0);
}

TEST_F(KernelCamera, EachResizeReplacesTheRastersAndTheDefaultIsTakenOnce) {
  void* camera = kwlnCameraCreate(640, 448, 1);
  KwlnRect* rect = qz_guest_ptr<KwlnRect>(0x1FA2000);
  *rect = {0, 0, 320, 240};
  kwlnCameraResizeView(camera, rect, 0.5f, 1.0f);
  // Points into guest memory, so the last check reads the value as it is after the second resize.
  const KwlnRect* defaults = qz_guest_ptr<KwlnRect>(kKwlnDefaultCameraSize);
  EXPECT_EQ(defaults->width, 640);
  EXPECT_EQ(defaults->height, 448);
  EXPECT_EQ(engine_.live_rasters.size(), 2u);  // the first two are gone
  *rect = {0, 0, 800, 600};
  kwlnCameraResizeView(camera, rect, 0.5f, 1.0f);
  EXPECT_EQ(engine_.live_rasters.size(), 2u);
  // Two resizes, each destroying the camera raster and the z-raster it replaces.
  EXPECT_EQ(engine_.destroyed_rasters, 4);
  EXPECT_EQ(width_of(raster_of(camera, kSgCameraRaster)), 800);
  EXPECT_EQ(defaults->width, 640);  // not the 320 x 240 of the camera at the second call
}

TEST_F(KernelCamera, WithoutARectangleTheSpareOneTakesTheRasterSize) {
  void* camera = kwlnCameraCreate(400, 300, 1);
  kwlnCameraResizeView(camera, nullptr, 0.5f, 1.0f);
  // With no rectangle given, the size comes from the camera's present raster, 400 x 300, and the
  // resize still goes on to set the view window.
  const KwlnRect* spare = qz_guest_ptr<KwlnRect>(kKwlnSpareRect);
  EXPECT_EQ(spare->width, 400);
  EXPECT_EQ(spare->height, 300);
  EXPECT_EQ(width_of(raster_of(camera, kSgCameraRaster)), 400);
  EXPECT_EQ(engine_.window_calls, 1);
}

TEST_F(KernelCamera, AMissingNewRasterFallsBackToTheDefaultSize) {
  void* camera = kwlnCameraCreate(640, 448, 1);
  // Set after the camera is made, as creating it would otherwise use up the one success.
  engine_.fail_raster_after = 1;  // the new camera raster works, the new z-raster does not
  KwlnRect* rect = qz_guest_ptr<KwlnRect>(0x1FA2000);
  *rect = {0, 0, 320, 240};
  kwlnCameraResizeView(camera, rect, 0.5f, 1.0f);
  EXPECT_EQ(engine_.window_calls, 0);  // the view window stays as it was
  const size_t n = engine_.raster_calls.size();
  // n is unsigned, so n - 2 would wrap to a huge index if fewer than two calls were recorded.
  ASSERT_GE(n, 2u);
  // Both again at the default size (the second of them fails in this engine as well).
  EXPECT_EQ(engine_.raster_calls[n - 2], (std::vector<int32_t>{640, 448, 0, 2}));
  EXPECT_EQ(engine_.raster_calls[n - 1], (std::vector<int32_t>{640, 448, 0, 1}));
  // Nothing leaks: the one new raster that was made is destroyed again.
  EXPECT_TRUE(engine_.live_rasters.empty());
}

}  // namespace
