// Shader programs of the renderer: each stage assembled from the API's version header, the
// probes' rounding switches, the GS arithmetic and texture-addressing helpers and the caller's
// text; linked programs kept in an on-disk binary cache keyed by the driver and the exact source.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Returns the GL shader name, or 0 after printing the compile log.
uint32_t qzgl_gl_compile_shader(uint32_t stage, const char* text, const char* name);
// Returns the linked GL program, or 0.
uint32_t qzgl_gl_build_program(const char* vertex, const char* fragment, const char* name);
uint32_t qzgl_gl_build_program_defs(const char* vertex, const char* fragment, const char* name,
                                    const char* const* fragment_pieces, int fragment_count);
uint32_t qzgl_gl_build_program_vdefs(const char* vertex, const char* fragment, const char* name,
                                     const char* const* vertex_pieces, int vertex_count,
                                     const char* const* fragment_pieces, int fragment_count);
void qzgl_gl_uniform_locations(uint32_t program, int count, const char* const* names, int32_t* out);
// The cache is decided again at the next build (after every GL load).
void qzgl_progcache_undecided();
// -1 undecided, 0 off, 1 on.
int qzgl_progcache_state();
// The cache folder (with its trailing "/"), empty when there is none; the driver prefix.
const char* qzgl_progcache_dir();
const char* qzgl_progcache_prefix();

// The two-lane key of the program and probe caches: FNV-1a 64 for lane 1, a second start value
// and a mixing constant for lane 2; each item hashed as its length (8 bytes) then its bytes.
struct QzglKey {
  uint64_t lane1, lane2;
  void begin();
  void item(const void* data, size_t size);
  void next_stage();
};
// The cache folder: TARVIX_DATA + "cache/shadercache/", else the preference folder +
// "shadercache/"; created. 0 when there is none.
int qzgl_cache_folder(char* out, size_t size);
// The 8 hexadecimal digits of the driver identity's lane 1.
void qzgl_driver_prefix(const char* driver_id, char out[9]);
// FNV-1a 64 over bytes.
uint64_t qzgl_fnv1a64(const void* data, size_t size);
// Writes "<path>.tmp" and renames it over the path; the temporary file is deleted on failure.
int qzgl_write_replace(const char* path, const void* data, size_t size);
// The present's decoding draw (inside a pass): 1 when it drew, 0 when the program cannot be built.
int qzgl_gl_present_decode_draw(uint32_t texture, int sw, int sh, int x, int y, int w, int h, int scaled);
// Forgets the present program (a new context).
void qzgl_present_program_reset();
// Reads a whole file; false when it cannot be opened or read.
bool qzgl_read_file(const char* path, std::vector<uint8_t>& out);
// Little-endian fields of the cache files.
namespace qzgl_le {
inline void put32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
inline void put64(uint8_t* p, uint64_t v) { memcpy(p, &v, 8); }
inline uint32_t get32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline uint64_t get64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}
}  // namespace qzgl_le
