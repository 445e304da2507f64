// Builders of the sound driver's data: bank headers (.hd), sequence files (.sq) with their
// events, and a VAG encoder. Knobs make the faults the parsers must refuse.
#pragma once
#include <cstdint>
#include <vector>

namespace sdr_build {

struct Tone {
  uint16_t sample = 0;
  uint8_t volume = 127, pan = 64;
  int8_t coarse = 0, fine = 0;
  uint8_t routing = 3;  // dry left and right
  uint16_t env1 = 0x000F, env2 = 0x0000;
};

struct Bank {
  struct Sample {
    uint32_t offset;
    uint16_t rate;
  };
  std::vector<Sample> samples;
  std::vector<std::vector<Tone>> sets;
  std::vector<uint32_t> set_padding;  // extra bytes after set k's tones
  int64_t highest_sample = -1;  // written in place of samples.size() - 1 when >= 0
  int64_t highest_set = -1;     // written in place of sets.size() - 1 when >= 0
  uint32_t word_s12 = 0;        // the value that must be 0
  bool descending = false;      // swaps the offsets of sets 0 and 1
  std::vector<uint8_t> build() const;
};

struct Track {
  uint8_t volume = 127;
  uint16_t rate = 1000;
  uint32_t header = 16;
  bool empty = false;             // offset 0xFFFFFFFF
  int64_t length_override = -1;   // event-data length written in place of events.size()
  std::vector<uint8_t> events;
};
struct Sequence {
  uint8_t volume = 127;
  std::vector<Track> tracks;
};
struct SeqFile {
  std::vector<Sequence> seqs;
  std::vector<uint8_t> build() const;
};

// Events (delta time first).
std::vector<uint8_t> vlq(uint32_t v);
void note_on(std::vector<uint8_t>& e, uint32_t delta, uint8_t set, uint8_t tone, uint8_t velocity);
void note_off(std::vector<uint8_t>& e, uint32_t delta, uint8_t set, uint8_t tone);
void slide(std::vector<uint8_t>& e, uint32_t delta, uint8_t set, uint8_t tone, uint8_t direction, uint32_t ticks,
           uint16_t cents);
void loop(std::vector<uint8_t>& e, uint32_t delta, uint8_t kind, uint8_t id, uint16_t target, uint8_t count);
void end(std::vector<uint8_t>& e, uint32_t delta);

// VAG: each block quantised with the chosen shift and filter; flags per block (the last block
// gets 0x01 when `flags` is empty). `decoded` is what a decoder must give back, worked out here
// step by step with the format's predictor.
struct Vag {
  std::vector<uint8_t> bytes;
  std::vector<int16_t> decoded;
};
Vag vag_encode(const std::vector<int16_t>& pcm, int shift, int filter, std::vector<uint8_t> flags = {});

}  // namespace sdr_build
