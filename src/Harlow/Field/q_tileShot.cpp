// The tiled screenshot: the scene at twice the screen size in four 640 x 448 tiles, each rendered
// by one task pass through the main camera narrowed to the tile and written as a BMP file on the
// host file system. The tile renderer it hands the tiles to has no body in this program, so a shot
// ends in the trap report; the pad service keeps the second pad's buttons clear, so the kernel's
// trigger never fires in play.
#include <cstring>

#include "Harlow/Field/field.h"
#include "Harlow/Field/q_devtools.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_camera.h"

// The engine's tile renderer (its tile toolkit): no native body is bound to it.
QZ_TRAP(0x4BF540, func_004bf540);

namespace {

constexpr GuestAddress kTileRenderer = 0x4BF540;
constexpr int32_t kImageWidth = 1280, kImageHeight = 896, kTileWidth = 640, kTileHeight = 448;

SgCamera* main_camera() { return static_cast<SgCamera*>(kwlnGetMainCamera()); }

// The view of a camera that a tile narrows: view matrix, view window, view offset, frustum
// planes, frustum box and corners.
void copy_view(SgCamera* to, const SgCamera* from) {
  to->viewMatrix = from->viewMatrix;
  to->viewWindow = from->viewWindow;
  to->viewOffset = from->viewOffset;
  std::memcpy(to->planes, from->planes, sizeof to->planes);
  to->frustumBox = from->frustumBox;
  std::memcpy(to->corners, from->corners, sizeof to->corners);
}

const char* console_text(GuestAddress a) { return static_cast<const char*>(qz_g2h(a)); }

}  // namespace

int func_001e7720() {
  SgCamera* camera = main_camera();
  if (!camera) return 0;
  const SgCamera saved = *camera;
  // The renderer takes seven words; the call goes to its body as bound, without adaptation.
  using TileRenderer = int32_t(GuestAddress, int32_t, int32_t, int32_t, int32_t, GuestAddress, GuestAddress);
  auto* render = reinterpret_cast<TileRenderer*>(qz_fn_g2h(kTileRenderer));
  render(qz_h2g(camera), kImageWidth, kImageHeight, kTileWidth, kTileHeight, qz_fn_h2g(reinterpret_cast<const void*>(&func_001e75b0)),
         qz_fn_h2g(reinterpret_cast<const void*>(&func_001e7540)));
  copy_view(camera, &saved);
  qz_guest_write32(kShotCounter, qz_guest_read32(kShotCounter) + 1);
  return 0;
}
QZ_NATIVE(0x1E7720, func_001e7720, "i");

GuestAddress func_001e75b0(GuestAddress tileCamera) {
  qzpf_printf(console_text(kShotTileFormat), 0);
  if (SgCamera* camera = main_camera()) copy_view(camera, qz_guest_ptr<SgCamera>(tileCamera));
  kwlnTaskSetPriorityGateB(0);
  kwlnTaskMain();
  kwlnTaskSetPriorityGateB(1);
  return tileCamera;
}
QZ_NATIVE(0x1E75B0, func_001e75b0, "ii");

GuestAddress func_001e7540(GuestAddress image, int32_t x, int32_t y, GuestAddress) {
  char name[64];
  qzpf_sprintf(name, "hst:image%d_%d_%d.bmp", 0, static_cast<int32_t>(qz_guest_read32(kShotCounter)), x, y);
  qz_guest_write32(kHostFsReady, 0);
  const GuestAddress written = q_devtool_calls().write_bmp(image, name);
  qzpf_printf(console_text(kShotWriteFormat), 0, written);
  return image;
}
QZ_NATIVE(0x1E7540, func_001e7540, "iiiii");
