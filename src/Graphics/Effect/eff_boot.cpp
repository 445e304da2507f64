// The effect boot and the phase tasks: the shared effect textures, the default light set, the
// camera shake frame, the program task (sequence envelope, shake, pending light set) and the eight
// tasks that draw the effect layers at their place in the frame.
#include <cstdio>
#include <cstring>

#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_crossfade.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_shake.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "platform/gl/camera_target.h"
#include "platform/gl/im2d.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_light.h"
#include "sg/sg_memory.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"

namespace {

float fadd(float a, float b) { return qzpc_ee_add(a, b); }
float fsub(float a, float b) { return qzpc_ee_sub(a, b); }

template <class T>
T& at(GuestAddress a) {
  return *qz_guest_ptr<T>(a);
}

// Null when there is no main camera or it has no frame; callers have to test for both cases
// through this one result.
SgFrame* camera_frame() {
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  return camera && camera->frame ? qz_guest_ptr<SgFrame>(camera->frame) : nullptr;
}

// Draws a layer between the main camera's begin and end update.
void draw_in_camera(uint32_t layer) {
  void* camera = kwlnGetMainCamera();
  if (camera && qzsg_SgCameraBeginUpdate(camera)) {
    mdlEffectDrawLayer(layer);
    qzsg_SgCameraEndUpdate(camera);
    return;
  }
  // Departure: a layer whose begin-update failed is flushed, or its lists would be pushed onto
  // again next frame and link to themselves.
  FUN_00321f10(layer);
}

void translate_shake_frame(const float* v) {
  const GuestAddress frame = at<GuestAddress>(kEffShakeFrame);
  if (!frame) return;
  const SgV3d t{v[0], v[1], v[2]};
  qzsg_SgFrameTranslate(qz_guest_ptr<SgFrame>(frame), &t, 0);
}

// One axis of the shake step: offset g towards a random point within the amplitude.
void shake_axis(float amplitude, GuestAddress offset) {
  // The amplitude counts in hundredths: 200 gives a bound b of 2. An amplitude of 0 leaves the
  // stored offset as it is and makes no random draw.
  const float b = amplitude * 0.01f;
  if (b == 0.0f) return;
  float g = at<float>(offset);
  // For draws from 0 to 1 the step f lies between half the bound and the whole bound, so with b =
  // 2 it is 1 to 2.
  const float f = fadd(b * 0.5f, effMiscRandFloat(nullptr) * b * 0.5f);
  // Below 60 percent of the bound the offset moves by a random part of f in either direction.
  // Otherwise it is sent back towards zero by all of f: with f = 1.5, an offset of 1.8 becomes 0.3
  // and -1.8 becomes -0.3.
  if (b * 0.6f > func_0052e788(g)) {
    g = fadd(g, f * fsub(effMiscRandFloat(nullptr), 0.5f) * 2.0f);
  } else {
    g = g <= 0.0f ? fadd(g, f) : fsub(g, f);
  }
  // The random branch can overshoot, so the result is held within -b and b before it is stored for
  // the next step.
  if (g > b) g = b;
  if (g < -b) g = -b;
  at<float>(offset) = g;
}

}  // namespace

bool effEngineStarted() { return qz_guest_read32(kSgEngineStatusWord) == kSgEngineStarted; }

void* effReadTexture(const char* name) {
  // Departure: before the engine has started (a run without a drawing device) its texture module
  // holds no callbacks, so nothing is read.
  if (!effEngineStarted()) return nullptr;
  return qzsg_SgTextureRead(name, nullptr);
}

// Has its counterpart in the mask of 0 below; a draw that needs the mask goes between the two, as
// in mdlEffectUpdateBackTask.
void mdlEffectEmitMaskedTagPair() { qzgl_mdleffect_frame_mask(0xFFFFFF); }
void mdlFileRestoreFrame1Packet() { qzgl_mdleffect_frame_mask(0); }

void mdlEffectCacheDisplayRaster() {
  const GuestAddress raster = func_004e3630();
  // The address is stored even when it is 0, while the width and height behind it then keep their
  // earlier values. Readers should test the address before they use the sizes.
  at<GuestAddress>(kEffDisplayRaster) = raster;
  if (!raster) return;
  at<float>(kEffDisplayRaster + 4) = float(qz_guest_ptr<SgRaster>(raster)->width);
  at<float>(kEffDisplayRaster + 8) = float(qz_guest_ptr<SgRaster>(raster)->height);
}

