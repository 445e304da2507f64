// Memory-card sequences: the save, load, slot scan, card check and area checks as step functions
// over the console memory-card calls, one asynchronous operation at a time.
#include "Kernel/h_memcard.h"

#include <cstdio>
#include <cstring>

#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "platform/guestlib/printf.h"
#include "platform/guestlib/stubs.h"
#include "platform/runtime/bindings.h"
#include "platform/os/quit.h"
#include "platform/save/memcard.h"

namespace {

constexpr uint32_t kEngineHint = 0x40000;
constexpr int32_t kFlagTestFolders = 5154;
// The slot scan reads just this much of each game file: 4 bytes it skips, then the header. The
// header's checksum sits at header offset 50, so its last byte is file byte 4 + 51 = 55, the last
// one read.
constexpr int32_t kScanReadBytes = 56;
// At 78 or more free the area checks finish at once; at 77 they go on to look for an existing
// save.
constexpr int32_t kAreaFreeClusters = 78;
constexpr int32_t kCode9001 = 0x9001, kCode9003 = 0x9003;

// Static because the socket made in H_Memcard_Init stays in use after that function returns.
uint8_t sAddr[64];  // the socket's work area

// Returns a reference into guest memory, so `step() = 2` writes the guest word itself. All
// sequences share the same step, slot and file words, so beginning one overwrites the position of
// another.
int32_t& word(GuestAddress a) { return *qz_guest_ptr<int32_t>(a); }
int32_t& step() { return word(kMemcardStepWord); }
int32_t& slot() { return word(kMemcardSlotWord); }
int32_t& file_index() { return word(kMemcardFileWord); }
// By value, unlike the words above: the sequences just read the port, which H_Memcard_Init stores.
int32_t port() { return word(kMemcardPortWord); }
McCardInfo* info() { return qz_guest_ptr<McCardInfo>(kMemcardInfo); }
McDirEntry* entry() { return qz_guest_ptr<McDirEntry>(kMemcardEntry); }
char* path() { return qz_guest_ptr<char>(kMemcardPath); }
void* buffer() {
  const GuestAddress a = static_cast<GuestAddress>(word(kMemcardBufferWord));
  return a ? qz_g2h(a) : nullptr;
}
GuestAddress guest_or_zero(const void* p) { return p ? qz_h2g(p) : 0; }

// The folder family: the earlier edition's while a carry-over import runs, else by scenario and
// (with `test_flag`) the test-folder flag.
const char* family(bool test_flag) {
  if (word(kDatCarryOverModeWord)) return "BASLUS-73054Save";
  const bool flagged = test_flag && datGetFlag(kFlagTestFolders);
  if (datGetScenarioMode() != 0) return flagged ? "BASLUS-99999Save" : "BASLUS-73018SaveG";
  return flagged ? "BASLUS-99998Save" : "BASLUS-73018Save";
}

// The family and number are passed twice because a game file carries its folder's name: family
// BASLUS-73018Save and slot 3 give "/BASLUS-73018Save3/BASLUS-73018Save3". Formats that use one
// pair leave the second unread. There is one path buffer, and a later step may still need what an
// earlier one put there.
void set_path(const char* format, const char* fam, int32_t n) {
  snprintf(path(), kMemcardPathBytes, format, fam, n, fam, n);
}
void game_file_path(const char* fam) { set_path("/%s%d/%s%d", fam, slot()); }
void folder_path(const char* fam) { set_path("/%s%d", fam, slot()); }

// The family of the boot-area check's pass.
const char* area_family() {
  if (word(kDatCarryOverModeWord)) return "BASLUS-73054Save";
  // The pass picks the family, so the boot-area check can go through all slots of one and then of
  // the other. During a carry-over import both passes name the same family.
  return word(kMemcardAreaPassWord) == 0 ? "BASLUS-73018SaveG" : "BASLUS-73018Save";
}

// The other fields mean something only when `finished` is true. `code` is 0 on success.
struct Done {
  bool finished = false;
  int32_t kind = 0, code = 0, ok = 0;
  int32_t result = 0;  // as the card reported it (a read's or write's byte count)
};
// Takes the completion of the running operation, if there is one. A step calls it once and works
// from the copy, since the next operation may be asked for in the same call.
Done poll() {
  Done d;
  d.finished = qz_mc_check(&d.kind, &d.result) == 1;
  if (!d.finished) return d;
  // Reads and writes report a byte count, so 0 or more is success; the other operations succeed
  // only with exactly 0.
  const bool data = d.kind == kMcKindRead || d.kind == kMcKindWrite;
  d.ok = data ? d.result >= 0 : d.result == 0;
  // A negative result keeps its low 16 bits, which is how 0xFFFF9001 (-28671) comes to equal
  // kCode9001. A positive error, such as 2, is used as it is.
  d.code = d.ok ? 0 : d.result < 0 ? (d.result & 0xFFFF) : d.result;
  return d;
}
// Nothing left over from an earlier operation (a stale completion is taken and ignored).
bool idle() { return !poll().finished; }

bool is(int32_t code, std::initializer_list<int32_t> codes) {
  for (int32_t c : codes)
    if (c == code) return true;
  return false;
}

// The card layer answers an accepted request with a positive command number and a refused one
// with a negative code: only the second is an error here.
void note_refusal(int32_t answer) {
  if (answer < 0) func_005225a8(" ERROR = %d \n", answer);
}

// The answer lands in the info record later; it may be read once poll() has reported the
// completion.
void request_info() { note_refusal(qz_mc_get_info(port(), info())); }

// Step 0 of every sequence: the card information, once nothing is left over.
int32_t start_with_info() {
  // A call that finds a leftover completion only takes it and stays at step 0. The request then
  // goes out on a later call, so step 1 can't mistake the old completion for its own.
  if (idle()) {
    request_info();
    step() = 1;
  }
  return 0;
}

// The card-information completion of the load, the slot scan and the card check: 0 for a
// formatted console card, else the result; `fault` is what code 0x9003 gives (0: go on).
int32_t card_state(const Done& d, int32_t fault) {
  // An error code not listed here decides nothing by itself: control falls through and the info
  // record gives the answer. That is also the way of 0x9003 when `fault` is 0.
  if (!d.ok) {
    if (is(d.code, {19, 111})) return kMcResultAccess;
    if (d.code == 47) return kMcResultNoFormat;
    if (d.code == kCode9001) return kMcResult9001;
    if (d.code == kCode9003 && fault) return fault;
  }
  if (info()->type != 2) return kMcResultNotCard;
  if (!info()->formatted) return kMcResultNoFormat;
  return 0;
}
// Looks up whatever path() holds, so the path must be set first. The entry record is filled by the
// time the completion is polled.
void request_entry() { note_refusal(qz_mc_get_entry(port(), path(), entry())); }

void trace_seq() { func_005225a8(" ### MemcardSeqMode = %d ###\n", step()); }
void trace_area() { func_005225a8(" ### ChkMemcardAreaSeq = %d ###\n", step()); }

// "　　ＪＱＶＥＬ−　" then the scenario's word and "（" (Shift-JIS).
constexpr uint8_t kTitleJourney[] = {0x81, 0x40, 0x81, 0x40, 0x82, 0x69, 0x82, 0x70, 0x82, 0x75, 0x82, 0x64,
                                     0x82, 0x6B, 0x81, 0x7C, 0x81, 0x40, 0x82, 0x69, 0x82, 0x6E, 0x82, 0x74,
                                     0x82, 0x71, 0x82, 0x6D, 0x82, 0x64, 0x82, 0x78, 0x81, 0x69};
constexpr uint8_t kTitleAnswer[] = {0x81, 0x40, 0x81, 0x40, 0x82, 0x69, 0x82, 0x70, 0x82, 0x75, 0x82, 0x64,
                                    0x82, 0x6B, 0x81, 0x7C, 0x81, 0x40, 0x82, 0x60, 0x82, 0x6D, 0x82, 0x72,
                                    0x82, 0x76, 0x82, 0x64, 0x82, 0x71, 0x81, 0x69};
// Byte offset in the title at which its second line begins: nine two-byte characters, which puts
// the break just before the scenario's word.
constexpr uint16_t kTitleSecondLine = 18;

// The bytes have no terminator, so the length goes with them: 4 for one digit and the bracket, 6
// for two digits, which fills the array.
struct SlotLabel {
  uint8_t bytes[6];
  uint8_t length;
};
// "１）" to "１６）": the slot number + 1 in full-width digits and the closing bracket.
constexpr SlotLabel sMemcardSlotLabels[kMemcardSlots] = {
    {{0x82, 0x50, 0x81, 0x6A}, 4}, {{0x82, 0x51, 0x81, 0x6A}, 4}, {{0x82, 0x52, 0x81, 0x6A}, 4},
    {{0x82, 0x53, 0x81, 0x6A}, 4}, {{0x82, 0x54, 0x81, 0x6A}, 4}, {{0x82, 0x55, 0x81, 0x6A}, 4},
    {{0x82, 0x56, 0x81, 0x6A}, 4}, {{0x82, 0x57, 0x81, 0x6A}, 4}, {{0x82, 0x58, 0x81, 0x6A}, 4},
    {{0x82, 0x50, 0x82, 0x4F, 0x81, 0x6A}, 6}, {{0x82, 0x50, 0x82, 0x50, 0x81, 0x6A}, 6},
    {{0x82, 0x50, 0x82, 0x51, 0x81, 0x6A}, 6}, {{0x82, 0x50, 0x82, 0x52, 0x81, 0x6A}, 6},
    {{0x82, 0x50, 0x82, 0x53, 0x81, 0x6A}, 6}, {{0x82, 0x50, 0x82, 0x54, 0x81, 0x6A}, 6},
    {{0x82, 0x50, 0x82, 0x55, 0x81, 0x6A}, 6},
};

constexpr uint32_t sMemcardIconBgColor[4][4] = {{128, 0, 0, 0}, {0, 128, 0, 0}, {0, 0, 128, 0}, {128, 128, 128, 0}};
constexpr float sMemcardIconLightDir[3][4] = {{0.5f, 0.5f, 0.5f, 0}, {0, -0.4f, -0.1f, 0}, {-0.5f, -0.5f, 0.5f, 0}};
constexpr float sMemcardIconLightColor[3][4] = {{0.48f, 0.48f, 0.48f, 0}, {0.5f, 0.5f, 0.5f, 0}, {0.14f, 0.14f, 0.14f, 0}};
constexpr float sMemcardIconAmbient[4] = {0.5f, 0.5f, 0.5f, 0};
// One file serves all three icon entries, so the save writes a single icon.ico.
constexpr const char* sMemcardIconFiles[3] = {"icon.ico", "icon.ico", "icon.ico"};

}  // namespace

