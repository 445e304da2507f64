// The Semblan evolution scene: preparation (model viewer, archive and card texture requests), the
// start (camera, card, first effect), the per-frame loading check and step table with the card's
// fade and turn, drawing, the closing fade and the shutdown that frees the evolution block.
#include "Main/Battle/Result/brp_birth.h"

#include "Event/Fcl/ps_model.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Social/card_scene.h"
#include "Main/Social/sfl_res.h"
#include "Main/dat.h"
#include "Text/text.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kSource = "src/Main/Battle/Result/brp_birth";
// The assertion lines are not known for this unit: every report carries line 0.
constexpr int kLine = 0;

// These adapters exist because the call table takes untyped pointers and plain integers while the
// engine functions take their own types; each one casts or converts and passes the call straight
// on.
void* main_camera() { return kwlnGetMainCamera(); }
void* frame_translate(void* frame, const void* v, int32_t combine) {
  return qzsg_SgFrameTranslate(static_cast<SgFrame*>(frame), static_cast<const SgV3d*>(v), combine);
}
void* quat_rotate(void* q, const void* axis, float angle, int32_t combine) {
  return qzsg_SgtQuatRotate(static_cast<SgtQuat*>(q), static_cast<const SgV3d*>(axis), angle, combine);
}
int task_destroy(KwlnTask* task) { return kwlnTaskDestroyWithHierarchy(task) ? 1 : 0; }
void fade_type(int16_t type) { H_Fade_SetType(type); }
void viewer_semblan(KwlnTask* viewer, int32_t id) { psModelSetSemblan(viewer, id); }
void viewer_option(KwlnTask* viewer, int32_t option) { FUN_003cde00(viewer, option); }

// Filled by position, so the order must match the members of BrpBirthCalls exactly. Neighbours
// such as fade_out and fade_in share a signature, and swapping them would still compile.
const BrpBirthCalls kOwn = {
    gcResRequestSemblanCardTexture, gcResRequestSuitCardTexture, gcResHasPendingRequests, gcResUpdate,
    func_0021a1b0, gc_res_make_common_rasters, sfl_res_load_ground_rasters, sflResUpdate, sflResShutdown, sflGroundUpdate,
    sflGroundDraw, sflGroundShutdown, sflGround0023d240,
    sflDataSetupLayoutPanel, sflDataSetupFramePanel, func_0020c590, func_0020c5f0, func_0020cd50,
    func_0020ac90, func_0020ac80, pscModelDraw, pscPanelSetColor,
    psModelCreateTask, viewer_semblan, func_003cdc80, viewer_option, task_destroy,
    FUN_0034fcd0, FUN_0034fcf0, FUN_0034fd30, FUN_0034ff70, func_0034fd70, mdlEffectSetChildPositionVec,
    mdlEffectSetPackedColor,
    main_camera, qzsg_SgCameraSetNearClipPlane, qzsg_SgCameraSetFarClipPlane, qzsg_SgFrameRotate,
    frame_translate, quat_rotate,
    H_Fade_FadeOut, H_Fade_FadeIn, H_Fade_IsFadeOutDone, fade_type, sdkSndStartStream,
    H_Cdvd_Request, H_Cdvd_IsFileLoaded, H_Cdvd_ArchiveGetFile, H_Cdvd_Destroy,
    nmMesWindowOpenCurrent, nmMesWindowSetCurrentString, nmMesWindowRequestCurrentMessage,
    nmMesWindowUpdateCurrent, nmMesWindowCurrentOpenState, nmMesWindowCloseCurrent, fclDestroyMessage,
    datSemblanGetRow, datGetSemblanArrivalMessage,
};
// Not null at any time: it starts at kOwn, and brpBirthUseCalls() puts kOwn back when handed null.
// That is why the code below calls through it unchecked.
const BrpBirthCalls* sCalls = &kOwn;

// The scene's turn axis, the camera's translation and the card's rest values.
const SgV3d sBrpBirthTiltAxis = {0.0f, 1.0f, 0.0f};
const SgV3d sBrpBirthTranslation = {0.0f, 100.0f, 200.0f};
constexpr float kCardPosition[3] = {0.0f, 100.0f, 0.0f};
constexpr float kCardScale = 10.0f;
constexpr float kEffect1Position[3] = {0.0f, 100.0f, 0.0f};
constexpr float kEffect2Position[3] = {0.0f, 100.0f, -500.0f};
constexpr float kEffect3Position[3] = {0.0f, -60.0f, -50.0f};
constexpr float kEffect3Scale = 0.4f;

