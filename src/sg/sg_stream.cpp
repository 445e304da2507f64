// Chunk streams over files, memory blocks and custom callbacks.
#include "sg/sg_stream.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_fs.h"
#include "sg/sg_memory.h"

namespace {

// Gives one SgStream record four possible backings (an open SgFile, a named file, a memory block
// or guest callbacks) and reads, writes and skips through them by switching on the stored type.
// The module open must run first, since qzsg_SgStreamOpen takes its records from the free list
// created there. Initialisation sets the meaning of the kind words, and close releases what the
// stream's type owns. Chunk headers sit on top of the plain read, and the chunk search alternates
// header reads with skips over unwanted bodies. Names of file-name streams live apart, in a locked
// map keyed by record address.
constexpr uint32_t kGrowStep = 512;
constexpr uint32_t kStreamHint = 0x30404;
constexpr uint32_t kMaxSeek = 0x7FFFFFFF;

// Memory-stream fields.
uint32_t& position(SgStream* s) { return s->kind[0]; }
// For a stream that reads, this is the length of the data; for one that writes, it is the capacity
// of the block, and the position tells how much has been written.
uint32_t& size(SgStream* s) { return s->kind[1]; }
// Guest address of the bytes; 0 means no block yet, which makes the first write allocate one.
uint32_t& block(SgStream* s) { return s->kind[2]; }
const SgStreamCustom* custom(const SgStream* s) { return reinterpret_cast<const SgStreamCustom*>(s->kind); }
void* custom_data(const SgStream* s) { return custom(s)->data ? qz_g2h(custom(s)->data) : nullptr; }
// Both file types keep the guest address of their SgFile in the first kind word; 0 stands for no
// file and comes back as null.
SgFile* file(const SgStream* s) { return s->kind[0] ? qz_guest_ptr<SgFile>(s->kind[0]) : nullptr; }
SgStream* as_stream(void* s) { return static_cast<SgStream*>(s); }

// The names of the open file-name streams, by stream, for the lines that name a stream's file.
std::mutex sNamesLock;
// The map is built on first use; callers hold sNamesLock for as long as they touch it.
std::unordered_map<const SgStream*, std::string>& stream_names() {
  static std::unordered_map<const SgStream*, std::string> names;
  return names;
}
SgStreamNamer sNamer = nullptr;

// The lookup takes two steps: the offset word locates the module's slot inside the engine globals,
// and the slot holds the list's address. The slot is 0 after a close or a failed open, which gives
// null.
SgFreeList* stream_free_list() {
  const GuestAddress list = qz_guest_read32(kSgEngineGlobals + qz_guest_read32(kSgStreamOffsetWord));
  return list ? qz_guest_ptr<SgFreeList>(list) : nullptr;
}

bool complex_type(uint32_t type) {
  switch (type) {
    case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 14: case 15: case 16: case 18: case 20: case 26:
      return true;
    default:
      return false;
  }
}

// Both ends are included: 0x35000 and 0x37002 pass, 0x37003 does not.
bool version_accepted(uint32_t version) { return version >= kSgOldestVersion && version <= kSgLibraryVersion; }

SgStream* typed_read(SgStream* s, void* buffer, uint32_t bytes) {
  if (qzsg_SgStreamRead(s, buffer, bytes) == 0) {
    sg_error(0, kSgErrRead);
    return nullptr;
  }
  return s;
}

}  // namespace

// The stamp holds the version above 0x30000, without its low byte, from bit 22 up, the low six
// version bits at 16 to 21, and the build in the low half. Version 0x37002 with build 0x37 gives
// 0x70 << 22 | 2 << 16 | 0x37 = 0x1C020037, the library stamp. Bits 6 and 7 of the version have no
// place in it and are lost.
uint32_t sg_stream_pack_stamp(uint32_t version, uint32_t build) {
  return (((version - 0x30000u) >> 8) << 22) | ((version & 0x3Fu) << 16) | (build & 0xFFFFu);
}

void sg_stream_unpack_stamp(uint32_t stamp, uint32_t* version, uint32_t* build) {
  // A stamp that fits 16 bits is the short form, holding only the version without its low byte:
  // 0x350 gives version 0x35000 and build 0. A larger one reverses the packing: 0x1C020037 gives
  // 0x30000 + 0x7000 + 2 = 0x37002 and build 0x37.
  if (stamp > 0xFFFF) {
    *version = 0x30000u + ((stamp >> 22) << 8) + ((stamp >> 16) & 0x3Fu);
    *build = stamp & 0xFFFFu;
  } else {
    *version = stamp << 8;
    *build = 0;
  }
}

