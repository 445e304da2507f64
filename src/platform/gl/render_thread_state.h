// The render thread's shared state, used by its recording side (render_thread.cpp) and its
// executing side (render_thread_exec.cpp) only.
#pragma once
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/gl/gl_api.h"
#include "platform/gl/render_thread.h"

namespace qzgl_rt {

// Opcodes of the command stream.
enum Op : uint16_t {
  kOpNone = 0,
  kOpActiveTexture, kOpBindTexture, kOpCopyTexSubImage2D, kOpTexParameteri, kOpClearColor, kOpClear, kOpFlush,
  kOpViewport, kOpEnable, kOpDisable, kOpBlendFunc, kOpBindVertexArray, kOpBindBuffer, kOpBindBufferBase,
  kOpBindBufferRange, kOpEnableVertexAttribArray, kOpVertexAttribPointer, kOpVertexAttribDivisor, kOpDeleteShader,
  kOpCompileShader, kOpDeleteProgram, kOpAttachShader, kOpLinkProgram, kOpUseProgram, kOpUniform2f, kOpUniform1i,
  kOpUniform1f, kOpUniform3f, kOpUniform4f, kOpDrawArrays, kOpDrawArraysInstanced, kOpDrawElements,
  kOpFramebufferTexture2D, kOpBindRenderbuffer, kOpRenderbufferStorage, kOpFramebufferRenderbuffer, kOpDepthFunc,
  kOpDepthMask, kOpCullFace, kOpBlitFramebuffer, kOpFrontFace, kOpColorMask, kOpBlendEquation,
  kOpBlendFuncSeparate, kOpBlendColor, kOpTexImage, kOpTexSubImage, kOpBufferData, kOpUniformV, kOpDelete,
  kOpRefill, kOpSwap, kOpSwapInt, kOpRpc, kOpPixelStore, kOpBindFramebuffer, kOpRebind, kOpTargetCheck, kOpRingPut,
  // The table carries glBlendEquationSeparate beside glBlendEquation (the GS mapping's subtractive
  // colour blend keeps the alpha equation additive), so it has an opcode of its own.
  kOpBlendEquationSeparate,
  kOpCount
};
static_assert(kOpRingPut == 59 && kOpCount == 61);
extern const char* const kOpName[kOpCount];
inline const char* op_name(uint32_t op) { return op < kOpCount ? kOpName[op] : "?"; }

// Synchronous request kinds.
enum RpcKind : uint32_t {
  kRpcGetString, kRpcGetStringi, kRpcGetIntegerv, kRpcGetError, kRpcCreateShader, kRpcCreateProgram,
  kRpcShaderSource, kRpcGetShaderiv, kRpcGetShaderInfoLog, kRpcGetProgramiv, kRpcGetUniformLocation,
  kRpcCheckFramebufferStatus, kRpcReadPixels, kRpcGenNames, kRpcTexImage, kRpcTexSubImage, kRpcBufferData,
  kRpcProgramParameteri, kRpcGetProgramBinary, kRpcProgramBinary, kRpcUniformLocations, kRpcRingInit, kRpcDrain,
  kRpcKinds
};

constexpr size_t kChunkBytes = 262144;
constexpr int kChunkCount = 12;
constexpr size_t kSubmitAt = 49152;
constexpr int kPools = 5;
constexpr uint32_t kPoolSlots = 512;

struct Chunk {
  Chunk* next;
  uint8_t* data;
  uint64_t used, capacity;
  uint32_t one_off, frame_end;
};

// A synchronous request; it lives in the caller's stack frame.
struct Rpc {
  uint32_t kind = 0;
  uint64_t a[10] = {};
  uint64_t result = 0;
  std::atomic<uint32_t> done{0};
};

struct NamePool {
  GLuint names[kPoolSlots];
  uint32_t read, count, target;
  uint8_t refill_pending;
};

// The driver entries the recorders replaced.
struct Saved {
#define QZGL_SAVED_ENTRY(ret, name, params) ret(APIENTRY* name) params;
  QZGL_ALL_ENTRIES(QZGL_SAVED_ENTRY)
#undef QZGL_SAVED_ENTRY
};
extern Saved R;

// The command ring: the queue, the free list, the frame counters, the name pools, the game-side
// GL state, the counters and the execution settings.
struct CommandRing {
  std::mutex* mutex;
  std::condition_variable* cond;
  pthread_t thread;
  Chunk* head;
  Chunk* tail;
  Chunk* free_list;
  Chunk* cur;  // game thread only
  bool stop, ready, started_well;
  std::atomic<int> lost;
  std::atomic<int> exited;
  uint64_t frames_submitted, frames_finished;
  uint32_t depth;
  SDL_Window* window;
  void* context;
  bool headless, installed, active, exit_hook, default_on;
  NamePool pools[kPools];
  // Game-side GL state.
  GLint read_fb, draw_fb, max_texture, max_renderbuffer;
  GLint unpack_alignment, unpack_row_length, unpack_skip_rows, unpack_skip_pixels, unpack_skip_images,
      unpack_image_height;
  QzglRtCounters c;
  // Execution settings.
  bool stats, merge, merge_inst;
  uint64_t dump_frame;
  // Swap failures.
  bool rebind_pending;
  uint32_t failed_swaps, rebinds, binds_since_good, level;
  // The non-waiting completeness check.
  std::atomic<int> check_ready;
  bool check_queued;
  uint32_t check_status, check_error;
  void (*frame_check)(const char*);
  pthread_t render_thread_id;
};
extern CommandRing sRing;

// Recording side.
void sync_init();
void submit_cur(uint32_t frame_end);
// With the ring's mutex held: queues the chunk being recorded, when there is one.
void queue_cur_locked(uint32_t frame_end);
void pool_refill(int pool);
void pool_refill_cancel(int pool);
void gen_pool_names(int pool, GLsizei count, GLuint* names);
// Executing side.
void rpc_exec(Rpc* request);
void stats_frame();

inline uint32_t float_bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}
inline float bits_float(uint64_t w) {
  const uint32_t u = uint32_t(w);
  float f;
  memcpy(&f, &u, 4);
  return f;
}

}  // namespace qzgl_rt
