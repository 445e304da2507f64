// The streaming vertex ring: offsets handed out on the game thread, bytes copied into the
// persistent coherent mapping on the GL thread, one GPU fence per frame so that a lap never
// overwrites what a frame in flight may still read.
#include "platform/gl/vertex_ring.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/render_thread.h"
#include "platform/os/clock.h"

namespace {

// Number of frames whose fences can be outstanding at once.
constexpr uint32_t kQueue = 512;
constexpr GLuint64 kStepNs = 100000000;  // 100 ms
constexpr int kSteps = 100;             // 10 s in all
constexpr GLbitfield kStorageFlags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
constexpr GLbitfield kMapFlags = kStorageFlags | GL_MAP_UNSYNCHRONIZED_BIT;
static_assert(kStorageFlags == 0xC2 && kMapFlags == 0xE2);

// The game thread's side. Positions count bytes from the ring's creation and do not wrap; the
// offset in the buffer is the position modulo size. state is 0 before the first try, 1 when usable
// and -1 when refused.
struct Alloc {
  int state;
  uint32_t buffer;
  uint64_t size;
  uint64_t write, frame_start;
  uint64_t uploads, bytes, misses, too_large, share_used, frames, largest_frame, largest_upload;
};
Alloc G = {};

struct FrameFence {
  uint64_t start, end;
  GLsync fence;
};

// The GL thread's side: the entry points, the mapping, and a circular queue of frame fences with
// the oldest at head. A null mapping means that there is no ring, and puts and frame ends then do
// nothing.
struct Exec {
  uint8_t* mapping;
  uint64_t size;
  uint32_t buffer;
  void(APIENTRY* bind)(GLenum, GLuint);
  void(APIENTRY* storage)(GLenum, GLsizeiptr, const void*, GLbitfield);
  void*(APIENTRY* map)(GLenum, GLintptr, GLsizeiptr, GLbitfield);
  GLsync(APIENTRY* fence_sync)(GLenum, GLbitfield);
  GLenum(APIENTRY* client_wait)(GLsync, GLbitfield, GLuint64);
  void(APIENTRY* delete_sync)(GLsync);
  GLenum(APIENTRY* get_error)();
  FrameFence queue[kQueue];
  uint32_t head, count;
  uint64_t highest_end, last_frame_end;
  bool broken;
  uint64_t waits, wait_ns;
};
Exec E = {};

// Waits for a frame's fence in 100 ms steps up to 10 s; true when it was signalled.
bool wait_fence(GLsync f) {
  for (int i = 0; i < kSteps; ++i) {
    // The flush bit sends pending commands to the GPU; without it the fence might still sit unsent
    // and never signal.
    const GLenum r = E.client_wait(f, GL_SYNC_FLUSH_COMMANDS_BIT, kStepNs);
    if (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED) return true;
    if (r != GL_TIMEOUT_EXPIRED) return false;
  }
  return false;
}

// The executing side's state without its counters.
void clear_exec() {
  E.mapping = nullptr;
  E.size = 0;
  E.buffer = 0;
  E.head = E.count = 0;
  E.highest_end = E.last_frame_end = 0;
  E.broken = false;
}

void drop_head() {
  E.head = (E.head + 1) % kQueue;
  --E.count;
}

bool has_buffer_storage() {
  if (qzgl_gl_has_extension("GL_EXT_buffer_storage") || qzgl_gl_has_extension("GL_ARB_buffer_storage")) return true;
  GLint major = 0, minor = 0;
  qzgl_glGetIntegerv(GL_MAJOR_VERSION, &major);
  qzgl_glGetIntegerv(GL_MINOR_VERSION, &minor);
  // Buffer storage is core from GL 4.4 on, so no extension is needed there.
  return major > 4 || (major == 4 && minor > 3);
}

size_t ring_megabytes() {
  const char* v = getenv("QZPC_STREAM_RING_MB");
  if (!v || !*v) return 16;
  char* end = nullptr;
  const long n = strtol(v, &end, 10);
  // The whole text must be a number from 1 to 256: "32" gives 32, while "32MB", "0" and "300" fall
  // back to 16.
  return end != v && *end == 0 && n >= 1 && n <= 256 ? size_t(n) : 16;
}

}  // namespace