// ---- Module ----

void* qzsg__sgStreamModuleOpen(void* instance, int32_t offset, int32_t) {
  qz_guest_write32(kSgStreamOffsetWord, static_cast<uint32_t>(offset));
  void* list = qzsg_SgFreeListCreateAndPreallocateSpace(sizeof(SgStream), 16, 4, 1, qz_g2h(kSgStreamFreeListRecord),
                                                        0x40404);
  // The slot is written even when creation failed, so a later lookup finds 0 rather than a stale
  // address. The open count rises only on success.
  qz_guest_write32(kSgEngineGlobals + static_cast<uint32_t>(offset), list ? qz_h2g(list) : 0);
  if (!list) return nullptr;
  qz_guest_write32(kSgStreamOpenCount, qz_guest_read32(kSgStreamOpenCount) + 1);
  return instance;
}

void* qzsg__sgStreamModuleClose(void* instance, int32_t offset, int32_t) {
  const GuestAddress data = kSgEngineGlobals + static_cast<uint32_t>(offset);
  if (const GuestAddress list = qz_guest_read32(data)) qzsg_SgFreeListDestroy(qz_guest_ptr<SgFreeList>(list));
  // Clearing the slot makes later opens return null, and keeps a late close of an owned stream
  // from handing its record to a destroyed list.
  qz_guest_write32(data, 0);
  qz_guest_write32(kSgStreamOpenCount, qz_guest_read32(kSgStreamOpenCount) - 1);
  return instance;
}

void qzsg_SgStreamSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks) {
  qz_guest_write32(kSgStreamEntriesPerBlock, static_cast<uint32_t>(entriesPerBlock));
  qz_guest_write32(kSgStreamBlocksAtOnce, static_cast<uint32_t>(blocks));
}

// ---- Open, initialise, close ----

SgStream* qzsg_StreamFileNameInitialize(SgStream* s, uint32_t access, const char* name) {
  static const char* const kModes[] = {"rb", "wb", "ab"};
  // The range check also guards the table index below: access 1, 2 and 3 select "rb", "wb" and
  // "ab".
  if (access < 1 || access > 3) {
    sg_error(kSgCorePlugin, kSgStreamBadAccess);
    return nullptr;
  }
  SgFile* f = qzsg_SgFopen(name, kModes[access - 1]);
  if (!f) {
    sg_error(0, kSgErrBadOpen);
    return nullptr;
  }
  s->kind[0] = qz_h2g(f);
  const std::lock_guard<std::mutex> hold(sNamesLock);
  // The name is stored only once the file is open, so a failed open leaves no entry. Assignment
  // replaces any name left under the same record address.
  stream_names()[s] = name ? name : "";
  return s;
}

// For a file-name stream the returned text belongs to the map entry, so it lasts only until the
// stream is closed or initialised again.
const char* sg_stream_source_name(const SgStream* s) {
  if (!s) return nullptr;
  if (s->type == kSgStreamFileName) {
    const std::lock_guard<std::mutex> hold(sNamesLock);
    const auto it = stream_names().find(s);
    return it != stream_names().end() ? it->second.c_str() : nullptr;
  }
  // Block plus position is the guest address of the next byte to be read, which is what the namer
  // expects.
  if (s->type == kSgStreamMemory && sNamer) return sNamer(s->kind[2] + s->kind[0]);
  return nullptr;
}

// Returning the previous namer lets a caller put it back afterwards.
SgStreamNamer sg_set_stream_namer(SgStreamNamer namer) {
  const SgStreamNamer was = sNamer;
  sNamer = namer;
  return was;
}

// A write stream ignores the given memory and starts without a block. Read and append use the
// caller's block directly, with no copy; append starts at its end, so a 100-byte block gives
// position 100 and size 100, and the next non-empty write has to grow it.
SgStream* qzsg_StreamMemoryInitialize(SgStream* s, uint32_t access, const SgMemory* memory) {
  if (access < 1 || access > 3) {
    sg_error(kSgCorePlugin, kSgStreamBadAccess);
    return nullptr;
  }
  position(s) = 0;
  size(s) = 0;
  block(s) = 0;
  if (access != kSgStreamWrite && memory) {
    size(s) = memory->length;
    block(s) = memory->start;
    if (access == kSgStreamAppend) position(s) = memory->length;
  }
  return s;
}

