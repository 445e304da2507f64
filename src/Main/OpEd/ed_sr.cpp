// The ending staff roll: script command 468, the "edsr" task and its "edsr draw" task, and the
// states that wait for the archive, fade the picture in, run the credits movie under the
// scrolling staff lines and fade to dark once both have finished.
#include "Main/OpEd/ed_sr.h"

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_sfdply.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/OpEd/ed_calls.h"
#include "Main/dat.h"
#include "Text/fr_font.h"
#include "Text/fr_font_draw.h"
#include "Text/fr_text_list.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_engine.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kSource = "src/Main/OpEd/ed_sr";
constexpr uint32_t kRsFog = 14;

void print_line(const char* line) { qzpf_printf(line, 0); }

const EdCalls kOwn = {
    H_Fade_FadeIn, H_Fade_FadeOut, H_Fade_IsFadeOutDone, func_0010bce0, kwlnSetClearColor, datGetFlag,
    datGetScenarioMode, H_Cdvd_Request, H_Cdvd_IsFileLoaded, H_Cdvd_ArchiveGetFile, H_Cdvd_Destroy,
    frFontSlotLoad, frFontSlotFree, frFontSetFlagBits, frFontClearFlagBits, frFontCreateTextList,
    frFontNodeWidth, frFontSetLinePosition, frFontSetListDepth, frFontSetListColor, frFontDrawListEx,
    frFontListReleaseWhenFaded, print_line,
};
const EdCalls* sCalls = &kOwn;

// The bound work, and the command's own word: the "edsr" task while a staff roll runs.
GuestAddress sWork = 0;
GuestAddress sCreditsTask = 0;

EdSrWork* bound(int line) { return edBoundPart<EdSrWork>(sWork, kSource, line); }

GuestAddress addr_of(KwlnTask* task) { return task ? qz_h2g(task) : 0; }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }

KwlnTask* start_credits() {
  auto* w = static_cast<EdSrWork*>(sg_malloc(sizeof(EdSrWork), kEdSrAllocHint));
  // Mend: no engine memory, no staff roll (the console went on with a null work).
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(nullptr, kEdSrTaskPriority, "edsr", edSrUpdateEdsrTask,
                                                  edSrDestroyEdsrTask, w);
  // Mend: without its task nothing would run or free the work; it is given back.
  if (!task) {
    sg_free(w);
    return nullptr;
  }
  KwlnTask* draw = kwlnTaskInitEx("edsr draw", kEdSrDrawPriority, 1, 2, edSrUpdateEdsrDrawTask, nullptr, nullptr);
  if (draw) kwlnTaskAddChild(task, draw);
  w->flags = 0;
  w->movieTask = 0;  // Mend: the block is not zeroed; no movie before the credits start.
  edResInit(&w->res);
  func_00279b30(&w->scroll);
  w->task = addr_of(task);
  w->drawTask = addr_of(draw);
  sWork = qz_h2g(w);
  edResRequest();
  w->state = kEdSrLoading;
  w->flags |= kEdSrRunning;
  return task;
}

}  // namespace

const EdCalls& edCalls() { return *sCalls; }
void edUseCalls(const EdCalls* calls) { sCalls = calls ? calls : &kOwn; }
EdSrWork* edSrWork() { return sWork ? qz_guest_ptr<EdSrWork>(sWork) : nullptr; }

int32_t edSrRunCredits() {
  if (!sCreditsTask) {
    sCreditsTask = addr_of(start_credits());
    // Mend: a staff roll that could not start lets the script go on instead of retrying for ever.
    return sCreditsTask ? 0 : 1;
  }
  if (kwlnTaskExists(task_at(sCreditsTask))) return 0;
  sCreditsTask = 0;
  return 1;
}
// Script command 468.
QZ_PATCH(0x7BA150, edSrRunCredits, "i");  // 0x7B92B0 + 8 x 468

GuestAddress edSrUpdateEdsrTask(KwlnTask*) {
  edSrUpdate();
  const EdSrWork* w = edSrWork();
  return w && (w->flags & kEdSrRunning) ? 0 : kKwlnTaskEnd;
}
QZ_HOSTFN(edSrUpdateEdsrTask, "ip");

GuestAddress edSrUpdateEdsrDrawTask(KwlnTask*) {
  // The draw task outlives the work by its destroy delay: with no work it draws nothing.
  const EdSrWork* w = edSrWork();
  void* camera = kwlnGetMainCamera();
  // Mend: without a main camera there is no update to begin, as when the begin fails.
  if (!w || !camera || !qzsg_SgCameraBeginUpdate(camera)) return 0;
  const uint32_t fog = kwln::get_render_state(kRsFog);
  kwln::set_render_state(kRsFog, 0);
  if (w->flags & kEdSrRunning) edScrollDraw();
  kwln::set_render_state(kRsFog, fog);
  qzsg_SgCameraEndUpdate(camera);
  return 0;
}
QZ_HOSTFN(edSrUpdateEdsrDrawTask, "ip");

void edSrDestroyEdsrTask(KwlnTask*) {
  EdSrWork* w = bound(60);
  edScrollShutdown();
  edResShutdown();
  sWork = 0;
  sg_free(w);
}
QZ_HOSTFN(edSrDestroyEdsrTask, "vp");

void edSrUpdate() {
  EdSrWork* w = bound(70);
  if (!w) return;
  switch (w->state) {
    case kEdSrLoading:
      if (!edResCheckRequest()) {
        sCalls->fade_in();
        w->state = kEdSrFadeIn;
      }
      break;
    case kEdSrFadeIn:
      if (sCalls->fade_out_done()) edSrStartCredits();
      break;
    case kEdSrCredits:
      if (!edScrollIsRunning() && !kwlnTaskExists(task_at(w->movieTask))) {
        sCalls->fade_out();
        w->state = kEdSrFadeOut;
      }
      break;
    case kEdSrFadeOut:
      if (sCalls->fade_out_done()) w->flags &= ~kEdSrRunning;
      break;
    default:
      break;
  }
  edResUpdate();
  edScrollUpdate();
}

void edSrStartCredits() {
  EdSrWork* w = bound(80);
  if (!w) return;
  int32_t movie = kEdMovieEpilogue;
  if (sCalls->scenario() == 0) movie = sCalls->flag(kEdFlagWhite) ? kEdMovieWhite : kEdMovieDark;
  edScrollStart();
  w->movieTask = addr_of(sCalls->movie(task_at(w->task), movie));
  w->state = kEdSrCredits;
}
