// Card nodes of the card game: what the other card game units call of them (trap bodies in this
// folder's pending.cpp until the card nodes are built).
#pragma once
#include <cstdint>

struct SflCardNode;

// The value of the P (shown position) pose of the top-level node at the slot, into out[3].
void sflCardSetNodePos(int32_t slot, float* out);
// The top-level node with that slot.
SflCardNode* sflCardFindNodeById(int32_t slot);
// Tints every shown card of the node by the factor 0..1.
void sflCardApplyGlobalAlpha(float factor, SflCardNode* node);
