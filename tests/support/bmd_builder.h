// Message file (.bmd) images for tests: records, pages, speakers, texts and a relocation stream
// made by our own encoder, with knobs that damage the image.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bmdbuild {

struct Record {
  uint32_t kind = 0;                // 0 message, 1 selection
  uint16_t speaker = 0xFFFF;        // message records
  std::vector<std::string> texts;   // pages or options (0 byte added)
  int32_t countOverride = -1;       // stored P or M instead of texts.size()
};

struct Spec {
  bool msg1 = false;
  std::vector<Record> records;
  std::vector<std::string> speakers;
  std::string font;                 // MSG1: a font image stored in the file (empty: pointer 0)
  // Knobs.
  int32_t countOverride = -1;       // stored N
  bool codePastImage = false;       // a final code that advances past the image
  int32_t streamLengthOverride = -1;
};

struct Image {
  std::string bytes;
  std::vector<uint32_t> relocWords;  // word indices (from offset 32) that the stream relocates
};

// Relocation stream for ascending word indices (a repeat of the same index is an advance of 0):
// runs of consecutive words use the run code (2..33), other steps the 1-, 2- or 3-byte advance.
std::string encode_relocs(const std::vector<uint32_t>& words);
Image build(const Spec& spec);

}  // namespace bmdbuild
