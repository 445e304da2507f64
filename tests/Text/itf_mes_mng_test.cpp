// The message manager: its two tasks, the 64 handles with their range checks, variable slots by
// type, flags and row states, the window type change, the marker bounce and the script commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "Text/itfMesMng.h"
#include "Text/itf_mes_bmd.h"
#include "Text/itf_mes_parts.h"
#include "bmd_builder.h"
#include "host_memory_near_guest.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr GuestAddress kArena = 0x1800000;
constexpr uint32_t kArenaSize = 512 * 1024;
constexpr GuestAddress kImages = 0x1A00000;
constexpr GuestAddress kScript = 0x1B00000;
constexpr GuestAddress kEventFlags = 0x83A21C;

class Manager : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(0x7CE040), 0, 0x100);  // the kernel's words, its task lists among them
    std::memset(qz_g2h(kEventFlags), 0, 0x2C0);
    std::memset(qz_g2h(kMesLiveHandles), 0, 0x20 + kMesHandleCount * sizeof(MesHandleEntry));
    H_Malloc_Init(qz_g2h(kArena), kArenaSize);
    bmdbuild::Spec spec;
    spec.records.push_back({0, 0xFFFF, {"Hello"}});
    spec.records.push_back({1, 0xFFFF, {"Yes", "No"}});
    const bmdbuild::Image img = bmdbuild::build(spec);
    std::memcpy(qz_g2h(kImages), img.bytes.data(), img.bytes.size());
    image_bytes() = uint32_t(img.bytes.size());
    testing::internal::CaptureStdout();
    itfMesMngSetup();
    setupOut_ = testing::internal::GetCapturedStdout();
    qz_guest_write32(kScrCurrentScript, 0);
  }
  static uint32_t& image_bytes() {
    static uint32_t n = 0;
    return n;
  }
  static int32_t open_handle() { return itfMesMngInitialize(qz_g2h(kImages), image_bytes()); }
  static std::string slot_bytes(int32_t h, int32_t slot) {
    const GuestAddress t = itfMesMngGetVariableText(h, slot);
    return t ? std::string(qz_guest_ptr<char>(t)) : std::string("<none>");
  }
  // The running script with a message handle and integer parameters.
  static void script(int32_t handle, std::vector<int32_t> params) {
    auto* r = qz_guest_ptr<ScrProcessRecord>(kScript);
    std::memset(r, 0, sizeof *r);
    r->mesHandle = handle;
    r->depth = static_cast<int32_t>(params.size());
    for (size_t n = 0; n < params.size(); ++n) {
      r->types[r->depth - 1 - n] = kScrTypeInt;
      r->values[r->depth - 1 - n] = params[n];
    }
    qz_guest_write32(kScrCurrentScript, kScript);
  }
  std::string setupOut_;
};

