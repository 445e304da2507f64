// The BMP reader: the input is a BMP file in a file system of the target's own (files kept in
// host memory); a read image is checked against its pixel block, written back as a BMP and read
// again, and must come back with the same size and indices (or colours without alpha).
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_bmp.h"
#include "sg/sg_engine.h"
#include "sg/sg_fs.h"
#include "sg/sg_image.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;
constexpr int32_t kImageOffset = 0x200;
constexpr uint64_t kRoundTripBytes = 1u << 20;

// Both maps outlive one input. gOpen is keyed by the guest address of the file record, and the
// callbacks below go through it to a name and then to the bytes in gFiles.
std::map<std::string, std::vector<uint8_t>> gFiles;
std::map<GuestAddress, std::string> gOpen;

// The key is the text after the first colon, so "mem:in.bmp" and "in.bmp" reach the same entry.
std::string name_of(GuestAddress path) {
  const char* p = static_cast<const char*>(qz_g2h(path));
  const char* colon = std::strchr(p, ':');
  return colon ? colon + 1 : p;
}
// A missing name is refused unless the create flag is set; the write flag empties an existing
// file. The length is taken here, and mem_write does not update it.
int32_t mem_open(void*, SgFile* f, GuestAddress path, uint32_t flags) {
  const std::string name = name_of(path);
  if (!gFiles.count(name) && !(flags & kSgFileCreate)) return kSgFsRefused;
  if (flags & kSgFileWrite) gFiles[name].clear();
  gOpen[qz_h2g(f)] = name;
  f->length = int64_t(gFiles[name].size());
  f->position = 0;
  f->status = 2;
  return 1;
}
int32_t mem_close(SgFile* f) {
  gOpen.erase(qz_h2g(f));
  return 0;
}
// Short reads stop at the end: with 10 bytes, position 8 and n 4, left is 2 and 2 bytes are
// copied. A negative n gives 0.
int32_t mem_read(SgFile* f, void* dst, int32_t n) {
  const auto& d = gFiles[gOpen[qz_h2g(f)]];
  const int64_t left = int64_t(d.size()) - f->position;
  const int32_t take = int32_t(n < 0 ? 0 : left < n ? (left < 0 ? 0 : left) : n);
  if (take) std::memcpy(dst, d.data() + f->position, size_t(take));
  f->position += take;
  return take;
}
// Bytes are appended whatever the position says, so the two agree only for a file written in
// sequence.
int32_t mem_write(SgFile* f, const void* src, int32_t n) {
  auto& d = gFiles[gOpen[qz_h2g(f)]];
  d.insert(d.end(), static_cast<const uint8_t*>(src), static_cast<const uint8_t*>(src) + n);
  f->position += n;
  return n;
}
// Origin 1 counts from the start, 2 from the current position, and other values backwards from the
// end: offset 10 in a 100-byte file gives 90. The result is clamped to the file.
int64_t* mem_seek(int64_t* out, SgFile* f, int32_t offset, int32_t origin) {
  const int64_t end = int64_t(gFiles[gOpen[qz_h2g(f)]].size());
  int64_t to = origin == 1 ? offset : origin == 2 ? f->position + offset : end - offset;
  to = to < 0 ? 0 : to > end ? end : to;
  f->position = to;
  out[0] = to;
  out[1] = 0;
  return out;
}
int32_t mem_eof(SgFile* f) { return f->position >= int64_t(gFiles[gOpen[qz_h2g(f)]].size()) ? 1 : 0; }

// Paths are handed over as guest addresses, so a host literal must first be copied into the arena.
const char* text(const char* s) {
  char* t = static_cast<char*>(arena_alloc(uint32_t(std::strlen(s)) + 1, 0));
  std::strcpy(t, s);
  return t;
}

