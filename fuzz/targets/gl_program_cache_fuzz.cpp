// The GL program cache file: the renderer is loaded once over stand-in GL entry points (a desktop
// 4.6 driver whose programs compile, link and give a 16-byte binary), one program is built so
// that its cache file exists, and each input then takes that file's place before the same program
// is built again, which reads the file. Byte 0 tells the harness what to mend in the rest before
// it is written, so that the checks behind the key and the digest are reached: bit 0 the key
// (bytes 16..31, from the file the build stored), bit 1 the length and the digest; bit 2 makes
// the driver refuse the binary.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../fuzz_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/programs.h"
#include "platform/os/files.h"

namespace {

bool g_refuse_binary = false;
bool g_from_binary = false;
uint8_t g_mapped[1 << 16];

uintptr_t APIENTRY gl_nothing() { return 0; }
const GLubyte* APIENTRY get_string(GLenum name) {
  const char* s = name == GL_VERSION ? "4.6 (Core Profile) stand-in" : "stand-in";
  return reinterpret_cast<const GLubyte*>(s);
}
const GLubyte* APIENTRY get_stringi(GLenum, GLuint) { return nullptr; }
void APIENTRY get_integerv(GLenum name, GLint* out) {
  *out = name == GL_NUM_PROGRAM_BINARY_FORMATS ? 1 : name == GL_NUM_EXTENSIONS ? 0 : 4096;
}
GLuint APIENTRY create_shader(GLenum) { return 1; }
GLuint APIENTRY create_program() { return 1; }
void APIENTRY get_shaderiv(GLuint, GLenum, GLint* out) { *out = 1; }
void APIENTRY get_programiv(GLuint, GLenum name, GLint* out) {
  if (name == GL_LINK_STATUS) *out = g_from_binary && g_refuse_binary ? 0 : 1;
  else if (name == GL_PROGRAM_BINARY_LENGTH) *out = 16;
  else *out = 0;
}
void APIENTRY program_binary(GLuint, GLenum, const void*, GLsizei) { g_from_binary = true; }
void APIENTRY link_program(GLuint) { g_from_binary = false; }
void APIENTRY get_program_binary(GLuint, GLsizei size, GLsizei* length, GLenum* format, void* binary) {
  const GLsizei n = size < 16 ? size : 16;
  std::memset(binary, 0x5A, static_cast<size_t>(n));
  *length = n;
  *format = 1;
}
GLenum APIENTRY framebuffer_status(GLenum) { return GL_FRAMEBUFFER_COMPLETE; }
void* APIENTRY map_buffer_range(GLenum, GLintptr, GLsizeiptr, GLbitfield) { return g_mapped; }

void* loader(const char* name) {
  struct Entry {
    const char* name;
    void* fn;
  };
  static const Entry kEntries[] = {
      {"glGetString", reinterpret_cast<void*>(&get_string)},
      {"glGetStringi", reinterpret_cast<void*>(&get_stringi)},
      {"glGetIntegerv", reinterpret_cast<void*>(&get_integerv)},
      {"glCreateShader", reinterpret_cast<void*>(&create_shader)},
      {"glCreateProgram", reinterpret_cast<void*>(&create_program)},
      {"glGetShaderiv", reinterpret_cast<void*>(&get_shaderiv)},
      {"glGetProgramiv", reinterpret_cast<void*>(&get_programiv)},
      {"glProgramBinary", reinterpret_cast<void*>(&program_binary)},
      {"glLinkProgram", reinterpret_cast<void*>(&link_program)},
      {"glGetProgramBinary", reinterpret_cast<void*>(&get_program_binary)},
      {"glCheckFramebufferStatus", reinterpret_cast<void*>(&framebuffer_status)},
      {"glMapBufferRange", reinterpret_cast<void*>(&map_buffer_range)},
  };
  for (const Entry& e : kEntries)
    if (std::strcmp(e.name, name) == 0) return e.fn;
  return reinterpret_cast<void*>(&gl_nothing);
}

const char kVertex[] = "void main() { gl_Position = vec4(0.0); }\n";
const char kFragment[] = "out vec4 o;\nvoid main() { o = vec4(1.0); }\n";

// The cache file of the program, as the first build stored it: the one file of the cache folder
// that the build added (the start-up probes keep a file of their own there).
std::string g_path;
std::vector<uint8_t> g_stored;

int list_file(const char* name, void* out) {
  if (name[0] != '.') static_cast<std::vector<std::string>*>(out)->push_back(name);
  return 0;
}
std::vector<std::string> cache_files() {
  std::vector<std::string> names;
  qz_os_list_dir(qzgl_progcache_dir(), list_file, &names);
  return names;
}

bool set_up() {
  setenv("TARVIX_DATA", fuzz::fresh_folder("data").c_str(), 1);
  qzgl_gl_set_loader(loader);
  if (qzgl_gl_load() != 0) abort();
  char folder[1024];
  if (!qzgl_cache_folder(folder, sizeof folder)) abort();
  std::vector<std::string> before;
  qz_os_list_dir(folder, list_file, &before);
  if (!qzgl_gl_build_program(kVertex, kFragment, "fuzz") || qzgl_progcache_state() != 1) abort();
  for (const std::string& name : cache_files())
    if (std::find(before.begin(), before.end(), name) == before.end()) g_path = std::string(qzgl_progcache_dir()) + name;
  if (g_path.empty() || !qzgl_read_file(g_path.c_str(), g_stored) || g_stored.size() < 48) abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = set_up();
  (void)ready;
  if (size < 1 || size > (1u << 20)) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  if ((data[0] & 1) && file.size() >= 32) std::memcpy(&file[16], &g_stored[16], 16);
  if ((data[0] & 2) && file.size() >= 48) {
    qzgl_le::put32(&file[12], static_cast<uint32_t>(file.size() - 48));
    qzgl_le::put64(&file[32], qzgl_fnv1a64(&file[48], file.size() - 48));
  }
  g_refuse_binary = data[0] & 4;
  g_from_binary = false;
  if (qzgl_write_replace(g_path.c_str(), file.data(), file.size()) != 0) abort();
  if (!qzgl_gl_build_program(kVertex, kFragment, "fuzz")) abort();  // from the file or from source
  return 0;
}
