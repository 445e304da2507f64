// The game's main program: the start-up order of the console services, the scene-graph engine and
// every game subsystem, the main loop of root-task lifetimes, and one host update.
#include "Kernel/main.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "Battle/btl_boot.h"
#include "Calendar/calendar.h"
#include "Event/mt_misc.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl.h"
#include "Harlow/Field/field.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/admini.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_dbprt.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_memcard.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/hsfd_async.h"
#include "Kernel/new_game.h"
#include "Kernel/process.h"
#include "Kernel/root_task.h"
#include "Kernel/tmx_image.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/Social/card_game.h"
#include "Main/dat.h"
#include "Pennick/w_misc.h"
#include "Presentation/presentation.h"
#include "Scene/mt_scene.h"
#include "Text/text.h"
#include "platform/disc/middleware_fs.h"
#include "platform/os/crash.h"
#include "platform/guestlib/gport.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "platform/runtime/update_rate.h"
#include "platform/settings/jq_platform.h"
#include "platform/sound/middleware.h"
#include "sg/2d/sgt2d.h"
#include "sg/sg.h"
#include "sg/sg_engine.h"
#include "sg/sg_raster.h"

namespace {

// Brings the game up and keeps it running: kwlnMain prepares the platform, opens the scene engine
// with its world, lights and camera, starts the subsystems, then calls kwlnUpdate for as long as
// the current root task exists. The steps hand their results on through words in guest memory: the
// camera finds its world through the world slot and the 2D toolkits find the main camera, so the
// order is fixed. The kwln helpers reach the engine's drawing and render-state functions through
// words that hold 0 until they are installed. This array is the one snapshot of render states,
// which a later push overwrites.
uint32_t sPushedRenderStates[kKwlnPushedRenderStates];

// Guest data of the executable that start-up reads.
constexpr GuestAddress kAmbientColour = 0x6784C0;
constexpr GuestAddress kSecondaryAxis1 = 0x6784D0;
constexpr GuestAddress kSecondaryAxis2 = 0x6784E0;
constexpr GuestAddress kDirectionalColour = 0x6784F0;
constexpr GuestAddress kSecondaryColour = 0x678500;
constexpr GuestAddress kAspectFloat = 0x7CAD1C;
constexpr GuestAddress kMovieFloat = 0x7CAD2C;
constexpr GuestAddress kBmpExtension = 0x7CC10C;
constexpr GuestAddress kTmxExtension = 0x7CC110;
constexpr GuestAddress kVolPath = 0x678798;
constexpr GuestAddress kBgmPath = 0x6787A8;
constexpr GuestAddress kBtlPath = 0x6787B8;
// Records of the middleware set-up in the kernel's data.
constexpr GuestAddress kMiddlewareParams = 0x847F00;
// The records are packed closely: the four parameter words end at 0x847F10, where this one starts,
// and the 32 bytes cleared for the movie record end at 0x847F50, the address of
// kMiddlewareParamFn. A longer write to either would run into its neighbour.
constexpr GuestAddress kMiddlewareFsRecord = 0x847F10;
constexpr GuestAddress kMovieRecord = 0x847F30;
constexpr GuestAddress kMiddlewareParamFn = 0x847F50;
// The 2D toolkit's work buffer words.
constexpr GuestAddress k2dWorkBuffer = k2dIndexScratchWord;
constexpr GuestAddress k2dWorkCapacity = k2dIndexScratchCapacityWord;

constexpr uint32_t kEngineHint = 0x40000;
constexpr uint32_t kEngineArena = 0x800000;
// 655,360 bytes. The same constant sizes the engine allocation and tells H_Malloc_Init how much it
// may carve, so the two cannot drift apart.
constexpr uint32_t kGameHeapSize = 0xA0000;

// Needs static storage: kwlnInitSubsystems puts the guest address of this string into the
// file-system record, which outlives the function that fills it.
const char kMiddlewareRoot[] = "/";

// Null becomes 0, so an object that could not be created is stored in its guest word as "none"
// instead of as a translated null pointer.
GuestAddress addr(const void* p) { return p ? qz_h2g(p) : 0; }

// Copies the bytes instead of casting the pointer, so the offset needs no alignment and the
// record's declared type does not matter.
uint32_t u32_at(const void* record, uint32_t offset) {
  uint32_t v;
  memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
  return v;
}

float f32_at(const void* record, uint32_t offset) {
  float v;
  memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
  return v;
}

float guest_float(GuestAddress a) {
  float v;
  memcpy(&v, qz_g2h(a), 4);
  return v;
}

void put_float(GuestAddress a, float v) { memcpy(qz_g2h(a), &v, 4); }

// The depth of a camera's raster (record offset 0x60 or 0x64), 0 when there is none.
int32_t raster_depth(const void* camera, uint32_t field) {
  if (!camera) return 0;
  const GuestAddress raster = u32_at(camera, field);
  return raster ? static_cast<int32_t>(qz_guest_read32(raster + kSgRasterDepth)) : 0;
}

// One PDS pipe registration: the record lives on the stack while the engine reads it.
void register_pipe(GuestAddress pipeTemplate, uint32_t linkedId, uint32_t pipeId, uint32_t kind) {
  const SgPdsPipeRecord record = {pipeTemplate, linkedId, pipeId, kind, 0};
  qzsg_func_0039b680(&record);
}

// One row of the pipe tables below, with its fields in the order register_pipe takes them. A
// linkedId of 0 means that the row refers to no other pipe.
struct PipeRow {
  GuestAddress pipeTemplate;
  uint32_t linkedId;
  uint32_t pipeId;
  uint32_t kind;
};

void register_pipes(const PipeRow* rows, size_t n) {
  for (size_t i = 0; i < n; ++i) register_pipe(rows[i].pipeTemplate, rows[i].linkedId, rows[i].pipeId, rows[i].kind);
}

// The engine's plug-ins and PDS pipe templates, in the order the pipes refer to one another.
void attach_plugins_and_pipes() {
  qzsg_func_0039b5a0(7);
  // In these tables a linkedId other than 0 names a pipe from an earlier row of the same table:
  // 0x1002 and 0x1003 link to 0x1001, which stands first. Keep that order when adding or moving
  // rows, so that the target is registered before the row that refers to it.
  static const PipeRow kFirst[] = {
      {0x6B4F20, 0, 0x1001, 1},      {0x6B4FB0, 0x1001, 0x1002, 2}, {0x6B4FD0, 0x1001, 0x1003, 2},
      {0x6B4FF0, 0, 0x0004, 1},      {0x6B5080, 0, 0x0005, 1},      {0x6B5110, 0x0004, 0x0006, 2},
      {0x6B5130, 0x0005, 0x0007, 2},
  };
  register_pipes(kFirst, std::size(kFirst));
  qzsg_func_003ca430();  // world
  qzsg_func_00390520();  // collision
  qzsg_func_003bbe20();  // spline
  qzsg_func_003999a0();  // material effects
  static const PipeRow kSecond[] = {
      {0x6B51E0, 0, 0x1100B, 1},       {0x6B5270, 0, 0x1100C, 1},       {0x6B5300, 0x1100B, 0x1100D, 2},
      {0x6B5320, 0x1100C, 0x1100E, 2}, {0x6B5340, 0x1100B, 0x1100F, 2}, {0x6B5360, 0x1100C, 0x11010, 2},
  };
  register_pipes(kSecond, std::size(kSecond));
  qzsg_func_003d4fc0();  // animation toolkit
  qzsg_func_00396f00();  // hierarchical animation
  qzsg_func_003b82d0();  // skin
  static const PipeRow kThird[] = {
      {0x6B53A0, 0, 0x11001, 1}, {0x6B5430, 0x11001, 0x11002, 2}, {0x6B5500, 0, 0x11011, 1},
      {0x6B5590, 0, 0x11012, 1}, {0x6B5620, 0x11011, 0x11013, 2}, {0x6B5640, 0x11012, 0x11014, 2},
  };
  register_pipes(kThird, std::size(kThird));
  qzsg_func_0039b380();          // geometry animation
  qzsg_SgpUVAnimPluginAttach();  // UV animation
  qzsg_func_00417470();          // compressed bone keyframe scheme (id 2)
  // The first row has kind 2 but no link, so kind 2 does not by itself imply a linkedId.
  static const PipeRow kFourth[] = {
      {0x6B5AE0, 0, 0x1001F, 2}, {0x6B5A50, 0, 0x10020, 1}, {0x6B5B00, 0, 0x10021, 1}, {0x6B5B90, 0, 0x10022, 1},
      {0x6B5C20, 0, 0x10023, 1}, {0x6B5CB0, 0, 0x10024, 1}, {0x6B5D70, 0, 0x1002A, 1}, {0x6B5E00, 0, 0x1002B, 1},
  };
  register_pipes(kFourth, std::size(kFourth));
  qzsg_func_003a16c0();  // particle tanks
  static const PipeRow kFifth[] = {
      {0x6B5940, 0, 0x1001D, 1}, {0x6B59D0, 0x1001D, 0x1001E, 2}, {0x6B57F0, 0, 0x1001B, 1},
      {0x6B5880, 0x1001B, 0x1001C, 2}, {0x6B56A0, 0, 0x10019, 1}, {0x6B5730, 0x10019, 0x1001A, 2},
  };
  register_pipes(kFifth, std::size(kFifth));
  qzsg_func_003b7110();  // random numbers
  qzsg_func_003bd160();  // user data
}

// A directional light with its own frame; the frame set-up runs on the new frame. A light whose
// frame cannot be created is destroyed.
template <class FrameSetup>
void* directional_light(FrameSetup setup, GuestAddress colour) {
  void* light = qzsg_func_003c3d20(1);
  if (!light) return nullptr;
  void* frame = qzsg_SgFrameCreate();
  if (!frame) {
    // The light is not yet attached to anything here, so it has to be destroyed on the spot or
    // nobody could reach it again.
    qzsg_func_003c3cc0(light);
    return nullptr;
  }
  // The caller's set-up turns the frame before the light is attached to it; the frame itself comes
  // back from its creation without being checked further.
  setup(frame);
  qzsg__sgObjectHasFrameSetFrame(light, frame);
  qzsg_SgpLightSetFlags(light, 1);
  qzsg_SgpLightSetColor(light, qz_g2h(colour));
  return light;
}

// Adds the light to the world when both exist, but writes the word in either case. After a failed
// creation the word holds 0, not an older value.
void store_light(GuestAddress word, void* world, void* light) {
  if (light && world) qzsg_func_003cbe80(world, light);
  kwln::set_word(word, addr(light));
}

void create_world_and_lights() {
  const SgBBox box = {{150.0f, 150.0f, 150.0f}, {-150.0f, -150.0f, -150.0f}};
  void* world = qzsg_func_003c9eb0(&box);
  // The slot words are 4 bytes apart, so index 2 would land at kWorldSlots + 8. create_main_camera
  // looks its world up through the same index, which is why this function runs before it.
  const uint32_t slot = kwln::word(kwln::kCurrentWorldIndex);
  kwln::set_word(kwln::kWorldSlots + 4 * slot, addr(world));

  void* ambient = qzsg_func_003c3d20(2);
  if (ambient) qzsg_SgpLightSetColor(ambient, qz_g2h(kAmbientColour));
  store_light(kwln::kAmbientLight, world, ambient);

  void* directional = directional_light([](void* frame) { qzsg_SgFrameSetIdentity(frame); }, kDirectionalColour);
  store_light(kwln::kDirectionalLight, world, directional);

  void* secondary = directional_light(
      [](void* frame) {
        qzsg_SgFrameRotate(frame, qz_g2h(kSecondaryAxis1), 25.0f, 0);
        qzsg_SgFrameRotate(frame, qz_g2h(kSecondaryAxis2), 170.0f, 2);
      },
      kSecondaryColour);
  store_light(kwln::kSecondaryLight, world, secondary);
}

// Sizes the camera to the current video mode, so the mode must already be set. If the creation
// fails, clip planes, world and view are skipped, but the camera word is still written and the
// depth line is still printed, with 0 for both rasters.
void create_main_camera() {
  SgVideoMode mode = {};
  qzsg_SgEngineGetVideoModeInfo(&mode, qzsg_SgEngineGetCurrentVideoMode());
  void* camera = kwlnCameraCreate(mode.width, mode.height, 1);
  if (camera) {
    qzsg_SgCameraSetFarClipPlane(camera, 25600.0f);
    qzsg_SgCameraSetNearClipPlane(camera, kwln::kMainCameraNearClip);
    void* world = kwlnGetWorld(static_cast<int>(kwln::word(kwln::kCurrentWorldIndex)));
    if (world) qzsg_SgpWorldAddCamera(world, camera);
    KwlnRect rect = {0, 0, mode.width, mode.height};
    // With jqws_active the aspect is fixed at 16:9 (16 / 9 = 1.7777777); otherwise it is the float
    // stored in the executable's data.
    const float aspect = jqws_active() ? 1.7777777f : guest_float(kAspectFloat);
    kwlnCameraResizeView(camera, &rect, 0.5f, aspect);
    // Written straight into the camera record at its fog-plane offset, as raw float bytes.
    put_float(qz_h2g(camera) + kSgCameraFogPlane, 0.1f);
  }
  // The word holds the camera even when it is null: the drawing phases then fail their begin.
  kwln::set_word(kwln::kMainCamera, addr(camera));
  qzpf_printf("--->camera raster depth %d %d %d\n", 0, qzsg_func_00410360(), raster_depth(camera, kSgCameraRaster),
              raster_depth(camera, kSgCameraZRaster));
}

// Reads the main camera back from its word, so it must follow create_main_camera. It also runs
// without a camera and then works with a near clip of 0.
void open_2d_toolkits() {
  void* camera = kwlnGetMainCamera();
  func_004aa550(camera);
  func_004aa390(0.5f);
  const float nearClip = camera ? f32_at(camera, kSgCameraNearClip) : 0.0f;
  // One per cent beyond the near plane: for the start-up value of 20 this gives 20.2, and without
  // a camera 0.
  func_004aa3d0(nearClip * 1.01f);
  func_004a9f20(0, 0, 640, 448);
  func_004b6350();
}

// Turns the four read and write callbacks into guest function addresses, because the engine calls
// them from its side. The signature strings must match the callbacks' parameters: "pp" returns a
// pointer and takes one, "ppp" takes two.
void register_image_formats() {
  const GuestAddress bmpRead = qz_fn_h2g(reinterpret_cast<const void*>(&func_004ba2a0));
  const GuestAddress bmpWrite = qz_fn_h2g(reinterpret_cast<const void*>(&func_004bad50));
  const GuestAddress tmxRead = qz_fn_h2g_sig(reinterpret_cast<const void*>(&tmxImageReadCallback), "pp");
  const GuestAddress tmxWrite = qz_fn_h2g_sig(reinterpret_cast<const void*>(&tmxImageWriteCallback), "ppp");
  const int bmp = qzsg_SgImageRegisterImageFormat(static_cast<const char*>(qz_g2h(kBmpExtension)), bmpRead, bmpWrite);
  // The second format is tried only if the first was accepted. Either failure leaves tmx at 0 and
  // ends in the abort below.
  const int tmx =
      bmp ? qzsg_SgImageRegisterImageFormat(static_cast<const char*>(qz_g2h(kTmxExtension)), tmxRead, tmxWrite) : 0;
  if (!bmp || !tmx) Q_Abort("Cannot register image file format", "kwln", 1224);
}

// Fills 18 words, states 0 to 17, so `out` must have room for all of them. When the engine has no
// getter installed yet, `out` keeps its previous contents.
void read_render_states(uint32_t* out) {
  const GuestAddress get = kwln::word(kwln::kSgRenderStateGetWord);
  if (!get) return;
  auto* fn = qz_fn_call_target<int(uint32_t, uint32_t*)>(get, qz_fn_sig_parse("iip"));
  for (uint32_t i = 0; i < kKwlnPushedRenderStates; ++i) fn(i, &out[i]);
}

// The middleware error callback through its set-up call.
void set_middleware_error_callback(void (*callback)(void*, const char*)) {
  // Both callbacks take an object and a message and return nothing, hence the signature "vpp"; a
  // callback of another shape would be called with the wrong arguments.
  func_00540570(qz_fn_h2g_sig(reinterpret_cast<const void*>(callback), "vpp"), 0);
}

void add_volume(const char* name, GuestAddress path) {
  // The console asks again until the middleware takes the volume. Here a refusal (-3) or an image
  // that is not on the disc (-1) cannot change between calls, so repeating would hang the start:
  // the volume is left out after one answer, and the missing image has been reported.
  const int rc = cvFs_open_add_volume_wrapper(name, path, 0);
  if (rc == -3) fprintf(stderr, "qzpc: middleware volume %s refused\n", name);
}

}  // namespace

