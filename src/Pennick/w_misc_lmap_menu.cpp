// The town map's place menu "w_LMapMenu proc": the plates of the available places slide in from
// the left, the cursor moves with up and down, Cross chooses, and the list collapses onto the
// chosen plate. Every graphic is a kept sprite of the sprite set of archive entry 12.
#include <cstring>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Pennick/w_misc_disp.h"
#include "Pennick/w_misc_lmap.h"
#include "Presentation/spr_set.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_memory.h"

using namespace lmap_menu;

namespace {

constexpr uint16_t kUp = 0x1000, kDown = 0x4000, kCross = 0x40;
constexpr int32_t kCueMove = 0, kCueDecide = 1;
// Fade runs opposite to opacity: 0 draws a sprite fully and 255 makes it invisible.
constexpr uint8_t kShown = 0, kHidden = 255;
constexpr float kCursorDepth = 11.0f, kNameDepth = 10.0f, kRowDepth = 12.0f, kBannerDepth = 10.0f;
constexpr int32_t kPlateFrameLeft = 6, kPlateFrameRight = 7, kFrameCount = 23;
constexpr float kNameDx = 13.0f, kNameDy = 3.0f, kRightDx = 181.0f, kMarkLeftDx = 4.0f, kMarkRightDx = 183.0f,
                kMarkDy = 19.0f;

const LmapCalls& c() { return lmap_calls(); }
CampD8Sprite* sprite(GuestAddress a) { return a ? qz_guest_ptr<CampD8Sprite>(a) : nullptr; }

// Overwrites position, depth and fade together, so a caller that must preserve one of them writes
// the sprite's fields itself, as the large sprite's code does.
void put(GuestAddress a, float x, float y, float depth, uint8_t fade) {
  CampD8Sprite* s = sprite(a);
  if (!s) return;  // Mend: a sprite that could not be made is skipped.
  s->x = x;
  s->y = y;
  s->depth = depth;
  s->fade = fade;
}

// The banner: a sprite made, drawn and released within the frame.
void draw_banner(const LMapMenuWork* w) {
  // The banner has no slot in the work data, so each state that should show it has to call this
  // again, and the destroy step has nothing of it to release.
  const GuestAddress a = campD8MakeSprite(0, w->spriteSet, kBannerFrame);
  if (!a) return;
  put(a, kBannerX, kBannerY, kBannerDepth, kShown);
  c().draw_sprite(a, 1);
  campD8SubmitSprite(a);
}

// Hiding at creation keeps a new sprite from showing before W_Misc_PlaceLMapMenuSprites has given
// it a position. A failed creation hands its empty address on, which put and the destroy step
// skip.
GuestAddress make_hidden(GuestAddress set, int32_t frame) {
  const GuestAddress a = campD8MakeSprite(0, set, frame);
  if (CampD8Sprite* s = sprite(a)) s->fade = kHidden;
  return a;
}

void make_sprites(LMapMenuWork* w) {
  // Choice: the plates are made where their frames fall in the run of frames 1 to 23.
  for (int32_t frame = 1; frame <= kFrameCount; ++frame) {
    // These two frames are needed once per row, so they go to the plate arrays and their own slots
    // in sprites stay unfilled. The other frames are stored under their frame number, which lets
    // later code index sprites by frame.
    if (frame == kPlateFrameLeft || frame == kPlateFrameRight) {
      GuestAddress* plates = frame == kPlateFrameLeft ? w->leftPlates : w->rightPlates;
      for (int32_t r = 0; r < kLmapPlaces; ++r) plates[r] = make_hidden(w->spriteSet, frame);
    } else {
      w->sprites[frame] = make_hidden(w->spriteSet, frame);
    }
  }
}

float whole(float v) { return static_cast<float>(qzpc_ee_ftoi(v)); }

const HPadRecord& pad0() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }

// While this holds, read_input ignores the pad and the choice is left to
// W_Misc_SelectLMapMenuPlace.
bool auto_choice_pending() {
  const LmapScrCmdState* s = lmap_cmd_state();
  return s && s->autoRequest == 1;
}

