// The field's camera file read into its outputs: the input is the camera file as the field pack's
// member gives it (its guest bytes fenced behind it).
#include <cstring>

#include "../fuzz_target.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_fldCamera.h"
#include "Kernel/h_cdvd.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/guest_memory.h"

namespace {

constexpr GuestAddress kInput = 0x1C00000;  // the file's bytes, fenced behind
constexpr uint32_t kInputMax = 0x1000;
constexpr GuestAddress kScene = 0x1BFF000;
constexpr GuestAddress kPack = 0x1BFF100;  // stands for a loaded pack: only its word is read
constexpr const char* kMember = "field/pack/f006_001.CMR";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  if (size > kInputMax) size = kInputMax;
  std::memset(qz_g2h(kScene), 0, sizeof(SceneInfo));
  qz_guest_ptr<SceneInfo>(kScene)->major = 6;
  qz_guest_ptr<SceneInfo>(kScene)->minor = 1;
  qz_guest_write32(kSceneInfoWord, kScene);
  FUZZ_UNPOISON(qz_g2h(kInput), kInputMax + 64);
  if (size) std::memcpy(qz_g2h(kInput), data, size);
  FUZZ_POISON(static_cast<uint8_t*>(qz_g2h(kInput)) + size, 64);
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  char name[256];
  if (!H_Cdvd_MakeRequestName(kMember, name)) return 0;
  H_Cdvd_CacheAdd(kPack, qz_g2h(kInput), static_cast<uint32_t>(size), name);
  qz_guest_write32(kFldPacRequest, kPack);
  SgMatrix m{};
  float fov = 0, offset[3] = {}, radius = 0, height = 0;
  int32_t type = 0;
  volatile int32_t sink = Q_FldCamera_ReadCmr(qz_g2h(1), &m, &fov, &type, offset, &radius, &height);
  sink = sink + type;
  qz_guest_write32(kFldPacRequest, 0);
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  return static_cast<int>(sink & 0);
}
