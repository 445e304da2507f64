/*
 * Reads a PNG through libpng's simplified API, converting its pixels to RGBA.
 */
#include "png_read.h"

#include <png.h>

bool read_rgba_png(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  // The format must be set first, since PNG_IMAGE_SIZE depends on it.
  pixels->assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr)) return false;
  *width = image.width;
  *height = image.height;
  return true;
}