// The slide-in; true once it has finished.
bool slide_in(KwlnTask* task, LMapMenuWork* w) {
  draw_banner(w);
  // Until FUN_00423fc0 sets active, only the banner is drawn and no delay, timer or fade advances.
  if (!w->active) return false;
  if (CampD8Sprite* s = sprite(w->sprites[kLargeFrame])) {
    s->x = kLargeX;
    s->y = kLargeY;
    s->fade = static_cast<uint8_t>(255 - w->fade);  // the fade of the frame before
  }
  // The fade lasts five frames per place. With three places the total is 15, so a counter of 5
  // gives 5 * 255 / 15 = 85, and the large sprite gets 170 on the next frame. An empty list has
  // total 0, which equals the starting counter, so the division is not reached.
  const int32_t total = 5 * w->placeCount;
  bool moving = false;
  if (w->fadeCounter == total) {
    w->fade = 255;
  } else {
    w->fade = static_cast<uint16_t>(w->fadeCounter * 255 / total);
    moving = true;
  }
  if (w->fadeCounter < total) ++w->fadeCounter;
  for (int32_t r = 0; r < w->placeCount; ++r) {
    // Rows start one after another because each waits out its own delay first. The frame that
    // brings the delay to 0 still skips the row, which begins to move on the following one.
    if (w->rowDelays[r] > 0) {
      --w->rowDelays[r];
      moving = true;
      continue;
    }
    const uint16_t t = w->rowTimers[r];
    if (t <= kSlideFrames) {
      // The sine ease-out of the toolbox: -219 + sin(pi t / 30) x 238, exactly 19 at t = 15.
      w->rows[r][0] = W_Misc_EaseValue(1, static_cast<int16_t>(kRowStartX), static_cast<int16_t>(kRowX),
                                       static_cast<int16_t>(t), kSlideFrames);
    }
    // The timer stops at kSlideFrames, so a finished row is simply eased to its end position again
    // while later rows are still travelling.
    if (t < kSlideFrames) {
      ++w->rowTimers[r];
      moving = true;
    }
    w->rows[r][1] = whole(w->rows[r][1]);
  }
  W_Misc_PlaceLMapMenuSprites(task);
  if (moving) return false;
  for (int32_t r = 0; r < w->placeCount; ++r) {
    w->rows[r][0] = kRowX;
    // collapse counts with the same timers and expects them to start from 0.
    w->rowTimers[r] = 0;
  }
  return true;
}

// The pad; true on a choice.
bool read_input(LMapMenuWork* w) {
  if (auto_choice_pending()) return false;
  const HPadRecord& p = pad0();
  // Directions are accepted from either field, whereas Cross is read from repeat alone.
  const uint16_t moves = static_cast<uint16_t>(p.repeat | p.dirRepeat);
  // Mend: an empty list has no row to move to or choose (the cursor would leave the list).
  if (w->placeCount <= 0) return false;
  // One action per frame: up wins over down, and a direction wins over Cross. The cursor wraps, so
  // with four places up from row 0 goes to row 3, and down from row 3 goes to row 0.
  if (moves & kUp) {
    w->cursor = static_cast<int8_t>(w->cursor == 0 ? w->placeCount - 1 : w->cursor - 1);
    c().sound_cue(0, 0, 0, kCueMove);
  } else if (moves & kDown) {
    w->cursor = static_cast<int8_t>(w->cursor >= w->placeCount - 1 ? 0 : w->cursor + 1);
    c().sound_cue(0, 0, 0, kCueMove);
  } else if (p.repeat & kCross) {
    c().sound_cue(0, 0, 0, kCueDecide);
    return true;
  }
  return false;
}

// The collapse onto the cursor row; true once row 0 has run 11 frames.
bool collapse(LMapMenuWork* w) {
  const int8_t cur = w->cursor;
  for (int32_t r = 0; r < w->placeCount; ++r) {
    const uint16_t t = w->rowTimers[r];
    const auto target = static_cast<int16_t>(qzpc_ee_ftoi(w->rows[cur][1]));
    if (t == kSlideFrames) {
      w->rows[r][1] = static_cast<float>(target);
    } else {
      // The start is the row's present y, not its y when the collapse began, so the steps
      // compound. At t = 0 nothing moves; at t = 5 the sine is 0.5 and half of the remaining gap
      // closes. The cursor row has itself as target and stays put.
      const auto y = static_cast<int16_t>(qzpc_ee_ftoi(w->rows[r][1]));
      // y + sin(pi t / 30) x (target - y), the toolbox's sine ease-out over 15 frames.
      w->rows[r][1] = W_Misc_EaseValue(1, y, target, static_cast<int16_t>(t), kSlideFrames);
    }
    w->rows[r][0] = whole(w->rows[r][0]);
    if (++w->rowTimers[r] >= kSlideFrames) w->rows[r][1] = w->rows[cur][1];
  }
  // Row 0 can speak for the whole list because the loop advances every listed row's timer once per
  // call. What is left of the gaps is then closed by the snap below.
  if (w->rowTimers[0] < kCollapseEndFrame) return false;
  for (int32_t r = 0; r < w->placeCount; ++r) {
    w->rows[r][1] = w->rows[cur][1];
    w->rowTimers[r] = 0;
  }
  return true;
}

}  // namespace

LMapMenuWork* lmap_menu_work(KwlnTask* task) {
  return task ? static_cast<LMapMenuWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}

