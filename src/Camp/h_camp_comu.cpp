// The pause menu's social-link screen "H_CampComuDraw": the list of the links the hero has formed,
// sorted by arcana, five rows at a time, and the detail card of the chosen link with its persons'
// bust-ups and the large arcana card; and its file set-up "H_CampComuFileSetup", which loads the
// screen's sprite sets and the small card thumbnails while the list's entrance plays.
#include <cstdio>
#include <cstring>

#include "Camp/camp_picture.h"
#include "Camp/h_camp.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Presentation/camp_resources.h"
#include "Presentation/spr_set.h"
#include "Text/text.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"
#include "sg/sg.h"

// Three character ids per link, its persons in order; 0 ends a row (links 0 and 29 take the party).
const int16_t sCampLinkBustupIds[kCampComuLinks][3] = {
    {0, 0, 0},  {68, 0, 0}, {0, 0, 0},  {0, 0, 0},  {64, 0, 0}, {71, 73, 0}, {2, 0, 0},  {6, 0, 0},
    {4, 0, 0},  {3, 0, 0},  {27, 0, 0}, {65, 0, 0}, {26, 0, 0}, {26, 0, 0},  {26, 0, 0}, {0, 0, 0},
    {74, 0, 0}, {44, 0, 0}, {44, 0, 0}, {44, 0, 0}, {0, 0, 0},  {72, 0, 0},  {12, 0, 0}, {69, 0, 0},
    {76, 0, 0}, {81, 0, 0}, {70, 0, 0}, {77, 0, 0}, {84, 0, 0}, {0, 0, 0}};

// The code reaches these areas by word index from their own base constants, so the build stops if
// one moves against the shared sprite sets and could overlap its neighbour.
static_assert(kCampSprSetupTask == kCampGlobals + 4 && kCampComuPartyList == kCampSharedSprSets + 4 * 8 &&
              kCampComuCardThumbs == kCampSharedSprSets + 4 * 16 && kCampComuSprSets == kCampSharedSprSets + 4 * 64);

// Departure: the names' place in the executable's data is not known; none.
const char* h_campComuCardName(int32_t) {
  qzpc_unknown_place("the social-link cards' texture names (comuCardNames)",
                     "no names, the cards draw without their textures");
  return nullptr;
}

