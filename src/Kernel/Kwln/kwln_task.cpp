// The game kernel's task system.
#include "Kernel/Kwln/kwln_task.h"

#include <cassert>
#include <cstring>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/update_rate.h"

namespace {

const char kSource[] = "src/Kernel/Kwln/kwlnTask";
const char kStatInvalid[] = "Process stat Invalid!!";
const char kIdInvalid[] = "ProcessID invalid!!\n";
constexpr int32_t kListLimit = 10000;
constexpr FnSignature kUpdateSig = qz_fn_sig_parse("ip");
constexpr FnSignature kDestroySig = qz_fn_sig_parse("vp");

struct ListWords {
  GuestAddress head, tail, count;
};
constexpr ListWords kStarting{kwln::kStartingHead, kwln::kStartingTail, kwln::kStartingCount};
constexpr ListWords kRunning{kwln::kRunningHead, kwln::kRunningTail, kwln::kRunningCount};
constexpr ListWords kEnding{kwln::kEndingHead, kwln::kEndingTail, kwln::kEndingCount};

KwlnTask* at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress addr(const KwlnTask* t) { return t ? qz_h2g(t) : 0; }
uint32_t state(const KwlnTask* t) { return t->flags & kKwlnTaskStateMask; }
void set_state(KwlnTask* t, uint32_t s) { t->flags = (t->flags & ~kKwlnTaskStateMask) | s; }

const ListWords* list_of(uint32_t s) {
  switch (s) {
    case kKwlnTaskStarting: return &kStarting;
    case kKwlnTaskRunning: return &kRunning;
    case kKwlnTaskEnding: return &kEnding;
    default: return nullptr;
  }
}

// Finishing of delay-0 tasks is held back while a task updates (and while the pass works out
// where to go on), so that nothing the pass still reads is freed under it. `cursor` is the task
// the pass updates next; a removal from a list moves it on to the removed task's successor.
int defer_depth = 0;
std::vector<GuestAddress> deferred;
GuestAddress cursor = 0;


// ---- The host-side index of the lists ----
// "Is this a listed task" and "the listed task of this name" are asked from many places each
// frame; walking the lists for them costs a few nanoseconds per task. The index answers them from
// host tables kept in step with every insertion and removal: for each listed task its list and
// name hash, and for each name hash how many listed tasks carry it (with the XOR of their
// addresses, which is the task itself when there is one). The guest lists stay exactly as laid
// out. Lists linked or cleared behind the kernel's back (a fresh guest block, a fixture linking
// records by hand) show in their head, tail and count words, and the index is then made again
// from the lists.

// A small open-addressing table (keys never 0 or 1: those mark empty and removed slots).
template <class V>
class FlatTable {
 public:
  V* find(uint64_t key) {
    if (slots_.empty()) return nullptr;
    for (size_t i = home(key);; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (s.key == key) return &s.value;
      if (s.key == kEmpty) return nullptr;
    }
  }
  V& insert(uint64_t key) {
    if (V* v = find(key)) return *v;
    if ((used_ + 1) * 2 > slots_.size()) grow();
    size_t i = home(key);
    while (slots_[i].key != kEmpty && slots_[i].key != kRemoved) i = (i + 1) & mask();
    if (slots_[i].key == kEmpty) ++used_;
    slots_[i] = Slot{key, V{}};
    ++live_;
    return slots_[i].value;
  }
  void erase(uint64_t key) {
    if (V* v = find(key)) {
      reinterpret_cast<Slot*>(reinterpret_cast<char*>(v) - offsetof(Slot, value))->key = kRemoved;
      --live_;
    }
  }
  void clear() {
    for (Slot& s : slots_) s.key = kEmpty;
    used_ = live_ = 0;
  }

 private:
  static constexpr uint64_t kEmpty = 0, kRemoved = 1;
  struct Slot {
    uint64_t key;
    V value;
  };
  size_t mask() const { return slots_.size() - 1; }
  size_t home(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & mask(); }
  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    size_t n = 64;
    while (n < live_ * 4 + 4) n *= 2;
    slots_.assign(n, Slot{kEmpty, V{}});
    used_ = live_ = 0;
    for (const Slot& s : old)
      if (s.key != kEmpty && s.key != kRemoved) insert(s.key) = s.value;
  }
  std::vector<Slot> slots_;
  size_t used_ = 0, live_ = 0;
};

