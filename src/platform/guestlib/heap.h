// The guest heap of the game's standard library: its range and break, the library's malloc
// family (native bodies bound to their console addresses), the host-side allocation functions
// through which platform code obtains guest memory, the optional port arena and debug heap, and
// the allocator underneath (a boundary-tag allocator whose state lives in guest memory).
//
// Environment (each read once, on first need):
//   QZPC_PORT_ARENA=<MiB>        carve an arena for platform allocations from the top of the heap
//   QZPC_PORT_ARENA_LOG          (present) log the arena's peak and its fallbacks
//   QZPC_HEAP_CHECK=<1|2|3>      debug heap: guards, poisoning, quarantine (2: 0xCD fill of new
//                                blocks, 3: freed blocks of 4 KiB or more lose page access)
//   QZPC_HEAP_CHECK_CONTINUE     (non-empty, not "0...") keep running after corruption reports
//   QZPC_HEAP_TRACE              (present) one line per break request
//   QZPC_HEAP_PAD=<bytes>        a never-freed first allocation that shifts every later block
//   QZPC_HEAP_ZERO               blocks are zero-filled unless it begins with "0"
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// ---- Guest words of the console library ----

constexpr GuestAddress kHeapBreakWord = 0x77F494;   // current break of the guest heap
constexpr GuestAddress kHeapStateBase = 0x782F40;   // allocator state (bins at +8 + 8i)
constexpr GuestAddress kHeapBinBlocks = 0x782F44;   // bit k: bins 4k..4k+3 may be non-empty
constexpr GuestAddress kHeapTop = 0x782F48;         // bin 0's forward word: the top chunk
constexpr GuestAddress kHeapLastRemainder = 0x782F50;  // bin 1's forward word: the last remainder
constexpr GuestAddress kHeapTrimThreshold = 0x783348;  // 64-bit
constexpr GuestAddress kHeapTopPad = 0x783350;         // 64-bit
constexpr GuestAddress kHeapSbrkBase = 0x783358;       // 0xFFFFFFFF until the first extension
constexpr GuestAddress kHeapMaxSbrked = 0x783360;      // 64-bit
constexpr GuestAddress kHeapMaxTotal = 0x783368;       // 64-bit
constexpr GuestAddress kHeapSbrked = 0x783370;         // bytes obtained from the break now
constexpr GuestAddress kHeapGuardDepth = 0x783398;
constexpr GuestAddress kHeapGuardSaved = 0x78339C;     // non-zero: the mask was clear

// Start and size that the kernel's pre-initialisation passes to qzpc_heap_init.
constexpr GuestAddress kHeapStartupBase = 0x9ACC80;
constexpr uint32_t kHeapStartupSize = 0x1513380;

// ---- Set-up and host-side functions (host pointers in and out; null on failure) ----

// Sets the heap range (and the port arena when configured) and resets the allocator state.
// 0, or -1 when already initialised (nothing changes then).
int qzpc_heap_init(void* start, uint32_t size);
void* qzpc_heap_malloc(size_t size);
void* qzpc_heap_calloc(size_t count, size_t size);
void* qzpc_heap_realloc(void* p, size_t size);
void qzpc_heap_free(void* p);
// Checks every debug block; 0 (nothing happens when the debug heap is off). Corruption is
// reported on standard error and ends the process unless QZPC_HEAP_CHECK_CONTINUE says otherwise.
int qzpc_heap_verify();

// Told about every freed or moved guest-heap block: (host pointer of the payload, usable bytes).
using QzpcHeapObserver = void (*)(void* payload, size_t length);
// Installs (or with null removes) the observer: 0, or -1 when a different one is installed.
int qzpc_heap_observer(QzpcHeapObserver fn);

// The heap range [start, end): 0, or -1 when not initialised, empty, or an out pointer is null.
int qzpc_heap_guest_span(GuestAddress* start, GuestAddress* end);
// 1 when [guest, guest + length) touches the debug heap's bookkeeping (headers, guards, freed
// payloads); 0 otherwise and whenever the debug heap is off.
int qzpc_heap_guest_host_overlap(GuestAddress guest, size_t length);

// The library's sbrk on the guest heap: the old break, or 0xFFFFFFFF (errno 12 in the global
// reentrancy record) when the new break would pass the heap's end.
GuestAddress qzpc_ee_heap_sbrk(int32_t increment);
// The same for the allocator, which stores errno 12 in the reentrancy record of its caller
// (0: the global record).
GuestAddress qzpc_ee_heap_sbrk_r(GuestAddress record, int32_t increment);

// ---- The console library's entry points (bound to their console addresses) ----

void* func_00520728(uint32_t size);                         // malloc
void func_00520748(void* p);                                // free
void* func_0051e150(uint32_t count, uint32_t size);         // calloc
void* func_00522f98(void* p, uint32_t size);                // realloc
void* func_005209c0(void* record, uint32_t size);           // malloc with a reentrancy record
void func_0051fbb0(void* record, void* p);                  // free with a reentrancy record

// ---- The allocator (guest addresses; 0 is the null block) ----

GuestAddress qzpc_ee_heap_malloc(GuestAddress record, uint32_t size);
void qzpc_ee_heap_free(GuestAddress record, GuestAddress block);
GuestAddress qzpc_ee_heap_calloc(GuestAddress record, uint32_t count, uint32_t size);
GuestAddress qzpc_ee_heap_realloc(GuestAddress record, GuestAddress block, uint32_t size);
// 1 unless QZPC_HEAP_ZERO begins with "0" (read once); the game heap uses the same switch.
int qzpc_heap_zero_on();

// Ends the process with "qzpc: heap used before qzpc_heap_init" when the heap has no range yet.
void qzpc_heap_require_init();

// The usable bytes of an allocator block (its chunk size less the 4-byte header word).
uint32_t qzpc_ee_heap_usable(GuestAddress block);
// Resets the allocator's guest state to its empty form with the break at `base`.
void qzpc_ee_heap_reset(GuestAddress base);