// Indexed by effect number, not by slot. The bits do not rise with the number (effect 0 is 0x40,
// effect 2 is 0x10), so go through this table rather than shifting.
constexpr uint32_t kEffectBit[4] = {kBrpBirthEffect0, kBrpBirthEffect1, kBrpBirthEffect2, kBrpBirthEffect3};

// The scene pointer is read anew from the guest word on each call, so nothing here holds a stale
// one after the shutdown clears it. With no scene bound it reports and returns null, and the
// callers then do nothing.
BrpBirthWork* bound() {
  const GuestAddress g = qz_guest_read32(kBirthWorkWord);
  if (!g) {
    Q_Assert(kSource, kLine);
    return nullptr;
  }
  return qz_guest_ptr<BrpBirthWork>(g);
}
// Reads through the bind word without testing it, so call this only once bound() has returned a
// record. Null means that no viewer task was made.
KwlnTask* viewer_of() {
  const GuestAddress t = qz_guest_read32(qz_guest_read32(kBirthWorkWord) + birth_work::kModelTask);
  return t ? qz_guest_ptr<KwlnTask>(t) : nullptr;
}
void* effect(BrpBirthWork* w, int n) {
  const GuestAddress e = w->effects[kBrpBirthSlotOfEffect[n]];
  return e ? qz_g2h(e) : nullptr;
}
// The effect bit is set even when no tree came back, so a set bit does not promise a tree. Users
// must also test effect() for null, as the drawing and colouring do.
void create_effect(BrpBirthWork* w, int n) {
  const GuestAddress file = brpRes0024bf20(n);
  void* tree = sCalls->effect_create(file ? qz_g2h(file) : nullptr);
  w->effects[kBrpBirthSlotOfEffect[n]] = tree ? qz_h2g(tree) : 0;
  w->flags |= kEffectBit[n];
}
// Does nothing when the bit is clear, so step 8 and the shutdown can both call it for the same
// effect without destroying a tree twice.
void destroy_effect(BrpBirthWork* w, int n) {
  if (!(w->flags & kEffectBit[n])) return;
  if (void* tree = effect(w, n)) sCalls->effect_destroy(tree);
  w->effects[kBrpBirthSlotOfEffect[n]] = 0;
  w->flags &= ~kEffectBit[n];
}
void colour_effect(BrpBirthWork* w, int n, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const uint8_t rgba[4] = {r, g, b, a};
  if (void* tree = effect(w, n)) sCalls->effect_colour(tree, rgba);
}
void cue(int32_t number) { sCalls->cue(1, 0, 8, number); }

// The loading check of one frame (flags bit 1).
void check_loading(BrpBirthWork* w) {
  // Only a Semblan scene has a viewer to wait for. Any nonzero answer from viewer_idle keeps the
  // scene loading, and the card check below is not reached until the viewer has passed once; after
  // that it is not asked again.
  if (w->kind != kBrpBirthItem && !(w->flags & kBrpBirthViewerPassed)) {
    if (sCalls->viewer_idle(viewer_of())) return;
    w->flags |= kBrpBirthViewerPassed;
  }
  if (!sCalls->card_textures_pending()) w->flags |= kBrpBirthCardReady;
  // An item scene leaves the viewer bit out of the mask, since that bit is not set for it and
  // loading would otherwise go on for ever. The archive must also have arrived before the loading
  // flag drops.
  const uint32_t ready = w->kind == kBrpBirthItem ? kBrpBirthCardReady : kBrpBirthCardReady | kBrpBirthViewerPassed;
  if ((w->flags & ready) == ready && !brpRes0024bed0()) w->flags &= ~kBrpBirthLoading;
}