SgStream* qzsg__sgStreamInitialize(SgStream* s, uint32_t owned, uint32_t type, uint32_t access, const void* argument) {
  s->type = type;
  s->access = access;
  // Close looks at this word to decide whether the record goes back to the free list; a caller
  // that supplies its own record must pass something other than 1.
  s->owned = owned;
  switch (type) {
    case kSgStreamFile:
      s->kind[0] = argument ? qz_h2g(argument) : 0;
      return s;
    case kSgStreamFileName:
      return qzsg_StreamFileNameInitialize(s, access, static_cast<const char*>(argument));
    case kSgStreamMemory:
      return qzsg_StreamMemoryInitialize(s, access, static_cast<const SgMemory*>(argument));
    case kSgStreamCustom:
      // The callback block is copied into the five kind words, so the caller's copy need not
      // outlive this call. The argument must not be null here.
      std::memcpy(s->kind, argument, sizeof(SgStreamCustom));
      s->reserved = 0;  // bytes consumed so far (see sg_stream_tell)
      return s;
    default:
      sg_error(kSgCorePlugin, kSgStreamBadType);
      return nullptr;
  }
}

void* qzsg_SgStreamOpen(int32_t type, int32_t access, const void* argument) {
  SgFreeList* list = stream_free_list();
  if (!list) return nullptr;
  auto* s = static_cast<SgStream*>(sg_free_list_entry_alloc(list, kStreamHint));
  if (!s) return nullptr;
  // When initialisation fails, no file is open and no name is recorded yet, so giving the record
  // back is all the cleanup needed.
  if (!qzsg__sgStreamInitialize(s, 1, static_cast<uint32_t>(type), static_cast<uint32_t>(access), argument)) {
    sg_free_list_entry_free(list, s);
    return nullptr;
  }
  return s;
}

// Returns 1 except when a file-name stream's file is missing or fails to close. A stream made over
// an already open SgFile leaves that file open for its owner. An owned record must not be used
// after this call.
int qzsg_SgStreamClose(void* stream, void* memory_out) {
  SgStream* s = as_stream(stream);
  auto* memory = static_cast<SgMemory*>(memory_out);
  int result = 1;
  switch (s->type) {
    case kSgStreamCustom:
      if (custom(s)->close)
        qz_fn_call_target<void(void*)>(custom(s)->close, qz_fn_sig_parse("vp"))(custom_data(s));
      break;
    case kSgStreamMemory:
      // The written block passes to the caller here. Its length is the position, not the capacity:
      // after 100 bytes written to a fresh stream the caller gets length 100, though the block
      // holds 512. Without an SgMemory to fill, the block is neither reported nor freed.
      if ((s->access == kSgStreamWrite || s->access == kSgStreamAppend) && memory) {
        memory->start = block(s);
        memory->length = position(s);
      }
      break;
    case kSgStreamFileName: {
      result = file(s) && qzsg_SgFclose(file(s)) == 0 ? 1 : 0;
      const std::lock_guard<std::mutex> hold(sNamesLock);
      // The name goes before the record does, so a new stream that reuses the address cannot
      // inherit it.
      stream_names().erase(s);
      break;
    }
    default:
      break;
  }
  if (s->owned == 1) {
    if (SgFreeList* list = stream_free_list()) sg_free_list_entry_free(list, s);
  }
  return result;
}

// Mend: a struct chunk that claims more than the stream holds is refused, so no chunk-info
// reader reports a bytes read past the stream or below zero.
bool sg_stream_struct_fits(void* stream, uint32_t length, int32_t plugin) {
  SgStream* s = as_stream(stream);
  // The sum is made in 64 bits so that a huge length cannot wrap; the largest length accepted is
  // 0x7FFFFFF3.
  bool fits = uint64_t{length} + kSgChunkHeaderSize <= 0x7FFFFFFFu;
  // Checking position against size first keeps the subtraction from wrapping below zero.
  if (fits && s->type == kSgStreamMemory) fits = position(s) <= size(s) && length <= size(s) - position(s);
  if (!fits) sg_error(plugin, kSgErrRead);
  return fits;
}

// ---- Read, write, skip ----

