// The render thread's recording side: the recorders that stand in for every GL entry point while
// the thread runs, the chunks they fill, the synchronous requests and the name pools.
#include "platform/gl/render_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/gl/render_thread_state.h"
#include "platform/gl/vertex_ring.h"
#include "platform/os/clock.h"
#include "platform/os/quit.h"

namespace qzgl_rt {

// Readable names indexed by op code. The order has to follow the kOp constants entry for entry,
// and an op added to them without a string here leaves a null pointer at the end of the table.
const char* const kOpName[kOpCount] = {
    "none", "ActiveTexture", "BindTexture", "CopyTexSubImage2D", "TexParameteri", "ClearColor", "Clear", "Flush",
    "Viewport", "Enable", "Disable", "BlendFunc", "BindVertexArray", "BindBuffer", "BindBufferBase",
    "BindBufferRange", "EnableVertexAttribArray", "VertexAttribPointer", "VertexAttribDivisor", "DeleteShader",
    "CompileShader", "DeleteProgram", "AttachShader", "LinkProgram", "UseProgram", "Uniform2f", "Uniform1i",
    "Uniform1f", "Uniform3f", "Uniform4f", "DrawArrays", "DrawArraysInstanced", "DrawElements",
    "FramebufferTexture2D", "BindRenderbuffer", "RenderbufferStorage", "FramebufferRenderbuffer", "DepthFunc",
    "DepthMask", "CullFace", "BlitFramebuffer", "FrontFace", "ColorMask", "BlendEquation", "BlendFuncSeparate",
    "BlendColor", "TexImage", "TexSubImage", "BufferData", "UniformV", "Delete", "Refill", "Swap", "SwapInt", "Rpc",
    "PixelStore", "BindFramebuffer", "Rebind", "TargetCheck", "RingPut", "BlendEquationSeparate"};

// The driver's own entry points, copied from the qzgl_ table by qzgl_rt_install before the
// recorders replace them there. Everything that must reach the driver goes through R, since the
// same call through the table would only record it again.
Saved R = {};
// State shared by the recording and the executing side. The chunk lists and the name pools change
// under its mutex; the chunk in cur is filled without it, so only the recording thread may touch
// cur.
CommandRing sRing = {};

namespace {

using Clock = std::chrono::steady_clock;
// Upper bound of one wait on the condition. The wait loops wake at least this often to test their
// condition again and to see whether the warning is due.
constexpr auto kStep = std::chrono::milliseconds(100);
// Five seconds in nanoseconds. The two warning texts spell the figure out, so they have to change
// along with it.
constexpr uint64_t kWarnNs = 5000000000ull;

// ---- Argument words ----

inline uint64_t W(float f) { return float_bits(f); }
// Pointers travel as bare addresses. What they point at is not copied, so it must stay valid until
// the render thread has run the record or request.
inline uint64_t W(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }
template <class T>
  requires std::is_integral_v<T>
inline uint64_t W(T v) {
  // Signed values are sign-extended, so a narrowing cast on the other side gives the value back:
  // GLint -1 becomes 0xFFFFFFFFFFFFFFFF, and its low 32 bits are -1 again.
  if constexpr (std::is_signed_v<T>) return uint64_t(int64_t(v));
  else return uint64_t(v);
}

// ---- Chunks ----

void* (*sRecordAlloc)(size_t) = malloc;

// Gives an empty chunk with room for at least `size` bytes. Usual sizes take one from the free
// list and block while there is none, which limits how far recording can run ahead of the driver.
// It locks the mutex itself, so the caller must not hold it.
Chunk* chunk_acquire(size_t size) {
  // A record larger than a standard chunk gets a chunk of its own, allocated to its exact size.
  // The 1 in its initializer tells it from the pooled chunks, which sync_init creates with 0.
  if (size > kChunkBytes) {
    Chunk* c = static_cast<Chunk*>(malloc(sizeof(Chunk)));
    uint8_t* data = c ? static_cast<uint8_t*>(sRecordAlloc(size)) : nullptr;
    if (!data) {
      fprintf(stderr, "qzgl: render thread: out of memory for a %zu byte record\n", size);
      fflush(stderr);
      free(c);
      // Mend: exit() here ended the run past the quit layer, whose bound then never started: an
      // exit handler that waited kept the process alive.
      qz_os_quit_exit("the render thread's record out of memory", 1);
    }
    *c = Chunk{nullptr, data, 0, size, 1, 0};
    return c;
  }
  std::unique_lock<std::mutex> lock(*sRing.mutex);
  const uint64_t t0 = qz_os_now_ns();
  bool warned = false;
  // Tested again after each wake, because the condition is shared with finished requests and newly
  // queued chunks, and a wait may also end on its time limit.
  while (!sRing.free_list) {
    sRing.cond->wait_for(lock, kStep);
    if (!warned && qz_os_now_ns() - t0 > kWarnNs) {
      warned = true;
      fprintf(stderr, "qzgl: render thread: waiting 5 s for the driver to finish a chunk of commands\n");
    }
  }
  Chunk* c = sRing.free_list;
  sRing.free_list = c->next;
  // Added on each pass through here, so the total also holds the tiny cost of calls that found a
  // free chunk at once.
  sRing.c.chunk_wait_ns += qz_os_now_ns() - t0;
  c->used = 0;
  c->frame_end = 0;
  c->next = nullptr;
  return c;
}

// Room for a record of `size` bytes in the current chunk; the record counts once it is written.
uint8_t* reserve(size_t size) {
  // A record is never split: when the rest of the chunk is too small, the chunk is queued as it
  // stands and submit_cur leaves cur null, so the next line fetches a new one.
  if (sRing.cur && sRing.cur->capacity - sRing.cur->used < size) submit_cur(0);
  if (!sRing.cur) sRing.cur = chunk_acquire(size);
  return sRing.cur->data + sRing.cur->used;
}

// Writes one record: an 8-byte header, argc words of 8 bytes, then the payload. `copy` bytes come
// from the caller and the remainder up to the padded `declared` size is zeroed, so `copy` must not
// exceed `declared`.
void emit(uint16_t op, const uint64_t* args, uint32_t argc, const void* payload, size_t copy, uint32_t declared) {
  // Rounds the payload up to a multiple of 8, which keeps each following header aligned: 5
  // declared bytes take (5 + 7) & ~7 = 8, and 0 stay 0. The sum is done in size_t, so a length
  // near 4 GiB does not wrap.
  const size_t padded = (size_t(declared) + 7) & ~size_t(7);
  const size_t size = 8 + 8 * size_t(argc) + padded;
  uint8_t* p = reserve(size);
  // Op in bits 0 to 15, argument count in bits 16 to 31, declared payload length in the upper 32.
  // The unpadded length is stored, so a reader has to apply the same rounding to find the next
  // record.
  const uint64_t header = uint64_t(op) | uint64_t(argc) << 16 | uint64_t(declared) << 32;
  memcpy(p, &header, 8);
  if (argc) memcpy(p + 8, args, 8 * size_t(argc));
  uint8_t* d = p + 8 + 8 * size_t(argc);
  if (copy) memcpy(d, payload, copy);
  if (padded > copy) memset(d + copy, 0, padded - copy);
  // Mend: the record's bytes were counted in the chunk before they were written, and a game thread
  // parked between the two (the quit layer parks it where it is) left the stop at exit a chunk
  // ending in a record of stale bytes, which the render thread ran as a command. The record counts
  // once it is whole; the fence keeps the compiler from counting it sooner.
  std::atomic_signal_fence(std::memory_order_release);
  sRing.cur->used += size;
  ++sRing.c.records;
  // Handing over a chunk before it is full lets the render thread start while the game thread is
  // still recording the frame.
  if (sRing.cur->used >= kSubmitAt) submit_cur(0);
}

// Records a call without payload. A BindTexture has two arguments and takes 8 + 2 * 8 = 24 bytes.
// At least one argument is required, as the array below cannot be empty; calls without any pass a
// dummy 0.
template <uint16_t Op, class... A>
void rec(A... a) {
  const uint64_t w[] = {W(a)...};
  emit(Op, w, sizeof...(A), nullptr, 0, 0);
}

// The payload is copied before this returns, so the caller may reuse or free its memory at once,
// as GL itself allows after an upload.
template <uint16_t Op, class... A>
void rec_payload(const void* payload, size_t copy, uint32_t declared, A... a) {
  const uint64_t w[] = {W(a)...};
  emit(Op, w, sizeof...(A), payload, copy, declared);
}

// ---- Synchronous requests ----

uint64_t rpc(Rpc& r) {
  // Runs a request on the render thread and waits for its result. The Rpc lives on the caller's
  // stack and only its address is recorded, so this must not return before `done` is set, and the
  // executing side must not touch the request after setting it.
  const uint64_t t0 = qz_os_now_ns();
  r.done.store(0);
  rec<kOpRpc>(static_cast<const void*>(&r));
  // Without this the request could sit in a part-filled chunk that nobody hands over, and the wait
  // below would not end. If emit has already submitted the chunk, cur is null and the call does
  // nothing.
  submit_cur(0);
  ++sRing.c.rpcs;
  // Kinds beyond the table are counted in its last slot instead of writing past the array.
  ++sRing.c.rpc_by_kind[std::min<uint32_t>(r.kind, kRpcKinds - 1)];
  // The acquire load pairs with the executing side's store, so the result and any output written
  // through the request's pointers are visible here. When the request is already done, the lock is
  // skipped.
  if (!r.done.load(std::memory_order_acquire)) {
    std::unique_lock<std::mutex> lock(*sRing.mutex);
    bool warned = false;
    while (!r.done.load(std::memory_order_acquire)) {
      sRing.cond->wait_for(lock, kStep);
      if (!warned && qz_os_now_ns() - t0 > kWarnNs) {
        warned = true;
        fprintf(stderr, "qzgl: render thread: waiting 5 s for a driver call to return\n");
      }
    }
  }
  sRing.c.rpc_wait_ns += qz_os_now_ns() - t0;
  return r.result;
}

// Builds a request from a call's arguments and waits for it. Since the caller is blocked
// meanwhile, pointers to its own memory may be passed for the driver to read or fill.
template <class... A>
uint64_t call(uint32_t kind, A... a) {
  Rpc r;
  r.kind = kind;
  // The leading 0 keeps the array from being empty for calls without arguments such as glGetError;
  // the loop skips it by reading from index 1.
  const uint64_t w[] = {0, W(a)...};
  for (size_t i = 0; i < sizeof...(A); ++i) r.a[i] = w[i + 1];
  return rpc(r);
}

// ---- Uploads ----

// The bytes a pixel upload reads, when the recorder can copy them.
bool pixel_bytes(GLsizei w, GLsizei h, GLenum format, GLenum type, size_t* out) {
  // Only byte-sized RGBA and RED pixels without skips are measured here. For anything else the
  // callers fall back to a synchronous request, in which the driver reads the caller's memory
  // itself.
  if (w < 0 || h < 0 || type != GL_UNSIGNED_BYTE) return false;
  if (sRing.unpack_skip_rows || sRing.unpack_skip_pixels || sRing.unpack_skip_images || sRing.unpack_image_height)
    return false;
  const size_t bpp = format == GL_RGBA ? 4 : format == GL_RED ? 1 : 0;
  if (!bpp) return false;
  // An empty image needs no bytes. It has to leave here, because size_t(h - 1) below would turn
  // into a huge number for h = 0.
  if (w == 0 || h == 0) {
    *out = 0;
    return true;
  }
  // Same row layout as GL's unpack rules, with row gaps kept, so the copy can be read under the
  // same pixel store state. RED, 3 x 2, alignment 4, no row length: row 3, stride 4, size 4 * 1 +
  // 3 = 7. The last row counts without its padding, so the copy does not read past the caller's
  // buffer.
  const size_t align = size_t(sRing.unpack_alignment >= 1 ? sRing.unpack_alignment : 4);
  const size_t row = bpp * size_t(sRing.unpack_row_length >= 1 ? sRing.unpack_row_length : w);
  const size_t stride = (row + align - 1) / align * align;
  *out = stride * size_t(h - 1) + size_t(w) * bpp;
  return true;
}

// Records a delete with a copy of the names. The kinds are 0 textures, 1 buffers, 2 framebuffers,
// 3 renderbuffers and 4 vertex arrays; from 2 on they differ from the pool numbers of
// gen_pool_names, so the two must not be exchanged. An empty or null list records nothing.
void record_delete(uint32_t kind, GLsizei n, const GLuint* names) {
  if (n <= 0 || !names) return;
  const size_t bytes = size_t(n) * 4;
  rec_payload<kOpDelete>(names, bytes, uint32_t(bytes), kind, n);
}

// ---- The recorders ----

#define ACTIVE_OR(call) \
  if (!sRing.active) return R.call

// The recorders share one shape: while the thread is not active they call the driver through R at
// once, otherwise they record, or ask synchronously when the caller needs an answer. Here the
// answer is the driver's own string pointer, carried back as a word.
const GLubyte* APIENTRY rt_GetString(GLenum name) {
  ACTIVE_OR(glGetString(name));
  return reinterpret_cast<const GLubyte*>(uintptr_t(call(kRpcGetString, name)));
}
const GLubyte* APIENTRY rt_GetStringi(GLenum name, GLuint index) {
  ACTIVE_OR(glGetStringi(name, index));
  return reinterpret_cast<const GLubyte*>(uintptr_t(call(kRpcGetStringi, name, index)));
}
void APIENTRY rt_GetIntegerv(GLenum name, GLint* out) {
  ACTIVE_OR(glGetIntegerv(name, out));
  // These four are answered from values kept on this side and cost no wait. The two bindings
  // follow rt_BindFramebuffer and rt_DeleteFramebuffers, so they describe the state as recorded,
  // which may be ahead of the driver's.
  switch (name) {
    case GL_MAX_TEXTURE_SIZE: *out = sRing.max_texture; return;
    case GL_MAX_RENDERBUFFER_SIZE: *out = sRing.max_renderbuffer; return;
    case GL_DRAW_FRAMEBUFFER_BINDING: *out = sRing.draw_fb; return;
    case GL_READ_FRAMEBUFFER_BINDING: *out = sRing.read_fb; return;
    default: call(kRpcGetIntegerv, name, static_cast<void*>(out));
  }
}
void APIENTRY rt_GenTextures(GLsizei n, GLuint* names) {
  ACTIVE_OR(glGenTextures(n, names));
  // Names must be returned at once, so they come from a pool filled in advance. The pools are 0
  // textures, 1 buffers, 2 vertex arrays, 3 framebuffers and 4 renderbuffers, the order
  // pool_refill uses.
  gen_pool_names(0, n, names);
}
void APIENTRY rt_DeleteTextures(GLsizei n, const GLuint* names) {
  ACTIVE_OR(glDeleteTextures(n, names));
  record_delete(0, n, names);
}
void APIENTRY rt_BindTexture(GLenum t, GLuint n) {
  ACTIVE_OR(glBindTexture(t, n));
  rec<kOpBindTexture>(t, n);
}
void APIENTRY rt_TexImage2D(GLenum t, GLint l, GLint f, GLsizei w, GLsizei h, GLint b, GLenum fmt, GLenum type,
                           const void* px) {
  ACTIVE_OR(glTexImage2D(t, l, f, w, h, b, fmt, type, px));
  size_t n = 0;
  // The last argument says whether pixels follow: 0 for a null pointer, 1 with a payload. The
  // payload is declared 8 bytes longer than the pixels and emit zeroes the excess: 12 pixel bytes
  // give 20 declared and 24 stored. The size limit keeps n + 8 within 32 bits.
  if (!px) rec<kOpTexImage>(t, l, f, w, h, b, fmt, type, 0);
  else if (pixel_bytes(w, h, fmt, type, &n) && n < 0xFFFFFFF0u)
    rec_payload<kOpTexImage>(px, n, uint32_t(n + 8), t, l, f, w, h, b, fmt, type, 1);
  else call(kRpcTexImage, t, l, f, w, h, b, fmt, type, px);
}
void APIENTRY rt_CopyTexSubImage2D(GLenum t, GLint l, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h) {
  ACTIVE_OR(glCopyTexSubImage2D(t, l, xo, yo, x, y, w, h));
  rec<kOpCopyTexSubImage2D>(t, l, xo, yo, x, y, w, h);
}
void APIENTRY rt_ActiveTexture(GLenum u) {
  ACTIVE_OR(glActiveTexture(u));
  rec<kOpActiveTexture>(u);
}
void APIENTRY rt_TexSubImage2D(GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum fmt, GLenum type,
                              const void* px) {
  ACTIVE_OR(glTexSubImage2D(t, l, x, y, w, h, fmt, type, px));
  size_t n = 0;
  // Null pixels, copied pixels and the synchronous fallback are told apart as in rt_TexImage2D,
  // with the same flag and the same 8 extra bytes.
  if (!px) rec<kOpTexSubImage>(t, l, x, y, w, h, fmt, type, 0);
  else if (pixel_bytes(w, h, fmt, type, &n) && n < 0xFFFFFFF0u)
    rec_payload<kOpTexSubImage>(px, n, uint32_t(n + 8), t, l, x, y, w, h, fmt, type, 1);
  else call(kRpcTexSubImage, t, l, x, y, w, h, fmt, type, px);
}
void APIENTRY rt_TexParameteri(GLenum t, GLenum n, GLint v) {
  ACTIVE_OR(glTexParameteri(t, n, v));
  rec<kOpTexParameteri>(t, n, v);
}
void APIENTRY rt_PixelStorei(GLenum name, GLint v) {
  ACTIVE_OR(glPixelStorei(name, v));
  // Keeps a copy of the unpack state, because pixel_bytes needs it while recording, when the
  // driver may not have reached this call yet. The call is recorded too, so uploads run under the
  // same state they were measured with.
  switch (name) {
    case GL_UNPACK_ROW_LENGTH: sRing.unpack_row_length = v; break;
    // An alignment below 1 is kept as 4, GL's initial value, so that the stride computation never
    // divides by zero.
    case GL_UNPACK_ALIGNMENT: sRing.unpack_alignment = v < 1 ? 4 : v; break;
    case GL_UNPACK_SKIP_ROWS: sRing.unpack_skip_rows = v; break;
    case GL_UNPACK_SKIP_PIXELS: sRing.unpack_skip_pixels = v; break;
    case GL_UNPACK_SKIP_IMAGES: sRing.unpack_skip_images = v; break;
    case GL_UNPACK_IMAGE_HEIGHT: sRing.unpack_image_height = v; break;
    default: break;
  }
  rec<kOpPixelStore>(name, v);
}
void APIENTRY rt_ClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  ACTIVE_OR(glClearColor(r, g, b, a));
  rec<kOpClearColor>(r, g, b, a);
}
void APIENTRY rt_Clear(GLbitfield m) {
  ACTIVE_OR(glClear(m));
  rec<kOpClear>(m);
}
void APIENTRY rt_Flush() {
  ACTIVE_OR(glFlush());
  // GL's flush has no arguments; the 0 is there because rec needs at least one.
  rec<kOpFlush>(0u);
}
void APIENTRY rt_Viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  ACTIVE_OR(glViewport(x, y, w, h));
  rec<kOpViewport>(x, y, w, h);
}
GLenum APIENTRY rt_GetError() {
  ACTIVE_OR(glGetError());
  // Waits until everything recorded earlier has run, so an error reported here may stem from a
  // call made long before. Frequent use gives up most of what the thread gains.
  return GLenum(call(kRpcGetError));
}
void APIENTRY rt_Enable(GLenum c) {
  ACTIVE_OR(glEnable(c));
  rec<kOpEnable>(c);
}
void APIENTRY rt_Disable(GLenum c) {
  ACTIVE_OR(glDisable(c));
  rec<kOpDisable>(c);
}
void APIENTRY rt_BlendFunc(GLenum s, GLenum d) {
  ACTIVE_OR(glBlendFunc(s, d));
  rec<kOpBlendFunc>(s, d);
}
void APIENTRY rt_GenVertexArrays(GLsizei n, GLuint* names) {
  ACTIVE_OR(glGenVertexArrays(n, names));
  gen_pool_names(2, n, names);
}
void APIENTRY rt_BindVertexArray(GLuint v) {
  ACTIVE_OR(glBindVertexArray(v));
  rec<kOpBindVertexArray>(v);
}
void APIENTRY rt_GenBuffers(GLsizei n, GLuint* names) {
  ACTIVE_OR(glGenBuffers(n, names));
  gen_pool_names(1, n, names);
}
void APIENTRY rt_BindBuffer(GLenum t, GLuint b) {
  ACTIVE_OR(glBindBuffer(t, b));
  rec<kOpBindBuffer>(t, b);
}
void APIENTRY rt_BufferData(GLenum t, GLsizeiptr size, const void* data, GLenum usage) {
  ACTIVE_OR(glBufferData(t, size, data, usage));
  // Sizes that do not fit the record's 32-bit length go to the driver synchronously as well.
  if (size < 0 || uint64_t(size) >= 0xFFFFFFF0u) {
    call(kRpcBufferData, t, size, data, usage);
    return;
  }
  // The flag at the end separates real data from a null pointer, which only allocates storage. A
  // size of 0 with a non-null pointer is still recorded as data.
  if (data) rec_payload<kOpBufferData>(data, size_t(size), uint32_t(size), t, size, usage, 1);
  else rec<kOpBufferData>(t, size, usage, 0);
}
void APIENTRY rt_BindBufferBase(GLenum t, GLuint i, GLuint b) {
  ACTIVE_OR(glBindBufferBase(t, i, b));
  rec<kOpBindBufferBase>(t, i, b);
}
void APIENTRY rt_BindBufferRange(GLenum t, GLuint i, GLuint b, GLintptr o, GLsizeiptr s) {
  ACTIVE_OR(glBindBufferRange(t, i, b, o, s));
  rec<kOpBindBufferRange>(t, i, b, o, s);
}
void APIENTRY rt_EnableVertexAttribArray(GLuint i) {
  ACTIVE_OR(glEnableVertexAttribArray(i));
  rec<kOpEnableVertexAttribArray>(i);
}
void APIENTRY rt_VertexAttribPointer(GLuint i, GLint s, GLenum t, GLboolean n, GLsizei st, const void* o) {
  ACTIVE_OR(glVertexAttribPointer(i, s, t, n, st, o));
  // The last argument is recorded as a plain word and nothing behind it is copied. It has to be an
  // offset into the bound buffer, not the address of vertices in memory the caller may change.
  rec<kOpVertexAttribPointer>(i, s, t, n, st, o);
}
void APIENTRY rt_VertexAttribDivisor(GLuint i, GLuint d) {
  ACTIVE_OR(glVertexAttribDivisor(i, d));
  rec<kOpVertexAttribDivisor>(i, d);
}
GLuint APIENTRY rt_CreateShader(GLenum type) {
  ACTIVE_OR(glCreateShader(type));
  return GLuint(call(kRpcCreateShader, type));
}
void APIENTRY rt_DeleteShader(GLuint s) {
  ACTIVE_OR(glDeleteShader(s));
  rec<kOpDeleteShader>(s);
}
void APIENTRY rt_ShaderSource(GLuint s, GLsizei n, const GLchar* const* text, const GLint* lengths) {
  ACTIVE_OR(glShaderSource(s, n, text, lengths));
  // Synchronous because the strings and lengths belong to the caller; only their addresses are
  // passed, and they need to last just until the call returns.
  call(kRpcShaderSource, s, n, static_cast<const void*>(text), static_cast<const void*>(lengths));
}
void APIENTRY rt_CompileShader(GLuint s) {
  ACTIVE_OR(glCompileShader(s));
  // Compilation is only queued, so the game thread does not wait for it here. A later
  // rt_GetShaderiv does wait, as its request runs after this record.
  rec<kOpCompileShader>(s);
}
void APIENTRY rt_GetShaderiv(GLuint s, GLenum name, GLint* out) {
  ACTIVE_OR(glGetShaderiv(s, name, out));
  call(kRpcGetShaderiv, s, name, static_cast<void*>(out));
}
void APIENTRY rt_GetShaderInfoLog(GLuint s, GLsizei size, GLsizei* length, GLchar* log) {
  ACTIVE_OR(glGetShaderInfoLog(s, size, length, log));
  call(kRpcGetShaderInfoLog, s, size, static_cast<void*>(length), static_cast<void*>(log));
}
GLuint APIENTRY rt_CreateProgram() {
  ACTIVE_OR(glCreateProgram());
  return GLuint(call(kRpcCreateProgram));
}
void APIENTRY rt_DeleteProgram(GLuint p) {
  ACTIVE_OR(glDeleteProgram(p));
  rec<kOpDeleteProgram>(p);
}
void APIENTRY rt_AttachShader(GLuint p, GLuint s) {
  ACTIVE_OR(glAttachShader(p, s));
  rec<kOpAttachShader>(p, s);
}
void APIENTRY rt_LinkProgram(GLuint p) {
  ACTIVE_OR(glLinkProgram(p));
  rec<kOpLinkProgram>(p);
}
void APIENTRY rt_GetProgramiv(GLuint p, GLenum name, GLint* out) {
  ACTIVE_OR(glGetProgramiv(p, name, out));
  call(kRpcGetProgramiv, p, name, static_cast<void*>(out));
}
void APIENTRY rt_UseProgram(GLuint p) {
  ACTIVE_OR(glUseProgram(p));
  rec<kOpUseProgram>(p);
}
GLint APIENTRY rt_GetUniformLocation(GLuint p, const GLchar* name) {
  ACTIVE_OR(glGetUniformLocation(p, name));
  // The cast narrows the 64-bit result to its low 32 bits, so GL's -1 for a name that is not an
  // active uniform comes back as -1.
  return GLint(int64_t(call(kRpcGetUniformLocation, p, static_cast<const void*>(name))));
}
void APIENTRY rt_Uniform2f(GLint l, GLfloat x, GLfloat y) {
  ACTIVE_OR(glUniform2f(l, x, y));
  rec<kOpUniform2f>(l, x, y);
}
void APIENTRY rt_Uniform1i(GLint l, GLint x) {
  ACTIVE_OR(glUniform1i(l, x));
  rec<kOpUniform1i>(l, x);
}
void APIENTRY rt_Uniform1f(GLint l, GLfloat x) {
  ACTIVE_OR(glUniform1f(l, x));
  rec<kOpUniform1f>(l, x);
}
void APIENTRY rt_DrawArrays(GLenum m, GLint f, GLsizei n) {
  ACTIVE_OR(glDrawArrays(m, f, n));
  rec<kOpDrawArrays>(m, f, n);
}
void APIENTRY rt_DrawArraysInstanced(GLenum m, GLint f, GLsizei n, GLsizei i) {
  ACTIVE_OR(glDrawArraysInstanced(m, f, n, i));
  rec<kOpDrawArraysInstanced>(m, f, n, i);
}
void APIENTRY rt_DrawElements(GLenum m, GLsizei n, GLenum t, const void* o) {
  ACTIVE_OR(glDrawElements(m, n, t, o));
  // As with the attribute pointers, the index argument is a buffer offset; client memory is not
  // copied.
  rec<kOpDrawElements>(m, n, t, o);
}
void APIENTRY rt_DeleteBuffers(GLsizei n, const GLuint* names) {
  ACTIVE_OR(glDeleteBuffers(n, names));
  record_delete(1, n, names);
}
void APIENTRY rt_DepthFunc(GLenum f) {
  ACTIVE_OR(glDepthFunc(f));
  rec<kOpDepthFunc>(f);
}
void APIENTRY rt_DepthMask(GLboolean m) {
  ACTIVE_OR(glDepthMask(m));
  rec<kOpDepthMask>(m);
}
void APIENTRY rt_CullFace(GLenum m) {
  ACTIVE_OR(glCullFace(m));
  rec<kOpCullFace>(m);
}
void APIENTRY rt_BlitFramebuffer(GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield m,
                                GLenum filter) {
  ACTIVE_OR(glBlitFramebuffer(a, b, c, d, e, f, g, h, m, filter));
  rec<kOpBlitFramebuffer>(a, b, c, d, e, f, g, h, m, filter);
}
void APIENTRY rt_FrontFace(GLenum m) {
  ACTIVE_OR(glFrontFace(m));
  rec<kOpFrontFace>(m);
}
void APIENTRY rt_ColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  ACTIVE_OR(glColorMask(r, g, b, a));
  rec<kOpColorMask>(r, g, b, a);
}
void APIENTRY rt_BlendEquation(GLenum m) {
  ACTIVE_OR(glBlendEquation(m));
  rec<kOpBlendEquation>(m);
}
void APIENTRY rt_BlendEquationSeparate(GLenum rgb, GLenum alpha) {
  ACTIVE_OR(glBlendEquationSeparate(rgb, alpha));
  rec<kOpBlendEquationSeparate>(rgb, alpha);
}
void APIENTRY rt_BlendFuncSeparate(GLenum a, GLenum b, GLenum c, GLenum d) {
  ACTIVE_OR(glBlendFuncSeparate(a, b, c, d));
  rec<kOpBlendFuncSeparate>(a, b, c, d);
}
void APIENTRY rt_BlendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  ACTIVE_OR(glBlendColor(r, g, b, a));
  rec<kOpBlendColor>(r, g, b, a);
}
void APIENTRY rt_Uniform3f(GLint l, GLfloat x, GLfloat y, GLfloat z) {
  ACTIVE_OR(glUniform3f(l, x, y, z));
  rec<kOpUniform3f>(l, x, y, z);
}
void APIENTRY rt_Uniform4f(GLint l, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  ACTIVE_OR(glUniform4f(l, x, y, z, w));
  rec<kOpUniform4f>(l, x, y, z, w);
}
// Shared by the uniform arrays; `floats` is the length of one element. Two 4 x 4 matrices give 2 *
// 16 * 4 = 128 bytes. The kinds are 0 for vec3, 1 for mat3, 2 for mat4 and 3 for vec4. With a null
// pointer or no elements the call is still recorded, with an empty payload.
void uniform_v(uint32_t kind, GLint l, GLsizei n, GLboolean transpose, const GLfloat* v, size_t floats) {
  const size_t bytes = n > 0 && v ? size_t(n) * floats * 4 : 0;
  rec_payload<kOpUniformV>(v, bytes, uint32_t(bytes), kind, l, n, transpose);
}
void APIENTRY rt_Uniform3fv(GLint l, GLsizei n, const GLfloat* v) {
  ACTIVE_OR(glUniform3fv(l, n, v));
  uniform_v(0, l, n, GL_FALSE, v, 3);
}
void APIENTRY rt_Uniform4fv(GLint l, GLsizei n, const GLfloat* v) {
  ACTIVE_OR(glUniform4fv(l, n, v));
  uniform_v(3, l, n, GL_FALSE, v, 4);
}
void APIENTRY rt_UniformMatrix3fv(GLint l, GLsizei n, GLboolean t, const GLfloat* v) {
  ACTIVE_OR(glUniformMatrix3fv(l, n, t, v));
  uniform_v(1, l, n, t, v, 9);
}
void APIENTRY rt_UniformMatrix4fv(GLint l, GLsizei n, GLboolean t, const GLfloat* v) {
  ACTIVE_OR(glUniformMatrix4fv(l, n, t, v));
  uniform_v(2, l, n, t, v, 16);
}
void APIENTRY rt_GenFramebuffers(GLsizei n, GLuint* names) {
  ACTIVE_OR(glGenFramebuffers(n, names));
  gen_pool_names(3, n, names);
}
void APIENTRY rt_BindFramebuffer(GLenum t, GLuint f) {
  ACTIVE_OR(glBindFramebuffer(t, f));
  // GL_FRAMEBUFFER binds both targets, so both copies change with it. rt_GetIntegerv answers from
  // them without asking the driver.
  if (t == GL_READ_FRAMEBUFFER || t == GL_FRAMEBUFFER) sRing.read_fb = GLint(f);
  if (t == GL_DRAW_FRAMEBUFFER || t == GL_FRAMEBUFFER) sRing.draw_fb = GLint(f);
  rec<kOpBindFramebuffer>(t, f);
}
void APIENTRY rt_FramebufferTexture2D(GLenum t, GLenum a, GLenum tt, GLuint tex, GLint l) {
  ACTIVE_OR(glFramebufferTexture2D(t, a, tt, tex, l));
  rec<kOpFramebufferTexture2D>(t, a, tt, tex, l);
}
GLenum APIENTRY rt_CheckFramebufferStatus(GLenum t) {
  ACTIVE_OR(glCheckFramebufferStatus(t));
  return GLenum(call(kRpcCheckFramebufferStatus, t));
}
void APIENTRY rt_ReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* out) {
  ACTIVE_OR(glReadPixels(x, y, w, h, f, t, out));
  // The driver writes straight into the caller's buffer while the game thread waits, so this takes
  // as long as all commands still queued plus the read itself.
  call(kRpcReadPixels, x, y, w, h, f, t, out);
}
void APIENTRY rt_GenRenderbuffers(GLsizei n, GLuint* names) {
  ACTIVE_OR(glGenRenderbuffers(n, names));
  gen_pool_names(4, n, names);
}
void APIENTRY rt_DeleteFramebuffers(GLsizei n, const GLuint* names) {
  ACTIVE_OR(glDeleteFramebuffers(n, names));
  // GL reverts a binding to 0 when the bound framebuffer is deleted. The copies have to follow, or
  // rt_GetIntegerv would report a deleted name.
  for (GLsizei i = 0; names && i < n; ++i) {
    if (GLint(names[i]) == sRing.read_fb) sRing.read_fb = 0;
    if (GLint(names[i]) == sRing.draw_fb) sRing.draw_fb = 0;
  }
  record_delete(2, n, names);
}
void APIENTRY rt_DeleteRenderbuffers(GLsizei n, const GLuint* names) {
  ACTIVE_OR(glDeleteRenderbuffers(n, names));
  record_delete(3, n, names);
}
// The table's optional glDeleteVertexArrays is recorded as a delete of a fifth kind.
void APIENTRY rt_DeleteVertexArrays(GLsizei n, const GLuint* names) {
  ACTIVE_OR(glDeleteVertexArrays(n, names));
  record_delete(4, n, names);
}
void APIENTRY rt_BindRenderbuffer(GLenum t, GLuint r) {
  ACTIVE_OR(glBindRenderbuffer(t, r));
  rec<kOpBindRenderbuffer>(t, r);
}
void APIENTRY rt_RenderbufferStorage(GLenum t, GLenum f, GLsizei w, GLsizei h) {
  ACTIVE_OR(glRenderbufferStorage(t, f, w, h));
  rec<kOpRenderbufferStorage>(t, f, w, h);
}
void APIENTRY rt_FramebufferRenderbuffer(GLenum t, GLenum a, GLenum rt, GLuint r) {
  ACTIVE_OR(glFramebufferRenderbuffer(t, a, rt, r));
  rec<kOpFramebufferRenderbuffer>(t, a, rt, r);
}
void APIENTRY rt_ProgramParameteri(GLuint p, GLenum name, GLint v) {
  ACTIVE_OR(glProgramParameteri(p, name, v));
  call(kRpcProgramParameteri, p, name, v);
}
void APIENTRY rt_GetProgramBinary(GLuint p, GLsizei size, GLsizei* length, GLenum* format, void* binary) {
  ACTIVE_OR(glGetProgramBinary(p, size, length, format, binary));
  call(kRpcGetProgramBinary, p, size, static_cast<void*>(length), static_cast<void*>(format), binary);
}
void APIENTRY rt_ProgramBinary(GLuint p, GLenum format, const void* binary, GLsizei length) {
  ACTIVE_OR(glProgramBinary(p, format, binary, length));
  call(kRpcProgramBinary, p, format, binary, length);
}
#undef ACTIVE_OR

}  // namespace

