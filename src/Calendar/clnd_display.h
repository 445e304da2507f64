// What the calendar's displays (the day-parts panel and the day-change sequence) call in other
// subsystems: sprite sets, one-shot sprites, render states, the main camera, the screen fade and
// the child displays. Tests fill the seam with recording stand-ins.
#pragma once
#include <cstdint>

#include "Kernel/Kwln/kwln_task.h"
#include "platform/runtime/guest_memory.h"

struct ClndDisplayCalls {
  GuestAddress (*create_sprite_set)(const char* file);  // func_00112370
  int (*sprite_set_loaded)(GuestAddress set);           // H_Maestro_00111f30
  void (*destroy_sprite_set)(GuestAddress set);         // func_001124b0
  void (*sprite)(int32_t unused, GuestAddress set, int32_t frame, float x, float y, uint8_t fade,
                 float depth);  // func_001159f0
  void (*sprite_scaled_down)(int32_t unused, GuestAddress set, int32_t frame, float x, float y, uint8_t fade,
                             uint8_t scale_down, float depth);  // func_00115ad0
  void (*sprite_tinted)(int32_t unused, GuestAddress set, int32_t frame, float x, float y, uint8_t fade,
                        uint8_t red, uint8_t green, uint8_t blue, float depth);  // func_00115bc0
  void (*sprite_tinted_mode0)(int32_t unused, GuestAddress set, int32_t frame, float x, float y, uint8_t fade,
                              uint8_t red, uint8_t green, uint8_t blue, float depth);  // func_00115cd0
  void (*fill_rect)(float depth, uint32_t colour, float x, float y, float width, float height);  // func_00113a30
  void (*set_render_state)(uint32_t state, uint32_t value);  // the engine device's render-state set
  uint32_t (*get_render_state)(uint32_t state);              // and get
  int (*gs_render_state)(int32_t state, uint32_t value);     // SgpGsRenderStateSet
  bool (*camera_begin)();                                    // the main camera's update begins
  void (*camera_end)();
  void (*fade_type)(int16_t type);  // H_Fade_SetType
  void (*console)(const char* line);  // the game's printf
  KwlnTask* (*create_time_chg)(KwlnTask* parent, int32_t old_slot, int32_t new_slot);  // clndCreateTimeChgDrawTask
  KwlnTask* (*create_condition_help)(KwlnTask* parent);  // clndCreateConditionHelpDrawTask
};
void clndUseDisplayCalls(const ClndDisplayCalls* calls);  // null: the real calls

namespace clnd_display {
const ClndDisplayCalls& calls();
// A date's kind for its colours: a Sunday or holiday, another Saturday, any other day.
enum class DayKind { kHoliday, kSaturday, kOther };
DayKind day_kind(int32_t days);
// A task with a zeroed work record of its own (`size` bytes), or null; the work is given back when
// the task cannot be made.
KwlnTask* create_with_work(KwlnTask* parent, const char* name, uint32_t priority, KwlnTaskUpdateFn update,
                           KwlnTaskDestroyFn destroy, uint32_t size);
// A child display has ended (or was never made: a display that could not be created counts as over).
bool child_over(GuestAddress task);
}  // namespace clnd_display
