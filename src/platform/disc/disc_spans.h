// Profiling spans of the disc and file layer: handle reads, sector reads and the console file
// and CD calls are timed with the layer's own span switch; with spans on, a mount also lists the
// extent of every disc index entry.
#pragma once
#include <cstdint>

// Span labels of the layer.
inline constexpr char kQzSpanReadDisc[] = "vfs.read.disc";
inline constexpr char kQzSpanReadMod[] = "vfs.read.mod";
inline constexpr char kQzSpanReadDeveloper[] = "vfs.read.developer";
inline constexpr char kQzSpanReadSunvel[] = "vfs.read.sunvel";
inline constexpr char kQzSpanSectors[] = "vfs.sectors";
inline constexpr char kQzSpanSectorsShort[] = "vfs.sectors.short";
inline constexpr char kQzSpanSceReadSync[] = "sce.read.sync";
inline constexpr char kQzSpanCdAsyncSubmit[] = "scecd.async.submit";
inline constexpr char kQzSpanCdAsyncComplete[] = "scecd.async.complete";
inline constexpr char kQzSpanCdSyncWait[] = "scecd.sync.wait";
inline constexpr char kQzSpanCdSyncPoll[] = "scecd.sync.poll";

// The start of a span, or 0 when none is taken (spans off or outside the window).
uint64_t qzdisc_span_begin();
// Ends the span begun at `start`: one "PROF-SPAN" line on standard error with the label, the
// length, the result, the field and `key` (a file key, "disc" for sector reads, null or "-" when
// there is none). Keeps the caller's errno.
void qzdisc_span_end(uint64_t start, const char* label, uint64_t length, int64_t result,
                     uint64_t field, const char* key);
// Whether the layer's spans are on.
bool qzdisc_spans_on();
// One "PROF-EXTENT 0x<offset> 0x<size> <key>" line, printed only with spans on.
void qzdisc_span_extent(uint64_t offset, uint64_t size, const char* key);
