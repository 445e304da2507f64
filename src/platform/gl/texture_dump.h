// The texture dump: every texture uploaded from the player's own disc written once as a PNG named
// by its content key (a SHA-256 over the decoded image), with one inventory line per texture.
// Submissions on the main thread compute the key and copy the image into a bounded queue; the
// worker thread "texture-dump" writes the files.
#pragma once
#include <cstdint>
#include <cstdio>

// Origin codes and their names.
enum : uint32_t {
  kQzOriginUnknown = 0,
  kQzOriginDisc = 1,
  kQzOriginFontDisc = 2,
  kQzOriginOverride = 3,
  kQzOriginFramebuffer = 4,
  kQzOriginMovie = 5,
  kQzOriginProcedural = 6,
  kQzOriginSynthetic = 7,
};
const char* qz_texture_origin_name(uint32_t origin);

struct QzTextureDumpImage {
  uint32_t width, height;
  uint32_t format;          // 1-6 a raster pixel format, 8 a 4-bit palette, 9 an 8-bit palette
  uint32_t palette_format;  // 0 without palette, else 1 or 2
  uint32_t palette_entries; // 16 for format 8, 256 for format 9, else 0
  const uint8_t* pixels;    // width x height x 4 bytes RGBA
  const uint8_t* palette;   // entries x 4 bytes RGBA
};

constexpr uint64_t kQzTextureDumpBudget = 25165824;  // queued bytes at most (24 MiB)

int qz_texture_dump_start(const char* folder, int include_synthetic);
int qz_texture_dump_active();
int qz_texture_dump_submit(const QzTextureDumpImage* image, uint32_t origin, const char* source, char* key_out);
int qz_texture_key(const QzTextureDumpImage* image, char* key_out);
// submitted, completed, excluded, errors, queued bytes, peak queued bytes
void qz_texture_dump_stats(uint64_t out[6]);
int qz_texture_dump_finish();

// Opens a UTF-8 path for appending in binary mode, or null.
FILE* qz_host_fopen(const char* path);
