// The alternative minor id and the everyday script task.
#include "Harlow/Field/q_fldAltMinor.h"

#include <cstdio>
#include <initializer_list>

#include "Harlow/Field/field.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Script/scrScriptProcess.h"
#include "platform/runtime/trap.h"
#include "sg/sg_memory.h"

namespace {

constexpr uint32_t kAllocHint = 0x40000;
constexpr int32_t kFlagMajor4 = 728;

struct Field {
  int32_t major, minorFirst, minorLast;  // minorLast -1: every minor of the major
};
bool listed(int32_t major, int32_t minor, std::initializer_list<Field> fields) {
  for (const Field& f : fields)
    if (f.major == major && (f.minorLast < 0 || (minor >= f.minorFirst && minor <= f.minorLast))) return true;
  return false;
}

// Slots 1 to 4: the candidate by the date.
int32_t by_date(int32_t major, int32_t m) {
  if (listed(major, m,
             {{6, 4, 5}, {6, 7, 8}, {6, 21, 22}, {7, 1, 1}, {7, 3, 7}, {7, 14, 15}, {8, 0, -1}, {9, 3, 6},
              {10, 2, 2}, {14, 2, 2}, {15, 1, 1}, {16, 4, 5}}))
    return m;
  const auto in = fld_data_calls().date_in_range;
  if (in(3, 1, 3, 5) || in(4, 5, 4, 26)) return m;
  if (in(4, 27, 9, 22)) return major == 6 && m == 13 ? 113 : m + 500;
  if (in(9, 23, 12, 3)) return m + 600;
  if (in(12, 4, 12, 31) || in(1, 1, 2, 28)) return m + 700;
  return m;
}

int32_t candidate(int32_t major, int32_t m, int32_t slot) {
  switch (slot) {
    case 0: return m + 400;
    case 1: case 2: case 3: case 4: return by_date(major, m);
    case 5: return listed(major, m, {{7, 14, 15}, {8, 0, -1}, {9, 3, 6}}) ? m : m + 100;
    case 6: case 7: return major == 8 ? m : m + 200;
    case 8: return m + 300;
    default: return m;
  }
}

}  // namespace

int32_t Q_Fldrc_GetAltMinorId(int32_t major, int32_t m) {
  const FldDataCalls& d = fld_data_calls();
  const int32_t slot = d.time_slot();
  if (major == 15 && m == 6) return 6;
  if (major == 1) return slot == 6 ? 201 : 1;
  if (((major >= 20 && major <= 28) || (major >= 40 && major <= 48)) && m >= 50) return m;
  if (major == 33 && m == 1 && slot == 6) return 201;
  if (major >= 200 || func_001a01c0()) return m;
  const int32_t c = candidate(major, m, slot);
  if (listed(major, m, {{6, 22, 22}, {7, 10, 13}, {8, 3, 3}, {9, 5, 5}, {16, 4, 5}})) return m;
  if (major == 4) return d.flag(kFlagMajor4) ? m + 300 : m + 200;
  if (major == 5 || major == 39) return m;
  return c;
}

// ---- The everyday script task ----

namespace {
FldEverydayWork* work_of(KwlnTask* task) { return static_cast<FldEverydayWork*>(kwlnTaskGetWorkData(task)); }
HCdvdRequest* request_of(const FldEverydayWork* w) {
  return w->request ? qz_guest_ptr<HCdvdRequest>(w->request) : nullptr;
}
}  // namespace

KwlnTask* fld_everyday_create(KwlnTask* parent, const char* name, const char* path) {
  auto* w = static_cast<FldEverydayWork*>(sg_calloc(1, sizeof(FldEverydayWork), kAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kFldEverydayBasePriority, name,
                                                  Q_Fldrc_UpdateEverydayScriptTask,
                                                  Q_Fldrc_DestroyEverydayScriptTask, w);
  if (!task) {
    sg_free(w);  // no task to own the work
    return nullptr;
  }
  // Mend: a missing file was requested all the same and the task waited for it for ever; it has
  // no request and ends at once, with one line.
  HCdvdRequest* r = H_Cdvd_FileExists(path) ? H_Cdvd_Request(path, 0) : nullptr;
  if (!r) std::fprintf(stderr, "jqpc: field: %s is missing; the everyday script does not run\n", path);
  w->request = r ? qz_h2g(r) : 0;
  return task;
}

// The words' place in the executable's data is not known: named defaults.
const char* Q_Fldrc_EverydayScriptName() {
  qzpc_unknown_place("the everyday script's task name (Q_Fldrc_EverydayScriptName)", "\"everyday script\"");
  return kFldEverydayScriptNameDefault;
}
const char* Q_Fldrc_EverydayScriptPath() {
  qzpc_unknown_place("the everyday script's file (Q_Fldrc_EverydayScriptPath)", kFldEverydayScriptPathDefault);
  return kFldEverydayScriptPathDefault;
}

KwlnTask* Q_Fldrc_CreateEverydayScriptTask(KwlnTask* parent) {
  const char* name = Q_Fldrc_EverydayScriptName();
  const char* path = Q_Fldrc_EverydayScriptPath();
  if (!name || !path) return nullptr;
  return fld_everyday_create(parent, name, path);
}

GuestAddress Q_Fldrc_UpdateEverydayScriptTask(KwlnTask* task) {
  FldEverydayWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;
  if (w->state == 0) {
    HCdvdRequest* r = request_of(w);
    if (r && !cdvd::request_ended(r)) return 0;
    if (r && r->state == kCdvdDone && r->data) {
      KwlnTask* s = scrCreateTaskFromHeader(kFldEverydayScriptKind, qz_g2h(r->data), r->size, 0);
      w->scriptTask = s ? qz_h2g(s) : 0;
    } else if (r) {
      std::fprintf(stderr, "jqpc: field: %s could not be read; the everyday script does not run\n", r->name);
    }
    w->state = 1;
  }
  if (w->state == 1) {
    if (w->scriptTask && kwlnTaskExists(qz_guest_ptr<KwlnTask>(w->scriptTask))) return 0;
    w->state = 2;
  }
  return kKwlnTaskEnd;
}

void Q_Fldrc_DestroyEverydayScriptTask(KwlnTask* task) {
  FldEverydayWork* w = work_of(task);
  if (!w) return;
  if (HCdvdRequest* r = request_of(w)) H_Cdvd_Destroy(r);
  sg_free(w);
  kwlnTaskSetWorkData(task, nullptr);
}