// The manager binds guest memory: an image in host memory whose distance from the guest block the
// slow conversion's wrap makes the guest image's address is refused with its line, and has no
// bytes, though the guest image it wraps to is whole.
TEST_F(Manager, AHostImageWrappingToAGuestImageIsRefused) {
  HostMemoryWrappingTo host(kImages, image_bytes());
  if (!host.get()) GTEST_SKIP() << "no host memory can be placed 4 GiB from the image here";
  std::memcpy(host.get(), qz_g2h(kImages), image_bytes());
  ASSERT_GT(itfMesImageBytes(qz_g2h(kImages)), 0u);
  EXPECT_EQ(itfMesImageBytes(host.get()), 0u);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(itfMesMngInitialize(host.get(), image_bytes()), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_NE(err.find("jqpc: message window: the image at host address "), std::string::npos) << err;
  EXPECT_NE(err.find(" lies outside guest memory; no window\n"), std::string::npos) << err;
  EXPECT_EQ(qz_guest_read32(kMesLiveHandles), 0u);
}

TEST_F(Manager, SetupStartsBothTasksAndServesSixtyFourHandles) {
  EXPECT_EQ(setupOut_, "[itfMesManager] init mes manage\n");
  for (auto [name, priority] : {std::pair<const char*, uint32_t>{"CalcMsgMng", 4207}, {"DrawMsgMng", 7359}}) {
    const KwlnTask* t = kwlnTaskGetTaskByName(name);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_EQ(t->priority, priority) << name;
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(open_handle(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "itfMesMngInitialize() type=0\n");
  for (int32_t h = 1; h < kMesHandleCount; ++h) ASSERT_EQ(open_handle(), h);
  EXPECT_EQ(open_handle(), -1);  // the 65th is refused
  EXPECT_EQ(qz_guest_read32(kMesLiveHandles), 64u);
  for (int32_t bad : {-1, 64, 1000}) itfMesMngDestroyHandle(bad);
  EXPECT_EQ(qz_guest_read32(kMesLiveHandles), 64u);
  itfMesMngDestroyHandle(5);
  EXPECT_EQ(itfMesMngObject(5), nullptr);
  itfMesMngDestroyHandle(5);  // no object any more: nothing
  EXPECT_EQ(qz_guest_read32(kMesLiveHandles), 63u);
  EXPECT_EQ(open_handle(), 5);  // the freed entry serves again
  // An image without a message magic gets no handle.
  std::memset(qz_g2h(kImages + 0x8000), 0, 64);
  testing::internal::CaptureStderr();
  EXPECT_EQ(itfMesMngInitialize(qz_g2h(kImages + 0x8000), 64), -1);
  testing::internal::GetCapturedStderr();
  // The tasks' destroy function frees every handle.
  itfMesMngShutdown(nullptr);
  EXPECT_EQ(qz_guest_read32(kMesLiveHandles), 0u);
  EXPECT_EQ(itfMesMngObject(0), nullptr);
}

TEST_F(Manager, ANewObjectHasTheCreationValuesAndTheBoundImage) {
  const int32_t h = open_handle();
  const ItfMesObject* o = itfMesMngObject(h);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->image, kImages);
  EXPECT_EQ(o->font, 0u);
  EXPECT_EQ(o->speaker, 0xFFFF);
  EXPECT_EQ(o->textX, 864);
  EXPECT_EQ(o->textY, 2840);
  EXPECT_EQ(o->nextSpeed, 0xFF);
  EXPECT_EQ(o->choiceCursor, -1);
  EXPECT_EQ(o->frameFarX, 6704);
  EXPECT_EQ(o->frameAlpha, 128);
  EXPECT_EQ(o->markerX, 568);
  EXPECT_EQ(itfMesMngGetRecordCount(h), 2);
  EXPECT_EQ(itfMesMngGetRecordKind(h, 1), 1u);
  EXPECT_EQ(itfMesMngGetRecordKind(h, 7), 0u);  // outside the table
}

TEST_F(Manager, AnotherPlaceTakesOverTheFlagsAndTheFrames) {
  const int32_t h = open_handle();
  ItfMesObject* first = itfMesMngObject(h);
  first->flags = 0x00210200;
  first->windowFrame = 0x1234;
  first->frameFarY = 777;
  first->textX = 5;
  const GuestAddress second = itfMesObjectCreate(kImages, image_bytes());
  auto* e = qz_guest_ptr<MesHandleEntry>(kMesEntries + uint32_t(h) * sizeof(MesHandleEntry));
  e->places[1][0] = e->places[1][1] = second;
  itfMesMngSelectPlace(h, 1);
  const ItfMesObject* now = itfMesMngObject(h);
  ASSERT_EQ(qz_h2g(now), second);
  EXPECT_EQ(e->currentCopy, second);
  EXPECT_EQ(now->flags, 0x00210200u);
  EXPECT_EQ(now->windowFrame, 0x1234u);
  EXPECT_EQ(now->frameFarY, 777);
  EXPECT_EQ(now->textX, 864);  // outside the frame part: its own
  itfMesMngSelectPlace(h, 4);  // no such place: nothing
  EXPECT_EQ(itfMesMngObject(h), now);
}

TEST_F(Manager, VariablesByType) {
  const int32_t h = open_handle();
  struct Case {
    int32_t value, type;
    std::string text;
  };
  const Case cases[] = {
      {-25, 0, "-25"},
      {-25, 4, "\x80\xA2\x80\x92\x80\x95\x80\xA6"},
      {1000, 4, "\x80\x91\x80\x90\x80\x90\x80\x90\x80\xA6"},
      {1001, 4, "\x80\xB2"},
      {0, 4, "\x80\x90\x80\xA6"},
  };
  for (const Case& c : cases) {
    itfMesMngSetVariable(h, 3, c.value, c.type);
    EXPECT_EQ(slot_bytes(h, 3), c.text) << c.value << " type " << c.type;
  }
  // Types 2, 9 and 15 leave the slot as it was.
  for (int32_t type : {2, 9, 15}) {
    itfMesMngSetVariable(h, 3, 7, type);
    EXPECT_EQ(slot_bytes(h, 3), "\x80\x90\x80\xA6") << type;
  }
  // Type 17 and the value form hold the number itself.
  itfMesMngSetVariable(h, 4, 123456, 17);
  EXPECT_EQ(qz_guest_read32(itfMesMngGetVariableText(h, 4)), 123456u);
  // Type 7 takes a text buffer, read no further than its 1 KB.
  std::memset(qz_g2h(kMesTextBuffers7 + kMesTextBufferBytes), 'x', kMesTextBufferBytes + 8);
  itfMesMngSetVariable(h, 5, 1, 7);
  EXPECT_EQ(slot_bytes(h, 5), std::string(kMesTextBufferBytes, 'x'));
}

TEST_F(Manager, SettingASlotAgainFreesTheFirstBlockFirstAndBadSlotsAreRefused) {
  const int32_t h = open_handle();
  itfMesMngSetVariableText(h, 0, "first");
  const ItfMesObject* o = itfMesMngObject(h);
  const GuestAddress first = o->slotBlock[0];
  ASSERT_NE(first, 0u);
  EXPECT_EQ(o->slotText[0], first);
  itfMesMngSetVariableText(h, 0, "again");
  EXPECT_EQ(o->slotBlock[0], first);  // the freed block is the one allocated again
  EXPECT_EQ(slot_bytes(h, 0), "again");
  itfMesMngSetVariableValue(h, 1, -9);
  EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(o->slotText[1])), -9);
  // Handles -1 and 64 and slot 32 change nothing (and nothing is written beside the slots).
  const std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(o), reinterpret_cast<const uint8_t*>(o) + 488);
  itfMesMngSetVariableText(-1, 0, "x");
  itfMesMngSetVariableText(64, 0, "x");
  itfMesMngSetVariable(h, 32, 5, 0);
  itfMesMngSetVariableText(h, -1, "x");
  itfMesMngSetVariableValue(h, 32, 5);
  EXPECT_EQ(std::memcmp(before.data(), o, 488), 0);
  EXPECT_EQ(itfMesMngGetVariableText(h, 32), 0u);
}