struct Listed {
  uint8_t list;  // 0 starting, 1 running, 2 ending
  uint64_t name;
};
struct Named {
  uint32_t count;
  GuestAddress all;  // XOR of the addresses
};
FlatTable<Listed> sListed;
FlatTable<Named> sNamed;
uint32_t sSeen[9];  // the lists' head, tail and count words the index agrees with

uint64_t name_key(const char* name, size_t len) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < len; ++i) h = (h ^ uint8_t(name[i])) * 0x100000001B3ull;
  return h < 2 ? h + 2 : h;
}
uint64_t name_key(const KwlnTask* t) { return name_key(t->name, strnlen(t->name, sizeof t->name)); }

const ListWords* const kLists[3] = {&kStarting, &kRunning, &kEnding};

void read_words(uint32_t out[9]) {
  for (int l = 0; l < 3; ++l) {
    out[3 * l] = kwln::word(kLists[l]->head);
    out[3 * l + 1] = kwln::word(kLists[l]->tail);
    out[3 * l + 2] = kwln::word(kLists[l]->count);
  }
}

void index_add(GuestAddress a, int list) {
  const uint64_t key = name_key(at(a));
  sListed.insert(a) = Listed{uint8_t(list), key};
  Named& n = sNamed.insert(key);
  ++n.count;
  n.all ^= a;
}

void index_remove(GuestAddress a) {
  const Listed* l = sListed.find(a);
  if (!l) return;
  const uint64_t key = l->name;
  sListed.erase(a);
  if (Named* n = sNamed.find(key)) {
    n->all ^= a;
    if (--n->count == 0) sNamed.erase(key);
  }
}

// The index made again from the lists, when their words are not the ones it last saw.
void index_sync() {
  uint32_t now[9];
  read_words(now);
  if (std::memcmp(now, sSeen, sizeof now) == 0) return;
  sListed.clear();
  sNamed.clear();
  for (int l = 0; l < 3; ++l)
    for (GuestAddress t = kwln::word(kLists[l]->head), n = 0; t && n <= uint32_t(kListLimit); t = at(t)->next, ++n)
      index_add(t, l);
  std::memcpy(sSeen, now, sizeof now);
}
void index_saw() { read_words(sSeen); }

// The list holding a task (0 starting, 1 running, 2 ending), -1 for none.
int listed_in(GuestAddress a) {
  index_sync();
  const Listed* l = sListed.find(a);
  return l ? l->list : -1;
}

bool in_list(const ListWords& l, GuestAddress a) {
  const int list = listed_in(a);
  const bool in = list >= 0 && kLists[list] == &l;
#ifndef NDEBUG
  bool walked = false;
  for (GuestAddress t = kwln::word(l.head); t && !walked; t = at(t)->next) walked = t == a;
  assert(in == walked);
#endif
  return in;
}

void move_to(KwlnTask* t, uint32_t s) {
  kwlnTaskRemoveFromList(t);
  set_state(t, s);
  kwlnTaskAddToList(t);
}

// The end of a task: destroy function, state 0, out of the tree, record freed.
void finish(KwlnTask* t) {
  kwlnTaskRemoveFromList(t);
  if (t->destroy) qz_fn_call_target<void(KwlnTask*)>(t->destroy, kDestroySig)(t);
  set_state(t, 0);
  kwlnTaskDetachParent(t);
  for (GuestAddress c = t->child; c;) {
    KwlnTask* k = at(c);
    c = k->sibling;
    k->parent = 0;
    k->sibling = 0;
  }
  H_Free(t);
}

void flush_deferred() {
  ++defer_depth;  // ends requested by destroy functions queue behind
  for (size_t i = 0; i < deferred.size(); ++i) {
    const GuestAddress a = deferred[i];
    if (!in_list(kEnding, a)) continue;
    KwlnTask* t = at(a);
    if (t->destroyDelay == 0) finish(t);  // a restarted countdown leaves it to the pass's end
  }
  deferred.clear();
  --defer_depth;
}

void set_flags_on(KwlnTask* t, int on, uint32_t bits) {
  if (on) t->flags |= bits;
  else t->flags &= ~bits;
}
void set_flags_tree(KwlnTask* t, int on, uint32_t bits) {
  set_flags_on(t, on, bits);
  for (GuestAddress c = t->child; c; c = at(c)->sibling) set_flags_tree(at(c), on, bits);
}
template <class F>
void each_task(F f) {
  for (const ListWords* l : {&kStarting, &kRunning, &kEnding})
    for (GuestAddress a = kwln::word(l->head); a;) {
      KwlnTask* t = at(a);
      a = t->next;
      f(t);
    }
}

