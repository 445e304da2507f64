// The engine's life with a fake drawing device: start-up states in order, the core plug-ins, the
// device queries, stop and restart; cameras created, framed, synchronised and bracketed.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <cstring>
#include <vector>

#include "platform/runtime/trap.h"
#include "sg/sg_camera.h"
#include "sg/sg_float.h"
#include "sg/sg_frame.h"
#include "sg/sg_image.h"
#include "sg/sg_pipeline.h"
#include "sg/sg_world.h"
#include "sg/sg_engine.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_ptank.h"
#include "chunk_builder.h"
#include "platform/runtime/ee_float.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;

struct FakeDevice {
  std::vector<uint32_t> messages;
  uint32_t refuse = 0xFFFFFFFF;  // a message the device does not answer
  float zNear = 0.0f, zFar = 65535.0f;
  bool stdBeginOk = true, stdEndOk = true;
  std::vector<const char*> calls;
};
FakeDevice& dev() {
  static FakeDevice d;
  return d;
}

int32_t std_begin(void*, void*, int32_t) { dev().calls.push_back("begin"); return dev().stdBeginOk; }
int32_t std_end(void*, void*, int32_t) { dev().calls.push_back("end"); return dev().stdEndOk; }
int32_t std_clear(void*, void*, int32_t mode) { dev().calls.push_back(mode == 2 ? "clear depth" : "clear"); return 1; }

int32_t fake_device(uint32_t message, void* out, void*, int32_t number) {
  FakeDevice& d = dev();
  d.messages.push_back(message);
  if (message == d.refuse) return 0;
  auto put = [&](uint32_t v) { std::memcpy(out, &v, 4); };
  switch (message) {
    case 0: case 1: case 2: case 3: case 7: case 8: case 17: case 18: return 1;
    case 4: {
      if (!out) return 0;
      uint8_t record[64];
      std::memcpy(record, qz_g2h(0x77F0F0), 64);
      const float gamma = 1.0f;
      std::memcpy(record, &gamma, 4);
      std::memcpy(record + 8, &d.zNear, 4);
      std::memcpy(record + 12, &d.zFar, 4);
      std::memcpy(out, record, 64);
      return 1;
    }
    case 5: put(90); return 1;
    case 6: std::memset(out, 0, 24); put(640 + static_cast<uint32_t>(number)); return 1;
    case 10: put(82); return 1;
    case 11: {
      auto* table = static_cast<uint32_t*>(out);
      for (int32_t i = 0; i < number; ++i) table[i] = 0;
      table[kSgStdCameraBeginUpdate] = fn(&std_begin, "ippi");
      table[kSgStdCameraEndUpdate] = fn(&std_end, "ippi");
      table[kSgStdCameraClear] = fn(&std_clear, "ippi");
      return 1;
    }
    case 12: put(0x400000); return 1;
    case 19: put(1024); return 1;
    case 22: { const uint16_t id = 6; std::memcpy(out, &id, 2); return 1; }
    default: return 0;
  }
}

// Stand-ins for the constructors of modules that are not built (frames, images, rasters,
// textures, pipelines, immediate 3D).
int stand_in_opens = 0;
bool stand_in_fails = false;
void* stand_in_open(void* object, int32_t, int32_t) {
  ++stand_in_opens;
  return stand_in_fails ? nullptr : object;
}

// What cameras call of frames and the renderer.
std::vector<const char*>& service_calls() { return dev().calls; }
void* mark_frame(void* f) { service_calls().push_back("mark"); return f; }
int32_t sync_dirty() { service_calls().push_back("sync"); return 1; }
void* set_frame(void* o, void* f) {
  static_cast<SgCamera*>(o)->frame = f ? qz_h2g(f) : 0;
  return o;
}
void* release_frame(void* o) { service_calls().push_back("release"); return o; }
void* show(void* r, void*, uint32_t) { service_calls().push_back("show"); return r; }
void aspect_begin(void*) { service_calls().push_back("aspect begin"); }
void aspect_end(void*) { service_calls().push_back("aspect end"); }

