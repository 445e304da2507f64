// The combination-attack cut-in "H_SbnEfcMixraidDraw" and its words "h_mix_word1_draw" to
// "h_mix_word5_draw": loads the skill's effect archive, makes three cut-in players over its cut-in
// archives in place and reads four pictures; once started it draws the players itself between its
// blue layer, glow, flash picture and white flash, and the words bounce in and fade on their own.
#include "Presentation/sbn_mixraid.h"

#include <cstring>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/hsfd_async.h"
#include "Kernel/main.h"
#include "Presentation/cutin.h"
#include "Presentation/presentation.h"
#include "Presentation/sbn_efect.h"
#include "Presentation/sbn_efect_work.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg_texture.h"

namespace {

// The entries are positional and follow the field order of SbnMixraidServices, so a field added or
// moved there must be moved here as well.
const SbnMixraidServices kOwn = {H_Cdvd_Request,
                                 H_Cdvd_IsFileLoaded,
                                 H_Cdvd_CacheRemove,
                                 H_Cdvd_Destroy,
                                 hsfdAsyncRequest,
                                 hsfdAsyncTakeResult,
                                 qzsg_SgTextureDestroy,
                                 func_00111380,
                                 func_001114b0,
                                 func_00111530,
                                 func_001115b0,
                                 func_001115e0,
                                 func_00113a30,
                                 func_00113d80,
                                 func_001140d0,
                                 func_00114af0,
                                 jqws_active};
const SbnMixraidServices* sServices = &kOwn;
const SbnMixraidServices& s() { return *sServices; }

constexpr const char* kEffectName = "H_SbnEfcMixraidDraw";
// The order must match the index constants below: wait_players loads by position, and play and
// make_words pick textures by those indexes.
constexpr const char* kPictures[kMixraidPictures] = {
    "battle/cutin/mixraid/m_flash.tmx", "battle/cutin/mixraid/m_glow.tmx", "battle/cutin/mixraid/m_word01.tmx",
    "battle/cutin/mixraid/m_word02.tmx"};
constexpr int kFlash = 0, kGlow = 1, kFirstWord = 2, kSecondWord = 3;
constexpr uint32_t kWorkHint = 0x40000;
// The low byte of both colours is left at zero so that the drawing code can OR an alpha of 0 to
// 255 into it.
constexpr uint32_t kBlue = 0x0F395600;  // red 15, green 57, blue 86
constexpr uint32_t kWhite = 0xFFFFFF00;

SbnEfcMixraidWork* work_of(KwlnTask* task) {
  return task ? static_cast<SbnEfcMixraidWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
HCdvdRequest* request_at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }

// State 1: runs on every update until the archive is loaded, then makes the three players in one
// go. Archive entries 4, 5 and 6 go to requests 0, 1 and 2, which serve player0, player1 and
// player2. Those requests lie inside the work record.
void make_players(KwlnTask* task, SbnEfcMixraidWork* w) {
  HCdvdRequest* archive = request_at(w->archive);
  // Mend: without an archive request there is nothing to take entries from; the effect waits.
  if (!archive || !cdvd::loaded_or_stop(archive, s().is_loaded(archive))) return;
  for (int i = 0; i < 3; ++i) sbnEfectTakeEntry(archive, 4 + i, &w->requests[i]);
  const int32_t t = w->mixIndex;
  // Mix indexes 0 to 8 give k2 10 with k3 1 to 9, and 9 to 17 give k2 11 with k3 0 to 8. Index 3
  // makes (10, 4) and index 12 makes (11, 3). The pair (10, 0) is left to player0, whose key is
  // the same for every skill.
  const uint16_t k2 = t <= 8 ? 10 : 11, k3 = uint16_t(t <= 8 ? t + 1 : t - 9);
  const uint16_t key1[4] = {41, 1, k2, k3}, key2[4] = {41, 2, k2, k3}, key0[4] = {41, 1, 10, 0};
  w->player1 = g(s().player_create(task, kSbnMixraidPriority, key1, &w->requests[1]));
  w->player2 = g(s().player_create(task, kSbnMixraidPriority, key2, &w->requests[2]));
  w->player0 = g(s().player_create(task, kSbnMixraidPriority, key0, &w->requests[0]));
  w->state = 2;
}

void wait_players(SbnEfcMixraidWork* w) {
  // All three calls are made before the test, so each player gets its call on every update. In one
  // short-circuited condition the later players would not be called until the earlier ones were
  // done.
  const int32_t r1 = s().player_read(task_at(w->player1));
  const int32_t r2 = s().player_read(task_at(w->player2));
  const int32_t r0 = s().player_read(task_at(w->player0));
  if (!r1 || !r2 || !r0) return;
  for (int i = 0; i < kMixraidPictures; ++i)
    w->loads[i] = s().async_request(kHsfdAsyncReadTexture, kPictures[i], nullptr, 0, nullptr, nullptr, 0, nullptr,
                                    nullptr, nullptr, "h_sbnmixefc", __LINE__);
  w->state = 3;
}

void take_pictures(SbnEfcMixraidWork* w) {
  bool pending = false;
  for (int i = 0; i < kMixraidPictures; ++i) {
    // A load handle of 0 means there is nothing left to wait for. A finished job is therefore
    // never asked for again, and a picture whose request gave no handle keeps texture 0 without
    // holding the effect in state 3.
    if (!w->loads[i]) continue;
    int32_t done = 0;
    w->textures[i] = s().take_result(w->loads[i], &done, nullptr);
    if (done)
      w->loads[i] = 0;
    else
      pending = true;
  }
  if (!pending) w->state = 4;
}

// A player that is ending is forgotten; one still alive is drawn now instead of by itself.
void draw_player(GuestAddress& player) {
  // The work record's own field is cleared through the reference, so neither later frames nor the
  // teardown at frame 70 touch a task that is already ending.
  if (player && kwlnTaskGetState(task_at(player)) == int(kKwlnTaskEnding)) player = 0;
  if (!player) return;
  s().player_hide(task_at(player));
  s().player_draw(task_at(player));
}

// State 5: one frame of the timeline. The counter is raised first, so the first frame after the
// start is -1. The call order is the drawing order, and the depths fall with it from 100 for the
// blue layer to 97 for the white flash.
GuestAddress play(SbnEfcMixraidWork* w) {
  const int32_t c = ++w->frameCounter;
  // The players go at frame 70, when the white flash is still at full alpha. One that is already
  // ending is not destroyed a second time. With all three fields at 0 the draw_player calls below
  // do nothing.
  if (c == 70) {
    for (GuestAddress* p : {&w->player1, &w->player2, &w->player0}) {
      if (*p && kwlnTaskGetState(task_at(*p)) != int(kKwlnTaskEnding)) kwlnTaskDestroyWithHierarchy(task_at(*p));
      *p = 0;
    }
  }
  if (c >= 6 && c <= 64) s().rect(100.0f, kBlue | (c <= 8 ? 3u : 255u), 0, 0, 640, 448);
  draw_player(w->player1);
  draw_player(w->player2);
  if (c >= 6 && c <= 69) s().add_picture(99.0f, kWhite | 255u, 0, 0, 640, 448, w->textures[kGlow]);
  draw_player(w->player0);
  // Alpha rises by 17 a frame, from 0 at frame 50 to 255 at frame 65. The mask keeps larger
  // products out of the colour bytes, so frame 66 gives 272 & 0xFF, which is 16.
  if (c >= 50 && c <= 69)
    s().add_picture(98.0f, kWhite | (uint32_t((c - 50) * 17) & 0xFF), 0, 0, 640, 448, w->textures[kFlash]);
  if (c >= 55 && c <= 79) {
    // The flash rises over ten frames, holds, then falls over ten: frame 60 gives 127, frames 65
    // to 70 give 255, frame 75 gives 128 and frame 79 gives 26.
    const int32_t alpha = c <= 64 ? (c - 55) * 255 / 10 : c <= 69 ? 255 : 255 - (c - 70) * 255 / 10;
    s().add_rect(97.0f, kWhite | uint32_t(alpha), 0, 0, 640, 448);
  }
  return c >= 80 ? kKwlnTaskEnd : 0;
}

// ---- The words ----

// x or y of a word: base + float(n - k) x factor / divisor (a negative factor subtracts).
struct Coord {
  int16_t base, k, factor, divisor;
};
// A state's k is the n on which the state before it ended, and its divisor is the number of frames
// the move takes. The last state's divisor reaches to kWordEnd instead of kFadeFrom, because the
// fade carries on with the same move: for word 1, 50 - 16 is 34.
struct WordState {
  int32_t last;  // the n on which the state moves on
  Coord x, y;
};
struct WordDef {
  const char* name;
  int texture;
  int32_t g, base, P;
  int32_t appear;
  WordState states[5];  // states 2 to 6
};
constexpr int32_t kFadeFrom = 39, kWordEnd = 50;
constexpr int32_t kWidescreenX = 480;  // word 5's state 5 x base with widescreen

constexpr WordDef kWords[kMixWords] = {
    {"h_mix_word1_draw", kFirstWord, 30, 95, 128, 5,
     {{8, {190, 6, -1, 2}, {20, 6, -4, 2}},
      {10, {189, 8, -1, 2}, {16, 8, 4, 2}},
      {14, {185, 10, -3, 4}, {20, 10, -11, 4}},
      {16, {185, 14, -2, 2}, {9, 14, 7, 2}},
      {kFadeFrom, {183, 16, -41, 34}, {16, 16, -50, 34}}}},
    {"h_mix_word2_draw", kFirstWord, 20, 90, 128, 8,
     {{11, {230, 9, -3, 2}, {89, 9, -7, 2}},
      {13, {227, 11, 2, 2}, {83, 11, 6, 2}},
      {17, {229, 13, -6, 4}, {89, 13, -7, 4}},
      {19, {223, 17, -1, 2}, {82, 17, 5, 2}},
      {kFadeFrom, {222, 19, -17, 31}, {87, 19, -17, 31}}}},
    {"h_mix_word3_draw", kFirstWord, 20, 80, 128, 11,
     {{14, {311, 12, 1, 2}, {125, 12, 7, 2}},
      {16, {312, 14, -1, 2}, {132, 14, -10, 2}},
      {20, {311, 16, -1, 4}, {122, 16, 9, 4}},
      {22, {310, 20, 1, 2}, {131, 20, -6, 2}},
      {kFadeFrom, {311, 22, 4, 28}, {125, 22, -4, 28}}}},
    {"h_mix_word4_draw", kSecondWord, 20, 70, 128, 14,
     {{17, {351, 15, 1, 2}, {207, 15, 3, 2}},
      {19, {352, 17, -2, 2}, {204, 17, -9, 2}},
      {23, {350, 19, 1, 4}, {213, 19, -8, 4}},
      {25, {351, 23, 1, 2}, {205, 23, -9, 2}},
      {kFadeFrom, {352, 25, 9, 25}, {214, 25, 3, 25}}}},
    {"h_mix_word5_draw", kSecondWord, 5, 90, 64, 17,
     {{20, {419, 18, 0, 2}, {273, 18, -2, 2}},
      {22, {419, 20, 4, 2}, {271, 20, 9, 2}},
      {26, {423, 22, 1, 4}, {280, 22, -4, 4}},
      {28, {428, 26, 1, 2}, {276, 26, 10, 2}},
      {kFadeFrom, {429, 28, 22, 22}, {286, 28, 18, 22}}}},
};

// The base comes in separately because the caller may replace the one in the table; c.base is not
// read here. Word 1 in state 2 at n = 7 has x = 190 + (7 - 6) * -1 / 2 = 189.5.
float coord(const Coord& c, int32_t n, int32_t base) {
  const float term = qzpc_ee_div(float(n - c.k) * float(c.factor), float(c.divisor));
  return qzpc_ee_add(float(base), term);
}

// The effect's texture the word borrows, while the effect that owns it lives.
bool texture_alive(GuestAddress texture) {
  // Choice: a word whose effect has gone (its textures released) stops drawing and ends.
  KwlnTask* effect = kwlnTaskGetTaskByName(kEffectName);
  // Words are top-level tasks and do not go down with the effect, so it is looked up by name each
  // time instead of through a kept pointer. Its destroy function clears the work data, which makes
  // work_of give null here.
  const SbnEfcMixraidWork* w = effect ? work_of(effect) : nullptr;
  return w && (w->textures[kFirstWord] == texture || w->textures[kSecondWord] == texture);
}

// Shared update of the five words: a lead-in of three updates, a wait until the word's own n, five
// moves, then the fade. Nothing is drawn in states 0 and 1.
GuestAddress update_word(KwlnTask* task, int word) {
  auto* w = task ? static_cast<MixWordWork*>(kwlnTaskGetWorkData(task)) : nullptr;
  if (!w) return 0;
  const WordDef& d = kWords[word];
  const int32_t n = ++w->counter;
  ++w->sizeCounter;
  switch (w->state) {
    case 0:
      // Both counters restart here, so every n in the word table is counted from the end of the
      // lead-in.
      if (n == 3) w->counter = w->sizeCounter = 0, w->state = 1;
      return 0;
    case 1:
      // The first picture comes one update later: word 1 passes here at n = 5 and is drawn from n
      // = 6, the k of its first move.
      if (n == d.appear) w->state = 2;
      return 0;
    default: break;
  }
  if (w->state == 7 && n == kWordEnd) return kKwlnTaskEnd;
  if (w->state > 7) return 0;
  if (!texture_alive(w->texture)) return kKwlnTaskEnd;
  // States 2 to 6 use rows 0 to 4. State 7 uses row 4 again, so the word keeps drifting while it
  // fades.
  const WordState& st = d.states[w->state == 7 ? 4 : w->state - 2];
  const int32_t xBase = word == 4 && w->state == 5 && s().widescreen() ? kWidescreenX : st.x.base;
  const float x = coord(st.x, n, xBase), y = coord(st.y, n, st.y.base);
  const int32_t m = w->sizeCounter;
  // A percentage of P in whole numbers, where each division drops its remainder, so the order of
  // operations affects the result. Word 1 at m = 25: 30 * 25 / 50 is 15, 110 * 4096 / 100 is 4505,
  // and 4505 * 128 / 4096 gives 140.
  const int32_t size = (d.g * m / 50 * 4096 + d.base * 4096) / 100 * d.P / 4096;
  // 9945 is 255 * 39, so the fade counts from kFadeFrom: n = 40 gives 232 and n = 49 gives 24. At
  // n = 50 the task has already ended above.
  const uint32_t alpha = w->state == 7 ? uint32_t(255 - (255 * n - 9945) / 11) : 255u;
  s().picture(0.0f, kWhite | alpha, x, y, size, size, w->texture);
  // The state moves on after drawing, so frame `last` still belongs to the old move.
  if (w->state < 7 && n == st.last) ++w->state;
  return 0;
}

// An update function receives only its task, so each word has its own wrapper that supplies its
// number. The order must match kWords.
constexpr KwlnTaskUpdateFn kWordUpdates[kMixWords] = {
    h_sbnmixefcUpdateMixWord1DrawTask, h_sbnmixefcUpdateMixWord2DrawTask, h_sbnmixefcUpdateMixWord3DrawTask,
    h_sbnmixefcUpdateMixWord4DrawTask, h_sbnmixefcUpdateMixWord5DrawTask};

// Each word gets its own record with a borrowed texture. A word that cannot be made is left out
// and the others still appear.
void make_words(const SbnEfcMixraidWork* w) {
  for (int i = 0; i < kMixWords; ++i) {
    auto* word = static_cast<MixWordWork*>(kwln::sg_calloc(1, sizeof(MixWordWork), kWorkHint));
    if (!word) continue;
    word->texture = w->textures[kWords[i].texture];
    if (!kwlnTaskCreate(nullptr, kWords[i].name, kMixWordPriority, kWordUpdates[i],
                        h_sbnmixefcDestroyMixWordDrawTask, word))
      kwln::sg_free(word);  // Mend: the record is not left behind when no task takes it.
  }
}

}  // namespace

