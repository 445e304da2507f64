// Effect icons over character and NPC models: preloaded files, two alternating slots whose old
// icon retires two frames later, and the special icon 10.
#include <cstring>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Scene/mt_scene_func.h"
#include "Scene/scene_internal.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

using namespace scene;
using namespace scene_res;

namespace {

// Shows effect icons on character and NPC models. A load pass reads the icon files, and setting an
// icon later looks its data up in the file cache and builds an effect tree from it. A record has
// two slots and a toggle telling which is in use; a change hands the old tree to a task that owns
// and destroys it, then fills the other slot. Icon 10 bypasses this with a slot of its own.
constexpr const char* kSourcePath = "Scene/mt_sceneFunc";
constexpr int kPreloadedIcons = 25;  // icon 25 is not preloaded
constexpr uint32_t kSpecialIcon = 10;
constexpr uint32_t kHeroModel = 0x0400;

// The retirement task's work: frames left and the retired tree.
struct IconRetireWork {
  int32_t framesLeft;
  GuestAddress tree;
};
static_assert(sizeof(IconRetireWork) == 8);

// No range check here: icon must be below 26, which both callers ensure.
const char* icon_path(uint32_t icon) {
  const GuestAddress path = qz_guest_read32(kSceneIconTable + 4 * icon);
  return path ? static_cast<const char*>(qz_g2h(path)) : nullptr;
}

// The guest address of an icon's new effect tree, 0 when none; a failed creation asserts.
GuestAddress create_icon(uint32_t icon, int line) {
  void* data = MT_Scene_FindIconEffectData(icon);
  // Missing file data gives 0 quietly; only a failed creation asserts, with the passed line
  // telling the two model types apart.
  if (!data) return 0;
  void* tree = scene_calls().eff_create(data);
  if (!tree) Q_Assert(kSourcePath, line);
  return tree ? qz_h2g(tree) : 0;
}

// Hands the current icon's tree to a retirement task that destroys it two frames later.
void retire(GuestAddress tree) {
  auto* work = static_cast<IconRetireWork*>(engine_calloc(1, sizeof(IconRetireWork)));
  KwlnTask* task = work ? kwlnTaskCreate(nullptr, "IconEplDestroyDell", 7407, MT_Scene_UpdateIconEplDestroyDellTask,
                                         MT_Scene_DestroyIconEplDestroyDellTask, work)
                        : nullptr;
  if (task) {
    // From here the task owns both the work and the tree. Two updates count down to 0 and keep the
    // tree; the third destroys it.
    work->framesLeft = 2;
    work->tree = tree;
    return;
  }
  // Departure: without a retirement task the old icon is destroyed at once instead of being
  // left unowned.
  if (work) engine_free(work);
  scene_calls().eff_destroy(qz_g2h(tree));
}

}  // namespace

void MT_SceneFunc_LoadIconEffects() {
  const SceneCalls& c = scene_calls();
  for (int k = 0; k < kPreloadedIcons; ++k) {
    const char* path = icon_path(static_cast<uint32_t>(k));
    if (!path) continue;
    void* request = c.file_request(path, 0);
    qz_guest_write32(kSceneIconRequests + 4 * static_cast<uint32_t>(k), request ? qz_h2g(request) : 0);
    c.file_read_sync(request);
  }
}
QZ_NATIVE(0x3BD130, MT_SceneFunc_LoadIconEffects, "v");

void* MT_Scene_FindIconEffectData(uint32_t icon) {
  if (icon >= kSceneIconCount) return nullptr;
  const char* path = icon_path(icon);
  if (!path) return nullptr;
  uint32_t size = 0;
  return scene_calls().cache_find_file(path, &size);
}
QZ_NATIVE(0x3BD1C0, MT_Scene_FindIconEffectData, "pi");

