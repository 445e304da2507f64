// The cut-in sequence accessors over a planted scene source and sequence table: the entry of the
// work's sequence index, the list bounds of the byte, pair and quad accessors, and the three
// cases that answer 0 (no scene source, no table, an index outside the table).
#include "Event/evt_cutin_sequence.h"

#include <functional>

#include "event_fixture.h"

using namespace event_test;

namespace {

constexpr GuestAddress kSource = 0x1E05000, kTable = 0x1E05200;

class CutinSequence : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    std::memset(qz_g2h(kSource), 0, 0x600);
    qz_guest_write32(kSource + kEvtSceneSourceSequenceTable, kTable);
    auto* t = qz_guest_ptr<EvtSequenceTable>(kTable);
    t->unused0 = 0x5A5A;
    t->count = 2;
    t->entries = kTable + 16;
    // Entry 1 holds its own byte offsets (+ 0x80) so that a wrong offset shows as a wrong value;
    // 16-bit words hold 0xF000 + their word index.
    uint8_t* e1 = static_cast<uint8_t*>(qz_g2h(kTable + 16 + 140));
    for (int i = 0; i < 140; ++i) e1[i] = static_cast<uint8_t>(0x80 + i);
    auto* w1 = reinterpret_cast<uint16_t*>(e1);
    for (int i : {0, 1, 2, 3, 4, 5, 7, 9}) w1[i] = static_cast<uint16_t>(0xF000 + i);
    for (int i = 26; i < 66; ++i) w1[i] = static_cast<uint16_t>(0xF000 + i);
    work_->sceneSource = kSource;
    evtCutinSetSequenceIndex(work_, 1);
  }
};

TEST_F(CutinSequence, TheAccessorsReadTheEntryOfTheSequenceIndexUnsigned) {
  EXPECT_EQ(evtCutinGetSequenceIndex(work_), 1);
  int32_t count = -1;
  ASSERT_EQ(evtCutinGetSequenceCount(work_, &count), 1);
  EXPECT_EQ(count, 2);
  uint16_t v = 0;
  for (int n = 0; n < 5; ++n) {
    ASSERT_EQ(evtCutinGetSequenceValue(work_, n, &v), 1);
    EXPECT_EQ(v, 0xF000 + n);
  }
  int32_t a = 0, b = 0, c = 0, d = 0;
  ASSERT_EQ(evtCutinGetSequenceIds(work_, &a, &b, &c), 1);
  EXPECT_EQ(std::vector<int32_t>({a, b, c}), std::vector<int32_t>({0xF005, 0xF007, 0xF009}));
  for (int n : {0, 9}) {
    ASSERT_EQ(evtCutinGetSequenceByte(work_, n, &a), 1);
    EXPECT_EQ(a, 0x80 + 22 + n);
    ASSERT_EQ(evtCutinGetSequencePair(work_, n, &a, &b), 1);
    EXPECT_EQ(std::vector<int32_t>({a, b}), std::vector<int32_t>({0x80 + 32 + 2 * n, 0x80 + 33 + 2 * n}));
    ASSERT_EQ(evtCutinGetSequenceQuad(work_, n, &a, &b, &c, &d), 1);
    EXPECT_EQ(std::vector<int32_t>({a, b, c, d}),
              std::vector<int32_t>({0xF000 + 26 + 4 * n, 0xF000 + 27 + 4 * n, 0xF000 + 28 + 4 * n, 0xF000 + 29 + 4 * n}));
  }
}

TEST_F(CutinSequence, ListAccessorsRefuseTenAndEveryAccessorRefusesWithoutAnEntry) {
  int32_t a = -7, b = -7, c = -7, d = -7;
  for (int n : {10, -1}) {
    EXPECT_EQ(evtCutinGetSequenceByte(work_, n, &a), 0);
    EXPECT_EQ(evtCutinGetSequencePair(work_, n, &a, &b), 0);
    EXPECT_EQ(evtCutinGetSequenceQuad(work_, n, &a, &b, &c, &d), 0);
  }
  const std::function<void()> without[] = {
      [&] { evtCutinSetSequenceIndex(work_, 2); },  // equal to the count
      [&] { evtCutinSetSequenceIndex(work_, -1); },
      [&] { qz_guest_write32(kSource + kEvtSceneSourceSequenceTable, 0); },
      [&] { work_->sceneSource = 0; },
  };
  for (size_t i = 0; i < std::size(without); ++i) {
    SCOPED_TRACE(i);
    qz_guest_write32(kSource + kEvtSceneSourceSequenceTable, kTable);
    work_->sceneSource = kSource;
    evtCutinSetSequenceIndex(work_, 1);
    without[i]();
    uint16_t v = 0x1234;
    EXPECT_EQ(evtCutinGetSequenceValue(work_, 0, &v), 0);
    EXPECT_EQ(evtCutinGetSequenceIds(work_, &a, &b, &c), 0);
    EXPECT_EQ(evtCutinGetSequenceByte(work_, 0, &a), 0);
    EXPECT_EQ(evtCutinGetSequencePair(work_, 0, &a, &b), 0);
    EXPECT_EQ(evtCutinGetSequenceQuad(work_, 0, &a, &b, &c, &d), 0);
    EXPECT_EQ(v, 0x1234);
    int32_t count = -7;
    // The count does not look at the index.
    EXPECT_EQ(evtCutinGetSequenceCount(work_, &count), i < 2 ? 1 : 0);
    EXPECT_EQ(count, i < 2 ? 2 : -7);
  }
  EXPECT_EQ(std::vector<int32_t>({a, b, c, d}), std::vector<int32_t>(4, -7));  // nothing written
}

TEST_F(CutinSequence, AMessageKeyReadsItsOffsetFromTheRealSequence) {
  evt_calls().sequence_value = evtCutinGetSequenceValue;
  EvtChild key{};
  const uint16_t value = 0x1005;
  std::memcpy(key.body + 8, &value, 2);
  key.body[13] = 2;  // reference slot 2: message-number offset 1 of the entry
  int32_t message = -1, branch = -1;
  EXPECT_EQ(evtMessageChildGetValue(work_, &key, &message, &branch), 1);
  EXPECT_EQ(message, 5 + 0xF001);
  EXPECT_EQ(branch, 1);
  *qz_guest_ptr<uint16_t>(kTable + 16 + 140 + 2) = 0xFFFF;  // none
  EXPECT_EQ(evtMessageChildGetValue(work_, &key, &message, &branch), 0);
}

}  // namespace
