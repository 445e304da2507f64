// The movie picture upload: the game's copy of a picture buffer into the movie raster, through
// the held picture that the copy's stamp names (converted on the GPU, or on the CPU), or by
// detiling the copy's 32-bit macroblocks.
#include <cstdlib>
#include <cstring>

#include "platform/gl/gl_load.h"
#include "platform/gl/movie_raster.h"
#include "platform/gl/raster_upload.h"
#include "platform/runtime/guest_memory.h"
#include "platform/sound/movie_player.h"
#include "platform/sound/movie_video.h"
#include "platform/sound/sound.h"
#include "sg/sg_raster.h"

namespace {

// Game thread only.
uint8_t* g_scratch;
size_t g_scratch_size;
uint8_t* g_picture;  // a held picture of another size than the raster, converted whole
size_t g_picture_size;
int32_t g_gpu = -1;
int64_t g_gpu_frames;

bool grow(uint8_t*& buffer, size_t& size, size_t need) {
  if (need <= size) return true;
  auto* grown = static_cast<uint8_t*>(realloc(buffer, need));
  if (!grown) return false;
  buffer = grown;
  size = need;
  return true;
}

bool gpu_on() {
  if (g_gpu < 0) {
    const char* v = getenv("QZPC_MOVIE_GPU");
    g_gpu = !(v && v[0] == '0');
  }
  return g_gpu == 1;
}

bool gpu_convert(SgRaster* raster, const qzmpeg2_picture* p) {
  return gpu_on() && qzgl_raster_set_yuv420(raster, p->planes[0], p->planes[1], p->planes[2], p->line_sizes,
                                            p->width, p->height) == 0;
}

// Mend: a held picture whose size differs from the raster's is converted on the CPU and cropped
// or padded with black to the raster; the copy in guest memory holds only its stamp then.
void convert_other_size(SgRaster* r, const qzmpeg2_picture* p) {
  const int32_t w = r->width, h = r->height;
  if (!grow(g_picture, g_picture_size, size_t(p->width) * size_t(p->height) * 4)) return;
  if (qzmpeg2_frame_to_rgba_ipu(p, g_picture, p->width * 4) < 0) return;
  std::memset(g_scratch, 0, size_t(w) * size_t(h) * 4);
  const int32_t rows = p->height < h ? p->height : h, cols = p->width < w ? p->width : w;
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(g_scratch + size_t(y) * w * 4, g_picture + size_t(y) * p->width * 4, size_t(cols) * 4);
  qzgl_raster_set_rgba(r, g_scratch, w, h);
}

}  // namespace

void qzpc_movie_detile_rgb32(const uint8_t* tiles, int32_t columns, int32_t rows, uint8_t* destination,
                             int32_t stride, int32_t width, int32_t height) {
  if (!tiles || !destination) return;
  for (int32_t c = 0; c < columns && 16 * c < width; ++c) {
    const int32_t pixels = width - 16 * c < 16 ? width - 16 * c : 16;
    for (int32_t r = 0; r < rows && 16 * r < height; ++r) {
      const uint8_t* tile = tiles + (int64_t(c) * rows + r) * kQzmpeg2TileBytes;
      const int32_t lines = height - 16 * r < 16 ? height - 16 * r : 16;
      for (int32_t y = 0; y < lines; ++y) {
        uint8_t* out = destination + int64_t(16 * r + y) * stride + int64_t(16 * c) * 4;
        std::memcpy(out, tile + y * 64, size_t(pixels) * 4);
        for (int32_t x = 0; x < pixels; ++x) out[4 * x + 3] = 0xFF;
      }
    }
  }
}

int64_t qzpc_movie_upload_gpu_frames() { return g_gpu_frames; }

void qzpc_movie_upload(void* raster, uint32_t image, int32_t columns, int32_t rows) {
  auto* r = static_cast<SgRaster*>(raster);
  if (!r || !image || r->width <= 0 || r->height <= 0 || !qzgl_gl_draw_work()) return;
  const int32_t w = r->width, h = r->height;
  const qzmpeg2_picture* p = qz_guest_range_ok(image, sizeof(MovieStamp))
                                 ? qzmpeg2_resolve_stamp(qz_g2h(image), image, columns, rows)
                                 : nullptr;
  const bool same_size = p && p->width == w && p->height == h;
  if (same_size && gpu_convert(r, p)) {
    ++g_gpu_frames;
    return;
  }
  if (!grow(g_scratch, g_scratch_size, size_t(w) * size_t(h) * 4)) return;
  if (same_size) {
    if (qzmpeg2_frame_to_rgba_ipu(p, g_scratch, w * 4) == 0) qzgl_raster_set_rgba(r, g_scratch, w, h);
    return;
  }
  if (p) {
    convert_other_size(r, p);
    return;
  }
  // Mend: the macroblocks read must lie in guest memory (the counts come from the game).
  if (columns > 0 && (rows < 0 || !qz_guest_range_ok(image, uint64_t(columns) * uint64_t(rows) * kQzmpeg2TileBytes)))
    return;
  if (int64_t(columns) * 16 < w || int64_t(rows) * 16 < h) std::memset(g_scratch, 0, size_t(w) * size_t(h) * 4);
  if (columns >= 1) qzpc_movie_detile_rgb32(static_cast<const uint8_t*>(qz_g2h(image)), columns, rows, g_scratch, w * 4, w, h);
  qzgl_raster_set_rgba(r, g_scratch, w, h);
}
