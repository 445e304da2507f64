// The sound-control server and its sounds: up to 16 sounds, each playing one stream at a time
// through one voice object, or through two that it alternates between to crossfade; starts,
// stops and volume changes move the entries' faders, and the server tick (a type-2 server of the
// server manager) steps them, applies the volumes and runs the actions waiting on their ends.
#include "platform/sound/acs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/sound/adxt.h"
#include "platform/sound/jqnat.h"
#include "platform/sound/svm.h"

namespace {

// Sounds, servers and faders refer to each other by guest address; these helpers turn such an
// address into a typed host pointer.
AcsSound* snd(GuestAddress g) { return qz_guest_ptr<AcsSound>(g); }
AcsServer* svr(GuestAddress g) { return qz_guest_ptr<AcsServer>(g); }
AcsFader* fader_of(const AcsEntry& e) { return qz_guest_ptr<AcsFader>(e.fader); }

// The last text given to the error report, for the log lines.
char sLastError[128];
// The text is copied before it is passed on, so a log_failure call that follows prints this error.
// A text over 127 characters is cut.
void err(const char* text) {
  std::snprintf(sLastError, sizeof sLastError, "%s", text);
  func_00531a10(text);
}
void log_failure(const char* what) {
  const char* on = std::getenv("QZPC_ACS_LOG");
  if (on && *on) std::fprintf(stderr, "[acs] %s failed: %s\n", what, sLastError);
}

// The destructor pairs the two calls on every way out, including the early returns in the tick and
// in ACSSND_Start. run_action takes the lock again while the tick holds it, so the pair has to
// nest.
struct Lock {
  Lock() { func_00564888(3); }
  ~Lock() { func_005648e8(3); }
};

// ---- Voice objects: calls through their interface tables ----

GuestAddress slot_fn(GuestAddress vo, int slot) {
  // The first word of a voice object is the address of its function table, with four bytes per
  // slot: slot 3 is read at table + 12. A null object, table or entry gives 0, which callers
  // report as an error.
  const GuestAddress table = vo ? qz_guest_read32(vo) : 0;
  return table ? qz_guest_read32(table + 4 * static_cast<GuestAddress>(slot)) : 0;
}
// `sig` names the return type first, then one letter per argument with the voice object itself
// leading, so "ii" takes no further argument and "viii" takes two. It must agree with `args`.
// `none` is the answer when the slot is empty.
template <class R, class... A>
R vo_call(GuestAddress vo, int slot, const char* sig, R none, A... args) {
  const GuestAddress fn = slot_fn(vo, slot);
  if (!fn) {
    err("E1100: ACS voice object: the operation has no function");
    return none;
  }
  return qz_fn_call_target<R(uint32_t, A...)>(fn, qz_fn_sig_parse(sig))(vo, args...);
}
void vo_void(GuestAddress vo, int slot, const char* sig, auto... args) {
  const GuestAddress fn = slot_fn(vo, slot);
  if (!fn) {
    err("E1100: ACS voice object: the operation has no function");
    return;
  }
  qz_fn_call_target<void(uint32_t, decltype(args)...)>(fn, qz_fn_sig_parse(sig))(vo, args...);
}
int32_t vo_status(GuestAddress vo) { return vo_call<int32_t>(vo, kAcsSlotStatus, "ii", 4); }
void vo_pause(GuestAddress vo, int32_t on) { vo_void(vo, kAcsSlotPause, "vii", on); }
void vo_stop(GuestAddress vo) { vo_void(vo, kAcsSlotStop, "vi"); }

bool is_aix(const AcsSound* s) { return s->params.aix == 1; }

// ---- Entries: volumes, fades and their actions ----

void apply_volume(AcsSound* s, int i) {
  const AcsEntry& e = s->entries[i];
  if (!e.vo) return;
  // The duck is added on top of the fader and never stored in it, so the fader keeps its own
  // level: a fader at -100 with a duck of -120 sends -220.
  const int32_t v = fader_of(e)->volume + s->duck;
  if (!is_aix(s)) {
    vo_void(e.vo, kAcsSlotVolume, "vii", v);
    return;
  }
  const int32_t tracks = s->params.tracks;
  // A multi-track sound gets one volume per track, each with a signed offset from the guest's
  // track table. init_sound zeroes that table, so the tracks start out equal.
  for (int32_t t = 0; t < tracks; ++t)
    vo_void(e.vo, kAcsSlotTrackVolume, "viii", t, v + static_cast<int32_t>(qz_guest_read32(s->track_table + 4 * static_cast<uint32_t>(t))));
}

// The fader callback: the sound's event callback with (sound, event).
void on_fader_event(uint32_t sound, uint32_t event) {
  // The callback is read when the event fires, so a sound without one is simply skipped and a
  // replacement takes effect at once.
  if (const GuestAddress fn = snd(sound)->event_fn)
    qz_fn_call_target<void(uint32_t, uint32_t)>(fn, qz_fn_sig_parse("vii"))(sound, event);
}
GuestAddress event_fn() { return qz_fn_h2g_sig(reinterpret_cast<const void*>(&on_fader_event), "vii"); }

// The event numbers come in start and end pairs: 1 and 4 for a fade in, 0 and 3 for a fade out, 2
// and 5 for a volume change. The tick itself sends 6 when all faders are idle.
void set_events(GuestAddress sound, const AcsEntry& e, uint32_t start, uint32_t end) {
  func_00531d48(e.fader, event_fn(), sound, start);
  func_00531d58(e.fader, event_fn(), sound, end);
}

void fade_in(GuestAddress sound, int i, int32_t delay, uint8_t action) {
  AcsSound* s = snd(sound);
  AcsEntry& e = s->entries[i];
  // A fade in puts the fader at kAcsSilence first, because the entry may still hold the level of
  // an earlier stream. fade_out has no such step.
  func_00531ad0(e.fader, kAcsSilence);
  func_00531b00(e.fader, s->out_vol, s->fade_in, delay, s->hold);
  set_events(sound, e, 1, 4);
  // A nonzero `busy` is what makes the tick step this fader. `action` is run once when the fader
  // goes idle, and a new fade on the entry replaces an action that was still waiting.
  e.busy = kAcsFadingIn;
  e.action = action;
}
void fade_out(GuestAddress sound, int i, int32_t delay, uint8_t action) {
  AcsSound* s = snd(sound);
  AcsEntry& e = s->entries[i];
  func_00531b00(e.fader, kAcsSilence, s->fade_out, delay, s->hold);
  set_events(sound, e, 0, 3);
  e.busy = kAcsFadingOut;
  e.action = action;
}

void start_request(AcsSound* s, GuestAddress vo) {
  // The request lives in the sound's record, so a start put off until a fade out ends still finds
  // it. Only the words that belong to `kind` are read, and an unknown kind starts nothing.
  const AcsStartRequest& r = s->request;
  switch (r.kind) {
    case 0: vo_void(vo, kAcsSlotFname, "vii", r.name); break;
    case 1: vo_void(vo, kAcsSlotAfs, "viii", r.partition, r.file_id); break;
    case 2: vo_void(vo, kAcsSlotMem, "viii", r.data, r.size); break;
    case 3: vo_void(vo, kAcsSlotMemIdx, "viii", r.idx_data, r.index); break;
    default: err("E1101: ACSSND_Start: unknown start kind"); break;
  }
}

void run_action(GuestAddress sound, int i) {
  AcsSound* s = snd(sound);
  AcsEntry& e = s->entries[i];
  const uint8_t action = e.action;
  // The action is cleared before it runs so that it cannot run twice; the start case stores a new
  // one through fade_in.
  e.action = kAcsNoAction;
  switch (action) {
    case kAcsActStart: {
      {
        Lock lock;
        s->fading = 1;
        // The voice is held paused while its stream gets ready; `unpause` tells the tick to
        // release it once its status is 2.
        vo_pause(e.vo, 1);
        s->unpause = 1;
        // The fade out before this has already used up part of the crossfade time, so only the
        // rest is waited: xfade 50 and fade_out 30 leave a delay of 20, and an xfade of 20 leaves
        // none.
        fade_in(sound, i, std::max(0, s->xfade - s->fade_out), kAcsNoAction);
      }
      apply_volume(s, i);
      start_request(s, e.vo);
      break;
    }
    case kAcsActStop: vo_stop(e.vo); break;
    case kAcsActPause: vo_pause(e.vo, 1); break;
    default: break;
  }
}

bool ready(GuestAddress sound, const char* op) {
  // The null test comes first because the second test reads the record.
  if (sound && snd(sound)->initialised) return true;
  char text[96];
  std::snprintf(text, sizeof text, "E1102: %s: the sound is not initialised", op);
  err(text);
  return false;
}

// One tick of a sound.
void func_00533cd0(GuestAddress sound) {
  if (!ready(sound, "ACSSND_ExecServer")) return;
  AcsSound* s = snd(sound);
  Lock lock;
  // A pause freezes the faders and their waiting actions too, which is why ACSSND_Start and
  // ACSSND_Stop stop voices directly while paused.
  if (s->paused) return;
  if (s->fading) {
    AcsEntry& active = s->entries[s->active];
    // While the new fade is still in its delay, the faders keep stepping and the voice stays
    // paused. After the delay, the tick returns here until the voice reports 2, which also holds
    // back the other entry's fader.
    if (s->unpause && fader_of(active)->state != kAcsFaderDelay) {
      if (vo_status(active.vo) != 2) return;
      vo_pause(active.vo, 0);
      s->unpause = 0;
    }
    for (int i = 0; i < s->vo_count; ++i) {
      if (!s->entries[i].busy) continue;
      // Stepping comes before applying, so the new level reaches the voice in the same tick.
      func_00531c00(s->entries[i].fader);
      apply_volume(s, i);
    }
    bool all_idle = true;
    for (int i = 0; i < s->vo_count; ++i) {
      AcsEntry& e = s->entries[i];
      if (e.busy && fader_of(e)->state == kAcsFaderIdle) {
        // `busy` is cleared before the action because a start action makes the entry busy again
        // through fade_in.
        e.busy = kAcsIdle;
        run_action(sound, i);
      }
    }
    // This is a fresh pass after the actions, since one of them may have set a fader going again;
    // in that case `fading` has to stay set.
    for (int i = 0; i < s->vo_count; ++i) all_idle = all_idle && fader_of(s->entries[i])->state == kAcsFaderIdle;
    if (all_idle) {
      on_fader_event(sound, 6);
      s->fading = 0;
    }
  } else if (s->duck_applied) {
    // With no fade running the faders stand still, but the duck can change from tick to tick, so
    // the volumes are sent again for as long as it applies.
    for (int i = 0; i < s->vo_count; ++i) apply_volume(s, i);
  }
}

// Everything not set here starts at 0, including the fade-in time, the crossfade, the output
// volume and both initialisation flags.
void defaults(AcsSound* s) {
  std::memset(s, 0, sizeof *s);
  s->fade_out = 30;
  s->hold = 60;
}

// The finish of a sound: its voice objects' players destroyed, faders reset, wrappers freed.
void func_00532d30(GuestAddress sound) {
  AcsSound* s = snd(sound);
  // A sound still being initialised is accepted so that a failed init_sound can be undone
  // part-way. A second call finds both flags clear and returns.
  if (!s->initialised && !s->initialising) return;
  s->initialised = 0;
  jqnat_cover(is_aix(s) ? "ACS Finish: stereo voice object" : "ACS Finish: mono voice object");
  for (AcsEntry& e : s->entries) {
    if (!e.vo) continue;
    func_00531a90(e.fader);
    // The destroy call goes through the table address in the wrapper's first word, so the wrapper
    // may be wiped only afterwards.
    vo_void(e.vo, kAcsSlotDestroy, "vi");
    std::memset(qz_g2h(e.vo), 0, is_aix(s) ? kAcsAixWrapper : kAcsAdxWrapper);
    e = AcsEntry{};
  }
  s->vo[0] = s->vo[1] = s->active_vo = s->prev_vo = 0;
  s->initialising = 0;
}

// r(x): x + 2,048 rounded down to a multiple of 2,048.
int64_t round_sectors(int64_t x) { return (x + 2048) & ~int64_t(2047); }
// The player work of one voice object.
int64_t player_work(const AcsCreateParams& p) {
  // All sums here are 64-bit so that init_sound and acs_work_size can test the result against the
  // 32-bit limit before narrowing it.
  const int64_t n1 = int64_t(p.n) + 1;
  if (p.aix == 1) {
    const int64_t a = p.s != 0 ? round_sectors((p.rate / 1000 * 25000) / 44 * n1) + 34212
                               : round_sectors((int64_t(p.rate) / 1000 * p.channels * 25000) / 44 * n1) + int64_t(p.channels) * 16576 + 36;
    return a * p.tracks + 64;
  }
  // With rate 44100, n 0 and k 1, the rate term is 44 * 25000 / 44 = 25000, which rounds to 26624;
  // adding 36 and 34240 gives 60900. The division by 1000 drops the remainder, and an exact
  // multiple of 2048 still grows by 2048.
  if (p.s != 0) return (round_sectors((p.rate / 1000 * 25000) / 44 * n1) + 36) * p.k + 34240;
  // Here the channels count: the same input with two channels gives 50000, rounded to 51200, then
  // 51236 + 33152 + 64 = 84452.
  return (round_sectors((int64_t(p.rate) / 1000 * p.channels * 25000) / 44 * n1) + 36) * p.k + int64_t(p.channels) * 16576 + 64;
}
int64_t ahx_bytes(const AcsCreateParams& p) { return p.ahx ? (p.dual == 1 ? 24576 : 12288) : 0; }
int64_t rule_bytes(const AcsCreateParams& p) {
  // This sum must match what init_sound lays out: wrapper, player work and fader for each voice
  // object, then the ahx area, the name buffer and the track table. A new area there has to be
  // added here as well.
  const int64_t count = p.dual == 1 ? 2 : 1;
  const int64_t wrapper = p.aix == 1 ? kAcsAixWrapper : kAcsAdxWrapper;
  return count * (wrapper + player_work(p) + int64_t(sizeof(AcsFader))) + ahx_bytes(p) + kAcsNameBytes +
         (p.aix == 1 ? 4 * int64_t(p.tracks) : 0);
}

// Initialises a sound on the work `w` of `z` bytes behind its record.
int32_t init_sound(GuestAddress sound, const AcsCreateParams* params, GuestAddress w, int32_t z) {
  AcsSound* s = snd(sound);
  if (s->initialised || s->initialising) {
    err("E1103: ACSSND_Init: the sound is already initialised");
    return 0;
  }
  defaults(s);
  // Set before anything is made, so that the finish called by `fail` does its work instead of
  // returning early.
  s->initialising = 1;
  s->params = *params;
  s->dual = params->dual == 1;
  s->vo_count = s->dual ? 2 : 1;
  const AcsCreateParams& p = s->params;
  const bool aix = p.aix == 1;
  const int64_t wrapper = aix ? kAcsAixWrapper : kAcsAdxWrapper, work = player_work(p);
  int64_t o = 0;
  // The error comes first because log_failure prints the last error text. The finish then undoes
  // the voice objects made so far, and the 0 becomes init_sound's own result.
  auto fail = [&](const char* text) {
    err(text);
    log_failure("ACSSND init");
    func_00532d30(sound);
    return 0;
  };
  // Mend: every placement is checked against the work's size before anything is made in it.
  auto fits = [&](int64_t bytes) { return bytes >= 0 && o + bytes <= z; };
  // The upper limit matters because the size is passed to the create call as a signed 32-bit
  // number.
  if (work <= 0 || work > 0x7FFFFFFF) return fail("E1104: ACSSND_Init: bad creation record");
  for (int i = 0; i < s->vo_count; ++i) {
    // One test covers the three areas of this voice object, which lie side by side as wrapper,
    // player work and fader.
    if (!fits(wrapper + work + int64_t(sizeof(AcsFader)))) return fail("E1105: ACSSND_Init: the work is too small");
    const GuestAddress vo = w + static_cast<GuestAddress>(o);
    const GuestAddress pw = vo + static_cast<GuestAddress>(wrapper);
    const GuestAddress fd = pw + static_cast<GuestAddress>(work);
    std::memset(qz_g2h(vo), 0, static_cast<size_t>(wrapper));
    // The table address must be in place before the create call, which is itself looked up through
    // it.
    qz_guest_write32(vo, aix ? kAcsAixTable : kAcsAdxTable);
    // The 12-byte voice parameters lie where the fader goes until it is made.
    qz_guest_write32(fd, static_cast<uint32_t>(p.channels));
    qz_guest_write32(fd + 4, static_cast<uint32_t>(aix ? p.tracks : 1));
    qz_guest_write32(fd + 8, static_cast<uint32_t>(p.s));
    s->entries[i].vo = vo;  // destroyed by the finish from here on
    if (!vo_call<int32_t>(vo, kAcsSlotCreate, "iiiii", 0, fd, pw, static_cast<int32_t>(work))) {
      std::memset(qz_g2h(vo), 0, static_cast<size_t>(wrapper));
      // Clearing the entry keeps the finish from destroying a voice object that was never made.
      s->entries[i].vo = 0;
      return fail("E1106: ACSSND_Init: the voice object could not be made");
    }
    // The fader takes the place of the three parameter words, so it can be made only after the
    // create call has used them.
    if (!func_00531a28(fd, sizeof(AcsFader))) return fail("E1107: ACSSND_Init: the fader could not be made");
    s->entries[i].fader = fd;
    s->vo[i] = vo;
    o += wrapper + work + int64_t(sizeof(AcsFader));
  }
  s->active = 0;
  s->active_vo = s->entries[0].vo;
  if (p.ahx) {
    if (!fits(ahx_bytes(p))) return fail("E1105: ACSSND_Init: the work is too small");
    s->ahx = w + static_cast<GuestAddress>(o);
    o += ahx_bytes(p);
  }
  if (!fits(kAcsNameBytes)) return fail("E1105: ACSSND_Init: the work is too small");
  // The request starts out zeroed, which is kind 0, so its name is pointed at the buffer from the
  // beginning.
  s->name_buf = s->request.name = w + static_cast<GuestAddress>(o);
  o += kAcsNameBytes;
  if (aix) {
    if (!fits(4 * int64_t(p.tracks))) return fail("E1105: ACSSND_Init: the work is too small");
    s->track_table = w + static_cast<GuestAddress>(o);
    std::memset(qz_g2h(s->track_table), 0, 4 * static_cast<size_t>(p.tracks));
    o += 4 * int64_t(p.tracks);
  }
  // Set last: until then ready() refuses the sound and the server tick skips it, although it
  // already has a slot.
  s->initialised = 1;
  s->initialising = 0;
  return 1;
}

// ---- The voice highlight's view of the sounds ----

bool voice_plays(const AcsVoiceHighlight* v) {
  if (!v->table) return false;
  for (int i = 0; i < 16; ++i) {
    // `table` holds the server's own address, so the 16 slots must stay at the very start of
    // AcsServer.
    const GuestAddress g = qz_guest_read32(v->table + 4 * static_cast<GuestAddress>(i));
    if (!g || !snd(g)->initialised || snd(g)->params.kind != kAcsKindVoice) continue;
    const GuestAddress vo = snd(g)->active_vo;
    const int32_t st = vo_status(vo);
    // A voice counts when its status is 1 or 2 and it is not paused. A missing pause function
    // answers 1, which reads as paused.
    if ((st == 1 || st == 2) && vo_call<int32_t>(vo, kAcsSlotPauseState, "ii", 1) == 0) return true;
  }
  return false;
}

AcsVoiceHighlight* vhl(GuestAddress g) { return qz_guest_ptr<AcsVoiceHighlight>(g); }
void vhl_defaults(AcsVoiceHighlight* v) {
  std::memset(v, 0, sizeof *v);
  v->fade_down = 30;
  v->fade_back = 60;
  v->depth = 120;
}

}  // namespace

