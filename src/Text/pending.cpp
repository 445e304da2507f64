// Trap bodies of the text system, which is not built yet.
#include "Text/text.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Text/itfPnl.h"

// Panel draw routines, bound to the draw table of the panel kinds.
void itfPnlDrawStrips(GuestAddress, int32_t) { QZPC_PENDING("itfPnlDrawStrips"); }
QZ_PATCH(0x6A1C90, itfPnlDrawStrips, "vii");
void itfPnlDrawGradient1(GuestAddress, int32_t) { QZPC_PENDING("itfPnlDrawGradient1"); }
QZ_PATCH(0x6A1C94, itfPnlDrawGradient1, "vii");
void itfPnlDrawGradient2(GuestAddress, int32_t) { QZPC_PENDING("itfPnlDrawGradient2"); }
QZ_PATCH(0x6A1C98, itfPnlDrawGradient2, "vii");
void itfPnlDrawQuadEdges(GuestAddress, int32_t) { QZPC_PENDING("itfPnlDrawQuadEdges"); }
QZ_PATCH(0x6A1C9C, itfPnlDrawQuadEdges, "vii");
void itfPnlDrawQuad(GuestAddress, int32_t) { QZPC_PENDING("itfPnlDrawQuad"); }
QZ_PATCH(0x6A1CA0, itfPnlDrawQuad, "vii");
void itfPnlDrawBand(GuestAddress, int32_t) { QZPC_PENDING("itfPnlDrawBand"); }
QZ_PATCH(0x6A1CA4, itfPnlDrawBand, "vii");
void FUN_003aa370(GuestAddress, int32_t) { QZPC_PENDING("FUN_003aa370"); }
QZ_PATCH(0x6A1CA8, FUN_003aa370, "vii");
void FUN_003ac240(GuestAddress, int32_t) { QZPC_PENDING("FUN_003ac240"); }
QZ_PATCH(0x6A1CAC, FUN_003ac240, "vii");
void FUN_003ac350(GuestAddress, int32_t) { QZPC_PENDING("FUN_003ac350"); }
QZ_PATCH(0x6A1CB0, FUN_003ac350, "vii");
void FUN_003ac500(GuestAddress, int32_t) { QZPC_PENDING("FUN_003ac500"); }
QZ_PATCH(0x6A1CB4, FUN_003ac500, "vii");
void itfPnlDrawDialog(GuestAddress, int32_t) { QZPC_PENDING("itfPnlDrawDialog"); }
QZ_PATCH(0x6A1CB8, itfPnlDrawDialog, "vii");
void itfPnlDrawDialogChoice(GuestAddress, int32_t) { QZPC_PENDING("itfPnlDrawDialogChoice"); }
QZ_PATCH(0x6A1CBC, itfPnlDrawDialogChoice, "vii");
void itfPnlDrawAssist(GuestAddress, int32_t) { QZPC_PENDING("itfPnlDrawAssist"); }
QZ_PATCH(0x6A1CC0, itfPnlDrawAssist, "vii");
void itfPnlDrawPopup(GuestAddress, int32_t) { QZPC_PENDING("itfPnlDrawPopup"); }
QZ_PATCH(0x6A1CC4, itfPnlDrawPopup, "vii");
void itfPnlDrawNone(GuestAddress, int32_t) { QZPC_PENDING("itfPnlDrawNone"); }
QZ_PATCH(0x6A1CC8, itfPnlDrawNone, "vii");



