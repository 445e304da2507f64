// The console kernel: threads and counting semaphores run as coroutines on the main host thread,
// the interrupt controller with its handler tables, the kernel time with VBLANK, timed waits and
// alarms, and the frame boundary that ends every host update.
//
// The console calls keep the console's interface: ids and words as integers, parameter and status
// blocks as host pointers to the guest records, handlers and callbacks as host functions. Results
// are the console's: -1 on misuse with nothing changed. The interrupt variants (the i-prefixed
// calls) never service timers and never switch threads; they are the only calls allowed inside
// VBLANK handlers and alarm callbacks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// ---- Threads and semaphores ----

// Guest thread parameter block (read by CreateThread).
struct KtThreadParam {
  uint32_t status;
  GuestAddress entry;  // guest function taking one word
  GuestAddress stack;  // 0: the kernel gives the thread its own stack
  uint32_t stack_size;
  uint32_t gp;
  int32_t init_priority;
  int32_t current_priority;  // not read
  uint32_t attribute;
  uint32_t option;
};
static_assert(sizeof(KtThreadParam) == 36);
static_assert(offsetof(KtThreadParam, entry) == 4 && offsetof(KtThreadParam, stack) == 8 &&
              offsetof(KtThreadParam, stack_size) == 12 && offsetof(KtThreadParam, gp) == 16 &&
              offsetof(KtThreadParam, init_priority) == 20 && offsetof(KtThreadParam, attribute) == 28 &&
              offsetof(KtThreadParam, option) == 32);

// Guest thread status block (written by ReferThreadStatus).
struct KtThreadStatus {
  uint32_t status;  // kKtStatus* bits
  GuestAddress entry;
  GuestAddress stack;
  uint32_t stack_size;
  uint32_t gp;
  int32_t init_priority;
  int32_t current_priority;
  uint32_t attribute;
  uint32_t option;
};
static_assert(sizeof(KtThreadStatus) == 36);

constexpr uint32_t kKtStatusRun = 1;
constexpr uint32_t kKtStatusReady = 2;
constexpr uint32_t kKtStatusWait = 4;
constexpr uint32_t kKtStatusSuspend = 8;
constexpr uint32_t kKtStatusDormant = 16;

// Guest semaphore parameter block (read by CreateSema).
struct KtSemaParam {
  int32_t count;  // not read
  int32_t max_count;
  int32_t init_count;
  int32_t wait_threads;  // not read
  uint32_t attribute;
  uint32_t option;
};
static_assert(sizeof(KtSemaParam) == 24);
static_assert(offsetof(KtSemaParam, max_count) == 4 && offsetof(KtSemaParam, init_count) == 8 &&
              offsetof(KtSemaParam, attribute) == 16 && offsetof(KtSemaParam, option) == 20);

int func_00502f60(void* param);                     // CreateThread
int func_00502f80(int id, uint32_t arg);            // StartThread
[[noreturn]] void func_00502f90();                  // ExitThread
[[noreturn]] void func_00502fa0();                  // ExitDeleteThread
int func_00502fd0();                                // DisableDispatchThread
int func_00502fe0();                                // EnableDispatchThread
int func_00502ff0(int id, int priority);            // ChangeThreadPriority
int func_00503000(int id, int priority);            // iChangeThreadPriority
int func_00503010(int priority);                    // RotateThreadReadyQueue
int func_00503020(int priority);                    // iRotateThreadReadyQueue
int func_00503030(int id);                          // ReleaseWaitThread
int func_00503040(int id);                          // iReleaseWaitThread
int func_00503050();                                // GetThreadId
int func_00503060(int id, void* status);            // ReferThreadStatus
int func_00503070(int id, void* status);            // iReferThreadStatus
int func_00503080();                                // SleepThread
int func_00503090(int id);                          // WakeupThread
int func_005030a0(int id);                          // iWakeupThread
int func_00504028(int id);                          // iWakeupThread, library form
int func_005030b0(int id);                          // CancelWakeupThread
int func_005030c0(int id);                          // iCancelWakeupThread
int func_005030d0(int id);                          // SuspendThread
int func_005030e0(int id);                          // iSuspendThread
int func_005030f0(int id);                          // ResumeThread
int func_00503100(int id);                          // iResumeThread
int func_005042a0(int id, uint32_t arg);            // start a thread if it is dormant
int func_00503160(void* param);                     // CreateSema
int func_00503170(int id);                          // DeleteSema
int func_00503180(int id);                          // SignalSema
int func_00503190(int id);                          // iSignalSema
int func_005031a0(int id);                          // WaitSema
int func_005031b0(int id);                          // PollSema

// Prints the thread table to standard error, one line per used thread.
void qzpc_kt_dump();