// ---- Engine function words ----

namespace kwln {

void set_render_state(uint32_t state, uint32_t value) {
  // The word is read at each call and not cached, so a function that the engine installs later is
  // picked up without further set-up.
  const GuestAddress set = word(kSgRenderStateSetWord);
  if (set) qz_fn_call_target<int(uint32_t, uint32_t)>(set, qz_fn_sig_parse("iii"))(state, value);
}

uint32_t get_render_state(uint32_t state) {
  // The starting 0 is also the answer when no getter is installed, so a caller cannot tell that
  // case from a state whose value really is 0.
  uint32_t value = 0;
  const GuestAddress get = word(kSgRenderStateGetWord);
  if (get) qz_fn_call_target<int(uint32_t, uint32_t*)>(get, qz_fn_sig_parse("iip"))(state, &value);
  return value;
}

void set_render_states(std::initializer_list<std::pair<uint32_t, uint32_t>> states) {
  for (const auto& [state, value] : states) set_render_state(state, value);
}

void im2d_render_primitive(int32_t type, SgIm2DVertex* vertices, int32_t count) {
  const GuestAddress fn = word(kSgIm2DRenderPrimitiveWord);
  if (fn) qz_fn_call_target<int(int32_t, SgIm2DVertex*, int32_t)>(fn, qz_fn_sig_parse("iipi"))(type, vertices, count);
}

void im2d_render_triangle(SgIm2DVertex* vertices, int32_t count, int32_t i1, int32_t i2, int32_t i3) {
  const GuestAddress fn = word(kSgIm2DRenderTriangleWord);
  if (fn)
    qz_fn_call_target<int(SgIm2DVertex*, int32_t, int32_t, int32_t, int32_t)>(fn, qz_fn_sig_parse("ipiiii"))(
        vertices, count, i1, i2, i3);
}

int32_t im2d_render_indexed_primitive(int32_t type, SgIm2DVertex* vertices, int32_t count, uint16_t* indices,
                                      int32_t num_indices) {
  const GuestAddress fn = word(kSgIm2DRenderIndexedPrimitiveWord);
  if (!fn) return 0;
  return qz_fn_call_target<int(int32_t, SgIm2DVertex*, int32_t, uint16_t*, int32_t)>(fn, qz_fn_sig_parse("iipipi"))(
      type, vertices, count, indices, num_indices);
}

// The count of the first call fixes the size of the block for good: later calls return the same
// memory whatever count they pass. A drawer must therefore ask for its largest count at the start,
// and two drawers must not share a word.
SgIm2DVertex* im2d_vertex_block(GuestAddress* block, int32_t count) {
  if (!*block) *block = qz_gport_alloc(uint32_t(count) * sizeof(SgIm2DVertex), 16);
  return *block ? qz_guest_ptr<SgIm2DVertex>(*block) : nullptr;
}

void im2d_screen_strip(const float (&xy)[4][2], float z, float recip_z, float r, float g, float b, float a) {
  // Mended: the vertices lie in guest memory; the renderer refused a host static array.
  static GuestAddress block = 0;
  SgIm2DVertex* v = im2d_vertex_block(&block, 4);
  // Without a block nothing is drawn. The word stays 0, so the next call tries the allocation
  // again.
  if (!v) return;
  for (int i = 0; i < 4; ++i) {
    // The block is reused from call to call, so each vertex is cleared first; fields not set
    // below, such as texture coordinates, would otherwise keep old values.
    v[i] = {};
    v[i].x = xy[i][0];
    v[i].y = xy[i][1];
    v[i].z = z;
    v[i].recipZ = recip_z;
    v[i].r = r;
    v[i].g = g;
    v[i].b = b;
    v[i].a = a;
  }
  im2d_render_primitive(kSgPrimTriStrip, v, 4);
}

float near_screen_z() {
  float z;
  std::memcpy(&z, qz_g2h(kSgNearScreenZ), sizeof z);
  return z;
}

// 31/64 is 0.484375. Texel 10 on a side of 32 gives 10.484375 / 32, about 0.3276, and the
// renderer's further 1/64 brings the position to 10.5, the centre of that texel for GL. The size
// is a divisor, so check it with im2d_raster_size first.
float im2d_texel_coord(float texel, float size) {
  constexpr float kToTexelCentre = 31.0f / 64.0f;
  return qzpc_ee_div(qzpc_ee_add(texel, kToTexelCentre), size);
}

// Refuses sides of 0 or less, which would spoil the division in im2d_texel_coord. On false neither
// output is touched, so the caller's values survive.
bool im2d_raster_size(GuestAddress raster, float* width, float* height) {
  if (!raster) return false;
  const SgRaster* r = qz_guest_ptr<SgRaster>(raster);
  if (r->width <= 0 || r->height <= 0) return false;
  *width = float(r->width), *height = float(r->height);
  return true;
}

namespace {
constexpr uint32_t kRsAddressU = 3, kRsAddressV = 4, kAddressClamp = 3;
}  // namespace

Im2dClampedEdges::Im2dClampedEdges(bool u, bool v) : u_(u), v_(v) {
  // The old value is read before the clamp is set; the other way round the clamp itself would be
  // kept and restored. Objects that overlap must end in reverse order, as nested scopes do, or the
  // outer value is lost.
  if (u_) kept_u_ = get_render_state(kRsAddressU), set_render_state(kRsAddressU, kAddressClamp);
  if (v_) kept_v_ = get_render_state(kRsAddressV), set_render_state(kRsAddressV, kAddressClamp);
}

Im2dClampedEdges::~Im2dClampedEdges() {
  // Tests the same switches as the constructor, because an axis that was never clamped has a kept
  // value of 0 that must not reach the engine.
  if (u_) set_render_state(kRsAddressU, kept_u_);
  if (v_) set_render_state(kRsAddressV, kept_v_);
}

float far_screen_z() {
  float z;
  std::memcpy(&z, qz_g2h(kSgFarScreenZ), sizeof z);
  return z;
}

}  // namespace kwln

