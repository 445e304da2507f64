// The sequence and note player: players read their tracks in step with the mixer clock (a tick
// hook on the render thread, under the driver lock) and turn notes into mixer sample voices with
// the bank's volume, pan, routing, envelope and pitch; slides, loops and finished voices.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/sound/sdr_driver.h"

namespace {

// Plays sequence tracks as mixer voices. sdr_player_start claims a player and runs the events due
// at once; from then on se_tick advances the running players, moves slides and frees finished
// voices. Note slots hold indexes into the shared voice table, so se_voice_kill clears both
// together. A voice can outlive its note slot while its release sounds. se_tick takes the driver
// lock itself; the other entry points rely on the caller holding it.
bool hook_added = false;

struct DriverLock {
  DriverLock() { sdr_lock(); }
  ~DriverLock() { sdr_unlock(); }
};

int player_number(const SdrPlayer* p) { return static_cast<int>(p - sdr_tables().players); }

// Index 0 is a real voice entry, so a zeroed slot needs -1 to count as free.
void clear_note(SdrNoteSlot& n) {
  n = SdrNoteSlot{};
  n.voice = -1;
}

// The note's high byte picks the tone set and the low byte the tone: 0x0203 is tone 3 of set 2. A
// missing tone, sample, slot or voice drops the note and the player carries on.
void note_on(SdrPlayer* p, const SdrSeqEvent& ev) {
  SdrTables& t = sdr_tables();
  const int inst = t.binds[p->binding].inst;
  SdrInstSlot& in = t.insts[inst];
  const uint32_t set = ev.note >> 8, tone = ev.note & 0xFF;
  if (set >= in.parsed.set_count || tone >= in.parsed.sets[set].tones.size()) {
    log_once(4, 90, ev.note, "note on for a tone the bank does not have");
    return;
  }
  const SdrTone& tn = in.parsed.sets[set].tones[tone];
  if (tn.sample >= in.parsed.sample_count) {
    log_once(4, 91, ev.note, "tone whose VAG cannot be decoded");
    return;
  }
  SdrSampleCacheEntry& c = in.cache[tn.sample];
  if (c.state == 0) sdr_decode_sample(inst, tn.sample);
  if (c.state < 0) {
    log_once(4, 91, ev.note, "tone whose VAG cannot be decoded");
    return;
  }
  int slot = -1;
  for (int i = 0; i < kSdrNoteSlots; ++i)
    if (p->notes[i].voice < 0) {
      slot = i;
      break;
    }
  if (slot < 0) return;  // a 17th note on one player is dropped silently
  int entry = -1;
  // An entry is free only with a null voice and inst -1; a zero-filled entry counts as taken.
  for (int i = 0; i < kSdrSeVoices; ++i)
    if (!t.voices[i].voice && t.voices[i].inst == -1) {
      entry = i;
      break;
    }
  SndVoice* v = entry >= 0 ? qzsnd_sample_create() : nullptr;
  // Mend: a failed mixer voice drops the note (reported once) instead of recording a null voice.
  if (!v) {
    log_once(4, 92, 0, "no free mixer voice for a note");
    return;
  }
  t.voices[entry] = {v, inst};
  // Three factors at 127 and one at 64 give a gain of about 0.5.
  const double g = double(ev.velocity) * tn.volume * p->track->volume * p->seq->volume / (127.0 * 127.0 * 127.0 * 127.0);
  // Only the side away from the pan is lowered: 96 gives 0.5, so left is halved and right stays
  // full.
  const double pan = std::clamp((tn.pan - 64) / 64.0, -1.0, 1.0);
  qzsnd_voice_set_gain(v, 0, static_cast<float>((pan > 0 ? 1 - pan : 1) * g), static_cast<float>((pan < 0 ? 1 + pan : 1) * g));
  SndEnvelope env;
  qzhd_adsr_to_env(tn.env1, tn.env2, &env);
  qzsnd_voice_set_mix(v, tn.routing & 1, (tn.routing >> 1) & 1, (tn.routing >> 2) & 1, (tn.routing >> 3) & 1);
  SdrNoteSlot& n = p->notes[slot];
  clear_note(n);
  n.note = ev.note;
  n.voice = entry;
  n.sample_rate = c.rate;
  // Kept apart from the slide offset, which se_tick adds to it.
  n.pitch = tn.coarse * 128 + tn.fine;
  n.start_rate = qzspu_pitch_rate(c.rate, n.pitch);
  qzsnd_sample_start(v, &c.sample, n.start_rate, &env);
  if (qzsdr_log_on())
    fprintf(stderr,
            "[sdr t=%llu] note_on play=%d tone=%u/%u vel=%d vag=%u slot=%d voice=%d vol=%d/%d/%d pan=%d mix=%d\n",
            static_cast<unsigned long long>(qzsnd_frames_rendered()), player_number(p), set, tone, ev.velocity,
            tn.sample, slot, entry, tn.volume, p->track->volume, p->seq->volume, tn.pan, tn.routing);
}

// Releases the first slot with this note only, so a note struck twice needs two note-offs. The
// slot is free at once, but the voice entry stays taken until se_tick finds the sample done.
void note_off(SdrPlayer* p, const SdrSeqEvent& ev) {
  for (int i = 0; i < kSdrNoteSlots; ++i) {
    SdrNoteSlot& n = p->notes[i];
    if (n.voice < 0 || n.note != ev.note) continue;
    if (qzsdr_log_on())
      fprintf(stderr, "[sdr t=%llu] note_off play=%d tone=%u/%u slot=%d\n",
              static_cast<unsigned long long>(qzsnd_frames_rendered()), player_number(p), ev.note >> 8u,
              ev.note & 0xFFu, i);
    qzsnd_sample_release(sdr_tables().voices[n.voice].voice);
    clear_note(n);
    return;
  }
}

void slide(SdrPlayer* p, const SdrSeqEvent& ev) {
  for (SdrNoteSlot& n : p->notes) {
    if (n.voice < 0 || n.note != ev.note) continue;
    n.elapsed = 0;
    // Converts ticks to seconds. A zero duration counts as one tick because se_tick divides by it.
    n.duration = (ev.duration ? ev.duration : 1) / p->rate;
    n.from = n.offset;
    // An amount of 100 is one semitone, or 128 pitch units; 50 gives 64.
    const double amount = std::floor(ev.amount * 128.0 / 100.0);
    n.to = ev.direction == 15 ? n.from - amount : n.from + amount;
    n.slide = 1;
  }
}

// The first meeting with a loop id stores its count and jumps. A count of 3 jumps three times,
// stored as 3, then lowered to 2 and 1; the next meeting frees the entry and play goes on. A count
// of 0 jumps without end.
void loop(SdrPlayer* p, const SdrSeqEvent& ev) {
  if (ev.loop_kind < 0 || static_cast<uint32_t>(ev.loop_target) < p->track->header_size) return;
  bool jump = false;
  int found = -1;
  for (int i = 0; i < 8; ++i)
    if (p->loops[i].id == ev.loop_id) found = i;
  if (found < 0) {
    for (auto& l : p->loops)
      if (l.id == -1) {
        l = {ev.loop_id, ev.loop_count};
        jump = true;
        break;
      }
    if (!jump) log_once(4, 96, 0, "loop table overflow");
  } else if (p->loops[found].count == 0) {
    jump = true;
  } else if (p->loops[found].count == 1) {
    p->loops[found] = {-1, 0};
  } else {
    --p->loops[found].count;
    jump = true;
  }
  if (!jump) return;
  // Targets count from the track header, but pos counts from the event data after it.
  p->pos = static_cast<uint32_t>(ev.loop_target) - p->track->header_size;
  if (ev.loop_kind == 1) p->no_delta = 1;
}

}  // namespace