void destroy_children(KwlnTask* t) {
  for (GuestAddress c = t->child; c;) {
    KwlnTask* k = at(c);
    c = k->sibling;
    kwlnTaskDestroyHierarchy(at(k->child));
    kwlnTaskDestroy(k);
  }
}

KwlnTask* create(const char* name, uint32_t priority, int32_t startDelay, int32_t destroyDelay,
                 KwlnTaskUpdateFn update, KwlnTaskDestroyFn destroy, void* work, int emptyLine,
                 int memoryLine) {
  if (!name || !name[0]) Q_Assert(kSource, emptyLine);
  auto* t = static_cast<KwlnTask*>(H_Malloc(sizeof(KwlnTask)));
  if (!t) {
    Q_Assert(kSource, memoryLine);
    return nullptr;
  }
  std::memset(t, 0, sizeof *t);
  int32_t sum = 0;
  for (int i = 0; name && i < 23 && name[i]; ++i) {
    t->name[i] = name[i];
    sum += static_cast<int8_t>(name[i]);
  }
  t->checksum = sum;
  t->flags = kKwlnTaskStarting;
  t->priority = priority;
  t->startDelay = startDelay;
  t->destroyDelay = destroyDelay;
  t->update = update ? qz_fn_h2g(reinterpret_cast<const void*>(update)) : 0;
  t->destroy = destroy ? qz_fn_h2g(reinterpret_cast<const void*>(destroy)) : 0;
  t->work = work ? qz_h2g(work) : 0;
  kwlnTaskAddToList(t);
  if (startDelay == 0) {
    move_to(t, kKwlnTaskRunning);
    t->timer2 = 0;
    t->timer = 0;
  }
  return t;
}

bool skipped(const KwlnTask* t) {
  const uint32_t p = t->priority;
  if (kwln::word(kwln::kKernelFlags) >= 0x40000000u && p >= 2070 && p <= 7397) return true;
  if (kwln::word(kwln::kPriorityGateA) != 0 && p >= 2099 && p <= 4157) return true;
  if (kwln::word(kwln::kPriorityGateB) != 0 && p >= 4196 && p <= 7385) return true;
  return (t->flags & kKwlnTaskPaused) != 0;
}

void neutral_pads() {
  std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
  HPadRecord* pads = qz_guest_ptr<HPadRecord>(kwln::kPads);
  for (int r = 0; r < 2; ++r) {
    pads[r].dir = pads[r].dirPressed = pads[r].dirPrevious = 0x0080;
    pads[r].leftX = pads[r].leftY = pads[r].rightX = pads[r].rightY = 0x80;
  }
}

// The task being updated, cleared on every way out of an update.
void set_updating(GuestAddress a) { kwln::set_word(kwln::kCurrentTask, a); }

int update_one(KwlnTask* t) {
  if (!qzdt_task_begin(t->name)) return 1;
  if (skipped(t)) return 1;
  set_updating(addr(t));
  if (t->flags & kKwlnTaskNeutralPads) {
    neutral_pads();
  } else {
    std::memcpy(qz_g2h(kwln::kPads), qz_g2h(kwln::kWorkPads), kwln::kPadArraySize);
    if (qz_dt_ticks == 0) qzdt_pad_overlay();
  }
  if (t->update != 0 && t->update != kKwlnTaskEnd) {
    const GuestAddress r = qz_fn_call_target<GuestAddress(KwlnTask*)>(t->update, kUpdateSig)(t);
    if (r != 0) t->update = r;
    if (r == kKwlnTaskEnd && state(t) == kKwlnTaskRunning) {
      kwlnTaskDestroy(t);
      kwlnTaskDestroyHierarchy(at(t->child));
      set_updating(0);
      return 0;
    }
    if (state(t) == kKwlnTaskEnding) {
      set_updating(0);
      return 0;
    }
  }
  t->timer += static_cast<uint32_t>(qz_dt_ticks);
  set_updating(0);
  return 1;
}