class Lifecycle : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    dev() = FakeDevice{};
    stand_in_opens = 0;
    stand_in_fails = false;
    const uint32_t engine[6] = {0x12C, 0x12C, 0, 0, 0, 0}, camera[6] = {388, 388, 0, 0, 0, 0};
    std::memcpy(qz_g2h(kSgEngineRegistry), engine, sizeof engine);
    std::memcpy(qz_g2h(kSgCameraRegistry), camera, sizeof camera);
    std::memset(qz_g2h(0x77E640), 0, 0x10);  // nothing else of the engine registry's neighbours
    std::memset(qz_g2h(0x77E690), 0, 0x60);  // image, raster, texture registries
    // The frame and image modules open for real: their registries hold their records' sizes and
    // their free lists get small blocks, as the game's data gives them.
    const uint32_t frame[6] = {kSgFrameRecordSize, kSgFrameRecordSize, 0, 0, 0, 0},
                   image[6] = {sizeof(SgImage), sizeof(SgImage), 0, 0, 0, 0};
    std::memcpy(qz_g2h(kSgFrameRegistry), frame, sizeof frame);
    std::memcpy(qz_g2h(kSgImageRegistry), image, sizeof image);
    qz_guest_write32(kSgFrameEntriesPerBlock, 4);
    qz_guest_write32(kSgFrameBlocksAtOnce, 1);
    qz_guest_write32(kSgImageBlockSize, 4);
    qz_guest_write32(kSgImageBlocksAtOnce, 1);
    qz_guest_write32(kSgImageFormatBlocksAtOnce, 1);
    std::memset(qz_g2h(0x960070), 0, 0x130);
    // The error record moves behind the global record's own words, where the engine puts it.
    qzsg__sgErrorOpen(globals(), 0x12C, 8);
    qz_guest_write32(0x77F0F4, fn(&fake_device, "iippi"));
    qz_guest_write32(kSgCameraEntriesPerBlock, 4);
    qz_guest_write32(kSgCameraBlocksAtOnce, 1);
    qz_guest_write32(kSgChunkGroupEntriesPerBlock, 4);  // game data
    qz_guest_write32(kSgChunkGroupBlocksAtOnce, 1);
    qz_guest_write32(kSgxPipelineOpenFlag, 0);  // the pipeline module's settings, as the game's data gives them
    qz_guest_write32(kSgxHeapSizeSetting, 2048);
    qz_guest_write32(kSgxMaxNodesSetting, 8);
    qzsg_SgxPipelineSetFreeListCreateParams(4, 1);
    saved_ = sg_camera_services();
    sg_camera_services() = {mark_frame, sync_dirty, set_frame, release_frame, show, aspect_begin, aspect_end};
  }
  // The engine wound back from wherever the case left it, to idle: its term closes the registry
  // system, which resets every registry the case registered plug-ins in. (Their entries live in
  // the arena the next case carves again.)
  void TearDown() override {
    dev().refuse = 0xFFFFFFFF;
    stand_in_fails = false;
    if (qz_guest_read32(kSgEngineStatusWord) == kSgEngineStarted) qzsg_SgEngineStop();
    if (qz_guest_read32(kSgEngineStatusWord) == kSgEngineOpened) qzsg_SgEngineClose();
    if (qz_guest_read32(kSgEngineStatusWord) == kSgEngineInitialised) {
      EXPECT_EQ(qzsg_SgEngineTerm(), 1);
    }
    sg_camera_services() = saved_;
    Engine::TearDown();
  }
  // Init, with the modules that are not built yet (rasters, textures, immediate 3D) replaced by
  // the stand-in.
  void init() {
    ASSERT_NE(qzsg_SgEngineInit(&arena_memory_functions().allocate, 0, 0x800000), 0);
    auto* r = qz_guest_ptr<SgPluginRegistry>(kSgEngineRegistry);
    for (GuestAddress a = r->firstRegEntry; a; a = qz_guest_ptr<SgPluginRegEntry>(a)->next) {
      auto* e = qz_guest_ptr<SgPluginRegEntry>(a);
      if (e->pluginID >= 0x407 && e->pluginID <= 0x40A && e->pluginID != 0x409) {
        e->constructCB = fn(&stand_in_open, "ppii");
        e->destructCB = fn(&stand_in_open, "ppii");
      }
    }
  }
  void start() {
    init();
    uint32_t zero = 0;
    ASSERT_EQ(qzsg_SgEngineOpen(&zero), 1);
    ASSERT_EQ(qzsg_SgEngineSetVideoMode(82), 1);
    qzsg_SgResourcesSetArenaSize(0x10000);  // (the test arena is small)
    ASSERT_EQ(qzsg_SgEngineStart(), 1);
  }
  SgCameraServices saved_{};
};

TEST_F(Lifecycle, StartsInOrderAttachingTheCorePluginsAndStopsAndRestarts) {
  init();
  EXPECT_EQ(qz_guest_read32(kSgEngineStatusWord), kSgEngineInitialised);
  // The fourteen core plug-ins in order, each at the offset after the previous one's data.
  const uint32_t ids[] = {0x40F, 0x401, 0x40D, 0x402, 0x403, 0x404, 0x405, 0x406, 0x407, 0x408, 0x409, 0x412, 0x40A, 0x40B};
  const uint32_t sizes[] = {8, 24, 0, 24, 4, 4, 4, 544, 100, 52, 96, 4, 124, 40};
  auto* r = qz_guest_ptr<SgPluginRegistry>(kSgEngineRegistry);
  GuestAddress a = r->firstRegEntry;
  uint32_t offset = 0x12C;
  for (size_t i = 0; i < std::size(ids); ++i) {
    ASSERT_NE(a, 0u) << i;
    const auto* e = qz_guest_ptr<SgPluginRegEntry>(a);
    EXPECT_EQ(e->pluginID, ids[i]);
    EXPECT_EQ(e->offset, offset);
    offset += sizes[i];
    a = e->next;
  }
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(qzsg_SgEngineGetPluginOffset(0x405), 0x12C + 8 + 24 + 24 + 4 + 4);

  uint32_t zero = 0;
  ASSERT_EQ(qzsg_SgEngineOpen(&zero), 1);
  EXPECT_EQ(qzsg__sgGetNumEngineInstances(), 1);
  ASSERT_EQ(qzsg_SgEngineSetVideoMode(82), 1);
  qzsg_SgResourcesSetArenaSize(0x10000);  // (the test arena is small)
  ASSERT_EQ(qzsg_SgEngineStart(), 1);
  EXPECT_EQ(dev().messages, (std::vector<uint32_t>{4, 0, 11, 7, 2, 17}));
  EXPECT_EQ(qz_guest_read32(kSgEngineStatusWord), kSgEngineStarted);
  EXPECT_EQ(qz_guest_read32(kSgCameraOpenCount), 1u);
  EXPECT_EQ(qz_guest_read32(kSgVectorOpenCount), 1u);
  EXPECT_EQ(qz_guest_read32(kSgMatrixOpenCount), 1u);
  EXPECT_EQ(qzsg_SgResourcesGetArenaSize(), 0x10000u);
  EXPECT_EQ(stand_in_opens, 3);
  // The pipeline module (plug-in 1033) opened for real in its block.
  EXPECT_EQ(qz_guest_read32(kSgxPipelineOpenFlag), 1u);
  EXPECT_EQ(qz_guest_read32(kSgRenderPipelineOffsetWord), static_cast<uint32_t>(qzsg_SgEngineGetPluginOffset(0x409)));
  EXPECT_EQ(sgx<SgxHeap>(qzsg_SgxHeapGetGlobalHeap())->superBlockSize, 2048u);
  EXPECT_EQ(qz_guest_read32(kSgFrameOpenCount), 1u);
  EXPECT_EQ(qz_guest_read32(kSgImageOpenCount), 1u);

  dev().messages.clear();
  EXPECT_EQ(qzsg_SgEngineTerm(), 0);  // still open
  ASSERT_NE(qzsg_SgEngineStop(), 0);
  EXPECT_EQ(qz_guest_read32(kSgEngineStatusWord), kSgEngineOpened);
  EXPECT_EQ(qz_guest_read32(kSgCameraOpenCount), 0u);
  ASSERT_EQ(qzsg_SgEngineStart(), 1);  // and again
  EXPECT_EQ(qz_guest_read32(kSgCameraOpenCount), 1u);
  ASSERT_NE(qzsg_SgEngineStop(), 0);
  ASSERT_NE(qzsg_SgEngineClose(), 0);
  EXPECT_EQ(qzsg__sgGetNumEngineInstances(), 0);
  EXPECT_EQ(qz_guest_read32(kSgxPipelineOpenFlag), 0u);
  EXPECT_EQ(qzsg_SgxHeapGetGlobalHeap(), 0u);
  EXPECT_EQ(qz_guest_read32(kSgEngineStatusWord), kSgEngineInitialised);
  EXPECT_EQ(qzsg_SgEngineTerm(), 1);
  EXPECT_EQ(qz_guest_read32(kSgEngineStatusWord), kSgEngineIdle);
  EXPECT_EQ(dev().messages, (std::vector<uint32_t>{18, 3, 2, 17, 18, 3, 1}));
}