namespace {

GuestAddress own_texture_request(const char* name, int32_t line) {
  return camp_picture::texture_request(name, "_h_camp_comu", line);
}
void own_log(const char* text) { qzpf_printf("%s", 0, text); }
void own_debug(const char* text) { func_005225a8("%s", text); }

// The entries are positional: their order must follow the fields of CampComuServices, and swapping
// two of the same type would still compile.
const CampComuServices kOwn = {sdkSndStartStream,
                               H_Cdvd_Request,
                               H_Cdvd_IsFileLoaded,
                               H_Cdvd_ArchiveGetFile,
                               H_Cdvd_Destroy,
                               func_00112420,
                               H_Maestro_00111f30,
                               func_001124b0,
                               own_texture_request,
                               camp_picture::take_result,
                               qzsg_SgTextureDestroy,
                               h_campSemblanCreateDispCtlFreeTask,
                               nmMesWindowInstallHandle,
                               nmMesWindowReleaseHandle,
                               own_log,
                               own_debug,
                               h_campComuCardName,
                               h_campComuDrawLinkListEntrance,
                               h_campComuDrawLinkListSteady,
                               FUN_001387b0,
                               h_campComuDrawDetailEntrance};
// Sound, file, texture and list-drawing calls go through this pointer, so h_campUseComuServices
// can redirect them.
const CampComuServices* sv = &kOwn;

using W = CampComuWork;
using S = CampComuSetupWork;

constexpr float kDepth = 100.0f;
constexpr int32_t kPage = 5;
constexpr int32_t kHelpSlot = 11;
constexpr uint32_t kSetupBasePriority = 4207;
// These are values of the set-up task's state, which the draw task reads through setup_state. 3 is
// entered once the sprite sets are published, and 9 once no card load is pending.
constexpr int32_t kSetupSetsReady = 3, kSetupFinished = 9;
constexpr int32_t kCueCursor = 0, kCueDecide = 1, kCueBack = 2;
constexpr int32_t kEntranceFrames = 31, kDetailFrames = 20, kDetailFadeFrames = 10;

template <class T>
T* work_of(KwlnTask* task) {
  return task ? static_cast<T*>(kwlnTaskGetWorkData(task)) : nullptr;
}
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
HCdvdRequest* request_at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
void cue(int32_t n) { sv->cue(0, 0, 0, n); }
void logf(const char* fmt, int32_t v) {
  char text[64];
  std::snprintf(text, sizeof text, fmt, v);
  sv->log(text);
}

int16_t* party_list() { return qz_guest_ptr<int16_t>(kCampComuPartyList); }
int16_t party(int32_t i) { return party_list()[i]; }
GuestAddress thumb_word(int32_t k) { return kCampComuCardThumbs + 4 * static_cast<GuestAddress>(k); }
GuestAddress set_word(int32_t n) { return kCampComuSprSets + 4 * static_cast<GuestAddress>(n); }

KwlnTask* menu() { return task_at(sCampMenuTask); }
// False without a menu task as well as on a refused request; the callers stay in their state and
// ask again on the next update.
bool request_screen(int32_t screen) { return menu() && h_campRequestRootMenuTransition(menu(), screen); }
bool menu_shown() { return menu() && h_campGetRootMenuTransitionComplete(menu()); }

// A set-up task that does not exist reads as state 0, which is below kSetupSetsReady, so the draw
// task keeps waiting.
int32_t setup_state(const W* w) {
  const S* s = work_of<S>(task_at(w->setupTask));
  return s ? s->state : 0;
}
// The cursor counts rows within the visible page, so the list index is the sum: top 3 and cursor 2
// read list[5]. In an empty list this gives -1.
int32_t link_under_cursor(const W* w) { return w->list[w->top + w->cursor]; }

// The party's bust-ups: member slots 0 to 8 without 7 (slot 5 by flag 26), then bust-up 9.
void build_party_list() {
  // Slot j is tested by flag 336 + j and gives id j + 2, so flag 336 gives 2 and flag 344 gives
  // 10. Flag 343 would be slot 7; it is tested after the loop so that its id 9 stands last.
  int32_t n = 0;
  auto put = [&](int32_t id) { party_list()[n++] = static_cast<int16_t>(id); };
  for (int32_t j = 0; j <= 8; ++j) {
    if (j == 7) continue;
    if (j == 5) {
      if (datGetFlag(26)) put(7);
    } else if (datGetFlag(336 + j)) {
      put(j + 2);
    }
  }
  if (datGetFlag(343)) put(9);
  // The closing 0 is written only when there is room; campComuPersons therefore stops at its limit
  // as well as at a 0.
  if (n < kCampComuPartyMax) put(0);
}

void build_link_list(W* w) {
  w->count = 0;
  for (int32_t id = 0; id < kCampComuLinks; ++id) {
    // Clearing and filling share one pass. This is sound because count never exceeds id, so the -1
    // cannot overwrite a link already stored: with links 1 and 4 formed, list[1] is cleared before
    // 4 is put there.
    w->list[id] = -1;
    if (datSocialLinkLevelIsNotZero(id)) w->list[w->count++] = id;
  }
  // An exchange sort by arcana; links of equal arcana keep no guaranteed order.
  for (int32_t i = 0; i + 1 < w->count; ++i)
    for (int32_t j = i + 1; j < w->count; ++j)
      if (datGetSocialLinkArcana(w->list[i]) > datGetSocialLinkArcana(w->list[j])) {
        const int32_t t = w->list[i];
        w->list[i] = w->list[j];
        w->list[j] = t;
      }
}

// The bust-up path of the person v of the link; false for an id of 0.
bool bustup_path(const W* w, char (&path)[256]) {
  const int32_t link = link_under_cursor(w);
  int16_t ids[kCampComuPartyMax];
  const int32_t n = campComuPersons(link, ids);
  // A person out of range, or a cursor on an empty row (link -1, which has no persons), becomes id
  // 0 and ends below before the link's state is asked for.
  const int32_t id = w->person >= 0 && w->person < n ? ids[w->person] : 0;
  if (id == 0) return false;
  std::memset(path, 0, sizeof path);
  const bool b = campComuThirdState(link) || campComuReversed(link);
  // The id is written as two hexadecimal digits: link 1's person 68 gives i_bust44_a.tmx, or
  // i_bust44_b.tmx when the link is reversed or in the third state.
  qzpf_sprintf(path, b ? "camp/commu/tim2_bustup/i_bust%02X_b.tmx" : "camp/commu/tim2_bustup/i_bust%02X_a.tmx", 0,
               id);
  return true;
}
// The large cards' names start at index 22 of the same table the thumbnails use, so arcana 3 reads
// name 25. The result may be null.
const char* large_card_name(const W* w) { return sv->card_name(22 + datGetSocialLinkArcana(link_under_cursor(w))); }

// Gives up a load, its file request and its texture: a load in flight goes to the release task.
void release(GuestAddress* load, GuestAddress* file, GuestAddress* texture) {
  // The file goes along with the load, so it must not be dropped here too. The texture word is
  // left as it was on this path.
  if (*load) {
    sv->free_later(*load, request_at(*file));
    *load = 0;
    *file = 0;
    return;
  }
  if (*file) sv->drop(request_at(*file));
  if (*texture) sv->destroy_texture(qz_guest_ptr<void>(*texture));
  *file = 0;
  *texture = 0;
}

// One texture's arrival: the file first, then its background load, then the texture published.
void arrive(GuestAddress* load, GuestAddress* file, GuestAddress* texture, GuestAddress published, bool bust, W* w) {
  // No file means that nothing was asked for or that the texture has already been published, so a
  // finished texture is left alone on later frames.
  if (*file == 0) return;
  if (*load) {
    int32_t done = 0;
    *texture = sv->take_result(*load, &done);
    // While the load runs, the published word is held at 0, so no unfinished texture is offered
    // for drawing.
    if (!done) {
      qz_guest_write32(published, 0);
      return;
    }
    *load = 0;
    qz_guest_write32(published, *texture);
    // The file request is kept until its load reports done, and clearing it marks the arrival as
    // complete.
    sv->drop(request_at(*file));
    *file = 0;
    // A new bust-up restarts the detail counter, which the draw task then raises from 0 to 10.
    if (bust) w->detail = 0;
    return;
  }
  if (!cdvd::loaded_or_stop(request_at(*file), sv->is_loaded(request_at(*file)))) return;
  if (bust) {
    char path[256];
    // The path is built again from the current cursor and person, not remembered from the request.
    // Whoever changes either must therefore request the portrait again, as detail_input does.
    if (bustup_path(w, path)) *load = sv->texture_request(path, 787);
  } else if (const char* name = large_card_name(w)) {
    *load = sv->texture_request(name, 746);
  }
}

void list_input(W* w, bool* end) {
  const HPadRecord& p = pad();
  if (p.pressed & kPadCircle) {
    cue(kCueBack);
    *end = true;
    return;
  }
  if (p.repeat & kPadCross) {
    // An empty list holds -1 in its first row, so there is no link to open and the press is
    // ignored.
    if (link_under_cursor(w) != -1) {
      cue(kCueDecide);
      qz_guest_write32(kCampComuStripPos, static_cast<uint32_t>(-200));
      cue(kCueDecide);
      w->state = 6;
    }
    return;
  }
  h_campUpdatePagedCursor(w->count, kPage, &w->top, &w->cursor);
}

// Steps back one link and keeps a row visible above the cursor while scrolling: with top 3 and
// cursor 1, top becomes 2 and the cursor stays. From cursor 0 it wraps to the last link: 12 links
// give top 7 and cursor 4, index 11; 3 links give top 0 and cursor 2.
void previous_link(W* w) {
  if (w->cursor == 0) {
    if (w->count > 4) {
      w->cursor = 4;
      w->top = w->count - 5;
    } else {
      w->top = 0;
      w->cursor = w->count - 1;
    }
  } else if (w->cursor == 1) {
    if (w->top > 0)
      --w->top;
    else
      w->cursor = 0;
  } else {
    --w->cursor;
  }
}

void next_link(W* w) {
  // With more than five links the page scrolls under cursor 3 until its last row is the last link.
  // For 12 links that is top 7; the next step moves the cursor to 4, and the one after wraps to
  // the first link.
  if (w->count > 5) {
    cue(kCueCursor);
    if (w->cursor == 4) {
      w->top = w->cursor = 0;
    } else if (w->cursor == 3) {
      if (w->top + 5 < w->count)
        ++w->top;
      else
        w->cursor = 4;
    } else {
      ++w->cursor;
    }
    return;
  }
  // A list that fits on the page never scrolls. With a single link the cursor returns to 0, so
  // detail_input sees no change and loads nothing.
  if (++w->cursor == w->count) {
    w->top = w->cursor = 0;
    if (w->count != 1) cue(kCueCursor);
  }
}

void detail_input(KwlnTask* task, W* w) {
  const HPadRecord& p = pad();
  // The absolute index is compared, because a step may change top, cursor or both.
  const int32_t before = w->top + w->cursor;
  if (p.repeat & (kPadL1 | kPadR1)) {
    if (p.repeat & kPadL1)
      previous_link(w);
    else
      next_link(w);
    if (w->top + w->cursor != before) {
      cue(kCueCursor);
      // The person must be reset before the portrait request, since bustup_path reads it and the
      // new link may have fewer persons.
      w->person = 0;
      h_campComuRequestArcanaCardTexture(task);
      h_campComuRequestPortraitTexture(task);
      // Starts the card's entrance over for the new link; a change of person alone leaves this
      // counter running.
      w->frame = 0;
    }
    return;
  }
  const uint16_t repeat = p.repeat | p.dirRepeat;
  if (repeat & kPadUp) {
    if (w->person > 0) {
      cue(kCueCursor);
      --w->person;
      h_campComuRequestPortraitTexture(task);
    }
  } else if (repeat & kPadDown) {
    int16_t ids[kCampComuPartyMax];
    // The persons do not wrap round: link 5 has 71 and 73, so the person goes from 0 to 1 and
    // stays there.
    if (w->person < campComuPersons(link_under_cursor(w), ids) - 1) {
      cue(kCueCursor);
      ++w->person;
      h_campComuRequestPortraitTexture(task);
    }
  } else if (p.pressed & kPadCircle) {
    cue(kCueBack);
    // State 2 asks for the list screen again. The set-up task already exists by then, so the list
    // and the cursor are kept.
    w->state = 2;
  }
}

void steady(const W* w) { sv->steady(0.0f, 0.0f, kDepth, w->list, w->count, w->top, w->cursor, 0); }
void steady_copy(const W* w) { sv->steady_copy(0.0f, 0.0f, kDepth, w->list, w->count, w->top, w->cursor, 0); }

// Destroys finished textures only and clears the published words with them, so that no drawing
// code picks up a destroyed texture. Loads still in flight are the business of release.
void drop_detail_textures(W* w) {
  if (w->bustTex) {
    sv->destroy_texture(qz_guest_ptr<void>(w->bustTex));
    w->bustTex = 0;
    qz_guest_write32(kCampComuPortraitTex, 0);
  }
  if (w->cardTex) {
    sv->destroy_texture(qz_guest_ptr<void>(w->cardTex));
    w->cardTex = 0;
    qz_guest_write32(kCampComuArcanaTex, 0);
  }
}

KwlnTask* create_setup(KwlnTask* task) {
  // The work must start zeroed: state 0 is the first step, and the destroy function takes a
  // nonzero handle for one it has to release.
  void* s = kwln::sg_calloc(1, sizeof(S), 0x40000);
  if (!s) return nullptr;
  KwlnTask* t = kwlnTaskCreateWithAutoPriority(task, kSetupBasePriority, "H_CampComuFileSetup",
                                               h_campComuUpdateFileSetupTask, h_campComuDestroyFileSetupTask, s);
  // Mend: the work of a task that could not be made is given back.
  if (!t) kwln::sg_free(s);
  return t;
}

// ---- File set-up ----

void poll_cards(S* s) {
  bool pending = false;
  for (int32_t k = 0; k < kCampComuCards; ++k) {
    // Mend: a load that finished without a texture is not polled again (its handle is gone).
    if (s->textures[k] != 0 || s->loads[k] == 0) continue;
    int32_t done = 0;
    const GuestAddress tex = sv->take_result(s->loads[k], &done);
    if (done) {
      s->textures[k] = tex;
      qz_guest_write32(thumb_word(k), tex);
      // Clearing the handle keeps the destroy function from giving up a load that has already
      // ended.
      s->loads[k] = 0;
      logf("#!#!#!#! comu card tex end %d\n", k);
    } else {
      s->textures[k] = 0;
      qz_guest_write32(thumb_word(k), 0);
      pending = true;
    }
  }
  // One unfinished load is enough to come back on the next update; the cards already published are
  // skipped then.
  if (pending) return;
  s->loaded = kCampComuCards;
  sv->debug("camp comu free\n");
  // The archive is dropped only here, after the last load has ended, and not as single cards
  // arrive.
  if (s->archive) sv->drop(request_at(s->archive));
  s->archive = 0;
  sv->debug("camp comu free end \n");
  // The set-up update has no case for this state, so the task idles and holds the sets and
  // thumbnails until it is destroyed.
  s->state = kSetupFinished;
}

}  // namespace

