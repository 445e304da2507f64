// The field's start-up data, the "read startup data" task, the per-field pack, message and NPC
// script and the field script, and the lookups in the pack and the comu table.
#include "Harlow/Field/q_data.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Calendar/calendar.h"
#include "Calendar/comu_table.h"
#include "Graphics/Model/mdl_manager.h"
#include "Harlow/Field/field.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/trap.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

// ---- Per-field file helpers (shared with the environment, hit and map files) ----

GuestAddress fld_copy_to_block(const void* data, uint32_t size) {
  void* block = sg_malloc(size ? size : 1, 0x40000);
  if (!block) return 0;
  std::memcpy(block, data, size);
  return qz_h2g(block);
}

bool fld_pac_loaded() {
  auto* pac = static_cast<HCdvdRequest*>(Q_Fldrc_GetFldPacCdvd());
  return pac && H_Cdvd_IsFileLoaded(pac);
}

GuestAddress fld_request_if_present(const char* path) {
  if (!H_Cdvd_FileExists(path)) return 0;
  HCdvdRequest* r = H_Cdvd_Request(path, 0);
  return r ? qz_h2g(r) : 0;
}

namespace {

constexpr uint32_t kAllocHint = 0x40000;
constexpr uint32_t kStartupTaskBase = 10;
constexpr const char* kSource = "q_data";
constexpr const char* kFloorTableFiles[2] = {"field/table/dungeonAT.bin", "field/table/dungeonVell.bin"};
// The latest date and slot of the year: the end a backward walk starts from.
constexpr int32_t kYearEndMonth = 3, kYearEndDay = 31, kYearEndSlot = 8;

// The comu table image and its record count (host statics of the field).
GuestAddress sComuTable = 0;
int32_t sComuTableRecords = 0;

FldDataCalls sCalls = {clndIsDateInRange, clndGetCurrentMonth, clndGetCurrentDay, datGetTime, datGetFlag,
                       datGetSocialLinkLevel};

uint32_t word(GuestAddress a) { return qz_guest_read32(a); }
void set_word(GuestAddress a, uint32_t v) { qz_guest_write32(a, v); }

GuestAddress copy_to_block(const void* data, uint32_t size) { return fld_copy_to_block(data, size); }

void free_block(GuestAddress a) {
  if (a) sg_free(qz_g2h(a));
}

// The loaded request's bytes handed to `take`; false when it could not be read.
template <typename Take>
bool take_request(HCdvdRequest* r, const char* path, Take take) {
  const bool read = r->state == kCdvdDone && r->data != 0;
  if (read)
    take(qz_g2h(r->data), r->size);
  else
    std::fprintf(stderr, "jqpc: field: %s could not be read; it is not loaded\n", path);
  H_Cdvd_Destroy(r);
  return read;
}

// Reads a disc file at once (request, wait, hand over, destroy the request). A missing or
// unreadable file gives one line and hands nothing over.
template <typename Take>
bool read_now(const char* path, Take take) {
  if (!H_Cdvd_FileExists(path)) {
    std::fprintf(stderr, "jqpc: field: %s is missing; it is not loaded\n", path);
    return false;
  }
  HCdvdRequest* r = H_Cdvd_Request(path, 0);
  if (!r) {
    std::fprintf(stderr, "jqpc: field: %s cannot be requested; it is not loaded\n", path);
    return false;
  }
  H_Cdvd_ReadSync(r);
  return take_request(r, path, take);
}

// Reads a file into a new engine block: its guest address (0 when none) and size.
GuestAddress read_to_block(const char* path, uint32_t* size) {
  GuestAddress image = 0;
  read_now(path, [&](const void* data, uint32_t n) {
    image = copy_to_block(data, n);
    if (size) *size = image ? n : 0;
  });
  return image;
}


// ---- Per-field files ----

bool pac_loaded() { return fld_pac_loaded(); }

void scene_ids(int32_t* major, int32_t* minor) {
  const SceneInfo* s = MT_Scene_GetScene();
  *major = s ? s->major : -1;
  *minor = s ? s->minor : -1;
}

GuestAddress request_if_present(const char* path) { return fld_request_if_present(path); }

GuestAddress request_scene_file(const char* format) {
  if (pac_loaded()) return kFldPacMarker;
  int32_t major, minor;
  scene_ids(&major, &minor);
  char path[64];
  std::snprintf(path, sizeof path, format, major, minor);
  return request_if_present(path);
}

// Installs a per-field file: 1 when done (image and size set when something was installed),
// 0 while the disc file is still loading.
int32_t install(GuestAddress request, const char* member, GuestAddress* image, uint32_t* size) {
  struct Out {
    GuestAddress* image;
    uint32_t* size;
  } out{image, size};
  return fld_take_file(
      request, member,
      [](const void* data, uint32_t n, void* context) {
        auto* o = static_cast<Out*>(context);
        *o->image = copy_to_block(data, n);
        *o->size = *o->image ? n : 0;
      },
      &out);
}

int32_t install_scene_file(GuestAddress request, const char* format, GuestAddress* image, uint32_t* size) {
  int32_t major, minor;
  scene_ids(&major, &minor);
  char member[64];
  std::snprintf(member, sizeof member, format, major, minor);
  return install(request, member, image, size);
}

}  // namespace