// The particle-tank plug-in attached after init: the engine's start opens its pipeline set of six
// distinct pipelines (no trap stops the run), and the engine's stop frees the set.
TEST_F(Lifecycle, TheStartBuildsTheParticleTankPipelinesAndTheStopFreesThem) {
  init();
  qzsg_func_003a16c0();  // (the atomic registration needs the object modules; the engine one is made)
  ASSERT_NE(sg_ptank_pipeline_set_word(), 0u);
  uint32_t zero = 0;
  ASSERT_EQ(qzsg_SgEngineOpen(&zero), 1);
  ASSERT_EQ(qzsg_SgEngineSetVideoMode(82), 1);
  qzsg_SgResourcesSetArenaSize(0x10000);
  ASSERT_EQ(qzsg_SgEngineStart(), 1);
  const GuestAddress set = qz_guest_read32(sg_ptank_pipeline_set_word());
  ASSERT_NE(set, 0u);
  std::vector<GuestAddress> pipes;
  for (int s = 0; s < kPTankPipeCount; ++s) {
    const GuestAddress p = qz_guest_read32(set + 4 * uint32_t(s));
    EXPECT_NE(p, 0u) << s;
    EXPECT_EQ(std::count(pipes.begin(), pipes.end(), p), 0) << s;
    pipes.push_back(p);
  }
  ASSERT_NE(qzsg_SgEngineStop(), 0);
  EXPECT_EQ(qz_guest_read32(sg_ptank_pipeline_set_word()), 0u);
  ASSERT_NE(qzsg_SgEngineClose(), 0);
}

TEST_F(Lifecycle, RefusesOpenOutOfStateOrWithoutParameterAndInitTwice) {
  uint32_t zero = 0;
  take_error();
  EXPECT_EQ(qzsg_SgEngineOpen(&zero), 0);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000001u));

  init();
  EXPECT_EQ(qzsg_SgEngineOpen(nullptr), 0);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000016u));
  // A second init is refused after rewriting the arena size and the free-list words.
  EXPECT_EQ(qzsg_SgEngineInit(&arena_memory_functions().allocate, 1, 0x1234), 0);
  EXPECT_EQ(qz_guest_read32(kSgArenaSizeWord), 0x1234u);
  EXPECT_EQ(qz_guest_read32(kSgFreeListEnableWord), 0u);
  EXPECT_EQ(qz_guest_read32(kSgEngineStatusWord), kSgEngineInitialised);
}

TEST_F(Lifecycle, AFailingConstructorAtStartStopsTheDevice) {
  init();
  uint32_t zero = 0;
  ASSERT_EQ(qzsg_SgEngineOpen(&zero), 1);
  stand_in_fails = true;
  dev().messages.clear();
  EXPECT_EQ(qzsg_SgEngineStart(), 0);
  EXPECT_EQ(dev().messages, (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(qz_guest_read32(kSgEngineStatusWord), kSgEngineOpened);
}

TEST_F(Lifecycle, DeviceQueriesAndTheirDefaults) {
  start();
  take_error();
  EXPECT_EQ(qzsg_SgEngineGetNumSubSystems(), 1);
  EXPECT_EQ(qzsg_SgEngineGetCurrentSubSystem(), 0);
  SgSubSystemInfo info{};
  ASSERT_EQ(qzsg_SgEngineGetSubSystemInfo(&info, 0), &info);
  EXPECT_STREQ(info.name, "Only rendering sub system");
  EXPECT_EQ(qzsg_SgEngineSetSubSystem(0), 1);
  EXPECT_EQ(take_error().code, kSgErrorNone);
  EXPECT_EQ(qzsg_SgEngineGetSubSystemInfo(&info, 1), nullptr);
  EXPECT_TRUE(error_is(take_error(), 1, 24));
  EXPECT_EQ(qzsg_SgEngineGetNumVideoModes(), 90);
  EXPECT_EQ(qzsg_SgEngineGetCurrentVideoMode(), 82);
  SgVideoMode mode{};
  ASSERT_EQ(qzsg_SgEngineGetVideoModeInfo(&mode, 5), &mode);
  EXPECT_EQ(mode.width, 645);
  EXPECT_EQ(qzsg_SgEngineGetTextureMemorySize(), 4194304);
  EXPECT_EQ(qzsg_SgEngineGetMaxTextureSize(), 1024);
  EXPECT_EQ(qzsg_SgEngineSetFocus(1), 1);
  EXPECT_EQ(qzsg_SgEngineGetMetrics(), nullptr);
  uint16_t id = 0;
  EXPECT_EQ(qzsg_DeviceSystemRequest(qz_g2h(kSgDeviceRecord), 22, &id, nullptr, 0), 1);
  EXPECT_EQ(id, 6);
  uint32_t n = 7;
  EXPECT_EQ(qzsg_DeviceSystemRequest(qz_g2h(kSgDeviceRecord), 13, &n, nullptr, 0), 1);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(qzsg_DeviceSystemRequest(qz_g2h(kSgDeviceRecord), 16, nullptr, nullptr, 2), 0);
  EXPECT_TRUE(error_is(take_error(), 1, 24));
  dev().refuse = 5;
  EXPECT_EQ(qzsg_SgEngineGetNumVideoModes(), -1);
  EXPECT_TRUE(error_is(take_error(), 1, 24));
  EXPECT_EQ(qzsg_SgEngineGetVersion(), 0x37002u);
}

// ---- Cameras ----

using namespace sgf;

GuestAddress identity_frame() {
  const GuestAddress f = qz_h2g(arena_alloc(200, 0));
  std::memset(qz_g2h(f), 0, 200);
  auto* m = qz_guest_ptr<SgMatrix>(f + kSgFrameLtm);
  m->right = {1, 0, 0};
  m->up = {0, 1, 0};
  m->at = {0, 0, 1};
  m->pos = {0, 0, 0};
  return f;
}

TEST_F(Lifecycle, ANewCameraHasTheDefaultsAndItsZScale) {
  QzpcEeFloatModeScope mode;  // the z terms are the console's: its adder truncates
  dev().zNear = 1.0f;
  dev().zFar = 16777215.0f;
  start();
  auto* c = static_cast<SgCamera*>(qzsg_SgCameraCreate());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->type, 4);
  EXPECT_EQ(bits(c->nearPlane), 0x3D4CCCCDu);
  EXPECT_EQ(c->farPlane, 10.0f);
  EXPECT_EQ(c->fogPlane, 5.0f);
  EXPECT_EQ(c->viewWindow.x, 1.0f);
  EXPECT_EQ(c->viewOffset.y, 0.0f);
  EXPECT_EQ(c->projection, kSgPerspective);
  // Worked out once with the console's rules (tests/platform/guestlib/fmath_model.py): e = 16777214
  // x 0.0001 = 0x44D1B715; the divide rounds to nearest, so 1 / 0.05 is 20 (truncated it would be
  // 0x419FFFFF and the scale 0xC94DC9B8); h + g truncates to 16777215.
  EXPECT_EQ(bits(c->zScale), 0xC94DC9B7u);
  EXPECT_EQ(bits(c->zShift), 0x4B80A159u);
  take_error();
  EXPECT_EQ(qzsg_SgCameraSetProjection(c, 3), nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000003u));
  EXPECT_EQ(c->projection, kSgPerspective);
  const float window[2] = {2.0f, 4.0f};
  qzsg_SgCameraSetViewWindow(c, window);
  EXPECT_EQ(c->recipViewWindow.x, 0.5f);
  EXPECT_EQ(c->recipViewWindow.y, 0.25f);
  SgCamera* clone = qzsg_SgCameraClone(c);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->viewWindow.y, 4.0f);
  EXPECT_EQ(qzsg_SgCameraDestroy(clone), 1);
  EXPECT_EQ(qzsg_SgCameraDestroy(c), 1);
}