void h_campUseComuServices(const CampComuServices* services) { sv = services ? services : &kOwn; }

bool campComuReversed(int32_t link) { return FUN_001717c0(link) != 0; }
bool campComuThirdState(int32_t link) { return FUN_00172160(link) != 0; }
GuestAddress campComuSet(int32_t n) { return qz_guest_read32(set_word(n)); }

// The caller's array must hold kCampComuPartyMax ids, as links 0 and 29 copy the party list. Link
// 29 takes one fewer at most, so a full list loses its last entry there. A link outside the table,
// such as -1, gives 0.
int32_t campComuPersons(int32_t link, int16_t* ids) {
  int32_t n = 0;
  if (link == 0 || link == 29) {
    const int32_t limit = link == 0 ? kCampComuPartyMax : kCampComuPartyMax - 1;
    while (n < limit && party(n) != 0) ids[n] = party(n), ++n;
  } else if (link > 0 && link < kCampComuLinks) {
    while (n < 3 && sCampLinkBustupIds[link][n] != 0) ids[n] = sCampLinkBustupIds[link][n], ++n;
  }
  return n;
}

void h_campComuRequestPortraitTexture(KwlnTask* task) {
  W* w = work_of<W>(task);
  if (!w) return;
  // The published word is cleared before the old texture is destroyed, so it never names a texture
  // that is gone.
  qz_guest_write32(kCampComuPortraitTex, 0);
  release(&w->bustLoad, &w->bustFile, &w->bustTex);
  char path[256];
  // Without an id the file stays 0, and arrive then does nothing for the portrait.
  if (bustup_path(w, path)) w->bustFile = g(sv->request(path, 0));
}

