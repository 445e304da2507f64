// The fusion facility's spread node: one fusion from start to end. It hides the field, runs the
// ingredient or recipe list, commits the confirmed result to the stock, plays the ritual with its
// messages, counts in the social-link bonus experience with the growth screens, and shows the
// field again before it ends.
#include <array>
#include <cstring>
#include <initializer_list>

#include "Calendar/comu_table.h"
#include "Event/Fcl/fcl_combine_list.h"
#include "Event/Fcl/ps_model.h"
#include "Event/Fcl/ps_status.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_dbprt.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Result/brp_root.h"
#include "Main/OpEd/brp_seq.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "Text/text.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

// Drives one fusion as a state machine held in the node's work area. The list states yield either
// a return, which goes straight to the clean-up in state 2, or a confirmed result, which enters
// the stock before any effect plays. After that, most states come in pairs: one queues effect
// phases or requests a message, the next waits for it to finish. A result whose social link has a
// level goes through the experience count, looping once per level gained, while any other gets a
// single message; both ways meet in state 32 for the closing effect.
constexpr const char kUnit[] = "fclCombine.c";
constexpr GuestAddress kNamesWord = 0x7CE4E4, kArcanaNamesWord = 0x7CE4F0;
constexpr uint32_t kNameBytes = 17, kArcanaNameBytes = 21;
constexpr GuestAddress kTextFormat = 0x7CD750, kNumberFormat = 0x7CD76C, kGrowColour = 0x7CD768;
constexpr uint32_t kFieldRes[] = {0xC00, 0xC01, 0xC02};
constexpr int32_t kHeartFlag = 4622;
constexpr int32_t kCountFrames = 45;
// The second bit only picks between two messages and is looked at only when the first is set.
constexpr uint32_t kHeartItem = 0x4, kHeartItemRare = 0x8;  // the result's flag word
constexpr uint32_t kPreviewGrowing = 0x8, kPreviewFadeOut = 0x10;

// Arrival message numbers by the result's arrival index: 21 to 58 in order.
constexpr int32_t kArrivalMessages = 38;
constexpr auto sFclCombineArrivalMessageIds = [] {
  std::array<int32_t, kArrivalMessages> ids{};
  for (int32_t i = 0; i < kArrivalMessages; ++i) ids[static_cast<size_t>(i)] = 21 + i;
  return ids;
}();
int32_t arrival_message(int32_t index) {
  // Index 0 gives message 21 and index 37 gives 58. Anything else, including the -1 passed for a
  // missing row, gives -1, which the caller takes as no message.
  return index >= 0 && index < kArrivalMessages ? sFclCombineArrivalMessageIds[static_cast<size_t>(index)] : -1;
}

FclCombineSpreadWork* work_of(void* node) {
  const GuestAddress work = node ? nmSeqNodeGetWork(qz_h2g(node)) : 0;
  return work ? qz_guest_ptr<FclCombineSpreadWork>(work) : nullptr;
}
FclCombineContext* ctx_of(void* sequence) {
  const GuestAddress extra = sequence ? nmSeqGetExtra(qz_h2g(sequence)) : 0;
  return extra ? qz_guest_ptr<FclCombineContext>(extra) : nullptr;
}
void* step_done() { return qz_g2h(qz_fn_h2g_sig(reinterpret_cast<const void*>(nmStepDone), "iii")); }
template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
KwlnTask* task_at(GuestAddress a) { return at<KwlnTask>(a); }

const SemblanBaseRow* base_row(int32_t id) {
  // The table is reached through a pointer word, and an empty word gives null; id has to be a row
  // of the table.
  const GuestAddress rows = qz_guest_read32(kDatSemblanBaseRowsWord);
  return rows ? at<SemblanBaseRow>(rows + sizeof(SemblanBaseRow) * static_cast<uint32_t>(id)) : nullptr;
}
int32_t arcana_of(int32_t id) { return fclCombineArcanaOf(id); }
const char* table_text(GuestAddress word, uint32_t bytes, int32_t index) {
  const GuestAddress t = qz_guest_read32(word);
  // Names lie in rows of fixed width, so entry 3 of the 17-byte names starts 51 bytes in.
  return t ? qz_guest_ptr<const char>(t + bytes * static_cast<uint32_t>(index)) : "";
}
const char* result_name(const FclCombineSpreadWork& w) { return table_text(kNamesWord, kNameBytes, w.result.id); }