TEST_F(Lifecycle, SyncOfAnIdentityFrameGivesTheUnitFrustum) {
  start();
  auto* c = static_cast<SgCamera*>(qzsg_SgCameraCreate());
  ASSERT_NE(c, nullptr);
  c->frame = identity_frame();
  qzsg_SgCameraSetNearClipPlane(c, 1.0f);
  qzsg_SgCameraSetFarClipPlane(c, 4.0f);
  qzsg_CameraSync(c);
  const SgMatrix& V = c->viewMatrix;
  EXPECT_EQ(V.right.x, -0.5f);
  EXPECT_EQ(V.up.x, 0.0f);
  EXPECT_EQ(V.at.x, 0.5f);
  EXPECT_EQ(V.right.y, 0.0f);
  EXPECT_EQ(V.up.y, -0.5f);
  EXPECT_EQ(V.at.y, 0.5f);
  EXPECT_EQ(V.at.z, 1.0f);
  EXPECT_EQ(V.pos.x, 0.0f);
  EXPECT_EQ(V.pos.y, 0.0f);
  const float sx[4] = {1, -1, -1, 1}, sy[4] = {1, 1, -1, -1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c->corners[i].x, sx[i]) << i;
    EXPECT_EQ(c->corners[i].y, sy[i]) << i;
    EXPECT_EQ(c->corners[i].z, 1.0f) << i;
    EXPECT_EQ(c->corners[i + 4].x, 4 * sx[i]) << i;
    EXPECT_EQ(c->corners[i + 4].z, 4.0f) << i;
  }
  // Far plane z = 4 facing +z, near plane z = 1 facing -z.
  EXPECT_EQ(c->planes[0].distance, 4.0f);
  EXPECT_EQ(c->planes[1].distance, -1.0f);
  EXPECT_EQ(c->planes[0].closestZ, 1);
  EXPECT_EQ(c->planes[1].closestZ, 0);
  EXPECT_EQ(c->frustumBox.upper.x, 4.0f);
  EXPECT_EQ(c->frustumBox.lower.z, 1.0f);
  const struct {
    SgSphere s;
    int32_t want;
  } cases[] = {
      {{{0, 0, 2}, 0.5f}, 2},   // well inside
      {{{0, 0, 10}, 1.0f}, 0},  // beyond the far plane
      {{{0, 0, 4}, 1.0f}, 1},   // across the far plane
      {{{9, 0, 2}, 1.0f}, 0},   // outside the +x side
  };
  for (const auto& k : cases) EXPECT_EQ(qzsg_SgCameraFrustumTestSphere(c, &k.s), k.want) << k.s.centre.x << " " << k.s.centre.z;
  qzsg_SgCameraDestroy(c);
}

// The side planes of a turned frame and a window wider than high, bit for bit. The patterns come
// from camera_sync_model.py beside this file, which works the corners, edges, cross products and
// normalisation out again on the console float model.
TEST_F(Lifecycle, SyncOfATurnedFrameWithAWideWindowGivesTheSidePlaneNormalsOfTheConsoleRules) {
  start();
  QzpcEeFloatModeScope mode;
  auto* c = static_cast<SgCamera*>(qzsg_SgCameraCreate());
  ASSERT_NE(c, nullptr);
  c->frame = identity_frame();
  auto* m = qz_guest_ptr<SgMatrix>(c->frame + kSgFrameLtm);
  m->right = {0.6f, 0.0f, -0.8f};
  m->up = {0.768f, 0.28f, 0.576f};
  m->at = {0.224f, -0.96f, 0.168f};
  m->pos = {1.0f, 2.0f, 3.0f};
  const float window[2] = {0.75f, 0.5f};
  qzsg_SgCameraSetViewWindow(c, window);
  qzsg_SgCameraSetNearClipPlane(c, 0.5f);
  qzsg_SgCameraSetFarClipPlane(c, 20.0f);
  qzsg_CameraSync(c);
  const struct {
    int plane;
    uint32_t normal[3];
  } expected[] = {
      {2, {0xBF1D4952, 0x3F1374BD, 0x3F0A0904}},
      {3, {0x3F1634DF, 0x3F2E050F, 0x3EE14F51}},
      {4, {0x3EB0F27E, 0x3F1374BD, 0xBF3DA511}},
      {5, {0xBF497F1E, 0x3E372DC3, 0xBF171F57}},
  };
  for (const auto& e : expected) {
    const SgV3d& n = c->planes[e.plane].normal;
    EXPECT_EQ(bits(n.x), e.normal[0]) << "plane " << e.plane;
    EXPECT_EQ(bits(n.y), e.normal[1]) << "plane " << e.plane;
    EXPECT_EQ(bits(n.z), e.normal[2]) << "plane " << e.plane;
  }
  // Far and near planes face along the frame's at axis.
  EXPECT_EQ(bits(c->planes[0].normal.y), bits(-0.96f));
  EXPECT_EQ(bits(c->planes[1].normal.y), bits(0.96f));
  qzsg_SgCameraDestroy(c);
}