// ---- Sounds ----

GuestAddress ACSSND_Create(GuestAddress work, int32_t size) {
  // Only the record at the front of the work is set up here; the bytes behind it are divided up
  // later by init_sound.
  if (!work || size < kAcsSoundBytes) {
    err("E1108: ACSSND_Create: the work is too small");
    return 0;
  }
  defaults(snd(work));
  return work;
}

int32_t acs_work_size(const AcsCreateParams* p) {
  const int64_t n = p ? kAcsSoundBytes + rule_bytes(*p) : 0;
  // 0 stands for no usable size: a null record, a sum that is not positive, or one too large for
  // 32 bits.
  return n > 0 && n <= 0x7FFFFFFF ? static_cast<int32_t>(n) : 0;
}

void ACSSND_Start(GuestAddress sound, GuestAddress request) {
  if (!ready(sound, "ACSSND_Start")) return;
  AcsSound* s = snd(sound);
  // A `request` of 0 reuses the one already in the record, as the other start functions do. The
  // record's own address is skipped because memcpy must not copy a range onto itself.
  if (request && request != sound + offsetof(AcsSound, request))
    std::memcpy(&s->request, qz_g2h(request), sizeof s->request);
  {
    Lock lock;
    s->fading = 1;
    if (s->vo_count == 1) {
      // A single voice that is still playing has to fade out first. The tick then runs
      // kAcsActStart with the stored request, so this path returns without starting anything, and
      // a later call before the fade ends replaces the request.
      if (vo_status(s->active_vo) == 2 && !s->paused) {
        fade_out(sound, s->active, 0, kAcsActStart);
        return;
      }
      vo_pause(s->active_vo, 1);
      s->unpause = 1;
      fade_in(sound, s->active, 0, kAcsNoAction);
    } else {
      // A release still pending belongs to the voice about to become the previous one. It is
      // carried out now because `unpause` is taken over by the new voice below.
      if (s->unpause && !s->paused) vo_pause(s->active_vo, 0);
      s->previous = s->active;
      // With two voices the index flips between 0 and 1 before use, so the first start after
      // initialisation plays on entry 1.
      s->active = 1 - s->active;
      s->prev_vo = s->entries[s->previous].vo;
      s->active_vo = s->entries[s->active].vo;
      vo_pause(s->active_vo, 1);
      s->unpause = 1;
      const int32_t x = s->xfade;
      const bool prev_active = vo_status(s->prev_vo) != 0;
      // The sign of the crossfade says who waits: 20 delays the new voice's fade in by 20, and -20
      // delays the old voice's fade out by 20. If the old voice has status 0, the new one starts
      // without delay.
      fade_in(sound, s->active, x > 0 && prev_active ? x : 0, kAcsNoAction);
      if (prev_active) {
        fade_out(sound, s->previous, x < 0 ? -x : 0, kAcsActStop);
        // The tick does not step faders while paused, so the fade out could not finish; the old
        // voice is stopped here instead.
        if (s->paused) {
          vo_stop(s->prev_vo);
          func_00531ad0(s->entries[s->previous].fader, kAcsSilence);
        }
      }
    }
  }
  // The level is sent before the stream is started, so the voice does not begin at the volume of
  // its last stream.
  apply_volume(s, s->active);
  start_request(s, s->active_vo);
}

