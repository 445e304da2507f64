// The atomic shader programs (129 variants for each of five skin buckets) and the 24-vector
// uniform array every atomic draw fills: the variant is picked from the array's contents, the
// program switched only when the key changes, the array uploaded only when it changed.
#include <cstdlib>
#include <cstring>

#include "platform/gl/atomic.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/programs.h"
#include "platform/gl/texture_bind.h"

// CPU image of the shader's uD array, kept from draw to draw. The fourth components often hold
// switches unrelated to their vector, such as the fog flag beside the fog colour, so a writer
// should touch just the components it owns.
float sD[24][4];
// Chooses the block of program keys for the palette size; 0 means no skinning.
int sSkinBucket = 0;

namespace {

// The copy holds the values last sent to this program. Uniforms belong to a program object, so one
// shared copy would miss uploads after a switch.
struct QzglAtomicProgram {
  uint32_t program;
  int32_t loc_d;
  int uploaded;
  float copy[24][4];
};

QzglAtomicProgram sPrograms[kQzglAtomicPrograms];
int sProgramKey = -1;
uint32_t sProgram = 0;
int sVariantsSwitch = -1;
// Set once a skinned program cannot be selected and not cleared again here.
int sSkinProgramFailed = 0;

const char kAtomicVertexSource[] =
    "layout(location = 0) in vec3 aPos;\n"
    "layout(location = 1) in vec3 aNrm;\n"
    "layout(location = 2) in vec2 aUv;\n"
    "layout(location = 3) in vec4 aCol;\n"
    "layout(location = 4) in vec2 aUv2;\n"
    "uniform vec4 uD[24];\n"
    "out vec4 vCol;\n"  // colour x clip w: interpolated affinely, as the console does
    "out vec2 vUv;\n"
    "out vec3 vNrm;\n"
    "out float vFogZ;\n"
    "out float vFog;\n"  // fog factor x clip w
    "#ifndef QZ_SKIN_APPLY\n"
    "#define QZ_SKIN_APPLY\n"
    "#endif\n"
    "void main() {\n"
    "    vec3 p = aPos;\n"
    "    vec3 n = aNrm;\n"
    "    QZ_SKIN_APPLY\n"
    "    gl_Position = mat4(uD[0], uD[1], uD[2], uD[3]) * vec4(p, 1.0);\n"
    "    float w = gl_Position.w;\n"
    "    vFogZ = w;\n"
    "    vFog = clamp((uD[19].y - w) / max(uD[19].y - uD[19].x, 0.001), 0.0, 1.0) * w;\n"
    "    vNrm = mat3(uD[4].xyz, uD[5].xyz, uD[6].xyz) * n;\n"
    "    vec2 src = uD[19].w != 0.0 ? aUv2 : aUv;\n"
    "    vec2 uv = (mat3(uD[20].xyz, uD[21].xyz, uD[22].xyz) * vec3(src, 1.0)).xy;\n"
    "    if (uD[10].x > 1.0) uv = aUv * uD[10].x + uD[10].yz;\n"
    "    if (uD[23].x != 0.0) uv = vec2(0.5 + 0.5 * vNrm.x, 0.5 - 0.5 * vNrm.y);\n"
    "    vUv = uv;\n"
    "    vec4 c = aCol;\n"
    "    if (uD[10].w != 0.0) {\n"
    "        vec3 wn = normalize(mat3(uD[7].xyz, uD[8].xyz, uD[9].xyz) * n);\n"
    "        vec3 light = uD[11].xyz + uD[14].xyz * max(-dot(wn, uD[12].xyz), 0.0) +\n"
    "                     uD[15].xyz * max(-dot(wn, uD[13].xyz), 0.0);\n"
    "        c.rgb = min(c.rgb + light, vec3(1.0));\n"
    "    }\n"
    "    vCol = c * w;\n"
    "}\n";

// Dividing by vFogZ undoes the multiplication by w, and colour is then cut to steps of 1/128.
// Destination alpha mode 2 keeps pixels whose stored alpha is set, other active modes keep those
// where it is clear. A non-zero uD[19].z inverts the alpha test. The A_ names are constants in a
// fixed variant and uniform tests under A_RUNTIME, so both must express the same conditions.
const char kAtomicFragmentSource[] =
    "in vec4 vCol;\n"
    "in vec2 vUv;\n"
    "in vec3 vNrm;\n"
    "in float vFogZ;\n"
    "in float vFog;\n"
    "uniform vec4 uD[24];\n"
    "uniform sampler2D uTex;\n"
    "uniform sampler2D uDest;\n"
    "out vec4 oColour;\n"
    "#ifdef A_RUNTIME\n"
    "#define A_DATE (int(uD[14].w) != 0)\n"
    "#define A_MODELUV (uD[10].x > 1.0)\n"
    "#define A_TEX (int(uD[11].w) != 0)\n"
    "#define A_BORDER (int(uD[12].w) != 0)\n"
    "#define A_ALPHA (int(uD[15].w) != 0)\n"
    "#define A_LIT (int(uD[13].w) != 0)\n"
    "#define A_FOG (int(uD[17].w) != 0)\n"
    "#endif\n"
    "void main() {\n"
    "    if (A_DATE) {\n"
    "        bool set = texelFetch(uDest, ivec2(gl_FragCoord.xy), 0).a >= 254.5 / 255.0;\n"
    "        if (set != (int(uD[14].w) == 2)) discard;\n"
    "    }\n"
    "    if (A_MODELUV) {\n"
    "        if (vUv.x < 0.0 || vUv.x > 1.0 || vUv.y < 0.0 || vUv.y > 1.0) discard;\n"
    "    }\n"
    "    vec4 c = (vCol / vFogZ) * uD[16];\n"
    "    if (uD[23].x != 0.0) c = vec4(vec3(uD[23].y), 1.0);\n"
    "    c.rgb = floor(c.rgb * 128.0 + 1.0 / 64.0) / 128.0;\n"
    "    if (A_TEX) {\n"
    "        int m = int(uD[12].w);\n"
    "        if (A_MODELUV && (m & 32) == 0) {\n"
    "            vec2 h = 0.5 / vec2(textureSize(uTex, 0));\n"
    "            c *= texture(uTex, clamp(vUv, h, vec2(1.0) - h));\n"
    "        } else if (A_BORDER) {\n"
    "            ivec2 n = uD[20].w > 0.0 ? ivec2(uD[20].w, uD[21].w) : textureSize(uTex, 0);\n"
    "            c *= qzSampleImage(uTex, vUv, A_MODELUV ? (m & 48) | 10 : m, n);\n"
    "        } else {\n"
    "            c *= texture(uTex, vUv);\n"
    "        }\n"
    "    }\n"
    "    if (A_ALPHA) {\n"
    "        float t = qzGsAlpha(c.a);\n"
    "        float ref = uD[18].w;\n"
    "        int f = int(uD[15].w);\n"
    "        bool pass = f == 2 ? t < ref : f == 3 ? t <= ref : f == 4 ? t == ref : f == 5 ? t >= ref :\n"
    "                    f == 6 ? t > ref : f == 7 ? t != ref : f == 8 ? false : true;\n"
    "        if (pass == (uD[19].z != 0.0)) discard;\n"
    "    }\n"
    "    if (A_LIT) c.rgb *= 0.35 + 0.65 * max(dot(normalize(vNrm), uD[18].xyz), 0.0);\n"
    "    if (A_FOG) {\n"
    "        vec3 c8 = floor(clamp(c.rgb, 0.0, 1.0) * 255.0 + 1.0 / 512.0);\n"
    "        float f8 = floor(clamp(vFog / vFogZ, 0.0, 1.0) * 255.0 + 0.5);\n"
    "        vec3 fc8 = floor(uD[17].rgb * 255.0 + 0.5);\n"
    "        c.rgb = (fc8 + floor((c8 - fc8) * f8 / 256.0) + 1.0 / 128.0) / 255.0;\n"
    "    }\n"
    "#ifdef QZ_ROUND_BIAS\n"
    "    c.rgb = qzGsTruncate(c.rgb);\n"
    "#endif\n"
    "    oColour = c;\n"
    "}\n";

// The skinning piece of a bucket: the palette block and the blend of up to four bones.
#define QZ_SKIN_PIECE(N)                                                                                   \
  "layout(location = 5) in vec4 aBone;\n"                                                                  \
  "layout(location = 6) in vec4 aWeight;\n"                                                                \
  "layout(std140) uniform QZBones { vec4 uBone[4 * " #N "]; };\n"                                          \
  "void qzSkin(inout vec3 p, inout vec3 n, vec4 w, vec4 b, int usable) {\n"                                \
  "    vec3 sp = vec3(0.0), sn = vec3(0.0);\n"                                                             \
  "    float sum = 0.0;\n"                                                                                 \
  "    for (int k = 0; k < 4; ++k) {\n"                                                                    \
  "        int i = int(b[k] + 0.5);\n"                                                                     \
  "        if (w[k] == 0.0 || i >= usable) continue;\n"                                                    \
  "        vec3 r0 = uBone[4 * i].xyz, r1 = uBone[4 * i + 1].xyz, r2 = uBone[4 * i + 2].xyz;\n"            \
  "        sp += w[k] * (p.x * r0 + p.y * r1 + p.z * r2 + uBone[4 * i + 3].xyz);\n"                        \
  "        sn += w[k] * (n.x * r0 + n.y * r1 + n.z * r2);\n"                                               \
  "        sum += w[k];\n"                                                                                 \
  "    }\n"                                                                                                \
  "    if (sum > 0.0) { p = sp / sum; n = sn / sum; }\n"                                                   \
  "}\n"                                                                                                    \
  "#define QZ_SKIN_APPLY qzSkin(p, n, aWeight, aBone, int(uD[23].w + 0.5));\n"

const char* const kAtomicSkinPiece[kQzglSkinBuckets] = {nullptr, QZ_SKIN_PIECE(32), QZ_SKIN_PIECE(64),
                                                         QZ_SKIN_PIECE(128), QZ_SKIN_PIECE(256)};

// One line per variant bit, false then true.
const char* const kDefine[7][2] = {
    {"#define A_DATE false\n", "#define A_DATE true\n"},
    {"#define A_MODELUV false\n", "#define A_MODELUV true\n"},
    {"#define A_TEX false\n", "#define A_TEX true\n"},
    {"#define A_BORDER false\n", "#define A_BORDER true\n"},
    {"#define A_ALPHA false\n", "#define A_ALPHA true\n"},
    {"#define A_LIT false\n", "#define A_LIT true\n"},
    {"#define A_FOG false\n", "#define A_FOG true\n"},
};

// Truncates as the shader's int() does, so that 0.5 counts as off in both places.
int truthy(float f) { return int(f) != 0; }

}  // namespace