// Fills `out`, which must hold kMemcardIconSysBytes, with the icon.sys of slot `n`. A number
// outside the slots leaves the title empty; the rest is filled in all the same.
void H_Memcard_BuildIconSys(int32_t n, uint8_t* out) {
  // Clearing first also ends the strings: the title has no terminator of its own and relies on the
  // zeros after it.
  memset(out, 0, kMemcardIconSysBytes);
  memcpy(out, "PS2D", 4);
  memcpy(out + 6, &kTitleSecondLine, 2);
  const uint32_t transparency = 96;
  memcpy(out + 12, &transparency, 4);
  // The four tables lie end to end: 16 + 64 = 80, 80 + 48 = 128, 128 + 48 = 176, 176 + 16 = 192,
  // where the title starts. A change in a table's size would break the offsets after it.
  memcpy(out + 16, sMemcardIconBgColor, sizeof sMemcardIconBgColor);
  memcpy(out + 80, sMemcardIconLightDir, sizeof sMemcardIconLightDir);
  memcpy(out + 128, sMemcardIconLightColor, sizeof sMemcardIconLightColor);
  memcpy(out + 176, sMemcardIconAmbient, sizeof sMemcardIconAmbient);
  if (n >= 0 && n < kMemcardSlots) {
    const bool journey = datGetScenarioMode() == 0;
    const uint8_t* title = journey ? kTitleJourney : kTitleAnswer;
    const size_t length = journey ? sizeof kTitleJourney : sizeof kTitleAnswer;
    memcpy(out + 192, title, length);
    // The longest title is 34 + 6 = 40 bytes, well inside the 68 bytes between offset 192 and the
    // first icon name at 260.
    memcpy(out + 192 + length, sMemcardSlotLabels[n].bytes, sMemcardSlotLabels[n].length);
  }
  // Each name has a 64-byte field: offsets 260, 324 and 388.
  for (int i = 0; i < 3; ++i) strcpy(reinterpret_cast<char*>(out + 260 + 64 * i), sMemcardIconFiles[i]);
}