// ---- Shared with the executing side ----

void sync_init() {
  // Makes the mutex, the condition and the standard chunks once; later calls return here and keep
  // them. It has to run before anything is recorded, since chunk_acquire and submit_cur use the
  // mutex without testing it.
  if (sRing.mutex) return;
  sRing.mutex = new std::mutex;
  sRing.cond = new std::condition_variable;
  for (int i = 0; i < kChunkCount; ++i) {
    Chunk* c = new Chunk{sRing.free_list, new uint8_t[kChunkBytes], 0, kChunkBytes, 0, 0};
    sRing.free_list = c;
  }
}

// Queues the current chunk for the render thread. It takes the mutex, so a caller that holds it
// must use queue_cur_locked instead.
void submit_cur(uint32_t frame_end) {
  if (!sRing.cur) {
    // With nothing recorded there is nothing to hand over, unless a frame ends: then an empty
    // chunk is fetched just to carry the mark. That happens before the lock below, because
    // chunk_acquire takes the same mutex.
    if (!frame_end) return;
    sRing.cur = chunk_acquire(0);
  }
  std::lock_guard<std::mutex> lock(*sRing.mutex);
  queue_cur_locked(frame_end);
}

// Appends the current chunk to the queue's tail, which keeps the commands in recorded order. The
// caller holds the mutex. Afterwards cur is null, so the recorder cannot write into a chunk the
// render thread may be reading.
void queue_cur_locked(uint32_t frame_end) {
  Chunk* c = sRing.cur;
  if (!c) return;
  sRing.cur = nullptr;
  c->frame_end = frame_end;
  c->next = nullptr;
  if (sRing.tail) sRing.tail->next = c;
  else sRing.head = c;
  sRing.tail = c;
  ++sRing.c.chunks;
  sRing.c.bytes += c->used;
  if (frame_end) ++sRing.frames_submitted;
  sRing.cond->notify_all();
}