void FUN_00347d00() {
  at<uint8_t>(kEffShakeRequest) = 0;
  at<uint16_t>(0x7CE550) = 0;
  at<float>(kEffShakeAmplitudeH) = 0.0f;
  at<float>(kEffShakeAmplitudeV) = 0.0f;
  at<float>(kEffShakeOffsetH) = 0.0f;
  at<float>(kEffShakeOffsetV) = 0.0f;
  // Departure: before the engine has started its frame lists are not open; no shake frame is made
  // (every use of it checks for 0).
  void* frame = effEngineStarted() ? qzsg_SgFrameCreate() : nullptr;
  at<GuestAddress>(kEffShakeFrame) = frame ? qz_h2g(frame) : 0;
  // The camera's frame becomes a child of the shake frame, so translating the shake frame moves
  // the camera without touching the camera's own matrix. Without a camera frame the shake frame is
  // still made but carries nothing.
  if (SgFrame* cam = camera_frame(); frame && cam) qzsg_SgFrameAddChild(static_cast<SgFrame*>(frame), cam);
}
QZ_NATIVE(0x347D00, FUN_00347d00, "v");

void FUN_00321320(const SgMatrix* matrix) {
  // The matrix is copied, so the caller's need not outlive the call, and memmove allows it to be
  // the global itself. The flag is good for one run of mdlEffectUpdateCustomTask, so a layer
  // wanted every frame needs this call every frame.
  std::memmove(qz_g2h(kEffCustomMatrix), matrix, sizeof(SgMatrix));
  at<uint32_t>(kEffCustomFlag) = 1;
}
QZ_NATIVE(0x321320, FUN_00321320, "vp");

// The tasks made in mdlEffectInit cover layers 0 to 7; this one is drawn on request and, like
// layers 2 and 5, without opening the main camera here.
void func_00321fe0() { mdlEffectDrawLayer(8); }
QZ_NATIVE(0x321FE0, func_00321fe0, "v");

void mdlEffectSeqStep() {
  if (!at<uint32_t>(kEffSeqActive)) return;
  const int32_t d = at<int32_t>(kEffSeqDuration);
  int32_t& t = at<int32_t>(kEffSeqCounter);
  // Duration 0 never ends the sequence by itself. With duration 30 and a counter starting at 0,
  // the envelope is applied for counts 0 to 29, and the run that finds 30 resets the frame and
  // switches the sequence off.
  if (d != 0 && t >= d) {
    mdlEffectResetSequenceFrame();
    at<uint32_t>(kEffSeqActive) = 0;
  } else {
    mdlEffectApplyShakeEnvelope(qz_guest_ptr<EffShakeParams>(kEffSeqParams), t);
  }
  t += 1;
}

void mdlEffectUpdateShakeFrame() {
  if (!at<uint8_t>(kEffShakeRequest)) return;
  // A request is used up by one step, so the shake goes on only while it is set again for each
  // frame. The offsets advance before the camera is looked up and therefore move on even without
  // one.
  at<uint8_t>(kEffShakeRequest) = 0;
  shake_axis(at<float>(kEffShakeAmplitudeH), kEffShakeOffsetH);
  shake_axis(at<float>(kEffShakeAmplitudeV), kEffShakeOffsetV);
  const SgFrame* cam = camera_frame();
  if (!cam) return;
  const SgV3d& r = cam->modelling.right;
  const float h = at<float>(kEffShakeOffsetH), v = at<float>(kEffShakeOffsetV), e = at<float>(kEffSeqEnvelope);
  // The horizontal offset follows the camera's right vector, the vertical one is added to Y alone,
  // and the envelope scales both. With right = (1, 0, 0), h = 0.5, v = 0.2 and e = 0.5 the
  // translation is (0.25, 0.1, 0).
  const float t[3] = {r.x * h * e, fadd(r.y * h, v) * e, h * r.z * e};
  translate_shake_frame(t);
}

GuestAddress mdlEffectUpdateProgramTask(KwlnTask*) {
  // The sequence goes first, so that any change it makes to the envelope or the request counts in
  // the same frame's shake.
  mdlEffectSeqStep();
  mdlEffectUpdateShakeFrame();
  // A light set is applied once and the flag cleared, whether or not both lights were there to
  // take it. Whoever writes new colours or a new matrix has to set the flag again.
  if (at<uint32_t>(kEffLightPending)) {
    if (void* ambient = kwlnGetAmbientLight()) qzsg_SgpLightSetColor(ambient, qz_g2h(kEffLightAmbient));
    if (void* light = kwlnGetSecondaryLight()) {
      qzsg_SgpLightSetColor(light, qz_g2h(kEffLightDirectional));
      if (const GuestAddress frame = static_cast<SgpLight*>(light)->frame)
        qzsg_SgFrameTransform(qz_g2h(frame), qz_guest_ptr<SgMatrix>(kEffLightMatrix), 0);
    }
    at<uint32_t>(kEffLightPending) = 0;
  }
  return 0;
}

