// Script processes: loading a script image, the record of a running script, its task, its
// release and the list of live scripts.
#include "Script/scrScriptProcess.h"

#include <cstdio>
#include <cstring>

#include "Battle/btl_script.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_dbprt.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Script/scrTraceCode.h"
#include "Text/itfMesMng.h"
#include "platform/guestlib/memstr.h"
#include "platform/guestlib/printf.h"
#include "sg/sg_engine.h"

namespace {

constexpr const char* kSource = "src/Script/scrScriptProcess";

const ScrCallees kRealCallees = {itfMesMngInitialize, itfMesMngChangeWindowType, itfMesMngDestroyHandle,
                                 datScriptIsCurrent,  qzsg_SgpRandom,            datIsFlagSet,
                                 datSetFlagOn,        datClearFlag};
const ScrCallees* sCallees = &kRealCallees;

GuestAddress addr(const void* p) { return p ? qz_h2g(p) : 0; }
void* host(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }

// Whether [start, start + bytes) lies inside guest RAM.
bool in_ram(GuestAddress start, uint64_t bytes) {
  return start != 0 && start < kGuestRamEnd && bytes <= kGuestRamEnd - start;
}

// Whether a section starts on a word boundary: its rows and instructions are read as words.
bool word_aligned(GuestAddress at) { return (at & 3u) == 0; }

int32_t list_count() { return static_cast<int32_t>(kwln::word(kScrListCount)); }

void append(ScrProcessRecord* r) {
  const GuestAddress a = addr(r);
  const GuestAddress tail = kwln::word(kScrListTail);
  r->prev = tail;
  r->next = 0;
  if (tail) scrRecordAt(tail)->next = a;
  else kwln::set_word(kScrListHead, a);
  kwln::set_word(kScrListTail, a);
  kwln::set_word(kScrListCount, static_cast<uint32_t>(list_count() + 1));
}

void unlink(ScrProcessRecord* r) {
  const GuestAddress a = addr(r);
  if (kwln::word(kScrListHead) == a) kwln::set_word(kScrListHead, r->next);
  else if (r->prev) scrRecordAt(r->prev)->next = r->next;
  if (kwln::word(kScrListTail) == a) kwln::set_word(kScrListTail, r->prev);
  else if (r->next) scrRecordAt(r->next)->prev = r->prev;
  r->prev = r->next = 0;
  kwln::set_word(kScrListCount, static_cast<uint32_t>(list_count() - 1));
}

// A live record other than `r` that runs on r's image without owning a copy of it.
ScrProcessRecord* other_user_of_image(const ScrProcessRecord* r) {
  for (GuestAddress a = kwln::word(kScrListHead); a; a = scrRecordAt(a)->next) {
    ScrProcessRecord* o = scrRecordAt(a);
    if (o != r && o->image == r->image && o->ownedCopy == 0) return o;
  }
  return nullptr;
}

// A local variable array of `count` words, zeroed; null for a count of 0 or less.
bool alloc_locals(int32_t count, int32_t bound, int line, GuestAddress* out) {
  *out = 0;
  if (count <= 0) return true;
  if (count >= bound) Q_Assert(kSource, line);
  void* p = H_Malloc(static_cast<uint32_t>(count) * 4u);
  if (!p) return false;
  std::memset(p, 0, static_cast<size_t>(count) * 4u);
  *out = addr(p);
  return true;
}

// The procedure count of an image: the element count of its first section entry.
int32_t first_entry_count(GuestAddress image, uint32_t imageBytes, const void* sectionTable, const ScrFileHeader* h) {
  if (!h || h->sectionCount <= 0 || !scrImageHolds(image, imageBytes, addr(sectionTable), sizeof(ScrSectionEntry)))
    return 0;
  return static_cast<const ScrSectionEntry*>(sectionTable)->count;
}

// The bytes of the message section at `messages`: its row's count in the section table where the
// table names it, else what the image holds from it on (0 outside the image).
uint32_t message_bytes(GuestAddress image, uint32_t imageBytes, const void* sectionTable, const ScrFileHeader* h,
                       const void* messages) {
  const GuestAddress m = addr(messages);
  if (m < image || uint64_t(m) - image >= imageBytes) return 0;
  const uint32_t left = static_cast<uint32_t>(imageBytes - (m - image));
  const GuestAddress t = addr(sectionTable);
  for (int32_t i = 0; h && t && i < h->sectionCount; ++i) {
    const GuestAddress row = t + static_cast<uint32_t>(i) * sizeof(ScrSectionEntry);
    if (!scrImageHolds(image, imageBytes, row, sizeof(ScrSectionEntry))) break;
    const auto* e = qz_guest_ptr<const ScrSectionEntry>(row);
    if (e->type == kScrSectionMessages && e->offset >= 0 && image + static_cast<uint32_t>(e->offset) == m)
      return e->count > 0 && static_cast<uint32_t>(e->count) < left ? static_cast<uint32_t>(e->count) : left;
  }
  return left;
}

// The header of an image of `imageBytes` bytes in guest RAM; null when it has no whole header.
const ScrFileHeader* header_within(GuestAddress image, uint32_t imageBytes) {
  if (imageBytes < sizeof(ScrFileHeader) || !in_ram(image, imageBytes)) return nullptr;
  return qz_guest_ptr<ScrFileHeader>(image);
}

}  // namespace