// Freeing the variable slots gives every block back and clears both tables; the choice reset
// puts the choice fields back to their creation values.
TEST_F(Manager, FreeingSlotsAndResettingTheChoice) {
  const int32_t h = open_handle();
  ItfMesObject* o = itfMesMngObject(h);
  itfMesMngSetVariableText(h, 0, "first");
  itfMesMngSetVariableValue(h, 31, 7);
  const GuestAddress block = o->slotBlock[0];
  const GuestAddress object = qz_h2g(o);
  itfMesFreeSlots(object);
  for (int s = 0; s < kMesSlotCount; ++s) {
    EXPECT_EQ(o->slotText[s], 0u) << s;
    EXPECT_EQ(o->slotBlock[s], 0u) << s;
  }
  EXPECT_NE(block, 0u);
  o->choiceState = 5, o->choiceCursor = 2, o->drawnCursor = 1, o->hiddenMask = 6, o->visibleOptions = 3;
  itfMesChoiceReset(object);
  EXPECT_EQ(o->choiceState, 0);
  EXPECT_EQ(o->choiceCursor, -1);
  EXPECT_EQ(o->drawnCursor, -1);
  EXPECT_EQ(o->hiddenMask, 0u);
  EXPECT_EQ(o->visibleOptions, 0);
  EXPECT_EQ(o->choiceList, 0u);
}

