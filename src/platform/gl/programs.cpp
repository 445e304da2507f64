// Shader programs and the on-disk program cache; also the present's sRGB-decoding draw, which is
// the one program this part builds for itself.
#include "platform/gl/programs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/diag/diag.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/probes.h"
#include "platform/gl/renderer_services.h"
#include "platform/os/files.h"
#include "platform/sdl/sdl.h"

namespace {

// Assembles each shader stage from a version header, driver switches, helper GLSL and the caller's
// text, links the stages, and keeps the linked binary on disk. A build first settles whether the
// cache may be used, then hashes the very piece lists the compiler would get, tries the file named
// after that hash, and compiles and stores only when this yields nothing. Extra pieces reach the
// assembly through file-level pointers that are set just around one build, so builds must not
// overlap. The decoding draw at the end gets its program by the same route and keeps it until it
// is reset.
const char kGlslHeaderGl[] = "#version 330 core\n";
// ES fragment shaders have no default float precision, so without these lines a plain float
// declaration would not compile there.
const char kGlslHeaderEs[] =
    "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";
const char kGlslTieBias[] = "#define QZ_TIE_BIAS 1\n";
// Drops the fraction of an 8-bit level and then sits 0.375 below the level, so that rounding to
// nearest on output lands on it: 127.5 becomes 127, then 126.625, which rounds to 127. The added
// 1/512 keeps a level that came out slightly low from falling to the one below.
const char kGlslRoundBias[] =
    "#define QZ_ROUND_BIAS 1\nvec3 qzGsTruncate(vec3 c) { return max(floor(c * 255.0 + 1.0 / 512.0) - 0.375, 0.0) / "
    "255.0; }\n";
const char kGlslGsAlpha[] =
    "float qzGsAlpha(float a) { float t = a * 128.0, n = floor(t + 0.5); return abs(t - n) < 1.0 / 256.0 ? n : t; }\n";
// texelFetch ignores the sampler's wrap and filter settings, so both are done by hand. Bits 0-1 of
// the mode address x, bits 2-3 address y, and bit 4 asks for a four-texel blend in which each
// texel is wrapped by itself. With n = 4, index -1 becomes 3 in mode 0, mirrors to 0 in mode 1 (7,
// then 8 - 1 - 7), clamps to 0 in mode 2 and reads as zero in mode 3.
const char kGlslBorder[] =
    "int qzMod(int i, int n) { return i - n * int(floor(float(i) / float(n))); }\n"
    "int qzWrap(int i, int n, int mode, out bool zero) {\n"
    "    zero = false;\n"
    "    if (mode == 3) { zero = i < 0 || i > n - 1; return clamp(i, 0, n - 1); }\n"
    "    if (mode == 2) return clamp(i, 0, n - 1);\n"
    "    if (mode == 1) { int m = qzMod(i, 2 * n); return m < n ? m : 2 * n - 1 - m; }\n"
    "    return qzMod(i, n);\n"
    "}\n"
    "vec4 qzTexel(sampler2D s, ivec2 t, ivec2 n, ivec2 modes) {\n"
    "    bool zu, zv;\n"
    "    int x = qzWrap(t.x, n.x, modes.x, zu);\n"
    "    int y = qzWrap(t.y, n.y, modes.y, zv);\n"
    "    if (zu || zv) return vec4(0.0);\n"
    "    return texelFetch(s, ivec2(x, y), 0);\n"
    "}\n"
    "vec4 qzSampleImage(sampler2D s, vec2 uv, int mode, ivec2 n) {\n"
    "    ivec2 modes = ivec2(mode & 3, (mode >> 2) & 3);\n"
    "    vec2 p = uv * vec2(n);\n"
    "    if ((mode & 16) == 0) return qzTexel(s, ivec2(floor(p)), n, modes);\n"
    "    p -= 0.5;\n"
    "    vec2 f = fract(p);\n"
    "    ivec2 i = ivec2(floor(p));\n"
    "    vec4 a = mix(qzTexel(s, i, n, modes), qzTexel(s, i + ivec2(1, 0), n, modes), f.x);\n"
    "    vec4 b = mix(qzTexel(s, i + ivec2(0, 1), n, modes), qzTexel(s, i + ivec2(1, 1), n, modes), f.x);\n"
    "    return mix(a, b, f.y);\n"
    "}\n"
    "vec4 qzSampleBorder(sampler2D s, vec2 uv, int mode) { return qzSampleImage(s, uv, mode, textureSize(s, 0)); }\n";

// Also the size of the arrays handed to stage_pieces. A fragment stage with both switches on uses
// five entries before the extras and one for the text, which leaves room for ten extras.
constexpr int kMaxPieces = 16;

// Borrowed from the caller of qzgl_gl_build_program_vdefs for the length of one build, and null
// with a count of 0 at other times.
const char* const* sStageVertexPieces = nullptr;
int sStageVertexPieceCount = 0;
const char* const* sStagePieces = nullptr;
int sStagePieceCount = 0;

// The folder and prefix below are filled before this becomes 1, so a build may use them only in
// that state.
int sProgCache = -1;
char sProgDir[600] = "";
char sProgPrefix[9] = "";

constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr uint64_t kLane2Start = 0x6a09e667f3bcc909ull;
constexpr uint64_t kLane2Mix = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kStageMultiplier = 0xff51afd7ed558ccdull;
constexpr uint8_t kStageSeparator = 0x5A;

// Takes the running hash, so chained calls give the same result as one call over the joined bytes.
// An empty range returns h unchanged, and the multiplication wraps modulo 2^64.
uint64_t fnv_bytes(uint64_t h, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= kFnvPrime;
  }
  return h;
}