void H_Memcard_Init() {
  func_0051c3b8();
  sceMc2Init(0);
  auto* param = qz_guest_ptr<McMountParam>(kMemcardMountParam);
  *param = McMountParam{2, 2, 0};
  // The socket number is the port that every later card request uses, so this must run before any
  // sequence.
  word(kMemcardPortWord) = sceMc2CreateSocket(param, sAddr);
}

// Returns -1 and leaves the outputs alone until an operation finishes. It takes the completion
// just as the step functions do, so calling it while a sequence waits would rob that sequence of
// its result.
int32_t H_Memcard_PollCommand(int32_t* kind, int32_t* code, int32_t* success) {
  const Done d = poll();
  if (!d.finished) return -1;
  *kind = d.kind;
  *code = d.code;
  *success = d.ok;
  return 1;
}

// ---- Save ----

namespace {

// Mend: an in-order quit, taken at the check between two frames, cut a save between its steps and
// left the slot without its icons, or its folder empty. From its start until it finishes, the save
// holds the run's end, but not while it waits for the player's answer to a question; the quit
// layer bounds the hold.
bool sHoldingEnd = false;
void hold_end(bool hold) {
  // Only a change reaches the quit layer, so holds and releases stay paired however often the
  // callers repeat the same state.
  if (hold == sHoldingEnd) return;
  sHoldingEnd = hold;
  if (hold) qz_os_quit_hold();
  else qz_os_quit_release();
}

// The completion of making the folder or a file: made, or there already, goes on to `next`.
int32_t on_created(int32_t next) {
  const Done d = poll();
  if (!d.finished) return 0;
  if (d.ok || d.code == 17) {
    step() = next;
    return 0;
  }
  return d.code == 28 ? kMcResultNoSpace : kMcResultFailed;
}

}  // namespace

