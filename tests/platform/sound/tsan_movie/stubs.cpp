// What the movie player and its decoders call outside them, for the sanitizer build of their
// sources alone (the mixer's own needs are in ../tsan/stubs.cpp): a guest block with a bump
// allocator for the picture buffers and the player table, and the movie file held in memory
// behind the file layer's open, read and close.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/disc/vfs.h"
#include "platform/guestlib/gport.h"
#include "platform/guestlib/heap.h"
#include "platform/runtime/guest_memory.h"

uint8_t* qz_guest_base = static_cast<uint8_t*>(calloc(kGuestBlockSize, 1));
void* qz_g2h_slow(GuestAddress) { return nullptr; }
GuestAddress qz_h2g_slow(const void*) { return 0; }

namespace {
GuestAddress g_next = 0x100000;
GuestAddress bump(size_t size) {
  const GuestAddress a = g_next;
  g_next += GuestAddress((size + 16 + 15) & ~size_t(15));
  return g_next < kGuestBlockSize ? a : 0;
}
}  // namespace

GuestAddress qz_gport_alloc(uint32_t size, uint32_t) { return bump(size); }
// Grows by moving into a fresh block (the old one is left behind); sizes sit before each block.
void* qzpc_heap_realloc(void* p, size_t size) {
  const GuestAddress a = bump(size + 16);
  if (!a) return nullptr;
  uint8_t* block = qz_guest_base + a + 16;
  memcpy(block - 16, &size, sizeof size);
  if (p) {
    size_t old;
    memcpy(&old, static_cast<uint8_t*>(p) - 16, sizeof old);
    memcpy(block, p, old < size ? old : size);
  }
  return block;
}
void qzpc_heap_free(void*) {}

std::string g_movie;  // the one movie file
namespace {
struct Open {
  bool used;
  size_t at;
} g_files[16];
std::mutex g_files_lock;
}  // namespace
int vfs_open(const char* path, int) {
  if (!path || std::strcmp(path, "M.SFD") != 0) return -1;
  std::lock_guard<std::mutex> g(g_files_lock);
  for (int i = 0; i < 16; ++i)
    if (!g_files[i].used) {
      g_files[i] = {true, 0};
      return i + 1;
    }
  return -1;
}
int64_t vfs_read(int file, void* out, int64_t size) {
  Open& f = g_files[file - 1];
  const size_t n = std::min<size_t>(size_t(size), g_movie.size() - f.at);
  memcpy(out, g_movie.data() + f.at, n);
  f.at += n;
  return int64_t(n);
}
int vfs_close(int file) {
  std::lock_guard<std::mutex> g(g_files_lock);
  if (file >= 1 && file <= 16) g_files[file - 1].used = false;
  return 0;
}