void ACSSND_StartFname(GuestAddress sound, const char* name) {
  if (!ready(sound, "ACSSND_StartFname")) return;
  AcsSound* s = snd(sound);
  s->request.kind = 0;
  // An earlier ACSSND_Start may have copied in a request with another name address, so it is
  // pointed back at the sound's own buffer.
  s->request.name = s->name_buf;
  // Mend: at most 255 bytes and a terminator fit the 256-byte buffer.
  char* buf = static_cast<char*>(qz_g2h(s->name_buf));
  // A null name becomes an empty string in the buffer, and the start still goes ahead.
  const size_t n = name ? strnlen(name, kAcsNameBytes - 1) : 0;
  if (n) std::memcpy(buf, name, n);
  buf[n] = 0;
  ACSSND_Start(sound, 0);
}

namespace {
// A start request of `kind` with its two words (partition and file id, data and size, or data
// and index).
void start_with(GuestAddress sound, const char* op, int32_t kind, uint32_t a, uint32_t b) {
  // ACSSND_Start makes this check too, but the request is written before that call, so it has to
  // be made here first.
  if (!ready(sound, op)) return;
  AcsStartRequest& r = snd(sound)->request;
  r.kind = kind;
  // Each kind has its own pair of words in the request. Both are written with one copy, so the two
  // fields of a pair must stay next to each other in AcsStartRequest.
  const size_t at = kind == 1 ? offsetof(AcsStartRequest, partition) : kind == 2 ? offsetof(AcsStartRequest, data)
                                                                              : offsetof(AcsStartRequest, idx_data);
  const uint32_t pair[2] = {a, b};
  std::memcpy(reinterpret_cast<char*>(&r) + at, pair, sizeof pair);
  ACSSND_Start(sound, 0);
}
}  // namespace