int qzgl_ring_usable() {
  if (G.state) return G.state > 0;
  // Recorded as refused before anything is tried, so each early return below stays final and later
  // calls neither retry nor print again.
  G.state = -1;
  const char* v = getenv("QZPC_STREAM_RING");
  if (v && v[0] == '0') return 0;
  if (!qzgl_glGetIntegerv || !qzgl_glGetStringi || !has_buffer_storage()) {
    fprintf(stderr,
            "qzgl: streaming ring: no buffer storage (GL_EXT_buffer_storage / GL 4.4) in this context: the uploads use "
            "glBufferData\n");
    return 0;
  }
  const size_t mb = ring_megabytes();
  const size_t size = mb << 20;
  GLuint buffer = 0;
  qzgl_glGenBuffers(1, &buffer);
  if (!buffer || !qzgl_rt_ring_init(buffer, size)) {
    fprintf(stderr, "qzgl: streaming ring: the %zu MB persistent mapping was refused: the uploads use glBufferData\n",
            mb);
    return 0;
  }
  G.buffer = buffer;
  G.size = size;
  G.write = G.frame_start = 0;
  G.state = 1;
  fprintf(stderr, "qzgl: streaming ring: %zu MB persistent mapped buffer (buffer %u)\n", mb, buffer);
  return 1;
}

uint32_t qzgl_ring_buffer() { return G.buffer; }

// Returns the offset in the buffer, or -1 when the caller must upload another way. A refusal
// leaves the write position where it was.
int64_t qzgl_ring_put_aligned(const void* data, size_t length, size_t alignment) {
  // 1.
  if (length == 0 || G.state != 1) return -1;
  // 2.
  if (length > G.size / 4) {
    ++G.misses;
    ++G.too_large;
    return -1;
  }
  // 3.
  uint64_t pos = G.write;
  // Rounds the offset up: offset 100 with alignment 16 adds 12 and gives 112, and the outer
  // remainder makes an aligned offset add 0.
  if (alignment > 1) pos += (alignment - (pos % G.size) % alignment) % alignment;
  // 4.
  if (pos % G.size + length > G.size) pos = (pos / G.size + 1) * G.size;
  // 5.
  const uint64_t end = pos + length;
  // A frame may span at most one lap, skipped bytes included. Beyond that it would overwrite its
  // own data, which has no fence to wait for yet.
  if (end - G.frame_start > G.size) {
    ++G.misses;
    ++G.share_used;
    return -1;
  }
  // 6.
  qzgl_rt_ring_put(pos, data, length);
  G.write = end;
  ++G.uploads;
  G.bytes += length;
  if (length > G.largest_upload) G.largest_upload = length;
  if (end - G.frame_start > G.largest_frame) G.largest_frame = end - G.frame_start;
  return int64_t(pos % G.size);
}

int64_t qzgl_ring_put(const void* data, size_t length) { return qzgl_ring_put_aligned(data, length, 16); }

// Goes up by one with each noted frame and is not cleared by qzgl_ring_reset, so a value does not
// come back after a reset.
uint64_t qzgl_ring_generation() { return G.frames; }

void qzgl_ring_note_frame() {
  G.frame_start = G.write;
  ++G.frames;
}

// Returns to the untried state, so the next qzgl_ring_usable sets up a ring afresh; the counters
// carry on. It also clears the executing side directly, so the GL thread must not be running ring
// work at the same time.
void qzgl_ring_reset() {
  G.state = 0;
  G.buffer = 0;
  G.size = 0;
  G.write = G.frame_start = 0;
  clear_exec();
}

void qzgl_ring_report() {
  if (!G.uploads && !G.misses) return;
  const double mb = 1.0 / double(1 << 20);
  fprintf(stderr,
          "qzgl: streaming ring: %llu uploads (%.1f MB) in %llu frames (at most %.2f MB in a frame, the largest upload "
          "%.2f MB); %llu did not fit and went through glBufferData (%llu larger than a fourth of the ring, %llu with "
          "the frame's share used up); the context thread waited %llu times, %.1f ms in all\n",
          (unsigned long long)G.uploads, double(G.bytes) * mb, (unsigned long long)G.frames,
          double(G.largest_frame) * mb, double(G.largest_upload) * mb, (unsigned long long)G.misses,
          (unsigned long long)G.too_large, (unsigned long long)G.share_used, (unsigned long long)E.waits,
          double(E.wait_ns) * 1e-6);
}

