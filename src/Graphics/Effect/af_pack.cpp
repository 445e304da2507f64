// After-image packs: the start-up of the "after effect render" task and its update.
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "sg/sg.h"

KwlnTask* AfPackCreateAfterEffectRenderTask() {
  static const char kTexture[] = "effect/z0.tmx";
  HCdvdRequest* request = H_Cdvd_Request(kTexture, 0);
  if (request) H_Cdvd_ReadSync(request);
  void* texture = effReadTexture(kTexture);
  qz_guest_write32(kAfPackTexture, texture ? qz_h2g(texture) : 0);
  if (request) H_Cdvd_Destroy(request);
  qz_guest_write32(kAfPackFirst, 0);
  qz_guest_write32(kAfPackLast, 0);
  KwlnTask* task = kwlnTaskInitEx("after effect render", 4170, 1, 2, AfPackUpdateAfterEffectRenderTask, nullptr, nullptr);
  qz_guest_write32(kAfPackTask, task ? qz_h2g(task) : 0);
  return task;
}

GuestAddress AfPackUpdateAfterEffectRenderTask(KwlnTask*) {
  // With no pack in the list there is nothing to update, reap or draw.
  if (qz_guest_read32(kAfPackFirst)) AfPackRunPacks();
  return 0;
}