// The pieces of one stage, exactly as they are compiled.
int stage_pieces(uint32_t stage, const char* text, const char** out) {
  int n = 0;
  // The version line has to come before everything else in the source, so the header is always
  // piece 0.
  out[n++] = qzgl_gl_is_es() ? kGlslHeaderEs : kGlslHeaderGl;
  if (qzgl_gl_tie_bias()) out[n++] = kGlslTieBias;
  const char* const* extra = nullptr;
  int extra_count = 0;
  if (stage == GL_FRAGMENT_SHADER) {
    if (qzgl_gl_round_bias()) out[n++] = kGlslRoundBias;
    out[n++] = kGlslGsAlpha;
    out[n++] = kGlslBorder;
    extra = sStagePieces;
    extra_count = sStagePieceCount;
  } else {
    extra = sStageVertexPieces;
    extra_count = sStageVertexPieceCount;
  }
  // The caller's text always goes last; extra pieces that do not fit are left out.
  for (int i = 0; i < extra_count && n < kMaxPieces - 1; ++i)
    if (extra[i]) out[n++] = extra[i];
  // The loop stops at 15 entries, so this slot is still in range when the list is full.
  out[n++] = text;
  return n;
}

// Writes exactly 16 digits, high digit first with leading zeros, and no terminator; callers add
// their own.
void hex16(uint64_t v, char* out) {
  for (int i = 15; i >= 0; --i) {
    out[i] = "0123456789abcdef"[v & 15];
    v >>= 4;
  }
}

// The folder string must end in a slash, because entry names are appended to it directly. When all
// is set, files with the matching prefix are deleted too.
struct PruneState {
  const char* dir;
  const char* prefix;
  int kept;
  bool all;
};

int prune_entry(const char* name, void* user) {
  PruneState* s = static_cast<PruneState*>(user);
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
  // Only the first eight characters are compared, which is the driver's part of a cache file name.
  // Entries of other drivers go at once, and matching ones are counted.
  const bool ours = strncmp(name, s->prefix, 8) == 0;
  if (ours && !s->all) {
    ++s->kept;
    return 0;
  }
  const std::string path = std::string(s->dir) + name;
  qz_os_remove_utf8(path.c_str());
  return 0;
}

void decide_cache() {
  if (sProgCache >= 0) return;
  // Set to off first, so that each early return below leaves a settled answer and the checks are
  // not repeated at every build.
  sProgCache = 0;
  sProgDir[0] = 0;
  const char* env = getenv("QZPC_PROGCACHE");
  // Only the first character counts: "0" turns the cache off, while an unset variable leaves it
  // allowed.
  if (env && env[0] == '0') return;
  if (!qzgl_gl_has_program_binary() || !(qzgl_gl_caps() & kQzglCapProgramBinary)) return;
  GLint formats = 0;
  // A driver can offer the binary calls and still report no formats, in which case nothing could
  // be stored.
  qzgl_glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  if (formats < 1) return;
  if (!qzgl_cache_folder(sProgDir, sizeof sProgDir)) {
    sProgDir[0] = 0;
    return;
  }
  qzgl_driver_prefix(qzgl_gl_driver_id(), sProgPrefix);
  PruneState s = {sProgDir, sProgPrefix, 0, false};
  qz_os_list_dir(sProgDir, prune_entry, &s);
  // Up to 96 files of this driver are kept. The 97th makes the next decision empty the folder in a
  // second pass, so growth is bounded without tracking the age of files.
  if (s.kept > 96) {
    s.all = true;
    qz_os_list_dir(sProgDir, prune_entry, &s);
    qzgl_driver_prefix(qzgl_gl_driver_id(), sProgPrefix);
  }
  sProgCache = 1;
}

