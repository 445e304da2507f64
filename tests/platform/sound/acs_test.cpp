// The sound control: fader curves and ticks, sounds stepped tick by tick over a scripted voice
// object (its interface table planted with recording functions), the voice highlight's ducking,
// and the sound service's entry points onto them.
#include "platform/sound/acs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../../support/adx_builder.h"
#include "mw_fixture.h"
#include "platform/sound/axrna.h"
#include "platform/sound/mixer.h"
#include "wav_out.h"
#include "platform/runtime/bindings.h"
#include "platform/disc/partition.h"
#include "platform/sound/adxstm.h"
#include "platform/sound/adxt.h"
#include "platform/sound/middleware.h"
#include "platform/sound/sound.h"
#include "platform/sound/svm.h"

namespace {

constexpr GuestAddress kFader = 0x1000000, kServer = 0x1000100, kParams = 0x1000200, kWork = 0x1100000;

// ---- Faders ----

struct Calls {
  std::vector<std::pair<uint32_t, uint32_t>> got;
};
Calls& fader_calls() {
  static Calls c;
  return c;
}
void record_call(uint32_t a, uint32_t b) { fader_calls().got.push_back({a, b}); }
GuestAddress recorder() { return qz_fn_h2g_sig(reinterpret_cast<const void*>(&record_call), "vii"); }

void fader_scenario() {
  CHILD_CHECK(func_00531a28(kFader, 67) == 0);
  KT_CHECK_EQ(func_00531a28(kFader, 68), kFader);
  AcsFader* f = qz_guest_ptr<AcsFader>(kFader);
  KT_CHECK_EQ(f->volume, -960);
  // Bit-exact points of the curves (worked out with the console's float rules).
  KT_CHECK_EQ(func_00531f90(kFader, -60), 1622944);
  KT_CHECK_EQ(func_00531e60(kFader, 1000000), -102);
  KT_CHECK_EQ(func_00531f90(kFader, -960), 0);
  KT_CHECK_EQ(func_00531f90(kFader, 0), kAcsLevelMax);

  // Decibel curve, -960 to 0 over 30 ticks: step 107,940, full volume on the 30th moving tick.
  func_00531d58(kFader, recorder(), 7, 8);
  func_00531b00(kFader, 0, 30, 0, 0);
  KT_CHECK_EQ(f->step, 107940);
  for (int t = 1; t <= 30; ++t) {
    func_00531c00(kFader);
    if (t < 30) CHILD_CHECK(f->volume < 0 && f->state == kAcsFaderMoving);
  }
  KT_CHECK_EQ(f->volume, 0);
  KT_CHECK_EQ(f->state, kAcsFaderIdle);
  KT_CHECK_EQ(fader_calls().got.size(), size_t(1));
  KT_CHECK_EQ(fader_calls().got[0].first, 7u);

  // Delay 10: nothing changes for 9 ticks; the start callback comes with the 10th.
  func_00531d48(kFader, recorder(), 1, 2);
  fader_calls().got.clear();
  func_00531b00(kFader, -480, 5, 10, 3);
  for (int t = 1; t <= 9; ++t) {
    func_00531c00(kFader);
    KT_CHECK_EQ(f->volume, 0);
  }
  CHILD_CHECK(fader_calls().got.empty());
  func_00531c00(kFader);
  KT_CHECK_EQ(fader_calls().got.size(), size_t(1));
  CHILD_CHECK(f->volume < 0);

  // Time 0 with delay 2: the volume is set at once, the target is reached on the 2nd tick and
  // held for the hold.
  func_00531b00(kFader, -300, 0, 2, 1);
  KT_CHECK_EQ(f->volume, -300);
  func_00531c00(kFader);
  KT_CHECK_EQ(f->state, kAcsFaderMoving);
  func_00531c00(kFader);
  KT_CHECK_EQ(f->state, kAcsFaderHolding);
  KT_CHECK_EQ(f->volume, -300);
  func_00531c00(kFader);
  KT_CHECK_EQ(f->state, kAcsFaderIdle);

  // Targets outside -960..0 on either curve: no tick gives a volume outside.
  for (int curve : {0, 1})
    for (int32_t target : {-5000, 400}) {
      func_00531d40(kFader, curve);
      func_00531ad0(kFader, -480);
      func_00531b00(kFader, target, 7, 0, 0);
      for (int t = 0; t < 12; ++t) {
        func_00531c00(kFader);
        CHILD_CHECK(f->volume >= -960 && f->volume <= 0);
      }
    }

  // The log curve: volume -1 has level 0, and volume of level is not the inverse.
  func_00531d40(kFader, kAcsCurveLog);
  KT_CHECK_EQ(func_00531f90(kFader, -1), 0);
  KT_CHECK_EQ(func_00531f90(kFader, -500), 2930586);
  CHILD_CHECK(func_00531e60(kFader, func_00531f90(kFader, -500)) != -500);
  // Reverse: step negated, targets swapped, a holding fader moves again.
  func_00531d40(kFader, 0);
  func_00531b00(kFader, -100, 0, 0, 50);
  func_00531c00(kFader);
  KT_CHECK_EQ(f->state, kAcsFaderHolding);
  const int32_t step = f->step, prev = f->prev_target;
  func_00531bc0(kFader);
  KT_CHECK_EQ(f->step, -step);
  KT_CHECK_EQ(f->target, prev);
  KT_CHECK_EQ(f->state, kAcsFaderMoving);
}
TEST(AcsFader, CurvesAreConsoleExactAndTicksFollowDelayMoveAndHold) { KT_IN_FRESH_PROCESS(fader_scenario()); }

// ---- A scripted voice object ----

struct FakeVo {
  int32_t status = 0, paused = 0, volume = 1, starts = 0, stops = 0, loop = -1;
  std::vector<int32_t> volumes;  // every volume set
  std::string last_start;
};
std::map<GuestAddress, FakeVo>& fakes() {
  static std::map<GuestAddress, FakeVo> m;
  return m;
}
int32_t fake_create(uint32_t vo, uint32_t, uint32_t work, int32_t) {
  fakes()[vo] = FakeVo{};
  qz_guest_write32(vo + 4, work);
  return 1;
}
void fake_destroy(uint32_t vo) { fakes().erase(vo); }
void fake_fname(uint32_t vo, uint32_t name) {
  ++fakes()[vo].starts;
  fakes()[vo].last_start = std::string("fname ") + static_cast<const char*>(qz_g2h(name));
}
void fake_three(uint32_t vo, uint32_t a, uint32_t b, const char* what) {
  ++fakes()[vo].starts;
  fakes()[vo].last_start = std::string(what) + " " + std::to_string(a) + " " + std::to_string(b);
}
void fake_afs(uint32_t vo, uint32_t a, uint32_t b) { fake_three(vo, a, b, "afs"); }
void fake_mem(uint32_t vo, uint32_t a, uint32_t b) { fake_three(vo, a, b, "mem"); }
void fake_memidx(uint32_t vo, uint32_t a, uint32_t b) { fake_three(vo, a, b, "memidx"); }
void fake_stop(uint32_t vo) {
  ++fakes()[vo].stops;
  fakes()[vo].status = 0;
}
void fake_pause(uint32_t vo, int32_t on) { fakes()[vo].paused = on; }
int32_t fake_pause_state(uint32_t vo) { return fakes()[vo].paused; }
int32_t fake_status(uint32_t vo) { return fakes()[vo].status; }
void fake_volume(uint32_t vo, int32_t v) {
  fakes()[vo].volume = v;
  fakes()[vo].volumes.push_back(v);
}
void fake_loop(uint32_t vo, int32_t on) { fakes()[vo].loop = on; }
uint32_t fake_handle(uint32_t vo) { return qz_guest_read32(vo + 4); }

void plant_fake_table() {
  auto slot = [](int i, const void* fn, const char* sig) { qz_guest_write32(kAcsAdxTable + 4 * i, qz_fn_h2g_sig(fn, sig)); };
  slot(0, reinterpret_cast<const void*>(&fake_create), "iiiii");
  slot(1, reinterpret_cast<const void*>(&fake_destroy), "vi");
  slot(2, reinterpret_cast<const void*>(&fake_fname), "vii");
  slot(3, reinterpret_cast<const void*>(&fake_afs), "viii");
  slot(4, reinterpret_cast<const void*>(&fake_mem), "viii");
  slot(5, reinterpret_cast<const void*>(&fake_memidx), "viii");
  slot(6, reinterpret_cast<const void*>(&fake_stop), "vi");
  slot(7, reinterpret_cast<const void*>(&fake_pause), "vii");
  slot(8, reinterpret_cast<const void*>(&fake_pause_state), "ii");
  slot(9, reinterpret_cast<const void*>(&fake_status), "ii");
  slot(10, reinterpret_cast<const void*>(&fake_volume), "vii");
  slot(14, reinterpret_cast<const void*>(&fake_loop), "vii");
  slot(15, reinterpret_cast<const void*>(&fake_handle), "ii");
}

// A small sound's creation record (mono, 1 kHz) of the given kind.
AcsCreateParams small(uint8_t kind, int32_t dual = 0) {
  AcsCreateParams p{};
  p.channels = 1;
  p.rate = 1000;
  p.k = 1;
  p.kind = kind;
  p.dual = dual;
  return p;
}

void server_setup() {
  plant_fake_table();
  KT_CHECK_EQ(ACSSVR_Init(kServer), 1);
  *qz_guest_ptr<SvmCallback>(kSvmErrorCallback) = {mw::text_recorder(), 0};
}

GuestAddress make_sound(const AcsCreateParams& p, GuestAddress work) {
  return ACSSVR_CreatSnd(kServer, &p, work, acs_work_size(&p));
}
void tick() { func_005351c0(kServer); }
AcsSound* sound(GuestAddress g) { return qz_guest_ptr<AcsSound>(g); }
AcsServer* svr(GuestAddress g) { return qz_guest_ptr<AcsServer>(g); }
FakeVo& vo_of(GuestAddress s, int i) { return fakes()[sound(s)->entries[i].vo]; }

// One voice object with the music settings: the new stream starts when the old one has faded out
// over 30 ticks and held 10, and its fade-in waits 5 more.
void single_scenario() {
  server_setup();
  const GuestAddress s = make_sound(small(kAcsKindMusic), kWork);
  CHILD_CHECK(s == kWork);
  func_00533558(s, 30);
  func_00533560(s, 1);
  func_00533588(s, 35);
  func_00533598(s, 10);
  ACSSND_StartFname(s, "A.ADX");
  FakeVo& vo = vo_of(s, 0);
  KT_CHECK_STR(vo.last_start, "fname A.ADX");
  KT_CHECK_EQ(vo.paused, 1);  // started paused until its fade-in
  vo.status = 2;
  tick();  // the fade-in leaves its delay state and reaches full volume
  KT_CHECK_EQ(vo.paused, 1);
  tick();
  KT_CHECK_EQ(vo.paused, 0);
  for (int t = 0; t < 15; ++t) tick();
  KT_CHECK_EQ(sound(s)->fading, 0);
  // A long name is cut to 255 bytes and a terminator.
  const std::string longname(300, 'n');
  ACSSND_StartFname(s, longname.c_str());
  int t = 0;
  while (vo.starts < 2 && t < 100) {
    tick();
    ++t;
  }
  KT_CHECK_EQ(t, 40);
  KT_CHECK_STR(vo.last_start, "fname " + std::string(255, 'n'));
  KT_CHECK_EQ(vo.volume, -960);
  for (int k = 1; k <= 4; ++k) {
    tick();
    KT_CHECK_EQ(vo.volume, -960);
  }
  tick();
  KT_CHECK_EQ(vo.volume, 0);
}
TEST(AcsSound, OneVoiceObjectFadesOutHoldsThenStartsTheNewStreamAfterTheSwitchDelay) {
  KT_IN_FRESH_PROCESS(single_scenario());
}

// Two voice objects: offset 35 delays the new one's fade-in while the old fades out at once;
// offset -20 delays the old one's fade-out and fades the new one in at once.
void dual_case(int32_t offset) {
  server_setup();
  const GuestAddress s = make_sound(small(3, 1), kWork);
  CHILD_CHECK(s != 0);
  func_00533558(s, 30);
  func_00533560(s, 10);
  func_00533588(s, offset);
  func_00533598(s, 10);
  ACSSND_StartMem(s, 0x2000000, 4096);
  const int first = sound(s)->active;
  vo_of(s, first).status = 2;
  for (int t = 0; t < 80; ++t) tick();
  ACSSND_StartMem(s, 0x2100000, 8192);
  const int second = sound(s)->active;
  CHILD_CHECK(second != first);
  FakeVo& old_vo = vo_of(s, first);
  FakeVo& new_vo = vo_of(s, second);
  KT_CHECK_STR(new_vo.last_start, "mem 34603008 8192");
  new_vo.status = 2;
  const int new_wait = offset > 0 ? offset : 0, old_wait = offset < 0 ? -offset : 0;
  for (int t = 1; t <= 60; ++t) {
    tick();
    if (t < new_wait) KT_CHECK_EQ(new_vo.volume, -960);
    if (t < old_wait) KT_CHECK_EQ(old_vo.volume, 0);
    if (t == new_wait + 1) CHILD_CHECK(new_vo.volume > -960);
    if (t == old_wait + 1) CHILD_CHECK(old_vo.volume < 0);
  }
  KT_CHECK_EQ(old_vo.stops, 1);  // the old stream stops when its fade-out ended
}
TEST(AcsSound, TwoVoiceObjectsCrossfadeWithTheSignedOffset) {
  KT_IN_FRESH_PROCESS(dual_case(35));
  KT_IN_FRESH_PROCESS(dual_case(-20));
}

int svr_slots_used() {
  int n = 0;
  for (GuestAddress a : qz_guest_ptr<AcsServer>(kServer)->slots) n += a != 0;
  return n;
}

// Stop while paused stops at once; a volume change during a fade-out is kept but not faded to;
// one byte too little work fails and frees the slot; the 17th sound is refused.
void sound_edges_scenario() {
  server_setup();
  const GuestAddress s = make_sound(small(3), kWork);
  ACSSND_StartAfs(s, 3, 9);
  FakeVo& vo = vo_of(s, 0);
  KT_CHECK_STR(vo.last_start, "afs 3 9");
  vo.status = 2;
  for (int t = 0; t < 70; ++t) tick();
  ACSSND_Stop(s);
  ACSSND_SetOutVol(s, -100);
  KT_CHECK_EQ(sound(s)->out_vol, -100);
  KT_CHECK_EQ(qz_guest_ptr<AcsFader>(sound(s)->entries[0].fader)->target, -960);
  ACSSND_Pause(s, 1);
  KT_CHECK_EQ(vo.paused, 1);
  KT_CHECK_EQ(vo.stops, 0);
  ACSSND_Stop(s);
  KT_CHECK_EQ(vo.stops, 1);
  ACSSVR_DestroySnd(kServer, s);
  KT_CHECK_EQ(svr_slots_used(), 0);

  AcsCreateParams p = small(3);
  const int32_t need = acs_work_size(&p);
  mw::messages().clear();
  const size_t made = fakes().size();
  CHILD_CHECK(ACSSVR_CreatSnd(kServer, &p, kWork, need - 1) == 0);
  CHILD_CHECK(!mw::messages().empty());
  KT_CHECK_EQ(fakes().size(), made);  // what was made in the short work was destroyed again
  for (int i = 0; i < 16; ++i) CHILD_CHECK(ACSSVR_CreatSnd(kServer, &p, kWork + GuestAddress(i) * 0x10000, need) != 0);
  CHILD_CHECK(ACSSVR_CreatSnd(kServer, &p, kWork + 16 * 0x10000, need) == 0);
}
TEST(AcsSound, PausedStopsAtOnceVolumeDuringFadeOutIsKeptShortWorkAndTheSeventeenthFail) {
  KT_IN_FRESH_PROCESS(sound_edges_scenario());
}

int32_t f_step(const AcsVoiceHighlight* h) { return h->fader.step; }

// The voice highlight with the game's settings (fade-down 15, fade-back 180, depth 60).
void highlight_scenario() {
  server_setup();
  const GuestAddress vhl = func_00535170(kServer);
  AcsVoiceHighlight* h = qz_guest_ptr<AcsVoiceHighlight>(vhl);
  func_00535370(vhl, 15);
  func_00535378(vhl, 180);
  func_00535380(vhl, 60);
  ACSVHL_EnableVoiceHighlight(vhl);
  const GuestAddress music = make_sound(small(kAcsKindMusic), kWork);
  const GuestAddress voice = make_sound(small(kAcsKindVoice), kWork + 0x10000);
  ACSSND_StartFname(music, "BGM.ADX");
  vo_of(music, 0).status = 2;
  for (int t = 0; t < 70; ++t) tick();
  FakeVo& m = vo_of(music, 0);
  KT_CHECK_EQ(m.volume, 0);
  KT_CHECK_EQ(h->state, 0);

  // A paused voice does not hold the music down.
  ACSSND_StartFname(voice, "V.ADX");
  FakeVo& v = vo_of(voice, 0);
  v.status = 2;
  ACSSND_Pause(voice, 1);
  for (int t = 0; t < 5; ++t) tick();
  KT_CHECK_EQ(h->state, 0);
  KT_CHECK_EQ(m.volume, 0);
  ACSSND_Pause(voice, 0);

  // From idle: -6.0 dB over 15 ticks.
  int t0 = 0;
  for (int t = 1; t <= 40 && !t0; ++t) {
    tick();
    if (h->state == 1) t0 = t;
  }
  CHILD_CHECK(t0 > 0);
  for (int t = t0 + 1; t <= t0 + 13; ++t) tick();
  CHILD_CHECK(m.volume > -59 && m.volume < 0);
  // The 15th moving tick: the truncated step (-107,683) leaves the level 11 above -6.0 dB's, so
  // the volume reads -59; the 16th lands on the depth.
  tick();
  KT_CHECK_EQ(m.volume, -59);
  tick();
  KT_CHECK_EQ(m.volume, -60);
  for (int t = 0; t < 10; ++t) tick();
  KT_CHECK_EQ(h->state, 2);
  KT_CHECK_EQ(m.volume, -60);
  // The voice ends: back over 180 ticks, with the step 8,973; the volume truncated toward zero
  // reads 0 from the 176th tick on (level above 10^-0.005 of full), and the fade ends there.
  v.status = 3;
  for (int t = 1; t <= 175; ++t) tick();
  KT_CHECK_EQ(f_step(h), 8973);
  KT_CHECK_EQ(m.volume, -1);
  tick();
  KT_CHECK_EQ(m.volume, 0);
  tick();
  KT_CHECK_EQ(h->state, 0);

  // Ending while fading down at v = -30 returns over 15 - (-30 x 15) / -60 = 8 ticks.
  AcsFader* f = &h->fader;
  h->state = 1;
  func_00531ad0(vhl + 8, -30);
  func_005353a8(vhl);
  KT_CHECK_EQ(h->state, 3);
  KT_CHECK_EQ(f->step, (kAcsLevelMax - func_00531f90(vhl + 8, -30)) / 8);
  for (int t = 2; t <= 8; ++t) func_00531c00(vhl + 8);
  KT_CHECK_EQ(f->volume, 0);
  // Starting again while returning at v = -30: 15 - (-30 x 180) / -60 = -75, the depth at once.
  v.status = 2;
  h->state = 3;
  func_00531ad0(vhl + 8, -30);
  func_005353a8(vhl);
  KT_CHECK_EQ(h->state, 1);
  KT_CHECK_EQ(f->volume, -60);
  // Disabled: the music carries no offset.
  func_00535340(vhl);
  tick();
  KT_CHECK_EQ(sound(music)->duck, 0);
  KT_CHECK_EQ(sound(music)->duck_applied, 0);
}
TEST(AcsHighlight, AVoiceTakesTheMusicDownSixDecibelsAndBackWithTheGamesTimes) {
  KT_IN_FRESH_PROCESS(highlight_scenario());
}

}  // namespace