// Only stores the job; the work happens in H_Memcard_StepSave. The image isn't copied: its guest
// address is kept and read at step 12, so it must be in guest memory and stay valid until that
// write has finished.
void H_Memcard_BeginSave(int32_t n, const void* image, int32_t size) {
  hold_end(true);
  slot() = n;
  word(kMemcardBufferWord) = static_cast<int32_t>(guest_or_zero(image));
  word(kMemcardSizeWord) = size;
  file_index() = 0;
  step() = 0;
  // Must be cleared before a path is built, or family() would name the carry-over folder and the
  // save would go there.
  word(kDatCarryOverModeWord) = 0;
}
// The caller's go-ahead to format. Step 3 repeats its question and never moves on by itself, so
// this call is the way out of it.
void H_Memcard_SetSeqMode4() {
  hold_end(true);
  step() = 4;
}
// The go-ahead to overwrite, which leaves step 8 in the same way.
void H_Memcard_SetSeqMode9() {
  hold_end(true);
  step() = 9;
}

namespace {

// Steps 0 to 2 look at the card and for an old save, 3 and 8 hold a question open, 4 and 5 format,
// 6 and 7 make the folder, and 10 to 13 create and write one file, repeated for three files. A
// call does one step and returns; 0 means call again.
int32_t step_save() {
  trace_seq();
  switch (step()) {
    case 0:
      return start_with_info();
    case 1: {
      const Done d = poll();
      if (!d.finished) return 0;
      if (!d.ok) {
        if (is(d.code, {19, 111})) return kMcResultAccess;
        if (d.code == 47) {
          // Set before returning, so the following calls keep the question open until
          // H_Memcard_SetSeqMode4.
          step() = 3;
          return kMcResultUnformatted;
        }
        if (d.code == kCode9001) return kMcResultUnexpected;
        if (d.code == kCode9003) return kMcResultFailed;
        // Other codes are only traced; the info record below then decides.
        func_005225a8(" ERROR = %d \n", d.code);
      }
      if (info()->type != 2) return kMcResultNotCard;
      if (!info()->formatted) {
        step() = 3;
        return kMcResultUnformatted;
      }
      game_file_path(family(false));
      request_entry();
      step() = 2;
      return 0;
    }
    case 2: {
      const Done d = poll();
      if (!d.finished) return 0;
      if (d.ok) {
        step() = 8;
        return kMcResultExists;
      }
      // No entry of that name: there is nothing to overwrite, so the folder is made without a
      // question.
      if (d.code == 2) {
        step() = 6;
        return 0;
      }
      if (is(d.code, {19, 22, 111, kCode9003})) return kMcResultAccess;
      func_005225a8("error = %d\n", d.code);
      step() = 6;
      return kMcResultUnexpected;
    }
    case 3: {
      const Done d = poll();
      // While the question stands the card is still watched: a call with no completion asks for
      // the card information, and a later one judges the answer. A card that fails meanwhile ends
      // the save instead of leaving the question up.
      if (!d.finished) {
        request_info();
      } else if (!d.ok && is(d.code, {19, 111, kCode9001, kCode9003})) {
        return kMcResultFailed;
      }
      return kMcResultUnformatted;
    }
    case 4:
      // Takes a leftover answer from step 3's watching first, which step 5 would otherwise read as
      // the result of the format.
      if (idle()) {
        note_refusal(qz_mc_format(port()));
        step() = 5;
      }
      return 0;
    case 5: {
      const Done d = poll();
      step() = 6;
      if (!d.finished) return 0;
      return d.ok ? kMcResultFormatted : kMcResultFailed;
    }
    case 6:
      folder_path(family(true));
      func_005225a8("### MKDIR = %d ###\n", qz_mc_mkdir(port(), path()));
      step() = 7;
      // Progress, not an end: step 7 takes the folder's completion.
      return kMcResultMkdir;
    case 7:
      return on_created(10);
    case 8: {
      const Done d = poll();
      if (!d.finished) {
        request_info();
      } else if (!d.ok && is(d.code, {19, 47, 111, kCode9001, kCode9003})) {
        return kMcResultFailed;
      }
      return kMcResultExists;
    }
    case 9: {
      const Done d = poll();
      // Clears what step 8's watching left behind. Step 6 then asks for a folder that may exist,
      // which on_created accepts as code 17.
      if (!d.finished || d.ok) {
        step() = 6;
        return 0;
      }
      return is(d.code, {19, 47, 111, kCode9001, kCode9003}) ? kMcResultFailed : 0;
    }
    case 10: {
      const char* fam = family(true);
      // File 0 is the game file, 1 the icon and 2 icon.sys. The path stays in the shared buffer,
      // and step 12 writes to it without building it again.
      if (file_index() == 0) game_file_path(fam);
      else if (file_index() == 1) set_path("/%s%d/icon.ico", fam, slot());
      else set_path("/%s%d/icon.sys", fam, slot());
      note_refusal(qz_mc_create(port(), path()));
      step() = 11;
      return 0;
    }
    case 11:
      return on_created(12);
    case 12: {
      const void* data = nullptr;
      int32_t length = 0;
      if (file_index() == 0) {
        data = buffer();
        length = word(kMemcardSizeWord);
      } else if (file_index() == 1) {
        uint32_t size = 0;
        data = H_Cdvd_CacheFindFile("camp/icon.ico", &size);
        length = data ? static_cast<int32_t>(size) : 0;
      } else {
        // Built in fixed guest memory, not in a local array, because the write goes on after this
        // call has returned.
        auto* icon = qz_guest_ptr<uint8_t>(kMemcardIconSys);
        H_Memcard_BuildIconSys(slot(), icon);
        data = icon;
        length = kMemcardIconSysBytes;
      }
      note_refusal(qz_mc_write(port(), path(), data, 0, length));
      step() = 13;
      return 0;
    }
    case 13: {
      const Done d = poll();
      if (!d.finished) return 0;
      if (d.ok) {
        // Done only after the third file; before that the index moves on and step 10 creates the
        // next one.
        if (file_index() == 2) return kMcResultDone;
        ++file_index();
        step() = 10;
        return 0;
      }
      if (d.code == 28) return kMcResultNoSpace;
      // Writes the same file again from step 12, without creating it anew.
      if (d.code == 17) {
        step() = 12;
        return 0;
      }
      return kMcResultFailed;
    }
    default:
      return 0;
  }
}

}  // namespace

