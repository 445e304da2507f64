// Chunk streams: the stream object over files, memory blocks and caller callbacks, the chunk
// header with its version stamp, the chunk search, typed array reads and writes, and string chunks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr uint32_t kSgStreamFile = 1, kSgStreamFileName = 2, kSgStreamMemory = 3, kSgStreamCustom = 4;
constexpr uint32_t kSgStreamRead = 1, kSgStreamWrite = 2, kSgStreamAppend = 3;

struct SgStream {
  uint32_t type;
  uint32_t access;
  uint32_t reserved;
  uint32_t kind[5];  // file: handle; memory: position, size, block; custom: close, read, write, skip, data
  uint32_t owned;    // 1 when the record came from the stream free list
};
static_assert(sizeof(SgStream) == 36 && offsetof(SgStream, owned) == 32);

// A memory block handed to a memory stream and back.
struct SgMemory {
  GuestAddress start;
  uint32_t length;
};
static_assert(sizeof(SgMemory) == 8);

// The callbacks of a custom stream (guest functions) and their data word.
struct SgStreamCustom {
  GuestAddress close;  // (data), "vp"
  GuestAddress read;   // (data, buffer, n) -> bytes read, "ippi"
  GuestAddress write;  // (data, buffer, n) -> success, "ippi"
  GuestAddress skip;   // (data, n) -> success, "ipi"
  GuestAddress data;
};
static_assert(sizeof(SgStreamCustom) == 20);

struct SgChunkHeaderInfo {
  uint32_t type;
  uint32_t length;
  uint32_t version;
  uint32_t build;
  int32_t isComplex;
};
static_assert(sizeof(SgChunkHeaderInfo) == 20);

constexpr uint32_t kSgLibraryVersion = 0x37002;
constexpr uint32_t kSgLibraryBuild = 0x37;
constexpr uint32_t kSgLibraryStamp = 0x1C020037;
constexpr uint32_t kSgOldestVersion = 0x35000;
constexpr uint32_t kSgChunkHeaderSize = 12;
constexpr uint32_t kSgChunkString = 2, kSgChunkExtension = 3, kSgChunkWideString = 19;

constexpr GuestAddress kSgStreamOffsetWord = 0x7CE8F8;
constexpr GuestAddress kSgStreamOpenCount = 0x7CE8FC;
constexpr GuestAddress kSgStreamFreeListRecord = 0x95FFB0;
constexpr GuestAddress kSgStreamEntriesPerBlock = 0x7CDD3C;
constexpr GuestAddress kSgStreamBlocksAtOnce = 0x7CDD40;
constexpr int32_t kSgStreamPastEnd = 5, kSgStreamBadAccess = 13, kSgStreamBadType = 14;

// Stamp packing and unpacking.
uint32_t sg_stream_pack_stamp(uint32_t version, uint32_t build);
void sg_stream_unpack_stamp(uint32_t stamp, uint32_t* version, uint32_t* build);

// For the chunk-info readers, just after a struct chunk's header: whether a body of `length`
// bytes can be what the stream holds. Its bytes read (length and header) must fit an int32, and
// a memory stream must hold the whole body past its position (file and custom streams cannot
// tell their end). When not, raises the read error under `plugin` and returns false.
bool sg_stream_struct_fits(void* stream, uint32_t length, int32_t plugin);

// The name of the file a stream reads, for a line that names it: a file-name stream's own name;
// for a memory stream, what the namer says of its read position (the file service names the file
// image holding it); null when neither tells.
const char* sg_stream_source_name(const SgStream* stream);
// The namer of guest addresses in loaded files (null: none); returns the one it replaces.
using SgStreamNamer = const char* (*)(GuestAddress at);
SgStreamNamer sg_set_stream_namer(SgStreamNamer namer);

void* qzsg__sgStreamModuleOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgStreamModuleClose(void* instance, int32_t offset, int32_t size);
void qzsg_SgStreamSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks);
// The type argument: type 1 an open SgFile, type 2 a file name, type 3 an SgMemory, type 4 an
// SgStreamCustom block.
// (The stream is an SgStream.)
void* qzsg_SgStreamOpen(int32_t type, int32_t access, const void* argument);
SgStream* qzsg__sgStreamInitialize(SgStream* stream, uint32_t owned, uint32_t type, uint32_t access,
                                   const void* argument);
SgStream* qzsg_StreamFileNameInitialize(SgStream* stream, uint32_t access, const char* name);
SgStream* qzsg_StreamMemoryInitialize(SgStream* stream, uint32_t access, const SgMemory* memory);
// memory: an SgMemory that receives a written block, or null.
int qzsg_SgStreamClose(void* stream, void* memory);
uint32_t qzsg_SgStreamRead(void* stream, void* buffer, uint32_t length);
SgStream* qzsg_SgStreamWrite(SgStream* stream, const void* buffer, uint32_t length);
void* qzsg_SgStreamSkip(void* stream, uint32_t length);
int qzsg_SgStreamReadChunkHeader(SgStream* stream, uint32_t* type, uint32_t* length, uint32_t* version,
                                 uint32_t* build);
SgStream* qzsg_SgStreamReadChunkHeaderInfo(SgStream* stream, SgChunkHeaderInfo* info);
SgStream* qzsg__sgStreamWriteVersionedChunkHeader(SgStream* stream, uint32_t type, uint32_t length, uint32_t version,
                                                  uint32_t build);
int qzsg_SgStreamFindChunk(void* stream, uint32_t type, uint32_t* length, uint32_t* version);
int32_t qzsg_ChunkIsComplex(const SgChunkHeaderInfo* info);
SgStream* qzsg_SgStreamReadInt16(SgStream* stream, void* buffer, uint32_t bytes);
SgStream* qzsg_SgStreamReadInt32(SgStream* stream, void* buffer, uint32_t bytes);
SgStream* qzsg_SgStreamReadReal(SgStream* stream, void* buffer, uint32_t bytes);
SgStream* qzsg_SgStreamWriteInt16(SgStream* stream, const void* buffer, uint32_t bytes);
SgStream* qzsg_SgStreamWriteInt32(SgStream* stream, const void* buffer, uint32_t bytes);
SgStream* qzsg_SgStreamWriteReal(SgStream* stream, const void* buffer, uint32_t bytes);
// The stream's byte position where it can be told (memory streams and files; for a callback
// stream the bytes it has read and skipped, modulo 2^32), else false.
bool sg_stream_tell(const SgStream* stream, uint64_t* position);
// The bytes a stream still holds where it knows them (memory streams), else false.
bool sg_stream_left(const SgStream* stream, uint64_t* left);

// ---- String chunks ----
// A caller's buffer for a string chunk holds this many bytes; longer texts are cut to fit.
constexpr uint32_t kSgStringChunkBuffer = 128;
uint32_t qzsg__sgStringStreamGetSize(const char* text);
const char* qzsg__sgStringStreamWrite(const char* text, SgStream* stream);
char* qzsg__sgStringStreamFindAndRead(char* buffer, SgStream* stream);
char* qzsg_StringStreamReadAscii(char* buffer, SgStream* stream, uint32_t length);
char* qzsg_StringStreamReadWide(char* buffer, SgStream* stream, uint32_t length);
