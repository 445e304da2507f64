// Unit keys from a bound scene: the records a unit node takes by owner id, their decoding by
// version and kind, the speed clamp of motion changes and the path block of path moves.
#include <cstring>

#include "event_fixture.h"
#include "Event/evt_scene_load.h"
#include "pm_scene_builder.h"

namespace {

using event_test::EventTest;

constexpr GuestAddress kFile2 = 0x1F40000;

// A body whose bytes 12..47 count up from 100 (the part the unit decoding copies).
std::vector<uint8_t> body(uint8_t mode, uint8_t sub = 0) {
  std::vector<uint8_t> b(48);
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(0xC0 + i);  // condition bytes
  b[8] = mode;
  b[9] = 0x77;  // not copied
  for (int i = 12; i < 48; ++i) b[i] = static_cast<uint8_t>(88 + i);
  b[12] = sub;
  return b;
}
void speeds(std::vector<uint8_t>& b, int16_t a, int16_t c) {
  std::memcpy(&b[32], &a, 2);
  std::memcpy(&b[34], &c, 2);
}

class UnitKeysTest : public EventTest {
 protected:
  EvtSceneSource* bind(const std::vector<std::vector<uint8_t>>& records, uint32_t version) {
    std::vector<uint8_t> keys;
    for (const auto& r : records) keys.insert(keys.end(), r.begin(), r.end());
    std::vector<uint8_t> paths(2 * 304);
    for (size_t i = 0; i < paths.size(); ++i) paths[i] = static_cast<uint8_t>(i / 304 + 1);
    const auto f2 = pm_scene::file(2, {{4, 60, static_cast<uint32_t>(records.size()), keys}, {26, 304, 2, paths}},
                                   version);
    const auto f1 = pm_scene::file(1, {});
    std::memcpy(qz_g2h(kFile2), f2.data(), f2.size());
    std::memcpy(qz_g2h(kFile2 + 0x4000), f1.data(), f1.size());
    EvtSceneSource* s = evtSceneSourceCreate();
    uint32_t window[8] = {};
    EXPECT_EQ(evtSceneSourceBind(window, s, qz_g2h(kFile2 + 0x4000), qz_g2h(kFile2), nullptr, f1.size(), f2.size(), 0),
              s);
    return s;
  }
  static uint32_t word(const EvtChild* k, int at) {
    uint32_t v;
    std::memcpy(&v, k->body + at, 4);
    return v;
  }
  static int16_t half(const EvtChild* k, int at) {
    int16_t v;
    std::memcpy(&v, k->body + at, 2);
    return v;
  }
};

TEST_F(UnitKeysTest, AUnitNodeTakesTheKindOneRecordsOfItsOwnerInFrameOrder) {
  auto fast = body(2);
  speeds(fast, 5, 600);
  auto edge = body(2);
  speeds(edge, 10, 500);
  EvtSceneSource* s = bind({pm_scene::key_record(1, 30, 0, 0, 0x401, 0, fast),
                            pm_scene::key_record(1, 10, 0, 0, 0x401, 0, edge),
                            pm_scene::key_record(1, 20, 0, 0, 0x402, 0, body(0)),  // another unit
                            pm_scene::key_record(4, 15, 0, 0, 0x401, 0, body(0)),  // a message key
                            pm_scene::key_record(1, 40, 0, 0, 0x401, 1, body(1, 1))},
                           12);
  EvtNode* node = evtNodeCreate(kEvtKindUnit, work_);
  evtLoadUnitChildren(s, work_, node, 0x401);
  EXPECT_EQ(frames(node), (std::vector<int>{10, 30, 40}));
  const EvtChild* k10 = evt_child_at(node->firstKey);
  const EvtChild* k30 = evt_child_at(k10->next);
  const EvtChild* k40 = evt_child_at(k30->next);
  EXPECT_EQ((std::vector<int>{half(k30, 32), half(k30, 34)}), (std::vector<int>{100, 100}));
  EXPECT_EQ((std::vector<int>{half(k10, 32), half(k10, 34)}), (std::vector<int>{10, 500}));
  // The copied stretches: conditions, the mode, body+12..39, body+40 0 for units, body+44 from
  // record +56 in version 12; body+9 is not taken.
  EXPECT_EQ(k30->body[0], 0xC0);
  EXPECT_EQ(k30->body[7], 0xC7);
  EXPECT_EQ(k30->body[8], 2);
  EXPECT_EQ(k30->body[9], 0);
  EXPECT_EQ(k30->body[20], 108);
  EXPECT_EQ(word(k30, 40), 0u);
  EXPECT_EQ(word(k30, 44), 0x87868584u);  // record +56..59: body bytes 44..47
  EXPECT_EQ(k30->index, -1);
  // The path move copies path block 1 whole.
  ASSERT_NE(k40->pathBlock, 0u);
  const auto* block = qz_guest_ptr<uint8_t>(k40->pathBlock);
  EXPECT_EQ(block[0], 2);
  EXPECT_EQ(block[303], 2);
  EXPECT_EQ(k10->pathBlock, 0u);
  // Resource id 0 takes none.
  EvtNode* other = evtNodeCreate(kEvtKindUnit, work_);
  evtLoadUnitChildren(s, work_, other, 0);
  EXPECT_EQ(other->keyCount, 0);
  evtSceneSourceRelease(s, nullptr);
}

TEST_F(UnitKeysTest, TheExtraWordAndTheChannelWordFollowTheVersionAndTheKind) {
  struct Case {
    uint32_t version;
    uint16_t kind;
    uint32_t word40, word44;
  };
  // Body bytes 40..43 are 128..131, 44..47 are 132..135.
  const Case cases[] = {{12, 1, 0, 0x87868584u},
                        {11, 1, 0, 0x83828180u},
                        {12, 48, 0x83828180u, 0x87868584u},
                        {11, 48, 0x83828180u, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version * 100 + c.kind);
    EvtSceneSource* s = bind({pm_scene::key_record(c.kind, 5, 0, 0, 0x401, 0, body(0))}, c.version);
    EvtNode* node = evtNodeCreate(c.kind, work_);
    EvtChild* key = evtNodeCreateChild(node, 5, work_);
    evtLoadChildFromRecord(s, key, 0);
    EXPECT_EQ(word(key, 40), c.word40);
    EXPECT_EQ(word(key, 44), c.word44);
    // A record number outside the table changes nothing.
    key->body[8] = 9;
    evtLoadChildFromRecord(s, key, 1);
    EXPECT_EQ(key->body[8], 9);
    evtSceneSourceRelease(s, nullptr);
  }
}

TEST_F(UnitKeysTest, APathMoveWhosePathIndexIsOutsideThePathTableKeepsNoBlock) {
  EvtSceneSource* s = bind({pm_scene::key_record(1, 5, 0, 0, 0x401, 2, body(1, 1)),
                            pm_scene::key_record(1, 6, 0, 0, 0x401, -1, body(1, 1))},
                           12);
  EvtNode* node = evtNodeCreate(kEvtKindUnit, work_);
  evtLoadUnitChildren(s, work_, node, 0x401);
  ASSERT_EQ(node->keyCount, 2);
  for (const EvtChild* k = evt_child_at(node->firstKey); k; k = evt_child_at(k->next)) EXPECT_EQ(k->pathBlock, 0u);
  EXPECT_EQ(event_test::seen().asserts.size(), 2u);
  evtSceneSourceRelease(s, nullptr);
}

}  // namespace