// Steps the save and sets the hold from the result. Errors, questions and the end all release it;
// H_Memcard_SetSeqMode4 and H_Memcard_SetSeqMode9 take it again once the player has answered.
int32_t H_Memcard_StepSave() {
  const int32_t r = step_save();
  // Still working toward its files (0, or the progress of 4 and 5); 1 and 2 wait for the player.
  hold_end(r == 0 || r == kMcResultFormatted || r == kMcResultMkdir);
  return r;
}

// ---- Load ----

void H_Memcard_BeginLoad(int32_t n, void* data, void* count_out) {
  hold_end(false);  // another sequence takes the work words
  slot() = n;
  // The file is read straight into `data`, so it must be guest memory with room for
  // kMemcardLoadCapacity bytes and stay valid until the load ends.
  word(kMemcardBufferWord) = static_cast<int32_t>(guest_or_zero(data));
  // Null is stored as 0, and step 3 then reports no count.
  word(kMemcardCountOutWord) = static_cast<int32_t>(guest_or_zero(count_out));
  file_index() = 0;
  step() = 0;
}

// Three operations in a row: card information, the game file's entry for its size, then the read.
// 0 means call again; any other result ends the load.
int32_t H_Memcard_StepLoad() {
  trace_seq();
  switch (step()) {
    case 0:
      return start_with_info();
    case 1: {
      const Done d = poll();
      if (!d.finished) return 0;
      if (const int32_t r = card_state(d, kMcResultFailed)) return r;
      game_file_path(family(true));
      // The entry goes into the entry record; its size is read from there.
      request_entry();
      step() = 2;
      return 0;
    }
    case 2: {
      const Done d = poll();
      if (!d.finished) return 0;
      if (!d.ok && d.code == 2) return kMcResultNoSave;
      if (!d.ok && is(d.code, {19, 22, 111})) return kMcResultAccess;
      const uint32_t size = entry()->size;
      // A file larger than the card buffer would overrun it: refused, nothing is read.
      if (size > kMemcardLoadCapacity) {
        func_005225a8("MEMCARD READ SIZE = %d\n", static_cast<int32_t>(size));
        return kMcResultFailed;
      }
      // Uses the path set in step 1, which is still in the shared buffer.
      note_refusal(qz_mc_read(port(), path(), buffer(), 0, static_cast<int32_t>(size)));
      step() = 3;
      return 0;
    }
    case 3: {
      const Done d = poll();
      if (!d.finished) return 0;
      if (d.ok) {
        // The byte count the card reported for the read, not the size from the entry.
        const int32_t count = d.result;
        if (const GuestAddress out = static_cast<GuestAddress>(word(kMemcardCountOutWord)))
          qz_guest_write32(out, static_cast<uint32_t>(count));
        func_005225a8("MEMCARD READ SIZE = %d\n", count);
        return kMcResultDone;
      }
      if (is(d.code, {2, 13, 19, 22, 111})) return kMcResultFailed;
      func_005225a8("MEMCARD READ SIZE = %d\n", d.code);
      // A failed read is a failure, whatever its code.
      return kMcResultFailed;
    }
    default:
      return 0;
  }
}

