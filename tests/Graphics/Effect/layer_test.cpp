// Effect draw layers: pushes onto the queue tables, the layer draw's render states and family
// order, the screen-filter layers, the flush, and pushes and lists the tables cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../Kernel/engine_2d_recorder.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

using engine2d_test::recorder;
using Events = std::vector<std::string>;

constexpr GuestAddress kRecorderFns = 0x6E0000;
constexpr GuestAddress kFilterDraw = 0x6E0100;
constexpr GuestAddress kObjects = 0x6D0000;  // object i at + 0x100 i

std::string hex(uint32_t v) {
  char b[16];
  // The digits are upper case without padding, so object(1) reads 0x6D0100, as the expected events
  // spell it.
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}
// Draws go into the same list as the recorder's render-state and GS events, so a test can check
// the order of both together.
void note(const std::string& s) { recorder().events.push_back(s); }
void model_draw(GuestAddress o) { note("model " + hex(o)); }
void object_draw(GuestAddress o) { note("object " + hex(o)); }
void billboard_draw(GuestAddress o) { note("billboard " + hex(o)); }
void distortion_draw(GuestAddress o, int32_t pass) { note("distortion " + hex(o) + " " + std::to_string(pass)); }
int32_t filter_draw(GuestAddress o) {
  note("filter " + hex(o));
  return 0;
}
// The members are filled by position, so this order must be that of EffLayerDrawers.
const EffLayerDrawers kDrawers = {model_draw, object_draw, billboard_draw, distortion_draw};

GuestAddress object(int i) { return kObjects + 0x100 * uint32_t(i); }

// The engine's state calls and the four drawers are replaced by recording ones, and the console
// tables get small values that can be recognised in the events.
class EffLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    engine2d_test::install(kRecorderFns);
    effMiscUseGsStateSet(engine2d_test::record_gs);
    effLayerUseDrawers(&kDrawers);
    effQueueClearAll();
    // This clears objects 0 to 15, with the link word at + 156 and the filter variant at + 24 that
    // an earlier test may have written.
    std::memset(qz_g2h(kObjects), 0, 0x1000);
    // Console data: slot order 6, 5, ..., 0; pair of slot s = (0x100 + s, 0x200 + s); the layer
    // states 30 to 38 with values 1 to 9.
    for (uint32_t i = 0; i < 7; ++i) *static_cast<uint8_t*>(qz_g2h(kEffQueueSlotOrder + i)) = uint8_t(6 - i);
    for (uint32_t s = 0; s < 7; ++s) {
      // The draw sends the pair's second word first: slot 2 shows up as gs 2=0x202 and then gs
      // 3=0x102.
      qz_guest_write32(kEffQueueSlotRegisters + 8 * s, 0x100 + s);
      qz_guest_write32(kEffQueueSlotRegisters + 8 * s + 4, 0x200 + s);
    }
    for (uint32_t i = 0; i < 9; ++i) {
      qz_guest_write32(kEffLayerRenderStates + 8 * i, 30 + i);
      qz_guest_write32(kEffLayerRenderStates + 8 * i + 4, 1 + i);
    }
    // A filter row holds a guest address, so the host function needs one of its own. The signature
    // "ii" is an int result and one int argument.
    qz_fn_register_sig(kFilterDraw, reinterpret_cast<const void*>(&filter_draw), "ii");
    recorder().clear();
  }
  void TearDown() override {
    effMiscUseGsStateSet(nullptr);
    effLayerUseDrawers(nullptr);
    engine2d_test::uninstall();
  }
  // The events between the layer states' set-up and their restore.
  static Events middle() {
    const Events& e = recorder().events;
    // In front are 9 get and set pairs and "set 1=0", 19 events; behind are 9 restores and 2 GS
    // events, 11. An empty draw has 37 events, which leaves 7 in the middle, one for each slot.
    const size_t begin = 9 * 2 + 1, end = e.size() - 9 - 2;
    return Events(e.begin() + std::ptrdiff_t(begin), e.begin() + std::ptrdiff_t(end));
  }
};

