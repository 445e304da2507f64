// The sound service's entry points into the sound control: thin calls, each under the
// middleware lock, onto the server named by the executable's word at 0x793F44, its sounds and
// the ADX player. The mapping:
//   func_0054cfe8 -> ACSSVR_Init             func_0054d080 -> the sound's work-size rule
//   func_0054d030 -> ACSSVR_CreatSnd         func_0054d060 -> ACSSVR_DestroySnd
//   func_0054d148 -> the sound's status      func_0054d100 -> ACSSND_Stop
//   func_0054d118 -> ACSSND_Pause            func_0054d130 -> ACSSND_GetStatPause
//   func_0054d208 -> ACSSND_SetLpFlg         func_0054d1a8 -> ACSSND_SetOutVol
//   func_0054d0a0, func_0054d0b8, func_0054d0d0, func_0054d0e8 -> ACSSND_StartFname, ACSSND_StartAfs,
//                                               ACSSND_StartMem, ACSSND_StartMemIdx
//   func_0054d220, func_0054d238, func_0054d250, func_0054d2b0, func_0054d2e0 -> the sound's
//                                               fade-out, fade-in, volume-change, crossfade and hold
//   func_0054d4b8, func_0054d4f0, func_0054d528 -> the highlight's fade-down, fade-back, depth
//   func_0054d468 -> ACSVHL_EnableVoiceHighlight
//   func_0054d390 -> the player handle the sound's next start uses (ACSSND_GetAdxt)
//   func_0054b2e8 -> ADXT_StartFname         func_005497b0 -> the player's server frequency
//   func_0053c268 -> the archive partition's load status
// (func_00540ec0, one run of the servers, lies with the middleware's threads.)
#include "platform/disc/partition.h"
#include "platform/runtime/bindings.h"
#include "platform/sound/acs.h"
#include "platform/sound/adxt.h"
#include "platform/sound/middleware.h"
#include "platform/sound/sound.h"
#include "platform/sound/svm.h"

namespace {

struct Locked {
  Locked() { svm_lock(); }
  ~Locked() { svm_unlock(); }
};
GuestAddress server() { return qz_guest_read32(kAcsServerWord); }
GuestAddress highlight() {
  const GuestAddress s = server();
  if (!s) func_00531a10("E1210: the sound-control server is not set");
  return s ? func_00535170(s) : 0;
}

}  // namespace

int func_0054cfe8() {
  Locked lock;
  return ACSSVR_Init(server());
}
QZ_NATIVE(0x54CFE8, func_0054cfe8, "i");

int32_t func_0054d080(void* record) {
  Locked lock;
  return acs_work_size(static_cast<const AcsCreateParams*>(record));
}
QZ_NATIVE(0x54D080, func_0054d080, "ip");

GuestAddress func_0054d030(void* record, void* work, int32_t work_size) {
  Locked lock;
  return ACSSVR_CreatSnd(server(), static_cast<const AcsCreateParams*>(record), qz_h2g(work), work_size);
}
QZ_NATIVE(0x54D030, func_0054d030, "ippi");

void func_0054d060(GuestAddress h) {
  Locked lock;
  ACSSVR_DestroySnd(server(), h);
}
QZ_NATIVE(0x54D060, func_0054d060, "vi");

int32_t func_0054d148(GuestAddress h) {
  Locked lock;
  return func_005331a8(h);
}
QZ_NATIVE(0x54D148, func_0054d148, "ii");

void func_0054d100(GuestAddress h) {
  Locked lock;
  ACSSND_Stop(h);
}
QZ_NATIVE(0x54D100, func_0054d100, "vi");

void func_0054d118(GuestAddress h, int32_t on) {
  Locked lock;
  ACSSND_Pause(h, on);
}
QZ_NATIVE(0x54D118, func_0054d118, "vii");

int32_t func_0054d130(GuestAddress h) {
  Locked lock;
  return ACSSND_GetStatPause(h);
}
QZ_NATIVE(0x54D130, func_0054d130, "ii");

void func_0054d208(GuestAddress h, int32_t flag) {
  Locked lock;
  ACSSND_SetLpFlg(h, flag);
}
QZ_NATIVE(0x54D208, func_0054d208, "vii");

void func_0054d1a8(GuestAddress h, int32_t level) {
  Locked lock;
  ACSSND_SetOutVol(h, level);
}
QZ_NATIVE(0x54D1A8, func_0054d1a8, "vii");