// Where the pass goes on after an update that took the task out of the running list: back from
// the task's old predecessor over tasks that ended meanwhile.
GuestAddress resume_from(GuestAddress p) {
  GuestAddress c = p;
  while (c) {
    KwlnTask* k = at(c);
    if (state(k) != kKwlnTaskEnding) return k->next;
    if (k->prev) {
      c = k->prev;
      continue;
    }
    // A saved predecessor can be out of date (reordering does not write it, a head insertion
    // keeps an older one): it is followed only while it is still a task in a list.
    if (!k->savedPrev || !kwlnTaskExists(at(k->savedPrev))) break;
    return at(k->savedPrev)->next;
  }
  return kwln::word(kwln::kRunningHead);
}

void print_tree_line(const char* prefix, const KwlnTask* t) {
  func_00505e48("%s+-%s [%d]", prefix, t->name, static_cast<int>(t->priority));
  if (t->flags & kKwlnTaskPaused) func_00505e48(" <S>");
  if (t->flags & kKwlnTaskNeutralPads) func_00505e48(" <!P>");
  func_00505e48("\n");
}

}  // namespace

// ---- Lists ----

void kwlnTaskAddToList(KwlnTask* t) {
  const ListWords* l = list_of(state(t));
  if (!l) {
    Q_Abort(kStatInvalid, kSource, 143);
    return;
  }
  const GuestAddress a = addr(t);
  index_sync();
  GuestAddress after = 0;  // the task before which t goes, 0 for the tail
  for (GuestAddress c = kwln::word(l->head); c; c = at(c)->next)
    if (at(c)->priority > t->priority) {
      after = c;
      break;
    }
  if (!kwln::word(l->head)) {
    t->next = t->prev = t->savedPrev = 0;
    kwln::set_word(l->head, a);
    kwln::set_word(l->tail, a);
  } else if (after == kwln::word(l->head)) {
    t->next = after;
    t->prev = 0;  // the saved predecessor stays as it was
    at(after)->prev = a;
    at(after)->savedPrev = a;
    kwln::set_word(l->head, a);
  } else if (after) {
    KwlnTask* n = at(after);
    t->next = after;
    t->prev = t->savedPrev = n->prev;
    at(n->prev)->next = a;
    n->prev = n->savedPrev = a;
  } else {
    const GuestAddress tail = kwln::word(l->tail);
    t->next = 0;
    t->prev = t->savedPrev = tail;
    at(tail)->next = a;
    kwln::set_word(l->tail, a);
  }
  const int32_t count = static_cast<int32_t>(kwln::word(l->count)) + 1;
  kwln::set_word(l->count, static_cast<uint32_t>(count));
  index_add(a, l == &kStarting ? 0 : l == &kRunning ? 1 : 2);
  index_saw();
  if (count > kListLimit) Q_Assert(kSource, l == &kStarting ? 226 : l == &kRunning ? 230 : 234);
}

void kwlnTaskRemoveFromList(KwlnTask* t) {
  const ListWords* l = list_of(state(t));
  if (!l) {
    Q_Abort(kStatInvalid, kSource, 70);
    return;
  }
  const GuestAddress a = addr(t);
  index_sync();
  if (cursor == a) cursor = t->next;
  if (t->next) {
    at(t->next)->prev = t->prev;
    at(t->next)->savedPrev = t->prev;
  } else if (kwln::word(l->tail) == a) {
    kwln::set_word(l->tail, t->prev);
  }
  if (t->prev) at(t->prev)->next = t->next;
  else if (kwln::word(l->head) == a) kwln::set_word(l->head, t->next);
  t->next = t->prev = 0;
  kwln::set_word(l->count, kwln::word(l->count) - 1);
  index_remove(a);
  index_saw();
}

// ---- Creation ----

KwlnTask* kwlnTaskInit(const char* name, uint32_t priority, KwlnTaskUpdateFn update,
                       KwlnTaskDestroyFn destroy, void* work) {
  return create(name, priority, 0, 2, update, destroy, work, 1022, 1032);
}

KwlnTask* kwlnTaskInitEx(const char* name, uint32_t priority, int32_t startDelay,
                         int32_t destroyDelay, KwlnTaskUpdateFn update, KwlnTaskDestroyFn destroy,
                         void* work) {
  return create(name, priority, startDelay, destroyDelay, update, destroy, work, 1101, 1109);
}

