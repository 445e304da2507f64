// The middleware's server manager: periodic server callbacks by server type, border and
// post-wait callbacks, the re-entrant middleware lock and the error report. Its words lie at
// fixed guest addresses of the console executable's data, where the middleware's other parts
// read them; callbacks are guest functions called through the registry.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr int kSvmTypes = 8, kSvmEntries = 6;
constexpr GuestAddress kSvmServerTable = 0x999E20;  // [type][entry] {function, object, name}
constexpr GuestAddress kSvmBorderTable = 0x99A060;  // [type] {function, object}
constexpr GuestAddress kSvmLockCallback = 0x99A0A0, kSvmUnlockCallback = 0x99A0A8,
                       kSvmErrorCallback = 0x99A0B0, kSvmPostWaitCallback = 0x99A0C8;
constexpr GuestAddress kSvmInitCount = 0x7B262C, kSvmLockDepth = 0x7B2630, kSvmLockType = 0x7B2634,
                       kSvmExecCounters = 0x7B2638, kSvmExecuting = 0x7B2658, kSvmErrorText = 0x7B2678;
constexpr uint32_t kSvmErrorTextSize = 128;
constexpr GuestAddress kSvmDefaultName = 0x7C6DF0;  // the guest text a server without a name gets

struct SvmServer {
  GuestAddress function, object, name;
};
static_assert(sizeof(SvmServer) == 12);
struct SvmCallback {
  GuestAddress function, object;
};
static_assert(sizeof(SvmCallback) == 8);

int32_t func_00565550();  // SVM_Init: counts initialisations; the first clears the tables
// Set a server callback: the entry's index, or -1 for a bad type or a full type.
int32_t func_00564e38(int32_t type, GuestAddress function, GuestAddress object, GuestAddress name);
int32_t func_00564dd0(int32_t type, GuestAddress function, GuestAddress object, GuestAddress name);
void func_00565058(int32_t type, int32_t id, GuestAddress function, GuestAddress object, GuestAddress name);
void func_00565158(int32_t type, GuestAddress function, GuestAddress object);
// Runs the servers of a type; the OR of their results.
int32_t func_00565260(int32_t type);
int32_t SVM_ExecSvrFunc(int32_t type);
void func_005656f0();  // the post-wait callback
void func_00565230(GuestAddress function, GuestAddress object);  // lock callback
void func_00565248(GuestAddress function, GuestAddress object);  // unlock callback
void func_00564888(int32_t type);  // lock
void func_005648e8(int32_t type);  // unlock
// The joint error reporters: "%s%s" of two guest texts, at most 256 bytes, to svm_call_err1.
void func_00561828(const char* a, const char* b);
void func_00562240(const char* a, const char* b);
// The error report: the message (cut to 127 characters) into the error buffer, then to the error
// callback when one is set.
void svm_call_err1(const char* message);

// The lock of every middleware component (type 1).
inline void svm_lock() { func_00564888(1); }
inline void svm_unlock() { func_005648e8(1); }