// ---- The game's main ----

int jq_retail_main(int, void*) {
  func_005225a8("jpx235\n");
  // kwlnMain never returns, which is why no return value follows.
  kwlnMain();
}

void initAndLoop() { kwlnMain(); }

// The three start-up steps run once, while the loop repeats only the root task, the game data and
// the random seeds. Whatever a soft reset must renew therefore has to be set up by
// kwlnRootCreateTask or kwlnInitGameData, not by the start-up steps.
void kwlnMain() {
  kwlnInitPS2Systems();
  kwlnInitRenderer();
  kwlnInitSubsystems();
  for (;;) {
    // One root-task lifetime; when the root ends, the game starts over (soft reset).
    KwlnTask* root = kwlnRootCreateTask();
    // Only a null root together with an empty calloc word is fatal. A null root with the memory
    // functions installed goes on through the loop.
    if (!root && kwln::word(kSgCallocWord) == 0) {
      // Without the engine's memory functions no root can ever be made: retrying would spin for
      // ever, so say why and stop.
      fprintf(stderr, "jqpc: no root task: the engine's memory functions are not installed\n");
      qz_os_abort();
    }
    // Stored before the game data is set up, and read again before each update, so the loop
    // follows the word and not the local pointer.
    kwln::set_word(kwln::kRootTask, addr(root));
    kwlnInitGameData();
    // Both generators are seeded anew for each root task, each from its own read of timer 0's
    // count.
    qzsg_SgpRandomSeed(qz_guest_read32(kwln::kTimer0Count));
    qzsg_SgpRandomSeedMT(qz_guest_read32(kwln::kTimer0Count));
    while (kwlnTaskExists(qz_guest_ptr<KwlnTask>(kwln::word(kwln::kRootTask)))) kwlnUpdate();
  }
}

