// Semblan effect 2 "H_SbnEfect2Draw" and its mark "H_sMark2SprDraw": loads the effect archive of
// the number of characters and their pictures, builds one frame-draw task per character over the
// archive's scripts, a cut-in player over the archive's cut-in and the mark's sprite set, and once
// started plays them under a deep blue layer that opens as an iris, ending itself after 81 frames.
#include "Presentation/sbn_efect2.h"

#include <cstring>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/hsfd_async.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "Presentation/presentation.h"
#include "Presentation/sbn_efect.h"
#include "Presentation/sbn_efect_work.h"
#include "Presentation/spr_set.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_texture.h"

namespace {

// Filled by position, so the order must match the members of SbnEfect2Services exactly. Several
// entries share a signature, and the compiler would not notice if two of those were swapped.
const SbnEfect2Services kOwn = {H_Cdvd_Request,
                                H_Cdvd_IsFileLoaded,
                                H_Cdvd_ArchiveGetFile,
                                H_Cdvd_CacheRemove,
                                H_Cdvd_Destroy,
                                hsfdAsyncRequest,
                                hsfdAsyncTakeResult,
                                qzsg_SgTextureDestroy,
                                func_00111380,
                                func_001114b0,
                                func_00111530,
                                uttmxCreateCutInDrawTask,
                                uttmxSetCutInColorOffset,
                                uttmxIsCutInLoaded,
                                uttmxStartCutIn,
                                uttmxAdvanceCutInFrame,
                                func_001105d0,
                                func_00112420,
                                H_Maestro_00111f30,
                                func_001124b0,
                                campD8MakeSprite,
                                campD8SetSprite,
                                campD8SubmitSprite,
                                func_00113a30,
                                func_00115350};
// Each call goes through s(), so a replaced table takes effect from the next call. Only the
// pointer is kept: a table handed in must live as long as it is in use.
const SbnEfect2Services* sServices = &kOwn;
const SbnEfect2Services& s() { return *sServices; }

constexpr const char* kEffectName = "H_SbnEfect2Draw";
constexpr const char* kMarkName = "H_sMark2SprDraw";
constexpr const char* kBackground = "battle/cutin/c71_c80_L_L_1/back00.tmx";
constexpr uint32_t kWorkHint = 0x40000;
constexpr uint8_t kClampBoth = 0x33;
// The low byte is left 0 for the alpha, which play and iris add with an OR.
constexpr uint32_t kBlue = 0x0F395600;  // red 15, green 57, blue 86
constexpr float kLayerDepth = 100.0f;
constexpr int32_t kIrisPieces = 24;

SbnEfect2Work* work_of(KwlnTask* task) {
  return task ? static_cast<SbnEfect2Work*>(kwlnTaskGetWorkData(task)) : nullptr;
}
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
HCdvdRequest* request_at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
bool epilogue() { return datGetScenarioMode() != 0; }

// The id is written as three hexadecimal digits, so id 10 gives a_00A.tmx. Only id 9 changes with
// the scenario, to AGS_a_009.tmx. Both the file request and the later texture load build their
// path here, so the two agree.
void character_picture(char* out, size_t size, int32_t id) {
  const char* form = epilogue() && id == 9 ? "battle/cutin/c71_c80_L_L_1/AGS_a_%03X.tmx"
                                           : "battle/cutin/c71_c80_L_L_1/a_%03X.tmx";
  qzpf_snprintf(out, size, form, 0, id);
}

// Counts the ids that are not 0 and then uses that many places from the front, so the ids must be
// packed without gaps: {5, 7, 0} gives two slots and lastSlot 1. With no id at all lastSlot is
// still 0, and one slot is requested.
void request_files(SbnEfect2Work* w) {
  int32_t set = 0;
  for (int32_t id : w->ids) set += id != 0;
  w->lastSlot = set > 0 ? set - 1 : 0;
  for (int k = 0; k <= w->lastSlot; ++k) {
    char path[128];
    character_picture(path, sizeof path, w->ids[k]);
    w->pictures[k] = g(s().request(path, 0));
  }
  char name[64];
  // The archive is chosen by the number of slots: two characters load sbn_efc2_2.bin, or
  // AGS_sbn_efc2_2.bin in the epilogue.
  qzpf_snprintf(name, sizeof name, epilogue() ? "battle/cutin/AGS_sbn_efc2_%d.bin" : "battle/cutin/sbn_efc2_%d.bin",
                0, w->lastSlot + 1);
  w->archive = g(s().request(name, 1));
  w->state = 1;
}

void build_parts(KwlnTask* task, SbnEfect2Work* w) {
  // Mend: without an archive request there is nothing to take entries from; the effect waits.
  HCdvdRequest* archive = request_at(w->archive);
  // Every file is checked before anything is built. A return here leaves the state at 1 and the
  // whole step runs again on the next update, so a wait placed after the first draw_create would
  // make tasks twice.
  if (!archive || !cdvd::loaded_or_stop(archive, s().is_loaded(archive))) return;
  for (int k = 0; k <= w->lastSlot; ++k) {
    HCdvdRequest* picture = request_at(w->pictures[k]);
    if (picture && !cdvd::loaded_or_stop(picture, s().is_loaded(picture))) return;
  }

  for (int k = 0; k <= w->lastSlot; ++k) {
    uint32_t size = 0;
    // Entry 0 of the archive is the mark's sprite set, entries 1 to lastSlot + 1 are the slots'
    // scripts and entry lastSlot + 3 is the player's cut-in. With two slots the scripts are 1 and
    // 2 and the cut-in is 4.
    void* data = s().entry_file(archive, k + 1, &size);
    // Mend: a missing or too short script entry gives the slot no frame-draw task (the console
    // read a header from whatever lay there).
    if (!data || size < kCutInScriptHeaderSize) continue;
    // The header is copied out, since the data may not be aligned for it, but the script address
    // still points into the archive's data. It is therefore valid only while the archive request
    // is kept.
    std::memcpy(&w->headers[k], data, kCutInScriptHeaderSize);
    w->scripts[k] = qz_h2g(data) + kCutInScriptHeaderSize;
    w->frameCounts[k] = cutinFrameCount(w->scripts[k]);
    KwlnTask* d = s().draw_create(task, kSbnEfect2PartPriority, w->scripts[k], w->headers[k].layerCount);
    w->drawTasks[k] = g(d);
    if (!d) continue;
    for (int c = 0; c < 3; ++c)
      s().draw_offset(d, kCutInHeaderOffsetLayers[c], w->headers[k].red[c], w->headers[k].green[c],
                      w->headers[k].blue[c]);
  }
  if (void* mark = s().entry_file(archive, 0, nullptr)) w->spriteSet = s().set_make(qz_h2g(mark));
  for (int k = 0; k <= w->lastSlot; ++k) {
    char path[128];
    character_picture(path, sizeof path, w->ids[k]);
    // Jobs are stored in pairs, the picture at 2k and the background at 2k + 1, so slot 1 owns 2
    // and 3. The textures array uses the same order. Each slot loads its own copy of the
    // background.
    w->loads[2 * k] = s().async_request(kHsfdAsyncReadTexture, path, nullptr, 0, nullptr, nullptr, 0, nullptr,
                                        nullptr, nullptr, "h_sbnefect2", __LINE__);
    w->loads[2 * k + 1] = s().async_request(kHsfdAsyncReadTexture, kBackground, nullptr, 0, nullptr, nullptr, 0,
                                            nullptr, nullptr, nullptr, "h_sbnefect2", __LINE__);
  }
  sbnEfectTakeEntry(archive, w->lastSlot + 3, &w->playerRequest);
  static constexpr uint16_t kKeys[2][3][4] = {{{40, 1, 10, 0}, {40, 1, 11, 0}, {40, 2, 10, 0}},
                                              {{40, 1, 10, 5}, {40, 1, 11, 5}, {40, 2, 10, 5}}};
  // The row follows the scenario and the column the number of slots: three characters in the
  // epilogue use {40, 2, 10, 5}. lastSlot must be 0 to 2 here, which request_files ensures.
  w->player = g(s().player_create(task, kSbnEfect2PartPriority, kKeys[epilogue() ? 1 : 0][w->lastSlot],
                                  &w->playerRequest));
  w->state = 2;
}

void clamp(GuestAddress texture) {
  if (!texture) return;
  SgTexture* t = qz_guest_ptr<SgTexture>(texture);
  // Replaces only bits 8 to 15 and keeps the others, so 0x00011200 becomes 0x00013300.
  t->filterAddressing = (t->filterAddressing & ~0xFF00u) | (uint32_t(kClampBoth) << 8);
}

// Polls every part once per update and moves to state 3 only when all have arrived. Until then the
// results already taken stay in the record.
void check_ready(SbnEfect2Work* w) {
  bool ready = s().set_loaded(w->spriteSet) != 0;
  for (int i = 0; i < 2 * kSbnEfect2Slots; ++i) {
    // Skips a texture already held and a place without a job, such as those of unused slots.
    if (w->textures[i] || !w->loads[i]) continue;
    int32_t done = 0;
    w->textures[i] = s().take_result(w->loads[i], &done, nullptr);
    // A finished job is cleared so that its result is taken only once. If it finished without a
    // texture, the place stays 0 and no longer holds up the effect.
    if (done)
      w->loads[i] = 0;
    else
      ready = false;
  }
  for (int k = 0; k < 2; ++k)
    if (w->drawTasks[k] && !s().draw_loaded(task_at(w->drawTasks[k]))) ready = false;
  // A third slot still loading leaves at once, while the first two only clear the flag. Either way
  // player_read is not called until everything else has arrived.
  if (w->drawTasks[2] && !s().draw_loaded(task_at(w->drawTasks[2]))) return;
  if (!ready || !s().player_read(task_at(w->player))) return;
  for (int k = 0; k <= w->lastSlot; ++k) {
    clamp(w->textures[2 * k]);
    clamp(w->textures[2 * k + 1]);
    if (KwlnTask* d = task_at(w->drawTasks[k])) {
      // The order turns round here: the draw task takes the background as texture 0 and the
      // character as texture 1, while the record stores the character first.
      s().draw_texture(d, 0, w->textures[2 * k + 1]);
      s().draw_texture(d, 1, w->textures[2 * k]);
    }
  }
  w->state = 3;
}

// Starts the draw tasks, the player and the mark in the same update so that they run in step.
// Frame 0 of play follows on the next update.
void start(KwlnTask* task, SbnEfect2Work* w) {
  for (int k = 0; k <= w->lastSlot; ++k)
    if (KwlnTask* d = task_at(w->drawTasks[k])) s().draw_start(d);
  s().player_start(task_at(w->player));
  h_sbnefect2CreateSMark2SprDrawTask(task, w->lastSlot, w->spriteSet);
  w->state = 5;
}

float fadd(float a, float b) { return qzpc_ee_add(a, b); }

// The blue layer from radius (N - 40) x 36 outwards, in 24 pieces over 0 to 400 degrees.
void iris(int32_t n) {
  // The hole grows by 36 per frame around the screen centre (320, 224): radius 0 at frame 40, 360
  // at frame 50 and 396 at frame 51. The corners are about 391 from the centre, so from frame 51
  // the layer lies outside the 640 by 448 screen.
  const float r = float((n - 40) * 36);
  auto radians = [](int32_t degrees) { return qzpc_ee_div(float(degrees) * 3.1415927f, 180.0f); };
  for (int k = 0; k < kIrisPieces; ++k) {
    // The degrees are divided as integers, giving pieces 0 to 16, 16 to 33, 33 to 50 and so on.
    // One piece's end uses the same formula as the next one's start, so no gap opens between them.
    // The last 40 degrees cover the first ones again.
    const float a0 = radians(400 * k / kIrisPieces), a1 = radians(400 * (k + 1) / kIrisPieces);
    const float c0 = func_0052e6d8(a0), s0 = func_0052e878(a0), c1 = func_0052e6d8(a1), s1 = func_0052e878(a1);
    const MixVec2 p0{fadd(c0 * 1000.0f, 320.0f), fadd(s0 * 1000.0f, 224.0f)};
    const MixVec2 p1{fadd(c1 * 1000.0f, 320.0f), fadd(s1 * 1000.0f, 224.0f)};
    const MixVec2 p2{fadd(c0 * r, 320.0f), fadd(s0 * r, 224.0f)};
    const MixVec2 p3{fadd(c1 * r, 320.0f), fadd(s1 * r, 224.0f)};
    s().quad(kLayerDepth, kBlue | 0xFF, p0, p1, p2, p3, 255, 255, 255, 255);
  }
}

GuestAddress play(SbnEfect2Work* w) {
  const int32_t n = w->frameCounter;
  // The layer fades in by 51 a frame: alpha 0 at frame 10, 204 at frame 14 and 255 from frame 15.
  // It stays full until the iris takes over at frame 40.
  if (n >= 10 && n <= 39) s().rect(kLayerDepth, kBlue | uint32_t(n < 15 ? (n - 10) * 51 : 255), 0, 0, 640, 448);
  if (n >= 40 && n <= 80) iris(n);
  if (n >= 81) return kKwlnTaskEnd;
  ++w->frameCounter;
  for (GuestAddress d : w->drawTasks)
    if (d) s().draw_advance(task_at(d));
  // The first slot's length decides for all slots. The test follows the increment, so with 30
  // frames the tasks go on the update that began at 29. Clearing the addresses keeps later updates
  // from advancing destroyed tasks.
  if (w->frameCounter >= w->frameCounts[0]) {
    for (GuestAddress& d : w->drawTasks) {
      if (d) kwlnTaskDestroyWithHierarchy(task_at(d));
      d = 0;
    }
  }
  return 0;
}

// ---- The mark ----

SMark2SprWork* mark_of(KwlnTask* task) {
  return task ? static_cast<SMark2SprWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}

// The defaults serve states 2 to 4, which set only an angle or a fade. The pivot 16, 96 is the one
// the zoom reaches at its final scale of 4096, so the mark does not shift when the state changes.
struct MarkPose {
  uint16_t scale = 0;
  int16_t pivotX = 16, pivotY = 96;
  float angle = 0;
  uint8_t fade = 0;
};

void draw_mark(const SMark2SprWork* m, const MarkPose& p) {
  const GuestAddress sprite = s().sprite_make(0, m->spriteSet, 0);
  if (!sprite) return;  // Mend: no record to fill.
  CampD8Sprite* sp = qz_guest_ptr<CampD8Sprite>(sprite);
  sp->x = m->slot.pos.x;
  sp->y = m->slot.pos.y;
  sp->depth = m->slot.depth;
  sp->scaleX = sp->scaleY = p.scale;
  sp->pivotX = p.pivotX;
  sp->pivotY = p.pivotY;
  sp->angle = p.angle;
  sp->fade = p.fade;
  s().sprite_draw(sprite, 1);
  s().sprite_submit(sprite);
}

}  // namespace