KwlnTask* kwlnTaskCreate(KwlnTask* parent, const char* name, uint32_t priority,
                         KwlnTaskUpdateFn update, KwlnTaskDestroyFn destroy, void* work) {
  KwlnTask* t = kwlnTaskInit(name, priority, update, destroy, work);
  if (t) kwlnTaskAddChild(parent, t);
  return t;
}

KwlnTask* kwlnTaskCreateWithAutoPriority(KwlnTask* parent, uint32_t basePriority, const char* name,
                                         KwlnTaskUpdateFn update, KwlnTaskDestroyFn destroy,
                                         void* work) {
  uint32_t priority = basePriority;
  if (parent) {
    bool found = false;
    uint32_t m = 0;
    for (KwlnTask* a = parent; a; a = at(a->parent))
      if (a->priority >= basePriority && a->priority - basePriority < 1024 &&
          (!found || a->priority > m)) {
        m = a->priority;
        found = true;
      }
    if (found && m != 0) priority = m + 1;
  }
  return kwlnTaskCreate(parent, name, priority, update, destroy, work);
}

void kwlnTaskAddChild(KwlnTask* parent, KwlnTask* task) {
  if (!parent || !task) return;
  kwlnTaskDetachParent(task);
  const GuestAddress a = addr(task);
  if (!parent->child) {
    parent->child = a;
  } else {
    KwlnTask* c = at(parent->child);
    while (c->sibling) c = at(c->sibling);
    c->sibling = a;
  }
  task->sibling = 0;
  task->parent = addr(parent);
}

// ---- Ending ----

void kwlnTaskDestroy(KwlnTask* t) {
  const uint32_t s = t ? state(t) : 0;
  if (s == kKwlnTaskEnding) return;
  if (s != kKwlnTaskStarting && s != kKwlnTaskRunning) {
    func_00505e48("Process stat Invalid!!\n");
    Q_Assert(kSource, 574);
    return;
  }
  move_to(t, kKwlnTaskEnding);
  if (t->destroyDelay != 0) return;
  if (defer_depth > 0) deferred.push_back(addr(t));
  else finish(t);
}

void kwlnTaskDestroyHierarchy(KwlnTask* first) {
  for (KwlnTask* s = first; s;) {
    KwlnTask* next = at(s->sibling);
    destroy_children(s);
    kwlnTaskDestroy(s);
    s = next;
  }
}

bool kwlnTaskDestroyWithHierarchy(KwlnTask* t) {
  const uintptr_t raw = reinterpret_cast<uintptr_t>(t);
  if (!t || raw == kKwlnTaskEnd || raw == UINTPTR_MAX) {
    Q_Abort(kIdInvalid, kSource, 1181);
    return false;
  }
  const uint32_t s = state(t);
  if (s == kKwlnTaskStarting || s == kKwlnTaskRunning) {
    t->destroyDelay = 2;
    kwlnTaskDestroy(t);
    destroy_children(t);
    return true;
  }
  if (s == kKwlnTaskEnding) {
    t->destroyDelay = 2;
    return true;
  }
  Q_Abort(kIdInvalid, kSource, 1204);
  return false;
}

int kwlnTaskDestroyWithHierarchyByName(const char* name) {
  KwlnTask* t = kwlnTaskGetTaskByName(name);
  if (!t) return 0;
  return kwlnTaskDestroyWithHierarchy(t) ? 1 : 0;
}

void kwlnTaskDetachParent(KwlnTask* t) {
  if (!t) return;
  if (!t->parent) {
    if (t->sibling) Q_Assert(kSource, 1519);
    return;
  }
  KwlnTask* p = at(t->parent);
  const GuestAddress a = addr(t);
  if (p->child == a) {
    p->child = t->sibling;
  } else {
    for (KwlnTask* c = at(p->child); c; c = at(c->sibling))
      if (c->sibling == a) {
        c->sibling = t->sibling;
        break;
      }
  }
  t->parent = 0;
  t->sibling = 0;
}

void kwlnTaskDetachAllChildren(KwlnTask* t) {
  for (GuestAddress c = t ? t->child : 0; c;) {
    KwlnTask* k = at(c);
    c = k->sibling;
    k->parent = 0;
    k->sibling = 0;
  }
}

// ---- Queries and fields ----

