// The pause menu's open query.
#include "Camp/camp_menu.h"

int jqws_menu_open() { return qz_guest_read32(kCampSprSetupTask) != 0 ? 1 : 0; }