// Null restores the program's own table, so s() always has a table to read.
void sbnEfect2UseServices(const SbnEfect2Services* services) { sServices = services ? services : &kOwn; }

// ids is the guest address of three 32-bit character ids. They are copied into the work record
// here, so the caller's array is not needed afterwards.
KwlnTask* h_sbnefect2CreateSbnEfect2DrawTask(KwlnTask* parent, GuestAddress ids) {
  auto* w = static_cast<SbnEfect2Work*>(kwln::sg_calloc(1, sizeof(SbnEfect2Work), kWorkHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, kEffectName, kSbnEfect2Priority, h_sbnefect2UpdateSbnEfect2DrawTask,
                                  h_sbnefect2DestroySbnEfect2DrawTask, w);
  if (!task) {
    kwln::sg_free(w);  // Mend: the record is not left behind when no task takes it.
    return nullptr;
  }
  // Mend: no id record reads as three empty places (the console read through 0).
  if (ids)
    for (int k = 0; k < kSbnEfect2Slots; ++k) w->ids[k] = int32_t(qz_guest_read32(ids + 4 * uint32_t(k)));
  return task;
}

int32_t h_sbnefect2IsSbnEfect2Ready(KwlnTask* task) {
  const SbnEfect2Work* w = work_of(task);
  return w && w->state == 3 ? 1 : 0;
}

// Valid only once the ready call returns 1: the state is overwritten without a check, and an
// earlier start would skip building the parts.
void h_sbnefect2StartSbnEfect2(KwlnTask* task) {
  if (SbnEfect2Work* w = work_of(task)) w->state = 4;
}

// Reports 40, the frame on which the iris begins to open, although play keeps the task going until
// frame 81.
int32_t func_001193c0() { return kSbnEfect2Length; }

GuestAddress h_sbnefect2UpdateSbnEfect2DrawTask(KwlnTask* task) {
  sbnEfectSetRenderStates();
  SbnEfect2Work* w = work_of(task);
  if (!w) return 0;
  switch (w->state) {
    case 0: request_files(w); break;
    case 1: build_parts(task, w); break;
    case 2: check_ready(w); break;
    case 4: start(task, w); break;
    case 5: return play(w);
    default: break;
  }
  return 0;
}

void h_sbnefect2DestroySbnEfect2DrawTask(KwlnTask* task) {
  SbnEfect2Work* w = work_of(task);
  if (!w) return;
  // The player's request is embedded in the work record, so only its data is dropped from the
  // cache; there is no separate request to destroy.
  if (w->playerRequest.data) s().cache_remove(w->playerRequest.data);
  // The sprite set was made from data in the archive, so it is destroyed before the archive
  // request.
  if (w->spriteSet) s().set_destroy(w->spriteSet);
  w->spriteSet = 0;
  if (w->archive) s().destroy_request(request_at(w->archive));
  w->archive = 0;
  for (GuestAddress& r : w->pictures) {
    if (r) s().destroy_request(request_at(r));
    r = 0;
  }
  for (GuestAddress& t : w->textures) {
    if (t) s().texture_destroy(qz_g2h(t));
    t = 0;
  }
  kwlnTaskSetWorkData(task, nullptr);
  kwln::sg_free(w);
}

KwlnTask* h_sbnefect2CreateSMark2SprDrawTask(KwlnTask* parent, int32_t lastSlot, GuestAddress spriteSet) {
  auto* m = static_cast<SMark2SprWork*>(kwln::sg_calloc(1, sizeof(SMark2SprWork), kWorkHint));
  if (!m) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, kMarkName, kSMark2Priority, h_sbnefect2UpdateSMark2SprDrawTask,
                                  h_sbnefect2DestroySMark2SprDrawTask, m);
  if (!task) {
    kwln::sg_free(m);  // Mend: the record is not left behind when no task takes it.
    return nullptr;
  }
  m->spriteSet = spriteSet;
  m->lastSlot = lastSlot;
  return task;
}

