/*
 * Encodes 8-bit RGBA rows with libpng inside a callback that write_whole gives the path to write
 * to; the callback's result tells it whether the file was completed.
 */
#include "png_write.h"

#include <png.h>

#include <cstdio>

#include "temp_dir.h"

namespace {
bool write_png_file(const std::string& path, const uint8_t* rgba, uint32_t width, uint32_t height) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A libpng error in any later call jumps back here, so this one branch releases the structs and
  // the file for early and late failures.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rgba + size_t(y) * width * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered bytes, so a failure here also means an incomplete file.
  return fclose(f) == 0;
}
}  // namespace

bool write_rgba_png(const std::string& path, const uint8_t* rgba, uint32_t width, uint32_t height) {
  return write_whole(path, [&](const std::string& own) { return write_png_file(own, rgba, width, height); });
}