int32_t fld_take_file(GuestAddress request, const char* member, void (*take)(const void*, uint32_t, void*),
                      void* context) {
  if (!request) return 1;
  if (request == kFldPacMarker) {
    uint32_t n = 0;
    if (const void* data = H_Cdvd_CacheFindFile(member, &n)) take(data, n, context);
    return 1;
  }
  HCdvdRequest* r = qz_guest_ptr<HCdvdRequest>(request);
  // Mend: a failed read ends the wait (with one line) instead of waiting for ever.
  if (!cdvd::request_ended(r)) return 0;
  take_request(r, r->name, [&](const void* data, uint32_t n) { take(data, n, context); });
  return 1;
}

void Q_Data_InstallPackImage(GuestAddress image, uint32_t size) {
  FldState* f = fld_state();
  f->pack = image;
  set_word(kFldPackImageSize, size);
  if (!image) return;
  int32_t count = size >= 4 ? qz_guest_read32(image) : 0;
  // Mend: the record count was taken unchecked; one that is negative or runs past the image is
  // cut to the records the image holds.
  const int64_t fits = size >= kFldPackHeaderSize ? (size - kFldPackHeaderSize) / sizeof(FldPackRecord) : 0;
  if (count < 0 || count > fits) {
    std::fprintf(stderr, "jqpc: field: the pack's record count %d does not fit its %u bytes; %lld records kept\n",
                 count, size, static_cast<long long>(count < 0 ? 0 : fits));
    count = count < 0 ? 0 : static_cast<int32_t>(fits);
  }
  f->packRecordCount = count;
  f->packRecords = image + kFldPackHeaderSize;
  f->talkGroups = f->packRecords + sizeof(FldPackRecord) * static_cast<uint32_t>(count);
}

namespace {

// ---- The start-up task ----

GuestAddress update_startup(KwlnTask* task) { return Q_Data_UpdateReadStartupDataTask(task); }
void destroy_startup(KwlnTask* task) { Q_Data_DestroyReadStartupDataTask(task); }

KwlnTask* create_startup(KwlnTask* parent, uint32_t answer) {
  auto* w = static_cast<FldStartupWork*>(sg_calloc(1, sizeof(FldStartupWork), kAllocHint));
  if (!w) return nullptr;
  w->answer = answer;
  KwlnTask* task =
      kwlnTaskCreateWithAutoPriority(parent, kStartupTaskBase, "read startup data", update_startup, destroy_startup, w);
  if (!task) sg_free(w);  // no task to own the work: give it back rather than lose it
  return task;
}

// ---- Dates ----

struct DateSlot {
  int32_t month, day, slot;
};

bool is_today(int32_t month, int32_t day) {
  return sCalls.current_month() == month && sCalls.current_day() == day;
}

bool flag_set(int32_t flag) { return flag != -1 && sCalls.flag(flag) != 0; }

FldComuRecord* comu_at(int32_t i) { return qz_guest_ptr<FldComuRecord>(sComuTable + 128u * static_cast<uint32_t>(i)); }

bool comu_applies(const FldComuRecord* r, const DateSlot& end, int32_t slot) {
  if (!sCalls.date_in_range(r->month, r->day, end.month, end.day)) return false;
  // The start day's rule is the pack's: a slot below the record's own start slot does not count.
  if (is_today(r->month, r->day) && slot < r->slot) return false;
  for (int32_t flag : r->forbid)
    if (flag_set(flag)) return false;
  for (int32_t flag : r->require)
    if (flag_set(flag)) return true;
  return false;
}

}  // namespace

