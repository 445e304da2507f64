// Builder of the animation content of .anm files for tests and fuzz seeds, written from the
// stream format apart from the readers: a cue count, then per cue its f32 time and a keyframe
// list chunk (0x1B0) holding {unused word, f32 list time, i32 record count} and the change
// records: {u32 kinds, u32 object index}, then per kind in bit order a matrix chunk (13, holding
// a 52-byte struct chunk), 16 bytes of colour offset, 16 of colour multiplier, 8 of show
// (visible, depth) and 16 of object pair. Each knob breaks the content in one chosen way.
//
//   AnmAnimation a;
//   a.cue(0.0f).show(2, 1, 5).transform(2, {...});
//   std::vector<uint8_t> bytes = a.build();
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "chunk_builder.h"

// The kinds bits of a change record.
constexpr uint32_t kAnmTransform = 0x01, kAnmColourOffset = 0x02, kAnmColourMult = 0x04, kAnmShow = 0x08,
                   kAnmObjectPair = 0x10;

struct AnmChange {
  uint32_t kinds = 0;  // written as given (bits above 0x10 included)
  uint32_t object = 0;
  std::array<float, 12> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // right, up, at, position
  uint32_t matrixFlags = 0;
  std::array<float, 4> offset{};
  std::array<float, 4> mult{1, 1, 1, 1};
  uint32_t visible = 1;
  int32_t depth = 0;
  std::array<uint32_t, 4> pair{};
};

struct AnmKeyFrameList {
  float time = 0;
  std::vector<AnmChange> records;
  std::optional<int32_t> count;  // a record count other than the records written
};

struct AnmCue {
  float time = 0;
  AnmKeyFrameList list;
  std::vector<uint8_t> before;  // bytes (foreign chunks) between the time and the 0x1B0 chunk
  bool noList = false;          // the stream ends after the time
};

class AnmAnimation {
 public:
  static constexpr uint32_t kListChunk = 0x1B0, kMatrixChunk = 13, kStructChunk = 1;

  // A new cue with its keyframe list's time equal to the cue's.
  AnmAnimation& cue(float time) {
    cues_.push_back(AnmCue{time, AnmKeyFrameList{time, {}, std::nullopt}, {}, false});
    return *this;
  }
  AnmCue& last() { return cues_.back(); }
  std::vector<AnmCue>& cues() { return cues_; }
  // Changes on the last cue's list.
  AnmAnimation& record(const AnmChange& c) {
    cues_.back().list.records.push_back(c);
    return *this;
  }
  AnmAnimation& transform(uint32_t object, const std::array<float, 12>& m) {
    AnmChange c;
    c.kinds = kAnmTransform;
    c.object = object;
    c.matrix = m;
    return record(c);
  }
  AnmAnimation& show(uint32_t object, uint32_t visible, int32_t depth) {
    AnmChange c;
    c.kinds = kAnmShow;
    c.object = object;
    c.visible = visible;
    c.depth = depth;
    return record(c);
  }
  AnmAnimation& mult(uint32_t object, const std::array<float, 4>& m) {
    AnmChange c;
    c.kinds = kAnmColourMult;
    c.object = object;
    c.mult = m;
    return record(c);
  }
  AnmAnimation& pair(uint32_t object, const std::array<uint32_t, 4>& p) {
    AnmChange c;
    c.kinds = kAnmObjectPair;
    c.object = object;
    c.pair = p;
    return record(c);
  }
  // A cue count other than the cues written.
  AnmAnimation& claim(uint32_t count) {
    count_ = count;
    return *this;
  }

  // One keyframe list's chunk.
  static void list_chunk(ChunkBuilder& b, const AnmKeyFrameList& l) {
    b.begin(kListChunk).u32(0).f32(l.time).u32(uint32_t(l.count ? *l.count : int32_t(l.records.size())));
    for (const AnmChange& c : l.records) {
      b.u32(c.kinds).u32(c.object);
      if (c.kinds & kAnmTransform) {
        b.begin(kMatrixChunk).begin(kStructChunk);
        for (float f : c.matrix) b.f32(f);
        b.u32(c.matrixFlags).end().end();
      }
      if (c.kinds & kAnmColourOffset)
        for (float f : c.offset) b.f32(f);
      if (c.kinds & kAnmColourMult)
        for (float f : c.mult) b.f32(f);
      if (c.kinds & kAnmShow) b.u32(c.visible).u32(uint32_t(c.depth));
      if (c.kinds & kAnmObjectPair)
        for (uint32_t w : c.pair) b.u32(w);
    }
    b.end();
  }

  void write(ChunkBuilder& b) const {
    b.u32(count_ ? *count_ : uint32_t(cues_.size()));
    for (const AnmCue& c : cues_) {
      b.f32(c.time);
      if (c.noList) return;
      b.bytes(c.before);
      list_chunk(b, c.list);
    }
  }
  std::vector<uint8_t> build() const {
    ChunkBuilder b;
    write(b);
    return b.build();
  }

 private:
  std::vector<AnmCue> cues_;
  std::optional<uint32_t> count_;
};

// The maestro chunk's table sections: labels, message list starts and messages. Each writes its
// count, then its items; `count` claims another number than the items written.
struct AnmLabel {
  std::vector<uint8_t> name;  // written as it is
  int32_t info = 0;
  int32_t value = 0;
  std::optional<int32_t> nameLength = std::nullopt;  // a length other than the name's
};

struct AnmMessage {
  int32_t type = 0;
  int32_t target = -1;
  int32_t paramA = 0;
  int32_t paramB = 0;
};