// ---- Slot scan ----

void H_Memcard_BeginSlotScan(void* table) {
  hold_end(false);
  // The table starts with one 32-bit mark per slot, 16 x 4 = 64 bytes, followed by the headers.
  // Slot 3 has its mark at byte 12 and its header at 64 + 3 x kMemcardHeaderBytes. With a null
  // table the scan runs but stores nothing.
  word(kMemcardScanTableWord) = static_cast<int32_t>(guest_or_zero(table));
  slot() = 0;
  file_index() = 0;
  step() = 0;
}

// Checks the card once, then goes round steps 2 and 3 for each slot. It reads the file directly
// without looking up its entry, so a slot without a save shows itself as code 2.
int32_t H_Memcard_StepSlotScan() {
  const GuestAddress table = static_cast<GuestAddress>(word(kMemcardScanTableWord));
  switch (step()) {
    case 0:
      if (idle()) {
        func_005225a8(" i = %d\n", qz_mc_get_info(port(), info()));
        step() = 1;
      }
      return 0;
    case 1: {
      const Done d = poll();
      if (!d.finished) return 0;
      if (const int32_t r = card_state(d, 0)) return r;
      step() = 2;
      return 0;
    }
    case 2: {
      // A fresh buffer for each slot. Its address waits in the buffer word between calls, and step
      // 3 frees it whatever the read gave.
      void* read = kwln::sg_malloc(kScanReadBytes, kEngineHint);
      word(kMemcardBufferWord) = static_cast<int32_t>(guest_or_zero(read));
      game_file_path(family(true));
      note_refusal(qz_mc_read(port(), path(), read, 0, kScanReadBytes));
      func_005225a8("file = %s  size = %d\n", path(), kScanReadBytes);
      step() = 3;
      return 0;
    }
    case 3: {
      const Done d = poll();
      if (!d.finished) return 0;
      func_005225a8("rslt = %d \n", d.ok ? d.result : d.code);
      void* read = buffer();
      auto* used = table ? qz_guest_ptr<int32_t>(table + 4 * slot()) : nullptr;
      auto* header = table ? qz_guest_ptr<uint8_t>(table + 64 + kMemcardHeaderBytes * slot()) : nullptr;
      if (d.ok) {
        if (read && header) memcpy(header, static_cast<uint8_t*>(read) + 4, kMemcardHeaderBytes);
        kwln::sg_free(read);
        if (header) {
          // The sum wraps at 256 but is compared with a 16-bit value: bytes adding up to 300 give
          // 44, and the stored word must be exactly 44. On a mismatch the header is zeroed, yet
          // the slot is still marked used below.
          uint8_t sum = 0;
          for (int i = 0; i < 50; ++i) sum = static_cast<uint8_t>(sum + header[i]);
          uint16_t stored;
          memcpy(&stored, header + 50, 2);
          if (stored != sum) memset(header, 0, kMemcardHeaderBytes);
        }
        if (used) *used = 1;
      } else if (d.code == 2) {
        kwln::sg_free(read);
        if (used) *used = 0;
      } else if (is(d.code, {13, 19, 22, 111})) {
        kwln::sg_free(read);
        return kMcResultFailed;
      } else {
        // Any other code leaves the slot's mark and header as they were, and the scan goes on.
        kwln::sg_free(read);
      }
      word(kMemcardBufferWord) = 0;
      if (slot() >= kMemcardSlots - 1) return kMcResultDone;
      ++slot();
      // Back to the read, not to step 0: the card information is asked for once per scan.
      step() = 2;
      return 0;
    }
    default:
      return 0;
  }
}