KwlnTask* W_Misc_CreateLMapMenuProcTask(KwlnTask* parent, const uint8_t* available, uint8_t currentPlace) {
  KwlnTask* t = nullptr;
  auto* w = static_cast<LMapMenuWork*>(lmap_create_task(&t, parent, kLmapMenuTaskName, kLmapMenuPriority, true,
                                                        W_Misc_UpdateLMapMenuProcTask, W_Misc_DestroyLMapMenuProcTask,
                                                        sizeof(LMapMenuWork)));
  if (!w) return nullptr;
  w->state = kLoad;
  // Packs the available ids into consecutive rows: flags 1,0,1,0,0,1 give placeIds 0, 2, 5 and a
  // placeCount of 3. The count is not set beforehand, so the work block has to arrive zeroed.
  for (int32_t id = 0; id < kLmapPlaces; ++id)
    if (available[id] == 1) w->placeIds[w->placeCount++] = static_cast<int8_t>(id);
  // The cursor is a row and not a place id: in that example current place 5 puts it on row 2. If
  // the current place is not listed, the cursor keeps its initial value.
  for (int32_t r = 0; r < w->placeCount; ++r)
    if (w->placeIds[r] == static_cast<int8_t>(currentPlace)) {
      w->cursor = static_cast<int8_t>(r);
      break;
    }
  return t;
}

GuestAddress W_Misc_UpdateLMapMenuProcTask(KwlnTask* task) {
  LMapMenuWork* w = lmap_menu_work(task);
  if (!w) return 0;
  // Each update runs one state. The path is load, sprites, slide set-up, slide in, listed, input,
  // chosen, collapsed; W_Misc_SelectLMapMenuPlace jumps to chosen and FUN_00423ba0 to frozen. A
  // state that is not finished keeps its value and is tried again on the next update.
  switch (w->state) {
    case kLoad: {
      const GuestAddress slot = *W_Misc_GetLmapProcTaskSlot();
      const GuestAddress* req = slot ? W_Misc_GetLmapProcDataRequest(qz_guest_ptr<KwlnTask>(slot)) : nullptr;
      // Mend: without the process's archive there is nothing to make the sprites from; wait.
      if (!req || !*req) break;
      uint32_t size = 0;
      void* image = c().archive_member(qz_guest_ptr<HCdvdRequest>(*req), kLmapMenuArchiveEntry, &size);
      // No image yet leaves the state at kLoad, so the request is looked up afresh next time.
      if (!image) break;
      w->spriteSet = c().make_set(qz_h2g(image));
      w->state = kSprites;
      break;
    }
    case kSprites:
      // Sprites are made from the set, so this waits until it reports itself loaded.
      if (c().set_loaded(w->spriteSet) != 1) break;
      make_sprites(w);
      for (int32_t r = 0; r < kLmapPlaces; ++r) {
        w->rows[r][0] = kRowStartX;
        w->rows[r][1] = static_cast<float>(kRowTopY + kRowStep * r);
      }
      draw_banner(w);
      w->state = kSlideSetUp;
      break;
    case kSlideSetUp:
      w->fadeCounter = 0;
      w->fade = 0;
      for (int32_t r = 0; r < kLmapPlaces; ++r) {
        w->rowTimers[r] = 0;
        w->rowDelays[r] = static_cast<uint8_t>(kRowDelayStep * r);
      }
      draw_banner(w);
      w->state = kSlideIn;
      break;
    case kSlideIn:
      if (slide_in(task, w)) w->state = kListed;
      break;
    case kListed:
      W_Misc_PlaceLMapMenuSprites(task);
      draw_banner(w);
      w->state = kInput;
      break;
    case kInput:
      // Input comes before placement so that a cursor move shows in the same frame.
      if (read_input(w)) w->state = kChosen;
      W_Misc_PlaceLMapMenuSprites(task);
      draw_banner(w);
      break;
    case kChosen:
      if (collapse(w)) w->state = kCollapsed;
      W_Misc_PlaceLMapMenuSprites(task);
      draw_banner(w);
      break;
    // No case leads on from here; the collapsed list is held until the task is frozen or
    // destroyed.
    case kCollapsed:
      W_Misc_PlaceLMapMenuSprites(task);
      draw_banner(w);
      break;
    default:
      break;  // frozen (10) and any other state: the kept sprites stay as they are
  }
  return 0;
}
QZ_HOSTFN(W_Misc_UpdateLMapMenuProcTask, "ip");