GuestAddress h_sbnefect2UpdateSMark2SprDrawTask(KwlnTask* task) {
  SMark2SprWork* m = mark_of(task);
  if (!m) return 0;
  switch (m->state) {
    case 0: {
      struct Slide {
        MixVec2 from, to;
        int32_t start, end;
      };
      // One slot and three slots share a path but not their timing: frames 4 to 8 for one, 13 to
      // 15 for three. Two slots come in from further left during frames 8 to 10.
      static constexpr Slide kSlides[3] = {{{168, -76}, {264, 141}, 4, 8},
                                           {{84, -158}, {227, 76}, 8, 10},
                                           {{168, -76}, {264, 141}, 13, 15}};
      // Choice: a last slot outside 0 to 2 slides as the one-slot mark.
      const Slide& sl = kSlides[m->lastSlot >= 0 && m->lastSlot <= 2 ? m->lastSlot : 0];
      h_sbnmixefcStartTransition(&m->slot, 0, 2, 0, sl.from, sl.to, 0, 0, kLayerDepth, sl.start, sl.end);
      m->state = 1;
      break;
    }
    case 1:
      if (h_sbnmixefcStepTransition(&m->slot) == 1) {
        const int32_t d = m->slot.counter - m->slot.startFrame, L = m->slot.endFrame - m->slot.startFrame;
        MarkPose p;
        // Shrinks the mark from 13516, about 3.3 times its size, to 4096. For one slot L is 4, so
        // d = 2 gives 13516 - 4710 = 8806, pivot 34, 206 and angle -35. The pivot scales with the
        // image, which keeps the same point of the mark on the sliding position. L must not be 0;
        // the table gives 4 or 2.
        const int32_t scale = 13516 - 9420 * d / L;
        p.scale = uint16_t(scale);
        p.pivotX = int16_t(16 * scale / 4096);
        p.pivotY = int16_t(96 * scale / 4096);
        p.angle = float(30 * d / L - 50);
        draw_mark(m, p);
        if (m->slot.counter == m->slot.endFrame) m->counter = 0, m->state = 2;
      }
      break;
    case 2: {
      const int32_t n = ++m->counter;
      MarkPose p;
      // Swings on from the zoom's final -20: three frames at -10, 0 and 10. The transition is no
      // longer stepped, so the position stays where the slide ended.
      p.angle = float(10 * n - 20);
      draw_mark(m, p);
      if (n == 3) m->counter = 0, m->state = 3;
      break;
    }
    case 3: {
      const int32_t n = ++m->counter;
      MarkPose p;
      // Swings back with integer division: -10 / 3 is -3, giving 7, and -20 / 3 is -6, giving 4.
      // State 4 then draws the mark upright.
      p.angle = float(-10 * n / 3 + 10);
      draw_mark(m, p);
      if (n == 2) m->counter = 0, m->state = 4;
      break;
    }
    case 4: {
      const int32_t n = ++m->counter;
      MarkPose p;
      // Rests unfaded up to frame 15, then fades by 85 a frame: 85, 170 and 255 on frame 18. That
      // last frame is drawn before the task ends itself.
      p.fade = uint8_t(n < 15 ? 0 : (n - 15) * 85);
      draw_mark(m, p);
      if (n == 18) return kKwlnTaskEnd;
      break;
    }
    default: break;
  }
  return 0;
}

// Frees only the record; the sprite set is borrowed from the effect, which destroys it.
void h_sbnefect2DestroySMark2SprDrawTask(KwlnTask* task) {
  if (SMark2SprWork* m = mark_of(task)) {
    kwlnTaskSetWorkData(task, nullptr);
    kwln::sg_free(m);
  }
}

QZ_NATIVE(0x1193C0, func_001193c0, "i");
// These four are the update and destroy functions handed to kwlnTaskCreate above.
QZ_HOSTFN(h_sbnefect2UpdateSbnEfect2DrawTask, "ip");
QZ_HOSTFN(h_sbnefect2DestroySbnEfect2DrawTask, "vp");
QZ_HOSTFN(h_sbnefect2UpdateSMark2SprDrawTask, "ip");
QZ_HOSTFN(h_sbnefect2DestroySMark2SprDrawTask, "vp");
