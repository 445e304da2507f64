// The immediate 2D programs: source family with its defines, the two program tables, selection
// with the ZF fallback, uniforms per draw and pre-building on mode changes.
#include "platform/gl/im2d_programs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gl/aspect.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d_cells.h"
#include "platform/gl/programs.h"
#include "platform/gl/renderer_services.h"

namespace {

// ---- Vertex texts ----

const char kCommonVertex[] = R"(
uniform vec2 uViewport;
uniform vec4 uCanvas;
#ifdef QZ_TIE_BIAS
const float kCentre = 0.5 - 1.0 / 128.0;
#else
const float kCentre = 0.5;
#endif
// GS coordinates (pixel centres on whole numbers) to NDC through the canvas.
vec2 qzPlace(vec2 p) {
    vec2 n = vec2((p.x + kCentre) / uViewport.x * 2.0 - 1.0, 1.0 - (p.y + kCentre) / uViewport.y * 2.0);
    if (uCanvas != vec4(1.0, 1.0, 0.0, 0.0)) n = n * uCanvas.xy + uCanvas.zw;
    return n;
}
float qzDepth(float z) { return (1.0 - clamp(z, 0.0, 65535.0) / 65535.0) * 0.999 * 2.0 - 1.0; }
vec3 qzUVQ(vec2 uv, float rz) { float q = rz > 0.0 ? rz : 1.0; return vec3(uv * q, q); }
)";

// Without QZ_AA_LINE a vertex is snapped down to the 1/16 grid: 10.99 becomes 175/16 = 10.9375.
// With it, gl_VertexID 0 to 3 picks a corner of a quad around the pixels the line owns, and the
// fragment stage works out coverage there. A line from x = 0 to x = 10 gives first 0 and last 9,
// as the end pixel is dropped unless the line has left it, so the quad spans -0.5 to 9.5. An empty
// line puts all four corners at (-8, -8), which has no area.
const char kPlainVertex[] = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUV;
layout(location = 3) in float aRecipZ;
out vec4 vColor;
out vec3 vUVQ;
#ifdef QZ_AA_LINE
layout(location = 4) in vec3 aNextPos;
layout(location = 5) in vec4 aNextColor;
layout(location = 6) in vec2 aNextUV;
layout(location = 7) in float aNextRecipZ;
flat out vec4 vLine;
flat out ivec3 vSpan;
// Whether a line end (offset n from its pixel centre, in sixteenths) has left its pixel.
bool qzLeft(ivec2 n, ivec2 d, bool xmajor) {
    int s = abs(n.x) + abs(n.y);
    bool forward = n.x * d.x + n.y * d.y > 0;
    int minor = xmajor ? n.y : n.x;
    return s > 8 ? forward : (s == 8 && forward && minor >= 0);
}
#endif
void main() {
#ifndef QZ_AA_LINE
    vec2 p = floor(aPos.xy * 16.0) / 16.0;
    gl_Position = vec4(qzPlace(p), qzDepth(aPos.z), 1.0);
    vColor = aColor / 255.0;
    vUVQ = qzUVQ(aUV, aRecipZ);
#else
    ivec2 a = ivec2(floor(aPos.xy * 16.0)), b = ivec2(floor(aNextPos.xy * 16.0));
    ivec2 d = b - a;
    bool xmajor = abs(d.x) >= abs(d.y);
    int dm = xmajor ? d.x : d.y;
    int dir = dm >= 0 ? 1 : -1;
    ivec2 pa = (a + 8) >> 4, pb = (b + 8) >> 4;
    int first = xmajor ? pa.x : pa.y, last = xmajor ? pb.x : pb.y;
    if (qzLeft(a - pa * 16, d, xmajor)) first += dir;
    if (!qzLeft(b - pb * 16, d, xmajor)) last -= dir;
    bool empty = d == ivec2(0) || (last - first) * dir < 0;
    vec2 fa = vec2(a) / 16.0, fb = vec2(b) / 16.0;
    float am = xmajor ? fa.y : fa.x, bm = xmajor ? fb.y : fb.x;
    float lo = float(min(first, last)) - 0.5, hi = float(max(first, last)) + 0.5;
    float mlo = floor(min(am, bm)) - 0.5, mhi = ceil(max(am, bm)) + 0.5;
    float major = (gl_VertexID & 1) != 0 ? hi : lo;
    float minor = (gl_VertexID & 2) != 0 ? mhi : mlo;
    vec2 p = xmajor ? vec2(major, minor) : vec2(minor, major);
    float a0 = xmajor ? fa.x : fa.y;
    float t = dm != 0 ? clamp((major - a0) / (float(dm) / 16.0), 0.0, 1.0) : 0.0;
    if (empty) p = vec2(-8.0);
    gl_Position = vec4(qzPlace(p), qzDepth(mix(aPos.z, aNextPos.z, t)), 1.0);
    vColor = mix(aColor, aNextColor, t) / 255.0;
    vUVQ = mix(qzUVQ(aUV, aRecipZ), qzUVQ(aNextUV, aNextRecipZ), t);
    vLine = vec4(fa, fb);
    vSpan = ivec3(xmajor ? 0 : 1, min(first, last), max(first, last));
#endif
}
)";