// ---- Start-up ----

int32_t kwlnT0OverflowHandler(int32_t) {
  return qzpc_trap("kwlnT0OverflowHandler", 0, __builtin_return_address(0));
}

void kwlnInitPS2Systems() {
  jq_platform_init();
  // The overflow handler is in place before timer 0 gets its mode, and count, compare and hold are
  // cleared before that too. The call naming the same interrupt comes after the registers are
  // ready.
  func_00502e40(kIntcTimer0, kwlnT0OverflowHandler, 0);
  qz_guest_write32(kwln::kTimer0Count, 0);
  qz_guest_write32(kwln::kTimer0Compare, 0);
  qz_guest_write32(kwln::kTimer0Hold, 0);
  // This mode lasts until the first kwlnUpdate that finds kFirstUpdate set, which clears the count
  // again and writes 0x83.
  qz_guest_write32(kwln::kTimer0Mode, 0x281);
  qz_guest_write32(kwln::kTimer1Count, 0);
  func_00502ea0(kIntcTimer0);
  kwln::set_word(kwln::kFrameCounter, 0);
  H_Pad_Init();
  H_Memcard_Init();
}

void kwlnInitRenderer() {
  func_004ac860(32, 32);
  // Hands the engine its memory functions. The allocations further down depend on them, and
  // kwlnMain looks at the calloc word to learn whether they were installed.
  qzsg_SgEngineInit(H_ChkMem_GetSgMemoryFunctions(), 0, kEngineArena);
  // Plug-ins and pipes are attached between the engine's init and its open, while world, lights
  // and camera are created only after the engine has started.
  attach_plugins_and_pipes();

  uint8_t openParameters[16] = {};
  qzsg_SgEngineOpen(openParameters);
  func_004d82a0(0);  // 16-bit depth buffer
  qzsg_SgEngineSetVideoMode(82);
  qzsg_func_003e22c0(0x380000);
  PrimInterpRegister();
  qzsg_func_003f4f90(0x280000, 1024, 0);
  qzsg_SgEngineStart();
  FldShadow_InstallIntcHandler();

  create_world_and_lights();
  create_main_camera();
  open_2d_toolkits();

  // 0xC000 bytes for a capacity of 0x3000 is 49,152 / 12,288 = 4 bytes for each unit, so the two
  // numbers must be changed together.
  void* work = kwln::sg_malloc(0xC000, kEngineHint);
  kwln::set_word(k2dWorkBuffer, addr(work));
  kwln::set_word(k2dWorkCapacity, 0x3000);

  // Without engine memory there is no arena to carve: the heap stays unset and every game-heap
  // allocation fails cleanly.
  if (void* arena = kwln::sg_malloc(kGameHeapSize, kEngineHint)) H_Malloc_Init(arena, kGameHeapSize);

  register_image_formats();
}

