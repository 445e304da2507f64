// make_test_disc OUT.iso: writes the project's synthetic game disc (tests/support/test_game_disc.h).
#include <cstdio>
#include <string>

#include "test_game_disc.h"

// Builds the whole image in memory before opening the output; exits 2 on a wrong argument count, 1
// on a failed write.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_test_disc OUT.iso\n");
    return 2;
  }
  const std::string image = test_game_disc();
  std::FILE* f = std::fopen(argv[1], "wb");
  bool ok = f && std::fwrite(image.data(), 1, image.size(), f) == image.size();
  // Closing flushes what stdio still buffers, so a full disk may only show here.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "make_test_disc: %s cannot be written\n", argv[1]);
    return 1;
  }
  std::printf("make_test_disc: %s: %zu bytes\n", argv[1], image.size());
  return 0;
}
