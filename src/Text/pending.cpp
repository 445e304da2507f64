// Trap bodies of the text system, which is not built yet.
#include "Text/text.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

int func_003b4ee0() { return qzpc_trap("func_003b4ee0 (no body yet)", 0x3B4EE0, __builtin_return_address(0)); }
QZ_NATIVE(0x3B4EE0, func_003b4ee0, "i");

#include "Text/itfMesMng.h"

int32_t itfMesMngInitialize(void*) { return QZPC_PENDING("itfMesMngInitialize"); }
void itfMesMngChangeWindowType(int32_t, int32_t, int32_t) { QZPC_PENDING("itfMesMngChangeWindowType"); }
void itfMesMngDestroyHandle(int32_t) { QZPC_PENDING("itfMesMngDestroyHandle"); }

#include "Text/nm_list.h"

GuestAddress nmCmdListCreate(uint32_t, uint32_t, int32_t, int32_t) {
  return static_cast<GuestAddress>(QZPC_PENDING("nmCmdListCreate"));
}
void nmCmdListDestroy(GuestAddress) { QZPC_PENDING("nmCmdListDestroy"); }
void nmCmdListSetUpdateCallback(GuestAddress, GuestAddress) { QZPC_PENDING("nmCmdListSetUpdateCallback"); }
void nmCmdListSetDrawCallback(GuestAddress, GuestAddress) { QZPC_PENDING("nmCmdListSetDrawCallback"); }
void nmCmdListSetItemCallback(GuestAddress, GuestAddress) { QZPC_PENDING("nmCmdListSetItemCallback"); }
void nmCmdListSetPosition(GuestAddress, int32_t, int32_t) { QZPC_PENDING("nmCmdListSetPosition"); }
void nmCmdListAddItem(GuestAddress, int32_t, uint32_t, GuestAddress) { QZPC_PENDING("nmCmdListAddItem"); }
void nmCmdListUpdate(GuestAddress) { QZPC_PENDING("nmCmdListUpdate"); }
void nmCmdListDraw(GuestAddress) { QZPC_PENDING("nmCmdListDraw"); }
int32_t nmCmdListGetMovedDown(GuestAddress) { return QZPC_PENDING("nmCmdListGetMovedDown"); }
int32_t nmCmdListGetMovedUp(GuestAddress) { return QZPC_PENDING("nmCmdListGetMovedUp"); }
int32_t nmCmdListWasPagedDown(GuestAddress) { return QZPC_PENDING("nmCmdListWasPagedDown"); }
int32_t nmCmdListWasPagedUp(GuestAddress) { return QZPC_PENDING("nmCmdListWasPagedUp"); }
int32_t nmCmdListIsCancelled(GuestAddress) { return QZPC_PENDING("nmCmdListIsCancelled"); }
int32_t nmCmdListGetConfirmed(GuestAddress) { return QZPC_PENDING("nmCmdListGetConfirmed"); }
void nmCmdListRequestOpen(GuestAddress) { QZPC_PENDING("nmCmdListRequestOpen"); }
void nmCmdListLockInput(GuestAddress) { QZPC_PENDING("nmCmdListLockInput"); }
void nmCmdListUnlockInput(GuestAddress) { QZPC_PENDING("nmCmdListUnlockInput"); }
GuestAddress nmListAllocContext(uint32_t, GuestAddress, GuestAddress, GuestAddress) {
  return static_cast<GuestAddress>(QZPC_PENDING("nmListAllocContext"));
}
void nmListDestroyContext(GuestAddress) { QZPC_PENDING("nmListDestroyContext"); }
GuestAddress nmListAppendNewNode(GuestAddress, int32_t, uint32_t) {
  return static_cast<GuestAddress>(QZPC_PENDING("nmListAppendNewNode"));
}
void nmListRemoveAndFreeNode(GuestAddress, GuestAddress) { QZPC_PENDING("nmListRemoveAndFreeNode"); }
GuestAddress nmListGetUserData(GuestAddress) { return static_cast<GuestAddress>(QZPC_PENDING("nmListGetUserData")); }
GuestAddress nmListGetHead(GuestAddress) { return static_cast<GuestAddress>(QZPC_PENDING("nmListGetHead")); }
GuestAddress nmListGetNext(GuestAddress) { return static_cast<GuestAddress>(QZPC_PENDING("nmListGetNext")); }
void frFontDrawText(float, float, float, uint32_t, int32_t, int32_t, const char*, int32_t) {
  QZPC_PENDING("frFontDrawText");
}
void frFontDrawTextSpaced(float, float, float, uint32_t, int32_t, int32_t, const char*, int32_t, int32_t) {
  QZPC_PENDING("frFontDrawTextSpaced");
}
void itfMesMngSetVariableText(int32_t, int32_t, const char*) { QZPC_PENDING("itfMesMngSetVariableText"); }
void itfMesMngSetVariableValue(int32_t, int32_t, int32_t) { QZPC_PENDING("itfMesMngSetVariableValue"); }
void itfMesMngSetVariable(int32_t, int32_t, int32_t, int32_t) { QZPC_PENDING("itfMesMngSetVariable"); }
void nmMesWindowInstallHandle(int32_t, void*) { QZPC_PENDING("nmMesWindowInstallHandle"); }