// One frame of the step table; c is the step counter.
void run_step(BrpBirthWork* w) {
  // A reference, so each change lands in the record, where card_visibility() and card_angle() read
  // it afterwards. A step that counts to n takes n + 1 calls: step 2 raises c from 0 to 30 in
  // thirty calls and moves on in the thirty-first.
  int32_t& c = w->counter;
  switch (w->step) {
    case 1:
      if (sCalls->fade_out_done()) c = 0, w->step = 2;
      break;
    case 2:
      if (c < 30) ++c;
      else c = 0, w->step = 3;
      break;
    case 3:
      if (c < 40) {
        ++c;
      } else {
        cue(5);
        c = 0, w->step = 4;
      }
      break;
    case 4:
      if (c < 20) {
        ++c;
        // Choice: the fading alpha is worked in integers with the counter after its rise.
        colour_effect(w, 0, 255, 0, 0, static_cast<uint8_t>(255 - 255 * c / 20));
      } else {
        // The two kinds part here. An item scene is done once effect 1 is up: it clears the
        // playing flag and rests in step 7 with the card still showing. A Semblan scene goes on to
        // step 5 with the flag still set.
        if (w->kind == kBrpBirthItem) {
          create_effect(w, 1);
          if (void* tree = effect(w, 1)) sCalls->effect_position(tree, kEffect1Position);
          cue(6);
          w->flags &= ~kBrpBirthPlaying;
          w->step = 7;
        } else {
          c = 0, w->step = 5;
        }
        // Runs for both kinds on the way out and leaves effect 0 fully transparent; the tree
        // itself stays until step 8 or the shutdown.
        colour_effect(w, 0, 0, 0, 0, 0);
      }
      break;
    case 5:
      if (c < 30) {
        ++c;
      } else {
        if (w->flags & kBrpBirthEffect2) Q_Assert(kSource, kLine);
        create_effect(w, 2);
        if (void* tree = effect(w, 2)) sCalls->effect_position(tree, kEffect2Position);
        cue(6);
        c = 0, w->step = 6;
      }
      break;
    case 6:
      // Tested before the counter rises, so this happens on one call only: c enters as 30 and
      // leaves as 31. The card is half faded by then, and the viewer option and effect 3 come in
      // over the second half of the fade.
      if (c == 30) {
        sCalls->viewer_option(viewer_of(), 1);
        if (w->flags & kBrpBirthEffect3) Q_Assert(kSource, kLine);
        create_effect(w, 3);
        if (void* tree = effect(w, 3)) sCalls->effect_position(tree, kEffect3Position);
      }
      if (c < 60) {
        ++c;
      } else {
        c = 0;
        // The message file is requested only now, and step 10 waits until it is no longer pending
        // before opening the window with its copy.
        func_0024bf80();
        w->step = 10;
      }
      break;
    case 8:
      // The effects go only once the fade-out has finished, so they do not vanish in view. Step 0
      // then stops both the frame work and the drawing.
      if (sCalls->fade_out_done()) {
        for (int n : {2, 3, 1, 0}) destroy_effect(w, n);
        w->flags &= ~kBrpBirthPlaying;
        w->step = 0;
      }
      break;
    case 10:
      if (!brpRes0024c040()) {
        const GuestAddress file = brpRes0024c090();
        sCalls->mes_open(file ? qz_g2h(file) : nullptr);
        const int32_t id = static_cast<int32_t>(w->semblanId);
        sCalls->mes_string(1, sCalls->semblan_name(id));
        sCalls->mes_request(sCalls->arrival_message(id));
        w->step = 11;
      }
      break;
    case 11:
      sCalls->mes_update(1);
      // State 0 is taken as the window having closed. Only then are the window and its message
      // released and the playing flag cleared, which ends the wait of the growth sequence.
      if (sCalls->mes_state() == 0) {
        sCalls->mes_close(1);
        sCalls->mes_destroy();
        w->step = 7;
        w->flags &= ~kBrpBirthPlaying;
      }
      break;
    default:  // 7, 9: waiting for the growth sequence
      break;
  }
}

// The card's visibility v of the step after it has run.
float card_visibility(const BrpBirthWork* w) {
  // The counter is the one left by run_step(), so the values join up across steps: step 3 rises to
  // 40/40 = 1, steps 4 and 5 hold 1, and step 6 falls from 1 through 0.5 at c = 30 to 0 at c = 60.
  const float c = static_cast<float>(w->counter);
  switch (w->step) {
    case 3: return qzpc_ee_div(c, 40.0f);
    case 4:
    case 5: return 1.0f;
    case 6: return qzpc_ee_sub(1.0f, qzpc_ee_div(c, 60.0f));
    case 7:
    case 8: return w->kind == kBrpBirthItem ? 1.0f : 0.0f;
    default: return 0.0f;
  }
}
float card_angle(const BrpBirthWork* w) {
  if (w->step >= 1 && w->step <= 3) return 180.0f;
  // Turns the card from 180 degrees to 0 over twenty frames: c = 5 gives 135, c = 10 gives 90, c =
  // 20 gives 0. Step 5 then holds 0, so there is no jump.
  if (w->step == 4) return qzpc_ee_sub(1.0f, qzpc_ee_div(static_cast<float>(w->counter), 20.0f)) * 180.0f;
  return 0.0f;
}

}  // namespace

