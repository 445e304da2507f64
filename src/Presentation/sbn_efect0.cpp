// Semblan effect 0 "H_SbnEfect0Draw" and what the battle cut-in effects share: the render states,
// the effect archive's entries handed to cut-in players as embedded archive requests, and the
// calls into the file service, effect trees and sprite sets. Effect 0 loads one effect archive,
// plays its three cut-ins (two of them additively) and ends 16 frames after its end request.
#include <cstring>

#include "Graphics/Effect/mdl_effect.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "Presentation/cutin.h"
#include "Presentation/sbn_efect.h"
#include "Presentation/sbn_efect_work.h"
#include "Presentation/spr_set.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

const SbnEfectServices kOwn = {H_Cdvd_Request, H_Cdvd_IsFileLoaded, H_Cdvd_Destroy, FUN_0034fcd0,
                               FUN_0034fcf0,   func_00112420,       func_001124b0,  campD8SetSprite};
const SbnEfectServices* sServices = &kOwn;

constexpr const char* kTaskName = "H_SbnEfect0Draw";
constexpr uint32_t kEntryHeaderBytes = 256, kEntryNameBytes = 252;

// Player 2's key (40, 3, k2, k3) by type.
struct TypeKey {
  int32_t type;
  uint16_t k2, k3;
};
constexpr TypeKey kPlayer2Keys[] = {{1, 10, 0},  {2, 10, 1},  {3, 10, 2},  {4, 10, 3},   {5, 10, 4},   {6, 10, 9},
                                    {7, 10, 5},  {8, 10, 6},  {9, 10, 7},  {10, 10, 8},  {15, 11, 0},  {16, 11, 1},
                                    {17, 11, 2}, {103, 11, 3}, {233, 11, 5}, {234, 11, 6}};
constexpr uint16_t kEffect0Character = 40, kEffect0Code = 3;
constexpr uint16_t kPlayer0Key[4] = {40, 3, 11, 8}, kPlayer1Key[4] = {40, 3, 11, 9};

SbnEfect0Work* work_of(KwlnTask* task) {
  return task ? static_cast<SbnEfect0Work*>(kwlnTaskGetWorkData(task)) : nullptr;
}
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
HCdvdRequest* request_at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }
GuestAddress address_of(const void* p) { return p ? qz_h2g(p) : 0; }

uint32_t entry_size(const uint8_t* header) {
  uint32_t size;
  std::memcpy(&size, header + kEntryNameBytes, sizeof size);
  return size;
}

// The entries of an archive image of `size` bytes that the file service's readers can reach: up
// to its end mark, each header and its data inside the image.
int16_t count_entries(const uint8_t* image, uint32_t size) {
  int16_t count = 0;
  for (uint64_t offset = 0; offset + kEntryHeaderBytes <= size && count < INT16_MAX;) {
    const uint8_t* header = image + offset;
    if (header[0] == 0) break;
    const uint64_t end = offset + kEntryHeaderBytes + entry_size(header);
    if (end > size) break;
    ++count;
    offset = offset + kEntryHeaderBytes + ((uint64_t{entry_size(header)} + 63) & ~uint64_t{63});
  }
  return count;
}

void file_name(int32_t type, uint32_t scenario, char* out, size_t size) {
  if (scenario != 0 && type == 9) qzpf_snprintf(out, size, "battle/cutin/AGS_sbn_efc0_%02X_00.bin", 0, 9);
  else if (scenario != 0 && type == 1) qzpf_snprintf(out, size, "%s", 0, "battle/cutin/sbn_efc0_03_00.bin");
  else qzpf_snprintf(out, size, "battle/cutin/sbn_efc0_%02X_00.bin", 0, type);
}

void player2_key(int32_t type, uint32_t scenario, uint16_t* key) {
  key[0] = kEffect0Character, key[1] = kEffect0Code, key[2] = 0, key[3] = 0;  // c40_3000 by default
  if (scenario != 0 && type == 1) type = 3;                                   // c40_3a02
  if (scenario != 0 && type == 9) {
    key[2] = 11, key[3] = 4;  // c40_3b04
    return;
  }
  for (const TypeKey& k : kPlayer2Keys)
    if (k.type == type) {
      key[2] = k.k2, key[3] = k.k3;
      return;
    }
}

void step_files(KwlnTask* task, SbnEfect0Work* w) {
  HCdvdRequest* archive = request_at(w->archive);
  if (!archive || cdvd::loaded_or_stop(archive, sServices->is_loaded(archive)) == 0) return;
  for (int i = 0; i < 3; ++i) sbnEfectTakeEntry(archive, i, &w->request[i]);
  uint16_t key[4];
  player2_key(w->type, datGetScenarioMode(), key);
  w->player[2] = address_of(func_00111260(task, key, &w->request[2]));
  KwlnTask* p1 = func_00111260(task, kPlayer1Key, &w->request[1]);
  w->player[1] = address_of(p1);
  func_00111570(p1, 1);
  KwlnTask* p0 = func_00111260(task, kPlayer0Key, &w->request[0]);
  w->player[0] = address_of(p0);
  func_00111570(p0, 1);
  for (int t = 0; t < 2; ++t) {
    // Mend: an archive without the effect entry makes no tree (the console built one from
    // whatever the walk found).
    if (const void* image = H_Cdvd_ArchiveGetFile(archive, 3 + t, nullptr))
      w->tree[t] = address_of(sServices->tree_create(image));
  }
  w->state = kSbnEfectWaitPlayers;
}

