// Console executable loader: copies a little-endian MIPS32 ELF's loadable segments into guest RAM.
#pragma once
#include <cstdint>
#include "platform/runtime/guest_memory.h"

// A guest range: [start, end) with flags (bit 0 writable, bit 1 executable; 0 for segments).
struct QzpcImageRange {
  uint32_t start;
  uint32_t end;
  uint32_t flags;
};

constexpr GuestAddress kGuestLoadStart = 0x100000;
constexpr GuestAddress kGuestLoadEnd = 0x2000000;

// Fills guest RAM from 0x100000 for `size` bytes; 0 on success, else writes a reason into `why`.
using QzpcImageProvider = int (*)(void* ram, uint32_t guest_start, uint32_t size, char* why, unsigned why_size);

uint32_t qzpc_load_image(const char* path);
// The disc image the next load's executable was read from (null: none); a refusal then names the
// image the player gave rather than the extracted copy.
void qzpc_set_image_disc(const char* disc_image);
// Called with a refusal's text (no "qzpc: " prefix, no line end) just before the loader ends the
// run, so that the run's report can say what the loader found; null removes it.
using QzpcRefusalHook = void (*)(const char* text);
void qzpc_set_refusal_hook(QzpcRefusalHook hook);
int qzpc_image_loaded();
const QzpcImageRange* qzpc_image_guest_ranges(unsigned* count);
int qzpc_load_composed_image(QzpcImageProvider provider);