const char sBrpBirthArchivePath[] = "battle/result/brp_birth.bin";
const char sBrpCombineMessagePath[] = "facility/msg/msg_combine.bmd";

const BrpBirthCalls& brp_birth_default_calls() { return kOwn; }
void brpBirthUseCalls(const BrpBirthCalls* calls) { sCalls = calls ? calls : &kOwn; }
const BrpBirthCalls& brp_birth_current_calls() { return *sCalls; }
// Unlike bound(), this does not report a missing scene, so it suits callers that only want to know
// whether there is one.
BrpBirthWork* brpBirthGetWork() {
  const GuestAddress g = qz_guest_read32(kBirthWorkWord);
  return g ? qz_guest_ptr<BrpBirthWork>(g) : nullptr;
}

void func_0024ab10(int32_t semblanId) {
  BrpBirthWork* w = bound();
  if (!w) return;
  w->semblanId = static_cast<uint32_t>(semblanId);
  KwlnTask* viewer = sCalls->viewer_create(nullptr, 0);
  // Stored by its offset in the evolution block, the same offset viewer_of() reads; zero stands
  // for no viewer.
  qz_guest_write32(qz_h2g(w) + birth_work::kModelTask, viewer ? qz_h2g(viewer) : 0);
  w->flags |= kBrpBirthViewer;
  sCalls->viewer_semblan(viewer, semblanId);
  brpResRequestBirthArchive();
  sCalls->semblan_card_texture(semblanId);
  w->kind = kBrpBirthSemblan;
  // Raised along with the requests, since check_loading() takes nothing pending as finished; with
  // the flag up and no requests made, the scene would count as loaded at once.
  w->flags |= kBrpBirthLoading;
}
QZ_NATIVE(0x24AB10, func_0024ab10, "vi");

void brpBirth0024abd0() {
  BrpBirthWork* w = bound();
  if (!w) return;
  brpResRequestBirthArchive();
  sCalls->suit_card_texture(kBrpBirthItemSuit, kBrpBirthItemRank);
  w->kind = kBrpBirthItem;
  w->flags |= kBrpBirthLoading;
}
QZ_NATIVE(0x24ABD0, brpBirth0024abd0, "v");

int32_t brpBirth0024ac40() {
  const BrpBirthWork* w = bound();
  return w ? static_cast<int32_t>((w->flags >> 1) & 1) : 0;
}
QZ_NATIVE(0x24AC40, brpBirth0024ac40, "i");

// Call this after brpBirth0024ac40() has gone back to 0: effect 0 is built here from an archive
// file, and the card set up here needs its texture to be drawn.
void func_0024a870() {
  BrpBirthWork* w = bound();
  if (!w) return;
  if (void* camera = sCalls->main_camera()) {
    sCalls->near_clip(camera, 100.0f);
    sCalls->far_clip(camera, 1000.0f);
    const GuestAddress frame = static_cast<SgCamera*>(camera)->frame;
    // Mend: a camera without a frame has nothing to turn.
    if (frame) {
      // The rotation replaces whatever the frame held, so it has to come first; done second, it
      // would wipe out the translation. The translation is applied after the turn and is therefore
      // not turned itself.
      sCalls->frame_rotate(qz_g2h(frame), &sBrpBirthTiltAxis, 180.0f, CombineReplace);
      sCalls->frame_translate(qz_g2h(frame), &sBrpBirthTranslation, CombinePostConcat);
    }
  }
  // The kind must match the preparation that ran, because the card face set here relies on the
  // texture requested there: the suit card for an item, the Semblan's card otherwise.
  if (w->kind == kBrpBirthItem) {
    sCalls->frame_panel(&w->card);
    sCalls->card_suit(&w->card, kBrpBirthItemSuit, kBrpBirthItemRank);
  } else {
    sCalls->layout_panel(&w->card);
    sCalls->card_value(&w->card, static_cast<int32_t>(w->semblanId));
  }
  sCalls->attach_panel(&w->card, &w->panel);
  w->card.rotation[0] = w->card.rotation[1] = w->card.rotation[2] = 0.0f;
  w->card.rotation[3] = 1.0f;
  for (int i = 0; i < 3; ++i) w->card.position[i] = kCardPosition[i], w->card.scale[i] = kCardScale;
  sCalls->fade_in();
  sCalls->ground_reset_particles();
  create_effect(w, 0);
  colour_effect(w, 0, 255, 255, 255, 255);
  w->flags |= kBrpBirthPlaying;
  // The counter is not reset here. Step 1 does not read it and zeroes it on leaving.
  w->step = 1;
}
QZ_NATIVE(0x24A870, func_0024a870, "v");

