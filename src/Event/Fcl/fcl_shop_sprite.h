// The shops' sprite-pack tables: per shop type the .spr set files and the entry table that every
// shop screen draws from by entry number.
#pragma once
#include <cstdint>

#include "Event/Fcl/fcl.h"

// Nine rows by shop type (row 7 is the fusion facility's pack; types 1, 5 and 6 share one pack).
// The guest addresses in them are written when the guest memory is set up.
extern FclSpritePackDesc sFclShopSpritePackFiles[9];
extern GuestAddress sFclShopSpriteNamesWeapon[5], sFclShopSpriteNamesAccessory[7], sFclShopSpriteNamesDrugstore[5],
    sFclShopSpriteNamesCompany[3], sFclShopSpriteNamesAntique[6], sFclShopSpriteNamesCombine[5],
    sFclShopSpriteNamesElevatorGirl[8];

// The guest address of a shop type's row of the pack file list, 0 for a type outside 0..8.
GuestAddress fclShopSpritePackFilesRow(int32_t type);