// ---- Card check ----

void H_Memcard_SetAbort() { word(kMemcardCheckRequestWord) = 1; }

// Meant to be called again and again. It returns 0 both while no answer has come and when the card
// is formatted and usable, so 0 alone doesn't prove that a check has finished.
int32_t H_Memcard_CheckCard() {
  if (word(kMemcardCheckRequestWord)) {
    // An answer from before the request is dropped, and the request word stays set until the new
    // query goes out.
    if (idle()) {
      word(kMemcardCheckRequestWord) = 0;
      request_info();
    }
    return 0;
  }
  const Done d = poll();
  if (!d.finished) return 0;
  // Each answer starts the next query, so the check keeps running without another
  // H_Memcard_SetAbort.
  request_info();
  return card_state(d, kMcResultExchanged);
}

// ---- Area checks ----

void H_Memcard_Reset() {
  hold_end(false);
  step() = 0;
  // The boot-area check counts upward from the current slot and its step 0 resets only the pass,
  // so the slot has to be cleared here.
  slot() = 0;
  file_index() = 0;
}

// Also rewinds the sequence. Call it before H_Memcard_StepSlotAreaCheck, which looks at this one
// slot.
void H_Memcard_SetSlot(int32_t n) {
  hold_end(false);
  slot() = n;
  file_index() = 0;
  step() = 0;
}

