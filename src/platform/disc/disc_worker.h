// The disc worker: one host thread, "qz disc io", that reads byte ranges of the disc image with
// positioned reads in submission order, so that a console CD read can return at once and collect
// its bytes at the next frame boundary. The main thread submits, waits and frees; the worker only
// fills job buffers.
#pragma once
#include <cstdint>
#include <cstdio>

struct QzIoJob;

// 1 when `file` is given, the worker is switched on (QZPC_IO_WORKER, read once: a value starting
// with '0' switches it off) and the file supports positioned reads; else 0.
int qz_io_available(FILE* file);
// Queues a read of `size` bytes at `offset` into a buffer the job owns. Null for a size of 0, a
// worker that cannot start (permanent for the process) or no memory.
QzIoJob* qz_io_submit(FILE* file, uint64_t offset, uint64_t size);
// Waits for the job, copies its bytes to `destination` when it succeeded and frees it: 0, or -1
// when the read failed (nothing copied).
int qz_io_finish(QzIoJob* job, void* destination);
// Waits for the job and frees it without copying (null does nothing).
void qz_io_free(QzIoJob* job);
// Jobs submitted, waits that found their job already done, nanoseconds spent waiting.
void qz_io_counters(uint64_t* queued, uint64_t* ready, uint64_t* wait_ns);
