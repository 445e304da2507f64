// The DMA packet buffer's settings: its size, the length of the ring of pending packet chains
// and an optional caller-supplied memory block. Drawing goes to the GL renderer, so the settings
// are only stored (the game's console-driver code reads the ring length).
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The DMA module's words. The ring length (16 bits) starts with a value of the game's data whose
// place is not known here; the word lies in the zeroed engine data with the others.
constexpr GuestAddress kSgDmaOpenFlag = 0x7CEC10;
constexpr GuestAddress kSgDmaStateWord = 0x7CEC14;
constexpr GuestAddress kSgDmaStateByte = 0x7CEC18;
constexpr GuestAddress kSgDmaMemory = 0x7CEC1C;
constexpr GuestAddress kSgDmaSize = 0x7CEC20;
constexpr GuestAddress kSgDmaRingLength = 0x7CEC24;

// (Setting them, qzsg_func_003f4f90: sg/sg_engine.h.)
// Closes the buffer: flushes, then clears the words (the caller's memory block is not freed).
void qzsg_func_003f4f30();
// The console driver's DMA flush: nothing to flush while drawing goes to GL.
void qzsg_func_003f4a80();