TEST_F(Lifecycle, ParallelSyncShearsByTheOffset) {
  start();
  auto* c = static_cast<SgCamera*>(qzsg_SgCameraCreate());
  c->frame = identity_frame();
  ASSERT_EQ(qzsg_SgCameraSetProjection(c, kSgParallel), c);
  const SgV2d offset{0.5f, 0.25f};
  qzsg_SgCameraSetViewOffset(c, &offset);
  qzsg_SgCameraSetFarClipPlane(c, 3.0f);
  qzsg_CameraSync(c);
  // Far corner 4 (+x, +y): x = (1 - 3) * -0.5 + 1 = 2, y = (1 - 3) * 0.25 + 1 = 0.5.
  EXPECT_EQ(c->corners[4].x, 2.0f);
  EXPECT_EQ(c->corners[4].y, 0.5f);
  EXPECT_EQ(c->corners[4].z, 3.0f);
  EXPECT_EQ(c->planes[4].normal.x, neg(c->planes[2].normal.x));
  qzsg_SgCameraDestroy(c);
}

TEST_F(Lifecycle, UpdateBracketsSetAndClearTheCurrentCamera) {
  start();
  void* c = qzsg_SgCameraCreate();
  dev().calls.clear();
  EXPECT_EQ(qzsg_SgCameraBeginUpdate(c), c);
  EXPECT_EQ(qz_guest_read32(kSgCurrentCameraWord), qz_h2g(c));
  EXPECT_EQ(qzsg_SgCameraClear(c, nullptr, 2), c);
  EXPECT_EQ(qzsg_SgCameraEndUpdate(c), c);
  EXPECT_EQ(qz_guest_read32(kSgCurrentCameraWord), 0u);
  EXPECT_EQ(dev().calls, (std::vector<const char*>{"aspect begin", "sync", "begin", "clear depth", "aspect end", "end"}));
  dev().stdBeginOk = false;
  dev().calls.clear();
  EXPECT_EQ(qzsg_SgCameraBeginUpdate(c), nullptr);
  EXPECT_EQ(qz_guest_read32(kSgCurrentCameraWord), qz_h2g(c));  // stays set
  EXPECT_EQ(dev().calls, (std::vector<const char*>{"aspect begin", "sync", "begin", "aspect end"}));
  qzsg_SgCameraDestroy(c);
}

// ---- Object streams, with recording stand-ins for frames, textures and dictionaries ----

struct Objects {
  std::vector<std::string> calls;
  std::map<GuestAddress, std::vector<GuestAddress>> dictionaries;
  std::map<std::string, GuestAddress> present;  // textures the current dictionary already holds
  int32_t mip = 7, autoMip = 9;
};
Objects& objects() {
  static Objects o;
  return o;
}
void* new_frame() {
  auto* f = static_cast<uint8_t*>(arena_alloc(200, 0));
  std::memset(f, 0, 200);
  auto* m = reinterpret_cast<SgMatrix*>(f + kSgFrameMatrix);
  m->right = {1, 0, 0};
  m->up = {0, 1, 0};
  m->at = {0, 0, 1};
  m->flags = 0x20003;
  return f;
}
uint32_t& fw(void* f, uint32_t offset) { return *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(f) + offset); }
void link(void* parent, void* child) {
  fw(child, kSgFrameParent) = qz_h2g(parent);
  fw(child, kSgFrameNext) = fw(parent, kSgFrameChild);
  fw(parent, kSgFrameChild) = qz_h2g(child);
}
void* add_child(void* p, void* c) { objects().calls.push_back("add"); link(p, c); return p; }
void* add_child_quiet(void* p, void* c) { objects().calls.push_back("add quiet"); link(p, c); return p; }
int32_t destroy_hierarchy(void*) { objects().calls.push_back("destroy hierarchy"); return 1; }
int32_t count_frames(void* f) {
  int32_t n = 1;
  for (GuestAddress c = fw(f, kSgFrameChild); c; c = fw(qz_g2h(c), kSgFrameNext)) n += count_frames(qz_g2h(c));
  return n;
}
void* make_texture(const char* name, int32_t refs) {
  auto* t = static_cast<uint8_t*>(arena_alloc(100, 0));
  std::memset(t, 0, 100);
  std::strncpy(reinterpret_cast<char*>(t + kSgTextureName), name, 31);
  std::memcpy(t + kSgTextureFilter, "\x01\x11\x00\x00", 4);
  std::memcpy(t + kSgTextureRefs, &refs, 4);
  return t;
}
void* read_texture(const char* name, const char* mask) {
  Objects& o = objects();
  o.calls.push_back(std::string("read ") + name + "/" + mask + " mip " + std::to_string(o.mip) + " " + std::to_string(o.autoMip));
  if (!std::strcmp(name, "missing")) return nullptr;
  auto it = o.present.find(name);
  if (it != o.present.end()) {
    fw(qz_g2h(it->second), kSgTextureRefs) += 1;
    return qz_g2h(it->second);
  }
  return make_texture(name, 1);
}
int32_t drop_texture(void* t) { objects().calls.push_back(std::string("destroy ") + (static_cast<char*>(t) + kSgTextureName)); return 1; }
int32_t get_mip() { return objects().mip; }
int32_t get_auto() { return objects().autoMip; }
int32_t set_mip(int32_t v) { objects().mip = v; return 1; }
int32_t set_auto(int32_t v) { objects().autoMip = v; return 1; }
void* new_dictionary() { void* d = arena_alloc(16, 0); objects().dictionaries[qz_h2g(d)]; return d; }
// As the dictionary module does: one reference of each texture filed in it is dropped.
int32_t drop_dictionary(void* d) {
  for (GuestAddress t : objects().dictionaries[qz_h2g(d)]) drop_texture(qz_g2h(t));
  objects().calls.push_back("destroy dictionary");
  objects().dictionaries.erase(qz_h2g(d));
  return 1;
}
void* add_to_dictionary(void* d, void* t) { objects().dictionaries[qz_h2g(d)].push_back(qz_h2g(t)); return d; }
const void* for_all(const void* d, SgTextureCallback cb, void* data) {
  const std::vector<GuestAddress> list = objects().dictionaries[qz_h2g(d)];
  for (GuestAddress t : list) if (!cb(qz_g2h(t), data)) break;
  return d;
}
// The device's native textures: the 8 first bytes of the name.
int32_t native_size(void* out, void*, int32_t) { const uint32_t n = 8; std::memcpy(out, &n, 4); return 1; }
int32_t native_write(void* stream, void* texture, int32_t) {
  return qzsg_SgStreamWrite(static_cast<SgStream*>(stream), static_cast<char*>(texture) + kSgTextureName, 8) != nullptr;
}
int32_t native_read(void* stream, void* out, int32_t) {
  char name[9] = {};
  if (qzsg_SgStreamRead(stream, name, 8) != 8) return 0;
  const GuestAddress t = qz_h2g(make_texture(name, 1));
  std::memcpy(out, &t, 4);
  return 1;
}