void check(const SgImage* im) {
  if (im->width < 1 || im->height < 1 || im->width > kSgBmpMaxSide || im->height > kSgBmpMaxSide) abort();
  if (im->depth != 4 && im->depth != 8 && im->depth != 32) abort();
  // The block's first header word serves as its size; the 64-bit product cannot wrap and slip
  // under it.
  const uint32_t block = arena_header_word(qz_g2h(im->pixels), 0);
  if (uint64_t(im->stride) * uint64_t(im->height) > block) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  *qz_guest_ptr<SgPluginRegistry>(kSgImageRegistry) = SgPluginRegistry{kSgImageRecordSize, kSgImageRecordSize, 0, 0, 0, 0};
  qzsg_SgImageSetFreeListCreateParams(16, 1);
  qzsg_SgImageFormatSetFreeListCreateParams(8, 1);
  if (!qzsg__sgImageOpen(globals, kImageOffset, 544)) abort();
  const char tokens[5][4] = {"+", "b", "r", "w", "a"};
  std::memcpy(qz_g2h(kSgFsModeTokens), tokens, sizeof tokens);
  qzsg_FsManagerOpen(-1);
  auto* fs = static_cast<SgFileSystem*>(arena_alloc(sizeof(SgFileSystem), 0));
  std::memset(fs, 0, sizeof *fs);
  // There is a single file record, so each file must be closed before the next is opened.
  fs->files = qz_h2g(arena_alloc(112, 0));
  std::memset(qz_g2h(fs->files), 0, 112);
  qz_guest_ptr<SgFile>(fs->files)->owner = qz_h2g(fs);
  fs->file_count = 1;
  fs->get_file = 0x4C0830;
  // In the signature strings the first letter is the return value and the rest are the arguments,
  // p for a pointer and i for an integer; they must match the callbacks.
  fs->open = fn(&mem_open, "ippii");
  fs->close = fn(&mem_close, "ip");
  fs->read = fn(&mem_read, "ippi");
  fs->write = fn(&mem_write, "ippi");
  fs->seek = fn(&mem_seek, "pppii");
  fs->end_of_file = fn(&mem_eof, "ip");
  if (qzsg_FsInit(fs, 1, text("mem"), text("mem:")) != 1 || !qzsg_FsManagerRegister(fs)) abort();
  qzsg_FsManagerSetDefault(fs);
  gFiles.clear();
  gOpen.clear();
  gFiles["in.bmp"].assign(data, data + size);
  // Null is a normal result for a refused input; only the teardown checks then remain.
  SgImage* im = static_cast<SgImage*>(func_004ba2a0(text("mem:in.bmp")));
  if (im) {
    check(im);
    if (func_004bad50(im, text("mem:out.bmp")) != im) abort();
    // The second image must fit in the test arena beside the first (4 MiB in all): larger
    // pictures are written but not read back.
    if (uint64_t(im->stride) * uint64_t(im->height) > kRoundTripBytes) {
      // Clearing the pointer after the destroy skips the comparison and its second destroy.
      qzsg_SgImageDestroy(im);
      im = nullptr;
    }
  }
  if (im) {
    auto* back = static_cast<SgImage*>(func_004ba2a0(text("mem:out.bmp")));
    if (!back || back->width != im->width || back->height != im->height || back->depth != im->depth) abort();
    for (int32_t y = 0; y < im->height; ++y) {
      // Each image uses its own stride, since only size and depth were compared.
      const uint8_t* a = static_cast<const uint8_t*>(qz_g2h(im->pixels)) + y * im->stride;
      const uint8_t* b = static_cast<const uint8_t*>(qz_g2h(back->pixels)) + y * back->stride;
      // At depth 4 only the source index is masked: 0x3A must come back as exactly 0x0A. At depth
      // 32 the fourth byte is ignored.
      for (int32_t x = 0; x < im->width; ++x)
        if (im->depth == 32 ? std::memcmp(a + 4 * x, b + 4 * x, 3) != 0 : (a[x] & (im->depth == 4 ? 15 : 255)) != b[x])
          abort();
    }
    qzsg_SgImageDestroy(back);
    qzsg_SgImageDestroy(im);
  }
  if (!gOpen.empty()) abort();  // every file the reader and writer opened is closed
  SgError e;
  qzsg_SgErrorGet(&e);
  // The image module, opened last, closes first, and memory goes last.
  qzsg__sgImageClose(globals, kImageOffset, 544);
  qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