TEST_F(Manager, FlagsRowStateAndWindowType) {
  const int32_t h = open_handle();
  itfMesMngSetFlagBits(h, 0x00FF00FF);
  EXPECT_EQ(itfMesMngGetFlags(h), 0x00FF0000u);  // only the upper 16 bits
  itfMesMngClearFlagBits(h, 0x000F00FF);
  EXPECT_EQ(itfMesMngGetFlags(h), 0x00F00000u);
  itfMesMngSetRowState(h, 0x80);
  EXPECT_EQ(itfMesMngGetRowState(h), 0x80);
  ItfMesObject* o = itfMesMngObject(h);
  testing::internal::CaptureStdout();
  itfMesMngChangeWindowType(h, 2, 0);
  itfMesMngChangeWindowType(h, 2, 0);  // the same type and alpha: nothing
  o->flags |= 0x100;                   // the window frame is opening: ignored
  itfMesMngChangeWindowType(h, 5, 60);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "itfMesMngChangeWindowType() type=2\n");
  EXPECT_EQ(o->windowType, 2);
  EXPECT_EQ(o->frameX, -1552);
  EXPECT_EQ(o->frameFarX, 7344);
  EXPECT_EQ(o->frameRed, 128);
  EXPECT_EQ(o->frameAlpha, 128);
  o->flags &= ~0x100u;
  itfMesMngChangeWindowType(h, 5, 60);
  EXPECT_EQ(o->frameFarX, 9600);
  EXPECT_EQ(o->frameBlue, 0);
  EXPECT_EQ(o->frameAlpha, 60);
}

TEST_F(Manager, TheMarkerBouncesAndSettles) {
  ItfMesObject* o = itfMesMngObject(open_handle());
  std::vector<int16_t> offsets;
  itfMesUpdateMarker(o);  // no marker bit: nothing
  EXPECT_EQ(o->markerStep, 0);
  o->markerBits = 1;
  for (int i = 0; i < 7; ++i) {
    itfMesUpdateMarker(o);
    offsets.push_back(o->markerOffset);
  }
  EXPECT_EQ(offsets, (std::vector<int16_t>{-32, -12, 6, -4, 0, 0, 0}));
  EXPECT_EQ(o->markerStep, 5);
  EXPECT_EQ(o->markerSettled, 1);
}

TEST_F(Manager, ScriptCommands) {
  const int32_t h = open_handle();
  ItfMesObject* o = itfMesMngObject(h);
  // SET_MSG_VAR: slot, value, type.
  script(h, {3, -25, 4});
  testing::internal::CaptureStdout();
  EXPECT_EQ(itfMesCmdWindowSetValue(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CALL SET_MSG_VAR(INT,INT,INT) index=3 val=-25 type=4\n");
  EXPECT_EQ(slot_bytes(h, 3), "\x80\xA2\x80\x92\x80\x95\x80\xA6");
  script(h, {0x5});
  EXPECT_EQ(itfMesCmdWindowSetHiddenMask(), 1);
  EXPECT_EQ(o->hiddenMask, 5u);
  // Showing a message: called again while the row is showing it waits without a new request;
  // once the row has finished it resets the row state and is done.
  script(h, {0});
  o->rowState = 1;
  EXPECT_EQ(itfMesCmdWindowShowMessage(), 0);
  EXPECT_EQ(itfMesCmdWindowShowMessage(), 0);
  o->rowState = 0xFF;
  EXPECT_EQ(itfMesCmdWindowShowMessage(), 1);
  EXPECT_EQ(o->rowState, 0);
  // Opening: window type 4 with the frame panel; closing a window whose frame is gone is done.
  script(h, {});
  EXPECT_EQ(itfMesCmdWindowOpen(), 1);
  EXPECT_EQ(o->windowType, 4);
  EXPECT_NE(o->flags & 0x200000u, 0u);
  EXPECT_EQ(itfMesCmdWindowClose(), 1);
  o->flags |= 0x300;  // closing: waits without a second close
  EXPECT_EQ(itfMesCmdWindowClose(), 0);
  // Without a message handle every command is done at once.
  script(-1, {3, 1, 0});
  EXPECT_EQ(itfMesCmdWindowShowMessage(), 1);
  EXPECT_EQ(itfMesCmdWindowSetValue(), 1);
  EXPECT_EQ(itfMesCmdWindowClose(), 1);
}

}  // namespace