FldDataCalls& fld_data_calls() { return sCalls; }

// ---- Start-up loaders ----

int func_001b7d00() {
  void* buffer = sg_calloc(1, kFldStartupStreamBufferSize, kAllocHint);
  set_word(kFldStartupStreamBuffer, buffer ? qz_h2g(buffer) : 0);
  KwlnTask* task = H_Snd_CreateStreamTask(nullptr, 6, buffer ? qz_h2g(buffer) : 0, 2, 490, 1);
  set_word(kFldStartupStreamTask, task ? qz_h2g(task) : 0);
  return task ? 1 : 0;
}
QZ_NATIVE(0x1B7D00, func_001b7d00, "i");

int32_t func_001b7d60() {
  const GuestAddress task = word(kFldStartupStreamTask);
  if (!task) return 1;
  if (!H_Snd_StreamTaskIsFinished(qz_guest_ptr<KwlnTask>(task))) return 0;
  set_word(kFldStartupStreamTask, 0);
  return 1;
}

KwlnTask* fld_game_over_started(KwlnTask* script) {
  if (!script)
    qzpc_stop_in_order("qzpc: stopped: the game over cannot go on without procedure 1 of field/script/field.bf, "
                       "which could not be started (exit code 4)\n");
  return script;
}

void Q_Data_LoadFldMainScript() {
  uint32_t size = 0;
  set_word(kFldMainScript, read_to_block("field/script/field.bf", &size));
  set_word(kFldMainScriptSize, size);
}

void Q_Data_LoadDngFloorsData(int32_t answer) {
  read_now(kFloorTableFiles[answer ? 1 : 0],
           [](const void* data, uint32_t size) { Q_Data_InstallFloorTable(data, size, 170); });
}

void Q_Data_LoadDivaScript() {
  // A departure: the size is kept too, since a script start reads nothing outside the image.
  uint32_t size = 0;
  set_word(kFldDivaScript, read_to_block("field/script/diva.bf", &size));
  set_word(kFldDivaScriptSize, size);
}

void Q_Data_CreateFldBaseMdl() {
  uint32_t size = 0;
  const GuestAddress image = read_to_block("field/base.RMD", &size);
  set_word(kFldBaseModelBuffer, image);
  if (!image) return;
  set_word(kFldBaseModel, mdlCreateFromRmdMemory(kFldBaseModelType, kFldBaseModelId, image, size, 0));
}

int32_t Q_Data_ChkFldBaseMdlStream() {
  const GuestAddress model = word(kFldBaseModel);
  // Mend: without a base model (no file) there is nothing to wait for.
  if (!model) return 1;
  return mdlStreamRead(model) ? 1 : 0;
}

void Q_Data_LoadComuTable() {
  uint32_t size = 0;
  const GuestAddress image = read_to_block("field/table/comutbl.bin", &size);
  if (image) Q_Data_InstallComuTable(image, size);
}

void Q_Data_InstallComuTable(GuestAddress image, uint32_t size) {
  sComuTable = image;
  sComuTableRecords = image ? static_cast<int32_t>(size / sizeof(FldComuRecord)) : 0;
  uint32_t groups = word(kFldComuGroupCount);
  for (int32_t i = 0; i < sComuTableRecords; ++i)
    if (comu_at(i)->end == kFldGroupEnd) ++groups;
  set_word(kFldComuGroupCount, groups);
}

void Q_Data_InstallFloorTable(const void* data, uint32_t size, int line) {
  if (size > kFldFloorTableFileMax) {
    Q_Assert(kSource, line);
    // Mend: the hook reports nothing and the copy ran past the 8,192-byte area; it is clipped.
    std::fprintf(stderr, "jqpc: field: the floor table holds %u bytes; only the first %u are kept\n", size,
                 kFldFloorTableSize);
    size = kFldFloorTableSize;
  }
  std::memcpy(qz_g2h(kFldFloorTable), data, size);
}

GuestAddress Q_Data_GetComuTable(int32_t* records) {
  if (records) *records = sComuTable ? sComuTableRecords : 0;
  return sComuTable;
}

void Q_Data_LoadNpcComuScript() {
  uint32_t size = 0;
  set_word(kFldNpcComuScript, read_to_block("field/script/npccomu.bf", &size));
  set_word(kFldNpcComuScriptSize, size);
}