void gen_pool_names(int pool, GLsizei count, GLuint* names) {
  NamePool& p = sRing.pools[pool];
  std::unique_lock<std::mutex> lock(*sRing.mutex);
  // Served only when the pool holds the whole count; a partly filled request is not pieced
  // together but goes to the driver as one synchronous call below.
  if (count >= 1 && p.count >= uint32_t(count)) {
    memcpy(names, &p.names[p.read], size_t(count) * 4);
    p.read += uint32_t(count);
    p.count -= uint32_t(count);
    // Asks for more once less than half the target is left: with a target of 64, going from 40 to
    // 30 triggers it. refill_pending stops further requests until pool_refill has finished.
    if (p.count < p.target / 2 && !p.refill_pending) {
      p.refill_pending = 1;
      // The mutex is not recursive and submit_cur locks it, so it must be released before
      // recording. The submit sends the refill off now instead of when the chunk fills up.
      lock.unlock();
      rec<kOpRefill>(pool);
      submit_cur(0);
    }
    return;
  }
  ++sRing.c.pool_misses;
  // Released before waiting, since both the request and the render thread's work need this mutex.
  lock.unlock();
  call(kRpcGenNames, pool, count, static_cast<void*>(names));
}

void pool_refill(int pool) {
  NamePool& p = sRing.pools[pool];
  uint32_t want;
  {
    std::lock_guard<std::mutex> lock(*sRing.mutex);
    // A snapshot of the shortfall, with no wrap below zero when the pool is at or over its target.
    want = p.target > p.count ? p.target - p.count : 0;
  }
  void(APIENTRY * gen)(GLsizei, GLuint*) = pool == 0   ? R.glGenTextures
                                           : pool == 1 ? R.glGenBuffers
                                           : pool == 2 ? R.glGenVertexArrays
                                           : pool == 3 ? R.glGenFramebuffers
                                                       : R.glGenRenderbuffers;
  while (want > 0) {
    GLuint fresh[64];
    const uint32_t n = std::min<uint32_t>(want, 64);
    // The driver is called without the lock, so the game thread can go on taking names while it
    // works. R is used because the table's entries would record the call.
    gen(GLsizei(n), fresh);
    std::lock_guard<std::mutex> lock(*sRing.mutex);
    const uint32_t room = kPoolSlots - p.count;
    const uint32_t take = std::min(n, room);
    // Free slots lie partly before `read`, so when the end is too near, the remaining names move
    // to the front. With 128 slots, read 100, count 20 and take 64, the end would be 184, so the
    // 20 names move to 0 and the new ones start at 20. The ranges may overlap, hence memmove.
    if (p.read + p.count + take > kPoolSlots) {
      memmove(p.names, &p.names[p.read], size_t(p.count) * 4);
      p.read = 0;
    }
    memcpy(&p.names[p.read + p.count], fresh, size_t(take) * 4);
    p.count += take;
    // Counts the names asked for, not those stored, so the loop ends even when the pool has no
    // room. A shortfall of 100 takes two rounds, 64 and 36.
    want -= n;
  }
  pool_refill_cancel(pool);
}