void field_visible(int32_t on) {
  Q_Scene_SetFieldResVisible(on, 1);
  for (uint32_t res : kFieldRes) SceneDraw_SetResVisible(res, on);
  const char* text = on ? "fclCombine_FIELD_VISIBLE\n" : "fclCombine_FIELD_INVISIBLE\n";
  qzpf_printf("[%s:%d]", 0, kUnit, __LINE__);  // the location is this source's own line
  func_005225a8("%s", text);
  H_Dbprt_FmtLog("%s", text);
}

// True once the current message window has closed (and it has been released).
bool released() {
  // The window is released only after it has closed, so a waiting state can call this every frame.
  if (nmMesWindowCurrentOpenState() != 0) return false;
  nmMesWindowReleaseCurrent();
  return true;
}
// Without an effect task this is false, so the states that wait for the effect pass on instead of
// holding the node.
bool effect_busy(const FclCombineSpreadWork& w) { return w.effect && FUN_00417380(task_at(w.effect)) != 0; }
void queue(const FclCombineSpreadWork& w, int32_t phase) { FUN_00417330(task_at(w.effect), phase); }

void link_slots(const FclCombineSpreadWork& w) {
  const int32_t link = datFindSocialLinkByArcana(arcana_of(w.result.id));
  const char* title = comuGetLinkTitle(link);
  nmMesWindowSetCurrentString(0, title ? title : "");
  nmMesWindowSetCurrentString(1, result_name(w));
}

KwlnTask* preview_of(const FclCombineContext* ctx) { return ctx ? task_at(ctx->statusPreview) : nullptr; }

// Starts a count segment: up to the next level or the end of the bonus, whichever comes first.
void start_segment(FclCombineSpreadWork& w) {
  const DatSemblan* s = datSemblanGetHeroSemblanById(w.result.id);
  w.expStart = s ? static_cast<int32_t>(s->exp) : 0;
  const int32_t next = s ? static_cast<int32_t>(datSemblanGetExpForNextLevel(s)) : 0;
  // With 1000 experience, the next level at 1300 and a bonus of 500, the target is 1300; the 200
  // left over are counted in a second segment after the level-up.
  w.expTarget = next < w.expStart + w.bonusExp ? next : w.expStart + w.bonusExp;
  const int32_t span = w.expTarget - w.expStart;
  // 45 is both the smallest step and the limit on frames: a span below 45 * 45 = 2025 counts 45
  // points a frame and so needs at most 45 frames, while a larger one is divided over 45 frames.
  w.expStep = span < kCountFrames * kCountFrames ? kCountFrames : span / kCountFrames;
  w.frame = 0;
}

// One frame of the count: 1 on a level-up, 2 when the bonus is used up, else 0.
int32_t count_step(FclCombineSpreadWork& w, FclCombineContext* ctx) {
  w.frame += 1;
  const HPadRecord& pad = *qz_guest_ptr<HPadRecord>(kwln::kPads);
  // The button jumps to the last frame, where the rest of this segment is added at once. It does
  // not skip later segments, which start again from frame 0.
  if ((pad.pressed | pad.dirPressed) & kPadCross) w.frame = kCountFrames;
  if (ctx) ctx->flags |= kFclCombineNodeOwnsMessage;
  DatSemblan* s = datSemblanGetHeroSemblanById(w.result.id);
  // Mend: a result that is no longer in the stock ends the count instead of reading through null.
  if (!s) w.bonusExp = 0;
  if (s) {
    const int32_t remaining = w.expTarget - static_cast<int32_t>(s->exp);
    // The last frame adds all that remains, which absorbs the remainder of the division: 4499
    // points go in 44 frames of 99 and a final 143. Taking the rest when it is no larger than the
    // step keeps the count from passing its target.
    const int32_t add = w.expStep < remaining && w.frame != kCountFrames ? w.expStep : remaining;
    datSemblanAddExp(s, add);
    w.bonusExp -= add;
    PsStatusEntry compare{};
    compare.semblan = *s;
    psStatusSetPreview(preview_of(ctx), s, &compare);
  }
  KwlnTask* preview = preview_of(ctx);
  // Tested before the bonus, so a level-up is shown even when it uses up the last point. The next
  // segment then has nothing to add and ends the count in its first frame.
  if (s && datSemblanCanLevelUp(s)) {
    H_Snd_StopSeCue(0, 0);
    // The preview's address has to follow directly behind the start arguments, because only a
    // pointer to the leading part is passed; the size check guards against padding between them.
    struct {
      BrpSeqStartArgs seq;
      GuestAddress statusPreview;
    } args = {{1, w.result.id, 0}, ctx ? ctx->statusPreview : 0};
    static_assert(sizeof(args) == 12);
    func_002755d0(&args.seq);
    psStatusSetStateON(preview, kPreviewGrowing);
    psStatusSetLabelMode(preview, 0);
    psStatusSetFadeInFrames(preview, 1);
    psStatusSetFadeOutFrames(preview, 1);
    return 1;
  }
  if (w.bonusExp != 0) return 0;
  H_Snd_StopSeCue(0, 0);
  psStatusSetFadeInFrames(preview, 5);
  psStatusSetFadeOutFrames(preview, 5);
  func_00275520();
  // State 28 destroyed the message before the count, so it is opened again from the loaded data
  // for the messages of the closing states. The ownership flag, set on each counting frame, is
  // dropped only after that.
  if (ctx) nmMesWindowOpenCurrent(at<void>(ctx->messageData));
  psStatusSetStateON(preview, kPreviewFadeOut);
  if (ctx) ctx->flags &= ~kFclCombineNodeOwnsMessage;
  return 2;
}