namespace {

// The ADX voice objects' table as the executable's data holds it: guest functions that the patch
// table binds to the player's operations.
void plant_adx_table() {
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t fn = i == 9 ? 0x532310 : i == 14 ? 0x532420 : i == 15 ? 0x532438 : 0x532100 + 0x20 * i;
    qz_guest_write32(kAcsAdxTable + 4 * i, fn);
  }
  qz_guest_write32(kAcsAixTable, 0x532600);  // the multi-track player's creation
  qzpc_apply_patches();
  // The stream controllers' pool bounds, as the executable's data holds them.
  qz_guest_write32(kStmSmallStart, 0);
  qz_guest_write32(kStmSmallCount, 20);
  qz_guest_write32(kStmLargeStart, 20);
  qz_guest_write32(kStmLargeCount, 20);
}

void real_road_scenario() {
  qzsnd_use_offline();
  plant_adx_table();
  mw::plant_ring_table();
  KT_CHECK_EQ(ACSSVR_Init(kServer), 1);
  *qz_guest_ptr<SvmCallback>(kSvmErrorCallback) = {mw::text_recorder(), 0};
  AcsCreateParams music{};
  music.n = 3;
  music.channels = 2;
  music.rate = 48000;
  music.k = 1;
  music.kind = kAcsKindMusic;
  // 208 + 12 + ((r(48 x 2 x 25,000 / 44 x 4) + 36) x 1 + 2 x 16,576 + 64) + 68 + 256.
  KT_CHECK_EQ(acs_work_size(&music), 208 + 12 + (219136 + 36 + 33152 + 64) + 68 + 256);
  const GuestAddress s = ACSSVR_CreatSnd(kServer, &music, kWork, acs_work_size(&music));
  CHILD_CHECK(s != 0);
  CHILD_CHECK(ACSSND_GetAdxt(s, 0) != 0);
  // A multi-track sound fails to initialise cleanly, reported once on standard error.
  AcsCreateParams aix = music;
  aix.aix = 1;
  aix.tracks = 2;
  const std::string err = stderr_of([&] {
    for (int i = 0; i < 2; ++i) CHILD_CHECK(ACSSVR_CreatSnd(kServer, &aix, kWork + 0x100000, acs_work_size(&aix)) == 0);
  });
  const std::string line = "AIX not supported\n";
  CHILD_CHECK(err.find(line) != std::string::npos && err.find(line) == err.rfind(line));
  KT_CHECK_EQ(qz_guest_ptr<AcsServer>(kServer)->slots[1], 0u);
}
TEST(AcsSound, OverTheRealPlayerTheMusicSoundIsMadeAndAMultiTrackSoundIsRefused) { KT_IN_FRESH_PROCESS(real_road_scenario()); }