// Rectangle cells and exact cells: one instance per rectangle, the corner from the vertex id.
const char kCellVertex[] = R"(
layout(location = 0) in vec4 aRect;
layout(location = 1) in vec4 aColor0;
#ifndef QZ_X_CONSTC
layout(location = 2) in vec4 aColor1;
layout(location = 3) in vec4 aColor2;
layout(location = 4) in vec4 aColor3;
#endif
#if !defined(QZ_EXACT_CELLS) || defined(QZ_X_TEX)
layout(location = 5) in vec3 aUVQ0;
layout(location = 6) in vec3 aUVQ1;
layout(location = 7) in vec3 aUVQ2;
layout(location = 8) in vec3 aUVQ3;
#endif
layout(location = 9) in vec4 aDepth;
layout(location = 10) in float aCellFlags;
uniform vec2 uCellPhysical;
uniform vec2 uCellNative;
flat out vec4 vRect;
flat out vec4 vC0, vC1, vC2, vC3;
flat out vec3 vT0, vT1, vT2, vT3;
flat out vec4 vDepth;
flat out int vFlags;
flat out ivec4 vCells;
vec2 qzNative(vec2 p) {
    vec2 n = qzPlace(p);
    return vec2((n.x + 1.0) * 0.5 * uCellNative.x, (1.0 - n.y) * 0.5 * uCellNative.y);
}
#ifdef QZ_EXACT_CELLS
// The first physical pixel whose cell is c or later: ceil((2cP - N) / 2N), exact below 2^24.
float qzEdge(float c, float P, float N) {
    c = clamp(c, -4.0, N + 4.0);
    float n = 2.0 * c * P - N, d = 2.0 * N;
    float q = ceil(n / d);
    if ((q - 1.0) * d >= n) q -= 1.0;
    else if (q * d < n) q += 1.0;
    return q;
}
#endif
void main() {
    vec2 e0 = qzNative(aRect.xy), e1 = qzNative(aRect.zw);
    ivec2 c0 = ivec2(ceil(min(e0, e1) - 0.5)), c1 = ivec2(ceil(max(e0, e1) - 0.5));
    vCells = ivec4(c0, c1);
    vec2 cell = vec2((gl_VertexID & 1) != 0 ? c1.x : c0.x, (gl_VertexID & 2) != 0 ? c1.y : c0.y);
#ifdef QZ_EXACT_CELLS
    vec2 phys = vec2(qzEdge(cell.x, uCellPhysical.x, uCellNative.x), qzEdge(cell.y, uCellPhysical.y, uCellNative.y));
#else
    vec2 side = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);
    vec2 phys = cell * uCellPhysical / uCellNative + side;
#endif
    gl_Position = vec4(phys.x / uCellPhysical.x * 2.0 - 1.0, 1.0 - phys.y / uCellPhysical.y * 2.0,
                       qzDepth(aDepth.x), 1.0);
    vRect = aRect;
    vC0 = aColor0 / 255.0;
#ifndef QZ_X_CONSTC
    vC1 = aColor1 / 255.0; vC2 = aColor2 / 255.0; vC3 = aColor3 / 255.0;
#else
    vC1 = vC0; vC2 = vC0; vC3 = vC0;
#endif
#if !defined(QZ_EXACT_CELLS) || defined(QZ_X_TEX)
    vT0 = aUVQ0; vT1 = aUVQ1; vT2 = aUVQ2; vT3 = aUVQ3;
#else
    vT0 = vec3(0.0, 0.0, 1.0); vT1 = vT0; vT2 = vT0; vT3 = vT0;
#endif
    vDepth = aDepth;
    vFlags = int(aCellFlags);
}
)";

// ---- Fragment text (plain, AA line, rectangle cells and, with QZ_EXACT_CELLS, exact cells) ----