GuestAddress mdlEffectUpdateBackTask(KwlnTask*) {
  draw_in_camera(0);
  // The first word of the record is compared as a signed number: 200 and above bring the extra
  // screen draw, while 0xFFFFFFFF counts as -1 and does not.
  const GuestAddress field = qz_guest_read32(kEffFieldRecordWord);
  // Departure: with no field record the word counts as not above 199.
  if (field && int32_t(qz_guest_read32(field)) > 199) {
    effMiscGsStateSet(2, 0x44);
    effMiscGsStateSet(3, 0x717FB);
    kwln::set_render_states({{14, 0}, {6, 0}, {8, 0}, {9, 2}, {12, 1}, {1, 0}});
    // The mask goes on after the states and comes off right after the fill, so that no later draw
    // runs under it.
    mdlEffectEmitMaskedTagPair();
    effMiscDrawScreenColor(0, 0, 0, 255, 0);
    qzgl_mdleffect_frame_mask(0);
  }
  return 0;
}
GuestAddress mdlEffectUpdateAttachTask(KwlnTask*) { return draw_in_camera(1), 0; }
// Layers 2 and 5 go straight to the layer draw, with no begin and end update around them.
GuestAddress mdlEffectUpdate3dTask(KwlnTask*) { return mdlEffectDrawLayer(2), 0; }
GuestAddress mdlEffectUpdateFrontTask(KwlnTask*) { return draw_in_camera(3), 0; }
GuestAddress mdlEffectUpdateCustomTask(KwlnTask*) {
  if (!at<uint32_t>(kEffCustomFlag)) return 0;
  if (SgFrame* cam = camera_frame()) {
    // A copy by value, because the next call overwrites the matrix in the frame. The swap lasts
    // only for layer 4; the layers after it need the camera's own matrix back.
    const SgMatrix saved = cam->modelling;
    qzsg_func_003e9cb0(cam, qz_guest_ptr<SgMatrix>(kEffCustomMatrix), 0);
    draw_in_camera(4);
    // The saved matrix goes back through the engine scratch stack, as engine calls take it.
    efftree::Scratch block(sizeof(SgMatrix));
    if (float* m = block.floats()) {
      std::memcpy(m, &saved, sizeof saved);
      qzsg_func_003e9cb0(cam, reinterpret_cast<SgMatrix*>(m), 0);
    }
  }
  // Cleared even when there was no camera frame, so an old request does not draw in a later frame.
  at<uint32_t>(kEffCustomFlag) = 0;
  return 0;
}
GuestAddress mdlEffectUpdate2dTask(KwlnTask*) { return mdlEffectDrawLayer(5), 0; }
GuestAddress mdlEffectUpdateBustupTask(KwlnTask*) { return draw_in_camera(6), 0; }
GuestAddress mdlEffectUpdateFadeTask(KwlnTask*) { return draw_in_camera(7), 0; }

KwlnTask* mdlEffectCreateCrossfadeTask() {
  // Zeroed work holds no camera and no raster, so nothing is taken for an existing copy. If the
  // allocation fails the task is still made with null work, which its update and
  // mdlEffectStartCrossfade both test for.
  void* work = sg_malloc(16, kSgHintEngine);
  if (work) std::memset(work, 0, 16);
  // mdlEffectStartCrossfade finds the task by this name, so the two strings must stay the same.
  return kwlnTaskCreate(nullptr, "effect_crossfade", 4185, mdlEffectUpdateCrossfadeTask, nullptr, work);
}

