// The emulated sound-processor driver: its two memories (processor RAM inside guest memory and a
// host sound memory) with their allocators, the bank, instrument, sequence and binding tables,
// the effect presets, and the sequence players that run as a mixer tick hook. The tables are
// guarded by the driver lock, which is always taken before the mixer lock, never after it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/runtime/guest_memory.h"
#include "platform/sound/mixer.h"
#include "platform/sound/sdr_formats.h"

constexpr uint32_t kSdrMemSize = 0x200000;
constexpr int kSdrSlots = 8;
constexpr int kSdrPlayersPerBinding = 8;
constexpr int kSdrNoteSlots = 16;
constexpr int kSdrSeVoices = 48;

constexpr int32_t kSdrBad = -101, kSdrHeaderBig = -102, kSdrBankIncomplete = -201, kSdrNoInstrument = -202,
                  kSdrNotPlaying = -299, kSdrNotDone = -310, kSdrBadData = -402;

struct SdrSampleCacheEntry {
  SndSample sample;
  std::vector<int16_t> pcm;
  uint32_t rate;
  int32_t state;  // 0 not decoded, 1 decoded, -1 cannot be decoded
};

struct SdrBankSlot {
  int32_t used, flags;
  uint32_t hd_addr, hd_size, bd_addr, bd_size;
};
struct SdrInstSlot {
  int32_t used, bank;
  SdrBank parsed;
  std::vector<SdrSampleCacheEntry> cache;
};
struct SdrSeqSlot {
  int32_t used;
  uint32_t addr, size;
  SdrSeqFile file;
  int32_t parsed;
};
struct SdrBinding {
  int32_t used, inst, seq;
};

struct SdrNoteSlot {
  uint16_t note;
  int32_t voice;  // sample-voice entry, -1 free
  double start_rate;
  uint32_t sample_rate;
  int32_t pitch;
  int32_t slide;
  double elapsed, duration, from, to, offset;
};
struct SdrPlayer {
  int32_t used, binding;
  const SdrSeqTrack* track;
  const SdrSequence* seq;
  uint32_t pos;
  int32_t pending, no_delta;
  SdrSeqEvent event;
  double wait, rate;
  int32_t finished;
  SdrNoteSlot notes[kSdrNoteSlots];
  struct {
    int32_t id, count;
  } loops[8];
};
struct SdrSeVoice {
  SndVoice* voice;
  int32_t inst;
};

struct SdrTables {
  SdrBankSlot banks[kSdrSlots];
  SdrInstSlot insts[kSdrSlots];
  SdrSeqSlot seqs[kSdrSlots];
  SdrBinding binds[kSdrSlots];
  SdrPlayer players[kSdrSlots * kSdrPlayersPerBinding];
  SdrSeVoice voices[kSdrSeVoices];
};

// The tables (touch only under the driver lock).
SdrTables& sdr_tables();
void sdr_lock();
void sdr_unlock();

// Native operations of the driver.
int32_t qzsdr_command(uint32_t module_word, uint32_t function, const int32_t* args, int count);
void qzsdr_reset();
int32_t qzsdr_spu_heap_init(int32_t flag);
int32_t qzsdr_spu_alloc(uint32_t size);
int32_t qzsdr_spu_free(uint32_t start);
uint8_t* qzsdr_iop_ptr(uint32_t address, uint32_t length);
GuestAddress qzsdr_iop_gaddr(uint32_t address);
uint8_t* qzsdr_spu_ptr(uint32_t address, uint32_t length);
int32_t qzsdr_iop_to_spu(uint32_t iop, uint32_t spu, uint32_t length);
// Reports a call the driver does not carry out, once per key (module, function, value).
void log_once(uint32_t module, uint32_t function, int32_t value, const char* text);
// Keys that found the report table full (counted, not printed).
uint64_t qzsdr_unreported_keys();
// Empties the report table (every key reports again): a test's own start, as a new process has it.
void qzsdr_reports_reset_for_test();
// The sound log of the driver ("QZPC_SOUND_LOG" exactly "1").
bool qzsdr_log_on();

// Test seam: the expected SHA-256 texts of the sound-library file and of its preset block
// (null or "" = not known, the comparison is skipped); forgets any earlier preset load.
void qzsdr_expect_preset_digests(const char* file, const char* block);
// Whether the presets are loaded, and preset `mode` (32 words).
bool qzsdr_presets_loaded();
const int16_t* qzsdr_preset(int mode);

// The players (under the driver lock).
int32_t sdr_player_start(int binding, int sequence, int track);
void play_run(SdrPlayer* p, double ticks);
void play_stop(SdrPlayer* p);
int play_active(const SdrPlayer* p);
void se_tick(double seconds);
void se_voice_kill(int index);
// Kills every sample voice of an instrument / every sample voice.
void se_kill_instrument(int inst);
void se_kill_all();
// Decodes a cache entry of an instrument from the bank body (state 0 -> 1 or -1).
void sdr_decode_sample(int inst, uint32_t sample);