int32_t MT_Scene_SetModelIcon(SceneRes* record, int32_t icon) {
  if (!record) return 0;
  const int type = scene_res_type(record->resID);
  if (type != kResModelChar && type != kResModelNpc) return 0;
  const bool isChar = type == kResModelChar;
  // Only the low byte counts, so -1 becomes 255: past the table, it retires the shown icon and
  // creates none.
  const uint32_t i = static_cast<uint32_t>(icon) & 0xFF;
  if (i == kSpecialIcon) {
    // The toggle and the two slots are left alone. The tree is created once and restarted after
    // that; if creation gave 0, the next call tries again.
    if (!res_word(record, kIcon10)) {
      if (MT_Scene_FindIconEffectData(kSpecialIcon)) {
        res_word(record, kIcon10) = create_icon(kSpecialIcon, isChar ? 1690 : 1736);
        func_005225a8("10ban icon create\n");
      }
    } else {
      scene_calls().eff_restart(res_object(record, kIcon10));
      func_005225a8("10ban icon reset\n");
    }
    return 1;
  }
  const uint8_t b = res_byte(record, kIconToggle) ? 1 : 0;
  // With the toggle at 0 the current icon is in slot 1 and the new one goes to slot 0; the flip to
  // 1 then makes slot 0 current.
  const uint32_t current = b ? kIconSlot0 : kIconSlot1;
  const uint32_t next = b ? kIconSlot1 : kIconSlot0;
  if (const GuestAddress tree = res_word(record, current)) retire(tree);
  // The tree now belongs to the retirement, and this slot must be empty when the next change fills
  // it or leaves it unset.
  res_word(record, current) = 0;
  if (i < kSceneIconCount) res_word(record, next) = create_icon(i, isChar ? 1715 : 1763);
  res_byte(record, kIconToggle) = b ? 0 : 1;
  return 1;
}
QZ_NATIVE(0x3BAC40, MT_Scene_SetModelIcon, "ipi");

int32_t MT_Scene_SetModelIconById(uint32_t resId, int32_t icon) {
  SceneRes* r = MT_Scene_GetRes(resId);
  return r ? MT_Scene_SetModelIcon(r, icon) : 0;
}
QZ_NATIVE(0x3BB010, MT_Scene_SetModelIconById, "iii");

int32_t MT_Scene_SetNpcModelIconById(uint32_t npcIndex, int32_t icon) {
  return MT_Scene_SetModelIconById(0x0C00 | (npcIndex & kSceneResIndexMask), icon);
}
QZ_NATIVE(0x3BB060, MT_Scene_SetNpcModelIconById, "iii");

int32_t MT_SceneFunc_CmdSetHeroIcon() {
  const SceneCalls& c = scene_calls();
  c.script_int_para(0);  // read and not used
  // The result is dropped: the command returns 1 even when the record is missing.
  MT_Scene_SetModelIconById(kHeroModel, c.script_int_para(1));
  return 1;
}
QZ_NATIVE(0x3BD230, MT_SceneFunc_CmdSetHeroIcon, "i");

GuestAddress MT_Scene_UpdateIconEplDestroyDellTask(KwlnTask* task) {
  auto* work = static_cast<IconRetireWork*>(kwlnTaskGetWorkData(task));
  if (--work->framesLeft >= 0) return 0;
  if (work->tree) scene_calls().eff_destroy(qz_g2h(work->tree));
  // Cleared so that the destroy callback, which also frees the work, does not destroy the tree
  // again.
  work->tree = 0;
  return kKwlnTaskEnd;
}
QZ_NATIVE(0x3B8210, MT_Scene_UpdateIconEplDestroyDellTask, "ip");

void MT_Scene_DestroyIconEplDestroyDellTask(KwlnTask* task) {
  auto* work = static_cast<IconRetireWork*>(kwlnTaskGetWorkData(task));
  if (!work) return;
  // Still set when the task is destroyed before its countdown has run out.
  if (work->tree) scene_calls().eff_destroy(qz_g2h(work->tree));
  work->tree = 0;
  engine_free(work);
}
QZ_NATIVE(0x3B8270, MT_Scene_DestroyIconEplDestroyDellTask, "vp");