int qzgl_atomic_variants_on() {
  if (sVariantsSwitch < 0) sVariantsSwitch = qzgl_gl_feature("QZPC_ATOMIC_VARIANTS");
  return sVariantsSwitch;
}

// Makes the program of a key current, building it at first use. Returns 0 for a key out of range
// or a failed build, leaving the selected key as it was; a failed build is tried again on the next
// call.
int program_select(int key) {
  if (key < 0 || key >= kQzglAtomicPrograms) return 0;
  QzglAtomicProgram& p = sPrograms[key];
  if (!p.program) {
    // With 129 variants per bucket, key 300 is bucket 2, variant 42, whose bits 2, 8 and 32 mean
    // panel UVs, border and viewer light.
    const int variant = key % kQzglAtomicVariants, bucket = key / kQzglAtomicVariants;
    const char* defs[7];
    int ndefs = 0;
    // Variant 128 lies outside the seven-bit range and decides the conditions from uniforms at run
    // time.
    if (variant == 128) {
      defs[ndefs++] = "#define A_RUNTIME 1\n";
    } else {
      for (int bit = 0; bit < 7; ++bit) defs[ndefs++] = kDefine[bit][(variant >> bit) & 1];
    }
    const char* vpieces[1] = {kAtomicSkinPiece[bucket]};
    p.program = qzgl_gl_build_program_vdefs(kAtomicVertexSource, kAtomicFragmentSource,
                                            bucket ? "atomic skin" : "atomic", vpieces, bucket ? 1 : 0, defs,
                                            ndefs);
    if (!p.program) return 0;
    const char* names[3] = {"uD[0]", "uTex", "uDest"};
    int32_t loc[3];
    qzgl_gl_uniform_locations(p.program, 3, names, loc);
    p.loc_d = loc[0];
    // A new program has received none of the array yet, so the next flush has to upload even if
    // the contents did not change.
    p.uploaded = 0;
    // glUniform acts on the current program, so it must be in use before the samplers are set.
    // They stay with the program: unit 0 for the texture, unit 1 for the destination copy.
    qzgl_glUseProgram(p.program);
    qzgl_glUniform1i(loc[1], 0);
    qzgl_glUniform1i(loc[2], 1);
  }
  sProgramKey = key;
  sProgram = p.program;
  qzgl_glUseProgram(p.program);
  return 1;
}