int qzgl_ring_exec_init(uint32_t buffer, size_t size) {
  clear_exec();
  E.bind = reinterpret_cast<decltype(E.bind)>(qzgl_gl_proc("glBindBuffer"));
  E.storage = reinterpret_cast<decltype(E.storage)>(qzgl_gl_proc("glBufferStorageEXT"));
  if (!E.storage) E.storage = reinterpret_cast<decltype(E.storage)>(qzgl_gl_proc("glBufferStorage"));
  E.map = reinterpret_cast<decltype(E.map)>(qzgl_gl_proc("glMapBufferRange"));
  E.fence_sync = reinterpret_cast<decltype(E.fence_sync)>(qzgl_gl_proc("glFenceSync"));
  E.client_wait = reinterpret_cast<decltype(E.client_wait)>(qzgl_gl_proc("glClientWaitSync"));
  E.delete_sync = reinterpret_cast<decltype(E.delete_sync)>(qzgl_gl_proc("glDeleteSync"));
  E.get_error = reinterpret_cast<decltype(E.get_error)>(qzgl_gl_proc("glGetError"));
  if (!E.bind || !E.storage || !E.map || !E.fence_sync || !E.client_wait || !E.delete_sync || !E.get_error) return 0;
  // Clears an earlier error, so that the check below answers for the storage call.
  E.get_error();
  // The copy-write target is used so that the vertex and index buffer bindings stay as they are.
  E.bind(GL_COPY_WRITE_BUFFER, buffer);
  E.storage(GL_COPY_WRITE_BUFFER, GLsizeiptr(size), nullptr, kStorageFlags);
  if (E.get_error() != GL_NO_ERROR) {
    E.bind(GL_COPY_WRITE_BUFFER, 0);
    return 0;
  }
  void* p = E.map(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(size), kMapFlags);
  const GLenum error = E.get_error();
  E.bind(GL_COPY_WRITE_BUFFER, 0);
  if (!p || error != GL_NO_ERROR) return 0;
  // The mapping is set after the last check, so a failed setup leaves the ring off.
  E.mapping = static_cast<uint8_t*>(p);
  E.size = size;
  E.buffer = buffer;
  return 1;
}

void qzgl_ring_exec_put(uint64_t position, const void* data, size_t length) {
  if (!E.mapping) return;
  const uint64_t end = position + length;
  // Bytes up to end replace those one lap earlier, so frames starting before end - size must be
  // finished first. With a size of 1000, a frame from 200 to 500 is waited for when a put ends at
  // 1250, but not when it ends at 1200.
  while (E.count && E.queue[E.head].start + E.size < end) {
    const uint64_t t0 = qz_os_now_ns();
    const GLsync f = E.queue[E.head].fence;
    const bool signalled = wait_fence(f);
    E.delete_sync(f);
    drop_head();
    ++E.waits;
    E.wait_ns += qz_os_now_ns() - t0;
    if (!signalled && !E.broken) {
      E.broken = true;
      fprintf(stderr,
              "qzgl: streaming ring: the GPU did not finish a frame within %u s (or the wait failed): the ring no "
              "longer protects frames in flight\n",
              10u);
    }
  }
  // The mapping is coherent, so the copy needs no explicit flush before the draws that read it.
  memcpy(E.mapping + position % E.size, data, length);
  if (end > E.highest_end) E.highest_end = end;
}

// Call after the frame's last GL command, as the fence covers only commands issued before it.
void qzgl_ring_exec_frame_end() {
  if (!E.mapping || E.broken) return;
  // 1.
  while (E.count) {
    const GLsync f = E.queue[E.head].fence;
    // A zero timeout only polls. Fences signal in the order they were issued, so the first
    // unfinished one ends the search.
    const GLenum r = E.client_wait(f, 0, 0);
    if (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED) {
      E.delete_sync(f);
      drop_head();
      continue;
    }
    // Blocks only when all 512 entries are taken, to free one for the fence added below.
    if (E.count < kQueue) break;
    const uint64_t t0 = qz_os_now_ns();
    wait_fence(f);
    E.delete_sync(f);
    drop_head();
    ++E.waits;
    E.wait_ns += qz_os_now_ns() - t0;
    break;
  }
  // 2.
  const GLsync fence = E.fence_sync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  if (!fence) {
    E.broken = true;
    fprintf(stderr, "qzgl: streaming ring: glFenceSync failed: the ring no longer protects frames in flight\n");
    return;
  }
  // 3.
  E.queue[(E.head + E.count) % kQueue] = FrameFence{E.last_frame_end, E.highest_end, fence};
  ++E.count;
  E.last_frame_end = E.highest_end;
}

QzglRingCounters qzgl_ring_counters() {
  return QzglRingCounters{G.uploads, G.bytes,  G.misses, G.too_large, G.share_used, G.frames,
                          G.largest_frame, G.largest_upload, E.waits, E.wait_ns, E.count, E.broken ? 1 : 0,
                          size_t(G.size)};
}
