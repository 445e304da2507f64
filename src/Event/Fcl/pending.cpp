// Trap bodies of the facilities, which are not built yet.
#include "Event/Fcl/fcl.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Event/Fcl/fcl_combine.h"

#include "platform/runtime/trap.h"

#include "Event/Fcl/fcl_shop.h"

#include "platform/runtime/trap.h"


#include "Event/Fcl/ps_model.h"




// The shop's screens, rules and catalogue that follow the shop sequence.
#include "Event/Fcl/fcl_core.h"


#include "Event/Fcl/fcl_combine_list.h"

#include "Event/Fcl/fcl_shop_bg.h"

// The shops' own background rows.
int32_t fclShopBgAdvanceSign(void*, void*, void*) { return qzpc_trap("fclShopBgAdvanceSign (no body yet)", 0x40F5D0, __builtin_return_address(0)); }
QZ_NATIVE(0x40F5D0, fclShopBgAdvanceSign, "ippp");
int32_t fclShopBgDrawSign(void*, void*) { return qzpc_trap("fclShopBgDrawSign (no body yet)", 0x40FAB0, __builtin_return_address(0)); }
QZ_NATIVE(0x40FAB0, fclShopBgDrawSign, "ipp");
int32_t fclShopBgAdvanceDisc(void*, void*, void*) { return qzpc_trap("fclShopBgAdvanceDisc (no body yet)", 0x40FB90, __builtin_return_address(0)); }
QZ_NATIVE(0x40FB90, fclShopBgAdvanceDisc, "ippp");
int32_t fclShopBgDrawDisc(GuestAddress, void*) { return qzpc_trap("fclShopBgDrawDisc (no body yet)", 0x4101B0, __builtin_return_address(0)); }
QZ_NATIVE(0x4101B0, fclShopBgDrawDisc, "iip");
int32_t fclShopBgAdvanceEmblem(void*, void*, void*) { return qzpc_trap("fclShopBgAdvanceEmblem (no body yet)", 0x4105E0, __builtin_return_address(0)); }
QZ_NATIVE(0x4105E0, fclShopBgAdvanceEmblem, "ippp");
int32_t fclShopBgDrawEmblem(GuestAddress, void*) { return qzpc_trap("fclShopBgDrawEmblem (no body yet)", 0x410A10, __builtin_return_address(0)); }
QZ_NATIVE(0x410A10, fclShopBgDrawEmblem, "iip");
int32_t fclShopBgAdvanceFadeQuad(GuestAddress, void*, void*) { return qzpc_trap("fclShopBgAdvanceFadeQuad (no body yet)", 0x4113F0, __builtin_return_address(0)); }
QZ_NATIVE(0x4113F0, fclShopBgAdvanceFadeQuad, "iipp");
int32_t fclShopBgDrawFadeQuad(GuestAddress, void*) { return qzpc_trap("fclShopBgDrawFadeQuad (no body yet)", 0x411710, __builtin_return_address(0)); }
QZ_NATIVE(0x411710, fclShopBgDrawFadeQuad, "iip");
int32_t fclShopBgAdvanceDriftBlink(GuestAddress, void*, void*) { return qzpc_trap("fclShopBgAdvanceDriftBlink (no body yet)", 0x411790, __builtin_return_address(0)); }
QZ_NATIVE(0x411790, fclShopBgAdvanceDriftBlink, "iipp");
int32_t fclShopBgDrawDriftBlink(GuestAddress, void*) { return qzpc_trap("fclShopBgDrawDriftBlink (no body yet)", 0x411EE0, __builtin_return_address(0)); }
QZ_NATIVE(0x411EE0, fclShopBgDrawDriftBlink, "iip");
int32_t fclShopBgAdvanceDrugstoreKeys(GuestAddress, void*, void*) { return qzpc_trap("fclShopBgAdvanceDrugstoreKeys (no body yet)", 0x4120A0, __builtin_return_address(0)); }
QZ_NATIVE(0x4120A0, fclShopBgAdvanceDrugstoreKeys, "iipp");
int32_t fclShopBgDrawDrugstoreKeys(GuestAddress, void*) { return qzpc_trap("fclShopBgDrawDrugstoreKeys (no body yet)", 0x412580, __builtin_return_address(0)); }
QZ_NATIVE(0x412580, fclShopBgDrawDrugstoreKeys, "iip");
int32_t fclShopBgAdvanceSpinSet(void*, void*, void*) { return qzpc_trap("fclShopBgAdvanceSpinSet (no body yet)", 0x412BC0, __builtin_return_address(0)); }
QZ_NATIVE(0x412BC0, fclShopBgAdvanceSpinSet, "ippp");
int32_t fclShopBgDrawSpinSet(GuestAddress, void*) { return qzpc_trap("fclShopBgDrawSpinSet (no body yet)", 0x413010, __builtin_return_address(0)); }
QZ_NATIVE(0x413010, fclShopBgDrawSpinSet, "iip");
int32_t fclShopBgAdvanceCompanyKeys(GuestAddress, void*, void*) { return qzpc_trap("fclShopBgAdvanceCompanyKeys (no body yet)", 0x412610, __builtin_return_address(0)); }
QZ_NATIVE(0x412610, fclShopBgAdvanceCompanyKeys, "iipp");
int32_t fclShopBgDrawCompanyKeys(GuestAddress, void*) { return qzpc_trap("fclShopBgDrawCompanyKeys (no body yet)", 0x412AF0, __builtin_return_address(0)); }
QZ_NATIVE(0x412AF0, fclShopBgDrawCompanyKeys, "iip");
int32_t fclShopBgAdvanceBackSets(void*, void*, void*) { return qzpc_trap("fclShopBgAdvanceBackSets (no body yet)", 0x414FE0, __builtin_return_address(0)); }
QZ_NATIVE(0x414FE0, fclShopBgAdvanceBackSets, "ippp");
int32_t fclShopBgDrawBackSets(void*, void*) { return qzpc_trap("fclShopBgDrawBackSets (no body yet)", 0x415C30, __builtin_return_address(0)); }
QZ_NATIVE(0x415C30, fclShopBgDrawBackSets, "ipp");
int32_t fclShopBgAdvancePanelSets(void*, void*, void*) { return qzpc_trap("fclShopBgAdvancePanelSets (no body yet)", 0x413B70, __builtin_return_address(0)); }
QZ_NATIVE(0x413B70, fclShopBgAdvancePanelSets, "ippp");
int32_t fclShopBgDrawPanelSets(void*, void*) { return qzpc_trap("fclShopBgDrawPanelSets (no body yet)", 0x414E10, __builtin_return_address(0)); }
QZ_NATIVE(0x414E10, fclShopBgDrawPanelSets, "ipp");
int32_t fclShopBgAdvanceSwing(GuestAddress, void*, void*) { return qzpc_trap("fclShopBgAdvanceSwing (no body yet)", 0x4138E0, __builtin_return_address(0)); }
QZ_NATIVE(0x4138E0, fclShopBgAdvanceSwing, "iipp");
int32_t fclShopBgDrawSwing(GuestAddress, void*) { return qzpc_trap("fclShopBgDrawSwing (no body yet)", 0x413B10, __builtin_return_address(0)); }
QZ_NATIVE(0x413B10, fclShopBgDrawSwing, "iip");
int32_t fclShopBgAdvanceAntiqueKeys(GuestAddress, void*, void*) { return qzpc_trap("fclShopBgAdvanceAntiqueKeys (no body yet)", 0x4131A0, __builtin_return_address(0)); }
QZ_NATIVE(0x4131A0, fclShopBgAdvanceAntiqueKeys, "iipp");
int32_t fclShopBgDrawAntiqueOrbit(GuestAddress, void*) { return qzpc_trap("fclShopBgDrawAntiqueOrbit (no body yet)", 0x413680, __builtin_return_address(0)); }
QZ_NATIVE(0x413680, fclShopBgDrawAntiqueOrbit, "iip");
int32_t fclShopBgAdvanceOrderPanel(void*, void*, void*) { return qzpc_trap("fclShopBgAdvanceOrderPanel (no body yet)", 0x415DC0, __builtin_return_address(0)); }
QZ_NATIVE(0x415DC0, fclShopBgAdvanceOrderPanel, "ippp");
int32_t fclShopBgDrawOrderPanel(void*, void*) { return qzpc_trap("fclShopBgDrawOrderPanel (no body yet)", 0x417030, __builtin_return_address(0)); }
QZ_NATIVE(0x417030, fclShopBgDrawOrderPanel, "ipp");