void mdlEffectInit() {
  effQueueClearAll();
  // The pack is read in full before the first texture and kept until the loop is done. If the
  // request gives null, the textures are still tried one by one.
  HCdvdRequest* pack = H_Cdvd_Request("effect/effpack.bin", 1);
  if (pack) H_Cdvd_ReadSync(pack);
  for (uint32_t n = 1; n <= kEffTextureCount; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "effect/be_%04u.tmx", n);
    auto* texture = static_cast<SgTexture*>(effReadTexture(name));
    // Departure: a texture that cannot be read leaves its entry 0 and is named once, instead of
    // its filter word being written at guest 0 + 80.
    if (!texture) {
      at<GuestAddress>(kEffTextureTable + 4 * (n - 1)) = 0;
      std::fprintf(stderr, "qzpc: effect texture %s could not be read\n", name);
      continue;
    }
    // File numbers start at 1 and table entries at 0: be_0001 goes to offset 0 and be_0022 to
    // offset 84.
    at<GuestAddress>(kEffTextureTable + 4 * (n - 1)) = qz_h2g(texture);
    // These two lines replace the low two bytes and keep the upper half: 0x00053306 would become
    // 0x00051102.
    texture->filterAddressing = (texture->filterAddressing & ~0xFFu) | 2;
    texture->filterAddressing = (texture->filterAddressing & ~0xFF00u) | 0x1100;
  }
  if (pack) H_Cdvd_Destroy(pack);
  // The fixed seed starts the shared generator at the same point on every boot.
  effMiscRandInit(qz_guest_ptr<EffRandState>(kEffRandGlobalState), 0x12345678);

  // The default light set.
  at<uint32_t>(kEffLightPending) = 1;
  const float grey[4] = {0.6f, 0.6f, 0.6f, 1.0f};
  std::memcpy(qz_g2h(kEffLightAmbient), grey, 16);
  std::memcpy(qz_g2h(kEffLightDirectional), grey, 16);
  const float x = 0.112f, y = 0.823f, z = -0.195f, w = 0.517f;
  // x, y, z, w form a quaternion. Its squared length is about 0.995, not 1, so the 2 of the usual
  // conversion is divided by it; with a plain 2 the axes would not come out at unit length.
  const float s = qzpc_ee_div(2.0f, fadd(fadd(fadd(x * x, y * y), z * z), w * w));
  SgMatrix& m = at<SgMatrix>(kEffLightMatrix);
  m.right = {fsub(1.0f, s * fadd(y * y, z * z)), s * fadd(x * y, w * z), s * fsub(x * z, w * y)};
  m.flags = 3;
  m.up = {s * fsub(x * y, w * z), fsub(1.0f, s * fadd(x * x, z * z)), s * fadd(y * z, w * x)};
  m.pad1 = 0;
  // With the numbers above, at comes to about (0.811, -0.439, -0.386), which can serve as a check
  // after a change to the quaternion.
  m.at = {s * fadd(x * z, w * y), s * fsub(y * z, w * x), fsub(1.0f, s * fadd(x * x, y * y))};
  m.pad2 = 0;
  m.pos = {0.0f, 0.0f, 0.0f};
  m.pad3 = 0;
  at<uint32_t>(kEffCustomFlag) = 0;
  SgMatrix& c = at<SgMatrix>(kEffCustomMatrix);
  // The custom matrix starts as the identity, but with its flag at 0 layer 4 stays undrawn until
  // FUN_00321320 supplies a matrix.
  std::memset(&c, 0, sizeof c);
  c.right.x = c.up.y = c.at.z = 1.0f;
  c.flags |= 0x20003;

  mdlEffectCacheDisplayRaster();
  FUN_00347d00();

  mdlEffectCreateCrossfadeTask();
  KwlnTask* program = kwlnTaskCreate(nullptr, "effect_program", 1034, mdlEffectUpdateProgramTask, nullptr, nullptr);
  // The layer tasks take the program task as their first argument. Their numbers rise with the
  // layers from 0 to 7, and the crossfade's 4185 falls between effect_front and effect_custom; a
  // new layer needs a number that fits this order.
  kwlnTaskCreate(program, "effect_back", 2083, mdlEffectUpdateBackTask, nullptr, nullptr);
  kwlnTaskCreate(program, "effect_attach", 2095, mdlEffectUpdateAttachTask, nullptr, nullptr);
  kwlnTaskCreate(program, "effect_3d", 3133, mdlEffectUpdate3dTask, nullptr, nullptr);
  kwlnTaskCreate(program, "effect_front", 4182, mdlEffectUpdateFrontTask, nullptr, nullptr);
  kwlnTaskCreate(program, "effect_custom", 4186, mdlEffectUpdateCustomTask, nullptr, nullptr);
  kwlnTaskCreate(program, "effect_2d", 5266, mdlEffectUpdate2dTask, nullptr, nullptr);
  kwlnTaskCreate(program, "effect_bustup", 6321, mdlEffectUpdateBustupTask, nullptr, nullptr);
  kwlnTaskCreate(program, "effect_fade", 7380, mdlEffectUpdateFadeTask, nullptr, nullptr);
}