const ScrCallees& scrCallees() { return *sCallees; }
void scrUseCallees(const ScrCallees* callees) { sCallees = callees ? callees : &kRealCallees; }

namespace {
// The script whose refusals were reported last, and how many of its lines came in a row.
const ScrProcessRecord* sLastRefused = nullptr;
uint32_t sRefusedInARow = 0;
constexpr uint32_t kRefusalLinesInARow = 16;
}  // namespace

bool scrRefusalShown(const ScrProcessRecord* record) {
  return !record || record != sLastRefused || sRefusedInARow < kRefusalLinesInARow;
}

void scrReportRefused(const ScrProcessRecord* record, const char* sourcePath, int line, const char* what) {
  Q_Assert(sourcePath, line);
  // Mend: a script that repeats a refused step in a loop (a read past its stack on every pass)
  // wrote one line per pass, millions in one frame; a run of one script's refusals shows its
  // first 16 lines and one line that says the rest are not reported. A refusal with no script
  // (a file that does not start, a command outside a script) is always shown.
  if (!record) {
    fprintf(stderr, "jqpc: script: %s\n", what);
    return;
  }
  if (record != sLastRefused) {
    sLastRefused = record;
    sRefusedInARow = 0;
  }
  if (sRefusedInARow > kRefusalLinesInARow) return;
  if (sRefusedInARow++ == kRefusalLinesInARow) {
    fprintf(stderr, "jqpc: script <%.24s>: further refusals of this script are not reported\n", record->name);
    return;
  }
  fprintf(stderr, "jqpc: script <%.24s>: %s\n", record->name, what);
}

ScrProcessRecord* scrStartScript(void* image, uint32_t imageBytes, void* sectionTable, void* procedures, void* labels,
                                 void* code, void* messages, void* strings, int32_t procIndex) {
  const ScrFileHeader* h = header_within(addr(image), imageBytes);
  if (!h || !sectionTable || !procedures || !code) {
    Q_Abort("scrStartScript(..) invalid script!!\n", kSource, 136);
    return nullptr;
  }
  const int32_t count = first_entry_count(addr(image), imageBytes, sectionTable, h);
  // Also refused: a procedure row outside the image (the file is outside input).
  if (procIndex < 0 || procIndex >= count ||
      !scrImageHolds(addr(image), imageBytes, addr(procedures),
                     (static_cast<uint64_t>(procIndex) + 1) * sizeof(ScrNameEntry))) {
    Q_Abort("scrStartScript(..) invalid start procedure!!\n", kSource, 142);
    return nullptr;
  }
  auto* r = static_cast<ScrProcessRecord*>(H_Malloc(sizeof(ScrProcessRecord)));
  if (!r) {
    Q_Abort("scrStartScript(..) chip memory allock error!\n", kSource, 149);
    return nullptr;
  }
  const ScrNameEntry& proc = static_cast<const ScrNameEntry*>(procedures)[procIndex];
  std::memset(r, 0, offsetof(ScrProcessRecord, reserved));
  if (r == sLastRefused) sLastRefused = nullptr;  // a new script in a released one's place reports afresh
  // The name keeps at most 23 characters and its terminator, so that it always prints safely.
  std::memcpy(r->name, proc.name, sizeof r->name - 1);
  r->pc = static_cast<int32_t>(proc.index);
  r->image = addr(image);
  r->sectionTable = addr(sectionTable);
  r->procedures = addr(procedures);
  r->labels = addr(labels);
  r->code = addr(code);
  r->messages = addr(messages);
  r->strings = addr(strings);
  r->procIndex = procIndex;
  r->mesHandle = -1;
  r->imageBytes = imageBytes;

  // A game heap without room for the locals fails the start rather than leave the arrays null.
  if (!alloc_locals(h->localIntCount, 256, 187, &r->localInts) ||
      !alloc_locals(h->localFloatCount, 128, 196, &r->localFloats)) {
    if (r->localInts) H_Free(host(r->localInts));
    H_Free(r);
    scrReportRefused(nullptr, kSource, 187, "no game-heap memory for the local variables; not started");
    return nullptr;
  }
  if (messages) {
    // Mend: the message section is bound with its size (the console bound it unbounded).
    r->mesHandle = scrCallees().mesInitialize(messages, message_bytes(addr(image), imageBytes, sectionTable, h, messages));
    scrCallees().mesChangeWindowType(r->mesHandle, 4, 0);
  }
  append(r);
  qzpf_printf("procedure start <%s>\n", 0, r->name);
  qzpf_printf("start <%s>\n", 0, r->name);
  H_Dbprt_FmtLog("procedure start <%s>\n", r->name);
  return r;
}