// Works from any state, since slots that were never filled are skipped. The sprites are released
// before the set they were made from, and the work block goes last because it holds all their
// addresses.
void W_Misc_DestroyLMapMenuProcTask(KwlnTask* task) {
  LMapMenuWork* w = lmap_menu_work(task);
  if (!w) return;
  for (GuestAddress s : w->sprites)
    if (s) campD8SubmitSprite(s);
  for (int32_t r = 0; r < kLmapPlaces; ++r) {
    if (w->leftPlates[r]) campD8SubmitSprite(w->leftPlates[r]);
    if (w->rightPlates[r]) campD8SubmitSprite(w->rightPlates[r]);
  }
  if (w->spriteSet) c().destroy_set(w->spriteSet);
  sg_free(w);
}
QZ_HOSTFN(W_Misc_DestroyLMapMenuProcTask, "vp");

// Translates the cursor row into a place id. A result of 0 is ambiguous: it is both the first
// place's id and the answer when there is no work data or the cursor is out of range.
int32_t W_Misc_GetLMapMenuSelectedPlace(KwlnTask* task) {
  const LMapMenuWork* w = lmap_menu_work(task);
  if (!w || w->cursor < 0 || w->cursor >= kLmapPlaces) return 0;
  return w->placeIds[w->cursor];
}

// Answers 1 once the sprites have been made. The test compares state values, so it depends on
// their numeric order.
int32_t FUN_00423bf0(KwlnTask* task) {
  const LMapMenuWork* w = lmap_menu_work(task);
  return w && w->state >= kSlideSetUp ? 1 : 0;
}

void FUN_00423fc0(KwlnTask* task) {
  if (LMapMenuWork* w = lmap_menu_work(task)) w->active = 1;
}

// Makes the choice without the pad or a sound cue. If the place is not in the list, cursor, state
// and autoChosen all stay as they were.
void W_Misc_SelectLMapMenuPlace(KwlnTask* task, int32_t place) {
  LMapMenuWork* w = lmap_menu_work(task);
  if (!w) return;
  for (int32_t r = 0; r < w->placeCount; ++r) {
    if (w->placeIds[r] != place) continue;
    w->cursor = static_cast<int8_t>(r);
    w->state = kChosen;
    if (LmapScrCmdState* s = lmap_cmd_state()) s->autoChosen = 1;
    return;
  }
}

// Holds from the start of the collapse onwards, but freezing the menu replaces the state and turns
// the answer back to 0.
int32_t W_Misc_IsLMapMenuPlaceChosen(KwlnTask* task) {
  const LMapMenuWork* w = lmap_menu_work(task);
  return w && (w->state == kChosen || w->state == kCollapsed) ? 1 : 0;
}

void FUN_00423ba0(KwlnTask* task) {
  // No case handles this state, so input, placement and the banner all stop.
  if (LMapMenuWork* w = lmap_menu_work(task)) w->state = kFrozen;
}

void W_Misc_PlaceLMapMenuSprites(KwlnTask* task) {
  LMapMenuWork* w = lmap_menu_work(task);
  if (!w) return;
  for (int32_t r = 0; r < w->placeCount; ++r) {
    const float x = w->rows[r][0], y = w->rows[r][1];
    const int32_t id = w->placeIds[r];
    // Each place has two name sprites side by side in the frame run: id 0 uses 11 and 12, id 5
    // uses 21 and 22. Both are written for every row, so the lit name disappears when the cursor
    // leaves it.
    const GuestAddress normal = w->sprites[11 + 2 * id], lit = w->sprites[12 + 2 * id];
    const float nameX = qzpc_ee_add(x, kNameDx), nameY = qzpc_ee_add(y, kNameDy);
    if (r == w->cursor) {
      put(lit, nameX, nameY, kNameDepth, kShown);
      put(normal, nameX, nameY, kNameDepth, kHidden);
      // There is one set of cursor sprites, carried to whichever row is selected, so the old row
      // needs no clean-up. For a row at x = 19 the right piece lands at 200 and the marks at 23
      // and 202.
      put(w->sprites[8], x, y, kCursorDepth, kShown);
      put(w->sprites[9], qzpc_ee_add(x, kRightDx), y, kCursorDepth, kShown);
      put(w->sprites[4], qzpc_ee_add(x, kMarkLeftDx), qzpc_ee_add(y, kMarkDy), kCursorDepth, kShown);
      put(w->sprites[5], qzpc_ee_add(x, kMarkRightDx), qzpc_ee_add(y, kMarkDy), kCursorDepth, kShown);
    } else {
      put(normal, nameX, nameY, kRowDepth, kShown);
      put(lit, nameX, nameY, kRowDepth, kHidden);
    }
    put(w->leftPlates[r], x, y, kRowDepth, kShown);
    put(w->rightPlates[r], qzpc_ee_add(x, kRightDx), y, kRowDepth, kShown);
  }
  // The fade is left alone here because slide_in drives it; going through put would overwrite it.
  if (CampD8Sprite* s = sprite(w->sprites[kLargeFrame])) {
    s->x = kLargeX;
    s->y = kLargeY;
    s->depth = kNameDepth;
  }
}