void h_campComuRequestArcanaCardTexture(KwlnTask* task) {
  W* w = work_of<W>(task);
  if (!w) return;
  qz_guest_write32(kCampComuArcanaTex, 0);
  release(&w->cardLoad, &w->cardFile, &w->cardTex);
  // Choice: a card without a name in the game data is not requested.
  if (const char* name = large_card_name(w)) w->cardFile = g(sv->request(name, 0));
}

GuestAddress h_campComuUpdateDrawTask(KwlnTask* task) {
  W* w = work_of<W>(task);
  if (!w) return kKwlnTaskEnd;
  // Control runs from the help text (0) through the screen request (2, 3) and the entrance (4) to
  // the list (5). A choice leads through 6 to 9 into the detail card (11), and back from there to
  // 2. Each update handles one state.
  switch (w->state) {
    case 0: {
      HCdvdRequest* help = request_at(w->helpFile);
      if (!help || !cdvd::loaded_or_stop(help, sv->is_loaded(help))) break;
      sv->install_handle(kHelpSlot, qz_guest_ptr<void>(help->data));
      // Must come before any detail card opens, because campComuPersons reads this list for links
      // 0 and 29.
      build_party_list();
      w->state = 2;
      break;
    }
    case 2:
      if (!request_screen(kCampScreenSocial)) break;
      // True on the first pass only, if the task could be made; on a return from the detail card
      // the sets, thumbnails and sorted list are still there.
      if (w->setupTask == 0) {
        w->setupTask = g(create_setup(task));
        build_link_list(w);
      }
      w->state = 3;
      break;
    case 3:
      if (menu_shown()) w->state = 4;
      break;
    case 4:
      if (setup_state(w) < kSetupSetsReady) break;
      // The counter starts to move only once the sprite sets are ready. Counting from 0, the 31st
      // update draws with frame 31 and hands over to the list.
      if (++w->frame >= kEntranceFrames) w->state = 5;
      sv->entrance(0.0f, 0.0f, kDepth, w->list, w->count, w->top, w->cursor, w->frame);
      break;
    case 5: {
      bool end = false;
      list_input(w, &end);
      // Ends the task before the list is drawn again; the remaining resources go in
      // h_campComuDestroyDrawTask.
      if (end) return kKwlnTaskEnd;
      steady(w);
      break;
    }
    case 6:
      steady_copy(w);
      // The last thumbnail alone does not prove that the others have arrived, so state 9 also
      // waits for the set-up to finish.
      if (qz_guest_read32(thumb_word(kCampComuCards - 1)) != 0) {
        drop_detail_textures(w);
        w->state = 7;
      }
      break;
    case 7:
      w->person = 0;
      steady_copy(w);
      w->state = 8;
      break;
    case 8:
      steady_copy(w);
      if (!request_screen(kCampScreenSocialDetail)) break;
      // Both requests follow the accepted screen change. State 8 may repeat while the menu
      // refuses, and asking earlier would restart the loads on every update.
      h_campComuRequestArcanaCardTexture(task);
      h_campComuRequestPortraitTexture(task);
      w->frame = 0;
      w->state = 9;
      break;
    case 9:
      if (setup_state(w) != kSetupFinished) break;
      if (menu_shown()) w->state = 11;
      steady_copy(w);
      break;
    case 11:
      if (w->frame <= kDetailFrames - 1) ++w->frame;
      // Arrivals are taken before the input, so a finished load is matched to the link and person
      // it was requested for; a move in the same update then releases it.
      arrive(&w->cardLoad, &w->cardFile, &w->cardTex, kCampComuArcanaTex, false, w);
      arrive(&w->bustLoad, &w->bustFile, &w->bustTex, kCampComuPortraitTex, true, w);
      detail_input(task, w);
      sv->detail(0.0f, 0.0f, kDepth, w->list, w->count, w->top, w->cursor, w->person, w->frame, w->detail);
      // The detail counter waits for frame 10 and stops at 10. When only the person changes, frame
      // is already past that point, so the counter starts again as soon as the new bust-up
      // arrives.
      if (w->frame >= kDetailFadeFrames && w->detail <= 9) ++w->detail;
      break;
    default:
      break;
  }
  return 0;
}

