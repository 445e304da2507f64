// The sound driver's data formats: bank headers (.hd), sequence files (.sq) with their event
// reader, console ADPCM sample blocks (VAG), and the conversions of envelope words and pitch
// offsets into mixer terms. Every parser takes outside data and checks it fully.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound/mixer.h"

struct SdrTone {
  uint16_t sample;
  uint8_t volume, pan;
  uint16_t env1, env2;
  int8_t coarse, fine;
  uint8_t routing;  // bits: 0 dry left, 1 dry right, 2 reverb left, 3 reverb right
};
struct SdrToneSet {
  std::vector<SdrTone> tones;
};
struct SdrSampleEntry {
  uint32_t offset;  // within the bank body
  uint16_t rate;    // Hz, 0 plays as 44,100
};
struct SdrBank {
  uint32_t sample_count = 0;
  std::vector<SdrSampleEntry> samples;
  uint32_t set_count = 0;
  std::vector<SdrToneSet> sets;
};

struct SdrSeqTrack {
  uint8_t volume, byte5;
  uint16_t rate;  // ticks per second, 0 means 1,000
  uint32_t header_size, length;
  const uint8_t* data;  // into the file's copy; null for an empty track
};
struct SdrSequence {
  uint8_t volume, byte9;
  int16_t word10;
  uint32_t track_count;
  std::vector<SdrSeqTrack> tracks;
};
struct SdrSeqFile {
  std::vector<uint8_t> copy;
  uint32_t seq_count = 0;
  std::vector<SdrSequence> seqs;
};

constexpr int32_t kSdrEvNoteOn = 1, kSdrEvNoteOff = 2, kSdrEvSlide = 3, kSdrEvLoop = 4, kSdrEvEnd = 5;
struct SdrSeqEvent {
  uint32_t delta;
  int32_t kind;
  uint16_t note;
  uint8_t velocity, direction;
  uint32_t duration;
  uint16_t amount;
  int32_t loop_kind;  // -1 none
  int32_t loop_id, loop_count, loop_target;
};

struct SdrVagInfo {
  uint32_t frames, loop_start;
  int32_t loop;
  uint32_t bytes;
};

int qzhd_parse(const uint8_t* data, size_t size, SdrBank* out);
void qzhd_free(SdrBank* bank);
int qzsq_parse(const uint8_t* data, size_t size, SdrSeqFile* out);
void qzsq_free(SdrSeqFile* file);
// 1 with the position advanced, 0 at the end of the data, -1 for a malformed or unknown event.
int qzsq_read_event(const SdrSeqTrack* track, uint32_t* pos, SdrSeqEvent* out, int with_delta);
int qzsq_next_event(const SdrSeqTrack* track, uint32_t* pos, SdrSeqEvent* out);
int read_vlq(const uint8_t* data, uint32_t length, uint32_t* pos, uint32_t* out);
// Decodes a whole sample (out may be null to count); the frame count.
uint32_t qzvag_decode(const uint8_t* data, size_t size, int16_t* out, SdrVagInfo* info);
void qzvag_block(const uint8_t* block, int32_t* prev, int32_t* before, int16_t* out28);
void qzhd_adsr_to_env(uint16_t word1, uint16_t word2, SndEnvelope* out);
uint32_t qzspu_pitch_for_offset(int32_t offset);
double qzspu_pitch_rate(double base_rate, int32_t offset);