// The confirmed fusion goes into the stock before the ritual plays.
void commit(FclCombineSpreadWork& w) {
  FclCombinePickList* L = at<FclCombinePickList>(w.list);
  // The order matters: the result is copied out of the list, the effect summary is built while the
  // list still exists and the stock is unchanged, and only then is the stock altered and the list
  // destroyed.
  w.result = L->result.semblan;
  fclCombineBuildEffectSummary(&w, &w.effectSummary);
  fclCombineCommitResult(&L->result, L->pickedSlots, L->slotCount);
  fclCombineListDestroy(L);
  // Draw and the list states test this word, so clearing it keeps them off the destroyed list.
  w.list = 0;
}

// The list's report in states 4 and 6: stays (false) or moves on (true).
bool list_report(FclCombineSpreadWork& w, int32_t report) {
  if (report == 2) {
    fclCombineListDestroy(at<void>(w.list));
    w.list = 0;
    w.state = 2;
    return true;
  }
  if (report != 1) return false;
  // The marks are read before commit, which destroys the list holding them. They pass into
  // w.flags, where the later message states find them.
  const uint32_t marks = at<FclCombinePickList>(w.list)->flags;
  if (marks & kFclListAccident) w.flags |= kFclSpreadAccident;
  // Choice: a wild card of any fusion is taken too, so that its own message (15) is shown.
  if (marks & kFclListWildCard) w.flags |= kFclSpreadWildCard;
  commit(w);
  w.state = 7;
  return true;
}

}  // namespace

int32_t fclCombineSpreadNodeInit(void*, void* node) {
  if (FclCombineSpreadWork* w = work_of(node)) w->state = 1;
  return 0;
}
QZ_NATIVE(0x3D3CA0, fclCombineSpreadNodeInit, "ipp");

int32_t fclCombineSpreadNodeDestroy(void* sequence, void*) {
  // Runs after a cancelled fusion as well as a finished one.
  fclCombinePlayScreenPanel(ctx_of(sequence), 0, 1);
  return 0;
}
QZ_NATIVE(0x3D3CD0, fclCombineSpreadNodeDestroy, "ipp");

int32_t fclCombineSpreadNodeDraw(void*, void* node) {
  if (const FclCombineSpreadWork* w = work_of(node); w && w->list) fclCombineList003db580(at<void>(w->list));
  return 0;
}
QZ_NATIVE(0x3D4C80, fclCombineSpreadNodeDraw, "ipp");

