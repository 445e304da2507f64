// Material colour following the model colour, and the special-transparency draw.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The colour pair {colour address, flags} handed to the colour callback, a word pair of this module's own.
constexpr GuestAddress kMdlColourPair = 0x95FEF0;

GuestAddress mdlEnsureAtomicMatColors(GuestAddress atomic);
// pair: {u32 address of R, G, B, A; u32 flags, bit 0: the stored alpha is ignored}.
GuestAddress mdlMatColorScaleCallback(GuestAddress atomic, GuestAddress pair);
GuestAddress mdlClumpApplyMatColorScale(GuestAddress clump, GuestAddress colour, uint32_t flags);
// Writes 0 to the result word and ends the walk (0) at the first material with a stored alpha.
GuestAddress mdlMatColorUncoloredCallback(GuestAddress atomic, GuestAddress result);
GuestAddress func_00316410(GuestAddress atomic);
GuestAddress mdl003164c0(GuestAddress clump);
void mdlDrawSpecialTransparent(GuestAddress model);