ScrProcessRecord* scrStartScript2(void* image, uint32_t imageBytes, int32_t procIndex) {
  const GuestAddress g = addr(image);
  // An image too short for its header is no script either.
  const ScrFileHeader* h = header_within(g, imageBytes);
  if (!h || std::memcmp(h->magic, "FLW0", 4) != 0) {
    Q_Abort("invalid script data!!\n", kSource, 240);
    return nullptr;
  }
  void* slots[5] = {};
  const int32_t n = h->sectionCount;
  // The file is outside input: a section table or section beyond the image rejects it.
  if (n > 0 &&
      !scrImageHolds(g, imageBytes, g + sizeof(ScrFileHeader), static_cast<uint64_t>(n) * sizeof(ScrSectionEntry))) {
    scrReportRefused(nullptr, kSource, 247, "section table beyond the script image; not started");
    return nullptr;
  }
  const auto* entries = qz_guest_ptr<ScrSectionEntry>(g + sizeof(ScrFileHeader));
  for (int32_t i = 0; i < n; ++i) {
    const ScrSectionEntry& e = entries[i];
    if (e.type > kScrSectionStrings) {
      Q_Abort("scrStartScript2(..) Invalid type!!\n", kSource, 262);
      return nullptr;
    }
    if (e.type == kScrSectionMessages && e.count == 0) continue;
    const GuestAddress at = g + static_cast<uint32_t>(e.offset);
    const uint64_t rows = e.count > 0 ? static_cast<uint64_t>(e.count) : 0;
    // Message data and strings have 1-byte elements: their count is their length.
    const uint64_t bytes = e.type <= kScrSectionLabels ? rows * sizeof(ScrNameEntry)
                           : e.type == kScrSectionCode ? rows * sizeof(ScrInstruction)
                                                       : rows;
    if (e.offset < 0 || !scrImageHolds(g, imageBytes, at, bytes)) {
      scrReportRefused(nullptr, kSource, 262, "section beyond the script image; not started");
      return nullptr;
    }
    // Mend: a section off a word boundary is refused (the rows would be read misaligned).
    if (!word_aligned(at)) {
      scrReportRefused(nullptr, kSource, 262, "section off a word boundary; not started");
      return nullptr;
    }
    slots[e.type] = qz_g2h(at);
  }
  return scrStartScript(image, imageBytes, qz_g2h(g + sizeof(ScrFileHeader)), slots[0], slots[1], slots[2], slots[3],
                        slots[4], procIndex);
}

ScrProcessRecord* scrStartScriptFirstPrcd(void* image, uint32_t imageBytes) {
  return scrStartScript2(image, imageBytes, 0);
}

namespace {

// The task of a started record; a record without a task is released again.
KwlnTask* make_task(uint32_t priority, ScrProcessRecord* r) {
  if (!r) {
    Q_Assert(kSource, 310);
    return nullptr;
  }
  KwlnTask* t = zebkInitProcess(r->name, priority, 0, 0, scrScriptProcess, scrDestroyTask, r);
  if (!t) {
    // A record whose task could not be made would never run or be released: release it now.
    Q_Assert(kSource, 315);
    scrReleaseScript(r);
    return nullptr;
  }
  r->task = addr(t);
  return t;
}

}  // namespace

KwlnTask* scrCreateTaskFromHeader(uint32_t priority, void* image, uint32_t imageBytes, int32_t procIndex) {
  return make_task(priority, scrStartScript2(image, imageBytes, procIndex));
}

KwlnTask* scrCreateTaskFromScriptMemory(uint32_t priority, const void* image, uint32_t length, int32_t procIndex) {
  void* copy = H_Malloc(length);
  // A game heap without room for the copy starts nothing, where the game would use a null copy.
  if (!copy) {
    scrReportRefused(nullptr, kSource, 330, "no game-heap memory for the script copy; not started");
    return nullptr;
  }
  std::memset(copy, 0, length);
  if (image) std::memcpy(copy, image, length);
  ScrProcessRecord* r = scrStartScript2(copy, length, procIndex);
  if (!r) {
    H_Free(copy);  // nobody else holds the copy of a script that did not start
    Q_Assert(kSource, 338);
    return nullptr;
  }
  r->ownedCopy = addr(copy);
  return make_task(priority, r);
}