namespace {

// Every read but a memory stream's whole one (kept out of line so the common read sets up no
// frame for it).
[[gnu::noinline]] uint32_t read_other(SgStream* s, void* buffer, uint32_t n) {
  switch (s->type) {
    case kSgStreamFile:
    case kSgStreamFileName: {
      SgFile* f = file(s);
      if (!f) return 0;
      const int32_t got = qzsg_SgFread(buffer, 1, n, f);
      const uint32_t delivered = got > 0 ? static_cast<uint32_t>(got) : 0;
      // A short read still returns the bytes that arrived; the error recorded tells the end of the
      // file from a failed read.
      if (delivered < n) {
        if (qzsg_SgFeof(f)) sg_error(kSgCorePlugin, kSgStreamPastEnd);
        else sg_error(0, kSgErrRead);
      }
      return delivered;
    }
    case kSgStreamMemory: {
      // Position and length are compared in 64 bits, so a read past the end never wraps.
      const uint32_t pos = position(s) < size(s) ? position(s) : size(s);
      // A read past the end delivers what is left: with size 100, position 90 and n 20, it records
      // the error, copies 10 bytes and stops at position 100.
      if (uint64_t{pos} + n > size(s)) {
        sg_error(kSgCorePlugin, kSgStreamPastEnd);
        n = size(s) - pos;
      }
      if (n) std::memcpy(buffer, qz_g2h(block(s) + pos), n);
      position(s) = pos + n;
      return n;
    }
    case kSgStreamCustom: {
      if (!custom(s)->read) return 0;
      const int32_t got = qz_fn_call_target<int32_t(void*, void*, uint32_t)>(custom(s)->read, qz_fn_sig_parse("ippi"))(
          custom_data(s), buffer, n);
      // A callback cannot deliver more than was asked or less than nothing.
      const uint32_t delivered = got < 0 ? 0 : static_cast<uint32_t>(got) > n ? n : static_cast<uint32_t>(got);
      // This running count is what sg_stream_tell reports for a callback stream.
      s->reserved += delivered;
      return delivered;
    }
    default:
      return 0;
  }
}

}  // namespace

// Returns the number of bytes delivered, which may be less than n, so a caller that needs them all
// must compare.
uint32_t qzsg_SgStreamRead(void* stream, void* buffer, uint32_t n) {
  SgStream* s = as_stream(stream);
  // The common read: a memory stream with the bytes asked for left, copied straight to the caller.
  if (s->type == kSgStreamMemory && position(s) <= size(s) && n <= size(s) - position(s)) {
    if (n) std::memcpy(buffer, qz_g2h(block(s) + position(s)), n);
    position(s) += n;
    return n;
  }
  return read_other(s, buffer, n);
}

// Returns the stream when the write succeeds and null when it fails. A memory stream's position
// moves only after the room is secured, so a failed growth leaves it where it was.
SgStream* qzsg_SgStreamWrite(SgStream* s, const void* buffer, uint32_t n) {
  switch (s->type) {
    case kSgStreamFile:
    case kSgStreamFileName: {
      SgFile* f = file(s);
      const int32_t put = f ? SgFwrite(buffer, 1, n, f) : 0;
      if (put < 0 || static_cast<uint32_t>(put) != n) {
        sg_error(0, kSgErrWrite);
        return nullptr;
      }
      return s;
    }
    case kSgStreamMemory: {
      // The first block is always 512 bytes; a larger first write falls through to the growth step
      // below.
      if (!block(s)) {
        const GuestAddress b = sg_malloc_guest(kGrowStep, kStreamHint);
        if (!b) return nullptr;
        block(s) = b;
        size(s) = kGrowStep;
      }
      if (uint64_t{position(s)} + n > size(s)) {
        // Growth adds the larger of 512 and n, so the result has room for the write as long as
        // position is within size. With size 512 and position 500, writing 100 bytes grows to
        // 1024, and writing 2000 grows to 2512.
        const uint64_t grown = uint64_t{size(s)} + (n > kGrowStep ? n : kGrowStep);
        // A block that would pass 4 GiB cannot be had: the write fails as a failed growth does.
        if (grown > 0xFFFFFFFFull) return nullptr;
        void* b = sg_realloc(qz_g2h(block(s)), static_cast<uint32_t>(grown), kSgHintResizable | kStreamHint);
        if (!b) return nullptr;
        // Growth may move the block, so its address is stored again, and only after success; the
        // copy below then works from the new address.
        block(s) = qz_h2g(b);
        size(s) = static_cast<uint32_t>(grown);
      }
      if (n) std::memcpy(qz_g2h(block(s) + position(s)), buffer, n);
      position(s) += n;
      return s;
    }
    case kSgStreamCustom:
      if (!custom(s)->write) return nullptr;
      return qz_fn_call_target<int32_t(void*, const void*, uint32_t)>(custom(s)->write, qz_fn_sig_parse("ippi"))(
                 custom_data(s), buffer, n)
                 ? s
                 : nullptr;
    default:
      return nullptr;
  }
}