const char kFragment[] = R"(
uniform vec2 uViewport;
uniform vec4 uCanvas;
uniform vec2 uPixelDensity;
uniform vec2 uVirtualTextureSize;
uniform vec2 uImageSize;
uniform vec2 uCellPhysical;
uniform vec2 uCellNative;
uniform int uCellContinuousUV;
uniform int uTextured;
uniform int uAlphaFunc;
uniform float uAlphaRef;
uniform int uAlphaInvert;
uniform sampler2D uTexture;
uniform int uBorder;
uniform vec2 uLinePixelScale;
uniform int uLineABE;
uniform vec4 uCanvasClip;
uniform vec2 uCellInvK;
layout(location = 0) out vec4 fragColor;
#ifdef QZ_TIE_BIAS
const float kCentre = 0.5 - 1.0 / 128.0;
#else
const float kCentre = 0.5;
#endif
#if defined(QZ_RECT_CELLS) || defined(QZ_EXACT_CELLS)
flat in vec4 vRect;
flat in vec4 vC0, vC1, vC2, vC3;
flat in vec3 vT0, vT1, vT2, vT3;
flat in vec4 vDepth;
flat in int vFlags;
flat in ivec4 vCells;
// The cell of physical pixel p: floor((2p + 1) N / 2P), exact with a remainder correction.
int qzCell(int p, float N, float P) {
    if (N <= 32768.0 && P <= 32768.0) {
        float n = (2.0 * float(p) + 1.0) * N, d = 2.0 * P;
        if (n < 16000000.0) {
            float q = floor(n / d);
            float r = n - q * d;
            if (r < 0.0) q -= 1.0;
            else if (r >= d) q += 1.0;
            return int(q);
        }
        return int(uint(2 * p + 1) * uint(N) / uint(d));
    }
    return int(floor((2.0 * float(p) + 1.0) * N / (2.0 * P)));
}
// A native-grid or physical position (from the top) back through the canvas to GS coordinates.
vec2 qzVirtual(vec2 pos, vec2 size) {
    vec2 n = vec2(pos.x / size.x * 2.0 - 1.0, 1.0 - pos.y / size.y * 2.0);
    if (uCanvas != vec4(1.0, 1.0, 0.0, 0.0)) n = (n - uCanvas.zw) / uCanvas.xy;
    return vec2((n.x + 1.0) * 0.5 * uViewport.x, (1.0 - n.y) * 0.5 * uViewport.y) - 0.5;
}
// Corner weights of a point in the rectangle's two triangles.
vec4 qzWeights(vec2 s) {
    vec2 f = (s - vRect.xy) / (vRect.zw - vRect.xy);
    float u = f.x, v = f.y;
    if ((vFlags & 1) != 0) {
        if (u >= v) return vec4(1.0 - u, u - v, 0.0, v);
        return vec4(1.0 - v, 0.0, v - u, u);
    }
    if (u + v <= 1.0) return vec4(1.0 - u - v, u, v, 0.0);
    return vec4(0.0, 1.0 - v, 1.0 - u, u + v - 1.0);
}
#else
in vec4 vColor;
in vec3 vUVQ;
#endif
#ifdef QZ_AA_LINE
flat in vec4 vLine;
flat in ivec3 vSpan;
#endif
vec4 qzTexture(vec3 uvq) {
    vec2 texels = uVirtualTextureSize.x > 0.0 ? uVirtualTextureSize : vec2(textureSize(uTexture, 0));
    vec2 uv = (uvq.xy + uvq.z / (texels * 64.0)) / uvq.z;
#ifdef QZ_BORDER_HARDWARE
    vec4 t = texture(uTexture, uv);
#else
    vec4 t = uBorder != 0 ? qzSampleImage(uTexture, uv, uBorder, uImageSize.x > 0.0 ? ivec2(uImageSize) :
                                          textureSize(uTexture, 0)) : texture(uTexture, uv);
#endif
    if (uTextured == 2) t.a = 1.0;
    return t;
}
bool qzAlphaPass(float a) {
    float t = qzGsAlpha(a);
    if (uAlphaFunc == 2) return t < uAlphaRef;
    if (uAlphaFunc == 3) return t <= uAlphaRef;
    if (uAlphaFunc == 4) return t == uAlphaRef;
    if (uAlphaFunc == 5) return t >= uAlphaRef;
    if (uAlphaFunc == 6) return t > uAlphaRef;
    if (uAlphaFunc == 7) return t != uAlphaRef;
    if (uAlphaFunc == 8) return false;
    return true;
}
void main() {
    vec4 colour;
    vec3 uvq;
#if defined(QZ_RECT_CELLS) || defined(QZ_EXACT_CELLS)
    ivec2 p = ivec2(int(gl_FragCoord.x), int(uCellPhysical.y) - 1 - int(gl_FragCoord.y));
#ifdef QZ_X_INT
    ivec2 cell = ivec2(floor(vec2(gl_FragCoord.x, uCellPhysical.y - gl_FragCoord.y) * uCellInvK));
#else
    ivec2 cell = ivec2(qzCell(p.x, uCellNative.x, uCellPhysical.x), qzCell(p.y, uCellNative.y, uCellPhysical.y));
#endif
#ifndef QZ_EXACT_CELLS
    if (cell.x < vCells.x || cell.y < vCells.y || cell.x >= vCells.z || cell.y >= vCells.w) discard;
#endif
    vec2 centre = vec2(cell) + 0.5;
#ifdef QZ_CANVAS_CLIP
    vec2 cn = vec2(centre.x / uCellNative.x * 2.0 - 1.0, 1.0 - centre.y / uCellNative.y * 2.0);
    if (cn.x < uCanvasClip.x || cn.x > uCanvasClip.z || cn.y < uCanvasClip.y || cn.y > uCanvasClip.w) discard;
#endif
    vec4 w = qzWeights(qzVirtual(centre, uCellNative));
    colour = (vFlags & 4) != 0 ? vC0 : w.x * vC0 + w.y * vC1 + w.z * vC2 + w.w * vC3;
    vec4 tw = w;
    if (uCellContinuousUV != 0)
        tw = qzWeights(qzVirtual(vec2(gl_FragCoord.x, uCellPhysical.y - gl_FragCoord.y), uCellPhysical));
    uvq = tw.x * vT0 + tw.y * vT1 + tw.z * vT2 + tw.w * vT3;
#ifdef QZ_CELL_FRAGDEPTH
    float z = dot(w, vDepth);
    gl_FragDepth = (1.0 - clamp(z, 0.0, 65535.0) / 65535.0) * 0.999;
#endif
#else
    colour = vColor;
    uvq = vUVQ;
#endif
#ifdef QZ_AA_LINE
    vec2 ndc = gl_FragCoord.xy * uLinePixelScale / uViewport * 2.0 - 1.0;
    if (uCanvas != vec4(1.0, 1.0, 0.0, 0.0)) ndc = (ndc - uCanvas.zw) / uCanvas.xy;
    vec2 gs = vec2((ndc.x + 1.0) * 0.5 * uViewport.x, (1.0 - ndc.y) * 0.5 * uViewport.y) - kCentre;
    vec2 pix = floor(gs + 0.5);
    bool xmajor = vSpan.x == 0;
    float major = xmajor ? pix.x : pix.y, minor = xmajor ? pix.y : pix.x;
    if (major < float(vSpan.y) || major > float(vSpan.z)) discard;
    float a0 = xmajor ? vLine.x : vLine.y, a1 = xmajor ? vLine.z : vLine.w;
    float m0 = xmajor ? vLine.y : vLine.x, m1 = xmajor ? vLine.w : vLine.z;
    float line = a1 != a0 ? m0 + (major - a0) * (m1 - m0) / (a1 - a0) : m0;
    float coverage = 1.0 - abs(minor - line);
    if (coverage <= 0.0) discard;
    if (!(uLineABE != 0 && qzGsAlpha(colour.a) < 128.0))
        colour.a = floor(min(coverage, 1.0) * 65535.0 / 512.0) / 128.0;
#endif
    if (uTextured != 0) colour *= qzTexture(uvq);
#ifndef QZ_X_NOALPHA
    if (int(qzAlphaPass(colour.a)) == uAlphaInvert) discard;
#endif
//@DATE
//@WRITE
}
)";

