// Where tests, fuzz targets and benchmarks put the guest library's reentrancy record (the word at
// 0x782F30 names it): a stretch of the bss that no record of the program uses (0x7886A0..0x78FF90,
// between the middleware's wait flag and the stream decoders' table of 16 records from 0x78FF98),
// with room for the console's whole record and for a second one 0x400 bytes on.
#pragma once
#include "platform/runtime/guest_memory.h"

constexpr GuestAddress kTestReentRecord = 0x78C000;
constexpr GuestAddress kTestReentRecord2 = kTestReentRecord + 0x400;