void kwlnInitSubsystems() {
  H_Cdvd_Init();
  H_Cdvd_InitFileSystems();
  datAllocHeroEquipmentBag();
  h_sbnefect2ClearCampResources();
  func_0010cac0();
  H_Snd_Init();

  // Audio middleware: file-system device, threads, playback, sound server, error callback.
  memset(qz_g2h(kMiddlewareFsRecord), 0, 20);
  kwln::set_word(kMiddlewareFsRecord, qz_h2g(kMiddlewareRoot));
  kwln::set_word(kMiddlewareFsRecord + 4, 0);
  func_00547668(qz_g2h(kMiddlewareFsRecord));
  func_00540588(nullptr);
  func_005417e0(5, 5);
  ADXT_Init();
  func_0054cfe8();
  // In place before the volumes are added, so messages from that part of the set-up already reach
  // kwln00197fb0. Once the movie record has been handed over, a second call passes
  // kwlnPrintStreamError instead.
  set_middleware_error_callback(kwln00197fb0);

  qzsg_func_00418b18(qz_fn_h2g_sig(reinterpret_cast<const void*>(&kwlnVblankHandler), "ii"));

  kwln::set_word(kMiddlewareParams, 6);
  kwln::set_word(kMiddlewareParams + 4, 3);
  kwln::set_word(kMiddlewareParams + 8, 836);
  // Stores the address itself as the fourth word, not what lies at that address.
  kwln::set_word(kMiddlewareParams + 12, kMiddlewareParamFn);
  qzpc_rofs_init_nop(qz_g2h(kMiddlewareParams));
  qzpc_rofs_option(0, 0, 1);

  cvFs_init_wrapper();
  add_volume("VOL", kVolPath);
  add_volume("BGM", kBgmPath);
  add_volume("BTL", kBtlPath);
  qzpc_rofs_volume_nop("VOL", 0x5E5150);
  qzpc_rofs_volume_nop("BGM", 0x6418E0);
  qzpc_rofs_volume_nop("BTL", 0x644330);
  func_0053b4f8("VOL");

  memset(qz_g2h(kMovieRecord), 0, 32);
  // Copies the four bytes of the float unconverted; set_word would take an integer and change the
  // bit pattern.
  memcpy(qz_g2h(kMovieRecord), qz_g2h(kMovieFloat), 4);
  kwln::set_word(kMovieRecord + 4, 1);
  kwln::set_word(kMovieRecord + 8, 1);
  kwln::set_word(kMovieRecord + 12, 0);
  func_0057f768(qz_g2h(kMovieRecord));

  set_middleware_error_callback(kwlnPrintStreamError);

  kwlnSetFlags(kwln::kFlagStartupGate, 1);

  adminiCreateTask();
  mdlClearListTails();
  H_Dbprt_Init();
  H_Chrdsp_Init();
  // The first snapshot. The engine is running by now, and kwlnPushCommonRenderStates later refills
  // the same array.
  read_render_states(sPushedRenderStates);
  func_004d8300(1);
  func_004d8310(1);

  hsfdAsyncInit();
  mdlEffectInit();
  btlBootInit();
  MT_SceneFunc_LoadIconEffects();
  func_003b4ee0();
  mtMiscCreateKomaManagerTask(nullptr);
  func_003bd280();

  Q_FldFilter_Init();
  Q_Support_LoadFieldIconTextures();
  func_001b7d00();
  Q_Data_LoadFldMainScript();
  Q_Data_LoadDngFloorsData(0);
  Q_FldCamera_LoadOpmap();
  Q_Data_LoadDivaScript();
  Q_Data_CreateFldBaseMdl();
  Q_FldUnit_LoadEnemyTable();
  Q_Data_LoadComuTable();
  Q_Data_LoadNpcComuScript();

  H_Fade_ReadPak();
  H_Maestro_LoadCampFontSprites();
  h_sbnmixefcLoadAreaPanelResource();
  h_sbnmixefcLoadPartyPanelResources();
  AfPackCreateAfterEffectRenderTask();

  datSetAuxData(63, 0);
  datClearRequestSlots();
  datLoadHelpAndItemTables();
  func_0020c8d0();
  W_Misc_LoadSmapTextures();
  bsRootInit();
}

