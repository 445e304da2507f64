// Field initialisation: `Q_Fldrc_Init` (declared in field.h) brings a queued field up a little
// each frame, from the world files to the environment and camera files, until step 999.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SgMatrix;

// Steps of the field init step word (FldState) that others set or test.
constexpr uint32_t kFldInitFirst = 0, kFldInitKeptRooms = 4, kFldInitPlacement = 30, kFldInitEnvironment = 40,
                   kFldInitDone = 999;
// The field memory allowance of fields with a major up to 199.
constexpr uint32_t kFldMemoryAllowance = 204800;

// The calls initialisation makes into parts built elsewhere (NPC placement, camera files, the
// dungeon generator, model streaming, the scenario); tests put recorders here.
struct FldInitCalls {
  GuestAddress (*fbn_request)(int32_t major, int32_t minor, int32_t variant);
  int32_t (*fbn_start)(GuestAddress request, GuestAddress* image, int32_t major, int32_t minor, int32_t variant);
  int32_t (*fbn_place)(GuestAddress request, GuestAddress image);
  GuestAddress (*cmr_request)();
  int32_t (*cmr_read)(GuestAddress request, SgMatrix* matrix, float* fov, int32_t* type, float* offset, float* radius,
                      float* height);
  void (*generate_layout)(int32_t layout, int32_t second);
  void (*init_cells)();
  int32_t (*model_ready)(GuestAddress model);
  uint32_t (*scenario_mode)();
};
const FldInitCalls& fld_init_calls();
void Q_Fldrc_UseInitCalls(const FldInitCalls* calls);  // null: the program's own

// The dungeon generator as initialisation calls it.
void Q_FldDungeon_GenerateLayout(int32_t layout, int32_t second);
void Q_FldDungeon_InitCells();
// The position of cell (column, row)'s marker, or (0, 0, 0).
void Q_FldDungeon_GetCellMarkerPos(float* out, int32_t column, int32_t row);