using qzgl_le::get32;
using qzgl_le::get64;
using qzgl_le::put32;
using qzgl_le::put64;

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Returns a linked program owned by the caller, or 0 to have it built from source. The file is a
// 48-byte header followed by the binary: tag at 0, layout number at 4, binary format at 8, length
// at 12, key lanes at 16 and 24, checksum at 32, zero at 40.
GLuint try_cached(const std::string& path, const QzglKey& key, const char* name,
                  std::chrono::steady_clock::time_point t0) {
  std::vector<uint8_t> file;
  if (!qzgl_read_file(path.c_str(), file)) return 0;
  // The size is tested first, so the header reads that follow stay inside the buffer.
  bool good = file.size() >= 48 && memcmp(file.data(), "QZPB", 4) == 0 && get32(&file[4]) == 1;
  uint32_t length = 0;
  if (good) {
    length = get32(&file[12]);
    // The length must match the file exactly (a file of 1048 bytes must say 1000), which catches
    // truncation and keeps the checksum in bounds. Both full lanes are compared as well, so the
    // file name alone is not relied on.
    good = length != 0 && length == file.size() - 48 && get64(&file[16]) == key.lane1 &&
           get64(&file[24]) == key.lane2 && get64(&file[32]) == qzgl_fnv1a64(&file[48], length);
  }
  if (good) {
    const GLuint program = qzgl_glCreateProgram();
    qzgl_glProgramBinary(program, get32(&file[8]), &file[48], GLsizei(length));
    GLint linked = 0;
    // A driver may refuse a binary it once produced, for instance after an update. That shows up
    // as a failed link status.
    qzgl_glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) {
      fprintf(stderr, "qzgl: %s program loaded from the binary cache in %.1f ms\n", name, ms_since(t0));
      return program;
    }
    qzgl_glDeleteProgram(program);
  }
  // Reached for a bad header and for a refused binary alike, so the same file is not tried again
  // at the next start.
  qz_os_remove_utf8(path.c_str());
  return 0;
}

void store_binary(GLuint program, const std::string& path, const QzglKey& key) {
  GLint length = 0;
  qzgl_glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  // A length of zero means the driver has no binary to give, and anything above 16 MiB is not
  // cached.
  if (length < 1 || length > 16 * 1024 * 1024) return;
  std::vector<uint8_t> file(48 + size_t(length));
  GLsizei got = 0;
  GLenum format = 0;
  qzgl_glGetProgramBinary(program, length, &got, &format, &file[48]);
  if (got < 1 || got > length) return;
  // The driver may write less than it announced. The file is cut to the real size, because
  // try_cached demands that the stored length equal the file size minus 48.
  file.resize(48 + size_t(got));
  memcpy(&file[0], "QZPB", 4);
  put32(&file[4], 1);
  put32(&file[8], format);
  put32(&file[12], uint32_t(got));
  put64(&file[16], key.lane1);
  put64(&file[24], key.lane2);
  put64(&file[32], qzgl_fnv1a64(&file[48], size_t(got)));
  put64(&file[40], 0);
  // The result is ignored: a failed write only means that the program is compiled again next time.
  qzgl_write_replace(path.c_str(), file.data(), file.size());
}

}  // namespace

uint64_t qzgl_fnv1a64(const void* data, size_t size) { return fnv_bytes(kFnvBasis, data, size); }

// The output is cleared only once the file is open. After a read error it may hold part of the
// file, so its content counts only when this returns true.
bool qzgl_read_file(const char* path, std::vector<uint8_t>& out) {
  // Mend: a pipe, a terminal or a device under a cache file's name is no cache file: its open or its
  // read would wait for good.
  FILE* f = qz_os_fopen_regular_rb(path);
  if (!f) return false;
  out.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  // fread returns 0 both at the end of the file and on an error, and only ferror tells them apart.
  const bool ok = !ferror(f);
  fclose(f);
  return ok;
}

