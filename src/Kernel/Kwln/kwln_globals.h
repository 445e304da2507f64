// The game kernel's words in guest memory (0x7CE040..0x7CE13F of the executable's data): each
// word is named once here and read or written through the accessors below.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

namespace kwln {

// Game heap (H_Malloc).
constexpr GuestAddress kHeapWord0 = 0x7CE040;          // set to 0 by H_Malloc_Init
constexpr GuestAddress kHeapEntryCount = 0x7CE044;     // number of table entries (500)
constexpr GuestAddress kHeapArenaEnd = 0x7CE048;       // guest address of the arena's end
constexpr GuestAddress kHeapArenaBase = 0x7CE04C;      // guest address of the arena's base
// Carry-over import buffers for save chunks 2, 16, 17 and 24.
constexpr GuestAddress kImportHeroUnit = 0x7CE050;
constexpr GuestAddress kImportCompendium = 0x7CE054;
constexpr GuestAddress kImportEventFlags = 0x7CE058;
constexpr GuestAddress kImportChunk24 = 0x7CE05C;
// Task lists: head, tail and count words of the starting, ending and running lists.
constexpr GuestAddress kStartingHead = 0x7CE064;
constexpr GuestAddress kStartingTail = 0x7CE068;
constexpr GuestAddress kStartingCount = 0x7CE06C;
constexpr GuestAddress kEndingHead = 0x7CE070;
constexpr GuestAddress kEndingTail = 0x7CE074;
constexpr GuestAddress kEndingCount = 0x7CE078;
constexpr GuestAddress kRunningHead = 0x7CE07C;
constexpr GuestAddress kRunningTail = 0x7CE080;
constexpr GuestAddress kRunningCount = 0x7CE084;
constexpr GuestAddress kCurrentTask = 0x7CE088;        // the task being updated, 0 outside an update
constexpr GuestAddress kPriorityGateA = 0x7CE08C;      // closed while not 0
constexpr GuestAddress kPriorityGateB = 0x7CE090;
// Renderer objects.
constexpr GuestAddress kWorldSlots = 0x7CE0A0;         // + 4 x slot
constexpr GuestAddress kAmbientLight = 0x7CE0A8;
constexpr GuestAddress kDirectionalLight = 0x7CE0AC;
constexpr GuestAddress kSecondaryLight = 0x7CE0B0;
constexpr GuestAddress kMainCamera = 0x7CE0C0;
constexpr GuestAddress kCurrentWorldIndex = 0x7CE0CC;  // never written: stays 0
constexpr GuestAddress kRootTask = 0x7CE0D0;
constexpr GuestAddress kFogOn = 0x7CE0D4;              // fog on when 1
constexpr GuestAddress kFogR = 0x7CE0D8;               // low byte used
constexpr GuestAddress kFogG = 0x7CE0DC;
constexpr GuestAddress kFogB = 0x7CE0E0;
constexpr GuestAddress kFogA = 0x7CE0E4;
constexpr GuestAddress kFrameCounter = 0x7CE108;       // game ticks since start-up
constexpr GuestAddress kKernelFlags = 0x7CE120;
constexpr GuestAddress kFieldBaseClearColor = 0x7CE124;  // 4 bytes {R, G, B, A}
constexpr GuestAddress kClearColor = 0x7CE128;           // 4 bytes {R, G, B, A}

// Kernel flag bits.
constexpr uint32_t kFlagStartupGate = 1u << 31;  // either of these two skips priorities 2070..7397
constexpr uint32_t kFlagCameraFailed = 1u << 30;
constexpr uint32_t kFlag2dCameraOpen = 1u << 0;
constexpr uint32_t kFlag3dCameraOpen = 1u << 1;

inline uint32_t word(GuestAddress a) { return qz_guest_read32(a); }
inline void set_word(GuestAddress a, uint32_t v) { qz_guest_write32(a, v); }

}  // namespace kwln
