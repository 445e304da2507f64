// FBN placement files and the FILTER.FLD screen filter table as files, written from their byte
// layouts: valid by default, with knobs that break them in one chosen way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace field_test {

// An NPC record (112 bytes) of an FBN file.
struct FbnNpcSpec {
  uint16_t major = 2, minor = 10;  // model; 4 / 0xFFFF is a placeholder
  uint16_t resId = 0xC01;
  uint8_t kind = 0, light = 0;
  float radius = 30.0f;
  uint32_t link = 0;
  float position[3] = {0, 0, 0};
  float yawDegrees = 0;  // the matrix turns about y by this
  uint8_t shadow = 1, isVirtual = 0;
  float ringRadius = 20.0f;
};
struct FbnPosSpec {
  uint16_t index = 1;
  float position[3] = {0, 0, 0};
};
struct FbnBuilder {
  uint32_t version = 0x10001;
  std::vector<FbnNpcSpec> npcs;
  std::vector<FbnPosSpec> points;
  // Knobs: the header's words as written (-1: the true value) and a cut of the file.
  int64_t npcCountWord = -1, npcSizeWord = -1, posCountWord = -1;
  size_t truncateTo = std::string::npos;

  FbnBuilder& npc(const FbnNpcSpec& s) {
    npcs.push_back(s);
    return *this;
  }
  FbnBuilder& placeholder(uint16_t resId) {
    FbnNpcSpec s;
    s.major = 4;
    s.minor = 0xFFFF;
    s.resId = resId;
    npcs.push_back(s);
    return *this;
  }
  FbnBuilder& point(const FbnPosSpec& s) {
    points.push_back(s);
    return *this;
  }
  std::string build() const;
};

// FILTER.FLD: 256 entries of 292 bytes (a mode word, then 8 x 9 corner colours R, G, B, A).
struct FilterFldBuilder {
  struct Entry {
    int32_t mode = 0;
    uint8_t colour[8][9][4] = {};
  };
  std::vector<Entry> entries = std::vector<Entry>(256);
  size_t truncateTo = std::string::npos;  // a short file
  size_t padTo = 0;                       // a long file: zero bytes up to this size

  // Every corner of entry i one colour.
  FilterFldBuilder& fill(int i, int32_t mode, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  std::string build() const;
};

}  // namespace field_test
