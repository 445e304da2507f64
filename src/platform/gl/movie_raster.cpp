// Movie rasters: the decoder's Y, U and V planes go up as three GL_R8 textures (re-defined only
// when the frame size changes) and one full-target draw converts them into the raster's texture.
#include "platform/gl/movie_raster.h"

#include <cstdio>

#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/gpu_trace.h"
#include "platform/gl/programs.h"
#include "platform/gl/raster_upload.h"
#include "sg/sg_raster.h"

namespace {

// Upper bound for the source frame's width and height in both entries, inclusive, so 4096 passes
// and 4097 is refused.
constexpr int32_t kMaxSide = 4096;

// Two triangles cover the whole clip space, with corners picked by gl_VertexID. No vertex buffer
// exists, so the draw must issue exactly six vertices.
const char kVertex[] =
    "const vec2 kCorner[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0),\n"
    "                                vec2(-1.0, 1.0), vec2(1.0, -1.0), vec2(1.0, 1.0));\n"
    "void main() { gl_Position = vec4(kCorner[gl_VertexID], 0.0, 1.0); }\n";

// Fixed-point conversion of the frame's own size (bytes as integers, shifts arithmetic).
const char kExact[] =
    "uniform sampler2D uY;\nuniform sampler2D uU;\nuniform sampler2D uV;\nout vec4 o;\n"
    "int byteAt(sampler2D t, ivec2 p) { return int(floor(texelFetch(t, p, 0).r * 255.0 + 0.5)); }\n"
    "void main() {\n"
    "  ivec2 p = ivec2(gl_FragCoord.xy);\n"
    "  int y = byteAt(uY, p);\n"
    "  int u = (byteAt(uU, p >> 1) - 128) * 8;\n"
    "  int v = (byteAt(uV, p >> 1) - 128) * 8;\n"
    "  int yy = ((8 * y - 128) * 9539) >> 16;\n"
    "  int r = yy + ((v * 13075) >> 16);\n"
    "  int g = yy + ((u * -3209) >> 16) + ((v * -6660) >> 16);\n"
    "  int b = yy + ((u * 16525) >> 16);\n"
    "  vec3 c = vec3(clamp(ivec3(r, g, b), 0, 255));\n"
    "  o = vec4((c + 0.25) / 255.0, 1.0);\n"
    "}\n";

// Tent-filtered resampling of each plane, then the chosen matrix and range.
const char kScale[] =
    "uniform sampler2D uY;\nuniform sampler2D uU;\nuniform sampler2D uV;\n"
    "uniform vec4 uSizes;\nuniform vec4 uRatios;\nuniform vec4 uCoef;\nuniform vec3 uRange;\nout vec4 o;\n"
    "float tent(sampler2D t, vec2 c, vec2 r, ivec2 size) {\n"
    "  int x0 = max(int(floor(c.x - r.x)) + 1, 0), x1 = min(int(ceil(c.x + r.x)) - 1, size.x - 1);\n"
    "  int y0 = max(int(floor(c.y - r.y)) + 1, 0), y1 = min(int(ceil(c.y + r.y)) - 1, size.y - 1);\n"
    "  float sum = 0.0, weights = 0.0;\n"
    "  for (int j = y0; j <= y1; ++j) {\n"
    "    float wy = max(0.0, 1.0 - abs(float(j) - c.y) / r.y);\n"
    "    for (int i = x0; i <= x1; ++i) {\n"
    "      float w = max(0.0, 1.0 - abs(float(i) - c.x) / r.x) * wy;\n"
    "      sum += w * texelFetch(t, ivec2(i, j), 0).r;\n"
    "      weights += w;\n"
    "    }\n"
    "  }\n"
    "  if (weights <= 0.0) return texelFetch(t, clamp(ivec2(floor(c + 0.5)), ivec2(0), size - 1), 0).r * 255.0;\n"
    "  return sum / weights * 255.0;\n"
    "}\n"
    "void main() {\n"
    "  vec2 p = floor(gl_FragCoord.xy);\n"
    "  vec2 lc = (p + 0.5) * uRatios.xy - 0.5;\n"
    "  vec2 cc = vec2((floor(p.x / 2.0) + 0.5) * uRatios.z, (p.y + 0.5) * uRatios.w) - 0.5;\n"
    "  ivec2 ls = ivec2(uSizes.xy), cs = ivec2(uSizes.zw);\n"
    "  float y = (tent(uY, lc, max(uRatios.xy, vec2(1.0)), ls) - uRange.x) * uRange.y;\n"
    "  vec2 rc = max(uRatios.zw, vec2(1.0));\n"
    "  float cb = (tent(uU, cc, rc, cs) - 128.0) * uRange.z;\n"
    "  float cr = (tent(uV, cc, rc, cs) - 128.0) * uRange.z;\n"
    "  vec3 rgb = vec3(y + uCoef.x * cr, y - uCoef.y * cb - uCoef.z * cr, y + uCoef.w * cb);\n"
    "  o = vec4(clamp(rgb, 0.0, 255.0) / 255.0, 1.0);\n"
    "}\n";

// Indexed by the matrix argument. Each row holds red from V, green from U, green from V and blue
// from U; the green factors are positive because the shader subtracts them. With row 0 and full
// range, V 100 above its midpoint adds 140.2 to red and takes about 71.4 from green.
const float kMatrices[3][4] = {
    {1.402f, 0.344136f, 0.714136f, 1.772f},
    {1.5748f, 0.187324f, 0.468124f, 1.8556f},
    {1.4746f, 0.164553f, 0.571353f, 1.8814f},
};

// GL state shared by both paths. A zero name means not created yet, which is how prepare and
// upload_planes decide what to build.
struct MovieGl {
  GLuint planes[3] = {};
  GLuint vao = 0, framebuffer = 0;
  GLuint exact = 0, scale = 0;
  // Uniform locations of the scaling program only; the exact program has nothing but its samplers.
  GLint sizes = -1, ratios = -1, coef = -1, range = -1;
  // Luma size the plane textures were last defined for; the chroma sizes follow from it.
  int32_t plane_w = 0, plane_h = 0;
  // Set by the first draw of either path to reach the framebuffer, so completeness is queried once
  // per context.
  bool checked = false;
  bool broken_exact = false, broken_scale = false;
};
MovieGl sGl;

// Sampler i reads texture unit i, the same order in which upload_planes binds the planes. The
// values are stored in the program, so setting them once after the build is enough, but the
// program must be current while they are set.
void bind_samplers(GLuint program) {
  qzgl_glUseProgram(program);
  const char* names[3] = {"uY", "uU", "uV"};
  for (int i = 0; i < 3; ++i) qzgl_glUniform1i(qzgl_glGetUniformLocation(program, names[i]), i);
}

// Step 2: the path's program on first use, the shared vertex array and framebuffer.
bool prepare(bool scaled) {
  // A reference, so the build below stores its result directly in sGl.
  GLuint& program = scaled ? sGl.scale : sGl.exact;
  if (!program) {
    program = qzgl_gl_build_program(kVertex, scaled ? kScale : kExact, scaled ? "movie scale" : "movie colour");
    // The flag lets the public entry refuse later calls at once instead of compiling the failing
    // shader again for each frame.
    if (!program) {
      (scaled ? sGl.broken_scale : sGl.broken_exact) = true;
      return false;
    }
    bind_samplers(program);
    if (scaled) {
      sGl.sizes = qzgl_glGetUniformLocation(program, "uSizes");
      sGl.ratios = qzgl_glGetUniformLocation(program, "uRatios");
      sGl.coef = qzgl_glGetUniformLocation(program, "uCoef");
      sGl.range = qzgl_glGetUniformLocation(program, "uRange");
    }
  }
  // The vertex array holds no attributes, but a core profile refuses to draw without one bound.
  if (!sGl.vao) qzgl_glGenVertexArrays(1, &sGl.vao);
  if (!sGl.framebuffer) qzgl_glGenFramebuffers(1, &sGl.framebuffer);
  return true;
}

// Step 3: the three planes, defined again only when the source size changes.
void upload_planes(const uint8_t* const planes[3], const int32_t rows[3], int32_t w, int32_t h) {
  // Rows are tightly packed bytes. Under GL's default alignment of 4, a 5-byte row would be read
  // as if it took 8.
  qzgl_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Decided before the loop and recorded after it, so all three planes see the same answer.
  const bool resized = w != sGl.plane_w || h != sGl.plane_h;
  for (int i = 0; i < 3; ++i) {
    // Chroma halves round up so an odd last column or row keeps its sample: a 5x3 frame has 3x2
    // chroma planes.
    const int32_t pw = i ? (w + 1) / 2 : w, ph = i ? (h + 1) / 2 : h;
    qzgl_glActiveTexture(GL_TEXTURE0 + i);
    const bool created = !sGl.planes[i];
    if (created) qzgl_glGenTextures(1, &sGl.planes[i]);
    qzgl_glBindTexture(GL_TEXTURE_2D, sGl.planes[i]);
    if (created || resized) {
      // The shaders use texelFetch and do their own filtering. GL's default minifying filter
      // expects mipmaps, and without them the texture would be incomplete.
      qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, pw, ph, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    }
    // Counted in pixels, which equal bytes for a one-channel plane, so decoder rows may be longer
    // than the visible width. It goes back to 0 after the upload so that later uploads don't
    // inherit it.
    qzgl_glPixelStorei(GL_UNPACK_ROW_LENGTH, rows[i]);
    qzgl_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pw, ph, GL_RED, GL_UNSIGNED_BYTE, planes[i]);
    qzgl_glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  sGl.plane_w = w;
  sGl.plane_h = h;
}

// Borrowed pointers, used only during the call; planes and rows are in Y, U, V order.
struct Frame {
  const SgRaster* raster;
  const uint8_t* planes[3];
  const int32_t* rows;
  int32_t w, h;
};

// Steps 1 and 3 to 6 for one path (arguments already checked).
int draw(const Frame& f, bool scaled, int32_t matrix, int32_t full_range) {
  const GLuint texture = qzgl_raster_image_texture(const_cast<SgRaster*>(f.raster));
  // Nothing has begun at this point, so this exit skips finish. Once the pass has begun, each
  // return must go through finish to rebind the readback framebuffer and end the pass.
  if (!texture || !qzgl_gl_pass_begin()) return -1;
  if (qzgl_profile_pass) qzgl_profile_pass(kQzglPassMovie);
  auto finish = [](int result) {
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_gl_pass_end();
    return result;
  };
  if (!prepare(scaled)) return finish(-1);
  upload_planes(f.planes, f.rows, f.w, f.h);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, sGl.framebuffer);
  // Attached anew on each draw, since the one framebuffer serves whichever raster is passed in.
  qzgl_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  if (!sGl.checked) {
    sGl.checked = true;
    if (qzgl_glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      if (!scaled) {
        fprintf(stderr, "qzgl: movie colour framebuffer incomplete\n");
        sGl.broken_exact = true;
      } else {
        sGl.broken_exact = sGl.broken_scale = true;
      }
    }
  }
  // The exact path's flag also blocks the scaling path's framebuffer.
  if (sGl.broken_exact || (scaled && sGl.broken_scale)) return finish(-1);
  const int32_t rw = f.raster->width, rh = f.raster->height;
  if (scaled) {
    qzgl_glViewport(0, 0, rw, rh);
    qzgl_glUseProgram(sGl.scale);
    const float cw = float((f.w + 1) / 2), ch = float((f.h + 1) / 2);
    qzgl_glUniform4f(sGl.sizes, float(f.w), float(f.h), cw, ch);
    // Source samples per raster pixel, except that horizontal chroma counts per pair of raster
    // pixels, as the shader steps by floor(p.x / 2). For 1920x1080 onto 1280x720 this gives 1.5,
    // 1.5, 960/640 = 1.5 and 540/720 = 0.75; the shader raises a filter radius below 1 to 1.
    qzgl_glUniform4f(sGl.ratios, float(f.w) / float(rw), float(f.h) / float(rh), cw / float((rw + 1) / 2),
                     ch / float(rh));
    const float* c = kMatrices[matrix];
    qzgl_glUniform4f(sGl.coef, c[0], c[1], c[2], c[3]);
    // Offset and gain for luma, then gain for chroma. Limited range maps luma 16 to 0 and 235 to
    // (235 - 16) * 255 / 219 = 255.
    if (full_range)
      qzgl_glUniform3f(sGl.range, 0.0f, 1.0f, 1.0f);
    else
      qzgl_glUniform3f(sGl.range, 16.0f, 255.0f / 219.0f, 255.0f / 224.0f);
  } else {
    qzgl_glViewport(0, 0, f.w, f.h);
    qzgl_glUseProgram(sGl.exact);
  }
  qzgl_glBindVertexArray(sGl.vao);
  qzgl_glDrawArrays(GL_TRIANGLES, 0, 6);
  return finish(0);
}

