// What the facade's tests and fuzz target reach of its resident-image loading.
#pragma once

struct HCdvdRequest;

// Builds the three resident images from a loaded "battle/panel/bs_init.bin" request and stores
// them in their globals (0 for an image that could not be made).
void bs_root_build_resident(HCdvdRequest* request);

#include <cstdint>

// The answers of the sub-panels that the facade's own decisions rest on; tests put recording
// stand-ins in their place.
struct BpRootCalls {
  int32_t (*is_decided)();        // bcmIsCommandDecided
  void (*lock)();                 // bcmLockCommandInput
  int32_t (*rush_decision)();     // func_00207f70
  int32_t (*wait_decision)();     // func_00207fc0
  int32_t (*selected_command)();  // bcmGetSelectedCommand
  int32_t (*selected_skill)();    // bcmGetSelectedSkillId
  int32_t (*selected_item)();     // bcmGetSelectedItemId
  int32_t (*selected_semblan)();  // bcmGetSelectedSemblanId
  int32_t (*input_ready)();       // bcmIsCommandInputReady
  int32_t (*archive_loading)();   // bpRes0021bab0
  int32_t (*strip_active)();      // bpmIsActive
  int32_t (*banner_active)();     // baiMainIsActive
  int32_t (*offer_active)();      // bpeIsActive
};
const BpRootCalls& bp_root_default_calls();
void bp_root_use_calls(const BpRootCalls* calls);  // null: the sub-panels' own
