// Attaching the user-data plug-in: the engine module, then the extension and its stream
// callbacks on the seven object kinds, in a fixed order, each result kept in the module's words.
#include "sg/sg_base.h"
#include "sg/sg_camera.h"
#include "sg/sg_geometry.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_light.h"
#include "sg/sg_material.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_texture.h"
#include "sg/sg_userdata.h"
#include "sg/sg_world.h"

namespace {

using RegisterFn = int32_t (*)(int32_t, uint32_t, GuestAddress, GuestAddress, GuestAddress);
using StreamFn = int32_t (*)(uint32_t, GuestAddress, GuestAddress, GuestAddress);

struct Kind {
  RegisterFn add;
  StreamFn stream;
};

// Geometry, world sector, frame, camera, light, material, texture.
const Kind kKinds[kSgUserDataKinds] = {
    {qzsg_func_003c2b70, qzsg_func_003c2ba0},
    {qzsg_func_003c8d00, qzsg_SgpWorldSectorRegisterPluginStream},
    {qzsg_SgFrameRegisterPlugin, qzsg_func_003e5520},
    {qzsg_func_003e8410, qzsg_func_003e5220},
    {qzsg_func_003c3920, qzsg_func_003c3950},
    {qzsg_func_003c4310, qzsg_func_003c4340},
    {qzsg_SgTextureRegisterPlugin, qzsg_SgTextureRegisterPluginStream},
};

void keep(int32_t index, int32_t result) {
  qz_guest_write32(kSgUserDataResults + 4 * static_cast<uint32_t>(index), static_cast<uint32_t>(result));
}

}  // namespace

int qzsg_func_003bd160() {
  if (qzsg_SgEngineRegisterPlugin(0, kSgUserDataPluginId, sg_host_fn(qzsg_func_003bbe60, "ppii"),
                                  sg_host_fn(qzsg_func_003bbe80, "ppii")) < 0)
    return 0;
  const GuestAddress ctor = sg_host_fn(qzsg_UserDataObjectConstruct, "ppii");
  const GuestAddress dtor = sg_host_fn(qzsg_func_003bcbe0, "ppii");
  const GuestAddress copy = sg_host_fn(qzsg_func_003bcc80, "pppii");
  const GuestAddress read = sg_host_fn(qzsg_func_003bcd50, "ppipii");
  const GuestAddress write = sg_host_fn(qzsg_UserDataObjectStreamWrite, "ppipii");
  const GuestAddress size = sg_host_fn(qzsg_func_003bce50, "ipii");
  for (int32_t k = 0; k < kSgUserDataKinds; ++k) {
    const int32_t offset = kKinds[k].add(8, kSgUserDataPluginId, ctor, dtor, copy);
    keep(2 * k, offset);
    if (offset < 0) return 0;
    const int32_t stream = kKinds[k].stream(kSgUserDataPluginId, read, write, size);
    keep(2 * k + 1, stream);
    if (stream < 0) return 0;
  }
  return 1;
}