class Streams : public Lifecycle {
 protected:
  void SetUp() override {
    Lifecycle::SetUp();
    objects() = Objects{};
    std::memset(qz_g2h(kSgFrameRegistry), 0, 24);
    std::memset(qz_g2h(kSgTexDictionaryRegistry), 0, 24);
    saved_services_ = sg_object_services();
    sg_object_services() = {new_frame, add_child, add_child_quiet, destroy_hierarchy, count_frames, read_texture,
                            drop_texture, get_mip, get_auto, set_mip, set_auto, new_dictionary, drop_dictionary,
                            add_to_dictionary, for_all};
    start();
    // The drawing driver's own texture stream data is not part of these streams.
    auto* textures = qz_guest_ptr<SgPluginRegistry>(kSgTextureRegistry);
    for (GuestAddress a = textures->firstRegEntry; a; a = qz_guest_ptr<SgPluginRegEntry>(a)->next) {
      auto* e = qz_guest_ptr<SgPluginRegEntry>(a);
      e->readCB = e->writeCB = e->getSizeCB = 0;
    }
    qz_guest_write32(kSgStandardFunctions + 4 * kSgStdNativeTextureSize, fn(&native_size, "ippi"));
    qz_guest_write32(kSgStandardFunctions + 4 * kSgStdNativeTextureRead, fn(&native_read, "ippi"));
    qz_guest_write32(kSgStandardFunctions + 4 * kSgStdNativeTextureWrite, fn(&native_write, "ippi"));
  }
  // Later suites read textures and dictionaries through the real modules.
  void TearDown() override {
    sg_object_services() = saved_services_;
    Lifecycle::TearDown();
  }
  SgObjectServices saved_services_{};
  static SgStream* writer() { return static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr)); }
  static std::vector<uint8_t> bytes_of(SgStream* w) {
    SgMemory m{};
    qzsg_SgStreamClose(w, &m);
    const auto* p = static_cast<const uint8_t*>(qz_g2h(m.start));
    return std::vector<uint8_t>(p, p + m.length);
  }
  static uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  }
};

TEST_F(Streams, CamerasRoundTripAndRefuseBrokenStructs) {
  auto* c = static_cast<SgCamera*>(qzsg_SgCameraCreate());
  const float window[2] = {2.0f, 3.0f};
  qzsg_SgCameraSetViewWindow(c, window);
  const SgV2d offset{0.25f, -0.5f};
  qzsg_SgCameraSetViewOffset(c, &offset);
  qzsg_SgCameraSetNearClipPlane(c, 0.5f);
  qzsg_SgCameraSetFarClipPlane(c, 900.0f);
  c->fogPlane = 77.0f;
  qzsg_SgCameraSetProjection(c, kSgParallel);
  SgStream* w = writer();
  ASSERT_EQ(qzsg_SgCameraStreamWrite(c, w), c);
  const std::vector<uint8_t> bytes = bytes_of(w);
  EXPECT_EQ(bytes.size(), qzsg_SgCameraStreamGetSize(c) + 12);
  EXPECT_EQ(qzsg_SgCameraStreamGetSize(c), 56u);
  EXPECT_EQ(u32_at(bytes, 0), 5u);
  EXPECT_EQ(u32_at(bytes, 8), 0x1C020037u);
  SgStream* r = read_stream(bytes);
  uint32_t len, ver;
  ASSERT_TRUE(qzsg_SgStreamFindChunk(r, 5, &len, &ver));
  SgCamera* back = qzsg_SgCameraStreamRead(r);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->viewWindow.y, 3.0f);
  EXPECT_EQ(back->recipViewWindow.x, 0.5f);
  EXPECT_EQ(back->viewOffset.y, -0.5f);
  EXPECT_EQ(back->nearPlane, 0.5f);
  EXPECT_EQ(back->farPlane, 900.0f);
  EXPECT_EQ(back->fogPlane, 77.0f);
  EXPECT_EQ(back->projection, kSgParallel);
  EXPECT_EQ(bits(back->zScale), bits(c->zScale));
  // The info read reports the struct and its length with header.
  r = read_stream(std::vector<uint8_t>(bytes.begin() + 12, bytes.end()));
  SgCameraChunkInfo info{};
  int32_t infoLength = 0;
  ASSERT_EQ(qzsg_SgCameraChunkInfoRead(r, &info, &infoLength), &info);
  EXPECT_EQ(infoLength, 44);
  EXPECT_EQ(info.fogPlane, 77.0f);

  // A bad projection keeps the default; a version from outside the accepted range, a short
  // struct and a cut stream give nothing.
  std::vector<uint8_t> payload(bytes.begin() + 24, bytes.begin() + 56);
  payload[28] = 7;
  take_error();
  back = qzsg_SgCameraStreamRead(read_stream(ChunkBuilder().chunk(1, payload).chunk(3, std::vector<uint8_t>{}).build()));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->projection, kSgPerspective);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000003u));
  EXPECT_EQ(qzsg_SgCameraStreamRead(read_stream(
                ChunkBuilder().chunk(1, payload, ChunkBuilder::stamped(ChunkBuilder::stamp(0x38000, 0))).build())),
            nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000004u));
  EXPECT_EQ(qzsg_SgCameraStreamRead(read_stream(ChunkBuilder().chunk(1, payload, ChunkBuilder::claimed(40)).build(36))), nullptr);
  EXPECT_EQ(qzsg_SgCameraStreamRead(read_stream(ChunkBuilder().chunk(1, payload).build())), nullptr);  // no extension
}