// ---- Interrupt controller, DMA controller, interrupt mask ----

using QzIntcHandler = int32_t (*)(int32_t cause);

constexpr int kIntcVblankStart = 2;
constexpr int kIntcTimer0 = 9;
constexpr uint64_t kGsCsrField = 0x2000;  // bit 13 of the GS CSR: the field being shown

// Timer 0 registers: plain words in the hardware page; nothing counts them.
constexpr GuestAddress kTimer0Count = kGuestHardwarePage + 0x00;
constexpr GuestAddress kTimer0Mode = kGuestHardwarePage + 0x10;
constexpr GuestAddress kTimer0Compare = kGuestHardwarePage + 0x20;
constexpr GuestAddress kTimer0Hold = kGuestHardwarePage + 0x30;
constexpr GuestAddress kTimer1Count = kGuestHardwarePage + 0x800;

int func_00502e40(int cause, QzIntcHandler handler, int next);  // AddIntcHandler
int RemoveIntcHandler(int cause, int id);
int func_00502ea0(int cause);  // EnableIntc
int func_00502f00(int cause);  // iEnableIntc
int func_00503ca8(int cause);  // EnableIntc, library form
int func_00502eb0(int cause);  // DisableIntc
int func_00502f10(int cause);  // iDisableIntc
int func_00503c40(int cause);  // DisableIntc, library form
int func_00502e80(int channel, QzIntcHandler handler, int next);  // AddDmacHandler
int func_00502e90(int channel, int id);                            // RemoveDmacHandler
int func_00502ec0(int channel);  // EnableDmac
int func_00502f20(int channel);  // iEnableDmac
int func_00502ed0(int channel);  // DisableDmac
int func_00502f30(int channel);  // iDisableDmac
int func_00503d10(int channel);  // DisableDmac, library form
int func_0050d3a0();             // DI: 1 if interrupts were unmasked before
int func_0050d3f0();             // EI: 1 if interrupts were unmasked before
// Interrupt dispatch masked (DI) for a scope; unmasked again (EI) at its end only when it was
// unmasked before, so that nested scopes leave the outer mask in place.
class QzpcInterruptMask {
 public:
  QzpcInterruptMask() : was_unmasked_(func_0050d3a0() != 0) {}
  ~QzpcInterruptMask() {
    if (was_unmasked_) func_0050d3f0();
  }
  QzpcInterruptMask(const QzpcInterruptMask&) = delete;
  QzpcInterruptMask& operator=(const QzpcInterruptMask&) = delete;

 private:
  bool was_unmasked_;
};
void func_005033e0(int mode);                        // FlushCache
void func_00503a58(uint32_t start, uint32_t end);    // data-cache maintenance
void func_00503b98(uint32_t start, uint32_t end);    // data-cache maintenance
int func_00503500(int transfer);                     // sceSifDmaStat: always finished
int func_0050cd60(uint32_t word);                    // always -1
void func_0050d658(uint32_t startup_parameters);     // nothing to set up on the host

// Raises an interrupt: cause 2 flips the GS CSR field bit, then an enabled cause runs its handlers.
void qzpc_intc_raise(int cause);
int qzpc_intc_is_enabled(int cause);
uint64_t qzpc_gs_csr_read();

// ---- Kernel time, alarms and the frame boundary ----

constexpr uint64_t kKtVblankPeriodNs = 16666666;

// An alarm callback gets its id and argument and returns the next interval in microseconds
// (0 disarms the alarm).
using KtAlarmCallback = uint32_t (*)(uint32_t id, void* arg);

// The device poll: lets kernel time pass and runs better threads while the game waits on a device.
void qzpc_poll_devices();
// The renderer flip's frame boundary, once per host update after presenting.
void qzpc_vsync_wait();
// The running thread waits for the next VBLANK.
void qzpc_wait_frame_boundary();
// Arms an alarm due at the next VBLANK; its id, or -1.
int qzpc_set_next_frame_alarm(KtAlarmCallback callback, void* arg);
int qzpc_cancel_alarm(int id);
uint32_t qzpc_flip_count();
// The stall test (QZPC_STALL_TEST=period,ms,LINE) starts once the input script's log says LINE.
void qzpc_stall_test_said(const char* line);
int qzpc_pace_effective();  // speed of kernel time against host time in quarters: always 4

// Installed by other subsystems: called after every frame boundary with the frame count, and
// once per VBLANK period that passed while the virtual clock runs.
extern void (*qzpc_frame_hook)(uint32_t flips);
extern void (*qzpc_vblank_period_hook)();
// Installed by platform start-up: the sound engine's switch into (1) and out of (0) its muted
// frame-driven mode when the practice speed leaves or returns to 4/4.
extern void (*qzpc_pace_audio_hook)(int on);
