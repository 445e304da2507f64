// A spy table of GL entry points: every entry of the renderer's table logs its name and its
// arguments widened to 64-bit words; the name generators hand out fresh names, integer queries
// and errors answer from tables the test sets, and texture uploads copy the bytes it asks for.
#pragma once
#include <GL/glcorearb.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace gl_spy {

struct Call {
  std::string name;  // the entry's name without "gl"
  std::vector<uint64_t> a;
  std::vector<uint8_t> bytes;  // copied data of uploads
};

extern std::mutex mutex;
extern std::vector<Call> calls;
extern std::map<GLenum, GLint> integers;  // what glGetIntegerv answers
extern GLenum error;                      // what the next glGetError answers
extern GLuint next_name;
extern size_t copy;  // bytes the upload spies copy from their data pointer

template <class T>
uint64_t word(T v) {
  if constexpr (std::is_pointer_v<T>) return uint64_t(reinterpret_cast<uintptr_t>(v));
  else if constexpr (std::is_floating_point_v<T>) {
    const float f = float(v);
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
  } else if constexpr (std::is_signed_v<T>) return uint64_t(int64_t(v));
  else return uint64_t(v);
}

void log_call(const char* name, std::vector<uint64_t> a, const void* data = nullptr, size_t n = 0);
// Puts the spies into every entry of the renderer's GL table (the table is loaded again from the
// context to undo it).
void install();
// The calls logged so far, and forgets them.
std::vector<Call> take();
std::vector<std::string> names(const std::vector<Call>& calls);

}  // namespace gl_spy