void ACSSND_StartAfs(GuestAddress sound, int32_t partition, int32_t file_id) {
  start_with(sound, "ACSSND_StartAfs", 1, static_cast<uint32_t>(partition), static_cast<uint32_t>(file_id));
}
void ACSSND_StartMem(GuestAddress sound, GuestAddress data, int32_t size) {
  start_with(sound, "ACSSND_StartMem", 2, data, static_cast<uint32_t>(size));
}
void ACSSND_StartMemIdx(GuestAddress sound, GuestAddress data, int32_t index) {
  start_with(sound, "ACSSND_StartMemIdx", 3, data, static_cast<uint32_t>(index));
}

void ACSSND_Stop(GuestAddress sound) {
  if (!ready(sound, "ACSSND_Stop")) return;
  AcsSound* s = snd(sound);
  Lock lock;
  s->fading = 1;
  // Only the active voice needs a fade here: in a crossfade ACSSND_Start has already given the
  // previous one a fade out that ends in kAcsActStop.
  fade_out(sound, s->active, 0, kAcsActStop);
  if (!s->paused) return;
  vo_stop(s->active_vo);
  func_00531ad0(s->entries[s->active].fader, kAcsSilence);
  if (s->vo_count == 2 && s->prev_vo) {
    vo_stop(s->prev_vo);
    func_00531ad0(s->entries[s->previous].fader, kAcsSilence);
  }
}

