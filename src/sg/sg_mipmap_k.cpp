// The mip-map K pass: texel area against world area on every triangle of the world that uses a
// texture (measured by the collision module's sector and triangle bodies), seen through the main
// camera's view window at the video mode's resolution. The quotients follow the console float
// rules; the logarithm is the guest library's.
#include "sg/sg_mipmap_k.h"

#include <cmath>
#include <cstring>

#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_camera.h"
#include "sg/sg_driver.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"
#include "sg/sg_texture.h"

namespace {

constexpr uint32_t kPassHint = 0x10000;

SgpWorldSector* sector_cb(SgpWorldSector* sector, void* pass) {
  return func_004bcae0(qz_h2g(sector), static_cast<SgMipKPass*>(pass)) ? sector : nullptr;
}

SgTexture* texture_cb(SgTexture* texture, void* pass) {
  return func_004bcb30(qz_h2g(texture), static_cast<SgMipKPass*>(pass)) ? texture : nullptr;
}

}  // namespace

int32_t qzsg_func_003db480(const void* material, GuestAddress texture) {
  return material && qz_guest_read32(qz_h2g(material)) == texture ? 1 : 0;
}
QZ_HOSTFN(qzsg_func_003db480, "ipi");

GuestAddress func_004bcae0(GuestAddress sector, SgMipKPass* pass) {
  pass->materialTest = qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg_func_003db480), "ipi");
  func_004bca00(qz_guest_ptr<SgpWorldSector>(sector), pass);
  return sector;
}
QZ_NATIVE(0x4BCAE0, func_004bcae0, "iip");

GuestAddress func_004bcb30(GuestAddress texture, SgMipKPass* pass) {
  // Mended: a texture without a raster (whose size the measure reads) is passed over.
  if (!texture || !qz_guest_read32(texture)) return texture;
  pass->texture = texture;
  pass->sum = 0.0f;
  pass->count = 0;
  qzsg_SgpWorldForAllWorldSectors(qz_guest_ptr<SgpWorld>(pass->world), sector_cb, pass);
  if (pass->count > 0) {
    const float mean = qzpc_ee_div(pass->sum, float(pass->count));
    const float k = -qzpc_ee_div(func_0052ea30(mean), func_0052ea30(2.0f));
    func_004d8320(texture, k);
  }
  return texture;
}
QZ_NATIVE(0x4BCB30, func_004bcb30, "iip");

void func_004bcbf0(GuestAddress world, GuestAddress camera) {
  const auto* w = qz_guest_ptr<SgpWorld>(world);
  if (!w || !camera) return;
  if (!(w->worldFlags & kSgWorldTexCoordBits) || (w->worldFlags & kSgWorldNativeFlag)) return;
  SgVideoMode mode{};
  qzsg_SgEngineGetVideoModeInfo(&mode, qzsg_SgEngineGetCurrentVideoMode());
  const auto* cam = qz_guest_ptr<SgCamera>(camera);
  const float vx = cam->viewWindow.x, vy = cam->viewWindow.y;
  const float density = qzpc_ee_div(float(mode.width * mode.height), (vx + vx) * (vy + vy));
  auto* pass = static_cast<SgMipKPass*>(sg_malloc(sizeof(SgMipKPass), kPassHint));
  if (!pass) return;
  *pass = SgMipKPass{0, world, 0, 0.0f, 0, density, 0};
  if (SgTexDictionary* d = qzsg_SgTexDictionaryGetCurrent()) qzsg_SgTexDictionaryForAllTextures(d, texture_cb, pass);
  sg_free(pass);
}
QZ_NATIVE(0x4BCBF0, func_004bcbf0, "vii");
