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