#include "Event/Fcl/fcl_shop_load.h"


#include "Event/Fcl/fcl_shop_root.h"

// The shop's stock test.
#include "Event/Fcl/fcl_row_menu.h"

#include "Event/Fcl/fcl_shop_book.h"

// The compendium list's drawing.
void fclShopBookListDraw(int32_t, int32_t, int32_t, GuestAddress) { qzpc_trap("fclShopBookListDraw (no body yet)", 0, __builtin_return_address(0)); }
void fclShopBookListDrawItem(int32_t, int32_t, int32_t, GuestAddress, GuestAddress) { qzpc_trap("fclShopBookListDrawItem (no body yet)", 0, __builtin_return_address(0)); }
void fclShopBookDrawPanel(GuestAddress, GuestAddress, GuestAddress) { qzpc_trap("fclShopBookDrawPanel (no body yet)", 0, __builtin_return_address(0)); }
void fclShopBookDrawDetailPanel(GuestAddress, GuestAddress, GuestAddress) { qzpc_trap("fclShopBookDrawDetailPanel (no body yet)", 0, __builtin_return_address(0)); }
void fclShopBookDrawDigit(int32_t, int32_t, float, int32_t, int32_t) { qzpc_trap("fclShopBookDrawDigit (no body yet)", 0, __builtin_return_address(0)); }