TEST_F(Streams, FrameListsRoundTripInListOrderWithTheSwitch) {
  void* root = new_frame();
  void* a = new_frame();
  void* b = new_frame();
  void* c = new_frame();
  link(root, c);
  link(root, a);  // root's children: a, then c
  link(a, b);
  reinterpret_cast<SgMatrix*>(static_cast<uint8_t*>(b) + kSgFrameMatrix)->pos = {1, 2, 3};
  SgFrameList list{};
  ASSERT_EQ(qzsg__sgFrameListInitialize(&list, root), &list);
  ASSERT_EQ(list.count, 4);
  const GuestAddress* e = qz_guest_ptr<GuestAddress>(list.frames);
  // Root, then a's sibling run (a, c) before a's children (b).
  EXPECT_EQ(e[0], qz_h2g(root));
  EXPECT_EQ(e[1], qz_h2g(a));
  EXPECT_EQ(e[2], qz_h2g(c));
  EXPECT_EQ(e[3], qz_h2g(b));
  int32_t index = -1;
  EXPECT_EQ(qzsg__sgFrameListFindFrame(&list, b, &index), 1);
  EXPECT_EQ(index, 3);
  SgStream* w = writer();
  ASSERT_EQ(qzsg__sgFrameListStreamWrite(&list, w), &list);
  const std::vector<uint8_t> bytes = bytes_of(w);
  EXPECT_EQ(bytes.size(), qzsg__sgFrameListStreamGetSize(&list) + 12);
  // Parent indexes: -1, 0, 0, 1; flags as written.
  const size_t records = 12 + 12 + 4;
  for (const auto& [i, parent] : std::vector<std::pair<int, int32_t>>{{0, -1}, {1, 0}, {2, 0}, {3, 1}})
    EXPECT_EQ(static_cast<int32_t>(u32_at(bytes, records + 56 * i + 48)), parent) << i;
  qzsg__sgFrameListDeinitialize(&list);

  for (uint32_t sw : {1u, 0u}) {
    objects().calls.clear();
    dev().calls.clear();
    qzsg_SgFrameListSetAutoUpdate(static_cast<int32_t>(sw));
    SgStream* r = read_stream(bytes);
    uint32_t len, ver;
    ASSERT_TRUE(qzsg_SgStreamFindChunk(r, 14, &len, &ver));
    SgFrameList back{};
    ASSERT_EQ(qzsg__sgFrameListStreamRead(r, &back), &back);
    ASSERT_EQ(back.count, 4);
    const GuestAddress* f = qz_guest_ptr<GuestAddress>(back.frames);
    const auto* m = reinterpret_cast<const SgMatrix*>(static_cast<uint8_t*>(qz_g2h(f[3])) + kSgFrameMatrix);
    EXPECT_EQ(m->pos.z, 3.0f);
    EXPECT_EQ(m->flags, 0x3u);  // identity bit cleared, orthonormal kept
    EXPECT_EQ(fw(qz_g2h(f[3]), kSgFrameParent), f[1]);
    const char* add = sw ? "add" : "add quiet";
    EXPECT_EQ(objects().calls, (std::vector<std::string>{add, add, add}));
    EXPECT_EQ(dev().calls, sw ? std::vector<const char*>{"mark"} : std::vector<const char*>{});  // the root only
    qzsg__sgFrameListDeinitialize(&back);
  }

  // A parent index not before its frame, a count the struct cannot hold, a cut record.
  std::vector<uint8_t> bad = bytes;
  std::memcpy(bad.data() + records + 56 * 1 + 48, "\x01\x00\x00\x00", 4);  // frame 1 its own parent
  objects().calls.clear();
  SgStream* r = read_stream(std::vector<uint8_t>(bad.begin() + 12, bad.end()));
  SgFrameList out{};
  take_error();
  EXPECT_EQ(qzsg__sgFrameListStreamRead(r, &out), nullptr);
  // The root and the unlinked frame, each a hierarchy of its own.
  EXPECT_EQ(objects().calls, (std::vector<std::string>{"destroy hierarchy", "destroy hierarchy"}));
  bad = bytes;
  std::memcpy(bad.data() + 24, "\x00\x00\x01\x00", 4);
  EXPECT_EQ(qzsg__sgFrameListStreamRead(read_stream(std::vector<uint8_t>(bad.begin() + 12, bad.end())), &out), nullptr);
  EXPECT_EQ(qzsg__sgFrameListStreamRead(read_stream(std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + 100)), &out),
            nullptr);
}

// A hierarchy destroy that frees its frames as a poisoning heap leaves them: zeroed, so a parent
// word read afterwards says "root".
std::vector<GuestAddress>& destroyed_frames() {
  static std::vector<GuestAddress> v;
  return v;
}
void free_subtree(GuestAddress f) {
  while (f) {
    const GuestAddress next = fw(qz_g2h(f), kSgFrameNext);
    free_subtree(fw(qz_g2h(f), kSgFrameChild));
    destroyed_frames().push_back(f);
    std::memset(qz_g2h(f), 0, 200);
    f = next;
  }
}
int32_t destroy_and_poison(void* root) {
  destroyed_frames().push_back(qz_h2g(root));
  free_subtree(fw(root, kSgFrameChild));
  std::memset(root, 0, 200);
  return 1;
}