// Mend: on truncating output the write keeps the GS's 1/512 tolerance (floor(c x 255 + 1/512),
// placed 0.375 above the byte) so exact colours survive round-toward-zero shader arithmetic.
#define QZ_NORMAL_WRITE(pad) \
  "#ifdef QZ_ROUND_BIAS\n" pad "fragColor = vec4(qzGsTruncate(colour.rgb), colour.a);\n#else\n" pad \
  "fragColor = (floor(colour * 255.0 + 1.0 / 512.0) + 0.375) / 255.0;\n#endif\n"
// The 1/512 lifts a value that fell just short of its byte: 99.999 becomes 100.00095, floors to
// 100 and goes out as 100.375 / 255, which reads back as 100 whether the target truncates or
// rounds to nearest. The pad argument is just the indent, since the same text is also nested
// inside kZfWrite.
const char kNormalWrite[] = QZ_NORMAL_WRITE("    ");

// Scales the source colour in whole numbers, as a fixed-point weight where 128 is one. Modes 1 and
// 2 take the weight from the alpha, 3 and up from uGsFix; modes 2 and 4 add 127 first to round up.
// For colour 255 and weight 64, 16320 >> 7 gives 127, while (16320 + 127) >> 7 gives 128. The min
// with 255 is for a uGsFix above 128. Mode 0 takes the normal write, so one program can serve
// draws with and without the integer blend.
const char kZfWrite[] = R"(
    if (uGsZf != 0) {
        ivec3 cs = ivec3(clamp(floor(colour.rgb * 255.0 + 1.0 / 512.0), 0.0, 255.0));
        int w = uGsZf >= 3 ? int(uGsFix) : int(clamp(floor(qzGsAlpha(colour.a)), 0.0, 128.0));
        ivec3 t = (uGsZf == 2 || uGsZf == 4) ? (cs * w + 127) >> 7 : (cs * w) >> 7;
        // The source alpha is written as the GS byte (on truncating output too).
        fragColor = vec4((vec3(min(t, ivec3(255))) + 0.25) / 255.0, (floor(colour.a * 255.0 + 1.0 / 512.0) + 0.375) / 255.0);
    } else {
)" QZ_NORMAL_WRITE("        ") "    }\n";

// The comparison is true for a stored alpha byte of 255 and false for 254. With uDate 2 the
// fragments over such pixels survive; with another value those over the rest do. The texel is
// fetched at the fragment's own position, so uDest has to match the target pixel for pixel.
const char kDateTest[] = R"(
    if ((texelFetch(uDest, ivec2(gl_FragCoord.xy), 0).a >= 254.5 / 255.0) != (uDate == 2)) discard;
)";

// QZ_RECT_CELLS, QZ_CANVAS_CLIP, QZ_AA_LINE by AA line (1) + canvas clip (2) + rect cells (4).
const char* const kVariantDefines[8] = {
    "",
    "#define QZ_AA_LINE 1\n",
    "#define QZ_CANVAS_CLIP 1\n",
    "#define QZ_CANVAS_CLIP 1\n#define QZ_AA_LINE 1\n",
    "#define QZ_RECT_CELLS 1\n",
    "#define QZ_RECT_CELLS 1\n#define QZ_AA_LINE 1\n",
    "#define QZ_RECT_CELLS 1\n#define QZ_CANVAS_CLIP 1\n",
    "#define QZ_RECT_CELLS 1\n#define QZ_CANVAS_CLIP 1\n#define QZ_AA_LINE 1\n",
};

// Position in this list is the slot in a record's loc array, and the enum below names the same
// slots. A new uniform goes at the same place in both, with kIm2dUniforms raised to match;
// otherwise values reach the wrong uniform without any error.
const char* const kUniformNames[kIm2dUniforms] = {
    "uViewport",  "uCanvas",   "uPixelDensity", "uVirtualTextureSize", "uCellPhysical",   "uCellNative",
    "uCellContinuousUV", "uTextured", "uAlphaFunc", "uAlphaRef", "uAlphaInvert", "uTexture", "uDate", "uBorder",
    "uLinePixelScale", "uLineABE", "uDest", "uCanvasClip", "uCellInvK", "uGsZf", "uGsFix", "uImageSize"};