// ---- The start-up data task ----

KwlnTask* Q_Data_CreateReadStartupDataTask(KwlnTask* parent) { return create_startup(parent, 0); }
KwlnTask* Q_Data_CreateReadStartupDataAnswerTask(KwlnTask* parent) { return create_startup(parent, 1); }

GuestAddress Q_Data_UpdateReadStartupDataTask(KwlnTask* task) {
  auto* w = static_cast<FldStartupWork*>(kwlnTaskGetWorkData(task));
  if (!w) return kKwlnTaskEnd;
  if (w->state == 0) {
    const char* path = kFloorTableFiles[w->answer ? 1 : 0];
    w->floorRequest = request_if_present(path);
    // A missing file leaves the floor table as it is.
    if (!w->floorRequest) std::fprintf(stderr, "jqpc: field: %s is missing; it is not loaded\n", path);
    w->enemyRequest = Q_FldEnemy_RequestTable();
    w->state = 1;
  }
  if (w->state == 1) {
    if (w->floorRequest) {
      HCdvdRequest* r = qz_guest_ptr<HCdvdRequest>(w->floorRequest);
      // Mend: a failed read ends with one line rather than holding the task for ever.
      if (cdvd::request_ended(r)) {
        take_request(r, r->name, [](const void* data, uint32_t size) { Q_Data_InstallFloorTable(data, size, 205); });
        w->floorRequest = 0;
      }
    }
    if (w->enemyRequest && Q_FldEnemy_InstallTable(w->enemyRequest)) w->enemyRequest = 0;
    if (!w->floorRequest && !w->enemyRequest) w->state = 2;
    return 0;
  }
  return kKwlnTaskEnd;
}

void Q_Data_DestroyReadStartupDataTask(KwlnTask* task) {
  if (void* w = kwlnTaskGetWorkData(task)) sg_free(w);
}

// ---- Per-field files ----

GuestAddress Q_Data_RequestPackData() { return request_scene_file("field/table/n%03d_%03d.bin"); }
GuestAddress Q_Data_RequestNmScript() { return request_scene_file("field/script/nm%03d_%03d.bmd"); }
GuestAddress Q_Data_RequestNsScript() { return request_scene_file("field/script/ns%03d_%03d.bf"); }

int32_t Q_Data_InstallPackData(GuestAddress request) {
  GuestAddress image = 0;
  uint32_t size = 0;
  if (!install_scene_file(request, "field/pack/n%03d_%03d.bin", &image, &size)) return 0;
  if (image) Q_Data_InstallPackImage(image, size);
  return 1;
}

int32_t Q_Data_InstallNmScript(GuestAddress request) {
  GuestAddress image = 0;
  uint32_t size = 0;
  if (!install_scene_file(request, "field/pack/nm%03d_%03d.bmd", &image, &size)) return 0;
  if (image) fld_state()->message = image;
  return 1;
}

int32_t Q_Data_InstallNsScript(GuestAddress request) {
  GuestAddress image = 0;
  uint32_t size = 0;
  if (!install_scene_file(request, "field/pack/ns%03d_%03d.bf", &image, &size)) return 0;
  if (image) {
    fld_state()->npcScript = image;
    fld_state()->npcScriptSize = size;
  }
  return 1;
}

void Q_Data_ReleasePackData() {
  FldState* f = fld_state();
  free_block(f->pack);
  f->pack = 0;
  f->packRecordCount = 0;
  f->packRecords = 0;
  f->talkGroups = 0;
  set_word(kFldPackImageSize, 0);
}

void Q_Data_ReleaseNmScript() {
  FldState* f = fld_state();
  free_block(f->message);
  f->message = 0;
}

void Q_Data_ReleaseNsScript() {
  FldState* f = fld_state();
  free_block(f->npcScript);
  f->npcScript = 0;
  f->npcScriptSize = 0;
}

GuestAddress Q_VPad_RequestFieldScript(int32_t major) {
  if (pac_loaded()) return kFldPacMarker;
  char path[64];
  std::snprintf(path, sizeof path, "field/script/f%03d.bf", major);
  return request_if_present(path);
}

int32_t Q_VPad_InstallFieldScript(GuestAddress request, int32_t major) {
  char member[64];
  std::snprintf(member, sizeof member, "field/pack/f%03d.bf", major);
  GuestAddress image = 0;
  uint32_t size = 0;
  if (!install(request, member, &image, &size)) return 0;
  if (image) {
    fld_state()->scriptImage = image;
    fld_state()->scriptSize = size;
  }
  return 1;
}