// Must run before the first item, since the lanes have no starting value of their own.
void QzglKey::begin() {
  lane1 = kFnvBasis;
  lane2 = kLane2Start;
}

// Hashing the length first keeps item borders in the key: "ab" then "c" differs from "a" then
// "bc", though the joined bytes are the same. Lane 2 is also mixed before each item, so the lanes
// follow different paths over the same input.
void QzglKey::item(const void* data, size_t size) {
  uint8_t len[8];
  const uint64_t n = size;
  memcpy(len, &n, 8);
  lane1 = fnv_bytes(fnv_bytes(lane1, len, 8), data, size);
  lane2 ^= kLane2Mix;
  lane2 = fnv_bytes(fnv_bytes(lane2, len, 8), data, size);
}

// Marks the border between stages, so moving a piece from the end of the vertex list to the start
// of the fragment list changes the key.
void QzglKey::next_stage() {
  lane1 = (lane1 ^ kStageSeparator) * kStageMultiplier;
  lane2 = (lane2 ^ kStageSeparator) * kStageMultiplier;
}

int qzgl_cache_folder(char* out, size_t size) {
  std::string dir;
  const char* data = getenv("TARVIX_DATA");
  // An empty variable is treated like an unset one.
  if (data && *data) {
    dir = data;
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    dir += "cache/";
  } else {
    char* pref = qz_sdl_pref_path("Vantrel", "DuskmereVell");
    if (!pref) return 0;
    dir = pref;
    free(pref);
  }
  dir += "shadercache/";
  // Equality is refused too, because the terminator needs a byte: a 600-byte buffer takes at most
  // 599 characters.
  if (dir.size() >= size) return 0;
  // Every level of the folder, so that a fresh data folder works.
  for (size_t i = 1; i < dir.size(); ++i)
    if (dir[i] == '/') qz_os_mkdir(dir.substr(0, i).c_str());
  // The mkdir results are not looked at, so this test decides whether the folder is there. The
  // trailing slash is cut off because on POSIX systems a path ending in one would follow a
  // symbolic link.
  if (!qz_os_is_dir_nofollow(dir.substr(0, dir.size() - 1).c_str())) return 0;
  snprintf(out, size, "%s", dir.c_str());
  return 1;
}

void qzgl_driver_prefix(const char* driver_id, char out[9]) {
  QzglKey k;
  k.begin();
  k.item(driver_id, strlen(driver_id));
  char hex[16];
  hex16(k.lane1, hex);
  // Takes the top 32 bits of the lane. hex has no terminator, so one is added by hand.
  memcpy(out, hex, 8);
  out[8] = 0;
}

int qzgl_write_replace(const char* path, const void* data, size_t size) {
  // The temporary file lies beside its target, so the rename stays on one file system and a reader
  // sees the old content or the new, not half of it.
  const std::string tmp = std::string(path) + ".tmp";
  FILE* f = qz_os_fopen_fresh_wb(tmp.c_str());  // Mend: a pipe left under the name waited for a reader
  if (!f) return -1;
  const bool wrote = fwrite(data, 1, size, f) == size;
  // Buffered data may reach the disk only at the close, so a full disk can show up here first. The
  // close runs whether or not the write succeeded.
  const bool closed = fclose(f) == 0;
  if (!wrote || !closed || qz_os_replace_file(tmp.c_str(), path) != 0) {
    qz_os_remove_utf8(tmp.c_str());
    return -1;
  }
  return 0;
}

void qzgl_progcache_undecided() { sProgCache = -1; }
int qzgl_progcache_state() { return sProgCache; }
const char* qzgl_progcache_dir() { return sProgDir; }
const char* qzgl_progcache_prefix() { return sProgPrefix; }

uint32_t qzgl_gl_compile_shader(uint32_t stage, const char* text, const char* name) {
  const GLuint shader = qzgl_glCreateShader(stage);
  if (!shader) return 0;
  const char* pieces[kMaxPieces];
  const int n = stage_pieces(stage, text, pieces);
  // With null for the lengths, GL reads each piece up to its terminating zero.
  qzgl_glShaderSource(shader, n, pieces, nullptr);
  qzgl_glCompileShader(shader);
  GLint ok = 0;
  qzgl_glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  char log[1025] = "";
  GLsizei len = 0;
  qzgl_glGetShaderInfoLog(shader, sizeof log, &len, log);
  // Ends the log at the reported length, held inside the buffer: 200 ends at index 200, 2000 at
  // 1024, and 0 gives an empty string.
  log[len > 0 && len < 1025 ? len : (len >= 1025 ? 1024 : 0)] = 0;
  fprintf(stderr, "qzgl: %s shader compile failed: %s\n", name, qzdiag_escaped(log).c_str());
  qzgl_glDeleteShader(shader);
  return 0;
}

