/*
 * Stands in for the GL driver: install() points the entry pointers at functions that log each
 * call's name and arguments and return a canned answer, so drawing code runs without a context.
 * Tests preset the answers through the namespace's variables, run the code, then collect the log
 * with take() and reduce it to names() to compare the order of calls. The mutex guards only the
 * log, not the preset answers.
 */
#include "gl_spy.h"

#include "platform/gl/gl_api.h"

namespace gl_spy {

std::mutex mutex;
std::vector<Call> calls;
std::map<GLenum, GLint> integers;
GLenum error = GL_NO_ERROR;
GLuint next_name = 1000;
// Bytes of pixel data the texture spies copy per upload; it must not exceed what the caller's
// pointer can supply, and must be 0 where that pointer is an offset into a bound unpack buffer.
size_t copy = 0;

void log_call(const char* name, std::vector<uint64_t> a, const void* data, size_t n) {
  std::lock_guard<std::mutex> lock(mutex);
  Call c{name, std::move(a), {}};
  // Copied at the call, since GL lets the caller reuse or free its memory once the upload returns.
  if (data && n) c.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
  calls.push_back(std::move(c));
}

namespace {

#define QZGL_SPY_INDEX(ret, name, params) k_##name,
enum SpyIndex { QZGL_ALL_ENTRIES(QZGL_SPY_INDEX) kSpyCount };
#undef QZGL_SPY_INDEX
#define QZGL_SPY_NAME(ret, name, params) #name,
// Expanded from the same list as the enum, so k_ indices and names stay in step.
const char* const kSpyNames[] = {QZGL_ALL_ENTRIES(QZGL_SPY_NAME)};
#undef QZGL_SPY_NAME

template <int I, class F>
struct Spy;
template <int I, class Ret, class... A>
struct Spy<I, Ret(A...)> {
  // The + 2 drops the "gl" prefix, matching the names the handwritten spies log; non-void entries
  // answer zero.
  static Ret APIENTRY fn(A... a) {
    log_call(kSpyNames[I] + 2, {word(a)...});
    if constexpr (!std::is_void_v<Ret>) return Ret{};
  }
};

// Hands out consecutive names shared by all object kinds, and leaves no log entry: a first request
// for three yields 1000, 1001 and 1002.
void APIENTRY gen(GLsizei n, GLuint* out) {
  for (GLsizei i = 0; i < n; ++i) out[i] = next_name++;
}
void APIENTRY get_integerv(GLenum name, GLint* out) {
  log_call("GetIntegerv", {name});
  auto it = integers.find(name);
  // A name without a preset leaves the caller's variable untouched.
  if (it != integers.end()) *out = it->second;
}
GLenum APIENTRY get_error() {
  log_call("GetError", {});
  const GLenum e = error;
  // Reported once and then cleared, as GL does, so loops that drain errors end.
  error = GL_NO_ERROR;
  return e;
}
void APIENTRY get_shaderiv(GLuint s, GLenum name, GLint* out) {
  log_call("GetShaderiv", {s, name});
  *out = GL_TRUE;
}
GLenum APIENTRY check_framebuffer(GLenum target) {
  log_call("CheckFramebufferStatus", {target});
  return GL_FRAMEBUFFER_COMPLETE;
}
void APIENTRY tex_image(GLenum t, GLint l, GLint f, GLsizei w, GLsizei h, GLint b, GLenum fmt, GLenum type,
                        const void* px) {
  log_call("TexImage2D", {t, word(l), word(f), word(w), word(h), word(b), fmt, type, word(px)}, px, px ? copy : 0);
}
void APIENTRY tex_sub_image(GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum fmt, GLenum type,
                            const void* px) {
  log_call("TexSubImage2D", {t, word(l), word(x), word(y), word(w), word(h), fmt, type, word(px)}, px,
           px ? copy : 0);
}
void APIENTRY buffer_data(GLenum t, GLsizeiptr size, const void* data, GLenum usage) {
  log_call("BufferData", {t, word(size), word(data), usage}, data, data ? size_t(size) : 0);
}

}  // namespace

void install() {
#define QZGL_SPY_PUT(ret, name, params) qzgl_##name = &Spy<k_##name, ret params>::fn;
  // The generic spies go in first; the assignments below replace some of them and would be lost if
  // this ran last.
  QZGL_ALL_ENTRIES(QZGL_SPY_PUT)
#undef QZGL_SPY_PUT
  qzgl_glGenTextures = qzgl_glGenBuffers = qzgl_glGenVertexArrays = qzgl_glGenFramebuffers =
      qzgl_glGenRenderbuffers = gen;
  qzgl_glGetIntegerv = get_integerv;
  qzgl_glGetError = get_error;
  qzgl_glGetShaderiv = get_shaderiv;
  qzgl_glCheckFramebufferStatus = check_framebuffer;
  qzgl_glTexImage2D = tex_image;
  qzgl_glTexSubImage2D = tex_sub_image;
  qzgl_glBufferData = buffer_data;
}

std::vector<Call> take() {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<Call> out;
  // Swapping empties the log, so the next take() returns only later calls.
  out.swap(calls);
  return out;
}

std::vector<std::string> names(const std::vector<Call>& list) {
  std::vector<std::string> out;
  for (const Call& c : list) out.push_back(c.name);
  return out;
}

}  // namespace gl_spy