// Clears only the pending mark and leaves the names alone, so the next take that finds the pool
// below half its target may ask again.
void pool_refill_cancel(int pool) {
  std::lock_guard<std::mutex> lock(*sRing.mutex);
  sRing.pools[pool].refill_pending = 0;
}

}  // namespace qzgl_rt

using namespace qzgl_rt;

int qzgl_rt_wanted() {
  const char* v = getenv("QZPC_RENDER_THREAD");
  // Unset or empty means the default; otherwise only the first character counts, so "0" and "01"
  // both turn the thread off.
  const bool on = !v || !*v ? sRing.default_on : v[0] != '0';
  if (!on) return 0;
  // Any of these set to a non-empty value keeps the thread off, even a value of 0. The exception
  // is QZPC_GLFINISH, whose leading 0 counts as not set.
  for (const char* name : {"QZPC_GPU_TRACE", "QZPC_GL_HITCH_TRACE", "QZPC_GLSTATS", "QZPC_GLERR", "QZPC_GLFINISH"}) {
    const char* s = getenv(name);
    if (!s || !*s) continue;
    if (strcmp(name, "QZPC_GLFINISH") == 0 && s[0] == '0') continue;
    fprintf(stderr, "qzgl: render thread off: %s calls the driver from the game thread\n", name);
    return 0;
  }
  return 1;
}