void ACSSND_SetOutVol(GuestAddress sound, int32_t volume) {
  if (!ready(sound, "ACSSND_SetOutVol")) return;
  AcsSound* s = snd(sound);
  Lock lock;
  s->out_vol = volume;
  AcsEntry& e = s->entries[s->active];
  // During a fade out the volume is only stored, so the fade and its waiting action go on
  // undisturbed; the next fade_in uses the new value.
  if (e.busy == kAcsFadingOut) return;
  s->fading = 1;
  func_00531b00(e.fader, volume, s->vol_time, 0, s->hold);
  set_events(sound, e, 2, 5);
  e.busy = kAcsChanging;
}

void ACSSND_SetLpFlg(GuestAddress sound, int32_t flag) {
  if (!ready(sound, "ACSSND_SetLpFlg")) return;
  // Both voices get the flag, so it still holds after the next start switches to the other one.
  for (int i = 0; i < snd(sound)->vo_count; ++i) vo_void(snd(sound)->entries[i].vo, kAcsSlotLoop, "vii", flag);
}

// These setters only store a number. It is read when a fade or volume change is set up, so one
// already under way keeps its old timing.
void func_00533558(GuestAddress sound, int32_t v) { snd(sound)->fade_out = v; }
// The string describes the function's signature, here no result and two integer arguments, and
// must change along with it.
QZ_NATIVE(0x533558, func_00533558, "vii");
void func_00533560(GuestAddress sound, int32_t v) { snd(sound)->fade_in = v; }
QZ_NATIVE(0x533560, func_00533560, "vii");
void func_00533568(GuestAddress sound, int32_t v) { snd(sound)->vol_time = v; }
QZ_NATIVE(0x533568, func_00533568, "vii");
// A positive value delays the incoming stream; a negative one delays the outgoing fade, which has
// an effect only with two voices.
void func_00533588(GuestAddress sound, int32_t v) { snd(sound)->xfade = v; }
QZ_NATIVE(0x533588, func_00533588, "vii");
void func_00533598(GuestAddress sound, int32_t v) { snd(sound)->hold = v; }
QZ_NATIVE(0x533598, func_00533598, "vii");

