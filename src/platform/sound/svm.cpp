// The server manager: server callbacks by type, the re-entrant lock with its type check, and the
// error report through the middleware's error callback.
#include "platform/sound/svm.h"

#include <cstdio>
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/sound/jqnat.h"

namespace {

// The table is flat, with six records to a type: type 2, entry 3 is record 15, 180 bytes in.
// Neither index is checked here, so callers must test both first.
SvmServer* server(int32_t type, int32_t entry) {
  return qz_guest_ptr<SvmServer>(kSvmServerTable) + type * kSvmEntries + entry;
}
SvmCallback* callback(GuestAddress at) { return qz_guest_ptr<SvmCallback>(at); }
int32_t word(GuestAddress at) { return static_cast<int32_t>(qz_guest_read32(at)); }
void set_word(GuestAddress at, int32_t v) { qz_guest_write32(at, static_cast<uint32_t>(v)); }

// A callback {function, object} called with its object.
void call_with_object(const SvmCallback& cb) {
  qz_fn_call_target<void(uint32_t)>(cb.function, qz_fn_sig_parse("vi"))(cb.object);
}

void error(const char* text) { svm_call_err1(text); }

// A null part counts as empty. The joined text is cut at 255 characters here and at 127 in
// svm_call_err1, so a long first part can push out the second.
void report_two(const char* a, const char* b) {
  char text[256];
  snprintf(text, sizeof text, "%s%s", a ? a : "", b ? b : "");
  svm_call_err1(text);
}

}  // namespace

int32_t func_00565550() {
  const int32_t n = word(kSvmInitCount) + 1;
  set_word(kSvmInitCount, n);
  if (n == 1) {
    // The tables lie back to back: 8 * 6 * 12 = 576 bytes lead from 0x999E20 to 0x99A060, where
    // the border table starts. Later initialisations only raise the count, so callbacks already
    // set survive them.
    memset(qz_g2h(kSvmServerTable), 0, sizeof(SvmServer) * kSvmTypes * kSvmEntries);
    memset(qz_g2h(kSvmBorderTable), 0, sizeof(SvmCallback) * kSvmTypes);
    // One span of 48 bytes takes in the lock, unlock, error and post-wait callbacks and the words
    // between them, so it depends on the order of these addresses.
    memset(qz_g2h(kSvmLockCallback), 0, kSvmPostWaitCallback + sizeof(SvmCallback) - kSvmLockCallback);
    set_word(kSvmLockDepth, 0);
    set_word(kSvmLockType, 0);
    memset(qz_g2h(kSvmErrorText), 0, kSvmErrorTextSize);
  }
  return 0;
}
QZ_NATIVE(0x565550, func_00565550, "i");

// Takes no lock itself; func_00564dd0 wraps it in one. A zero function word marks a free slot and
// the lowest one is used: with entries 0 and 2 taken, the result is 1.
int32_t func_00564e38(int32_t type, GuestAddress function, GuestAddress object, GuestAddress name) {
  // The unsigned comparison also refuses negative types, since -1 becomes 0xFFFFFFFF.
  if (static_cast<uint32_t>(type) >= kSvmTypes) {
    jqnat_cover("SVM SetCbSvr: bad server type");
    error("SVM: svm_SetCbSvr: bad server type");
    return -1;
  }
  for (int32_t i = 0; i < kSvmEntries; ++i) {
    SvmServer* s = server(type, i);
    if (s->function != 0) continue;
    *s = {function, object, name ? name : kSvmDefaultName};
    return i;
  }
  jqnat_cover("SVM SetCbSvr: the table of the type is full");
  error("SVM: svm_SetCbSvr: the table of the type is full");
  return -1;
}
QZ_NATIVE(0x564E38, func_00564e38, "iiiii");

int32_t func_00564dd0(int32_t type, GuestAddress function, GuestAddress object, GuestAddress name) {
  svm_lock();
  const int32_t id = func_00564e38(type, function, object, name);
  svm_unlock();
  return id;
}
QZ_NATIVE(0x564DD0, func_00564dd0, "iiiii");

// The caller picks the slot, and no lock is taken here. An occupied slot is reported but still
// replaced; function 0 leaves the slot free for func_00564e38.
void func_00565058(int32_t type, int32_t id, GuestAddress function, GuestAddress object, GuestAddress name) {
  if (static_cast<uint32_t>(id) >= kSvmEntries || static_cast<uint32_t>(type) >= kSvmTypes) {
    error("SVM: svm_SetCbSvrId: bad server type or id");
    return;
  }
  SvmServer* s = server(type, id);
  if (s->function != 0) {
    jqnat_cover("SVM SetCbSvrId: an occupied slot overwritten");
    error("SVM: svm_SetCbSvrId: the slot is in use");
  }
  *s = {function, object, name ? name : kSvmDefaultName};
}
QZ_NATIVE(0x565058, func_00565058, "viiiii");