uint32_t qzgl_gl_build_program(const char* vertex, const char* fragment, const char* name) {
  const auto t0 = std::chrono::steady_clock::now();
  decide_cache();
  const bool cache = sProgCache == 1;
  std::string path;
  QzglKey key = {};
  if (cache) {
    key.begin();
    const char* id = qzgl_gl_driver_id();
    key.item(id, strlen(id));
    const char* pieces[kMaxPieces];
    // The key is made from the same lists that qzgl_gl_compile_shader will build, so a changed
    // switch, helper or extra piece leads to another file.
    int n = stage_pieces(GL_VERTEX_SHADER, vertex, pieces);
    for (int i = 0; i < n; ++i) key.item(pieces[i], strlen(pieces[i]));
    key.next_stage();
    n = stage_pieces(GL_FRAGMENT_SHADER, fragment, pieces);
    for (int i = 0; i < n; ++i) key.item(pieces[i], strlen(pieces[i]));
    char hex[33];
    hex16(key.lane1, hex);
    hex16(key.lane2, hex + 16);
    hex[32] = 0;
    path = std::string(sProgDir) + sProgPrefix + "-" + hex + ".bin";
    if (const GLuint p = try_cached(path, key, name, t0)) return p;
  }
  const GLuint vs = qzgl_gl_compile_shader(GL_VERTEX_SHADER, vertex, name);
  if (!vs) return 0;
  const GLuint fs = qzgl_gl_compile_shader(GL_FRAGMENT_SHADER, fragment, name);
  if (!fs) {
    qzgl_glDeleteShader(vs);
    return 0;
  }
  const GLuint program = qzgl_glCreateProgram();
  // The hint has to be set before linking to have an effect on the binary that store_binary
  // fetches.
  if (cache) qzgl_glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  qzgl_glAttachShader(program, vs);
  qzgl_glAttachShader(program, fs);
  qzgl_glLinkProgram(program);
  GLint linked = 0;
  qzgl_glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // GL only marks attached shaders for deletion and frees them together with the program, so this
  // is right whether the link worked or not.
  qzgl_glDeleteShader(vs);
  qzgl_glDeleteShader(fs);
  if (!linked) {
    fprintf(stderr, "qzgl: %s program link failed\n", name);
    qzgl_glDeleteProgram(program);
    return 0;
  }
  if (cache) store_binary(program, path, key);
  fprintf(stderr, "qzgl: %s program built from source in %.1f ms\n", name, ms_since(t0));
  return program;
}

uint32_t qzgl_gl_build_program_vdefs(const char* vertex, const char* fragment, const char* name,
                                     const char* const* vertex_pieces, int vertex_count,
                                     const char* const* fragment_pieces, int fragment_count) {
  sStageVertexPieces = vertex_pieces;
  sStageVertexPieceCount = vertex_count;
  sStagePieces = fragment_pieces;
  sStagePieceCount = fragment_count;
  const uint32_t p = qzgl_gl_build_program(vertex, fragment, name);
  // Cleared after failures as well, otherwise the next plain build would pick up these pieces,
  // possibly through dead pointers.
  sStageVertexPieces = sStagePieces = nullptr;
  sStageVertexPieceCount = sStagePieceCount = 0;
  return p;
}

uint32_t qzgl_gl_build_program_defs(const char* vertex, const char* fragment, const char* name,
                                    const char* const* fragment_pieces, int fragment_count) {
  return qzgl_gl_build_program_vdefs(vertex, fragment, name, nullptr, 0, fragment_pieces, fragment_count);
}

void qzgl_gl_uniform_locations(uint32_t program, int count, const char* const* names, int32_t* out) {
  if (qzgl_rt_active()) {
    qzgl_rt_uniform_locations(program, count, names, out);
    return;
  }
  // GL gives -1 for a name that is not an active uniform, and setting a uniform at -1 does
  // nothing.
  for (int i = 0; i < count; ++i) out[i] = qzgl_glGetUniformLocation(program, names[i]);
}