void sdr_decode_sample(int inst, uint32_t sample) {
  SdrTables& t = sdr_tables();
  SdrInstSlot& in = t.insts[inst];
  SdrSampleCacheEntry& c = in.cache[sample];
  if (c.state != 0) return;
  // Marked as failed first, so each early return below leaves a final state and the decode is not
  // tried again.
  c.state = -1;
  const SdrBankSlot& b = t.banks[in.bank];
  const uint32_t off = in.parsed.samples[sample].offset;
  if (off >= b.bd_size) return;
  const uint8_t* data = qzsdr_spu_ptr(b.bd_addr + off, b.bd_size - off);
  if (!data || b.bd_addr + off < b.bd_addr) return;
  SdrVagInfo info;
  // The bank gives a start but no length, so this pass finds the end and counts the frames before
  // the buffer is sized.
  const uint32_t frames = qzvag_decode(data, b.bd_size - off, nullptr, &info);
  if (frames == 0) return;
  c.pcm.resize(frames);
  qzvag_decode(data, b.bd_size - off, c.pcm.data(), &info);
  // The sample points into pcm, so pcm must not be resized from here on.
  c.sample = {c.pcm.data(), frames, info.loop_start, info.loop};
  c.rate = in.parsed.samples[sample].rate ? in.parsed.samples[sample].rate : 44100;
  c.state = 1;
}

int32_t sdr_player_start(int binding, int sequence, int track) {
  SdrTables& t = sdr_tables();
  const SdrSeqFile& f = t.seqs[t.binds[binding].seq].file;
  // Mend: a sequence or track the file does not have is refused (it indexed past the tables).
  if (static_cast<uint32_t>(sequence) >= f.seq_count ||
      static_cast<uint32_t>(track) >= f.seqs[sequence].track_count)
    return kSdrBad;
  // Each binding owns 8 consecutive players: binding 2 has 16 to 23. The returned number is
  // relative to that group.
  SdrPlayer* base = &t.players[binding * kSdrPlayersPerBinding];
  int k = -1;
  for (int i = 0; i < kSdrPlayersPerBinding && k < 0; ++i)
    if (!base[i].used) k = i;
  // With no unused player left, one is reused only when it has finished and its notes are silent.
  for (int i = 0; i < kSdrPlayersPerBinding && k < 0; ++i)
    if (!play_active(&base[i])) k = i;
  if (k < 0) return kSdrBad;
  SdrPlayer& p = base[k];
  p = SdrPlayer{};
  for (SdrNoteSlot& n : p.notes) clear_note(n);
  for (auto& l : p.loops) l = {-1, 0};
  p.used = 1;
  p.binding = binding;
  // These pointers reach into the parsed file, which must stay in place while the player runs.
  p.seq = &f.seqs[sequence];
  p.track = &f.seqs[sequence].tracks[track];
  p.rate = p.track->rate ? p.track->rate : 1000.0;
  if (!hook_added) {
    hook_added = true;
    qzsnd_add_tick_hook(se_tick);
  }
  play_run(&p, 0);
  return k;
}