void ACSSND_Pause(GuestAddress sound, int32_t flag) {
  if (!ready(sound, "ACSSND_Pause")) return;
  AcsSound* s = snd(sound);
  Lock lock;
  jqnat_cover("ACS Pause");
  for (int i = 0; i < s->vo_count; ++i) vo_pause(s->entries[i].vo, flag);
  s->paused = flag;
}
QZ_NATIVE(0x5330A8, ACSSND_Pause, "vii");

int32_t ACSSND_GetStatPause(GuestAddress sound) {
  // 4 is also what the call below answers when the voice object has no such function.
  if (!ready(sound, "ACSSND_GetStatPause")) return 4;
  return vo_call<int32_t>(snd(sound)->active_vo, kAcsSlotPauseState, "ii", 4);
}
QZ_NATIVE(0x533160, ACSSND_GetStatPause, "ii");

int32_t func_005331a8(GuestAddress sound) {
  if (!ready(sound, "ACSSND_GetStat")) return 4;
  return vo_status(snd(sound)->active_vo);
}
QZ_NATIVE(0x5331A8, func_005331a8, "ii");

GuestAddress ACSSND_GetAdxt(GuestAddress sound, int32_t index) {
  if (!ready(sound, "ACSSND_GetAdxt")) return 0;
  const AcsSound* s = snd(sound);
  // A multi-track sound has no single handle to give, so it answers 0, as does an index outside
  // the voices in use.
  if (is_aix(s) || index < 0 || index >= s->vo_count) return 0;
  return vo_call<uint32_t>(s->entries[index].vo, kAcsSlotHandle, "ii", 0u);
}
GuestAddress ACSSND_GetNextAdxt(GuestAddress sound) {
  if (!ready(sound, "ACSSND_GetNextAdxt")) return 0;
  const AcsSound* s = snd(sound);
  // The index wraps: with two voices and entry 1 active it is 0, and with one voice it is that
  // same voice.
  return ACSSND_GetAdxt(sound, s->active + 1 >= s->vo_count ? 0 : s->active + 1);
}
GuestAddress ACSSND_GetActiveAdxt(GuestAddress sound) {
  return ready(sound, "ACSSND_GetActiveAdxt") ? ACSSND_GetAdxt(sound, snd(sound)->active) : 0;
}
int32_t ACSSND_GetNumAdxt(GuestAddress sound) {
  if (!ready(sound, "ACSSND_GetNumAdxt")) return 0;
  return is_aix(snd(sound)) ? 0 : snd(sound)->vo_count;
}

