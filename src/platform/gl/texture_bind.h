// Texture binding for every drawing path (the engine's filter and address modes as GL sampler
// state, border addressing emulated in the shader where GL lacks it) and the current render
// target's logical and pixel size, with the override while a camera raster is the target.
#pragma once
#include <cstdint>

// Sampler word: bits 0-7 filter (1 nearest, else linear), 8-11 U and 12-15 V address mode
// (1 wrap, 2 mirror, 3 clamp, 4 border; others wrap).
constexpr uint32_t qzgl_sampler_word(uint32_t filter, uint32_t u, uint32_t v) {
  return (filter & 0xFF) | (u & 0xF) << 8 | (v & 0xF) << 12;
}

// Binds with the sampler from the recorded render states (slots 2 to 4 and 9).
int qzgl_texture_bind(const void* raster);
// Binds the raster's texture to the active unit with the word's modes; 0 when it has none.
int qzgl_texture_bind_sampler(const void* raster, uint32_t sampler);
// The shader's border emulation mode for the next draw (0: GL samples natively).
uint32_t qzgl_texture_border_mode();
// 1 when the last bind asked for border addressing.
int qzgl_texture_samples_border();
// Border mode bit of a raster whose image fills only the corner of its texture: the shaders then
// sample it over the image's own size (qzgl_texture_image_size), wrapped per axis.
constexpr uint32_t kQzglBorderImageInPart = 32;
// 1 with the image's size when the last bind's raster fills only part of its texture.
int qzgl_texture_image_size(int32_t* width, int32_t* height);

// What an immediate 2D draw needs of its texture.
struct QzglIm2dTextureInfo {
  int32_t textured;  // 0 none, 1 textured, 2 textured with its alpha ignored
  uint32_t border_mode;
  int32_t continuous_uv;
  int32_t nearest;
  int32_t virtual_width, virtual_height;  // 0: the texture's own size
  int32_t image_width, image_height;      // 0: the image fills its texture
};
// Fills the info of the raster in render-state slot 1 and binds it; 0 only for a raster without
// a GL texture.
int im2d_prepare_texture(QzglIm2dTextureInfo* info);
// 1 while a render-target override (a camera raster as the target) is in force.
int qzgl_target_override_active();
