// The cue array of an animation, for the player's own sources.
#pragma once
#include "sg/anim2d/sgt2d_anim.h"

inline Sgt2dAnimCue* anim2d_cue(GuestAddress cue) { return qz_guest_ptr<Sgt2dAnimCue>(cue); }
// Cue 0's address (0 without cues), the cue count, a cue's index and the final cue's time (0
// without a final cue).
GuestAddress anim2d_first_cue(const Sgt2dAnim* anim);
int32_t anim2d_cue_count(const Sgt2dAnim* anim);
int32_t anim2d_cue_index(const Sgt2dAnim* anim, GuestAddress cue);
float anim2d_final_time(const Sgt2dAnim* anim);