namespace {

// Steps 0 and 1 of both area checks: 0 while working (step 2 reached when the card needs a look
// at its folders), else the result.
int32_t area_card_steps() {
  if (step() == 0) return start_with_info();
  const Done d = poll();
  if (!d.finished) return 0;
  if (!d.ok) {
    if (is(d.code, {19, 111})) return kMcResultAccess;
    // Ends the check at once: free space is not judged when the card gives this code.
    if (d.code == 47) return kMcResultDone;
    if (d.code == kCode9001) return kMcResult9001;
    if (d.code == kCode9003) {
      // Asks again and stays at step 1, so this code alone never ends the check.
      request_info();
      return 0;
    }
    return kMcResultInfoCode;
  }
  if (info()->type != 2) return kMcResultNotCard;
  if (info()->free >= kAreaFreeClusters) return kMcResultDone;
  step() = 2;
  return 0;
}

}  // namespace

// With too little free space, looks for any existing save: up to 16 slots in each of two passes,
// 32 lookups. The first one found gives kMcResultDone; kMcResultNoSpace comes only after both
// passes found nothing.
int32_t H_Memcard_StepBootAreaCheck() {
  trace_area();
  switch (step()) {
    case 0:
      word(kMemcardAreaPassWord) = 0;
      return area_card_steps();
    case 1:
      return area_card_steps();
    case 2:
      if (idle()) {
        game_file_path(area_family());
        request_entry();
        step() = 3;
      }
      return 0;
    case 3: {
      const Done d = poll();
      if (!d.finished) return 0;
      if (d.ok) return kMcResultDone;
      if (d.code == 2) {
        // Set ahead of the branches because both ways of going on, the next slot and the next
        // pass, need a new lookup.
        step() = 2;
        if (slot() < kMemcardSlots - 1) {
          ++slot();
          return 0;
        }
        if (word(kMemcardAreaPassWord) != 0) return kMcResultNoSpace;
        word(kMemcardAreaPassWord) = 1;
        // The second pass starts again at the first slot, with the family that area_family() now
        // gives.
        slot() = 0;
        return 0;
      }
      if (is(d.code, {19, 22, 111, kCode9003})) return kMcResultAccess;
      // Any other code would leave the check waiting for nothing: it is reported.
      return kMcResultInfoCode;
    }
    default:
      return 0;
  }
}

// The boot-area check narrowed to one slot and the current family: with too little free space, the
// save already in that slot decides.
int32_t H_Memcard_StepSlotAreaCheck() {
  trace_area();
  switch (step()) {
    case 0:
    case 1:
      return area_card_steps();
    case 2:
      if (idle()) {
        game_file_path(family(false));
        request_entry();
        step() = 3;
      }
      return 0;
    case 3: {
      const Done d = poll();
      if (!d.finished) return 0;
      if (d.ok) return kMcResultDone;
      // The slot holds no save and the card had fewer than kAreaFreeClusters free.
      if (d.code == 2) return kMcResultNoSpace;
      if (is(d.code, {19, 22, 111, kCode9003})) return kMcResultAccess;
      // As in the boot-area check: reported, not left waiting.
      return kMcResultInfoCode;
    }
    default:
      return 0;
  }
}
