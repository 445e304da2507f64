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
