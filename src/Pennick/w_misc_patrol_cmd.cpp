// The script command START_KYOTO_NPC_PATROL: the field's script starts the school-trip patrol.
#include "Harlow/Field/fld_blocks.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Pennick/w_stparts_kyoto.h"
#include "platform/runtime/bindings.h"

// Starts the think task of each patrol row in order; rows without one are passed over. Completes
// in the frame it runs.
int32_t W_Misc_ScrCmd_START_KYOTO_NPC_PATROL() {
  for (int r = 0; r < kKyotoNpcCount; ++r)
    if (const GuestAddress t = fld_patrol_row(r)->thinkTask) W_StParts_StartKyotoNpcPatrol(qz_guest_ptr<KwlnTask>(t));
  return 1;
}
// Command 382 of the script command table.
QZ_PATCH(0x7B9EA0, W_Misc_ScrCmd_START_KYOTO_NPC_PATROL, "i");