void h_campComuDestroyDrawTask(KwlnTask* task) {
  W* w = work_of<W>(task);
  if (!w) return;
  qz_guest_write32(kCampComuPortraitTex, 0);
  qz_guest_write32(kCampComuArcanaTex, 0);
  release(&w->bustLoad, &w->bustFile, &w->bustTex);
  release(&w->cardLoad, &w->cardFile, &w->cardTex);
  // release does not clear a texture word when its load was still in flight, so both are cleared
  // here.
  w->bustTex = w->cardTex = 0;
  if (w->helpFile) sv->drop(request_at(w->helpFile));
  w->helpFile = 0;
  sv->release_handle(kHelpSlot);
  kwln::sg_free(w);
}

GuestAddress h_campComuUpdateFileSetupTask(KwlnTask* task) {
  S* s = work_of<S>(task);
  if (!s) return 0;
  switch (s->state) {
    case 0:
      s->archive = g(sv->request("camp/camp_comu.pak", 1));
      s->state = 1;
      break;
    case 1:
      if (!cdvd::loaded_or_stop(request_at(s->archive), sv->is_loaded(request_at(s->archive)))) break;
      for (int32_t n = 0; n < kCampComuSetCount; ++n) {
        uint32_t size = 0;
        // The sets are made from members of the archive, so the archive is kept until state 2 has
        // seen them all loaded.
        s->sets[n] = sv->make_set(g(sv->member(request_at(s->archive), n, &size)));
      }
      s->state = 2;
      break;
    case 2:
      for (int32_t n = 0; n < kCampComuSetCount; ++n)
        if (!sv->set_loaded(s->sets[n])) return 0;
      // The sets are published together, after the last one is ready; state 3 thus tells the draw
      // task that every set can be read through campComuSet.
      for (int32_t n = 0; n < kCampComuSetCount; ++n) qz_guest_write32(set_word(n), s->sets[n]);
      if (s->archive) sv->drop(request_at(s->archive));
      s->archive = 0;
      s->state = 3;
      break;
    case 3:
      s->archive = g(sv->request("camp/camp_card.pak", 1));
      s->state = 4;
      break;
    case 4:
      if (!cdvd::loaded_or_stop(request_at(s->archive), sv->is_loaded(request_at(s->archive)))) break;
      for (int32_t k = 0; k < kCampComuCards; ++k) {
        const char* name = sv->card_name(k);
        // A card without a name gets no load, and poll_cards passes over a 0 handle, so it does
        // not hold up the rest.
        s->loads[k] = name ? sv->texture_request(name, 203) : 0;
      }
      s->state = 5;
      break;
    case 5:
      poll_cards(s);
      break;
    default:
      break;
  }
  return 0;
}

