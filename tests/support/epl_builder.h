// Effect file images (.EPL) for tests: a 144-byte header, a table of 192-byte node entries, and
// per node a 64-byte node-data record (the 44-byte common head and 20 kind bytes), each field
// written from the effect file's offset tables. Knobs break the image in one chosen way.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace epltest {

struct EplNodeSpec {
  uint16_t kind = 1;
  int16_t variant = 0;
  int16_t subtype = 0;
  float position[4] = {0.0f, 5.0f, 0.0f, 1.0f};
  float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float scale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
  uint32_t flags = 0x80;
  int32_t startFrame = 0;
  uint32_t nodeFlags = 0;
  std::string name = "node";
  int32_t sharedWith = -1;  // index of the entry whose instance is cloned
  int32_t parent = -1;      // parented entry: index of the parent
  // Reference B of the node data: an offset from the data record (0 none) and its companion.
  int32_t refB = 0;
  float companionB = 0.0f;
};

enum class EplHostile {
  kNone,
  kKind40,         // node 0 names kind 40
  kForwardShared,  // node 0 is shared with entry 1
  kBadParent,      // node 0 is parented to entry 1000
  kHugeCount,      // the header claims 0x7FFFFFFF nodes
  kOffsetPastEnd,  // node 0's data lies past the end of the image
};

struct EplImage {
  std::vector<EplNodeSpec> nodes;
  uint32_t flags = 0;
  float scaleFactor = 1.0f;
  float baseOffset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  EplHostile hostile = EplHostile::kNone;

  std::vector<uint8_t> build() const;
};

// Offsets of the parts in a built image.
constexpr uint32_t kEplHeaderSize = 144;
constexpr uint32_t kEplEntrySize = 192;
constexpr uint32_t kEplNodeDataSize = 64;
inline uint32_t epl_data_offset(uint32_t count, uint32_t i) { return kEplHeaderSize + kEplEntrySize * count + kEplNodeDataSize * i; }

}  // namespace epltest