// ---- One update ----

namespace {

// Select + L1 held and start newly pressed on the second pad: the tiled screenshot.
bool screenshot_requested() {
  const HPadRecord* second = H_Pad_WorkRecord(1);
  // Comparing the masked value with both bits demands both buttons together, while other held
  // buttons do not matter. Start must be in `pressed`, so holding it down is not enough.
  return (second->held & (kPadSelect | kPadL1)) == (kPadSelect | kPadL1) && (second->pressed & kPadStart) != 0;
}

}  // namespace

// Runs the tick-bound services, then the task pass, then advances the frame counter. The tick
// count comes from qzdt_begin_update and may be 0: the tasks still run then, but disc, sound and
// pads are not updated and the counter stands still.
void kwlnUpdate() {
  qzdt_begin_update();
  const uint32_t ticks = static_cast<uint32_t>(qz_dt_ticks);
  if (kwln::word(kwln::kFirstUpdate) != 0) {
    // The first update after start only re-arms timer 0.
    qz_guest_write32(kwln::kTimer0Count, 0);
    qz_guest_write32(kwln::kTimer0Mode, 0x83);
    // Cleared here, so the following updates take the normal path.
    kwln::set_word(kwln::kFirstUpdate, 0);
  } else {
    if (ticks) {
      H_Cdvd_Read();
      H_SndCom_UpdateBankSlots();
      H_Snd_Update();
      H_Pad_Update();
    }
    // Cleared before the task pass, so a failure flagged by a task stays readable until the next
    // update gets here.
    kwlnSetFlags(kwln::kFlagCameraFailed, 0);
    // The screenshot takes the place of the task pass, so the tasks do not advance in that update.
    if (screenshot_requested()) func_001e7720();
    else kwlnTaskMain();
    if (ticks) hsfdAsyncSuspendWorker();
    qzsg_SgFrameListSetAutoUpdate(1);
  }
  // Counts ticks, not host updates: 2 ticks in one update add 2, and none leave the counter as it
  // was.
  kwln::set_word(kwln::kFrameCounter, kwln::word(kwln::kFrameCounter) + ticks);
}