GuestAddress step_playing(SbnEfect0Work* w) {
  if (w->player[2]) {
    ++w->value[kSbnEfect0Player2Frames];
    if (kwlnTaskGetState(task_at(w->player[2])) == int(kKwlnTaskEnding)) w->player[2] = 0;
  }
  if (w->value[kSbnEfect0Ending] != 0) {
    ++w->value[kSbnEfect0EndingCounter];
    const int32_t n = w->value[kSbnEfect0EndingCounter];
    if (n >= kSbnEfect0EndingFrames && n >= w->value[kSbnEfect0EndHold] + kSbnEfect0EndingFrames - 1)
      return kKwlnTaskEnd;
  }
  if (w->value[kSbnEfect0EndRequest] != 0) {
    w->value[kSbnEfect0EndRequest] = 0;
    w->value[kSbnEfect0Ending] = 1;
  }
  return 0;
}

}  // namespace

void sbnEfectUseServices(const SbnEfectServices* services) { sServices = services ? services : &kOwn; }
const SbnEfectServices& sbnEfectServices() { return *sServices; }

void sbnEfectSetRenderStates() {
  // z test on, Gouraud, z write on, nearest filtering, vertex alpha, inverse source alpha, source alpha.
  kwln::set_render_states({{6, 1}, {7, 2}, {8, 1}, {9, 1}, {12, 1}, {11, 6}, {10, 5}});
}

bool sbnEfectTakeEntry(HCdvdRequest* archive, int32_t index, HCdvdRequest* embedded) {
  uint32_t size = 0;
  void* data = H_Cdvd_ArchiveGetFile(archive, index, &size);
  if (!data) return false;
  embedded->data = qz_h2g(data);
  embedded->size = size;
  // Linux form: the file service's entry readers walk within the request's second size word and
  // its entry count, so those are filled too (the console's readers walked the data unbounded).
  embedded->size2 = size;
  embedded->members = count_entries(static_cast<const uint8_t*>(data), size);
  H_Cdvd_CacheAddArchiveEntries(kSbnEfectCutinDir, data, size);
  return true;
}

KwlnTask* func_001166a0(KwlnTask* parent, int32_t type, int32_t parameter) {
  auto* w = static_cast<SbnEfect0Work*>(kwln::sg_calloc(1, sizeof(SbnEfect0Work), kSbnEfectWorkHint));
  if (!w) return nullptr;
  KwlnTask* task =
      kwlnTaskCreateWithAutoPriority(parent, kSbnEfectBasePriority, kTaskName, func_00115f00, func_001165c0, w);
  if (!task) {
    kwln::sg_free(w);  // Mend: the record is not left behind when no task takes it.
    return nullptr;
  }
  w->type = type;
  w->parameter = parameter;
  return task;
}

int32_t func_00116760(KwlnTask* task) {
  const SbnEfect0Work* w = work_of(task);
  return w && w->state == kSbnEfectReady ? 1 : 0;
}

void func_00116780(KwlnTask* task) {
  if (SbnEfect0Work* w = work_of(task)) w->state = kSbnEfectStart;
}

void H_Maestro_RequestEndSbnEfect0(KwlnTask* task) {
  if (SbnEfect0Work* w = work_of(task)) w->value[kSbnEfect0EndRequest] = 1;
}

int32_t func_001167c0(KwlnTask* task, int32_t index) {
  if (index == 0) return kSbnEfect0MainLength;
  const SbnEfect0Work* w = work_of(task);
  // Mend: an index outside the table answers 0 (the console read past the table).
  if (!w || index < 0 || index >= kSbnEfect0Values) return 0;
  return w->value[index];
}

GuestAddress func_00115f00(KwlnTask* task) {
  sbnEfectSetRenderStates();
  SbnEfect0Work* w = work_of(task);
  if (!w) return 0;
  switch (w->state) {
    case kSbnEfectRequest: {
      char name[64];
      file_name(w->type, datGetScenarioMode(), name, sizeof name);
      w->archive = address_of(sServices->request(name, 1));
      w->state = kSbnEfectWaitFiles;
      break;
    }
    case kSbnEfectWaitFiles: step_files(task, w); break;
    case kSbnEfectWaitPlayers:
      for (int i = 0; i < 3; ++i)
        if (func_001114b0(task_at(w->player[i])) != 1) return 0;
      w->state = kSbnEfectReady;
      break;
    case kSbnEfectStart:
      for (const GuestAddress p : w->player) func_00111530(task_at(p));  // read players start playing
      w->state = kSbnEfectPlaying;
      break;
    case kSbnEfectPlaying: return step_playing(w);
    default: break;  // ready: waits for the start
  }
  return 0;
}

void func_001165c0(KwlnTask* task) {
  SbnEfect0Work* w = work_of(task);
  if (!w) return;
  for (const HCdvdRequest& r : w->request)
    if (r.data) H_Cdvd_CacheRemove(r.data);
  if (w->archive) {
    sServices->destroy_request(request_at(w->archive));
    w->archive = 0;
  }
  for (GuestAddress& t : w->tree) {
    if (t) sServices->tree_destroy(qz_g2h(t));
    t = 0;
  }
  kwlnTaskSetWorkData(task, nullptr);
  kwln::sg_free(w);
}

QZ_HOSTFN(func_00115f00, "ip");
QZ_HOSTFN(func_001165c0, "vp");
