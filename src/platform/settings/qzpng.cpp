// The PNG writer: libpng streams each row through zlib's deflate at its fastest level (one probe
// per match search, greedy), so memory use stays the compressor's state whatever the image size.
// libpng stands in for the deflate callback and chunk framing of the Windows build: it writes the
// same file layout (signature, IHDR, IDAT chunks of one zlib stream, IEND) with filter 0 rows.
#include "platform/settings/qzpng.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace {

struct PngOut {
  FILE* file;
  bool failed;
};

void write_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<PngOut*>(png_get_io_ptr(png));
  if (fwrite(data, 1, length, out->file) != length) {
    out->failed = true;
    png_error(png, "write failed");
  }
}

void flush_bytes(png_structp png) {
  auto* out = static_cast<PngOut*>(png_get_io_ptr(png));
  if (fflush(out->file) != 0) {
    out->failed = true;
    png_error(png, "write failed");
  }
}

// No messages: callers report.
void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) {}

// Everything between the open and the close; false on any failure.
bool write_image(FILE* file, uint32_t width, uint32_t height, const uint8_t* pixels) {
  PngOut out{file, false};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, write_bytes, flush_bytes);
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  const size_t stride = size_t(width) * 4;
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(pixels + stride * y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return !out.failed;
}

}  // namespace

int qzpng_write_rgba(const char* path, uint32_t width, uint32_t height, const void* pixels) {
  if (width == 0 || width > 0x1FFFFFFFu || !pixels || height == 0 || !path) return -1;
  if (uint64_t(height) * (uint64_t(width) * 4 + 1) >= (uint64_t(1) << 32)) return -1;
  FILE* file = fopen(path, "wb");
  if (!file) return -1;
  const bool ok = write_image(file, width, height, static_cast<const uint8_t*>(pixels));
  const bool closed = fclose(file) == 0;
  return ok && closed ? 0 : -1;
}
