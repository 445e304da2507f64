// The asynchronous file worker with the console kernel running: requests queued on the game
// thread, handed over by the queue step, read on the worker thread while the game thread waits
// at the frame boundary, and taken. The readers and the file service are recording stand-ins.
// Each scenario runs in a fresh process (the worker thread lives for the whole run).
#include "Kernel/hsfd_async.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/h_cdvd.h"
#include "fresh_process.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/kernel_internal.h"
#include "platform/runtime/trap.h"
#include "sg/sg.h"

namespace {

// Objects the stand-in readers hand out: distinct guest addresses in a test area.
constexpr GuestAddress kObjects = 0x1B00000;
constexpr GuestAddress kStream = kObjects + 0x100;
constexpr GuestAddress kBuffer = kObjects + 0x200;
constexpr GuestAddress kTarget = kObjects + 0x300;
constexpr GuestAddress kUvDictionary = kObjects + 0x400;
constexpr GuestAddress kClump = kObjects + 0x500;
constexpr GuestAddress kClumpFrame = kObjects + 0x600;
constexpr GuestAddress kResult = kObjects + 0x1000;  // + 0x10 x kind
constexpr GuestAddress kFileRequest = kObjects + 0x2000;

struct Call {
  std::string what;
  std::string arg;
  int thread;
  bool masked;
};
struct World {
  std::vector<Call> calls;
  bool fail = false;             // readers give null
  bool file_loaded = false;
  bool refuse_file = false;      // the file service gives no request
  int frames_in_reader = 0;      // frame boundaries the next reader waits through
};
World& world() {
  static World w;
  return w;
}

bool masked() { return kt_intr_masked() != 0; }
void note(const char* what, std::string arg = "") { world().calls.push_back({what, std::move(arg), func_00503050(), masked()}); }
std::string addr(const void* p) {
  char b[16];
  snprintf(b, sizeof b, "%x", p ? qz_h2g(p) : 0);
  return b;
}
void* result(int kind) {
  if (world().fail) return nullptr;
  for (int i = 0; i < world().frames_in_reader; ++i) qzpc_wait_frame_boundary();
  world().frames_in_reader = 0;
  return qz_g2h(kResult + 0x10 * static_cast<GuestAddress>(kind));
}

void* texture_read(const char* name, const char* mask) {
  note("texture", std::string(name) + (mask ? "+mask" : ""));
  return result(0);
}
const char* image_set_path(const char* path) {
  note("path", path);
  return path;
}
void* world_read(void* s) {
  note("world", addr(s));
  return result(1);
}
void* uv_set_current(void* schema, void* d) {
  note("uv", addr(schema) + " " + addr(d));
  return schema;
}
void* clump_read(void* s) {
  note("clump", addr(s));
  return world().fail ? nullptr : qz_g2h(kClump);
}
void* frame_update(void* f) {
  note("frame", addr(f));
  return f;
}
void* animation_read(GuestAddress name) {
  note("animation", static_cast<const char*>(qz_g2h(name)));
  return result(3);
}
uint32_t stream_read(void* s, void* b, uint32_t n) {
  note("raw", addr(s) + " " + addr(b) + " " + std::to_string(n));
  return world().fail ? 0 : n / 2;
}
void* spline_read(const char* name) {
  note("spline", name);
  return result(6);
}
void* dictionary_read(void* schema, void* s) {
  note("dictionary", addr(schema) + " " + addr(s));
  return result(7);
}
void* tex_dictionary_read(void* s) {
  note("texdict", addr(s));
  return result(8);
}
void* maestro_read(int32_t zero, void* s) {
  note("maestro", std::to_string(zero) + " " + addr(s));
  return result(9);
}
HCdvdRequest* file_request(const char* path, int32_t flags) {
  note("file request", std::string(path) + " " + std::to_string(flags));
  return world().refuse_file ? nullptr : qz_guest_ptr<HCdvdRequest>(kFileRequest);
}
int32_t file_loaded(HCdvdRequest* r) {
  note("file loaded?", addr(r));
  return world().file_loaded ? 1 : 0;
}
int32_t file_destroy(HCdvdRequest* r) {
  note("file destroy", addr(r));
  return 1;
}

constexpr HsfdAsyncServices kStandIns = {texture_read, image_set_path, world_read,    uv_set_current, clump_read,
                                         frame_update, animation_read, stream_read,   spline_read,    dictionary_read,
                                         tex_dictionary_read, maestro_read, file_request, file_loaded, file_destroy};

#define CHECK(cond)                                                        \
  do {                                                                     \
    if (!(cond)) {                                                         \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      _exit(1);                                                            \
    }                                                                      \
  } while (0)

void start() {
  // Frame boundaries by the virtual clock: the worker's waits and the game thread's fall on the
  // same VBLANKs however long the host keeps either from its next wait.
  setenv("QZPC_VIRTUAL_CLOCK", "1", 1);
  setenv("QZPC_TRAP_CONTINUE", "1", 1);
  qzpc_trap_configure();
  CHECK(qz_guest_init() == 0);
  std::memset(qz_g2h(kObjects), 0, 0x3000);
  qz_guest_write32(kClump + kSgClumpFrame, kClumpFrame);
  hsfdAsyncUseServices(&kStandIns);
  hsfdAsyncInit();
  world().calls.clear();
}

GuestAddress queue(int32_t kind, const char* name = nullptr, const char* path = nullptr,
                   const char* imagePath = nullptr, int32_t flags = 0) {
  return hsfdAsyncRequest(kind, name, path, flags, qz_g2h(kStream), qz_g2h(kBuffer), 64, imagePath, qz_g2h(kTarget),
                          kind == 2 ? qz_g2h(kUvDictionary) : nullptr, "test.c", 99);
}
SfdAsyncRecord* rec(GuestAddress a) { return qz_guest_ptr<SfdAsyncRecord>(a); }

// One frame of the game thread: the queue step, then the wait at the frame boundary in which the
// worker gets the processor.
void frame() {
  hsfdAsyncStepQueue();
  qzpc_wait_frame_boundary();
}

std::string calls_text() {
  std::string s;
  for (const Call& c : world().calls) s += c.what + "(" + c.arg + ")\n";
  return s;
}

void run(void (*body)()) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        body();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

void TheWorkerThreadStartsOnItsStackAtPriority28() {
  start();
  CHECK(sSfdThreadIds >= 2);
  KtThreadStatus st{};
  CHECK(func_00503060(sSfdThreadIds, &st) == 0);
  CHECK(st.stack == kHsfdWorkerStack && st.stack_size == kHsfdWorkerStackSize && st.gp == kHsfdWorkerGp);
  CHECK(st.init_priority == 28 && st.attribute == 0 && st.option == 0);
  CHECK((st.status & kKtStatusDormant) == 0);
  // The statics are reached by guest address through the program-image window.
  CHECK(qz_h2g(&sSfdQueue) >= kGuestImageWindow && qz_h2g(&sSfdEntries[0]) >= kGuestImageWindow);
  // With nothing queued the worker sleeps through frames and a stray wakeup.
  func_00503090(sSfdThreadIds);
  frame();
  frame();
  CHECK(world().calls.empty() && sSfdQueue.busy == 0);
  _exit(0);
}
TEST(AsyncWorker, TheWorkerThreadStartsOnItsStackAtPriority28) { run(TheWorkerThreadStartsOnItsStackAtPriority28); }

void EveryKindIsReadOnTheWorkerThreadAndTakenWithItsResult() {
  start();
  struct Case {
    int32_t kind;
    const char* name;
    const char* imagePath;
    std::string calls;  // what the worker ran, in order
    GuestAddress result;
    bool stream;
  };
  const std::string s = "1b00100";
  const std::vector<Case> cases = {
      {0, "event/sys/arc_back.tmx", nullptr, "texture(event/sys/arc_back.tmx)\npath()\n", kResult, false},
      {0, "stratum/tile1.tmx", "stratum/", "path(stratum/)\ntexture(stratum/tile1.tmx)\npath()\n", kResult, false},
      {1, nullptr, "field/", "path(field/)\nworld(" + s + ")\npath()\n", kResult + 0x10, true},
      {2, nullptr, nullptr, "uv(77e4e0 1b00400)\nclump(" + s + ")\npath()\n", kClump, true},
      {3, "model/anim.anm", nullptr, "animation(model/anim.anm)\n", kResult + 0x30, false},
      {4, nullptr, nullptr, "raw(" + s + " 1b00200 64)\n", 32, true},
      {5, nullptr, nullptr, "", 0, true},
      {6, "event/path.spl", nullptr, "spline(event/path.spl)\n", kResult + 0x60, false},
      {7, nullptr, nullptr, "dictionary(1b00300 " + s + ")\n", kResult + 0x70, true},
      {8, nullptr, nullptr, "texdict(" + s + ")\n", kResult + 0x80, true},
      {9, nullptr, nullptr, "maestro(0 " + s + ")\n", kResult + 0x90, false},
      {10, "x", nullptr, "", 0, false},
      {-1, "x", nullptr, "", 0, false},
  };
  for (const Case& c : cases) {
    world().calls.clear();
    const GuestAddress r = queue(c.kind, c.name, nullptr, c.imagePath);
    CHECK(r != 0 && rec(r)->state == kHsfdQueued);
    int32_t done = 7;
    uint32_t stream = 0xAAAA;
    // Queued, then with the worker: nothing to take yet, and nothing has run on the step.
    CHECK(hsfdAsyncTakeResult(r, &done, &stream) == 0 && done == 0);
    hsfdAsyncStepQueue();
    CHECK(rec(r)->state == kHsfdWithWorker && sSfdQueue.busy == 1 && sSfdQueue.current == r);
    CHECK(world().calls.empty());
    CHECK(hsfdAsyncTakeResult(r, &done, &stream) == 0 && done == 0 && stream == 0xAAAA);
    qzpc_wait_frame_boundary();
    CHECK(rec(r)->state == kHsfdDone && sSfdQueue.busy == 0);
    if (calls_text() != c.calls) {
      fprintf(stderr, "kind %d ran:\n%s-- wanted:\n%s", c.kind, calls_text().c_str(), c.calls.c_str());
      _exit(1);
    }
    // The readers ran on the worker thread, unmasked.
    for (const Call& call : world().calls) CHECK(call.thread == sSfdThreadIds && !call.masked);
    world().calls.clear();
    CHECK(hsfdAsyncTakeResult(r, &done, &stream) == c.result && done == 1);
    CHECK(stream == (c.stream ? kStream : 0xAAAA));
    // Taking a clump updates its frame first.
    CHECK(calls_text() == (c.kind == 2 ? "frame(1b00600)\n" : ""));
    CHECK(sSfdQueueEntries.next == 0);
  }
  // The pool is free again: the next request takes entry 0.
  CHECK(queue(0, "a") == qz_h2g(&sSfdEntries[0].record));
  _exit(0);
}
TEST(AsyncWorker, EveryKindIsReadOnTheWorkerThreadAndTakenWithItsResult) {
  run(EveryKindIsReadOnTheWorkerThreadAndTakenWithItsResult);
}

void FailedReadsCompleteWithNullAndAFailedClumpUpdatesNoFrame() {
  start();
  world().fail = true;
  const GuestAddress texture = queue(0, "missing.tmx"), clump = queue(2), raw = queue(4);
  frame();  // all three run in one worker run
  CHECK(rec(texture)->state == kHsfdDone && rec(clump)->state == kHsfdDone && rec(raw)->state == kHsfdDone);
  world().calls.clear();
  int32_t done = 0;
  uint32_t stream = 0;
  CHECK(hsfdAsyncTakeResult(clump, &done, &stream) == 0 && done == 1 && stream == kStream);
  CHECK(world().calls.empty());
  done = 0;
  CHECK(hsfdAsyncTakeResult(raw, &done, nullptr) == 0 && done == 1);
  done = 0;
  CHECK(hsfdAsyncTakeResult(texture, &done, nullptr) == 0 && done == 1);
  _exit(0);
}
TEST(AsyncWorker, FailedReadsCompleteWithNullAndAFailedClumpUpdatesNoFrame) {
  run(FailedReadsCompleteWithNullAndAFailedClumpUpdatesNoFrame);
}

void RecordsWithoutAPathRunInTheSameWorkerRunAndAPathWaitsForItsFile() {
  start();
  const GuestAddress a = queue(0, "a"), b = queue(0, "b"), c = queue(0, "c"),
                     d = queue(0, "d", "event/d.pak", nullptr, 1), e = queue(0, "e");
  // The queue's back links.
  CHECK(rec(a)->prevLink == qz_h2g(&sSfdQueueEntries.next) && rec(b)->prevLink == qz_h2g(&rec(a)->next));
  CHECK(rec(d)->fileFlags == 1 && std::string(rec(d)->path) == "event/d.pak");
  frame();
  CHECK(calls_text() == "texture(a)\npath()\ntexture(b)\npath()\ntexture(c)\npath()\n");
  CHECK(rec(d)->state == kHsfdQueued && rec(e)->state == kHsfdQueued);
  // Done records nobody takes stay queued and are skipped; d asks for its file and is not handed over.
  world().calls.clear();
  hsfdAsyncStepQueue();
  CHECK(rec(d)->state == kHsfdLoading && rec(d)->fileRequest == kFileRequest);
  CHECK(world().calls.size() == 1 && world().calls[0].what == "file request" &&
        world().calls[0].arg == "event/d.pak 1" && world().calls[0].masked);
  qzpc_wait_frame_boundary();
  for (int i = 0; i < 2; ++i) frame();  // the file is not loaded yet
  CHECK(rec(d)->state == kHsfdLoading && rec(e)->state == kHsfdQueued);
  CHECK(world().calls.back().what == "file loaded?" && world().calls.back().masked);
  world().file_loaded = true;
  world().calls.clear();
  frame();
  // d is read, then its file is dropped (masked); e has no path and runs in the same run.
  CHECK(calls_text() == "file loaded?(1b02000)\ntexture(d)\npath()\nfile destroy(1b02000)\ntexture(e)\npath()\n");
  CHECK(world().calls[3].masked && rec(d)->fileRequest == 0);
  CHECK(rec(d)->state == kHsfdDone && rec(e)->state == kHsfdDone);
  // Taking from the middle of the queue unlinks the record there.
  int32_t done = 0;
  CHECK(hsfdAsyncTakeResult(c, &done, nullptr) == kResult && done == 1);
  CHECK(rec(b)->next == d && rec(d)->prevLink == qz_h2g(&rec(b)->next));
  _exit(0);
}
TEST(AsyncWorker, RecordsWithoutAPathRunInTheSameWorkerRunAndAPathWaitsForItsFile) {
  run(RecordsWithoutAPathRunInTheSameWorkerRunAndAPathWaitsForItsFile);
}

// A record taken twice: the second take finds it unlinked and changes nothing, so the record
// behind it, already taken and released, does not come back into the queue.
void ARecordTakenTwiceIsUnlinkedOnce() {
  start();
  const GuestAddress a = queue(0, "a"), b = queue(0, "b"), c = queue(0, "c");
  frame();
  CHECK(rec(a)->state == kHsfdDone && rec(b)->state == kHsfdDone && rec(c)->state == kHsfdDone);
  int32_t done = 0;
  CHECK(hsfdAsyncTakeResult(b, &done, nullptr) == kResult && done == 1);
  CHECK(hsfdAsyncTakeResult(c, &done, nullptr) == kResult && done == 1);
  CHECK(rec(a)->next == 0);
  done = 7;
  CHECK(hsfdAsyncTakeResult(b, &done, nullptr) == 0 && done == 0);
  CHECK(sSfdQueueEntries.next == a && rec(a)->next == 0 && rec(a)->prevLink == qz_h2g(&sSfdQueueEntries.next));
  // The released entries are taken by the next requests, queued behind a.
  const GuestAddress d = queue(0, "d");
  CHECK(d == b && rec(a)->next == d && rec(d)->next == 0);
  _exit(0);
}
TEST(AsyncWorker, ARecordTakenTwiceIsUnlinkedOnce) { run(ARecordTakenTwiceIsUnlinkedOnce); }

void AReadOverSeveralFramesCountsItsWaitFramesAndHoldsTheQueue() {
  start();
  world().frames_in_reader = 3;
  const GuestAddress a = queue(1), b = queue(0, "b", "b.bin");
  frame();
  for (int i = 0; i < 3; ++i) frame();
  CHECK(rec(a)->waitFrames == 3);
  CHECK(rec(b)->state == kHsfdQueued);  // nothing behind a record with the worker is looked at
  CHECK(rec(a)->state == kHsfdDone);
  _exit(0);
}
TEST(AsyncWorker, AReadOverSeveralFramesCountsItsWaitFramesAndHoldsTheQueue) {
  run(AReadOverSeveralFramesCountsItsWaitFramesAndHoldsTheQueue);
}

void ARefusedFileRequestDoesNotHoldTheQueue() {
  start();
  world().refuse_file = true;
  const GuestAddress a = queue(0, "a", "bad/path");
  frame();
  CHECK(rec(a)->state == kHsfdLoading && rec(a)->fileRequest == 0);
  frame();
  CHECK(rec(a)->state == kHsfdDone);
  CHECK(world().calls.back().what == "path");  // no file to drop
  _exit(0);
}
TEST(AsyncWorker, ARefusedFileRequestDoesNotHoldTheQueue) { run(ARefusedFileRequestDoesNotHoldTheQueue); }

// A file request that fails (its file missing or unreadable) hands the record over as well; the
// reader finds no file, and the request is dropped as after any read.
void AFailedFileRequestDoesNotHoldTheQueue() {
  start();
  const GuestAddress a = queue(0, "a", "missing/file.bin"), b = queue(0, "b");
  frame();
  CHECK(rec(a)->state == kHsfdLoading && rec(a)->fileRequest == kFileRequest);
  qz_guest_ptr<HCdvdRequest>(kFileRequest)->state = kCdvdFailed;  // world().file_loaded stays false
  frame();
  CHECK(rec(a)->state == kHsfdDone && rec(a)->fileRequest == 0 && rec(b)->state == kHsfdDone);
  _exit(0);
}
TEST(AsyncWorker, AFailedFileRequestDoesNotHoldTheQueue) { run(AFailedFileRequestDoesNotHoldTheQueue); }

void AFullPoolAndLongNamesAreRefusedWithALineAndTheCallerSeesDone() {
  start();
  std::vector<GuestAddress> records;
  for (int i = 0; i < kHsfdEntries; ++i) records.push_back(queue(0, "n"));
  for (int i = 0; i < kHsfdEntries; ++i) CHECK(records[static_cast<size_t>(i)] == qz_h2g(&sSfdEntries[i].record));
  testing::internal::CaptureStderr();
  const GuestAddress refused = queue(0, "n");
  CHECK(testing::internal::GetCapturedStderr() == "hsfd: request of test.c:99 refused: all 256 request records are taken\n");
  CHECK(refused == 0 && !masked());
  int32_t done = 0;
  CHECK(hsfdAsyncTakeResult(refused, &done, nullptr) == 0 && done == 1);
  // A caller that asks again while the pool stays full (a model load does, at each poll) adds no
  // line; once the pool has taken a request again, the next refusal writes it again.
  testing::internal::CaptureStderr();
  CHECK(queue(0, "n") == 0 && queue(0, "n") == 0);
  CHECK(testing::internal::GetCapturedStderr().empty());
  // One taken result frees its entry for the next request.
  frame();
  CHECK(rec(records[0])->state == kHsfdDone);
  CHECK(hsfdAsyncTakeResult(records[0], &done, nullptr) == kResult);
  CHECK(queue(0, "n") == records[0]);
  testing::internal::CaptureStderr();
  CHECK(queue(0, "n") == 0);
  CHECK(testing::internal::GetCapturedStderr() == "hsfd: request of test.c:99 refused: all 256 request records are taken\n");

  const std::string n127(127, 'n'), n128(128, 'n');
  for (int field = 0; field < 3; ++field) {
    const char* p[3] = {nullptr, nullptr, nullptr};
    p[field] = n128.c_str();
    testing::internal::CaptureStderr();
    CHECK(hsfdAsyncRequest(0, p[0], p[1], 0, nullptr, nullptr, 0, p[2], nullptr, nullptr, "menu.c", 12) == 0);
    CHECK(testing::internal::GetCapturedStderr() ==
          "hsfd: request of menu.c:12 refused: a name or path of 128 characters or more\n");
  }
  CHECK(hsfdAsyncTakeResult(records[1], &done, nullptr) == kResult);
  const GuestAddress ok = hsfdAsyncRequest(0, n127.c_str(), n127.c_str(), 0, nullptr, nullptr, 0, n127.c_str(),
                                           nullptr, nullptr, "menu.c", 13);
  CHECK(ok != 0 && std::string(rec(ok)->name) == n127 && std::string(rec(ok)->imagePath) == n127);
  _exit(0);
}
TEST(AsyncWorker, AFullPoolAndLongNamesAreRefusedWithALineAndTheCallerSeesDone) {
  run(AFullPoolAndLongNamesAreRefusedWithALineAndTheCallerSeesDone);
}

void EveryCallLeavesTheInterruptMaskAsItWas() {
  start();
  for (bool before : {false, true}) {
    if (before) func_0050d3a0();
    else func_0050d3f0();
    hsfdAsyncSuspendWorker();
    CHECK(masked() == before);
    hsfdAsyncResumeWorker();
    CHECK(masked() == before);
    const GuestAddress r = queue(0, "m");
    CHECK(masked() == before);
    int32_t done = 0;
    hsfdAsyncTakeResult(r, &done, nullptr);
    CHECK(masked() == before);
    hsfdAsyncStepQueue();
    CHECK(masked() == before);
    func_0050d3f0();
    qzpc_wait_frame_boundary();
    CHECK(hsfdAsyncTakeResult(r, &done, nullptr) == kResult && done == 1);
  }
  _exit(0);
}
TEST(AsyncWorker, EveryCallLeavesTheInterruptMaskAsItWas) { run(EveryCallLeavesTheInterruptMaskAsItWas); }

}  // namespace