// The enumerators share their spelling with the GLSL uniforms, but here they are indices into
// QzglIm2dProgram::loc, not GL locations.
enum {
  uViewport, uCanvas, uPixelDensity, uVirtualTextureSize, uCellPhysical, uCellNative, uCellContinuousUV, uTextured,
  uAlphaFunc, uAlphaRef, uAlphaInvert, uTexture, uDate, uBorder, uLinePixelScale, uLineABE, uDest, uCanvasClip,
  uCellInvK, uGsZf, uGsFix, uImageSize
};

// Indexed by qzgl_im2d_program_index. A zeroed record means not yet tried; tried set with program
// 0 means the build failed.
QzglIm2dProgram sProgs[kIm2dPrograms];
// Programs for the integer blend without DATE. DATE draws stay in the ordinary tables, because
// their programs already carry the integer write when the switch is on.
QzglIm2dProgram sZfProgs[kIm2dPrograms];
// Twins that sample in the shader where the GL clamps to the border itself: only a raster whose
// image fills part of its texture needs them there (the others carry no emulation).
QzglIm2dProgram sEmuProgs[kIm2dPrograms];
// Chosen by record_for when both sEmu and the integer blend are on; same indexing as the other
// three tables.
QzglIm2dProgram sZfEmuProgs[kIm2dPrograms];
int sEmu = 0;  // the next selections sample in the shader
// Points into one of the four tables and owns nothing. It is null after a failed selection or a
// reset, and im2d_material writes its uniforms through it.
const QzglIm2dProgram* sCurrent = nullptr;
// The integer blend mode for the next draws, 0 for off. select_program also clears it when the
// integer program can't be built.
int sGsZf = 0;
float sGsFixValue = 0;
// Latched on the first failed integer-blend build and held until qzgl_im2d_programs_reset, so the
// failure is reported once and not for each draw.
int sZfBroken = 0;
int sFailed = 0;
int sBuilt = 0;
// The display mode last pre-built for: 0 native, 1 wide, 2 scaled, 3 both.
int sPrewarmKey = 0;
// Variant bits for the exact kinds (3 and 4). They are part of both the table index and the
// defines, so they have to be set before select_program and stay unchanged until the build is
// done.
int sXTex = 0, sXCont = 0, sXNoAlpha = 0;
// -1 means not read yet; the feature is looked up on first use and then kept until the reset.
int sZfSwitch = -1, sPrewarmSwitch = -1;

uint32_t default_builder(const char* vertex, const char* fragment, const char* label, const char* const* vp, int vc,
                         const char* const* fp, int fc) {
  return qzgl_gl_build_program_vdefs(vertex, fragment, label, vp, vc, fp, fc);
}
// Replaceable through qzgl_im2d_set_builder; every program of the four tables is built through
// this pointer.
QzglIm2dBuilder sBuilder = default_builder;

bool zf_switch() {
  if (sZfSwitch < 0) sZfSwitch = qzgl_gl_feature("QZPC_GS_BLEND_IM2D_ZF");
  return sZfSwitch != 0;
}

// The fragment text of a variant: DATE declarations after uTextured, the DATE test and the final
// write at their marks.
std::string stage_text(const char* text, int date, int zf_write) {
  // Works on a copy, as the same kFragment text is the source of every variant.
  std::string s = text;
  if (date) {
    // The position found is used directly, so this declaration must stay in kFragment character
    // for character, newline included. The same holds for the uCellInvK line and the two marks
    // below.
    const std::string decl = "uniform int uTextured;\n";
    s.insert(s.find(decl) + decl.size(), "uniform sampler2D uDest;\nuniform int uDate;\n");
  }
  // Declared only along with kZfWrite, the one text that reads them; in other variants both
  // locations come back negative and the setters skip them.
  if (zf_write) {
    const std::string decl = "uniform vec2 uCellInvK;\n";
    s.insert(s.find(decl) + decl.size(), "uniform int uGsZf;\nuniform float uGsFix;\n");
  }
  // 8 and 9 are the lengths of the marks with their newline, so each mark's line disappears whole.
  // The DATE test lands after the alpha test and ahead of the write.
  s.replace(s.find("//@DATE\n"), 8, date ? kDateTest : "");
  s.replace(s.find("//@WRITE\n"), 9, zf_write ? kZfWrite : kNormalWrite);
  return s;
}

// The first match wins: an AA line on a clipped canvas is labelled as a line, and an exact cell
// ignores both flags, just as its index does.
const char* label_of(int aa_line, int canvas_clip, int kind) {
  if (kind >= 3) return "Im2D exact cells";
  if (aa_line) return "Im2D AA1 line";
  if (canvas_clip) return "Im2D clipped canvas";
  return "Im2D";
}

// A negative location means this variant doesn't use the uniform. Skipping it here lets
// im2d_material set values without knowing which defines the program was built with. The program
// must be current, since glUniform calls act on the one in use.
void set2(const QzglIm2dProgram* p, int u, float a, float b) {
  if (p->loc[u] >= 0) qzgl_glUniform2f(p->loc[u], a, b);
}
void set1i(const QzglIm2dProgram* p, int u, int v) {
  if (p->loc[u] >= 0) qzgl_glUniform1i(p->loc[u], v);
}
void set1f(const QzglIm2dProgram* p, int u, float v) {
  if (p->loc[u] >= 0) qzgl_glUniform1f(p->loc[u], v);
}
void set4(const QzglIm2dProgram* p, int u, const float* v) {
  if (p->loc[u] >= 0) qzgl_glUniform4f(p->loc[u], v[0], v[1], v[2], v[3]);
}

}  // namespace

