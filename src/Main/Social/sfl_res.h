// Card game archives: the rasters other card game units take (trap bodies in this folder's
// pending.cpp until the archives are built).
#pragma once
#include <cstdint>

struct SgRaster;

SgRaster* sflResGetBaseRaster(int32_t n);    // n 0..4
SgRaster* sflResGetGroundRaster(int32_t n);  // n 0..2
// Binds a card-game resource block as the resources' current block and clears its state words.
void sflResInit(void* work);
// Base archive data file n (0..1), an effect file image.
const void* sflResGetBaseDataFile(int32_t n);
