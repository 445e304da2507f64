// The field's area panel: a plate near the bottom left corner that names the area the party is
// in. Each new name slides in from the left over the plate while the previous one slides out to
// the right and fades away; one task with three transition slots (plate, name, previous name).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Presentation/mix_transition.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct HCdvdRequest;

constexpr const char* kMixAreaPanelTaskName = "h_area_panel_draw_proc";
constexpr uint32_t kMixAreaPanelPriority = 6324;
constexpr const char* kMixAreaPanelArchive = "camp/areapnl.pak";
constexpr int32_t kMixAreaPanelSlots = 10;  // 0 the plate, 1 the name, 2 the previous name
constexpr size_t kMixAreaLabelSize = 256;

// The task's work (536 bytes of guest memory, zeroed).
struct MixAreaPanel {
  int32_t state;  // kMixArea*
  int32_t reserved;
  char label[kMixAreaLabelSize];          // current name
  char previousLabel[kMixAreaLabelSize];  // the name shown before it
  int32_t hasLabel;                       // 1 once a name has been set
  int32_t visible;                        // 1 when drawn
  GuestAddress slots;                     // kMixAreaPanelSlots MixTransition slots
  GuestAddress spriteSet;                 // copy of the resource set
};
static_assert(sizeof(MixAreaPanel) == 536 && offsetof(MixAreaPanel, label) == 8 &&
              offsetof(MixAreaPanel, previousLabel) == 264 && offsetof(MixAreaPanel, hasLabel) == 520 &&
              offsetof(MixAreaPanel, visible) == 524 && offsetof(MixAreaPanel, slots) == 528 &&
              offsetof(MixAreaPanel, spriteSet) == 532);
constexpr int32_t kMixAreaNew = 0, kMixAreaTakingSet = 1, kMixAreaDrawing = 2;

// Loads the panel's sprite set from member 0 of its archive (start-up, once).
void h_sbnmixefcLoadAreaPanelResource();
// The set the resource load made (0 before it, or when the archive could not be read).
GuestAddress h_sbnmixefcAreaPanelResource();

// The panel task, a child of parent, shown; null when its work or task cannot be made.
KwlnTask* h_sbnmixefcCreateAreaPanelDrawProcTask(KwlnTask* parent);
GuestAddress h_sbnmixefcUpdateAreaPanelDrawProcTask(KwlnTask* task);
void h_sbnmixefcDestroyAreaPanelDrawProcTask(KwlnTask* task);
void h_sbnmixefcSetAreaPanelVisible(KwlnTask* task, int32_t visible);
void h_sbnmixefcSetAreaPanelLabel(KwlnTask* task, const char* text);

// Calls of the area panel into the file service and its drawers; tests put stand-ins in their
// place.
struct MixAreaPanelServices {
  HCdvdRequest* (*request)(const char* path, int32_t archive);
  void (*read_sync)(HCdvdRequest* request);
  void* (*archive_get_file)(HCdvdRequest* request, int32_t index, uint32_t* size_out);
  int32_t (*destroy_request)(HCdvdRequest* request);
  void (*draw_sprite)(int32_t unused, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, float depth);
  int32_t (*draw_text)(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot, const char* text,
                       int32_t flags);
};
void mixAreaPanelUseServices(const MixAreaPanelServices* services);  // null: the program's own