// Kinds 0 to 2 use slots 0 to 31 and the exact kinds 32 to 95, so the tables need at least 96
// records. The 26 makes kind 3 start at 26 + 6 = 32 and kind 4 at 34. Kind 4 with DATE and a
// texture is 26 + 1 + 8 + 4 = 39. AA line and canvas clip don't count for the exact kinds, whose
// programs are built without those defines.
int qzgl_im2d_program_index(int date, int aa_line, int canvas_clip, int kind, int x_tex, int x_cont, int x_no_alpha,
                            int x_int) {
  if (kind >= 3)
    return 26 + (date ? 1 : 0) + 2 * kind + (x_tex ? 4 : 0) + (x_cont ? 8 : 0) + (x_no_alpha ? 16 : 0) +
           (x_int ? 32 : 0);
  return (date ? 1 : 0) + (aa_line ? 2 : 0) + (canvas_clip ? 4 : 0) + (kind >= 1 ? 8 : 0) + (kind == 2 ? 16 : 0);
}

// Builds one variant into its record and returns 1, or 0 with program left at 0. The arguments
// must be those the record's index was made from; the exact bits, sEmu and the cell context are
// read from shared state here and in record_for, and must not change in between.
int build_variant_program(QzglIm2dProgram* record, int date, int aa_line, int canvas_clip, int kind, int zf) {
  // Set before the build so that a variant that fails isn't compiled again on each draw; the reset
  // clears it.
  record->tried = 1;
  const bool exact = kind >= 3;
  const char* vertex_defs[8];
  int vn = 0;
  std::string defs = exact ? "#define QZ_EXACT_CELLS 1\n" : kVariantDefines[(aa_line ? 1 : 0) + (canvas_clip ? 2 : 0) +
                                                                             (kind >= 1 ? 4 : 0)];
  // Kind 2 blends the four corner depths for each cell and writes gl_FragDepth. The other cell
  // kinds use the depth of corner 0 for the whole rectangle.
  if (kind == 2) defs += "#define QZ_CELL_FRAGDEPTH 1\n";
  // Where the GL clamps to the border itself, no draw has a border mode (uBorder is 0): the
  // emulation stays out of the program. A software rasteriser runs both sides of a uniform
  // branch, and the emulation's four fetches were most of a textured fragment's cost there.
  if (qzgl_gl_border_native() && !sEmu) defs += "#define QZ_BORDER_HARDWARE 1\n";
  if (exact) {
    // The vertex stage then doesn't declare colours 1 to 3 and copies corner 0 to all four, so
    // kind 3 suits only cells with one colour.
    if (kind == 3) defs += "#define QZ_X_CONSTC 1\n";
    if (sXTex) defs += "#define QZ_X_TEX 1\n";
    if (sXCont) defs += "#define QZ_X_CONT 1\n";
    // Takes the alpha test out of the text altogether. im2d_material sets the bit only for alpha
    // function 0, for which qzAlphaPass lets every fragment through.
    if (sXNoAlpha) defs += "#define QZ_X_NOALPHA 1\n";
    // With whole-number scales the cell is found by multiplying with uCellInvK in place of the
    // division in qzCell.
    if (qzgl_cell_context().x_int) defs += "#define QZ_X_INT 1\n";
  }
  // Both stages hold a pointer into defs from here on, so a new define has to be added above this
  // line: growing the string could move its buffer.
  vertex_defs[vn++] = defs.c_str();
  vertex_defs[vn++] = kCommonVertex;
  const char* fragment_defs[1] = {defs.c_str()};
  // A DATE program gets the integer write whenever the switch is on, and uGsZf then picks the path
  // at run time. That is why the integer tables are used only with date 0.
  const bool zf_write = zf || (date && zf_switch());
  const std::string fragment = stage_text(kFragment, date, zf_write);
  const char* vertex = kind >= 1 ? kCellVertex : kPlainVertex;
  const uint32_t program = sBuilder(vertex, fragment.c_str(), label_of(aa_line, canvas_clip, kind), vertex_defs, vn,
                                    fragment_defs, 1);
  if (!program) {
    record->program = 0;
    return 0;
  }
  qzgl_gl_uniform_locations(program, kIm2dUniforms, kUniformNames, record->loc);
  // The two sampler uniforms below go to the program in use. Units 0 (texture) and 1 (destination)
  // are kept in the program object, so setting them once is enough. The new program stays bound on
  // return.
  qzgl_glUseProgram(program);
  if (record->loc[uTexture] >= 0) qzgl_glUniform1i(record->loc[uTexture], 0);
  if (record->loc[uDest] >= 0) qzgl_glUniform1i(record->loc[uDest], 1);
  record->program = program;
  ++sBuilt;
  return 1;
}

// Finds the record for the current shared state without building it. The integer scale bit is
// taken from the cell context for the exact kinds alone, so im2d_exact_context has to run before
// such a draw.
static QzglIm2dProgram* record_for(int date, int aa_line, int canvas_clip, int kind, bool zf) {
  const int index = qzgl_im2d_program_index(date, aa_line, canvas_clip, kind, sXTex, sXCont, sXNoAlpha,
                                            kind >= 3 ? qzgl_cell_context().x_int : 0);
  if (sEmu) return zf ? &sZfEmuProgs[index] : &sEmuProgs[index];
  return zf ? &sZfProgs[index] : &sProgs[index];
}

