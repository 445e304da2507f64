// The result number font: glyph fills from the camp font sets and the three field layouts.
#include "Main/Battle/Result/bp_ifont.h"

#include <cstring>

#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Presentation/camp_resources.h"
#include "Presentation/spr_set.h"
#include "platform/guestlib/memstr.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"

namespace {

constexpr const char* kSource = "src/Main/Battle/Result/bp_ifont";
constexpr uint32_t kTextBytes = 256;

BpIFontQuadRectFn sQuadRect = bpTexSetQuadRect;

enum class Layout { Left, Right, Centred };

const SprSet* font_set(int32_t set) {
  const GuestAddress a = H_Maestro_001120a0(set);
  return a ? qz_guest_ptr<SprSet>(a) : nullptr;
}

// Frame `index` of the set; null when the set has no such frame.
const SprFrame* frame_of(const SprSet* s, int32_t index) {
  // Mend: frames outside the set's table (an unloaded set, a character without a glyph) give none.
  if (!s || !s->frameTable || index < 0 || index >= s->frameCount) return nullptr;
  return qz_guest_ptr<SprFrame>(s->frameTable + static_cast<GuestAddress>(index) * sizeof(SprFrame));
}

// The value in decimal, as the guest library prints it; gives its length.
uint32_t print(int32_t value, char (&text)[kTextBytes]) {
  std::memset(text, 0, sizeof text);
  qzpf_sprintf(text, "%d", 0, value);
  return func_00524388(text);
}

void layout(BpQuad* quads, int32_t n, int32_t value, int32_t set, const BpIFontOrigin* origin, Layout kind,
            int line) {
  char text[kTextBytes];
  const int32_t len = static_cast<int32_t>(print(value, text));
  if (len > n) Q_Assert(kSource, line);
  const SprSet* s = font_set(set);
  // Mend: only the caller's n quads are written.
  const int32_t shown = len < n ? len : n;
  for (int32_t i = 0; i < shown; ++i) {
    const SprFrame* f = frame_of(s, static_cast<uint8_t>(text[len - 1 - i]) - 37);
    const float a = qzpc_ee_add(origin->x, static_cast<float>(kBpIFontPitch * (len - 1 - i)));
    float x = a;
    if (kind == Layout::Right) x = qzpc_ee_add(a, static_cast<float>(kBpIFontPitch * (n - len)));
    if (kind == Layout::Centred)
      x = qzpc_ee_sub(qzpc_ee_add(a, static_cast<float>(kBpIFontPitch * n / 2)),
                      static_cast<float>(kBpIFontPitch * len / 2));
    const BpRect rect = {x, origin->y, f ? static_cast<float>(f->right - f->left) : 0.0f,
                         f ? static_cast<float>(f->bottom - f->top) : 0.0f};
    sQuadRect(&quads[i], &rect);
  }
  const BpRect none = {origin->x, origin->y, 0.0f, 0.0f};
  for (int32_t i = len; i < n; ++i) sQuadRect(&quads[i], &none);
}

}  // namespace

void bpIFontUseQuadRect(BpIFontQuadRectFn fn) { sQuadRect = fn ? fn : bpTexSetQuadRect; }

void bpIFont00238fd0(BpQuad* quad, int32_t digit, int32_t set) {
  const SprSet* s = font_set(set);
  const SprFrame* f = frame_of(s, digit + kBpIFontDigitFrame);
  if (!quad || !f) return;
  // Mend: a texture index outside the 32 slots names no raster; its coordinates stay 0.
  const GuestAddress raster =
      f->textureIndex >= 0 && f->textureIndex < kSprSetRasterSlots ? s->rasters[f->textureIndex] : 0;
  float uL = 0, vT = 0, uR = 0, vB = 0;
  if (raster) {
    const SgRaster* r = qz_guest_ptr<SgRaster>(raster);
    const float w = static_cast<float>(r->width), h = static_cast<float>(r->height);
    uL = qzpc_ee_div(static_cast<float>(f->left), w);
    vT = qzpc_ee_div(static_cast<float>(f->top), h);
    uR = qzpc_ee_div(static_cast<float>(f->right), w);
    vB = qzpc_ee_div(static_cast<float>(f->bottom), h);
  }
  float q = 0.0f;  // Without a main camera there is no near plane: q stays 0.
  if (const auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera())) {
    float near_clip;
    std::memcpy(&near_clip, camera + kSgCameraNearClip, 4);
    q = qzpc_ee_div(1.0f, near_clip);
  }
  const float z = kwln::near_screen_z();
  const float uv[4][2] = {{uL, vT}, {uR, vT}, {uR, vB}, {uL, vB}};
  for (int i = 0; i < 4; ++i) {
    SgIm2DVertex& v = quad->v[i];
    v.u = uv[i][0], v.v = uv[i][1];
    v.z = z;
    v.recipZ = q;
    v.r = v.g = v.b = v.a = 255.0f;
  }
}
QZ_NATIVE(0x238FD0, bpIFont00238fd0, "vpii");

void bpIFontSetNumber(BpQuad* quads, int32_t n, int32_t value, int32_t set) {
  char text[kTextBytes];
  const int32_t len = static_cast<int32_t>(print(value, text));
  if (len > n) Q_Assert(kSource, 37);
  // Mend: only the caller's n quads are written.
  for (int32_t i = 0; i < len && i < n; ++i) bpIFont00238fd0(&quads[i], text[len - 1 - i] - '0', set);
}

void bpIFont00238a50(BpQuad* quads, int32_t n, int32_t value, int32_t set, const BpIFontOrigin* origin) {
  layout(quads, n, value, set, origin, Layout::Left, 56);
}
QZ_NATIVE(0x238A50, bpIFont00238a50, "vpiiip");
void bpIFont00238bf0(BpQuad* quads, int32_t n, int32_t value, int32_t set, const BpIFontOrigin* origin) {
  layout(quads, n, value, set, origin, Layout::Right, 89);
}
QZ_NATIVE(0x238BF0, bpIFont00238bf0, "vpiiip");
void bpIFont00238dc0(BpQuad* quads, int32_t n, int32_t value, int32_t set, const BpIFontOrigin* origin) {
  layout(quads, n, value, set, origin, Layout::Centred, 122);
}
QZ_NATIVE(0x238DC0, bpIFont00238dc0, "vpiiip");

GuestAddress func_00239140(int32_t set) {
  const SprSet* s = font_set(set);
  return s ? s->rasters[0] : 0;
}
QZ_NATIVE(0x239140, func_00239140, "ii");