// The sound service's entries, each confirmed against what the service expects of it.
void entries_scenario() {
  plant_fake_table();
  qz_guest_write32(kAcsServerWord, kServer);
  KT_CHECK_EQ(func_0054cfe8(), 1);
  *qz_guest_ptr<SvmCallback>(kSvmErrorCallback) = {mw::text_recorder(), 0};
  KT_CHECK_EQ(svr(kServer)->init_count, 1);
  AcsCreateParams p = small(kAcsKindMusic);
  KT_CHECK_EQ(func_0054d080(&p), acs_work_size(&p));
  const GuestAddress s = func_0054d030(&p, qz_g2h(kWork), acs_work_size(&p));
  CHILD_CHECK(s == kWork && svr(kServer)->slots[0] == s);
  // Timing fields of the sound and of the highlight.
  struct Field {
    void (*set)(GuestAddress, int32_t);
    size_t offset;
  } fields[] = {{func_0054d220, 168}, {func_0054d238, 172}, {func_0054d250, 176}, {func_0054d2b0, 180}, {func_0054d2e0, 184}};
  int32_t value = 11;
  for (const Field& f : fields) {
    f.set(s, value);
    KT_CHECK_EQ(qz_guest_read32(s + GuestAddress(f.offset)), uint32_t(value));
    ++value;
  }
  func_0054d2e0(s, 0);
  func_0054d238(s, 0);
  func_0054d220(s, 4);
  struct VField {
    void (*set)(int32_t);
    size_t offset;
  } vfields[] = {{func_0054d4b8, 84}, {func_0054d4f0, 88}, {func_0054d528, 92}};
  for (const VField& f : vfields) {
    f.set(value);
    KT_CHECK_EQ(qz_guest_read32(kServer + 68 + GuestAddress(f.offset)), uint32_t(value));
    ++value;
  }
  func_0054d468();
  KT_CHECK_EQ(svr(kServer)->vhl.enabled, 1);
  // The four starts, on the voice object the next start uses.
  void* host = qz_g2h(s);
  CHILD_CHECK(func_0054d390(host, "") == qz_g2h(qz_guest_read32(sound(s)->entries[0].vo + 4)));
  func_0054d0a0(host, "X.ADX");
  FakeVo& vo = vo_of(s, 0);
  KT_CHECK_STR(vo.last_start, "fname X.ADX");
  func_0054d0b8(s, 1, 2);
  KT_CHECK_STR(vo.last_start, "afs 1 2");
  func_0054d0d0(s, 0x2000000, 300);
  KT_CHECK_STR(vo.last_start, "mem 33554432 300");
  func_0054d0e8(s, 0x2000000, 4);
  KT_CHECK_STR(vo.last_start, "memidx 33554432 4");
  // Status, pause, loop flag, volume.
  vo.status = 2;
  KT_CHECK_EQ(func_0054d148(s), 2);
  mw::messages().clear();
  KT_CHECK_EQ(func_0054d148(0), 4);
  KT_CHECK_EQ(mw::messages().size(), size_t(1));
  func_0054d118(s, 1);
  KT_CHECK_EQ(func_0054d130(s), 1);
  func_0054d118(s, 0);
  KT_CHECK_EQ(func_0054d130(s), 0);
  func_0054d208(s, 1);
  KT_CHECK_EQ(vo.loop, 1);
  for (int t = 0; t < 3; ++t) func_00540ec0();  // the servers on this thread: the fade-in ends
  KT_CHECK_EQ(sound(s)->fading, 0);
  func_0054d250(s, 4);
  func_0054d1a8(s, -200);
  for (int t = 0; t < 4; ++t) func_00540ec0();
  KT_CHECK_EQ(vo.volume, -199);  // the truncated step leaves the 4th tick just short
  func_00540ec0();
  KT_CHECK_EQ(vo.volume, -200);
  // Stop: a fade to silence over the fade-out time (4), then the stop.
  func_0054d100(s);
  for (int t = 0; t < 3; ++t) func_00540ec0();
  KT_CHECK_EQ(vo.stops, 0);
  func_00540ec0();
  KT_CHECK_EQ(vo.volume, -960);
  KT_CHECK_EQ(vo.stops, 1);
  // The server frequency, current and default; the partition status; destroy.
  func_005497b0(45);
  KT_CHECK_EQ(qz_guest_read32(kAdxtDefaultFreq), 45u);
  KT_CHECK_EQ(qz_guest_read32(kAdxtLastFreq), 45u);
  KT_CHECK_EQ(func_0053c268(9), qzpc_adxf_partition_status_entry(9));
  func_0054d060(s);
  KT_CHECK_EQ(svr(kServer)->slots[0], 0u);
  KT_CHECK_EQ(fakes().size(), size_t(0));
}
TEST(AcsEntries, EachEntryOfTheSoundServiceReachesItsOperation) { KT_IN_FRESH_PROCESS(entries_scenario()); }

