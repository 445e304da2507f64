// Trap bodies of the scene services, which are not built yet.
#include "Scene/mt_scene.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void MT_Scene_Destroy() { qzpc_trap("MT_Scene_Destroy (no body yet)", 0x3B5AB0, __builtin_return_address(0)); }
QZ_NATIVE(0x3B5AB0, MT_Scene_Destroy, "v");
void MT_SceneFunc_LoadIconEffects() { qzpc_trap("MT_SceneFunc_LoadIconEffects (no body yet)", 0x3BD130, __builtin_return_address(0)); }
QZ_NATIVE(0x3BD130, MT_SceneFunc_LoadIconEffects, "v");