void* qzsg_SgStreamSkip(void* stream, uint32_t n) {
  SgStream* s = as_stream(stream);
  if (n == 0) return s;
  switch (s->type) {
    case kSgStreamFile:
    case kSgStreamFileName: {
      SgFile* f = file(s);
      if (!f) return nullptr;
      // The seek offset is signed: a long skip goes forward in pieces rather than backwards.
      while (n) {
        // For example, a skip of 0xFFFFFFFF takes three seeks: two of 0x7FFFFFFF and one of 1.
        const uint32_t step = n > kMaxSeek ? kMaxSeek : n;
        if (qzsg_SgFseek(f, static_cast<int32_t>(step), 1) != 0) return nullptr;
        n -= step;
      }
      return s;
    }
    case kSgStreamMemory:
      // A skip that overshoots leaves the position at the end and fails, so later reads find
      // nothing left; one that lands exactly on the end succeeds.
      if (uint64_t{position(s)} + n > size(s)) {
        sg_error(kSgCorePlugin, kSgStreamPastEnd);
        position(s) = size(s);
        return nullptr;
      }
      position(s) += n;
      return s;
    case kSgStreamCustom:
      if (!custom(s)->skip) return nullptr;
      if (!qz_fn_call_target<int32_t(void*, uint32_t)>(custom(s)->skip, qz_fn_sig_parse("ipi"))(custom_data(s), n))
        return nullptr;
      // Counted only after the callback reports success, so a refused skip does not change the
      // told position.
      s->reserved += n;
      return s;
    default:
      return nullptr;
  }
}

// Returns false, leaving the output untouched, for a file stream without a file or for an unknown
// type.
bool sg_stream_tell(const SgStream* s, uint64_t* at) {
  switch (s->type) {
    case kSgStreamMemory:
      *at = s->kind[0];
      return true;
    case kSgStreamCustom:
      // Added: a callback stream counts what it read and skipped in its unused word (modulo
      // 2^32), so what a plug-in callback consumed can be checked on every kind of stream.
      *at = s->reserved;
      return true;
    case kSgStreamFile:
    case kSgStreamFileName:
      if (!file(s)) return false;
      *at = static_cast<uint64_t>(file(s)->position);
      return true;
    default:
      return false;
  }
}

bool sg_stream_left(const SgStream* s, uint64_t* left) {
  if (s->type != kSgStreamMemory) return false;
  // A position beyond the end counts as nothing left instead of wrapping to a huge number.
  const uint32_t pos = s->kind[0], end = s->kind[1];
  *left = pos < end ? end - pos : 0;
  return true;
}

// ---- Chunk headers ----

namespace {

// Reads and decodes one header; false on a short read (the read has recorded its own error).
bool read_header(SgStream* s, SgChunkHeaderInfo* info) {
  // The header is three words in order: type, length of the body, version stamp.
  uint32_t words[3];
  // A memory stream with the header's bytes left reads them in place (what the read below does
  // there, without its general copy).
  if (s->type == kSgStreamMemory && position(s) <= size(s) && size(s) - position(s) >= sizeof words) {
    std::memcpy(words, qz_g2h(block(s) + position(s)), sizeof words);
    position(s) += sizeof words;
  } else if (qzsg_SgStreamRead(s, words, sizeof words) != sizeof words) {
    return false;
  }
  info->type = words[0];
  info->length = words[1];
  sg_stream_unpack_stamp(words[2], &info->version, &info->build);
  info->isComplex = complex_type(info->type) ? 1 : 0;
  return true;
}

}  // namespace