void func_0024adf0() {
  BrpBirthWork* w = bound();
  if (!w) return;
  // The loaders run before the step test because loading takes place while the step is still 0;
  // returning earlier would leave the requests unserved and the loading flag set.
  func_0024bb30();
  sCalls->card_resources_update();
  sCalls->card_textures_update();
  if (w->flags & kBrpBirthLoading) check_loading(w);
  if (w->step == 0) return;
  sCalls->ground_update();
  run_step(w);
  // Taken after run_step(), so the alpha and the angle below belong to the new step and counter.
  // In step 3 with c = 40 the visibility is 1 and the alpha 255.
  const uint8_t rgba[4] = {255, 255, 255, static_cast<uint8_t>(qzpc_ee_ftoi(255.0f * card_visibility(w)))};
  sCalls->card_colour(&w->card, rgba);
  sCalls->quat_rotate(w->card.rotation, &sBrpBirthTiltAxis, card_angle(w), CombineReplace);
  if (w->flags & kBrpBirthViewer) sCalls->viewer_semblan(viewer_of(), static_cast<int32_t>(w->semblanId));
}
QZ_NATIVE(0x24ADF0, func_0024adf0, "v");

void func_0024b8a0() {
  BrpBirthWork* w = bound();
  if (!w || w->step == 0) return;
  sCalls->ground_draw();
  if (w->flags & kBrpBirthCardReady) {
    sCalls->build_mesh(&w->card);
    sCalls->draw_card(&w->card);
  }
  // The effects are stepped here and not in func_0024adf0(), so they advance once per draw call;
  // drawing twice in a frame would step them twice.
  for (int n : {2, 3, 1, 0}) {
    if (!(w->flags & kEffectBit[n])) continue;
    void* tree = effect(w, n);
    if (!tree) continue;
    if (n == 3) sCalls->effect_scale(tree, kEffect3Scale);
    sCalls->effect_step(tree);
    sCalls->effect_queue(tree, kBrpBirthEffectLayer);
  }
}
QZ_NATIVE(0x24B8A0, func_0024b8a0, "v");

int32_t brpBirth0024b9e0() {
  const BrpBirthWork* w = bound();
  // The playing flag is bit 0, so the mask alone yields 0 or 1.
  return w ? static_cast<int32_t>(w->flags & kBrpBirthPlaying) : 0;
}
QZ_NATIVE(0x24B9E0, brpBirth0024b9e0, "i");

void brpBirth0024aa90() {
  BrpBirthWork* w = bound();
  if (!w) return;
  sCalls->fade_out();
  sCalls->fade_type(2);
  sCalls->fade_in();
  // Raised again because the scene cleared it on reaching step 7; the growth sequence can then
  // wait on the same flag until step 8 clears it.
  w->flags |= kBrpBirthPlaying;
  w->step = 8;
}
QZ_NATIVE(0x24AA90, brpBirth0024aa90, "v");

void func_0024ac90() {
  BrpBirthWork* w = bound();
  if (!w) return;
  if (w->flags & kBrpBirthLoading) Q_Assert(kSource, kLine);
  sCalls->ground_shutdown();
  sCalls->card_resources_shutdown();
  // Must come before the block is freed, since the resources record it works on lies inside that
  // block.
  func_0024ba50();
  sCalls->card_textures_release();
  for (int n : {2, 1, 0, 3}) destroy_effect(w, n);
  if (w->flags & kBrpBirthViewerPassed) {
    // The viewer is found through the bind word and the block, so this too has to precede the free
    // and the clearing of the word.
    if (KwlnTask* viewer = viewer_of()) sCalls->task_destroy(viewer);
  }
  if (w->flags & kBrpBirthCardReady) sCalls->release_panel(&w->card);
  sg_free(w);
  // Without this, bound() and brpBirthGetWork() would go on handing out the freed block.
  qz_guest_write32(kBirthWorkWord, 0);
}
QZ_NATIVE(0x24AC90, func_0024ac90, "v");
