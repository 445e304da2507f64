// The field's two archives (.pac and .fpc), the dungeon's shared object models and the queue of
// world files that field initialisation loads.
#include <cstdio>
#include <iterator>

#include "Harlow/Field/field.h"
#include "Harlow/Field/field_calls.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/Kwln/kwln_task.h"

namespace {

constexpr int32_t kFieldModelType = 4;
constexpr int32_t kRoomSeconds[9] = {18, 8, 7, 6, 5, 4, 3, 2, 1};

HCdvdRequest* request_at(GuestAddress word) {
  const GuestAddress a = qz_guest_read32(word);
  return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr;
}

void request_archive(GuestAddress word, const char* extension, int32_t major, int32_t minor) {
  if (qz_guest_read32(word)) return;
  char path[64];
  std::snprintf(path, sizeof path, "field/pack/f%03d_%03d.%s", major, minor, extension);
  HCdvdRequest* r = H_Cdvd_Request(path, 1);
  qz_guest_write32(word, r ? qz_h2g(r) : 0);
}

// Not requested, or loaded.
int32_t archive_ready(GuestAddress word) {
  HCdvdRequest* r = request_at(word);
  return !r || H_Cdvd_IsFileLoaded(r) ? 1 : 0;
}

void destroy_archive(GuestAddress word) {
  if (HCdvdRequest* r = request_at(word)) H_Cdvd_Destroy(r);
  qz_guest_write32(word, 0);
}

GuestAddress create_model(int32_t id, const char* path) {
  return fld_calls().models.create_from_path(kFieldModelType, static_cast<int16_t>(id), path, 0);
}

void queue_entry(FldState* f, int32_t first, int32_t second) {
  if (f->queueCount < 0 || f->queueCount >= static_cast<int32_t>(std::size(f->queue))) return;
  f->queue[f->queueCount].first = static_cast<int16_t>(first);
  f->queue[f->queueCount].second = static_cast<int16_t>(second);
  ++f->queueCount;
}

}  // namespace

bool fld_is_random_floor(int32_t major, int32_t minor) {
  return minor == 0 && ((major >= 21 && major <= 28) || (major >= 41 && major <= 48));
}
bool fld_is_boss_floor(int32_t major) { return (major >= 51 && major <= 58) || (major >= 71 && major <= 78); }

void Q_Fldrc_RequestArchives() {
  const GuestAddress root = fld_state()->rootTask;
  if (!root) return;
  KwlnTask* task = qz_guest_ptr<KwlnTask>(root);
  Q_Fldrc_RequestFldPac(Q_Field_GetMajorId(task), Q_Field_GetMinorId(task));
  Q_Fldrc_RequestFldFpc(Q_Field_GetMajorId(task), Q_Field_GetMinorId(task));
}

void Q_Fldrc_RequestFldPac(int32_t major, int32_t minor) { request_archive(kFldPacRequest, "pac", major, minor); }
void Q_Fldrc_RequestFldFpc(int32_t major, int32_t minor) { request_archive(kFldFpcRequest, "fpc", major, minor); }

int32_t Q_Fldrc_ArePacksLoaded() {
  if (!fld_state()->rootTask) return 1;
  return archive_ready(kFldPacRequest) && archive_ready(kFldFpcRequest) ? 1 : 0;
}
int32_t Q_Fldrc_IsFldPacLoaded() { return archive_ready(kFldPacRequest); }
int32_t Q_Fldrc_IsFpcLoaded() { return archive_ready(kFldFpcRequest); }

void Q_Fldrc_DestroyArchives() {
  Q_Fldrc_DestroyFldPac();
  Q_Fldrc_DestroyFldFpc();
}
void Q_Fldrc_DestroyFldPac() { destroy_archive(kFldPacRequest); }
void Q_Fldrc_DestroyFldFpc() { destroy_archive(kFldFpcRequest); }

void* Q_Fldrc_GetFldPacCdvd() { return request_at(kFldPacRequest); }

void Q_Fldrc_QueueFieldResources(int32_t major, int32_t minor) {
  FldState* f = fld_state();
  f->worldCount = 0;
  f->initStep = 0;
  const bool random = fld_is_random_floor(major, minor);
  const bool boss = fld_is_boss_floor(major);
  if (!random && !boss) {
    Q_Fldrc_RequestFldFpc(major, minor);
    queue_entry(f, major, minor);
  } else {
    int32_t roomMajor = major;
    if (boss) {
      f->floorFlags |= kFldFloorFlagsFresh;
      f->mapRequest = fld_calls().parts.request_map(major, minor);
      roomMajor = major - 30;
      if (!qz_guest_read32(kFldDungeonFloorModel))
        qz_guest_write32(kFldDungeonFloorModel, create_model(0xFFFF, "field/grmd/fobj000.RMD"));
    }
    // Mend: kept room worlds were reused without looking; any empty word loads the rooms anew.
    bool kept = true;
    for (int i = 0; i < kFldDungeonResourceCount; ++i) kept = kept && qz_guest_read32(kFldDungeonResources + 4 * i);
    if (!(f->floorFlags & kFldFloorFlagsFresh) && kept) {
      for (int i = 0; i < kFldDungeonResourceCount; ++i) f->worlds[i] = qz_guest_read32(kFldDungeonResources + 4 * i);
      f->worldCount = kFldDungeonResourceCount;
      f->initStep = 4;
    } else {
      Q_Fldrc_RequestFldFpc(major, minor);
      for (int32_t second : kRoomSeconds) queue_entry(f, roomMajor, second);
    }
  }
  if (random || boss || (major >= 21 && major <= 28) || (major >= 41 && major <= 48)) {
    f->objectModel1 = create_model(0xFFFE, "field/grmd/fobj001.RMD");
    f->objectModel2 = create_model(0xFFFD, "field/grmd/fobj002.RMD");
  }
  qz_guest_write32(kFldMemoryWord, qz_guest_read32(kSgByteTotal));
}