namespace {

// Each output may be null. On a short header none of them is written, because the fields are
// decoded into a local record first.
[[gnu::noinline]] int read_chunk_header_other(SgStream* s, uint32_t* type, uint32_t* length, uint32_t* version,
                                              uint32_t* build) {
  SgChunkHeaderInfo info;
  if (!read_header(s, &info)) {
    sg_error(0, kSgErrRead);
    return 0;
  }
  if (type) *type = info.type;
  if (length) *length = info.length;
  if (version) *version = info.version;
  if (build) *build = info.build;
  return 1;
}

}  // namespace

int qzsg_SgStreamReadChunkHeader(SgStream* s, uint32_t* type, uint32_t* length, uint32_t* version, uint32_t* build) {
  // A memory stream with the header's bytes left, asked for the type and length alone (as a loop
  // over a chunk's pieces asks): the two words are taken in place, the stamp left undecoded.
  if (s->type == kSgStreamMemory && position(s) <= size(s) && size(s) - position(s) >= kSgChunkHeaderSize &&
      !version && !build) {
    const auto* words = static_cast<const uint8_t*>(qz_g2h(block(s) + position(s)));
    // The position passes the whole 12-byte header, stamp included, so it lands on the body just
    // as the general path does.
    position(s) += kSgChunkHeaderSize;
    if (type) std::memcpy(type, words, 4);
    if (length) std::memcpy(length, words + 4, 4);
    return 1;
  }
  return read_chunk_header_other(s, type, length, version, build);
}

// Gives the whole decoded header, complex flag included. Unlike qzsg_SgStreamReadChunkHeader, it
// adds no error of its own to the one the read recorded.
SgStream* qzsg_SgStreamReadChunkHeaderInfo(SgStream* s, SgChunkHeaderInfo* info) {
  return read_header(s, info) ? s : nullptr;
}

// The length is that of the body alone, without these 12 bytes, since the chunk search skips
// exactly that many after a header.
SgStream* qzsg__sgStreamWriteVersionedChunkHeader(SgStream* s, uint32_t type, uint32_t length, uint32_t version,
                                                  uint32_t build) {
  const uint32_t words[3] = {type, length, sg_stream_pack_stamp(version, build)};
  return qzsg_SgStreamWrite(s, words, sizeof words);
}

// On success the stream stands at the first byte of the wanted chunk's body. The search covers one
// level only, as each unwanted chunk is skipped whole with whatever is nested in it. It has no end
// test of its own: running out of data shows up as a failed header read or skip and returns 0.
int qzsg_SgStreamFindChunk(void* stream, uint32_t wanted, uint32_t* length, uint32_t* version) {
  SgStream* s = as_stream(stream);
  for (;;) {
    uint32_t type, len, ver;
    if (!qzsg_SgStreamReadChunkHeader(s, &type, &len, &ver, nullptr)) return 0;
    if (type != wanted) {
      if (!qzsg_SgStreamSkip(s, len)) return 0;
      continue;
    }
    // Only the wanted chunk's version is checked; skipped chunks may carry any. A rejected chunk
    // leaves the stream past its header, with the outputs unset.
    if (!version_accepted(ver)) {
      sg_error(0, kSgErrBadVersion);
      return 0;
    }
    if (length) *length = len;
    if (version) *version = ver;
    return 1;
  }
}

int32_t qzsg_ChunkIsComplex(const SgChunkHeaderInfo* info) { return complex_type(info->type) ? 1 : 0; }

// ---- Typed arrays (stored as they lie in memory: little-endian, IEEE single) ----

SgStream* qzsg_SgStreamReadInt16(SgStream* s, void* buffer, uint32_t bytes) { return typed_read(s, buffer, bytes); }
// The size is in bytes, not elements: four int32 values need 16.
SgStream* qzsg_SgStreamReadInt32(SgStream* s, void* buffer, uint32_t bytes) { return typed_read(s, buffer, bytes); }
SgStream* qzsg_SgStreamReadReal(SgStream* s, void* buffer, uint32_t bytes) { return typed_read(s, buffer, bytes); }
SgStream* qzsg_SgStreamWriteInt16(SgStream* s, const void* buffer, uint32_t bytes) {
  return qzsg_SgStreamWrite(s, buffer, bytes);
}
SgStream* qzsg_SgStreamWriteInt32(SgStream* s, const void* buffer, uint32_t bytes) {
  return qzsg_SgStreamWrite(s, buffer, bytes);
}
SgStream* qzsg_SgStreamWriteReal(SgStream* s, const void* buffer, uint32_t bytes) {
  return qzsg_SgStreamWrite(s, buffer, bytes);
}
