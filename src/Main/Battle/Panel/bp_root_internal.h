// What the facade's tests and fuzz target reach of its resident-image loading.
#pragma once

struct HCdvdRequest;

// Builds the three resident images from a loaded "battle/panel/bs_init.bin" request and stores
// them in their globals (0 for an image that could not be made).
void bs_root_build_resident(HCdvdRequest* request);
