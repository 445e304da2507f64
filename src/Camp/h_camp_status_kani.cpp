// The pause menu's two side cards, the party panel control "h_camp_pc_kani_control" and the Semblan
// panel control "h_camp_semblan_kani_control": each plays the animation its state word asks for
// (appear, slide, fade) and comes back to rest, drawing its card while it is shown.
#include "Camp/h_camp.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"

namespace {

// The entries are positional and must keep the field order of CampPanelDrawServices. sServices
// starts here and comes back here on a null argument, so the drawing code calls through it without
// a test.
const CampPanelDrawServices kOwn = {h_campStatusDrawStatus, h_campStatusDrawStatusTransition,
                                    h_campStatusDrawSemblanSteady, h_campStatusDrawSemblanTransition};
const CampPanelDrawServices* sServices = &kOwn;

constexpr float kDepth = 100.0f;
constexpr float kX = 30.0f, kY = 219.0f;            // the standard origin
constexpr float kSmallX = 12.0f, kSmallY = 96.0f;   // the Semblan card's small origin

template <class W>
W* work_of(KwlnTask* task) {
  return task ? static_cast<W*>(kwlnTaskGetWorkData(task)) : nullptr;
}
void free_work(KwlnTask* task) {
  if (void* w = task ? kwlnTaskGetWorkData(task) : nullptr) kwln::sg_free(w);
}
float f(int32_t v) { return static_cast<float>(v); }

// ---- Party card ----

void party_rest(const CampPcKaniWork* w, float x, int32_t fade) { sServices->status(x, kY, kDepth, w->member, fade); }

// A slide out to the right over steps 3 to 7 after two still frames; the card hides at step 8.
// Returns true at that last step.
bool slide_right(int32_t step, void (*rest)(const void*, float, float, int32_t), const void* w) {
  // The test for step 8 comes before any drawing, so the frame that hides the card draws nothing.
  // At step 5 the offset is 2 * 80 = 160 and the fade 2 * 51 = 102; step 7, the last one drawn,
  // gives 320 and 204.
  if (step >= 8) return true;
  if (step <= 2)
    rest(w, kX, kY, 0);
  else
    rest(w, kX + f((step - 3) * 80), kY, (step - 3) * 51);
  return false;
}
// Gives party_rest the untyped signature slide_right calls; the y argument is dropped because the
// party card stands at kY in every state.
void party_rest_at(const void* w, float x, float, int32_t fade) { party_rest(static_cast<const CampPcKaniWork*>(w), x, fade); }

// One call is one frame. States 1, 5, 7, 9, 11 and 13 reset step and pass to the next even state,
// which counts up and returns to 0 at its last step. An animation must therefore be requested by
// its odd state: entering an even one directly would go on from the old step count.
void party_frame(CampPcKaniWork* w) {
  switch (w->state) {
    case 0:
      if (w->shown) party_rest(w, kX, 0);
      break;
    // Nothing is drawn on this frame; step 1 appears on the next call.
    case 1: w->step = 0, w->state = 2; break;
    case 2:
      w->step += 1;
      sServices->status_transition(kX, kY, kDepth, w->member, w->step);
      // Set from the first step on, so a fade or slide out requested midway still finds the card
      // shown.
      w->shown = 1;
      if (w->step >= 21) w->state = 0;
      break;
    // States 3 and 4 draw the card at rest for two frames, without motion or fade, before it
    // counts as shown.
    case 3: party_rest(w, kX, 0), w->state = 4; break;
    case 4: party_rest(w, kX, 0), w->shown = 1, w->state = 0; break;
    case 5: party_rest(w, kX, 0), w->step = 0, w->state = 6; break;
    case 6:
      w->step += 1;
      // Multiplying before dividing makes the end exact: step 1 gives 500 / 8 = 62 to the left and
      // fade 31, step 8 gives 500 and 255.
      party_rest(w, kX - f(w->step * 500 / 8), w->step * 255 / 8);
      if (w->step >= 8) w->shown = 0, w->state = 0;
      break;
    case 7: w->step = 0, w->state = 8; break;
    case 8:
      w->step += 1;
      // State 6 run backwards: step 1 stands 500 - 62 = 438 to the left with fade 224, step 8 at
      // the origin with fade 0.
      party_rest(w, kX - f(500 - w->step * 500 / 8), 255 - w->step * 255 / 8);
      if (w->step >= 8) w->shown = 1, w->state = 0;
      break;
    case 9: w->step = 0, w->state = 10; break;
    case 10:
      w->step += 1;
      party_rest(w, kX, 255 - w->step * 255 / 20);
      if (w->step >= 20) w->shown = 1, w->state = 0;
      break;
    case 11:
      // A hidden card has nothing to fade, so the request is dropped without drawing a frame.
      if (!w->shown) {
        w->state = 0;
        break;
      }
      w->step = 0, party_rest(w, kX, 0), w->state = 12;
      break;
    case 12:
      w->step += 1;
      party_rest(w, kX, w->step * 255 / 10);
      if (w->step >= 10) w->shown = 0, w->state = 0;
      break;
    case 13:
      if (!w->shown) {
        w->state = 0;
        break;
      }
      w->step = 0, party_rest(w, kX, 0), w->state = 14;
      break;
    case 14:
      w->step += 1;
      if (slide_right(w->step, party_rest_at, w)) w->shown = 0, w->state = 0;
      break;
    default: break;
  }
}

// ---- Semblan card ----

void semblan_rest(const CampSemblanKaniWork* w, float x, float y, int32_t fade) {
  // The work keeps the Semblan as a guest address with 0 for none, so 0 must become a null pointer
  // rather than be converted.
  sServices->semblan(x, y, kDepth, w->semblan ? qz_guest_ptr<DatSemblan>(w->semblan) : nullptr, fade);
}
void semblan_rest_at(const void* w, float x, float y, int32_t fade) {
  semblan_rest(static_cast<const CampSemblanKaniWork*>(w), x, y, fade);
}

// Works like party_frame but also keeps layout, which tells state 0 where to rest: 1 is the small
// origin, other values the standard one. It is written at the last step of an animation, together
// with the return to state 0, so the resting card stands where the animation left it.
void semblan_frame(CampSemblanKaniWork* w) {
  switch (w->state) {
    case 0:
      if (!w->shown) break;
      if (w->layout == 1)
        semblan_rest(w, kSmallX, kSmallY, 0);
      else
        semblan_rest(w, kX, kY, 0);
      break;
    case 1: w->step = 0, w->state = 2; break;
    case 2:
      w->step += 1;
      sServices->semblan_transition(kX, kY, kDepth, w->semblan ? qz_guest_ptr<DatSemblan>(w->semblan) : nullptr,
                                    w->step);
      w->shown = 1;
      if (w->step >= 30) w->layout = 0, w->state = 0;
      break;
    case 3: w->step = 0, w->state = 4; break;
    case 4:
      w->step += 1;
      semblan_rest(w, kX, kY, 255 - w->step * 255 / 20);
      if (w->step >= 20) w->shown = 1, w->layout = 0, w->state = 0;
      break;
    case 5:
      if (!w->shown) {
        w->state = 0;
        break;
      }
      w->step = 0, semblan_rest(w, kX, kY, 0), w->state = 6;
      break;
    case 6:
      w->step += 1;
      semblan_rest(w, kX, kY, w->step * 255 / 20);
      if (w->step >= 20) w->shown = 0, w->layout = 0, w->state = 0;
      break;
    case 7:
      if (!w->shown) {
        w->state = 0;
        break;
      }
      w->step = 0, semblan_rest(w, kX, kY, 0), w->state = 8;
      break;
    case 8:
      w->step += 1;
      if (slide_right(w->step, semblan_rest_at, w)) w->shown = 0, w->layout = 0, w->state = 0;
      break;
    // The odd states start at step 1 and draw that frame at once.
    case 9: case 10:
      // Step 1 draws at 12 + 9 * 40 = 372 with fade 230; step 10 lands on the small origin with
      // fade 0.
      w->step = w->state == 9 ? 1 : w->step + 1;
      w->state = 10;
      semblan_rest(w, kSmallX + f((10 - w->step) * 40), kSmallY, 255 - w->step * 255 / 10);
      if (w->step >= 10) w->shown = 1, w->layout = 1, w->state = 0;
      break;
    case 11: case 12:
      w->step = w->state == 11 ? 1 : w->step + 1;
      w->state = 12;
      // Step 1 stands at 12 + 80 = 92 with fade 25, step 10 at 812 with fade 255. Unlike states 5
      // and 7, state 11 does not ask whether the card is shown.
      semblan_rest(w, kSmallX + f(w->step * 80), kSmallY, w->step * 255 / 10);
      if (w->step >= 10) w->shown = 0, w->layout = 1, w->state = 0;
      break;
    case 13: case 14:
      w->step = w->state == 13 ? 1 : w->step + 1;
      w->state = 14;
      // Two draws per frame cross-fade the card from the small origin to the standard one. Both
      // use the same rounded term, so the fades add up to 255: step 5 gives 63 and 192.
      semblan_rest(w, kSmallX, kSmallY, w->step * 255 / 20);
      semblan_rest(w, kX, kY, 255 - w->step * 255 / 20);
      if (w->step >= 20) w->shown = 1, w->layout = 0, w->state = 0;
      break;
    default: break;
  }
}

}  // namespace