int kwlnTaskExists(const KwlnTask* task) {
  if (!task) return 0;
  const GuestAddress a = addr(task);
  const int exists = listed_in(a) >= 0 ? 1 : 0;
#ifndef NDEBUG
  bool walked = false;
  for (const ListWords* l : kLists)
    for (GuestAddress t = kwln::word(l->head); t && !walked; t = at(t)->next) walked = t == a;
  assert(exists == (walked ? 1 : 0));
#endif
  return exists;
}

int kwlnTaskGetState(const KwlnTask* task) {
  if (!kwlnTaskExists(task)) return 0;
  const uint32_t s = state(task);
  if (s > kKwlnTaskEnding) {
    func_00505e48("Process stat Invalid!!\n");
    Q_Assert(kSource, 1286);
    return 0;
  }
  return static_cast<int>(s);
}

KwlnTask* kwlnTaskGetTaskByName(const char* name) {
  if (!name) return nullptr;
  const size_t len = std::strlen(name);
  if (len > 23) return nullptr;
  int32_t sum = 0;
  for (size_t i = 0; i < len; ++i) sum += static_cast<int8_t>(name[i]);
  auto matches = [&](const KwlnTask* t) {
    if (t->checksum != sum || t->name[len] != '\0') return false;
    size_t i = len;
    while (i > 0 && t->name[i - 1] == name[i - 1]) --i;
    return i == 0;
  };
  auto walk = [&]() -> KwlnTask* {
    for (const ListWords* l : kLists)
      for (GuestAddress a = kwln::word(l->head); a; a = at(a)->next)
        if (matches(at(a))) return at(a);
    return nullptr;
  };
  // No listed task of the name, or exactly one: the index knows it. Several (their list order
  // decides) or a task renamed since it was listed: the walk.
  index_sync();
  const Named* n = sNamed.find(name_key(name, len));
  KwlnTask* found = nullptr;
  if (!n) found = nullptr;
  else if (n->count == 1 && matches(at(n->all))) found = at(n->all);
  else return walk();
  assert(found == walk());
  return found;
}

KwlnTask* kwlnTaskGetUpdating() { return at(kwln::word(kwln::kCurrentTask)); }
uint32_t kwlnTaskGetTimer(const KwlnTask* task) { return task ? task->timer : 0; }
void* kwlnTaskGetWorkData(const KwlnTask* task) {
  return task && task->work ? qz_g2h(task->work) : nullptr;
}
void kwlnTaskSetWorkData(KwlnTask* task, void* work) {
  if (task) task->work = work ? qz_h2g(work) : 0;
}

void kwlnTaskSetFlags(int on, KwlnTask* task, uint32_t bits, int scope) {
  bits &= 0x0FFFFFF0u;
  switch (scope) {
    case 0:
      if (!task) {
        Q_Assert(kSource, 669);
        return;
      }
      set_flags_on(task, on, bits);
      return;
    case 1:
      if (!task) Q_Assert(kSource, 677);
      each_task([&](KwlnTask* t) {
        if (t != task) set_flags_on(t, on, bits);
      });
      return;
    case 2:
      if (!task) {
        Q_Assert(kSource, 703);
        return;
      }
      set_flags_tree(task, on, bits);
      return;
    case 3:
      each_task([&](KwlnTask* t) { set_flags_on(t, on, bits); });
      return;
    default:
      Q_Assert(kSource, 708);
  }
}

void kwlnTaskEnableFlags(KwlnTask* task, uint32_t bits, int scope) { kwlnTaskSetFlags(1, task, bits, scope); }
void kwlnTaskDisableFlags(KwlnTask* task, uint32_t bits, int scope) { kwlnTaskSetFlags(0, task, bits, scope); }
void kwlnTaskSetFlagsRecursive(int on, KwlnTask* task, uint32_t bits) { kwlnTaskSetFlags(on, task, bits, 2); }

bool kwlnTaskIsPriorityGateAOpen() { return kwln::word(kwln::kPriorityGateA) != 1; }
void kwlnTaskSetPriorityGateB(int open) { kwln::set_word(kwln::kPriorityGateB, open == 1 ? 0 : 1); }
bool kwlnTaskIsPriorityGateBOpen() { return kwln::word(kwln::kPriorityGateB) != 1; }