void h_campComuDestroyFileSetupTask(KwlnTask* task) {
  S* s = work_of<S>(task);
  if (!s) return;
  for (int32_t k = 0; k < kCampComuCards; ++k) {
    if (s->textures[k]) sv->destroy_texture(qz_guest_ptr<void>(s->textures[k]));
    s->textures[k] = 0;
    // The published words are cleared along with the textures, since other code reads them by
    // address and would otherwise keep stale handles.
    qz_guest_write32(thumb_word(k), 0);
  }
  for (int32_t n = 0; n < kCampComuSetCount; ++n) {
    if (s->sets[n]) sv->destroy_set(s->sets[n]);
    s->sets[n] = 0;
    qz_guest_write32(set_word(n), 0);
  }
  // Card loads exist only in state 5: they are started on the way into it, and each handle is
  // cleared when its load ends.
  if (s->state == 5) {
    for (int32_t k = 0; k < kCampComuCards; ++k) {
      if (!s->loads[k]) continue;
      logf("#!#!#!#! tex is active = [%d]\n", k);
      // The loads share one archive, so none of them is given a file of its own; the archive is
      // dropped once, below.
      sv->free_later(s->loads[k], nullptr);
      s->loads[k] = 0;
    }
    sv->debug(" comu file free \n");
  }
  if (s->archive) sv->drop(request_at(s->archive));
  s->archive = 0;
  kwln::sg_free(s);
}

// The signature text must match the function: here those returning a GuestAddress begin with i and
// those returning nothing with v.
QZ_NATIVE(0x134A10, h_campComuUpdateFileSetupTask, "ip");
QZ_NATIVE(0x134D80, h_campComuDestroyFileSetupTask, "vp");
QZ_NATIVE(0x135120, h_campComuRequestPortraitTexture, "vp");
QZ_NATIVE(0x135460, h_campComuRequestArcanaCardTexture, "vp");
QZ_NATIVE(0x1355C0, h_campComuUpdateDrawTask, "ip");
QZ_NATIVE(0x1365B0, h_campComuDestroyDrawTask, "vp");
