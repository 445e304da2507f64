// Trap bodies of the scene services, which are not built yet.
#include "Scene/mt_scene.h"
#include "Scene/mt_scene_func.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

// Holds the place of scene services by stopping at once when one is called. The bodies ignore
// their arguments and pass qzpc_trap a name, the bound address and the return address, so the
// report tells which service was reached and from where.
void MT_SceneFunc_LoadIconEffects() { qzpc_trap("MT_SceneFunc_LoadIconEffects (no body yet)", 0x3BD130, __builtin_return_address(0)); }
QZ_NATIVE(0x3BD130, MT_SceneFunc_LoadIconEffects, "v");
void MT_Scene_UpdateShake() { qzpc_trap("MT_Scene_UpdateShake (no body yet)", 0x3BC940, __builtin_return_address(0)); }
QZ_NATIVE(0x3BC940, MT_Scene_UpdateShake, "v");
void MT_Scene_UpdateRes(SceneRes*) { qzpc_trap("MT_Scene_UpdateRes (no body yet)", 0x3B9610, __builtin_return_address(0)); }
QZ_NATIVE(0x3B9610, MT_Scene_UpdateRes, "vp");
void MT_Scene_ApplyCameraResource(SceneRes*) {
  qzpc_trap("MT_Scene_ApplyCameraResource (no body yet)", 0x3BB7A0, __builtin_return_address(0));
}
QZ_NATIVE(0x3BB7A0, MT_Scene_ApplyCameraResource, "vp");