// A tone of `seconds` at `rate`: channel c at freqs[c], amplitude 8,000.
std::vector<int16_t> tones(std::vector<double> freqs, int rate, double seconds) {
  const size_t frames = size_t(rate * seconds), ch = freqs.size();
  std::vector<int16_t> pcm(frames * ch);
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < ch; ++c) pcm[i * ch + c] = int16_t(std::lrint(8000 * std::sin(2 * M_PI * freqs[c] * double(i) / rate)));
  return pcm;
}

// End to end over the player and the mixer, offline: music (440 Hz) under a voice (1 kHz) ducks
// by 6 dB while the voice plays and comes back after it.
void ducking_scenario() {
  qzsnd_use_offline();
  qzsnd_set_master(1.0f);
  for (int c = 0; c < kSndCategories; ++c) qzsnd_set_category_gain(static_cast<SndCategory>(c), 1.0f);
  plant_adx_table();
  mw::plant_ring_table();
  mw::plant_mem_table();
  qz_guest_write32(kAcsServerWord, kServer);
  KT_CHECK_EQ(func_0054cfe8(), 1);
  func_0054d528(60);
  func_0054d4b8(15);
  func_0054d4f0(180);
  func_0054d468();
  AcsCreateParams mp{}, vp{};
  mp.n = 3, mp.channels = 2, mp.rate = 48000, mp.k = 1, mp.kind = kAcsKindMusic;
  // The voice plays from memory: as the sound service makes such sounds, with no input buffer.
  vp.n = 3, vp.channels = 1, vp.rate = 24000, vp.k = 0, vp.kind = kAcsKindVoice;
  const GuestAddress music = func_0054d030(&mp, qz_g2h(kWork), func_0054d080(&mp));
  const GuestAddress voice = func_0054d030(&vp, qz_g2h(kWork + 0x100000), func_0054d080(&vp));
  CHILD_CHECK(music && voice);
  const std::string mbytes = build_adx(tones({440, 660}, 48000, 8.0), 2, 48000).bytes();
  const std::string vbytes = build_adx(tones({1000}, 24000, 1.5), 1, 24000).bytes();
  constexpr GuestAddress kMusicData = 0x2000000, kVoiceData = 0x2800000;
  std::memcpy(qz_g2h(kMusicData), mbytes.data(), mbytes.size());
  std::memcpy(qz_g2h(kVoiceData), vbytes.data(), vbytes.size());
  func_0054d0d0(music, kMusicData, int32_t(mbytes.size()));
  std::vector<float> out;
  std::vector<float> chunk(size_t(kSndRenderFrames) * 2);
  int voice_started = -1, voice_ended = -1;
  int32_t reported = 0, rate = 0;
  uint32_t mixer_took = 0;
  for (int t = 0; t < 460; ++t) {
    if (t == 90) func_0054d0d0(voice, kVoiceData, int32_t(vbytes.size()));
    ADXT_VsyncProc();
    func_005351c0(kServer);
    const int32_t st = func_0054d148(voice);
    if (st == 2 && voice_started < 0) voice_started = t;
    if (st == 3 && voice_ended < 0 && voice_started >= 0) voice_ended = t;
    if (t == 300) {
      // The player's sample clock against the samples the mixer took from its stream.
      const GuestAddress p = ACSSND_GetActiveAdxt(music);
      func_005489a0(p, &reported, &rate);
      mixer_took = qzsnd_stream_consumed(axrna_stream(qz_guest_ptr<AxrnaHandle>(qz_guest_ptr<AdxtHandle>(p)->rna)));
    }
    for (uint32_t left = 800; left > 0;) {
      const uint32_t n = std::min(left, kSndRenderFrames);
      qzsnd_render(chunk.data(), n);
      out.insert(out.end(), chunk.begin(), chunk.begin() + 2 * n);
      left -= n;
    }
  }
  write_wav(std::string(VANTREL_TEST_OUTPUT_DIR) + "/acs-music-under-voice.wav", out);
  CHILD_CHECK(voice_started > 90 && voice_started < 110);
  CHILD_CHECK(voice_ended > voice_started + 80 && voice_ended < voice_started + 110);
  auto music_at = [&](int tick) { return tone_amplitude(out, size_t(tick) * 800, 4800, 0, 440); };
  const double before = music_at(60), during = music_at(voice_started + 30), after = music_at(voice_ended + 200);
  fprintf(stderr, "music 440 Hz: before %.4f, under the voice %.4f, after %.4f\n", before, during, after);
  CHILD_CHECK(before > 0.1);
  const double drop_db = 20 * std::log10(during / before);
  CHILD_CHECK(drop_db > -6.3 && drop_db < -5.7);
  CHILD_CHECK(std::fabs(20 * std::log10(after / before)) < 0.3);
  CHILD_CHECK(tone_amplitude(out, size_t(voice_started + 30) * 800, 4800, 0, 1000) > 0.05);  // the voice sounds
  // After 5 s the reported time and the mixer's consumption agree within the output layer's start
  // latency (6.25 clock units, 3,200 samples) and two units (it reads 3,680 here); a clock of 29.97 counts a second would
  // put them 5 s apart.
  KT_CHECK_EQ(rate, 48000);
  CHILD_CHECK(mixer_took > 230000);
  CHILD_CHECK(std::abs(int64_t(mixer_took) - reported) <= 3200 + 2 * 512);
}
TEST(AcsSound, EndToEndTheMusicDropsSixDecibelsUnderAVoiceAndComesBack) { KT_IN_FRESH_PROCESS(ducking_scenario()); }

}  // namespace