// The program of a record, building it on its first use.
static uint32_t ensure(QzglIm2dProgram* r, int date, int aa_line, int canvas_clip, int kind, int zf) {
  // A variant is built at most once between resets: after a failure, tried keeps this at program 0
  // without another compile.
  if (!r->program && !r->tried) build_variant_program(r, date, aa_line, canvas_clip, kind, zf);
  return r->program;
}

// Makes the matching program current in GL and in sCurrent and returns its name, or 0. An
// integer-blend draw without DATE tries its own table first and falls through to the ordinary one
// if that build fails.
uint32_t select_program(int date, int aa_line, int canvas_clip, int kind) {
  if (sGsZf && !date) {
    QzglIm2dProgram* z = record_for(0, aa_line, canvas_clip, kind, true);
    if (ensure(z, 0, aa_line, canvas_clip, kind, 1)) {
      sCurrent = z;
      qzgl_glUseProgram(z->program);
      return z->program;
    }
    std::fprintf(stderr, "qzgl: Im2D integer-blend program failed to build; using the GL blend\n");
    // The latch makes later qzgl_im2d_set_zf calls settle on mode 0. Clearing sGsZf here covers
    // the draw in progress, whose uGsZf is written after the selection.
    sZfBroken = 1;
    sGsZf = 0;
    qzgl_sky_apply_blend();
  }
  QzglIm2dProgram* r = record_for(date, aa_line, canvas_clip, kind, false);
  // sFailed stays set until the reset. With sCurrent null, im2d_material returns 0 before it
  // touches a uniform, and the caller has no program to draw with.
  if (!ensure(r, date, aa_line, canvas_clip, kind, 0)) {
    sFailed = 1;
    sCurrent = nullptr;
    return 0;
  }
  sCurrent = r;
  qzgl_glUseProgram(r->program);
  return r->program;
}

// Runs at the start of each im2d_material but does work only when the display mode changes, so
// that the compiles fall there and not in the middle of play. It covers kinds 0 to 2; exact cells
// are still built on first use.
void qzgl_im2d_prewarm(uint32_t pixel_w, uint32_t pixel_h) {
  if (sPrewarmSwitch < 0) sPrewarmSwitch = qzgl_gl_feature("QZPC_IM2D_PREWARM");
  if (!sPrewarmSwitch || qzgl_target_override_active()) return;
  uint32_t vw = 0, vh = 0;
  if (!qzgl_target_size(&vw, &vh) || vw != 640 || vh != 448) return;
  const uint32_t native_w = qzgl_aspect_native_width;
  const bool wide = qzgl_aspect_width != 1.0f;
  // At 1280 x 896 over a native 640 x 448 without widescreen the key is 2. Kinds 0 to 2 with and
  // without DATE are then 6 programs, plus 3 for the integer blend if it is on.
  const int key = (pixel_w != native_w || pixel_h != 448 ? 2 : 0) + (wide ? 1 : 0);
  if (key == sPrewarmKey) return;
  sPrewarmKey = key;
  // The native mode needs nothing ahead of time, yet its key is stored, so going back to a scaled
  // mode passes the test above again; programs that exist already are not rebuilt.
  if (!key) return;
  const int max_kind = (pixel_w == native_w && pixel_h == 448) ? 0 : 2;
  // record_for and the build read these globals. Cleared, they lead to the ordinary tables; they
  // are put back below, because the caller's values belong to the draw being set up.
  const int saved_tex = sXTex, saved_cont = sXCont, saved_na = sXNoAlpha, saved_emu = sEmu;
  sXTex = sXCont = sXNoAlpha = sEmu = 0;
  for (int kind = 0; kind <= max_kind; ++kind)
    for (int clip = 0; clip <= (wide ? 1 : 0); ++clip) {
      for (int date = 0; date < 2; ++date) ensure(record_for(date, 0, clip, kind, false), date, 0, clip, kind, 0);
      if (zf_switch() && !sZfBroken) ensure(record_for(0, 0, clip, kind, true), 0, 0, clip, kind, 1);
    }
  // AA lines are prepared only for the clipped canvas, as kind 0 and without the integer blend;
  // other line variants wait for their first draw.
  if (wide)
    for (int date = 0; date < 2; ++date) ensure(record_for(date, 1, 1, 0, false), date, 1, 1, 0, 0);
  sXTex = saved_tex;
  sXCont = saved_cont;
  sXNoAlpha = saved_na;
  sEmu = saved_emu;
  // Each build leaves its own program bound, so the one sCurrent stands for is bound again.
  if (sCurrent) qzgl_glUseProgram(sCurrent->program);
}

