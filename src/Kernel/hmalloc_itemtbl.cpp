// The read tasks of the scenarios' item table files, created by the data-set set-up.
#include <cstdio>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/hmalloc_setup.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "platform/guestlib/memstr.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr uint32_t kBasePriority = 4207;
constexpr uint32_t kEngineHint = 0x40000;

struct ItemTblWork {
  int32_t state;
  GuestAddress table;     // the item table's request
  GuestAddress sequence;  // the sequence table's request (epilogue only)
};
static_assert(sizeof(ItemTblWork) == 12);

ItemTblWork* work_of(KwlnTask* task) { return static_cast<ItemTblWork*>(kwlnTaskGetWorkData(task)); }
HCdvdRequest* request_at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }

void drop(GuestAddress& word) {
  if (HCdvdRequest* r = request_at(word)) H_Cdvd_Destroy(r);
  word = 0;
}

GuestAddress request(const char* path) {
  HCdvdRequest* r = H_Cdvd_Request(path, 0);
  return r ? qz_h2g(r) : 0;
}

// A failed request (a missing or unreadable file) ends the wait too; it has no data to install.
bool loaded(GuestAddress word) { return word == 0 || cdvd::request_ended(request_at(word)); }

GuestAddress update(KwlnTask* task, bool epilogue) {
  ItemTblWork* w = work_of(task);
  if (w->state == 0) {
    w->table = request(epilogue ? "event/DEREZ_itemtbl.bin" : "event/itemtbl.bin");
    if (epilogue) w->sequence = request("event/DEREZ_seq.bin");
    w->state = 1;
    return 0;
  }
  if (!loaded(w->table) || !loaded(w->sequence)) return 0;
  if (HCdvdRequest* r = request_at(w->table)) {
    // The copy is bounded and the counts checked; a refused file keeps the tables as they were.
    if (r->data) datInstallItemTblFile(qz_g2h(r->data), r->size);
  }
  if (HCdvdRequest* r = request_at(w->sequence)) {
    // Mend: the sequence table's place holds 4,096 bytes (up to the item table image); a larger
    // file is refused with one line and the place keeps the table it had.
    if (r->size > kHmallocSeqTableBytes)
      fprintf(stderr, "jqpc: the sequence table file has %u bytes, more than the %u its place holds; it is refused\n",
              r->size, kHmallocSeqTableBytes);
    else if (r->data)
      func_00521250(qz_g2h(kHmallocSeqTable), qz_g2h(r->data), r->size);
  }
  drop(w->table);
  drop(w->sequence);
  return kKwlnTaskEnd;
}

GuestAddress hmallocHonpenItemTblDataReadUpdate(KwlnTask* task) { return update(task, false); }
QZ_HOSTFN(hmallocHonpenItemTblDataReadUpdate, "ip");
GuestAddress hmallocGojitudanItemTblDataReadUpdate(KwlnTask* task) { return update(task, true); }
QZ_HOSTFN(hmallocGojitudanItemTblDataReadUpdate, "ip");

void hmallocItemTblDataReadDestroy(KwlnTask* task) {
  ItemTblWork* w = work_of(task);
  if (!w) return;
  drop(w->table);
  drop(w->sequence);
  kwln::sg_free(w);
}
QZ_HOSTFN(hmallocItemTblDataReadDestroy, "vp");

KwlnTask* create(KwlnTask* parent, const char* name, KwlnTaskUpdateFn fn) {
  auto* w = static_cast<ItemTblWork*>(kwln::sg_calloc(1, sizeof(ItemTblWork), kEngineHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kBasePriority, name, fn, hmallocItemTblDataReadDestroy, w);
  if (!task) kwln::sg_free(w);  // no task to own the work
  return task;
}

}  // namespace

KwlnTask* hmallocCreateHonpenItemTblDataReadTask(KwlnTask* parent) {
  return create(parent, "HonpenItemTblDataRead", hmallocHonpenItemTblDataReadUpdate);
}

KwlnTask* hmallocCreateGojitudanItemTblDataReadTask(KwlnTask* parent) {
  return create(parent, "GojitudanItemTblDataRead", hmallocGojitudanItemTblDataReadUpdate);
}