void Q_VPad_ReleaseFieldBuffer() {
  FldState* f = fld_state();
  free_block(f->scriptImage);
  f->scriptImage = 0;
}

// ---- Lookups ----

FldPackRecord* Q_Data_FindCurrentPackRecord() {
  const FldState* f = fld_state();
  if (!f->pack || !f->packRecords || f->packRecordCount <= 0) return nullptr;
  auto* records = qz_guest_ptr<FldPackRecord>(f->packRecords);
  DateSlot end{kYearEndMonth, kYearEndDay, kYearEndSlot};
  const int32_t slot = sCalls.time_slot();
  for (int32_t i = f->packRecordCount - 1; i >= 0; --i) {
    FldPackRecord* r = &records[i];
    if (!sCalls.date_in_range(r->month, r->day, end.month, end.day) || (r->flag != -1 && !sCalls.flag(r->flag))) {
      end = DateSlot{r->month, r->day, r->slot};
      continue;
    }
    if (is_today(r->month, r->day) && slot < r->slot) continue;
    if (is_today(end.month, end.day) && slot > end.slot) continue;
    return r;
  }
  return nullptr;
}

uint8_t* Q_Data_GetNpcTalkGroup(int32_t n) {
  const FldState* f = fld_state();
  if (!f->pack || !f->talkGroups || n < 0) return nullptr;
  // Mend: the walk had no end; it stops at the end of the pack image.
  const GuestAddress imageEnd = f->pack + word(kFldPackImageSize);
  int32_t ends = 0;
  for (GuestAddress e = f->talkGroups; e + kFldTalkGroupEntrySize <= imageEnd; e += kFldTalkGroupEntrySize) {
    if (ends == n) return qz_guest_ptr<uint8_t>(e);
    if (*qz_guest_ptr<uint16_t>(e) == kFldGroupEnd) ++ends;
  }
  return nullptr;
}

FldComuRecord* Q_Data_GetEmptyComuRecord(int32_t n) {
  if (!sComuTable) return nullptr;
  int32_t ends = 0;
  for (int32_t i = 0; i < sComuTableRecords; ++i) {
    if (ends == n) return comu_at(i);
    if (comu_at(i)->end == kFldGroupEnd) ++ends;
  }
  return nullptr;
}

FldComuRecord* Q_Data_FindActiveComuRecord(int32_t group) {
  FldComuRecord* first = Q_Data_GetEmptyComuRecord(group);
  if (!first) return nullptr;
  const int32_t start = static_cast<int32_t>((qz_h2g(first) - sComuTable) / sizeof(FldComuRecord));
  // Mend: the count ran on to the next end mark wherever it lay; it stops at the table's end.
  int32_t count = 0;
  while (start + count < sComuTableRecords && comu_at(start + count)->end != kFldGroupEnd) ++count;
  int32_t major, minor;
  scene_ids(&major, &minor);
  DateSlot end{kYearEndMonth, kYearEndDay, kYearEndSlot};
  const int32_t slot = sCalls.time_slot();
  for (int32_t i = count - 1; i >= 0; --i) {
    FldComuRecord* r = comu_at(start + i);
    if (r->major != major || r->minor != minor) continue;
    if (comu_applies(r, end, slot)) return r;
    end = DateSlot{r->month, r->day, r->slot};
  }
  return nullptr;
}

int32_t func_001b8fd0(int32_t link, const FldCondRow* rows, int32_t byteSize) {
  if (!rows || byteSize <= 0) return 0;
  const int32_t count = byteSize / static_cast<int32_t>(sizeof(FldCondRow));
  // Rows are consulted in order; the first whose condition holds gives the value.
  for (int32_t i = 0; i < count; ++i) {
    const FldCondRow& r = rows[i];
    if (r.kind == 1 || (r.kind == 2 && sCalls.flag(r.operand)) || (r.kind == 3 && sCalls.link_level(link) == r.operand))
      return r.value;
  }
  return 0;
}

void func_001b8cf0(GuestAddress entry) {
  if (!entry) return;
  for (const uint32_t offset : {24u, 32u}) {
    free_block(word(entry + offset));
    set_word(entry + offset, 0);
  }
}
