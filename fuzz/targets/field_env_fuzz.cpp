// The field's environment file (.ENV): the bytes are applied as the field initialisation applies
// them (their guest copy fenced behind), with the filter forwarding, the surface scaling and the
// developer hook as no-ops and a zeroed main camera.
#include <cstring>

#include "../fuzz_target.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_vpad.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_camera.h"

namespace {

constexpr GuestAddress kInput = 0x1C00000;  // the file's bytes, fenced behind
constexpr uint32_t kInputMax = 0x4000;
constexpr GuestAddress kScene = 0x1BFF000;
constexpr GuestAddress kCamera = 0x1BFE000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  if (size > kInputMax) size = kInputMax;
  fld_scene_calls().filter_index = fld_scene_calls().filter_type = fld_scene_calls().filter_duration =
      fld_scene_calls().filter_alpha = [](GuestAddress, int32_t) {};
  fld_env_calls() = FldEnvCalls{[](GuestAddress, const float*) {}, [](GuestAddress, const float*) {},
                                [](GuestAddress, int32_t, int32_t, const char*) { return 0; }};
  std::memset(qz_g2h(kScene), 0, sizeof(SceneInfo));
  qz_guest_ptr<SceneInfo>(kScene)->major = 10;
  qz_guest_write32(kSceneInfoWord, kScene);
  std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
  qz_guest_write32(kwln::kMainCamera, kCamera);
  fld_state()->worldCount = 0;
  FUZZ_UNPOISON(qz_g2h(kInput), kInputMax + 64);
  if (size) std::memcpy(qz_g2h(kInput), data, size);
  FUZZ_POISON(static_cast<uint8_t*>(qz_g2h(kInput)) + size, 64);
  fldrc_apply_field_config(qz_g2h(kInput), static_cast<uint32_t>(size));
  return 0;
}
