// What the battle effect module calls of the formation effect sets and their works (not built
// yet: trap bodies in this folder's pending.cpp). States and works are guest records; the module
// only binds data to states, holds them, and hands a work its colour before it draws.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// A new formation state of that kind (2: a copy-on-first-use state over a resident image) with one
// reference and no source data.
GuestAddress btlFormationAllocState(uint16_t kind);
// Binds the state to a formation file image (its source data).
void btlFormationSetSlot(GuestAddress state, GuestAddress image);
// Copies a formation record (its bytes) into the state.
void btlFormationCopyRecord(GuestAddress state, GuestAddress record);
// Drops one reference; at zero the state's trees go and the state is freed.
void btlFormationReleaseState(GuestAddress state);
// Takes one reference (the first extra one instances the state from its source).
void btlFormationCopyDefault(GuestAddress state);
// A new work running part `part` of the state on the two units.
GuestAddress btlFormationCreateWork(GuestAddress state, uint16_t part, GuestAddress unitA, GuestAddress unitB,
                                    int32_t flags);
// Destroys the work's trees and frees the work.
void btlFormationResetState(GuestAddress work);
// The work's per-frame update (1 when the work is frozen) and its drawing.
int32_t func_002ba3a0(GuestAddress work);
void func_002ba900(GuestAddress work);

// Fields the effect module reads or writes: the state's source image (u32) and the work's packed
// colour (u32), by offset in their records.
constexpr uint32_t kBtlFormationStateSourceAt = 1588;
constexpr uint32_t kBtlFormationWorkColourAt = 16;

// Sets the matrix the next formation draws with.
struct SgMatrix;
void btlFormationSetDrawMatrix(const void* lightSet);