void func_0054d0a0(void* sound, const char* name) {
  Locked lock;
  ACSSND_StartFname(qz_h2g(sound), name);
}
QZ_NATIVE(0x54D0A0, func_0054d0a0, "vpp");

void func_0054d0b8(GuestAddress h, int32_t partition, int32_t file_id) {
  Locked lock;
  ACSSND_StartAfs(h, partition, file_id);
}
QZ_NATIVE(0x54D0B8, func_0054d0b8, "viii");

void func_0054d0d0(GuestAddress h, GuestAddress data, int32_t size) {
  Locked lock;
  ACSSND_StartMem(h, data, size);
}
QZ_NATIVE(0x54D0D0, func_0054d0d0, "viii");

void func_0054d0e8(GuestAddress h, GuestAddress data, int32_t entry) {
  Locked lock;
  ACSSND_StartMemIdx(h, data, entry);
}
QZ_NATIVE(0x54D0E8, func_0054d0e8, "viii");

namespace {
// A sound's timing field, written only on a sound that exists.
void set_field(GuestAddress h, int32_t frames, void (*setter)(GuestAddress, int32_t)) {
  Locked lock;
  if (!h) {
    func_00531a10("E1211: a sound field set on no sound");
    return;
  }
  setter(h, frames);
}
}  // namespace

void func_0054d220(GuestAddress h, int32_t frames) { set_field(h, frames, func_00533558); }
QZ_NATIVE(0x54D220, func_0054d220, "vii");
void func_0054d238(GuestAddress h, int32_t frames) { set_field(h, frames, func_00533560); }
QZ_NATIVE(0x54D238, func_0054d238, "vii");
void func_0054d250(GuestAddress h, int32_t frames) { set_field(h, frames, func_00533568); }
QZ_NATIVE(0x54D250, func_0054d250, "vii");
void func_0054d2b0(GuestAddress h, int32_t frames) { set_field(h, frames, func_00533588); }
QZ_NATIVE(0x54D2B0, func_0054d2b0, "vii");
void func_0054d2e0(GuestAddress h, int32_t frames) { set_field(h, frames, func_00533598); }
QZ_NATIVE(0x54D2E0, func_0054d2e0, "vii");

void func_0054d4b8(int32_t value) {
  Locked lock;
  if (const GuestAddress r = highlight()) func_00535370(r, value);
}
QZ_NATIVE(0x54D4B8, func_0054d4b8, "vi");
void func_0054d4f0(int32_t value) {
  Locked lock;
  if (const GuestAddress r = highlight()) func_00535378(r, value);
}
QZ_NATIVE(0x54D4F0, func_0054d4f0, "vi");
void func_0054d528(int32_t value) {
  Locked lock;
  if (const GuestAddress r = highlight()) func_00535380(r, value);
}
QZ_NATIVE(0x54D528, func_0054d528, "vi");
void func_0054d468() {
  Locked lock;
  if (const GuestAddress r = highlight()) ACSVHL_EnableVoiceHighlight(r);
}
QZ_NATIVE(0x54D468, func_0054d468, "v");

void* func_0054d390(void* sound, const char*) {
  Locked lock;
  const GuestAddress s = qz_h2g(sound);
  const GuestAddress h = ACSSND_GetNumAdxt(s) == 2 ? ACSSND_GetNextAdxt(s) : ACSSND_GetActiveAdxt(s);
  return h ? qz_g2h(h) : nullptr;
}
QZ_NATIVE(0x54D390, func_0054d390, "ppp");

void func_0054b2e8(void* handle, const char* name) {
  Locked lock;
  ADXT_StartFname(qz_h2g(handle), qz_h2g(name));
}
QZ_NATIVE(0x54B2E8, func_0054b2e8, "vpp");

int32_t func_005497b0(int32_t value) {
  Locked lock;
  qz_guest_write32(kAdxtDefaultFreq, static_cast<uint32_t>(value));
  qz_guest_write32(kAdxtLastFreq, static_cast<uint32_t>(value));
  return value;
}
QZ_NATIVE(0x5497B0, func_005497b0, "ii");

int32_t func_0053c268(int32_t partition) {
  func_0053e088();
  const int32_t r = qzpc_adxf_partition_status_entry(partition);
  func_0053e0a0();
  return r;
}
QZ_NATIVE(0x53C268, func_0053c268, "ii");
