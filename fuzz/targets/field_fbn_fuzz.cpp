// FBN placement files and the FILTER.FLD table: the first byte picks which, the rest is the file
// (its guest bytes fenced behind it). An FBN file goes through the model list and the placement
// with stand-ins for the models and the scene; a filter table is installed and drawn once.
#include <cstring>

#include "../fuzz_target.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_fldFBN.h"
#include "Harlow/Field/q_fldFilter.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/guest_memory.h"
#include "sg_test_arena.h"

namespace {

constexpr GuestAddress kInput = 0x1C00000;  // the file's bytes, fenced behind
constexpr uint32_t kInputMax = 0x40000;
constexpr GuestAddress kScene = 0x1BFF000;
constexpr GuestAddress kModel = 0x1BF0000;     // one zeroed model record for every model
constexpr GuestAddress kResource = 0x1BF1000;  // one zeroed NPC resource for every NPC

GuestAddress model(uint16_t, int16_t, uint32_t) { return kModel; }
int32_t ready(GuestAddress) { return 1; }
int32_t base_ready() { return 1; }
GuestAddress clone(GuestAddress) { return kModel; }
void update(void*) {}
void anim(void*, int32_t, int32_t, int32_t, int32_t) {}
uint32_t point(uint32_t i) { return 0x2000 | i; }
uint32_t npc(uint32_t i, int32_t, void*) {
  std::memset(qz_g2h(kResource), 0, 544);
  return 0xC00 | i;
}
SceneRes* res(uint32_t) { return qz_guest_ptr<SceneRes>(kResource); }
SceneRes* visible(uint32_t, int32_t) { return res(0); }
void place(uint32_t, const float*, const float*) {}
void ctl(KwlnTask*, float) {}
void* ring(KwlnTask*, float) { return nullptr; }
KwlnTask* icon(KwlnTask*, int32_t, uint32_t) { return nullptr; }
void icon_model(KwlnTask*, GuestAddress) {}
void icon_visible(KwlnTask*, int32_t) {}

int32_t in_range(int32_t, int32_t, int32_t, int32_t) { return 1; }
int32_t month() { return 6; }
int32_t day() { return 1; }
int32_t slot() { return 3; }
int32_t flag(int32_t f) { return f & 1; }
int32_t level(int32_t) { return 2; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !sgtest::fuzz_engine_start(size, false)) return 0;
  const uint8_t which = data[0] % 2;
  ++data, --size;
  if (size > kInputMax) size = kInputMax;
  fld_data_calls() = FldDataCalls{in_range, month, day, slot, flag, level};
  fld_fbn_calls() = FldFbnCalls{model, ready, base_ready, clone, update, anim, point, npc, res, visible, place, ctl,
                                ring, icon, icon_model, icon_visible};
  std::memset(qz_g2h(kScene), 0, sizeof(SceneInfo));
  qz_guest_write32(kSceneInfoWord, kScene);
  std::memset(qz_g2h(kModel), 0, 0x1000);
  qz_guest_write32(kFldBaseModel, 0);
  FUZZ_UNPOISON(qz_g2h(kInput), kInputMax + 64);
  if (size) std::memcpy(qz_g2h(kInput), data, size);
  FUZZ_POISON(static_cast<uint8_t*>(qz_g2h(kInput)) + size, 64);
  const uint32_t n = static_cast<uint32_t>(size);
  if (which == 0) {
    FbnCreateModels(kInput, n);
    // The pack path's placement over the same image (a stand-in request word: the marker).
    Q_FldFBN_PlaceNpcModels(kFldPacMarker, kInput);
  } else {
    fld_filter_state().table = 0;  // the engine's memory is new for every input
    fld_filter_install(data, n);
    for (int32_t i : {1, 255}) {
      fldFilterBeginTransition(i, size ? static_cast<int32_t>(data[0]) : 0, i);
      Q_FldFilter_Main();
    }
    fldFilterBeginTransition(0, 0, 0);
  }
  sgtest::close_engine_base(false);
  return 0;
}