TEST_F(Streams, AFailedFrameListReadDestroysEachHierarchyOnceWithoutReadingFreedFrames) {
  void* root = new_frame();
  void* child = new_frame();
  link(root, child);
  SgFrameList list{};
  ASSERT_EQ(qzsg__sgFrameListInitialize(&list, root), &list);
  SgStream* w = writer();
  ASSERT_EQ(qzsg__sgFrameListStreamWrite(&list, w), &list);
  const std::vector<uint8_t> bytes = bytes_of(w);
  qzsg__sgFrameListDeinitialize(&list);
  // Both frames are made and linked, then the first frame's extension is missing.
  const size_t structEnd = 12 + 12 + 4 + 56 * 2;
  ASSERT_GT(bytes.size(), structEnd);
  destroyed_frames().clear();
  sg_object_services().destroyHierarchy = destroy_and_poison;
  SgFrameList out{};
  EXPECT_EQ(qzsg__sgFrameListStreamRead(read_stream(std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + structEnd)), &out),
            nullptr);
  // The root's hierarchy, root then child, and nothing after: the freed child is not taken for a root.
  ASSERT_EQ(destroyed_frames().size(), 2u);
  EXPECT_NE(destroyed_frames()[0], destroyed_frames()[1]);
}

TEST_F(Streams, TexturesRoundTripUnderTheMipSwitchesAndKeepPresentOnes) {
  void* t = make_texture("stone", 1);
  std::strcpy(static_cast<char*>(t) + kSgTextureMask, "stonem");
  fw(t, kSgTextureFilter) = 0xABCD0304;  // filter 4 (mip-mapped), U 3, V 0
  SgStream* w = writer();
  ASSERT_EQ(qzsg_SgTextureStreamWrite(t, w), t);
  const std::vector<uint8_t> bytes = bytes_of(w);
  EXPECT_EQ(bytes.size(), qzsg_SgTextureStreamGetSize(t) + 12);
  EXPECT_EQ(u32_at(bytes, 24), 0x0304u);  // low 16 bits; no raster, so no bit 16
  const std::vector<uint8_t> body(bytes.begin() + 12, bytes.end());
  void* back = qzsg_SgTextureStreamRead(read_stream(body));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(fw(back, kSgTextureFilter), 0x3304u);  // V defaults to U
  EXPECT_EQ(objects().calls, (std::vector<std::string>{"read stone/stonem mip 1 1"}));
  EXPECT_EQ(objects().mip, 7);  // switches restored
  EXPECT_EQ(objects().autoMip, 9);
  SgTextureChunkInfo info{};
  int32_t length = 0;
  ASSERT_NE(qzsg__sgTextureChunkInfoRead(read_stream(body), &info, &length), nullptr);
  EXPECT_EQ(info.addressU, 3u);
  EXPECT_EQ(info.addressV, 0u);
  EXPECT_EQ(length, 16);
  // Already present: its settings stay.
  void* present = make_texture("stone", 1);
  objects().present["stone"] = qz_h2g(present);
  EXPECT_EQ(qzsg_SgTextureStreamRead(read_stream(body)), present);
  EXPECT_EQ(fw(present, kSgTextureFilter), 0x1101u);
  // Not found, and a cut stream.
  std::strcpy(static_cast<char*>(t) + kSgTextureName, "missing");
  w = writer();
  qzsg_SgTextureStreamWrite(t, w);
  const std::vector<uint8_t> missing = bytes_of(w);
  EXPECT_EQ(qzsg_SgTextureStreamRead(read_stream(std::vector<uint8_t>(missing.begin() + 12, missing.end()))), nullptr);
  EXPECT_EQ(qzsg_SgTextureStreamRead(read_stream(std::vector<uint8_t>(body.begin(), body.begin() + 20))), nullptr);
  EXPECT_EQ(objects().mip, 7);
  // An extension cut short gives back the reference the read took, for a present and a new texture.
  const std::vector<uint8_t> cut(body.begin(), body.end() - 4);
  objects().calls.clear();
  EXPECT_EQ(qzsg_SgTextureStreamRead(read_stream(cut)), nullptr);
  objects().present.clear();
  EXPECT_EQ(qzsg_SgTextureStreamRead(read_stream(cut)), nullptr);
  EXPECT_EQ(objects().calls, (std::vector<std::string>{"read stone/stonem mip 1 1", "destroy stone",
                                                       "read stone/stonem mip 1 1", "destroy stone"}));
}

TEST_F(Streams, DictionariesRoundTripForThisDeviceOnly) {
  void* d = new_dictionary();
  add_to_dictionary(d, make_texture("grass001", 1));
  add_to_dictionary(d, make_texture("water002", 1));
  SgStream* w = writer();
  ASSERT_EQ(qzsg_SgTexDictionaryStreamWrite(d, w), d);
  const std::vector<uint8_t> bytes = bytes_of(w);
  EXPECT_EQ(bytes.size(), qzsg_SgTexDictionaryStreamGetSize(d) + 12);
  EXPECT_EQ(u32_at(bytes, 24), 0x00060002u);  // two textures, device 6
  const std::vector<uint8_t> body(bytes.begin() + 12, bytes.end());
  void* back = qzsg_SgTexDictionaryStreamRead(read_stream(body));
  ASSERT_NE(back, nullptr);
  const auto& list = objects().dictionaries[qz_h2g(back)];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_STREQ(static_cast<char*>(qz_g2h(list[1] + kSgTextureName)), "water002");
  // Another device's dictionary is refused without an error; one of no device reads anywhere.
  std::vector<uint8_t> other = body;
  other[14] = 5;
  take_error();
  EXPECT_EQ(qzsg_SgTexDictionaryStreamRead(read_stream(other)), nullptr);
  EXPECT_EQ(take_error().code, kSgErrorNone);
  other[14] = 0;
  EXPECT_NE(qzsg_SgTexDictionaryStreamRead(read_stream(other)), nullptr);
  // A cut stream destroys what was read.
  objects().calls.clear();
  EXPECT_EQ(qzsg_SgTexDictionaryStreamRead(read_stream(std::vector<uint8_t>(body.begin(), body.begin() + 40))), nullptr);
  EXPECT_EQ(objects().calls, (std::vector<std::string>{"destroy grass001", "destroy dictionary"}));
  // An empty dictionary.
  void* empty = new_dictionary();
  w = writer();
  ASSERT_EQ(qzsg_SgTexDictionaryStreamWrite(empty, w), empty);
  const std::vector<uint8_t> none = bytes_of(w);
  EXPECT_EQ(u32_at(none, 24) & 0xFFFF, 0u);
  EXPECT_NE(qzsg_SgTexDictionaryStreamRead(read_stream(std::vector<uint8_t>(none.begin() + 12, none.end()))), nullptr);
}

}  // namespace
