/*
 * Resolves the names of test pictures and writes pictures as checked PNG files. The pixels are
 * copied first, so forcing the alpha changes the picture and the expected read-back alike and
 * leaves the caller's buffer alone. The callback given to write_whole writes, reads back and
 * compares, and leaves its reason in the result the caller gets.
 */
#include "test_picture.h"

#include <cstdio>
#include <vector>

#include "platform/settings/qzpng.h"
#include "png_read.h"
#include "temp_dir.h"

std::string test_picture_path(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  return std::string(VANTREL_TEST_PICTURE_DIR) + "/" + name;
}

::testing::AssertionResult put_test_png(const std::string& name, const uint8_t* rgba, uint32_t width, uint32_t height,
                                        bool opaque) {
  const std::string path = test_picture_path(name);
  std::vector<uint8_t> px(rgba, rgba + size_t(width) * height * 4);
  if (opaque)
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  ::testing::AssertionResult put = ::testing::AssertionSuccess();
  std::string own;
  const bool whole = write_whole(path, [&](const std::string& temporary) {
    own = temporary;
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> back;
    if (qzpng_write_rgba(own.c_str(), width, height, px.data()) != 0)
      put = ::testing::AssertionFailure() << "the PNG writer refused " << own;
    else if (!read_rgba_png(own, &w, &h, &back))
      put = ::testing::AssertionFailure() << "libpng cannot read " << own;
    else if (w != width || h != height || back != px)
      put = ::testing::AssertionFailure() << own << " reads back " << w << " x " << h << ", not the picture written";
    return bool(put);
  });
  // With `put` still a success the callback had no complaint, so the failure came after it; a
  // reason it did record is kept.
  if (!whole && put) put = ::testing::AssertionFailure() << "cannot rename " << own << " to " << path;
  return put;
}
