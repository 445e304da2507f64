// Material colour following the model colour, and the special-transparency draw.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The colour pair {colour address, flags} handed to the colour callback, a word pair of this module's own.
constexpr GuestAddress kMdlColourPair = 0x95FEF0;
// The result word of the stored-alpha walk and the planar shadow's colour, words of this module's own.
constexpr GuestAddress kMdlUncolouredWord = 0x95FEF8, kMdlShadowColour = 0x95FEFC;

GuestAddress mdlEnsureAtomicMatColors(GuestAddress atomic);
// pair: {u32 address of R, G, B, A; u32 flags, bit 0: the stored alpha is ignored}.
GuestAddress mdlMatColorScaleCallback(GuestAddress atomic, GuestAddress pair);
GuestAddress mdlClumpApplyMatColorScale(GuestAddress clump, GuestAddress colour, uint32_t flags);
// Writes 0 to the result word and ends the walk (0) at the first material with a stored alpha.
GuestAddress mdlMatColorUncoloredCallback(GuestAddress atomic, GuestAddress result);
// Whether some material of the clump has a stored colour with a non-zero alpha byte (the walk of
// mdlMatColorUncoloredCallback from the word 1).
bool mdl_clump_has_stored_alpha(GuestAddress clump);
// truncate(x / 255 × c / 255 × 255 + 0.5) with 1/255 as its float pattern, under the console rules.
uint8_t mdl_colour_product(uint8_t x, uint8_t c);
GuestAddress func_00316410(GuestAddress atomic);
GuestAddress mdl003164c0(GuestAddress clump);
void mdlDrawSpecialTransparent(GuestAddress model);