// Selects the program for a draw and writes its uniforms; returns 0 when there is none. The caller
// sets the blend mode with qzgl_im2d_set_zf first and, for kinds 3 and 4, the cell context with
// im2d_exact_context, since the selection depends on both.
int im2d_material(uint32_t virtual_w, uint32_t virtual_h, uint32_t pixel_w, uint32_t pixel_h, uint32_t native_w,
                  uint32_t native_h, const float canvas[4], const float clip[4], int clip_on, int aa_line, int kind,
                  int alpha_func, int alpha_ref, const QzglIm2dTextureInfo* texture) {
  qzgl_im2d_prewarm(pixel_w, pixel_h);
  const QzglIm2dTextureInfo none{};
  const QzglIm2dTextureInfo& tex = texture ? *texture : none;
  // This and sEmu below have to be set before select_program, which picks the table and the slot
  // from them.
  qzgl_im2d_set_exact_bits(tex.textured, tex.continuous_uv, alpha_func == 0);
  sEmu = tex.textured && tex.border_mode && qzgl_gl_border_native();
  const int date_mode = qzgl_sky_date();
  if (!select_program(date_mode != 0, aa_line, clip_on, kind)) return 0;
  const QzglIm2dProgram* p = sCurrent;
  set2(p, uViewport, float(virtual_w), float(virtual_h));
  set4(p, uCanvas, canvas);
  if (kind >= 1) {
    set2(p, uCellPhysical, float(pixel_w), float(pixel_h));
    set2(p, uCellNative, float(native_w), float(native_h));
    const QzglCellContext& c = qzgl_cell_context();
    // Inverse of the integer scale: at scale 3 the pixel centre 7.5 times 1/3 is 2.5, hence cell
    // 2. The scales are divisors, so they are read only when x_int is set.
    if (kind >= 3 && c.x_int) set2(p, uCellInvK, 1.0f / float(c.xk[0]), 1.0f / float(c.xk[1]));
    set1i(p, uCellContinuousUV, tex.continuous_uv);
  } else {
    set2(p, uPixelDensity, canvas[0] * float(pixel_w) / float(virtual_w), canvas[1] * float(pixel_h) / float(virtual_h));
  }
  if (clip_on && clip) set4(p, uCanvasClip, clip);
  if (aa_line) {
    // Turns gl_FragCoord into virtual pixels for the coverage test: 640 / 1280 = 0.5 per pixel at
    // double size.
    set2(p, uLinePixelScale, float(virtual_w) / float(pixel_w), float(virtual_h) / float(pixel_h));
    // When nonzero, a fragment with a GS alpha below 128 keeps it; otherwise coverage replaces the
    // alpha.
    set1i(p, uLineABE, qzgl_render_state(12) != 0);
  }
  set1i(p, uTextured, tex.textured);
  set1i(p, uBorder, int(tex.border_mode));
  if (tex.textured) {
    // A virtual or image width of 0 makes the shader ask textureSize instead.
    set2(p, uVirtualTextureSize, float(tex.virtual_width), float(tex.virtual_height));
    set2(p, uImageSize, float(tex.image_width), float(tex.image_height));
  }
  if (date_mode) set1i(p, uDate, date_mode);
  // Written on each draw, 0 included: uniforms keep their value in the program, and a DATE program
  // would otherwise go on with the blend mode of an earlier draw.
  set1i(p, uGsZf, sGsZf);
  set1f(p, uGsFix, sGsFixValue);
  set1i(p, uAlphaFunc, alpha_func);
  set1f(p, uAlphaRef, float(alpha_ref));
  // With 0 the fragments that fail the alpha test are discarded; 1 would discard those that pass.
  set1i(p, uAlphaInvert, 0);
  return 1;
}

void qzgl_im2d_set_exact_bits(int textured, int continuous_uv, int no_alpha) {
  sXTex = textured != 0;
  sXCont = continuous_uv != 0;
  sXNoAlpha = no_alpha != 0;
}

// The request is lowered to 0 when the switch is off or an integer program has failed, so callers
// should read the mode in force from qzgl_im2d_zf. The fix value is stored either way and matters
// from mode 3 up.
void qzgl_im2d_set_zf(int mode, float fix) {
  if (mode && (!zf_switch() || sZfBroken)) mode = 0;
  sGsZf = mode;
  sGsFixValue = fix;
}
int qzgl_im2d_zf() { return sGsZf; }

// Covers the two ordinary tables; the shader-sampling twins are not reachable from here.
const QzglIm2dProgram* qzgl_im2d_program_table(int zf) { return zf ? sZfProgs : sProgs; }
int qzgl_im2d_zf_broken() { return sZfBroken; }
int qzgl_im2d_failed() { return sFailed; }
int qzgl_im2d_programs_built() { return sBuilt; }
uint32_t qzgl_im2d_current_program() { return sCurrent ? sCurrent->program : 0; }

// Forgets the programs without deleting them in GL. Zeroing also clears tried, so failed variants
// get a new attempt, and the switches are read again. The builder and the exact bits are kept.
void qzgl_im2d_programs_reset() {
  std::memset(sProgs, 0, sizeof sProgs);
  std::memset(sZfProgs, 0, sizeof sZfProgs);
  std::memset(sEmuProgs, 0, sizeof sEmuProgs);
  std::memset(sZfEmuProgs, 0, sizeof sZfEmuProgs);
  sEmu = 0;
  sCurrent = nullptr;
  sGsZf = 0;
  sZfBroken = sFailed = sBuilt = sPrewarmKey = 0;
  sZfSwitch = sPrewarmSwitch = -1;
}

// Null brings back the default builder. Programs already in the tables stay, so a change takes
// full effect only after a reset.
void qzgl_im2d_set_builder(QzglIm2dBuilder builder) { sBuilder = builder ? builder : default_builder; }