void sbnMixraidUseServices(const SbnMixraidServices* services) { sServices = services ? services : &kOwn; }

KwlnTask* h_sbnmixefcCreateSbnEfcMixraidDrawTask(KwlnTask* parent, int32_t skill, GuestAddress) {
  auto* w = static_cast<SbnEfcMixraidWork*>(kwln::sg_calloc(1, sizeof(SbnEfcMixraidWork), kWorkHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, kEffectName, kSbnMixraidPriority, h_sbnmixefcUpdateSbnEfcMixraidDrawTask,
                                  h_sbnmixefcDestroySbnEfcMixraidDrawTask, w);
  if (!task) {
    kwln::sg_free(w);  // Mend: the record is not left behind when no task takes it.
    return nullptr;
  }
  // Only state 0 of the update reads the skill, so it has to be stored before the task's first
  // update.
  w->skill = skill;
  return task;
}

int32_t h_sbnmixefcIsSbnEfcMixraidReady(KwlnTask* task) {
  const SbnEfcMixraidWork* w = work_of(task);
  // Stays 1 while the effect plays, since state 5 also passes.
  return w && w->state >= 4 ? 1 : 0;
}

void h_sbnmixefcStartSbnEfcMixraid(KwlnTask* task) {
  SbnEfcMixraidWork* w = work_of(task);
  // Calls made too early or repeated do nothing, so the words are made once per effect.
  if (!w || w->state != 4) return;
  s().player_start(task_at(w->player1));
  s().player_start(task_at(w->player2));
  s().player_start(task_at(w->player0));
  w->frameCounter = -2;
  make_words(w);
  w->state = 5;
}

int32_t h_sbnmixefcGetSbnEfcMixraidFrame(KwlnTask* task) {
  const SbnEfcMixraidWork* w = work_of(task);
  // The result is 0 before the start and again at frame 0, and it is negative in between.
  return w && w->state == 5 ? w->frameCounter : 0;
}

// Takes at most one loading step per update. State 4 falls to the default and waits there for the
// start call; only play can end the task.
GuestAddress h_sbnmixefcUpdateSbnEfcMixraidDrawTask(KwlnTask* task) {
  SbnEfcMixraidWork* w = work_of(task);
  if (!w) return 0;
  switch (w->state) {
    case 0: {
      const int32_t t = w->skill - kMixraidFirstSkill;
      // Skills 272 to 289 give 0 to 17 and any other skill falls back to 0. Skill 275 gives 3 and
      // so loads sbn_mix03.bin.
      w->mixIndex = t >= 0 && t < kMixraidSkills ? t : 0;
      char name[64];
      qzpf_snprintf(name, sizeof name, "battle/cutin/sbn_mix%02d.bin", 0, w->mixIndex);
      w->archive = g(s().request(name, 1));
      w->state = 1;
      break;
    }
    case 1: make_players(task, w); break;
    case 2: wait_players(w); break;
    case 3: take_pictures(w); break;
    case 5: return play(w);
    default: break;
  }
  return 0;
}

void h_sbnmixefcDestroySbnEfcMixraidDrawTask(KwlnTask* task) {
  SbnEfcMixraidWork* w = work_of(task);
  if (!w) return;
  // The embedded requests refer to entries inside the archive, so they are only taken out of the
  // cache and cleared. This is done while the archive still exists; its own request is destroyed
  // further down.
  for (HCdvdRequest& r : w->requests) {
    if (r.data) s().cache_remove(r.data);
    r.data = 0;
  }
  for (GuestAddress& t : w->textures) {
    if (t) s().texture_destroy(qz_g2h(t));
    t = 0;
  }
  if (w->archive) s().destroy_request(request_at(w->archive));
  w->archive = 0;
  // Cleared before the record is freed, so that the query calls and the words find null instead of
  // freed memory.
  kwlnTaskSetWorkData(task, nullptr);
  kwln::sg_free(w);
}

GuestAddress h_sbnmixefcUpdateMixWord1DrawTask(KwlnTask* task) { return update_word(task, 0); }
GuestAddress h_sbnmixefcUpdateMixWord2DrawTask(KwlnTask* task) { return update_word(task, 1); }
GuestAddress h_sbnmixefcUpdateMixWord3DrawTask(KwlnTask* task) { return update_word(task, 2); }
GuestAddress h_sbnmixefcUpdateMixWord4DrawTask(KwlnTask* task) { return update_word(task, 3); }
GuestAddress h_sbnmixefcUpdateMixWord5DrawTask(KwlnTask* task) { return update_word(task, 4); }

// Frees only the record; the texture belongs to the effect.
void h_sbnmixefcDestroyMixWordDrawTask(KwlnTask* task) {
  if (void* w = task ? kwlnTaskGetWorkData(task) : nullptr) {
    kwlnTaskSetWorkData(task, nullptr);
    kwln::sg_free(w);
  }
}

// Every update and destroy function given to kwlnTaskCreate in the code above has an entry here. A
// new one needs its own, with "ip" for an update and "vp" for a destroy function.
QZ_HOSTFN(h_sbnmixefcUpdateSbnEfcMixraidDrawTask, "ip");
QZ_HOSTFN(h_sbnmixefcDestroySbnEfcMixraidDrawTask, "vp");
QZ_HOSTFN(h_sbnmixefcUpdateMixWord1DrawTask, "ip");
QZ_HOSTFN(h_sbnmixefcUpdateMixWord2DrawTask, "ip");
QZ_HOSTFN(h_sbnmixefcUpdateMixWord3DrawTask, "ip");
QZ_HOSTFN(h_sbnmixefcUpdateMixWord4DrawTask, "ip");
QZ_HOSTFN(h_sbnmixefcUpdateMixWord5DrawTask, "ip");
QZ_HOSTFN(h_sbnmixefcDestroyMixWordDrawTask, "vp");