// Spends a budget of ticks on events and keeps the unfinished wait for the next call. With a wait
// of 10 and 4 ticks per call, 6 and then 2 remain; the third call fires the event and has 2 ticks
// left for the next one.
void play_run(SdrPlayer* p, double ticks) {
  if (p->finished) return;
  // The cap ends the call even if a loop without delays would never use up the ticks.
  for (int i = 0; i < 4096; ++i) {
    if (!p->pending) {
      const int r = qzsq_read_event(p->track, &p->pos, &p->event, !p->no_delta);
      p->no_delta = 0;
      if (r == 0) {
        p->finished = 1;
        return;
      }
      if (r < 0) {
        log_once(4, 93, 0, "sequence event the reader does not know");
        p->finished = 1;
        return;
      }
      p->pending = 1;
      p->wait = p->event.delta;
    }
    if (ticks < p->wait) {
      p->wait -= ticks;
      return;
    }
    ticks -= p->wait;
    p->pending = 0;
    switch (p->event.kind) {
      case kSdrEvNoteOn:
        note_on(p, p->event);
        break;
      case kSdrEvNoteOff:
        note_off(p, p->event);
        break;
      case kSdrEvSlide:
        slide(p, p->event);
        break;
      case kSdrEvLoop:
        loop(p, p->event);
        break;
      default:
        // Only reading stops here; notes still sounding play on.
        p->finished = 1;
        return;
    }
  }
}

// With its slots cleared the player counts as inactive at once, even while released voices fade.
void play_stop(SdrPlayer* p) {
  for (SdrNoteSlot& n : p->notes) {
    if (n.voice >= 0) qzsnd_sample_release(sdr_tables().voices[n.voice].voice);
    clear_note(n);
  }
  p->finished = 1;
}

int play_active(const SdrPlayer* p) {
  if (!p->finished) return 1;
  for (const SdrNoteSlot& n : p->notes)
    if (n.voice >= 0 && !qzsnd_sample_done(sdr_tables().voices[n.voice].voice)) return 1;
  return 0;
}

// Events run before slides, so a slide started in this tick already moves by the full tick.
// Finished voices go last, once nothing in the tick needs them.
void se_tick(double seconds) {
  DriverLock lock;
  SdrTables& t = sdr_tables();
  for (SdrPlayer& p : t.players)
    if (p.used && !p.finished) play_run(&p, p.rate * seconds);
  for (SdrPlayer& p : t.players) {
    if (!p.used) continue;
    for (SdrNoteSlot& n : p.notes) {
      if (n.voice < 0 || !n.slide) continue;
      n.elapsed += seconds;
      double c = n.elapsed / n.duration;
      if (n.elapsed >= n.duration) {
        // Ends exactly on the target; the offset stays in the slot as the start of a later slide.
        c = 1;
        n.slide = 0;
      }
      n.offset = n.from + (n.to - n.from) * c;
      const double rate = qzspu_pitch_rate(n.sample_rate, static_cast<int32_t>(n.offset) + n.pitch);
      qzsnd_voice_set_rate(t.voices[n.voice].voice, std::min(rate, 4 * n.start_rate));
    }
  }
  for (int i = 0; i < kSdrSeVoices; ++i)
    if (t.voices[i].voice && qzsnd_sample_done(t.voices[i].voice)) se_voice_kill(i);
}

// Destroys the voice without a release. Slots naming the entry must be cleared too, or they would
// control whichever note takes it next.
void se_voice_kill(int index) {
  SdrTables& t = sdr_tables();
  if (t.voices[index].voice) qzsnd_voice_destroy(t.voices[index].voice);
  t.voices[index] = {nullptr, -1};
  for (SdrPlayer& p : t.players)
    for (SdrNoteSlot& n : p.notes)
      if (n.voice == index) clear_note(n);
}

// Needed before an instrument's cache is dropped, since its voices were started on samples held
// there.
void se_kill_instrument(int inst) {
  for (int i = 0; i < kSdrSeVoices; ++i)
    if (sdr_tables().voices[i].inst == inst) se_voice_kill(i);
}

void se_kill_all() {
  for (int i = 0; i < kSdrSeVoices; ++i) se_voice_kill(i);
}