// ---- Handlers and callbacks ----

int32_t kwlnVblankHandler(int32_t cause) {
  func_00540ea8(cause);
  return 0;
}
QZ_HOSTFN(kwlnVblankHandler, "ii");

// The message is printed as text, never used as a format.
void kwln00197fb0(void*, const char* message) { func_005225a8("%s", message); }
QZ_NATIVE(0x197FB0, kwln00197fb0, "vpp");

// Passing the message as an argument of "%s" keeps a percent sign in it from being read as a
// format.
void kwlnPrintStreamError(void*, const char* message) {
  func_00505e48("%s", message);
  func_00505e48("\r\n");
}
QZ_HOSTFN(kwlnPrintStreamError, "vpp");

// ---- Kernel flags and render states ----

void kwlnSetFlags(uint32_t bits, int32_t on) {
  const uint32_t flags = kwln::word(kwln::kKernelFlags);
  kwln::set_word(kwln::kKernelFlags, on == 1 ? flags | bits : flags & ~bits);
}

uint32_t kwlnGetFlags() { return kwln::word(kwln::kKernelFlags); }

// Despite the name there is no stack: a second call overwrites the first snapshot, so the older
// states cannot be recovered.
void kwlnPushCommonRenderStates() { read_render_states(sPushedRenderStates); }

// Points into the static array, so the pointer stays valid but its contents change with the next
// push.
const uint32_t* kwlnPushedRenderStates() { return sPushedRenderStates; }
