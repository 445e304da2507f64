// The arcana card effect's tasks: "Card Effect" loads and owns everything, "CardEff" plays the
// presentation one state a frame, and the destroy function releases what was made, including
// decodes still in flight.
#include "Event/evt_card_effect.h"

#include <cstdio>

#include "Camp/camp_menu.h"
#include "Event/evt_light.h"
#include "Event/evt_message_window.h"
#include "Event/mt_misc.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_model.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_snd.h"
#include "Kernel/hsfd_async.h"
#include "Main/g_data_comu.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

// Runs two step machines over one zeroed work block. The loader waits for the archive, looks up
// the message and effect files, fills the window arguments, then starts the presentation and polls
// until that task is gone. The presentation advances through present(), whose state numbers are
// labels rather than an order and whose route depends on the kind of change. Fades, turns and
// waits live in the work, which the draw task also receives. Model and music state saved by the
// loader is put back in the last states.
constexpr const char* kArchive = "event/sys/cardeff.pak";
constexpr const char* kCardMessages = "event/sys/cardeff.bmd";
constexpr const char* kArcanaMessages = "event/sys/arcana.bmd";
constexpr const char* kBack = "event/sys/arc_back.tmx";
constexpr const char* kFaceFormat = "event/sys/arc_c%03d.tmx";
// The index is the effect slot given to place(). Slots 0 and 2 name the same file but stay
// separate entries, so each slot keeps its own resource id in effectRes.
constexpr const char* kEffectFiles[kCardEffectSlots] = {
    "event/sys/CMY01_02.EPL", "event/sys/CMY02_01.EPL", "event/sys/CMY01_02.EPL", "event/sys/CMY04_06.EPL",
    "event/sys/CMY05_05.EPL", "event/sys/FLASH.EPL",    "event/sys/CMY06_01.EPL",
};
constexpr int32_t kGlowSlot = 6;
constexpr uint32_t kAllocHint = 0x40000;
// A task function returns this to be run again next frame, and kKwlnTaskEnd to finish.
constexpr GuestAddress kStay = 0;

float model_speed(GuestAddress model) { return model ? qz_guest_ptr<MdlModel>(model)->slots[0].speed : 0.0f; }
const SgMatrix* camera_matrix() {
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  return camera && camera->frame ? qzsg_SgFrameGetLTM(qz_g2h(camera->frame)) : nullptr;
}
GuestAddress decode(const char* name, const char* source, int32_t line) {
  return hsfdAsyncRequest(kHsfdAsyncReadTexture, name, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                          source, line);
}
GuestAddress take_decode(GuestAddress request, int32_t* status) { return hsfdAsyncTakeResult(request, status, nullptr); }

// Filled by position, so the order must match the fields of EvtCardEffectCalls. The compiler
// catches a swap only where the signatures differ: window close, update and reset share one, and
// exchanging them would still build.
const EvtCardEffectCalls kOwn = {
    H_Cdvd_Request,
    H_Cdvd_IsFileLoaded,
    H_Cdvd_Destroy,
    H_Cdvd_CacheFindFile,
    decode,
    take_decode,
    qzsg_SgTextureDestroy,
    h_campSemblanCreateDispCtlFreeTask,
    evtMessageWindowOpenType0,
    evtMessageWindowOpenType1,
    evtMessageWindowClose,
    evtMessageWindowIsOpen,
    evtMessageWindowRequest,
    evtMessageWindowUpdate,
    evtMessageWindowIsDone,
    evtMessageWindowReset,
    evtMessageWindowSetNumberArg,
    evtMessageWindowSetLinkTitleArg,
    evtMessageWindowSetLinkArcanaNameArg,
    FUN_0039f120,
    evtMessageWindowSetUltimateSemblanNameArg,
    datGetSocialLinkLevel,
    datGetSocialLinkArcana,
    func_001099a0,
    mtMiscPlayCue,
    H_Snd_StopBgm,
    sdkSndStartStream,
    mtMiscPlayEventAdx,
    FUN_00398390,
    FUN_003983a0,
    model_speed,
    mdlAnimSetSpeed,
    MT_Scene_CreateResType06,
    MT_Scene_DestroyRes,
    MT_Scene_IsResEnabled,
    MT_Scene_SetResEnabled,
    MT_Scene_SetResEnabledById,
    MT_Scene_SetResActiveById,
    MT_Scene_SetResPlacement,
    MT_Scene_MatrixToPlacement,
    camera_matrix,
    mdlGetHelperPosition,
    mdlGetMatrix,
    mdlEffectGetPackedColor,
    mdlEffectSetPackedColor,
    jqws_active,
    evtDrawRect2D,
    evtDrawTexturedRect2D,
    evtDrawTexturedQuad2D,
};
const EvtCardEffectCalls* sCalls = &kOwn;
const EvtCardEffectCalls& calls() { return *sCalls; }