// One button of the buttons section: its words, then its message-list words (as many as the
// section's slots value says; missing ones are written as -1, extra ones dropped).
struct AnmButton {
  int32_t id = 0;
  int32_t objectIndex = 0;
  uint32_t flags = 0;
  std::vector<int32_t> lists = {};
};

struct AnmMaestroTables {
  std::vector<AnmLabel> labels;
  std::vector<int32_t> listStarts;
  std::vector<AnmMessage> messages;

  static void write_labels(ChunkBuilder& b, const std::vector<AnmLabel>& labels,
                           std::optional<int32_t> count = {}) {
    b.u32(uint32_t(count ? *count : int32_t(labels.size())));
    for (const AnmLabel& l : labels) {
      b.u32(uint32_t(l.nameLength ? *l.nameLength : int32_t(l.name.size())));
      b.bytes(l.name);
      b.u32(uint32_t(l.info)).u32(uint32_t(l.value));
    }
  }
  static void write_list_starts(ChunkBuilder& b, const std::vector<int32_t>& starts,
                                std::optional<int32_t> count = {}) {
    b.u32(uint32_t(count ? *count : int32_t(starts.size())));
    for (int32_t s : starts) b.u32(uint32_t(s));
  }
  static void write_messages(ChunkBuilder& b, const std::vector<AnmMessage>& messages,
                             std::optional<int32_t> count = {}) {
    b.u32(uint32_t(count ? *count : int32_t(messages.size())));
    for (const AnmMessage& m : messages)
      b.u32(uint32_t(m.type)).u32(uint32_t(m.target)).u32(uint32_t(m.paramA)).u32(uint32_t(m.paramB));
  }
  // The buttons section: count (or `count`), the ignored word, slots, then each button.
  static void write_buttons(ChunkBuilder& b, const std::vector<AnmButton>& buttons, int32_t slots,
                            std::optional<int32_t> count = {}, uint32_t ignored = 0) {
    b.u32(uint32_t(count ? *count : int32_t(buttons.size()))).u32(ignored).u32(uint32_t(slots));
    for (const AnmButton& a : buttons) {
      b.u32(uint32_t(a.id)).u32(uint32_t(a.objectIndex)).u32(a.flags);
      for (int32_t i = 0; i < slots; ++i) b.u32(uint32_t(size_t(i) < a.lists.size() ? a.lists[size_t(i)] : -1));
    }
  }
  static std::vector<uint8_t> buttons_section(const std::vector<AnmButton>& buttons, int32_t slots,
                                              std::optional<int32_t> count = {}) {
    ChunkBuilder b;
    write_buttons(b, buttons, slots, count);
    return b.build();
  }
  static std::vector<uint8_t> labels_section(const std::vector<AnmLabel>& labels, std::optional<int32_t> count = {}) {
    ChunkBuilder b;
    write_labels(b, labels, count);
    return b.build();
  }
  static std::vector<uint8_t> starts_section(const std::vector<int32_t>& s, std::optional<int32_t> count = {}) {
    ChunkBuilder b;
    write_list_starts(b, s, count);
    return b.build();
  }
  static std::vector<uint8_t> messages_section(const std::vector<AnmMessage>& m, std::optional<int32_t> count = {}) {
    ChunkBuilder b;
    write_messages(b, m, count);
    return b.build();
  }
};

// One frame entry of a node record: extra words, button indices, message list.
struct AnmFrameEntry {
  int32_t extra0 = -1;
  int32_t extra1 = -1;
  std::vector<int32_t> buttons = {};
  int32_t messageList = -1;
};

// One node record: its frame entries, links and animation (in a chunk whose header is not read).
struct AnmNode {
  std::vector<AnmFrameEntry> frames;
  int32_t parent = -1;
  int32_t childIndex = -1;
  AnmAnimation anim;
};

// A whole maestro chunk's content: the skipped word, header, labels, the scene flag with the
// scene chunk (after `beforeScene`, foreign chunks), buttons, list starts, messages and nodes.
struct AnmMaestroFile {
  uint32_t header[4] = {1, 2, 3, 4};
  std::vector<AnmLabel> labels;
  int32_t sceneFlag = 0;
  std::vector<uint8_t> beforeScene;
  std::vector<uint8_t> scene;  // the 0x1A5 chunk's content
  std::vector<AnmButton> buttons;
  int32_t slots = 0;
  std::vector<int32_t> listStarts;
  std::vector<AnmMessage> messages;
  std::vector<AnmNode> nodes;

  std::vector<uint8_t> build() const {
    ChunkBuilder b;
    b.u32(0).u32(header[0]).u32(header[1]).u32(header[2]).u32(header[3]);
    AnmMaestroTables::write_labels(b, labels);
    b.u32(uint32_t(sceneFlag));
    if (sceneFlag > 0) {
      b.bytes(beforeScene);
      b.begin(0x1A5).bytes(scene).end();
    }
    AnmMaestroTables::write_buttons(b, buttons, slots);
    AnmMaestroTables::write_list_starts(b, listStarts);
    AnmMaestroTables::write_messages(b, messages);
    b.u32(uint32_t(nodes.size()));
    for (const AnmNode& n : nodes) {
      b.u32(uint32_t(n.frames.size()));
      for (const AnmFrameEntry& e : n.frames) {
        b.u32(uint32_t(e.extra0)).u32(uint32_t(e.extra1)).u32(uint32_t(e.buttons.size()));
        for (int32_t i : e.buttons) b.u32(uint32_t(i));
        b.u32(uint32_t(e.messageList));
      }
      b.u32(uint32_t(n.parent)).u32(uint32_t(n.childIndex));
      b.begin(0x1AE);
      n.anim.write(b);
      b.end();
    }
    return b.build();
  }
};