// ---- The present's decoding draw ----

namespace {

// The six corners of two triangles come from the vertex number, so no vertex buffer is needed.
const char kPresentVertex[] =
    "const vec2 kP[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(-1.0, 1.0), vec2(1.0, "
    "-1.0), vec2(1.0, 1.0));\n"
    "void main() {\n"
    "    gl_Position = vec4(kP[gl_VertexID], 0.0, 1.0);\n"
    "}\n";
// Maps each window pixel back to a source texel: with a 640-wide rectangle at x = 100 and a
// 320-wide source, pixel centre 100.5 gives 0.25, hence texel 0. Filtering works on the encoded
// colours and the sRGB decoding comes last; alpha is passed through. Texel positions are clamped,
// so blending at a border repeats the edge.
const char kPresentFragment[] =
    "uniform sampler2D uSrc;\n"
    "uniform vec2 uSrcSize;\n"
    "uniform vec4 uRect;\n"
    "uniform int uLinear;\n"
    "out vec4 o;\n"
    "vec4 qzSrc(ivec2 t) { return texelFetch(uSrc, clamp(t, ivec2(0), ivec2(uSrcSize) - 1), 0); }\n"
    "vec3 qzLinear(vec3 c) { return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c)); }\n"
    "void main() {\n"
    "    vec2 p = (gl_FragCoord.xy - uRect.xy) / uRect.zw * uSrcSize;\n"
    "    vec4 c;\n"
    "    if (uLinear == 0) {\n"
    "        c = qzSrc(ivec2(floor(p)));\n"
    "    } else {\n"
    "        vec2 q = p - 0.5;\n"
    "        ivec2 i = ivec2(floor(q));\n"
    "        vec2 f = q - floor(q);\n"
    "        c = mix(mix(qzSrc(i), qzSrc(i + ivec2(1, 0)), f.x), mix(qzSrc(i + ivec2(0, 1)), qzSrc(i + ivec2(1, 1)), "
    "f.x), f.y);\n"
    "    }\n"
    "    o = vec4(qzLinear(c.rgb), c.a);\n"
    "}\n";

GLuint sPresentProgram = 0;
GLuint sPresentVao = 0;
bool sPresentFailed = false;
// In the order of the names array in the draw: source, source size, rectangle, filter switch.
GLint sPresentU[4] = {-1, -1, -1, -1};

}  // namespace

// Only drops the names and makes no GL call, so it can run when the old context is gone. Clearing
// the failure flag gives the new context its own attempt.
void qzgl_present_program_reset() {
  sPresentProgram = 0;
  sPresentVao = 0;
  sPresentFailed = false;
}

int qzgl_gl_present_decode_draw(uint32_t texture, int sw, int sh, int x, int y, int w, int h, int scaled) {
  // A failed build is remembered, so it is not compiled again at every present.
  if (sPresentFailed) return 0;
  if (!sPresentProgram) {
    sPresentProgram = qzgl_gl_build_program(kPresentVertex, kPresentFragment, "present decode");
    if (!sPresentProgram) {
      sPresentFailed = true;
      return 0;
    }
    const char* names[4] = {"uSrc", "uSrcSize", "uRect", "uLinear"};
    qzgl_gl_uniform_locations(sPresentProgram, 4, names, sPresentU);
    // The core profile refuses to draw without a bound vertex array, even when no attributes are
    // read.
    qzgl_glGenVertexArrays(1, &sPresentVao);
  }
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The viewport and uRect must describe the same rectangle, since the shader subtracts the
  // rectangle's origin from window coordinates.
  qzgl_glViewport(x, y, w, h);
  qzgl_glUseProgram(sPresentProgram);
  qzgl_glBindVertexArray(sPresentVao);
  qzgl_glActiveTexture(GL_TEXTURE0);
  qzgl_glBindTexture(GL_TEXTURE_2D, texture);
  // A sampler uniform takes the texture unit's number, not the texture's name.
  qzgl_glUniform1i(sPresentU[0], 0);
  qzgl_glUniform2f(sPresentU[1], float(sw), float(sh));
  qzgl_glUniform4f(sPresentU[2], float(x), float(y), float(w), float(h));
  qzgl_glUniform1i(sPresentU[3], scaled ? 1 : 0);
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 6);
  return 1;
}