int qzgl_atomic_variant() {
  if (!qzgl_atomic_variants_on()) return 128;
  // Bit order must match the rows of kDefine, since program_select turns bit n into row n. A draw
  // that is just textured and fogged gives 4 + 64 = 68. With variants switched off, the run-time
  // variant serves all draws.
  return (truthy(d_date()) ? 1 : 0) | (sD[kDModelUv][0] > 1.0f ? 2 : 0) | (truthy(d_textured()) ? 4 : 0) |
         (truthy(d_border()) ? 8 : 0) | (truthy(d_alpha_func()) ? 16 : 0) | (truthy(d_lit()) ? 32 : 0) |
         (truthy(d_fog_on()) ? 64 : 0);
}

void d_sampling(bool textured) {
  int32_t w = 0, h = 0;
  // A size of 0 tells the shader to ask the texture itself for its dimensions; it is also written
  // for untextured draws so that no earlier size lingers.
  if (!textured || !qzgl_texture_image_size(&w, &h)) w = h = 0;
  d_border() = textured ? float(qzgl_texture_border_mode()) : 0.0f;
  d_image_width() = float(w);
  d_image_height() = float(h);
}

// Call it after the last change to the array and before the draw. It selects the program for the
// present contents and uploads them if they differ from what that program last received.
void d_flush() {
  const int key = qzgl_atomic_variant() + kQzglAtomicVariants * sSkinBucket;
  // On failure nothing is uploaded and the previously used program stays current.
  if (key != sProgramKey && !program_select(key)) {
    if (sSkinBucket) sSkinProgramFailed = 1;
    return;
  }
  QzglAtomicProgram& p = sPrograms[sProgramKey];
  // Mend: the program is made current again under an unchanged key (the call layer drops the call
  // when it already is): the 2D batches, immediate 3D, movies and the present make their own
  // programs current between atomic draws, and the upload went to theirs while this program's
  // copy recorded it as sent (the field after a battle kept the battle's colours and matrix).
  qzgl_glUseProgram(p.program);
  // The whole array is compared bit for bit, so repeated draws with equal state cost no upload.
  if (p.uploaded && std::memcmp(p.copy, sD, sizeof sD) == 0) return;
  qzgl_glUniform4fv(p.loc_d, 24, &sD[0][0]);
  std::memcpy(p.copy, sD, sizeof sD);
  p.uploaded = 1;
}

int qzgl_atomic_program_key() { return sProgramKey; }
uint32_t qzgl_atomic_program_name(int key) {
  return key >= 0 && key < kQzglAtomicPrograms ? sPrograms[key].program : 0;
}
int qzgl_atomic_skin_program_failed() { return sSkinProgramFailed; }

// Clearing the records drops the program names without deleting them, as they went with the
// context. Key -1 matches no real key, so the next flush selects and rebuilds what it needs.
void qzgl_atomic_programs_context_lost() {
  std::memset(sPrograms, 0, sizeof sPrograms);
  sProgramKey = -1;
  sProgram = 0;
}