// ---- The server ----

void func_00535178(GuestAddress server) {
  AcsServer* v = svr(server);
  // The slots are only emptied; sounds still listed in them are not finished.
  std::memset(v->slots, 0, sizeof v->slots);
  v->init_count = v->initialising = v->saved = 0;
}
QZ_NATIVE(0x535178, func_00535178, "vi");

int32_t func_005351b0(GuestAddress server) { return server && svr(server)->init_count > 0; }
QZ_NATIVE(0x5351B0, func_005351b0, "ii");

int32_t ACSSVR_Init(GuestAddress server) {
  if (!server) {
    err("E1200: ACSSVR_Init: the server record is null");
    return 0;
  }
  AcsServer* v = svr(server);
  // Only the first call sets the server up; later ones just raise the count and return 1.
  if (v->init_count < 1 && !v->initialising) {
    func_00535178(server);
    v->initialising = 1;
    ADXT_Init();
    // The tick is registered before the setup is complete, but it does nothing while `init_count`
    // is 0, and that is raised last.
    func_00565058(2, 4, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_005351c0), "ii"), server, 0);
    func_005351e8(server + offsetof(AcsServer, vhl), sizeof(AcsVoiceHighlight));
    // The create call above clears the whole highlight record, so `table` has to be written after
    // it. Attaching the fader relies on that same clearing, since it refuses a nonzero
    // `fader_addr`.
    v->vhl.table = server;
    v->vhl_addr = server + offsetof(AcsServer, vhl);
    func_00535278(v->vhl_addr);
    v->initialising = 0;
  }
  ++v->init_count;
  return 1;
}

GuestAddress ACSSVR_CreatSnd(GuestAddress server, const AcsCreateParams* params, GuestAddress work, int32_t size) {
  auto refuse = [](const char* text) {
    err(text);
    log_failure("ACSSVR_CreatSnd");
    return GuestAddress{0};
  };
  if (!func_005351b0(server)) return refuse("E1201: ACSSVR_CreatSnd: the server is not initialised");
  if (!params) return refuse("E1202: ACSSVR_CreatSnd: no creation record");
  AcsServer* v = svr(server);
  int slot = 0;
  while (slot < 16 && v->slots[slot]) ++slot;
  if (slot == 16) return refuse("E1203: ACSSVR_CreatSnd: no free sound slot");
  const GuestAddress sound = ACSSND_Create(work, size);
  if (!sound) return refuse("E1204: ACSSVR_CreatSnd: the sound could not be made");
  // The tick may already see this slot, but ACSSVR_ExecHndl passes over a sound until
  // `initialised` is set.
  v->slots[slot] = sound;
  if (!init_sound(sound, params, work + kAcsSoundBytes, size - kAcsSoundBytes)) {
    // When init_sound has already undone its own work, both flags are clear and this returns at
    // once.
    func_00532d30(sound);
    v->slots[slot] = 0;
    return refuse("E1205: ACSSVR_CreatSnd: the sound could not be initialised");
  }
  return sound;
}

void ACSSVR_DestroySnd(GuestAddress server, GuestAddress sound) {
  if (!sound) return;
  func_00532d30(sound);
  // Without a server the sound is still finished, but no slot is cleared. The work memory is not
  // released here; it came from the caller.
  if (!server) return;
  for (GuestAddress& s : svr(server)->slots)
    if (s == sound) s = 0;
}

void ACSSVR_ExecHndl(GuestAddress server, GuestAddress sound) {
  AcsSound* s = snd(sound);
  if (!s->initialised) return;
  // The duck is built up from 0 on each tick; without this the addition below would pile up, -120
  // becoming -240 on the next tick.
  s->duck = s->duck_applied = 0;
  const AcsVoiceHighlight& h = svr(server)->vhl;
  // Only sounds of the music kind are lowered, and only while the highlight is enabled and away
  // from state 0.
  if (h.enabled && h.state != 0 && s->params.kind == kAcsKindMusic) {
    s->duck += h.fader.volume;
    s->duck_applied = 1;
  }
  func_00533cd0(sound);
}

int32_t func_005351c0(GuestAddress server) {
  if (!server) return 0;
  AcsServer* v = svr(server);
  if (v->init_count <= 0) return 1;
  // The highlight moves before the sounds, so they are ducked by this tick's volume and not the
  // last one's.
  if (v->vhl.enabled) func_005353a8(server + offsetof(AcsServer, vhl));
  for (const GuestAddress s : v->slots)
    if (s) ACSSVR_ExecHndl(server, s);
  return 1;
}
QZ_NATIVE(0x5351C0, func_005351c0, "ii");

// ---- The voice highlight ----