CardEffectWork* work_of(const KwlnTask* task) {
  return task ? static_cast<CardEffectWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
template <class T>
T* host(GuestAddress a) {
  // Address 0 and the null pointer stand for each other in both directions, so an empty field in
  // the work is never turned into a pointer to guest address 0.
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
GuestAddress guest(const void* p) { return p ? qz_h2g(p) : 0; }

int32_t rank_of(const CardEffectWork* w) { return static_cast<int8_t>(calls().link_rank(w->link)); }
bool formed_or_raised(const CardEffectWork* w) { return w->kind == kCardFormed || w->kind == kCardRankUp; }

void wait(CardEffectWork* w, int32_t frames) { calls().wait_set(w->wait, frames); }
// Advances the counter as well as testing it, so call it once a frame; a second call in the same
// frame would shorten the wait.
bool elapsed(CardEffectWork* w) { return calls().wait_step(w->wait) != 0; }
void voice(int32_t clip, int32_t channel) { calls().voice(0, clip, channel); }
void place(CardEffectWork* w, int32_t slot) { FUN_003a05b0(w, slot); }

GuestAddress find(const char* path) {
  uint32_t size = 0;
  return guest(calls().find(path, &size));
}

// The glow behind the card follows the card: its alpha is half the card's.
void follow_glow(CardEffectWork* w) {
  // A resource id of 0 means the slot has not been placed yet. The colour is read first so that
  // only its alpha changes: a card alpha of 255 gives 127.
  if (!w->effectRes[kGlowSlot]) return;
  SceneRes* r = MT_Scene_GetRes(w->effectRes[kGlowSlot]);
  void* tree = r ? res_object(r, scene_res::kEffectTree) : nullptr;
  if (!tree) return;
  uint8_t rgba[4];
  calls().get_colour(tree, rgba);
  rgba[3] = static_cast<uint8_t>(w->cardAlpha / 2);
  calls().set_colour(tree, rgba);
}

// Undoes the freeze from the saved array. Models recorded as disabled are disabled again, those
// recorded as enabled get no enable call, and slot 0 gets its old speed back.
void restore_models(CardEffectWork* w) {
  auto* saved = host<CardSavedModel>(w->savedModels);
  for (int32_t i = 0; saved && i < w->savedModelCount; ++i) {
    if (!saved[i].enabled) calls().set_enabled(host<SceneRes>(saved[i].resource), 0);
    // Mend: a model resource without a model has no speed to give back.
    if (saved[i].model) calls().set_speed(qz_g2h(saved[i].model), 0, saved[i].speed);
  }
}

// One state of "CardEff"; false on the state that ends the task.
bool present(KwlnTask* task, CardEffectWork* w) {
  // After the shared opening, a formed card goes 14, 15, 16, 17, 19, while the other kinds go from
  // 14 straight to 19. State 20 then splits them: formed, raised and reversed cards fade through
  // 26 and 27, a broken one through 23 to 25, and all meet at 32. Note that 13 comes before 12,
  // and 30 and 31 after 33.
  const EvtCardEffectCalls& c = calls();
  switch (w->presentationState) {
    case 0:
      // The draw task borrows the work and gets no destroy function, since the block belongs to
      // "Card Effect".
      kwlnTaskCreate(task, "CardEff DrawProc", kCardDrawPriority, evtMessageUpdateCardEffDrawProcTask, nullptr, w);
      w->presentationState = 1;
      break;
    case 1:
      w->backRequest = guest(c.request(kBack, 0));
      w->presentationState = 2;
      break;
    case 2:
      if (cdvd::loaded_or_stop(host<HCdvdRequest>(w->backRequest), c.is_loaded(host<HCdvdRequest>(w->backRequest)))) {
        // The decode is asked for by path, so it has to wait until the file is loaded. The texture
        // count rises with it because the destroy function uses that count as its bound.
        w->pendingDecodes[0] = c.decode(kBack, __FILE__, __LINE__);
        w->textureCount = 1;
        w->presentationState = 3;
      }
      break;
    case 3: {
      char path[64];
      std::snprintf(path, sizeof path, kFaceFormat, static_cast<int8_t>(c.link_arcana(w->link)));
      w->faceRequest = guest(c.request(path, 0));
      w->presentationState = 4;
      break;
    }
    case 4:
      if (cdvd::loaded_or_stop(host<HCdvdRequest>(w->faceRequest), c.is_loaded(host<HCdvdRequest>(w->faceRequest)))) {
        char path[64];
        // The path is built again because the buffer from state 3 is gone by this frame. Arcana 7
        // gives event/sys/arc_c007.tmx.
        std::snprintf(path, sizeof path, kFaceFormat, static_cast<int8_t>(c.link_arcana(w->link)));
        w->pendingDecodes[1] = c.decode(path, __FILE__, __LINE__);
        w->textureCount = 2;
        w->presentationState = 5;
      }
      break;
    case 5:
      if (evtMessageCardTexturesReady(w)) {
        w->colour[0] = w->colour[1] = w->colour[2] = 0xFF;
        // Formed and raised cards play cue 46 at rank 10 and 86 at any other rank; reversed and
        // broken cards play 39. The first two also show message 0 before the screen dims, the
        // others skip to state 10.
        c.play_cue(formed_or_raised(w) ? (rank_of(w) == 10 ? 46 : 86) : 39);
        w->drawEnabled = 1;
        w->presentationState = formed_or_raised(w) ? 6 : 10;
      }
      break;
    case 6:
      c.window_request(w->windowA, 0, -1, -1);
      w->presentationState = 7;
      break;
    case 7:
      w->presentationState = 10;
      break;
    case 10:
      place(w, 5);
      c.sound_cue(1, 0, 2, 4);
      w->dim = 0;
      w->presentationState = 11;
      break;
    case 11:
      // Adds 4 a frame and passes 128 on the 33rd, when 132 is cut back to 128. While the window
      // is still busy this repeats each frame, so the scene models are frozen again every time.
      w->dim += 4;
      if (w->dim > 128) {
        w->dim = 128;
        evtMessageFreezeSceneModels();
        if (c.window_done(w->windowA)) {
          wait(w, 0);
          w->presentationState = 13;
        }
      }
      break;
    case 13:
      // A new card starts with its back showing and is flipped in states 15 and 16; the other
      // kinds start with the face.
      w->turn = w->kind == kCardFormed ? 0.0f : 180.0f;
      w->presentationState = 12;
      break;
    case 12:
      if (elapsed(w)) {
        voice(501, 4);
        place(w, 0);
        place(w, kGlowSlot);
        wait(w, 30);
        w->presentationState = 14;
      }
      break;
    case 14:
      // The wait is tested on every frame of the fade, so the step call must keep answering
      // nonzero after its limit. At 3 a frame the alpha reaches 255 on the 85th step and is
      // clamped from 258 on the 86th, which moves on.
      if (elapsed(w)) {
        w->cardAlpha += 3;
        if (w->cardAlpha >= 256) {
          w->cardAlpha = 255;
          // A raised card starts its pulse here; a formed one starts it in state 16, once the face
          // is fully turned.
          if (w->kind == kCardRankUp) w->pulseFrame = 1;
          if (w->kind == kCardFormed) voice(176, 3);
          w->presentationState = w->kind == kCardFormed ? 15 : 19;
        }
      }
      break;
    case 15:
      // The first half of the flip takes 12 frames at 8 degrees, with 96 cut to 90. Stopping at
      // exactly 90 makes the second half start at the edge where back changes to face; at 4
      // degrees it takes 23 frames.
      w->turn = qzpc_ee_add(w->turn, 8.0f);
      if (w->turn > 90.0f) {
        w->turn = 90.0f;
        w->presentationState = 16;
      }
      break;
    case 16:
      w->turn = qzpc_ee_add(w->turn, 4.0f);
      if (w->turn >= 180.0f) {
        w->turn = 180.0f;
        place(w, 1);
        w->pulseFrame = 1;
        wait(w, 20);
        w->presentationState = 17;
      }
      break;
    case 17:
      if (elapsed(w)) w->presentationState = 19;
      break;
    case 19:
      // Steps the arcana messages in window B once a frame and stays here until they report their
      // end.
      if (FUN_003a0b50(w)) w->presentationState = 20;
      break;
    case 20:
      // No wait is set for formed, raised or broken cards here, so states 26 and 23 test the
      // counter as it was last left. The reversed route sets its own 30 frames.
      if (formed_or_raised(w)) {
        w->presentationState = 26;
      } else if (w->kind == kCardReversed) {
        voice(502, 3);
        w->presentationState = 21;
      } else if (w->kind == kCardBroken) {
        w->presentationState = 23;
      }
      break;
    case 21: {
      // Green and blue fall together while red stays. From 255 they reach 159 on frame 16, which
      // lets the rotation begin; it reaches 180 on frame 30. On frame 40 the value 15 becomes 14,
      // and later frames hold 14, so both conditions can be met together.
      int32_t green = w->colour[1] - 6;
      if (green <= 20) green = 14;
      w->colour[1] = w->colour[2] = static_cast<uint8_t>(green);
      if (green > 159) break;
      w->rotation = qzpc_ee_add(w->rotation, 12.0f);
      if (w->rotation > 180.0f) w->rotation = 180.0f;
      if (green == 14 && w->rotation >= 180.0f) {
        wait(w, 30);
        w->presentationState = 26;
      }
      break;
    }
    case 23:
      if (elapsed(w)) {
        voice(504, 3);
        place(w, 3);
        w->presentationState = 24;
      }
      break;
    case 24:
      // Runs 16, 32 and so on to 176, then 192 is clamped to 180 on the 12th frame.
      w->breakProgress += 16;
      if (w->breakProgress >= 180) {
        w->breakProgress = 180;
        w->presentationState = 25;
      }
      break;
    case 25:
      // From 255 the 63rd step leaves 3 and the 64th gives -1, clamped to 0 before follow_glow()
      // halves it.
      w->cardAlpha -= 4;
      if (w->cardAlpha < 0) {
        w->cardAlpha = 0;
        w->presentationState = 32;
      }
      break;
    case 26:
      if (elapsed(w)) {
        if (formed_or_raised(w)) {
          voice(501, 4);
          place(w, 2);
        }
        // Asks the pulse to finish its current cycle instead of cutting it off.
        w->pulseStop = 1;
        w->presentationState = 27;
      }
      break;
    case 27:
      w->cardAlpha -= 4;
      if (w->cardAlpha <= 0) {
        w->cardAlpha = 0;
        w->presentationState = formed_or_raised(w) ? 28 : 32;
      }
      break;
    case 28:
      evtMessageAttachSceneEffect(w, 4, w->protagonist);
      voice(3, 3);
      wait(w, 60);
      w->presentationState = 29;
      break;
    case 29:
      if (elapsed(w)) w->presentationState = 32;
      break;
    case 32: {
      static constexpr int32_t kClosing[4] = {2, 3, 5, 6};
      // The kind is unsigned, so a negative argument to the create function arrives as a large
      // value and also gets -1. Rank 10 replaces message 3 with 4.
      int32_t message = w->kind < 4 ? kClosing[w->kind] : -1;
      if (w->kind == kCardRankUp && rank_of(w) == 10) message = 4;
      // Mend: a kind outside 0 to 3 has no closing message; none is requested.
      if (message >= 0) c.window_request(w->windowA, message, -1, -1);
      w->presentationState = 33;
      break;
    }
    case 33:
      if (c.window_done(w->windowA)) w->presentationState = 30;
      break;
    case 30:
      w->presentationState = 31;
      break;
    case 31:
      // Falls by 2 a frame from 128 to 2, then jumps to 0 on the 64th frame. The models are
      // restored only then, when the overlay is gone.
      if (w->dim > 3) {
        w->dim -= 2;
      } else {
        w->dim = 0;
        restore_models(w);
        w->presentationState = 34;
      }
      break;
    case 34:
      wait(w, 5);
      w->presentationState = 35;
      break;
    case 35:
      if (elapsed(w)) {
        // The field is signed, so a stored 0xFFFF reads as -1 and would not equal 0xFFFF without
        // the cast.
        if (static_cast<uint16_t>(w->savedBgm) == 0xFFFF)
          c.stop_bgm();
        else
          c.play_cue(w->savedBgm);
        return false;
      }
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

const EvtCardEffectCalls& evtCardEffectOwnCalls() { return kOwn; }
const EvtCardEffectCalls& evtCardEffectCalls() { return *sCalls; }
void evtCardEffectUseCalls(const EvtCardEffectCalls* c) { sCalls = c ? c : &kOwn; }

// The zeroed block puts both machines in state 0. Once the task exists it owns the block, and its
// destroy function frees it; null is returned if either allocation fails.
KwlnTask* evtCardEffectCreateTask(KwlnTask* parent, int32_t link, int32_t kind, int32_t resourceId) {
  auto* w = static_cast<CardEffectWork*>(sg_calloc(1, sizeof(CardEffectWork), kAllocHint));
  if (!w) return nullptr;  // Mend: without its work there is no effect to play
  w->link = static_cast<int16_t>(link);
  w->kind = static_cast<uint32_t>(kind);
  w->protagonist = static_cast<uint16_t>(resourceId);
  KwlnTask* task = kwlnTaskCreate(parent, "Card Effect", kCardEffectPriority, evtCardEffectCreateEffTask,
                                  evtCardEffectDestroyTask, w);
  if (!task) sg_free(w);  // Mend: no task to own the work: give it back rather than lose it
  return task;
}
QZ_HOSTFN(evtCardEffectCreateTask, "ppiii");

// Loads in state 1, starts the child in 2, waits for it in 3 and ends in 4. Ending is what leads
// to the destroy function, so the work outlives the child that uses it.
GuestAddress evtCardEffectCreateEffTask(KwlnTask* task) {
  CardEffectWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;
  const EvtCardEffectCalls& c = calls();
  switch (w->loadState) {
    case 0:
      w->archiveRequest = guest(c.request(kArchive, 1));
      w->loadState = 1;
      break;
    case 1: {
      if (!cdvd::loaded_or_stop(host<HCdvdRequest>(w->archiveRequest),
                                c.is_loaded(host<HCdvdRequest>(w->archiveRequest))))
        break;
      w->messageFile = find(kCardMessages);
      c.window_open0(w->windowA, host<void>(w->messageFile));
      // Must be read before "CardEff" starts, because state 5 there plays a cue of its own.
      w->savedBgm = static_cast<int16_t>(c.bgm_state());
      c.arg_arcana_name(w->windowA, 0, w->link);
      c.arg_link_title(w->windowA, 2, w->link);
      const int32_t rank = rank_of(w);
      // Slot 4 takes the title of the current rank and slot 3 that of the one before. Rank 3 fills
      // them with 3 and 2, rank 1 fills slot 4 alone, and rank 0 neither.
      if (rank >= 1) {
        c.arg_rank_title(w->windowA, 4, w->link, rank);
        if (rank >= 2) c.arg_rank_title(w->windowA, 3, w->link, rank - 1);
      }
      c.arg_number(w->windowA, 5, rank);
      c.window_open1(w->windowB, host<void>(find(kArcanaMessages)));
      c.arg_arcana_name(w->windowB, 0, w->link);
      c.arg_ultimate(w->windowB, 1, w->link);
      for (int32_t s = 0; s < kCardEffectSlots; ++s) w->effectFiles[s] = find(kEffectFiles[s]);
      for (uint16_t& id : w->effectRes) id = 0;
      w->loadState = 2;
      break;
    }
    case 2:
      w->presentationTask =
          guest(kwlnTaskCreate(task, "CardEff", kCardEffectPriority, evtCardEffectUpdateEffTask, nullptr, w));
      // The speeds have to be saved before presentation state 11 freezes the models, or the frozen
      // values would be restored.
      evtMessageSaveSceneModelStates(w);
      w->loadState = 3;
      break;
    case 3:
      if (!kwlnTaskExists(host<KwlnTask>(w->presentationTask))) w->loadState = 4;
      break;
    default:
      return kKwlnTaskEnd;
  }
  return kStay;
}
QZ_HOSTFN(evtCardEffectCreateEffTask, "ip");

GuestAddress evtCardEffectUpdateEffTask(KwlnTask* task) {
  CardEffectWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;
  if (!present(task, w)) return kKwlnTaskEnd;
  // Runs after present() so the glow uses this frame's clamped alpha. The windows are updated last
  // and so see a message requested in the same frame.
  follow_glow(w);
  calls().window_update(w->windowA);
  calls().window_update(w->windowB);
  return kStay;
}
QZ_HOSTFN(evtCardEffectUpdateEffTask, "ip");

void evtCardEffectDestroyTask(KwlnTask* task) {
  CardEffectWork* w = work_of(task);
  if (!w) return;
  const EvtCardEffectCalls& c = calls();
  // Bounded by the count and tested for null, since the task can be destroyed before either
  // texture has been made.
  for (int32_t i = 0; i < w->textureCount && i < 2; ++i)
    if (w->textures[i]) c.texture_destroy(qz_g2h(w->textures[i]));
  for (uint16_t id : w->effectRes)
    if (id) c.destroy_res(id);
  if (w->archiveRequest) c.release(host<HCdvdRequest>(w->archiveRequest));
  // The order must match pendingDecodes: back first, then face. Each decode is paired with the
  // request of the same index.
  const GuestAddress requests[2] = {w->backRequest, w->faceRequest};
  for (int32_t i = 0; i < 2; ++i) {
    if (!requests[i]) continue;
    // The deferred release task owns the request from here: it is not released a second time.
    if (w->pendingDecodes[i])
      c.free_later(w->pendingDecodes[i], host<HCdvdRequest>(requests[i]));
    else
      c.release(host<HCdvdRequest>(requests[i]));
  }
  c.window_close(w->windowA);
  c.window_close(w->windowB);
  if (w->savedModels) sg_free(qz_g2h(w->savedModels));
  // Freed last, because every release above reads its handles from this block.
  sg_free(w);
}
QZ_HOSTFN(evtCardEffectDestroyTask, "vp");