static void move_next_to(KwlnTask* anchor, KwlnTask* task, bool before) {
  if (!anchor || !task) return;
  task->priority = anchor->priority;
  if (anchor == task || state(anchor) != kKwlnTaskRunning || state(task) != kKwlnTaskRunning)
    return;
  const GuestAddress a = addr(task);
  const GuestAddress n = addr(anchor);
  index_sync();
  // Unlink without touching any saved predecessor.
  if (cursor == a) cursor = task->next;
  if (task->prev) at(task->prev)->next = task->next;
  else kwln::set_word(kwln::kRunningHead, task->next);
  if (task->next) at(task->next)->prev = task->prev;
  else kwln::set_word(kwln::kRunningTail, task->prev);
  if (before) {
    task->prev = anchor->prev;
    task->next = n;
    if (anchor->prev) at(anchor->prev)->next = a;
    else kwln::set_word(kwln::kRunningHead, a);
    anchor->prev = a;
  } else {
    task->next = anchor->next;
    task->prev = n;
    if (anchor->next) at(anchor->next)->prev = a;
    else kwln::set_word(kwln::kRunningTail, a);
    anchor->next = a;
  }
  index_saw();  // the same tasks in the same list
}

void kwlnTaskMoveBefore(KwlnTask* anchor, KwlnTask* task) { move_next_to(anchor, task, true); }
void kwlnTaskMoveAfter(KwlnTask* anchor, KwlnTask* task) { move_next_to(anchor, task, false); }

// ---- The pass ----

int kwlnTaskUpdate(KwlnTask* task) {
  ++defer_depth;
  const int r = update_one(task);
  if (--defer_depth == 0) flush_deferred();
  return r;
}

void kwlnTaskUpdateAll() {
  const GuestAddress outer = cursor;  // a pass run from inside a pass keeps the outer cursor
  ++defer_depth;
  for (GuestAddress a = kwln::word(kwln::kRunningHead); a;) {
    KwlnTask* t = at(a);
    const GuestAddress p = t->prev;
    const int r = kwlnTaskUpdate(t);
    cursor = r != 0 ? t->next : resume_from(p);
    flush_deferred();  // the tasks ended at once during this update are freed now
    a = cursor;
  }
  --defer_depth;
  cursor = outer;
  if (defer_depth == 0) flush_deferred();
}

int kwlnTaskMain() {
  if (qz_dt_ticks != 0) {
    for (GuestAddress a = kwln::word(kwln::kStartingHead); a;) {
      KwlnTask* t = at(a);
      a = t->next;
      if (t->startDelay <= 0) continue;
      if (--t->startDelay == 0) {
        move_to(t, kKwlnTaskRunning);
        t->timer2 = 0;
        t->timer = 0;
      }
    }
  }
  kwlnTaskUpdateAll();
  if (qz_dt_ticks != 0) {
    for (GuestAddress a = kwln::word(kwln::kEndingHead); a;) {
      KwlnTask* t = at(a);
      a = t->next;
      if (t->destroyDelay > 0) --t->destroyDelay;
      if (t->destroyDelay == 0) finish(t);
    }
  }
  return 1;
}

// ---- Tree print ----

void kwlnTaskPrintRecursive(KwlnTask* task, int depth) {
  char* prefix = static_cast<char*>(qz_g2h(kwln::kTreePrefix));
  // Beyond the buffer's 15 levels the prefix stops growing.
  const int cut = 4 * depth;
  const bool fits = cut + 4 < static_cast<int>(kwln::kTreePrefixSize);
  for (KwlnTask* t = task; t; t = at(t->sibling)) {
    print_tree_line(prefix, t);
    if (!t->child) continue;
    if (fits) {
      prefix[cut] = t->parent && t->sibling ? '|' : ' ';
      prefix[cut + 4] = '\0';
    }
    kwlnTaskPrintRecursive(at(t->child), depth + 1);
    if (fits) prefix[cut] = '\0';
  }
}

void kwlnTaskPrintTrees() {
  func_00505e48("<<< process tree >>>\n");
  char* prefix = static_cast<char*>(qz_g2h(kwln::kTreePrefix));
  std::memset(prefix, ' ', kwln::kTreePrefixSize);
  for (const ListWords* l : {&kStarting, &kRunning, &kEnding})
    for (GuestAddress a = kwln::word(l->head); a; a = at(a)->next) {
      KwlnTask* t = at(a);
      if (t->parent) continue;
      prefix[0] = '\0';
      kwlnTaskPrintRecursive(t, 0);
    }
  func_00505e48("\n\n");
}