KwlnTask* scrCreateTask(uint32_t priority, void* image, uint32_t imageBytes, void* sectionTable, void* procedures,
                        void* labels, void* code, void* messages, void* strings, int32_t procIndex) {
  return make_task(priority, scrStartScript(image, imageBytes, sectionTable, procedures, labels, code, messages,
                                            strings, procIndex));
}

GuestAddress scrScriptProcess(KwlnTask* task) {
  auto* r = static_cast<ScrProcessRecord*>(zebkGetProcessWorkData(task));
  const int32_t result = r ? scrTraceCode(r) : 0;
  if (result == 1) return 0;
  if (result != 2) Q_Abort("scrScriptProcess(..) error script!\n", kSource, 380);
  return kKwlnTaskEnd;
}

void scrDestroyTask(KwlnTask* task) {
  if (auto* r = static_cast<ScrProcessRecord*>(zebkGetProcessWorkData(task))) scrReleaseScript(r);
  zebkSetProcessWorkData(task, nullptr);
}

void scrReleaseScript(ScrProcessRecord* r) {
  if (!r) return;
  // The name is outside input: it is printed as text, never used as a format.
  func_005225a8("%s", r->name);
  func_005225a8("end <%s>\n", r->name);
  H_Dbprt_FmtLog("procedure end <%s>\n", r->name);
  if (r->localInts) {
    H_Free(host(r->localInts));
    func_005225a8("free local int  memory\n");
  }
  if (r->localFloats) {
    H_Free(host(r->localFloats));
    func_005225a8("free local float  memory\n");
  }
  if (r->mesHandle >= 0) {
    scrCallees().mesDestroyHandle(r->mesHandle);
    func_005225a8("free message handle\n");
  }
  if (r->ownedCopy) {
    // A script started from this one (SCR_RUN) still runs on the copy: it takes the copy over
    // and frees it when it ends, rather than run on freed memory.
    if (ScrProcessRecord* heir = other_user_of_image(r)) {
      heir->ownedCopy = r->ownedCopy;
    } else {
      H_Free(host(r->ownedCopy));
      func_005225a8("free script memory\n");
    }
    r->ownedCopy = 0;
  }
  unlink(r);
  H_Free(r);
}

void scrAllReleaseScript() {
  func_005225a8("before = %d\n", list_count());
  for (GuestAddress a = kwln::word(kScrListHead); a;) {
    ScrProcessRecord* r = scrRecordAt(a);
    a = r->next;
    func_005225a8("%s", r->name);
    if (scrCallees().isBattleScript(r)) continue;
    if (!r->task) {
      func_005225a8("scrReleaseScript\n");
      scrReleaseScript(r);
    } else {
      func_005225a8("zebkKillProcess\n");
      zebkKillProcess(qz_guest_ptr<KwlnTask>(r->task), 0);
    }
  }
  func_005225a8("after = %d\n", list_count());
}

int32_t scrFindPrcdIdxByName(const void* image, uint32_t imageBytes, const char* name) {
  if (!image || !name) return -1;
  const GuestAddress g = addr(image);
  const ScrFileHeader* h = header_within(g, imageBytes);
  if (!h) return -1;
  const int32_t n = h->sectionCount;
  if (n <= 0 ||
      !scrImageHolds(g, imageBytes, g + sizeof(ScrFileHeader), static_cast<uint64_t>(n) * sizeof(ScrSectionEntry)))
    return -1;
  const auto* entries = qz_guest_ptr<ScrSectionEntry>(g + sizeof(ScrFileHeader));
  for (int32_t i = 0; i < n; ++i) {
    if (entries[i].type != kScrSectionProcedures) continue;
    const int32_t count = entries[i].count;
    const GuestAddress at = g + static_cast<uint32_t>(entries[i].offset);
    // Mend: a procedure section off a word boundary is not read (its rows would be misaligned).
    if (count <= 0 || entries[i].offset < 0 || !word_aligned(at) ||
        !scrImageHolds(g, imageBytes, at, static_cast<uint64_t>(count) * sizeof(ScrNameEntry)))
      return -1;
    const auto* procs = qz_guest_ptr<ScrNameEntry>(at);
    for (int32_t k = 0; k < count; ++k) {
      // The comparison stops at the row's 24 bytes, where an unterminated name would run on.
      char row[sizeof procs[k].name + 1] = {};
      std::memcpy(row, procs[k].name, sizeof procs[k].name);
      if (func_00524128(row, name) == 0) return k;
    }
    return -1;
  }
  return -1;
}

void scrSetUserData(KwlnTask* task, void* pointer) {
  auto* r = static_cast<ScrProcessRecord*>(zebkGetProcessWorkData(task));
  if (!r) {
    Q_Assert(kSource, 560);
    return;
  }
  r->userData = addr(pointer);
}

int32_t scrForceTraceCode(ScrProcessRecord* record) { return scrTraceCode(record); }