bool planes_given(const uint8_t* y, const uint8_t* u, const uint8_t* v, const int32_t* rows) {
  return y && u && v && rows;
}

}  // namespace

int qzgl_raster_set_yuv420(void* raster, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                           const int32_t row_lengths[3], int32_t width, int32_t height) {
  const auto* r = static_cast<const SgRaster*>(raster);
  if (!r || !planes_given(y, u, v, row_lengths) || sGl.broken_exact) return -1;
  // The exact shader fetches the texel at its own pixel position, so frame and raster must match
  // in size.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || width != r->width || height != r->height)
    return -1;
  return draw(Frame{r, {y, u, v}, row_lengths, width, height}, false, 0, 0);
}

int qzgl_raster_set_yuv420_scaled(void* raster, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                  const int32_t row_lengths[3], int32_t width, int32_t height, int32_t matrix,
                                  int32_t full_range) {
  const auto* r = static_cast<const SgRaster*>(raster);
  if (!r || !planes_given(y, u, v, row_lengths) || sGl.broken_scale) return -1;
  // The matrix check guards the index into kMatrices.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || matrix < 0 || matrix > 2) return -1;
  // The limit of 8 bounds the tent filter's loops to about 16 fetches per axis; a 4096-wide frame
  // needs a raster at least 512 wide. The product is taken in 64 bits so a large raster width
  // can't overflow, and positive sizes keep the ratios in draw from dividing by zero.
  if (r->width <= 0 || r->height <= 0 || int64_t(r->width) * 8 < width || int64_t(r->height) * 8 < height) return -1;
  return draw(Frame{r, {y, u, v}, row_lengths, width, height}, true, matrix, full_range);
}

void qzgl_movie_context_lost() {
  // The broken flags stay: a path that failed keeps failing for the rest of the run.
  const bool broken_exact = sGl.broken_exact, broken_scale = sGl.broken_scale;
  // Names are dropped without deleting them, as they died with their context. Zeroed sizes and a
  // cleared check make the next draw define the planes and test the framebuffer again.
  sGl = MovieGl{};
  sGl.broken_exact = broken_exact;
  sGl.broken_scale = broken_scale;
}