void func_00565158(int32_t type, GuestAddress function, GuestAddress object) {
  if (static_cast<uint32_t>(type) >= kSvmTypes) return;  // a type outside the eight has no slot
  svm_lock();
  jqnat_cover("SVM SetCbGotoBorder");
  *callback(kSvmBorderTable + sizeof(SvmCallback) * type) = {function, object};
  svm_unlock();
}
QZ_NATIVE(0x565158, func_00565158, "viii");

// Slots run in index order and are read as the loop reaches them, so a server that a callback puts
// into a later slot runs in the same pass. Results are joined bit by bit: 1 and 2 give 3.
int32_t func_00565260(int32_t type) {
  if (static_cast<uint32_t>(type) >= kSvmTypes) return 0;  // no table for the type
  int32_t result = 0;
  for (int32_t i = 0; i < kSvmEntries; ++i) {
    const SvmServer s = *server(type, i);
    if (s.function == 0) continue;
    // The word is 1 only around the call; a nested run of the same type that calls a server sets
    // it back to 0 before the outer server returns.
    set_word(kSvmExecuting + 4 * type, 1);
    result |= qz_fn_call_target<int32_t(uint32_t)>(s.function, qz_fn_sig_parse("ii"))(s.object);
    set_word(kSvmExecuting + 4 * type, 0);
  }
  set_word(kSvmExecCounters + 4 * type, word(kSvmExecCounters + 4 * type) + 1);
  return result;
}
QZ_NATIVE(0x565260, func_00565260, "ii");

int32_t SVM_ExecSvrFunc(int32_t type) { return func_00565260(type); }
QZ_HOSTFN(SVM_ExecSvrFunc, "ii");

void func_005656f0() {
  const SvmCallback cb = *callback(kSvmPostWaitCallback);
  if (cb.function == 0) return;
  jqnat_cover("SVM post-wait callback ran");
  call_with_object(cb);
}
QZ_NATIVE(0x5656F0, func_005656f0, "v");

// Without a lock callback func_00564888 leaves the depth alone, and func_005648e8 does the same
// without an unlock callback. Set both while no lock is held, or the depth no longer matches the
// calls.
void func_00565230(GuestAddress function, GuestAddress object) { *callback(kSvmLockCallback) = {function, object}; }
QZ_NATIVE(0x565230, func_00565230, "vii");
void func_00565248(GuestAddress function, GuestAddress object) { *callback(kSvmUnlockCallback) = {function, object}; }
QZ_NATIVE(0x565248, func_00565248, "vii");

void func_00564888(int32_t type) {
  const SvmCallback cb = *callback(kSvmLockCallback);
  if (cb.function == 0) return;
  // Runs at each nesting level, before the depth is read, while the unlock callback runs only at
  // the outermost one. The installed pair must suit that.
  call_with_object(cb);
  const int32_t depth = word(kSvmLockDepth);
  if (depth == 0) set_word(kSvmLockType, type);
  set_word(kSvmLockDepth, depth + 1);
}
QZ_NATIVE(0x564888, func_00564888, "vi");

void func_005648e8(int32_t type) {
  const SvmCallback cb = *callback(kSvmUnlockCallback);
  if (cb.function == 0) return;
  const int32_t depth = word(kSvmLockDepth) - 1;
  set_word(kSvmLockDepth, depth);
  // Only the last unlock is compared with the first lock: types 1, 2 locked and 2, 1 unlocked
  // pass, while lock 1 and unlock 2 reports org=1, now=2. A mismatch does not stop the release.
  if (depth == 0) {
    const int32_t taken = word(kSvmLockType);
    if (taken != type) {
      char text[kSvmErrorTextSize];
      snprintf(text, sizeof text, "2103102:SVM:svm_unlock:lock type miss match.(type org=%d, type now=%d)", taken, type);
      svm_call_err1(text);
    }
    // Cleared before the release, because afterwards another thread may already have stored its
    // own type.
    set_word(kSvmLockType, 0);
    call_with_object(cb);  // only the outermost unlock releases
  }
}
QZ_NATIVE(0x5648E8, func_005648e8, "vi");

void func_00561828(const char* a, const char* b) { report_two(a, b); }
QZ_NATIVE(0x561828, func_00561828, "vpp");
void func_00562240(const char* a, const char* b) { report_two(a, b); }
QZ_NATIVE(0x562240, func_00562240, "vpp");

// The text goes through guest memory because the callback receives a guest address. Each report
// overwrites the one before it.
void svm_call_err1(const char* message) {
  char* buffer = static_cast<char*>(qz_g2h(kSvmErrorText));
  snprintf(buffer, kSvmErrorTextSize, "%s", message ? message : "");
  const SvmCallback cb = *callback(kSvmErrorCallback);
  if (cb.function == 0) return;
  qz_fn_call_target<void(uint32_t, uint32_t)>(cb.function, qz_fn_sig_parse("vii"))(cb.object, kSvmErrorText);
}

#include "platform/sound/middleware.h"

void ADXERR_CallErrFunc1(const char* message, ...) { svm_call_err1(message); }