TEST_F(EffLayer, AnEmptyDrawSavesSetsAndRestoresTheLayerStates) {
  // The old values 100 to 108 differ from the table's 1 to 9, so a restore cannot be mistaken for
  // the set-up: state 30 goes to 1 and then back to 100.
  for (uint32_t i = 0; i < 9; ++i) recorder().values[30 + i] = 100 + i;
  recorder().events.clear();
  mdlEffectDrawLayer(3);
  Events expected;
  for (uint32_t i = 0; i < 9; ++i) {
    expected.push_back("get " + std::to_string(30 + i));
    expected.push_back("set " + std::to_string(30 + i) + "=" + std::to_string(1 + i));
  }
  expected.push_back("set 1=0");
  // An empty slot still sets state 6 to 0, so seven of these appear with nothing drawn.
  for (int i = 0; i < 7; ++i) expected.push_back("set 6=0");
  for (uint32_t i = 0; i < 9; ++i) expected.push_back("set " + std::to_string(30 + i) + "=" + std::to_string(100 + i));
  expected.push_back("gs 2=0x44");
  expected.push_back("gs 3=0x717FB");
  EXPECT_EQ(recorder().events, expected);
}

TEST_F(EffLayer, PushesDrawLastInFirstOutAndTheDrawEmptiesTheList) {
  kwlnSetDrawLayer(3);
  EXPECT_EQ(FUN_003212e0(object(1), 2), 3u);
  FUN_003212e0(object(2), 2);
  // The newer object's link leads to the older one, which is why the draw meets object 2 first.
  EXPECT_EQ(qz_guest_read32(object(2) + 156), object(1));
  mdlEffectDrawLayer(3);
  const Events m = middle();
  // Slot 2's pair, the two objects newest first, the layer states set again, then z-test off.
  const Events head(m.begin() + 4, m.begin() + 8);  // after slots 6 to 3 (z-test off each)
  EXPECT_EQ(head, (Events{"gs 2=0x202", "gs 3=0x102", "model 0x6D0200", "model 0x6D0100"}));
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueModel, 3, 2)), 0u);
  recorder().events.clear();
  mdlEffectDrawLayer(3);
  // Searching with position 0 matches at the start of the string or nowhere, so npos means the
  // event is not a model draw.
  for (const std::string& e : recorder().events) EXPECT_EQ(e.rfind("model", 0), std::string::npos) << e;
}

TEST_F(EffLayer, ScreenFiltersPushedBelowLayerFiveDrawAtFiveAndLaterOnesStay) {
  // Rows are 24 bytes long with the draw function's address at + 4. The word at + 24 in an object
  // picks the row, here row 1.
  qz_guest_write32(kEffFilterDirectRows + 24 * 1 + 4, kFilterDraw);
  qz_guest_write32(object(1) + 24, 1);
  qz_guest_write32(object(2) + 24, 1);
  // Object 1 is pushed in layer 2 but filed under layer 5; object 2, pushed in layer 7, stays in
  // 7.
  kwlnSetDrawLayer(2);
  FUN_003211d0(object(1), 0);
  kwlnSetDrawLayer(7);
  FUN_003211d0(object(2), 0);
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueFilterDirect, 5, 0)), object(1));
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueFilterDirect, 7, 0)), object(2));
  mdlEffectDrawLayer(2);
  mdlEffectDrawLayer(5);
  mdlEffectDrawLayer(7);
  Events filters;
  for (const std::string& e : recorder().events)
    if (e.rfind("filter", 0) == 0) filters.push_back(e);
  EXPECT_EQ(filters, (Events{"filter 0x6D0100", "filter 0x6D0200"}));
  // A variant beyond the table's rows is skipped.
  qz_guest_write32(object(3) + 24, 3);
  // The draw layer is still 7, so this push goes to the layer drawn next, and no filter event may
  // come of it.
  FUN_003211d0(object(3), 0);
  recorder().events.clear();
  mdlEffectDrawLayer(7);
  for (const std::string& e : recorder().events) EXPECT_EQ(e.rfind("filter", 0), std::string::npos) << e;
}

TEST_F(EffLayer, ObjectParticlesInSlotZeroDrawWithZWriteAndTheFixedTestWord) {
  kwlnSetDrawLayer(1);
  *static_cast<uint8_t*>(qz_g2h(object(1) + 50)) = 1;
  FUN_00321220(object(1), 0);
  mdlEffectDrawLayer(1);
  const Events m = middle();
  // Slot 0 is last in the planted order, so its nine events close the middle part.
  const Events slot0(m.end() - 9, m.end());
  // Of slot 0's pair (0x100, 0x200) the second word is used, while 0x70003 takes the place of the
  // first. States 8 and 6 are on for the draw and off after it, and state 20 goes to 2 and back to
  // 1.
  EXPECT_EQ(slot0, (Events{"set 8=1", "gs 3=0x70003", "gs 2=0x200", "set 20=2", "set 6=1", "object 0x6D0100",
                           "set 20=1", "set 8=0", "set 6=0"}));
}

