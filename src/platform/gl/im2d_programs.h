// GL programs of immediate 2D drawing: plain, AA-line, clipped-canvas and logical-cell variants
// with GS coverage, depth, sampling, alpha-test and (ZF) integer blend rules, built on first use
// or up front on a mode change.
#pragma once
#include <cstdint>

#include "platform/gl/texture_bind.h"

constexpr int kIm2dUniforms = 22;
constexpr int kIm2dPrograms = 96;

struct QzglIm2dProgram {
  uint32_t program;
  int32_t loc[kIm2dUniforms];
  int32_t tried;  // a build was attempted
};

// Table index of an ordinary program (kinds 0 to 2) or of an exact one (kinds 3 and 4, with the
// exact bits: textured, continuous UV, no alpha test, integer scale).
int qzgl_im2d_program_index(int date, int aa_line, int canvas_clip, int kind, int x_tex = 0, int x_cont = 0,
                            int x_no_alpha = 0, int x_int = 0);

// Picks (building on first use) the program and makes it current; 0 when none can be had.
uint32_t select_program(int date, int aa_line, int canvas_clip, int kind);
int build_variant_program(QzglIm2dProgram* record, int date, int aa_line, int canvas_clip, int kind, int zf);

// Selects the draw's program and sets its uniforms; 0 when no program can be had.
int im2d_material(uint32_t virtual_w, uint32_t virtual_h, uint32_t pixel_w, uint32_t pixel_h, uint32_t native_w,
                  uint32_t native_h, const float canvas[4], const float clip[4], int clip_on, int aa_line, int kind,
                  int alpha_func, int alpha_ref, const QzglIm2dTextureInfo* texture);

// The exact-program bits of the next selections (im2d_material sets them from its draw).
void qzgl_im2d_set_exact_bits(int textured, int continuous_uv, int no_alpha);

// The integer blend of the next draws: ZF mode 1 to 4 (0 off) with its fixed factor; ignored
// while QZPC_GS_BLEND_IM2D_ZF is "0" or after a ZF build failed.
void qzgl_im2d_set_zf(int mode, float fix);
int qzgl_im2d_zf();
// Builds every program a new frame mode can need (QZPC_IM2D_PREWARM).
void qzgl_im2d_prewarm(uint32_t pixel_w, uint32_t pixel_h);

// The records (0 ordinary, 1 ZF twins), failure marks and the number of linked programs.
const QzglIm2dProgram* qzgl_im2d_program_table(int zf);
int qzgl_im2d_zf_broken();
int qzgl_im2d_failed();
int qzgl_im2d_programs_built();
uint32_t qzgl_im2d_current_program();
// Forgets every program (a lost context, or a test).
void qzgl_im2d_programs_reset();

// The builder the variants link through (the renderer's program builder unless a test swaps it).
using QzglIm2dBuilder = uint32_t (*)(const char* vertex, const char* fragment, const char* label,
                                     const char* const* vertex_pieces, int vertex_count,
                                     const char* const* fragment_pieces, int fragment_count);
void qzgl_im2d_set_builder(QzglIm2dBuilder builder);