GuestAddress func_005351e8(GuestAddress record, int32_t size) {
  if (!record || size < static_cast<int32_t>(sizeof(AcsVoiceHighlight))) {
    err("E1300: ACSVHL_Create: parameter error");
    return 0;
  }
  vhl_defaults(vhl(record));
  return record;
}
QZ_NATIVE(0x5351E8, func_005351e8, "iii");
void func_005355b8(GuestAddress record) { vhl_defaults(vhl(record)); }
QZ_NATIVE(0x5355B8, func_005355b8, "vi");
void func_005352f8(GuestAddress record) {
  AcsVoiceHighlight* v = vhl(record);
  // A nonzero `fader_addr` is the mark of an attached fader; clearing it below lets func_00535278
  // attach one again.
  if (!v->fader_addr) return;
  func_00531a90(v->fader_addr);
  v->fader_addr = 0;
}
QZ_NATIVE(0x5352F8, func_005352f8, "vi");
int32_t func_00535278(GuestAddress record) {
  AcsVoiceHighlight* v = vhl(record);
  if (v->fader_addr) {
    err("E1301: ACSVHL: a fader is already attached");
    return 0;
  }
  // The fader is part of the record itself, so nothing is allocated. It is set to volume 0 with no
  // fade time, which leaves the music unducked.
  const GuestAddress f = record + offsetof(AcsVoiceHighlight, fader);
  func_00531a90(f);
  v->fader_addr = f;
  func_00531b00(f, 0, 0, 0, 0);
  return 1;
}
QZ_NATIVE(0x535278, func_00535278, "ii");
void ACSVHL_EnableVoiceHighlight(GuestAddress record) { vhl(record)->enabled = 1; }
QZ_NATIVE(0x535330, ACSVHL_EnableVoiceHighlight, "vi");
// Ducking ends with the next tick, since ACSSVR_ExecHndl tests this flag. The state and the fader
// are kept as they are and go on from there when enabled again.
void func_00535340(GuestAddress record) { vhl(record)->enabled = 0; }
QZ_NATIVE(0x535340, func_00535340, "vi");
int32_t func_00535348(GuestAddress record) { return vhl(record)->enabled; }
QZ_NATIVE(0x535348, func_00535348, "ii");
int32_t func_00535350(GuestAddress record) { return vhl(record)->state; }
QZ_NATIVE(0x535350, func_00535350, "ii");
int32_t func_00535358(GuestAddress record) { return vhl(record)->fader.volume; }
QZ_NATIVE(0x535358, func_00535358, "ii");
void func_00535370(GuestAddress record, int32_t v) { vhl(record)->fade_down = v; }
QZ_NATIVE(0x535370, func_00535370, "vii");
void func_00535378(GuestAddress record, int32_t v) { vhl(record)->fade_back = v; }
QZ_NATIVE(0x535378, func_00535378, "vii");
void func_00535380(GuestAddress record, int32_t v) { vhl(record)->depth = v; }
QZ_NATIVE(0x535380, func_00535380, "vii");
GuestAddress func_00535170(GuestAddress server) { return server + offsetof(AcsServer, vhl); }
QZ_NATIVE(0x535170, func_00535170, "ii");

void func_005353a8(GuestAddress record) {
  AcsVoiceHighlight* h = vhl(record);
  const GuestAddress f = record + offsetof(AcsVoiceHighlight, fader);
  // The states run 0 at rest, 1 going down to -depth, 2 held there and 3 coming back to 0. Both
  // inputs are taken before the fader is stepped, so `idle` reflects the previous tick.
  const bool plays = voice_plays(h);
  const bool idle = h->fader.state == kAcsFaderIdle;
  const int32_t v = h->fader.volume, fd = h->fade_down, fb = h->fade_back, d = h->depth;
  // Mend: a depth of 0 would divide by zero; the return then takes no time.
  auto spent = [&](int32_t total, int32_t t) { return d == 0 ? 0 : total - (v * t) / -d; };
  switch (h->state) {
    case 0:
      if (plays) {
        jqnat_cover("ACS highlight: idle, a voice plays: fade down");
        func_00531b00(f, -d, fd, 0, 0);
        h->state = 1;
      }
      break;
    case 1:
      if (!plays) {
        jqnat_cover("ACS highlight: faded down, no voice: fade back");
        func_00531b00(f, 0, spent(fd, fd), 0, 0);
        h->state = 3;
      } else if (idle) {
        jqnat_cover("ACS highlight: faded down, waiting");
        h->state = 2;
      }
      break;
    case 2:
      if (!plays) {
        jqnat_cover("ACS highlight: waiting, no voice: fade back");
        func_00531b00(f, 0, fb, 0, 0);
        h->state = 3;
      }
      break;
    case 3:
      // The voice test comes before the idle test, so a voice that starts again just as the return
      // ends still brings the music down.
      if (plays) {
        jqnat_cover("ACS highlight: returning, a voice plays again");
        func_00531b00(f, -d, spent(fd, fb), 0, 0);
        h->state = 1;
      } else if (idle) {
        jqnat_cover("ACS highlight: back to idle");
        h->state = 0;
      }
      break;
    default: break;
  }
  // Stepping comes last and in every state, so a fade set up above already moves in this tick.
  func_00531c00(f);
}
QZ_NATIVE(0x5353A8, func_005353a8, "vi");