// Only the pointer is kept, so a given table must live as long as it is in use.
void h_campUsePanelDrawServices(const CampPanelDrawServices* services) { sServices = services ? services : &kOwn; }

GuestAddress h_campUpdatePanelTransition(KwlnTask* task) {
  if (auto* w = work_of<CampPcKaniWork>(task)) party_frame(w);
  return 0;
}
void h_campDestroyPcKaniControlTask(KwlnTask* task) { free_work(task); }

GuestAddress h_campUpdateSemblanKaniControlTask(KwlnTask* task) {
  auto* w = work_of<CampSemblanKaniWork>(task);
  if (!w) return 0;
  // Looked up again every frame, so the card follows a change of the member's Semblan without a
  // new request.
  DatSemblan* s = datSemblanGetByPcId(w->member);
  w->semblan = s ? qz_h2g(s) : 0;
  semblan_frame(w);
  return 0;
}
void h_campSemblanDestroyKaniControlTask(KwlnTask* task) { free_work(task); }

QZ_HOSTFN(h_campUpdatePanelTransition, "ip");
QZ_HOSTFN(h_campDestroyPcKaniControlTask, "vp");
QZ_HOSTFN(h_campUpdateSemblanKaniControlTask, "ip");
QZ_HOSTFN(h_campSemblanDestroyKaniControlTask, "vp");
