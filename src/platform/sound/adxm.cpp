// The audio middleware's start-up glue, its threads and the console shims it calls.
//
// The glue functions the game's start-up calls (file-system device set-up, thread set-up, error
// callback, VBLANK service, per-frame step, file layer set-up and default device) are this
// program's own layer over the console kernel: the console's bodies are not described beyond what
// the start-up expects of them, so they are written from that. Console threads are coroutines on
// the main host thread and switch only inside kernel calls.
#include "platform/sound/adxm.h"

#include <cstdio>
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/update_rate.h"
#include "platform/sound/adxf.h"
#include "platform/sound/cvfs.h"
#include "platform/sound/jqnat.h"
#include "platform/sound/middleware.h"
#include "platform/sound/svm.h"

// One run of the server manager's servers of every type, on the calling thread.
void func_00540ec0() {
  for (int32_t type = 0; type < kSvmTypes; ++type) func_00565260(type);
}
QZ_NATIVE(0x540EC0, func_00540ec0, "v");

namespace {

AdxmThreads sThreads{};
GuestAddress sRootPath = 0;
uint32_t sCountWakes = 0;
constexpr uint32_t kThreadStack = 0x10000;

int32_t word(GuestAddress at) { return static_cast<int32_t>(qz_guest_read32(at)); }
void set_word(GuestAddress at, int32_t v) { qz_guest_write32(at, static_cast<uint32_t>(v)); }

void report(const char* text, int32_t value) {
  char line[96];
  snprintf(line, sizeof line, "%s (%d)", text, value);
  svm_call_err1(line);
}

bool waits(int id) {
  KtThreadStatus s{};
  if (func_00503060(id, &s) != 0) return false;
  return s.status == kKtStatusWait || s.status == (kKtStatusWait | kKtStatusSuspend);
}

// The vsync thread: woken by the VBLANK service, it wakes the game thread waiting in the
// middleware's VBLANK wait.
void vsync_main(uint32_t) {
  for (;;) {
    func_00503080();
    if (word(kAdxmWaitFlag) == 1 && waits(sThreads.game) && func_00503090(sThreads.game) == sThreads.game)
      set_word(kAdxmWaitFlag, 0);
  }
}
// The file-system thread: one file-system server pass per wake.
void fs_main(uint32_t) {
  for (;;) {
    func_0053e0b8();
    func_00503080();
  }
}
// The server thread: the server manager's servers of every type, once per resume.
void server_main(uint32_t) {
  for (;;) {
    func_00540ec0();
    func_00503080();
  }
}
// The counting thread counts its wakes.
void count_main(uint32_t) {
  for (;;) {
    ++sCountWakes;
    func_00503080();
  }
}

// The middleware lock keeps the VBLANK service out while a component changes shared records:
// every lock masks the interrupt dispatch, the outermost unlock unmasks it.
void lock_callback(void*) { func_0050d3a0(); }
void unlock_callback(void*) { func_0050d3f0(); }

int create(void (*entry)(uint32_t), int priority) {
  KtThreadParam p{};
  p.entry = qz_fn_h2g_sig(reinterpret_cast<const void*>(entry), "vi");
  p.stack = 0;
  p.stack_size = kThreadStack;
  p.init_priority = priority;
  return func_00502f60(&p);
}

}  // namespace

const AdxmThreads& adxm_threads() { return sThreads; }
GuestAddress adxm_root_path() { return sRootPath; }
uint32_t adxm_count_wakes() { return sCountWakes; }

int32_t func_005397b8() {
  const int32_t n = word(kAdxmSetupCount) + 1;
  if (n == 1) set_word(kAdxmSetupCleared, 0);
  set_word(kAdxmSetupCount, n);
  return n;
}
QZ_NATIVE(0x5397B8, func_005397b8, "i");

int func_00547668(void* record) {
  if (word(kAdxmSetupCount) == 0) func_0053b080();
  func_005397b8();
  sRootPath = record ? *static_cast<const GuestAddress*>(record) : 0;
  return 0;
}
QZ_NATIVE(0x547668, func_00547668, "ip");

int func_00540588(void*) {
  if (word(kAdxmThreadSetup) != 0) return 0;
  sThreads.game = func_00503050();
  func_00502ff0(sThreads.game, kAdxmGamePriority);
  func_00565230(qz_fn_h2g_sig(reinterpret_cast<const void*>(&lock_callback), "vp"), 0);
  func_00565248(qz_fn_h2g_sig(reinterpret_cast<const void*>(&unlock_callback), "vp"), 0);
  sThreads.vsync = create(vsync_main, kAdxmVsyncPriority);
  sThreads.fs = create(fs_main, kAdxmFsPriority);
  sThreads.server = create(server_main, kAdxmServerPriority);
  sThreads.count = create(count_main, kAdxmCountPriority);
  // The last two start suspended: no dispatch until they are suspended, so the counting thread
  // (which outranks the game thread) does not run at its start.
  func_00502fd0();
  func_00502f80(sThreads.server, 0);
  func_00502f80(sThreads.count, 0);
  func_005030d0(sThreads.server);
  func_005030d0(sThreads.count);
  func_00502fe0();
  set_word(kAdxmThreadSetup, 1);
  func_00502f80(sThreads.vsync, 0);
  func_00502f80(sThreads.fs, 0);
  return 0;
}
QZ_NATIVE(0x540588, func_00540588, "ip");

