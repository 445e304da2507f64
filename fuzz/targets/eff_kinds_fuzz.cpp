// Effect files (.EPL) through the real effect kinds: the input is instanced by effTreeInstance
// over the program's own kind table (the binding tables applied), with the console data tables of
// the flash, ring and track, lightning and wind kinds planted, so that their blocks are read and
// not all refused. The tree runs two frames, is restarted, shared and both trees are destroyed, on
// the real engine objects; nothing may stay allocated. Kinds whose bodies are not built yet trap
// and go on (QZPC_TRAP_CONTINUE).
#include <cstdlib>
#include <cstring>

#include "../effect_file_run.h"
#include "../fuzz_target.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "flash_console.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/trap.h"
#include "ring_track_console.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"
#include "thunder_console.h"
#include "wind_console.h"

using namespace sgtest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    return true;
  }();
  (void)ready;
  if (size > 0x10000) return 0;
  ClumpFuzzEngine engine(size);
  if (!engine.globals) return 0;
  QzpcEeFloatModeScope mode;
  static const bool bound = (qzpc_apply_patches(), true);  // the kind table's rows among them
  (void)bound;
  flashtest::plant_console_data(false);
  ringtest::plant_console_data();
  ringtest::plant_camera();
  thundertest::plant_console_data();
  windtest::plant_console_data();
  for (uint32_t t : {18u, 19u}) qz_guest_write32(kMdlEffTextureTable + 4 * t, 0);
  effect_file_run::plant_tree_words();
  effQueueClearAll();
  effMiscRandInit(nullptr, 0x12345678);
  effect_file_run::run(data, size, effQueueClearAll);
  effQueueClearAll();
  engine.finish(true);
  return 0;
}