TEST_F(EffLayer, AFlushEmptiesTheLayerInAllSevenTablesOnly) {
  // Each head gets a nonzero mark, so one cleared by mistake in another layer or family would
  // show.
  for (uint32_t f = 0; f < kEffQueueFamilyCount; ++f)
    for (uint32_t l = 0; l < kEffLayerCount; ++l)
      for (uint32_t s = 0; s < kEffQueueSlotCount; ++s) qz_guest_write32(effQueueHead(f, l, s), 0xAB);
  FUN_00321f10(4);
  for (uint32_t f = 0; f < kEffQueueFamilyCount; ++f)
    for (uint32_t l = 0; l < kEffLayerCount; ++l)
      for (uint32_t s = 0; s < kEffQueueSlotCount; ++s)
        EXPECT_EQ(qz_guest_read32(effQueueHead(f, l, s)), l == 4 ? 0u : 0xABu) << f << " " << l << " " << s;
  // A layer beyond the tables is neither flushed nor drawn.
  qz_guest_write32(effQueueTable(kEffQueueAtomic) + kEffQueueTableBytes, 0xAB);
  // The marked word lies directly behind the table, where a flush of layer 9 without a bound would
  // write its zeros.
  FUN_00321f10(9);
  EXPECT_EQ(qz_guest_read32(effQueueTable(kEffQueueAtomic) + kEffQueueTableBytes), 0xABu);
  recorder().events.clear();
  // For such a layer not even the layer states are read or set.
  mdlEffectDrawLayer(9);
  EXPECT_TRUE(recorder().events.empty());
}

TEST_F(EffLayer, PushesOutsideTheTablesAreDroppedAndASelfLinkedListDrawsOnce) {
  const GuestAddress after = effQueueTable(kEffQueueModel) + kEffQueueTableBytes;
  qz_guest_write32(after, 0xAB);
  kwlnSetDrawLayer(8);
  // With 7 slots to a layer, slot 7 of layer 8 is entry 8 x 7 + 7 = 63, the same as slot 0 of
  // layer 9, so one mark covers both pushes.
  FUN_003212e0(object(1), 7);
  kwlnSetDrawLayer(9);
  FUN_003212e0(object(1), 0);
  EXPECT_EQ(qz_guest_read32(after), 0xABu);
  // The push to slot 7 is dropped, not moved down to the last slot, 6.
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueModel, 8, 6)), 0u);
  // Layer 6 left undrawn, the owner pushes the same object again: the list links to itself.
  kwlnSetDrawLayer(6);
  FUN_003212e0(object(1), 0);
  // The second push stores the old head, object 1 itself, as object 1's link. A draw that went on
  // until a zero link would never end.
  FUN_003212e0(object(1), 0);
  EXPECT_EQ(qz_guest_read32(object(1) + 156), object(1));
  mdlEffectDrawLayer(6);
  int drawn = 0;
  for (const std::string& e : recorder().events) drawn += e == "model 0x6D0100";
  EXPECT_EQ(drawn, 1);
}

// The console's second copy of the callback-queue push, at 0x3243D0, reaches the same body.
TEST_F(EffLayer, TheSecondCopyOfTheCallbackPushIsTheSameBody) {
  // The program's own binding row of that address.
  std::vector<const QzNativeRow*> rows;
  for (size_t i = 0; i < qzpc_native_count; ++i)
    if (qzpc_native_table[i]->guest == 0x3243D0) rows.push_back(qzpc_native_table[i]);
  ASSERT_EQ(rows.size(), 1u);
  // That one row is applied with the other tables empty, so this call binds nothing else.
  qzpc_apply_tables({rows.data(), rows.size(), nullptr, 0, nullptr, 0, nullptr, 0});
  EXPECT_EQ(reinterpret_cast<const void*>(qz_fn_g2h(0x3243D0)), reinterpret_cast<const void*>(&mdlEffectQueueCallback));
  kwlnSetDrawLayer(4);
  // The call goes through the guest address, as a guest caller's would, and the push lands in the
  // atomic family at layer 4, slot 5.
  qz_fn_call_target<void(GuestAddress, uint32_t)>(0x3243D0, qz_fn_sig_parse("vii"))(object(1), 5);
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueAtomic, 4, 5)), object(1));
  kwlnSetDrawLayer(0);
}

}  // namespace