int func_00540570(GuestAddress callback, uint32_t argument) {
  SvmCallback* cb = qz_guest_ptr<SvmCallback>(kSvmErrorCallback);
  cb->function = callback;
  cb->object = argument;
  return 0;
}
QZ_NATIVE(0x540570, func_00540570, "iii");

int func_00540ea8(int32_t) {
  ADXT_VsyncProc();
  if (sThreads.vsync) func_005030a0(sThreads.vsync);
  return 0;
}
QZ_NATIVE(0x540EA8, func_00540ea8, "ii");

int func_005810f0() {
  if (sThreads.server) {
    func_005030f0(sThreads.server);
    if (waits(sThreads.server)) func_00503090(sThreads.server);
  }
  if (sThreads.fs && waits(sThreads.fs)) func_00503090(sThreads.fs);
  ADXM_WaitVsync();
  return 0;
}
QZ_NATIVE(0x5810F0, func_005810f0, "i");

int cvFs_init_wrapper() {
  func_0053b080();
  return 0;
}

int func_0053b4f8(const char* name) {
  char* field = static_cast<char*>(qz_g2h(kCvfsDefaultName));
  snprintf(field, kCvfsDefaultNameSize, "%s", name ? name : "");
  return 0;
}
QZ_NATIVE(0x53B4F8, func_0053b4f8, "ip");

int32_t func_0055f688(int32_t stereo, int32_t mono) {
  if (stereo < 0) {
    jqnat_cover("adxConfigureVoiceCounts: refused");
    report("adxConfigureVoiceCounts: bad stereo voice count", stereo);
    return 0;
  }
  if (mono < 0) {
    report("adxConfigureVoiceCounts: bad mono voice count", mono);
    return 0;
  }
  const int32_t channels = mono + 2 * stereo;
  if (channels > kAdxmMaxChannels) {
    report("adxConfigureVoiceCounts: more channels than", kAdxmMaxChannels);
    return 0;
  }
  jqnat_cover("adxConfigureVoiceCounts: accepted");
  set_word(kAdxmStereoVoices, stereo);
  set_word(kAdxmMonoVoices, mono);
  set_word(kAdxmVoiceChannels, channels);
  set_word(kAdxmVoiceBytes, channels * kAdxmBytesPerChannel);
  set_word(kAdxmVoiceConfigured, 1);
  return 1;
}
QZ_NATIVE(0x55F688, func_0055f688, "iii");

int func_005417e0(int32_t stereo, int32_t mono) { return func_0055f688(stereo, mono); }
QZ_NATIVE(0x5417E0, func_005417e0, "iii");

int32_t OSDisableInterrupts() { return func_0050d3a0(); }
QZ_HOSTFN(OSDisableInterrupts, "i");
int32_t OSRestoreInterrupts(int32_t previous) {
  if (previous != 0) func_0050d3f0();
  return previous;
}
QZ_HOSTFN(OSRestoreInterrupts, "ii");
void DCInvalidateRange(GuestAddress, uint32_t) {}
QZ_HOSTFN(DCInvalidateRange, "vii");
int32_t ADXM_IsSetupThrd() { return word(kAdxmThreadSetup); }
QZ_HOSTFN(ADXM_IsSetupThrd, "i");

void ADXM_WaitVsync() {
  if (qz_dt_active) {
    // Mend: at the raised rate a middleware thread looping on this wait would never reach a
    // kernel call and so never let another thread run; threads other than the game thread yield.
    if (func_00503050() != sThreads.game) {
      KtThreadStatus s{};
      if (func_00503060(func_00503050(), &s) == 0) func_00503010(s.current_priority);
    }
    return;
  }
  // Mend: before the thread set-up no vsync thread exists to end the wait, which would then
  // never return; it returns at once.
  if (word(kAdxmThreadSetup) == 0) return;
  set_word(kAdxmWaitFlag, 1);
  func_00503080();
}
QZ_HOSTFN(ADXM_WaitVsync, "v");

void func_00558988(int32_t code) {
  set_word(kAdxmDiscPrevious, word(kAdxmDiscStatus));
  set_word(kAdxmDiscStatus, code);
}
QZ_NATIVE(0x558988, func_00558988, "vi");
void func_00559fc0(int32_t a, int32_t b) {
  set_word(kAdxmDiscCallbackPair, a);
  set_word(kAdxmDiscCallbackPair + 4, b);
}
QZ_PATCH(0x7A1D8C, func_00559fc0, "vii");