void qzgl_rt_set_default(int on) { sRing.default_on = on != 0; }
void qzgl_rt_set_frame_check(void (*check)(const char*)) { sRing.frame_check = check; }
int qzgl_rt_active() { return sRing.active ? 1 : 0; }

// Replaces the allocator for the data of oversized chunks; null restores malloc. The standard
// chunks are not affected.
void qzgl_rt_use_record_allocator(void* (*allocate)(size_t)) { sRecordAlloc = allocate ? allocate : malloc; }

void qzgl_rt_install() {
  // While the thread is active the table already holds the recorders. Saving them into R would
  // make each recorder call itself, so the table must hold the driver's entries whenever this goes
  // on.
  if (sRing.active) return;
  sRing.installed = false;
  if (!qzgl_rt_wanted()) return;
// All entries are saved before any is replaced, because the recorders forward to R from the moment
// they stand in the table.
#define QZGL_RT_SAVE(ret, name, params) R.name = qzgl_##name;
  QZGL_ALL_ENTRIES(QZGL_RT_SAVE)
#undef QZGL_RT_SAVE
  // Entries the driver lacks stay null, so that callers still see them missing.
#define QZGL_RT_PUT(name) \
  if (qzgl_gl##name) qzgl_gl##name = rt_##name;
  QZGL_RT_PUT(GetString) QZGL_RT_PUT(GetStringi) QZGL_RT_PUT(GetIntegerv) QZGL_RT_PUT(GenTextures)
  QZGL_RT_PUT(DeleteTextures) QZGL_RT_PUT(BindTexture) QZGL_RT_PUT(TexImage2D) QZGL_RT_PUT(CopyTexSubImage2D)
  QZGL_RT_PUT(ActiveTexture) QZGL_RT_PUT(TexSubImage2D) QZGL_RT_PUT(TexParameteri) QZGL_RT_PUT(PixelStorei)
  QZGL_RT_PUT(ClearColor) QZGL_RT_PUT(Clear) QZGL_RT_PUT(Flush) QZGL_RT_PUT(Viewport) QZGL_RT_PUT(GetError)
  QZGL_RT_PUT(Enable) QZGL_RT_PUT(Disable) QZGL_RT_PUT(BlendFunc) QZGL_RT_PUT(GenVertexArrays)
  QZGL_RT_PUT(BindVertexArray) QZGL_RT_PUT(GenBuffers) QZGL_RT_PUT(BindBuffer) QZGL_RT_PUT(BufferData)
  QZGL_RT_PUT(BindBufferBase) QZGL_RT_PUT(BindBufferRange) QZGL_RT_PUT(EnableVertexAttribArray)
  QZGL_RT_PUT(VertexAttribPointer) QZGL_RT_PUT(VertexAttribDivisor) QZGL_RT_PUT(CreateShader)
  QZGL_RT_PUT(DeleteShader) QZGL_RT_PUT(ShaderSource) QZGL_RT_PUT(CompileShader) QZGL_RT_PUT(GetShaderiv)
  QZGL_RT_PUT(GetShaderInfoLog) QZGL_RT_PUT(CreateProgram) QZGL_RT_PUT(DeleteProgram) QZGL_RT_PUT(AttachShader)
  QZGL_RT_PUT(LinkProgram) QZGL_RT_PUT(GetProgramiv) QZGL_RT_PUT(UseProgram) QZGL_RT_PUT(GetUniformLocation)
  QZGL_RT_PUT(Uniform2f) QZGL_RT_PUT(Uniform1i) QZGL_RT_PUT(Uniform1f) QZGL_RT_PUT(DrawArrays)
  QZGL_RT_PUT(DrawArraysInstanced) QZGL_RT_PUT(DrawElements) QZGL_RT_PUT(DeleteBuffers) QZGL_RT_PUT(DepthFunc)
  QZGL_RT_PUT(DepthMask) QZGL_RT_PUT(CullFace) QZGL_RT_PUT(BlitFramebuffer) QZGL_RT_PUT(FrontFace)
  QZGL_RT_PUT(ColorMask) QZGL_RT_PUT(BlendEquation) QZGL_RT_PUT(BlendEquationSeparate) QZGL_RT_PUT(BlendFuncSeparate)
  QZGL_RT_PUT(BlendColor) QZGL_RT_PUT(Uniform3f) QZGL_RT_PUT(Uniform4f) QZGL_RT_PUT(Uniform3fv)
  QZGL_RT_PUT(Uniform4fv) QZGL_RT_PUT(UniformMatrix3fv) QZGL_RT_PUT(UniformMatrix4fv) QZGL_RT_PUT(GenFramebuffers)
  QZGL_RT_PUT(BindFramebuffer) QZGL_RT_PUT(FramebufferTexture2D) QZGL_RT_PUT(CheckFramebufferStatus)
  QZGL_RT_PUT(ReadPixels) QZGL_RT_PUT(GenRenderbuffers) QZGL_RT_PUT(DeleteFramebuffers)
  QZGL_RT_PUT(DeleteRenderbuffers) QZGL_RT_PUT(DeleteVertexArrays) QZGL_RT_PUT(BindRenderbuffer)
  QZGL_RT_PUT(RenderbufferStorage) QZGL_RT_PUT(FramebufferRenderbuffer) QZGL_RT_PUT(ProgramParameteri)
  QZGL_RT_PUT(GetProgramBinary) QZGL_RT_PUT(ProgramBinary)
#undef QZGL_RT_PUT
  for (NamePool& p : sRing.pools) p = NamePool{};
  // Only marks the recorders as in place. They keep passing calls straight to the driver until
  // `active` is set, which does not happen here.
  sRing.installed = true;
}

void qzgl_rt_uniform_locations(uint32_t program, int count, const char* const* names, int32_t* out) {
  if (!sRing.active) {
    for (int i = 0; i < count; ++i) out[i] = qzgl_glGetUniformLocation(program, names[i]);
    return;
  }
  // One request for the whole list, where separate lookups would each wait for the render thread.
  call(kRpcUniformLocations, program, count, static_cast<const void*>(names), static_cast<void*>(out));
}

int qzgl_rt_ring_init(uint32_t buffer, size_t size) {
  if (!sRing.active) return qzgl_ring_exec_init(buffer, size);
  return int(call(kRpcRingInit, buffer, size));
}

void qzgl_rt_ring_put(uint64_t offset, const void* data, size_t length) {
  if (!sRing.active) {
    qzgl_ring_exec_put(offset, data, length);
    return;
  }
  // The data is copied into the record, so the caller may overwrite it on return. The declared
  // length has 32 bits, so a put must stay below 4 GiB.
  rec_payload<kOpRingPut>(data, length, uint32_t(length), offset, length);
}

void qzgl_rt_target_check_queue() {
  // Cleared first, so that a poll cannot take an earlier check's result for this one.
  sRing.check_ready.store(0);
  sRing.check_queued = true;
  if (!sRing.active) {
    // The check covers whatever framebuffer is bound at this point in the command order. Without
    // the thread it is done at once, through R when the driver's entries were moved there and
    // through the table otherwise.
    sRing.check_status = sRing.installed ? R.glCheckFramebufferStatus(GL_FRAMEBUFFER)
                                         : qzgl_glCheckFramebufferStatus(GL_FRAMEBUFFER);
    sRing.check_error = sRing.installed ? R.glGetError() : qzgl_glGetError();
    sRing.check_ready.store(1);
    return;
  }
  rec<kOpTargetCheck>(0);
}

int qzgl_rt_target_check_poll(uint32_t* status, uint32_t* gl_error) {
  // The acquire load makes sure status and error are read only after the side that ran the check
  // has written them. Each result is given once: clearing the flag makes further polls return 0
  // until another check is queued.
  if (!sRing.check_ready.load(std::memory_order_acquire)) return 0;
  sRing.check_ready.store(0);
  sRing.check_queued = false;
  *status = sRing.check_status;
  *gl_error = sRing.check_error;
  return 1;
}

void qzgl_rt_swap(SDL_Window* window) {
  // Does nothing while the thread is inactive, so the caller has to swap by itself then. The
  // record also carries no frame mark; that comes with the frame_end given to submit_cur.
  if (sRing.active) rec<kOpSwap>(static_cast<const void*>(window));
}
void qzgl_rt_swap_interval(int interval) {
  if (sRing.active) rec<kOpSwapInt>(interval);
}
void qzgl_rt_rebind() {
  if (sRing.active) rec<kOpRebind>(0);
}

void qzgl_rt_drain() {
  // A request without work of its own: chunks run in order, so when it returns everything recorded
  // before it has run.
  if (sRing.active) call(kRpcDrain);
}

void qzgl_rt_counters(uint64_t out[6]) {
  out[0] = sRing.c.records;
  out[1] = sRing.c.rpcs;
  out[2] = sRing.c.chunks;
  out[3] = sRing.c.pool_misses;
  out[4] = sRing.headless ? sRing.c.headless_swaps : sRing.c.swaps;
  out[5] = sRing.c.swap_intervals;
}

QzglRtCounters qzgl_rt_stats() { return sRing.c; }

uint32_t qzgl_rt_pool_count(int pool, int* refill_pending) {
  // Before sync_init there is no mutex to lock, so the counts are read directly.
  if (!sRing.mutex) {
    if (refill_pending) *refill_pending = sRing.pools[pool].refill_pending;
    return sRing.pools[pool].count;
  }
  std::lock_guard<std::mutex> lock(*sRing.mutex);
  if (refill_pending) *refill_pending = sRing.pools[pool].refill_pending;
  return sRing.pools[pool].count;
}