void* fclCombineSpreadNodeUpdate(void* sequence, void* node) {
  FclCombineSpreadWork* wp = work_of(node);
  if (!wp) return nullptr;
  FclCombineSpreadWork& w = *wp;
  FclCombineContext* ctx = ctx_of(sequence);
  // Read once per call. The list states set the flag and then return, so state 7 runs in a later
  // call and sees the new value; continuing straight into it would miss an accident.
  const bool accident = (w.flags & kFclSpreadAccident) != 0;
  char text[32];
  // A state that ends in continue runs its successor in the same frame, while one that returns
  // null gives up the frame. Requests and queued phases therefore run into their waiting state at
  // once.
  for (;;) {
    switch (w.state) {
      case 1: {
        field_visible(0);
        FclCombineStockSlot snapshot[kFclCombineStockSlots] = {};
        fclCombineFillStockSlots(snapshot);
        void* list = nullptr;
        // Modes 0 and 1 pick ingredients, modes 2 to 4 pick from recipes; each kind has its own
        // pair of states because the lists are updated by different functions.
        if (w.fusionMode == 0 || w.fusionMode == 1) {
          list = fclCombineListCreateIngredientList(snapshot, w.fusionMode, 0);
          w.state = 3;
        } else if (w.fusionMode >= 2 && w.fusionMode <= 4) {
          list = fclCombineListCreateRecipeList(snapshot, w.fusionMode, 0);
          w.state = 5;
        } else {
          return nullptr;  // no list for another mode: the node stays here
        }
        w.list = list ? qz_h2g(list) : 0;
        if (list && ctx) static_cast<FclCombinePickList*>(list)->statusPreview = ctx->statusPreview;
        return nullptr;
      }
      case 2:
        // Reached from a cancelled list, with no effect made yet, or from state 39, with one. The
        // effect is destroyed before the field is shown again.
        if (w.effect) {
          kwlnTaskDestroyWithHierarchy(task_at(w.effect));
          w.effect = 0;
        }
        field_visible(1);
        return step_done();
      case 3: w.state = 4; continue;
      case 4:
        if (!w.list) return nullptr;
        list_report(w, fclCombineListUpdateIngredientList(at<void>(w.list)));
        return nullptr;
      case 5: w.state = 6; continue;
      case 6:
        if (!w.list) return nullptr;
        list_report(w, fclCombineListUpdateRecipeList(at<void>(w.list)));
        return nullptr;
      case 7: {
        KwlnTask* effect = FUN_00417160(&w.effectSummary);
        w.effect = effect ? qz_h2g(effect) : 0;
        H_Fade_SetType(5);
        H_Fade_SetDuration(10);
        H_Fade_FadeOut();
        fclCombinePlayScreenPanel(ctx, 0, 1);
        // Phases are queued in the order 0, 1, or 0, 2, 1 for an accident, and state 8 waits for
        // them together.
        queue(w, 0);
        if (accident) queue(w, 2);
        queue(w, 1);
        w.state = 8;
        continue;
      }
      case 8:
        if (effect_busy(w)) return nullptr;
        w.state = accident ? 9 : 11;
        return nullptr;
      case 9:
        // The wild-card mark matters only here, so it has no effect on a fusion without an
        // accident.
        nmMesWindowRequestCurrentMessage((w.flags & kFclSpreadWildCard) ? 15 : 14);
        w.state = 10;
        continue;
      case 10:
        if (!released()) return nullptr;
        w.state = 11;
        return nullptr;
      case 11:
        w.state = (w.result.flags & kHeartItem) ? 12 : 16;
        return nullptr;
      case 12:
        nmMesWindowRequestCurrentMessage((w.result.flags & kHeartItemRare) ? 6 : 5);
        w.state = 13;
        continue;
      case 13:
        if (!released()) return nullptr;
        // Message 16 follows only while the flag is unset, so it is an extra for the first result
        // of this kind.
        w.state = datGetFlag(kHeartFlag) ? 16 : 14;
        return nullptr;
      case 14:
        nmMesWindowRequestCurrentMessage(16);
        w.state = 15;
        continue;
      case 15:
        if (!released()) return nullptr;
        // Set only after the message has closed, not when it is requested.
        datSetFlag(kHeartFlag, 1);
        w.state = 16;
        return nullptr;
      case 16: {
        link_slots(w);
        const SemblanBaseRow* row = base_row(w.result.id);
        // Mend: an arrival index past the 38 messages requests none instead of reading past them.
        if (const int32_t m = arrival_message(row ? row->arrival : -1); m >= 0) nmMesWindowRequestCurrentMessage(m);
        w.state = 17;
        continue;
      }
      case 17:
        if (!released()) return nullptr;
        w.state = 18;
        return nullptr;
      case 18: {
        const int32_t link = datFindSocialLinkByArcana(arcana_of(w.result.id));
        // Only the low byte counts as the level. At level 0 there is no bonus, and state 25 leads
        // past the whole count to state 32.
        if ((datGetSocialLinkLevel(link) & 0xFF) != 0) {
          w.bonusExp = fclCombineCalcSocialLinkBonusExp(link, w.result.level);
          w.state = 19;
        } else {
          w.state = 25;
        }
        return nullptr;
      }
      case 19:
        link_slots(w);
        qzpc_ee_snprintf(text, sizeof text, qz_guest_ptr<const char>(kNumberFormat), w.bonusExp);
        nmMesWindowSetCurrentString(2, text);
        nmMesWindowRequestCurrentMessage(7);
        w.state = 20;
        continue;
      case 20:
        if (!released()) return nullptr;
        w.state = 21;
        return nullptr;
      case 21: queue(w, 3); w.state = 22; continue;
      case 22:
        if (effect_busy(w)) return nullptr;
        w.state = 27;
        return nullptr;
      case 25:
        // Uses the arcana's name where the bonus message uses the link's title.
        nmMesWindowSetCurrentString(0, table_text(kArcanaNamesWord, kArcanaNameBytes, arcana_of(w.result.id)));
        nmMesWindowSetCurrentString(1, result_name(w));
        nmMesWindowRequestCurrentMessage(10);
        w.state = 26;
        continue;
      case 26:
        if (!released()) return nullptr;
        w.state = 32;
        return nullptr;
      case 27:
        nmMesWindowSetCurrentString(0, result_name(w));
        nmMesWindowRequestCurrentMessage(9);
        w.state = 28;
        continue;
      case 28: {
        if (!released()) return nullptr;
        // The message is destroyed before the growth tasks are made; count_step opens it again
        // when the bonus is used up.
        fclDestroyMessage();
        w.growData = ctx ? ctx->growData : 0;
        brpCreateSemblanGrowTasks();
        func_002757e0(at<BrpGrowResource>(w.growData));
        KwlnTask* preview = preview_of(ctx);
        func_002758e0(preview, w.result.id);
        if (w.effect) psModelFadeColor(task_at(FUN_004173e0(task_at(w.effect))), qz_g2h(kGrowColour), 5);
        psStatusSetStateON(preview, kPreviewGrowing);
        psStatusSetLabelMode(preview, 0);
        w.state = 29;
        return nullptr;
      }
      case 29:
        // Each level gained comes back here, so target and step are worked out afresh from the new
        // experience. The sound started next is stopped by count_step on a level-up or at the end
        // of the bonus.
        start_segment(w);
        sdkSndStartStream(0, 0, 0, 10);
        w.state = 30;
        continue;
      case 30: {
        const int32_t r = count_step(w, ctx);
        if (r == 1) w.state = 31;
        if (r == 2) w.state = 32;
        return nullptr;
      }
      case 31:
        // Holds the count until func_00275670 returns 0, then begins the next segment.
        if (func_00275670()) return nullptr;
        w.state = 29;
        return nullptr;
      case 32:
        H_Fade_SetCustomColor(255, 255, 255);
        H_Fade_SetType(8);
        H_Fade_SetDuration(10);
        H_Fade_FadeOut();
        w.state = 33;
        continue;
      case 33:
        // The fade-in may start only when the screen is fully covered. It takes 30 frames against
        // 10 for the fade-out, and state 34 queues the next phase without waiting for it.
        if (!H_Fade_IsFadeOutDone()) return nullptr;
        H_Fade_SetType(8);
        H_Fade_SetDuration(30);
        H_Fade_FadeIn();
        w.state = 34;
        return nullptr;
      case 34: queue(w, 4); w.state = 35; continue;
      case 35:
        if (effect_busy(w)) return nullptr;
        w.state = 36;
        return nullptr;
      case 36:
        qzpc_ee_snprintf(text, sizeof text, qz_guest_ptr<const char>(kTextFormat), result_name(w));
        nmMesWindowSetCurrentString(0, text);
        nmMesWindowRequestCurrentMessage(11);
        w.state = 37;
        continue;
      case 37:
        // Only the closing is awaited here; unlike the other message waits, this one does not
        // release the window.
        if (nmMesWindowCurrentOpenState() != 0) return nullptr;
        w.state = 38;
        return nullptr;
      case 38: queue(w, 5); w.state = 39; continue;
      case 39:
        if (effect_busy(w)) return nullptr;
        // Overwrites the row remembered by the top menu, which a cancelled fusion leaves as it
        // was.
        if (ctx) ctx->rootCursor = 0;
        w.state = 2;
        return nullptr;
      default:
        return nullptr;
    }
  }
}
QZ_NATIVE(0x3D3D20, fclCombineSpreadNodeUpdate, "ppp");
