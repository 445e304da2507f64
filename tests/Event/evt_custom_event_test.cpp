// The custom events' shared services: the pack units' npc model numbers and their release, the
// attach and pack model lists from a planted file 1's model directory, attaching and detaching
// by slot, and the start of a kind from a key as a child of the viewer task.
#include "Event/evt_custom_event.h"

#include <cstring>
#include <string>
#include <vector>

#include "Event/evt_card_effect.h"
#include "Event/evt_scene_load.h"
#include "Event/evt_viewer.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_model.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Scene/mt_scene.h"
#include "event_fixture.h"
#include "platform/runtime/update_rate.h"
#include "pm_scene_builder.h"

namespace {

using event_test::EventTest;

// The file image and the model lie 0x30000 bytes apart in guest memory, so a planted file must
// stay below that size or it would run into the model. The expected data addresses in the tests
// are kFile1 plus the entry's offset.
constexpr GuestAddress kFile1 = 0x1F50000, kModel = 0x1F80000;

TEST_F(EventTest, TheDebugSwitchAnswersByItsGuestEntryToo) {
  // Looks the function up by its guest address, the one in its name, so that both the direct call
  // and the call through the address are seen to read the same switch.
  const auto guest_switch = qz_fn_call_target<int32_t()>(0x39E6F0, qz_fn_sig_parse("i"));
  EXPECT_EQ(FUN_0039e6f0(), 0);  // nothing sets it
  EXPECT_EQ(guest_switch(), 0);
  // The switch is a global that outlives the test, so the destructor puts it back to 0 however the
  // test body is left.
  struct Restore {
    ~Restore() { gEvtDebugSwitch = 0; }
  } restore;
  gEvtDebugSwitch = 1;
  EXPECT_EQ(FUN_0039e6f0(), 1);
  EXPECT_EQ(guest_switch(), 1);
}

TEST_F(EventTest, ReleasingTheCustomEventResourcesDeletesThePackUnitsNpcModelsOnly) {
  with_resource_manager();
  const std::vector<uint32_t> packUnits = {910, 911, 913, 917};  // 912 and 914 to 916 do not exist
  // Creation is asserted first, because a null answer after the release would prove nothing for a
  // unit that never existed.
  for (uint32_t index : packUnits) ASSERT_NE(make_res(3, index), nullptr);
  // 909 and 918 sit just outside 910 to 917, so a release loop that runs one too far at either end
  // is caught.
  ASSERT_NE(make_res(3, 909), nullptr);
  ASSERT_NE(make_res(3, 918), nullptr);
  ASSERT_NE(make_res(1, 910), nullptr);  // a character model of the same index
  evtCustomEventReleaseRes();
  // A resource id carries the type above bit 10 and the index below it: type 3 with index 910 is
  // 3072 + 910 = 3982, while the character model of the same index is 1024 + 910 = 1934.
  for (uint32_t index : packUnits) EXPECT_EQ(MT_Scene_GetRes((3u << 10) | index), nullptr) << index;
  EXPECT_NE(MT_Scene_GetRes((3u << 10) | 909), nullptr);
  EXPECT_NE(MT_Scene_GetRes((3u << 10) | 918), nullptr);
  EXPECT_NE(MT_Scene_GetRes((1u << 10) | 910), nullptr);
  // Checks both ends of the unit numbers: the index is 910 plus the unit, so 0 gives 910 and 7
  // gives 917.
  EXPECT_EQ(evtCustomEventResId(0), 910);
  EXPECT_EQ(evtCustomEventResId(7), 917);
  evtCustomEventReleaseRes();  // nothing left to delete
}

// ---- The model lists ----

struct DirEntry {
  // One model of the directory: its offset from the start of file 1, its length in bytes, and its
  // use, where 1 puts it in the attach list, 2 in the pack list, and another value such as 3 in
  // neither.
  uint32_t offset, size, use;
};

// Plants a file 1 in guest memory and runs the two list loaders over it. The source stays bound
// after load(), since the lists hold addresses inside the planted file, and it is released at
// teardown.
class ModelLists : public EventTest {
 protected:
  void TearDown() override {
    // The pointer is null when a test never loaded or has released the source itself, so a source
    // is not released twice.
    if (source_) evtSceneSourceRelease(source_, nullptr);
    EventTest::TearDown();
  }
  // Binds a file 1 whose model directory holds the entries and loads both lists; what was printed.
  std::string load(const std::vector<DirEntry>& entries) {
    // Each directory record is 32 bytes, with the three words at bytes 16 to 27 and the rest zero.
    // The words of entry 1 therefore start at 32 + 16 = 48.
    std::vector<uint8_t> dir(32 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      const uint32_t words[3] = {entries[i].offset, entries[i].size, entries[i].use};
      std::memcpy(&dir[32 * i + 16], words, sizeof words);
    }
    const auto f1 = pm_scene::file(1, {{3, 32, static_cast<uint32_t>(entries.size()), dir}});
    size_ = static_cast<uint32_t>(f1.size());
    std::memcpy(qz_g2h(kFile1), f1.data(), f1.size());
    // Overwrites source_ without releasing the former one, so a test that loads twice must release
    // and null it in between.
    source_ = evtSceneSourceCreate();
    uint32_t window[8] = {};
    EXPECT_EQ(evtSceneSourceBind(window, source_, qz_g2h(kFile1), nullptr, nullptr, size_, 0, 0), source_);
    // The loaders are given only the event work, so the bound source has to be stored there before
    // they are called.
    work_->sceneSource = qz_h2g(source_);
    // Capturing starts after the binding, so that the tests see just what the two loaders print.
    // Both captures must be ended again below, as the test library allows one at a time for each
    // stream.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    evtCustomEventLoadAttachModelList(work_);
    evtCustomEventLoadPackModelList(work_);
    err_ = testing::internal::GetCapturedStderr();
    return testing::internal::GetCapturedStdout();
  }
  EvtSceneSource* source_ = nullptr;
  uint32_t size_ = 0;
  std::string err_;
};

// Attach ids count from 30000 and pack ids from 31000, each by its place in its own list. Here
// entry 0 becomes 31000, entries 1 and 2 become 30000 and 30001, entry 3 is passed over, and entry
// 4 becomes 31001.
TEST_F(ModelLists, EntriesGoToTheirListInTableOrderWithIdsByListPosition) {
  // Pack, attach, attach, a kind of neither, pack: ids follow each list's own order.
  const std::string out = load({{40, 8, 2}, {48, 4, 1}, {52, 12, 1}, {64, 4, 3}, {68, 6, 2}});
  EXPECT_NE(out.find("regist ATTACH MODEL no =2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("PACK MODEL No =2\n"), std::string::npos) << out;
  ASSERT_EQ(work_->attachCount, 2);
  EXPECT_EQ(work_->attachModels[0].data, kFile1 + 48);
  EXPECT_EQ(work_->attachModels[0].size, 4u);
  EXPECT_EQ(work_->attachModels[0].id, 30000);
  EXPECT_EQ(work_->attachModels[1].data, kFile1 + 52);
  EXPECT_EQ(work_->attachModels[1].id, 30001);
  uint32_t size = 0;
  int32_t id = 0;
  EXPECT_EQ(evtCustomEventGetPackModel(work_, 0, &size, &id), kFile1 + 40);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(id, 31000);
  EXPECT_EQ(evtCustomEventGetPackModel(work_, 1, &size, &id), kFile1 + 68);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(id, 31001);
  // A position of the list not filled answers no model.
  EXPECT_EQ(evtCustomEventGetPackModel(work_, 2, &size, &id), 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(err_.empty()) << err_;
}

TEST_F(ModelLists, ListsKeepTenAttachAndFivePackModels) {
  std::vector<DirEntry> entries;
  // Offsets double as markers of which entry was kept: of attach offsets 0 to 11 the first ten
  // stay, so slot 9 holds offset 9, and of pack offsets 20 to 26 the first five stay, so slot 4
  // holds offset 24.
  for (uint32_t i = 0; i < 12; ++i) entries.push_back({i, 1, 1});
  for (uint32_t i = 0; i < 7; ++i) entries.push_back({20 + i, 1, 2});
  load(entries);
  EXPECT_EQ(work_->attachCount, 10);
  EXPECT_EQ(work_->attachModels[9].data, kFile1 + 9);
  EXPECT_EQ(work_->attachModels[9].id, 30009);
  EXPECT_EQ(work_->packCount, 5);
  EXPECT_EQ(work_->packModels[4].data, kFile1 + 24);
  EXPECT_EQ(work_->packModels[4].id, 31004);
}

TEST_F(ModelLists, PackModelNumbersOutsideTheListAnswerNothingAndWriteNothing) {
  load({{40, 8, 2}});
  // 5 is the first number past the five pack positions. Unlike an unfilled position inside the
  // list, which sets size and id to 0, these numbers must leave the caller's 77 in both.
  for (int32_t n : {5, 6, -1}) {
    uint32_t size = 77;
    int32_t id = 77;
    EXPECT_EQ(evtCustomEventGetPackModel(work_, n, &size, &id), 0u) << n;
    EXPECT_EQ(size, 77u) << n;
    EXPECT_EQ(id, 77) << n;
  }
}

TEST_F(ModelLists, DataReachingPastFileOneIsRefusedWithOneLine) {
  const uint32_t huge = 0xFFFFFFF0u;
  // The first entry starts beyond the small file. The other two refused ones wrap in 32 bits: 40 +
  // 0xFFFFFFF0 gives 24 and 0xFFFFFFF0 + 0x20 gives 16, so a check on the plain 32-bit sum would
  // take them as inside the file.
  load({{0x10000, 4, 1}, {40, huge, 1}, {48, 4, 1}, {huge, 0x20, 2}});
  ASSERT_EQ(work_->attachCount, 1);
  EXPECT_EQ(work_->attachModels[0].data, kFile1 + 48);
  EXPECT_EQ(work_->attachModels[0].id, 30000);  // the refused entries take no id
  EXPECT_EQ(work_->packCount, 0);
  // Each refused entry must print exactly one line, and three of the four are refused.
  size_t lines = 0;
  for (char c : err_) lines += c == '\n';
  EXPECT_EQ(lines, 3u) << err_;
  EXPECT_NE(err_.find("model directory entry 0 refused"), std::string::npos) << err_;
}

TEST_F(ModelLists, AReloadClearsTheListsOfTheEventBefore) {
  load({{40, 8, 1}, {44, 8, 2}});
  evtSceneSourceRelease(source_, nullptr);
  source_ = nullptr;
  // An empty directory adds nothing, so whatever the lists still held would have to come from the
  // first load into the same event work.
  load({});
  EXPECT_EQ(work_->attachCount, 0);
  EXPECT_EQ(work_->attachModels[0].data, 0u);
  uint32_t size = 5;
  int32_t id = 5;
  EXPECT_EQ(evtCustomEventGetPackModel(work_, 0, &size, &id), 0u);
}

// ---- Attaching by slot ----

std::vector<int32_t> gHelpersAsked;

// Adds an empty model and replaces the helper lookup in the shared model call table, so the tests
// can tell whether an attach got as far as asking for a helper and for which one.
class Attaching : public ModelLists {
 protected:
  void SetUp() override {
    ModelLists::SetUp();
    // The table is shared by the whole test program, so it is copied before the change and
    // restored in TearDown; otherwise later tests would get the replaced lookup.
    saved_ = mdl_calls();
    gHelpersAsked.clear();
    // The lambda captures nothing and records into a namespace-level vector, which is why SetUp
    // clears that vector for each test.
    mdl_calls().helper_frame = [](GuestAddress, const char*, int32_t helper) -> GuestAddress {
      gHelpersAsked.push_back(helper);
      return 0;  // the model has no helper of that id
    };
    std::memset(qz_g2h(kModel), 0, sizeof(MdlModel));
    model_ = qz_guest_ptr<MdlModel>(kModel);
  }
  void TearDown() override {
    mdl_calls() = saved_;
    ModelLists::TearDown();
  }
  MdlModel* model_ = nullptr;
  MdlCalls saved_{};
};

TEST_F(Attaching, SlotsEntriesAndModelsOutsideTheirRangesAreRefusedUntouched) {
  load({{40, 8, 1}, {48, 8, 1}});
  constexpr GuestAddress kMarker = 0x1F90000;  // a slot's attachment that must stay as it is
  for (auto& slot : model_->attach) slot.model = kMarker;
  struct Case {
    int32_t slot, entry;
  };
  // With two entries loaded, slots 0 to 2 and entries 0 and 1 are valid. Each case breaks one of
  // the two: slots -1, 3 and 4, or entries -1, 2 and 10, the last being past the end of the
  // ten-place list itself.
  for (const Case c : {Case{-1, 0}, Case{3, 0}, Case{4, 0}, Case{0, -1}, Case{0, 2}, Case{2, 10}}) {
    EXPECT_EQ(evtCustomEventAttachModel(work_, model_, c.slot, c.entry, 4), 0) << c.slot << " " << c.entry;
    // Detaching is tried with bad slots only: a case whose slot is valid uses 99 instead, because
    // detaching a real slot would touch the marker that must survive.
    evtCustomEventDetachModel(model_, c.slot < 0 || c.slot > 2 ? c.slot : 99);
  }
  EXPECT_EQ(evtCustomEventAttachModel(work_, nullptr, 0, 0, 4), 0);
  evtCustomEventDetachModel(nullptr, 0);
  evtCustomEventDetachAllModels(nullptr);
  for (const auto& slot : model_->attach) EXPECT_EQ(slot.model, kMarker);
  // The refusals must come before the helper lookup, not as a result of it.
  EXPECT_TRUE(gHelpersAsked.empty());
}

TEST_F(Attaching, AModelWithoutTheHelperAnswersNoAttachmentAndLeavesTheSlotEmpty) {
  load({{40, 8, 1}});
  EXPECT_EQ(evtCustomEventAttachModel(work_, model_, 1, 0, 12), 0);
  // Helper number 12 reaches the lookup unchanged and is asked for once, so the 0 answered above
  // comes from the missing helper and not from a range check.
  EXPECT_EQ(gHelpersAsked, (std::vector<int32_t>{12}));
  for (const auto& slot : model_->attach) EXPECT_EQ(slot.model, 0u);
  evtCustomEventDetachAllModels(model_);  // empty slots: nothing to remove
  for (const auto& slot : model_->attach) EXPECT_EQ(slot.flags, 0);
}

// ---- Starting a kind from a key ----

class Starting : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    // The heap has to be ready before the first task is created, as the task records come from it.
    H_Malloc_Init(qz_g2h(0x1800000), 640 * 1024);  // the game heap of the task records
    qz_dt_ticks = 1;
    viewer_ = kwlnTaskCreate(nullptr, "(ZikkiPlayMode)EventViewer", 16, nullptr, nullptr, work_);
    ASSERT_NE(viewer_, nullptr);
    // The started kinds become children of the task stored here, which the tests compare with each
    // task's parent.
    work_->viewerTask = qz_h2g(viewer_);
    work_->flags = kEvtPlayMode;
  }
  // Builds a key with the kind in body byte 8 and a 16-bit value at bytes 12 and 13. What the
  // value means depends on the kind: the phone call takes it as its resource, while the card
  // effect test writes its own fields from byte 12 on.
  EvtChild* key(int32_t kind, uint16_t value = 0) {
    auto* k = static_cast<EvtChild*>(evtAllocPooled(sizeof(EvtChild), kEvtPoolChild));
    k->body[8] = static_cast<uint8_t>(kind);
    std::memcpy(k->body + 12, &value, sizeof value);
    return k;
  }
  KwlnTask* custom() const { return work_->customTask ? qz_guest_ptr<KwlnTask>(work_->customTask) : nullptr; }
  // Runs the kernel until the task is gone, but at most five passes, so a task that never ends
  // fails the check that follows instead of hanging the test.
  static void passes_while_alive(KwlnTask* t) {
    for (int i = 0; i < 5 && kwlnTaskExists(t); ++i) kwlnTaskMain();
  }
  KwlnTask* viewer_ = nullptr;
};

TEST_F(Starting, EachKindRunsAsItsNamedTaskUnderTheViewerWithTheEventAndTheKey) {
  struct Case {
    int32_t kind;
    const char* name;
    uint32_t priority;
    int32_t bytes;
  };
  // Kind 4 is left out because its work does not come from the event pool; it has its own test
  // below. The last column is the size of the work block that the start must take from the pool.
  const Case cases[] = {
      {0, "CustomEvent HiruSasoi", 16, 156},       {1, "CustomEvent Basho2Sasoi", 16, 60},
      {2, "CustomEvent ParamUD", 16, 92},          {3, "CustomEvent HolyHogo", 16, 56},
      {5, "CustomEvent UwakiHakkaku", 16, 108},    {6, "CustomEvent Morau Present", 16, 68},
      {7, "CustomEvent Ageru Present", 16, 108},   {8, "CustomEvent Hiduke Message", 16, 56},
      {9, "CustomEvent Card Effect", 16, 16},      {10, "CustomEvent GameOver", 6336, 64},
      {11, "CustomEvent HaveSbnu", 16, 56},        {12, "LvupMes HaveSbnu", 16, 52},
      {13, "CustomEvent Sbnukoe", 16, 68},
  };
  for (const Case& c : cases) {
    // The start adds the running flag, so the flags are set back for each kind to show that it is
    // added anew.
    work_->flags = kEvtPlayMode;
    // Measured as a difference because kind 6 keeps its 68 bytes: no kernel pass runs in this
    // loop, so they are still counted when kind 7 starts, and only its own 108 are added.
    const int32_t before = gEvtPoolBytes[kEvtPoolCustom];
    EvtChild* k = key(c.kind);
    EXPECT_EQ(evtCustomEventStart(work_, k), 1);
    KwlnTask* t = custom();
    ASSERT_NE(t, nullptr) << c.kind;
    // For example "CustomEvent Morau Present" has 25 characters and is kept as "CustomEvent Morau
    // Prese".
    EXPECT_EQ(std::string(t->name), std::string(c.name).substr(0, 23));  // the kernel keeps 23 characters
    EXPECT_EQ(t->priority, c.priority) << c.name;
    EXPECT_EQ(t->parent, qz_h2g(viewer_)) << c.name;
    EXPECT_EQ(gEvtPoolBytes[kEvtPoolCustom] - before, c.bytes) << c.name;
    // The works of these kinds share their first three words: a zero, the guest address of the
    // event work, and that of the key.
    const auto* head = static_cast<const uint32_t*>(kwlnTaskGetWorkData(t));
    EXPECT_EQ(head[0], 0u) << c.name;
    EXPECT_EQ(head[1], qz_h2g(work_)) << c.name;
    EXPECT_EQ(head[2], qz_h2g(k)) << c.name;
    EXPECT_EQ(work_->flags, kEvtPlayMode | kEvtCustomRunning) << c.name;
    if (c.kind != 6) {  // the pending kinds' destroy functions are not run here
      // The destroy function is cleared before the work is freed by hand, so that ending this task
      // at the next start cannot run it on a freed block.
      t->destroy = 0;
      evtFreePooled(kwlnTaskGetWorkData(t), kEvtPoolCustom, c.bytes);
    }
  }
}

TEST_F(Starting, ThePhoneCallTakesItsResourceFromTheKeyInAnEngineBlock) {
  const int32_t before = gEvtPoolBytes[kEvtPoolCustom];
  EXPECT_EQ(evtCustomEventStart(work_, key(4, 0xC05)), 1);
  KwlnTask* t = custom();
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "HanDenwa");
  EXPECT_EQ(t->priority, 16u);
  EXPECT_EQ(t->parent, qz_h2g(viewer_));
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolCustom], before);  // not from the event pool
  const auto* w = static_cast<const uint8_t*>(kwlnTaskGetWorkData(t));
  uint16_t resource = 0;
  std::memcpy(&resource, w + 4, sizeof resource);
  EXPECT_EQ(resource, 0xC05);
  // The OR is zero only if all four bytes before the resource are zero.
  EXPECT_EQ(w[0] | w[1] | w[2] | w[3], 0);
  t->destroy = 0;  // the call itself is not run here (its own tests run it)
}

TEST_F(Starting, StartingAnotherEndsTheRunningOneFirst) {
  EXPECT_EQ(evtCustomEventStart(work_, key(6)), 1);
  KwlnTask* first = custom();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(evtCustomEventStart(work_, key(6)), 1);
  KwlnTask* second = custom();
  // The first task has only been marked to end and still holds its record, so the second must get
  // another one.
  EXPECT_NE(second, first);
  passes_while_alive(first);  // the kernel takes an ended task away after its destroy delay
  EXPECT_FALSE(kwlnTaskExists(first));
  // The second task runs in the same passes and a kind 6 ends on its third frame, so this also
  // shows that the first was gone before three passes had run.
  ASSERT_TRUE(kwlnTaskExists(second));
  // 68 is one work block of kind 6; 136 would mean that the first was never given back.
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolCustom], 68);  // the first one's work went back
}

TEST_F(Starting, AKindAbove13CreatesNothingButStillMarksTheEventWaiting) {
  EXPECT_EQ(evtCustomEventStart(work_, key(6)), 1);
  KwlnTask* running = custom();
  // 14 is the first number past the last kind. The running task is ended all the same, customTask
  // becomes 0, one assert is raised, and the running flag is set with no task behind it.
  EXPECT_EQ(evtCustomEventStart(work_, key(14)), 1);
  passes_while_alive(running);
  EXPECT_FALSE(kwlnTaskExists(running));
  EXPECT_EQ(work_->customTask, 0u);
  EXPECT_EQ(work_->flags & kEvtCustomRunning, kEvtCustomRunning);
  EXPECT_EQ(event_test::seen().asserts.size(), 1u);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolCustom], 0);
}

TEST_F(Starting, ReceivingAPresentEndsOnItsThirdFrameAndClearsTheInvitationOnlyInStandAloneRuns) {
  for (const uint32_t flags : {kEvtPlayMode, 0u}) {
    // Set again in each round, since the round with flags 0 ends with it cleared and the play mode
    // round must leave it at 1.
    datSetFlag(2435, 1);
    work_->flags = flags;
    evtCustomEventStart(work_, key(6));
    KwlnTask* t = custom();
    int frames = 0;
    // Counts the passes until the task is gone; the limit of five keeps an endless task from
    // hanging, and would show as 5 instead of 3.
    for (; frames < 5 && kwlnTaskExists(t); ++frames) kwlnTaskMain();
    EXPECT_EQ(frames, 3) << flags;  // states 0, 5, then the end
    EXPECT_EQ(datGetFlag(2435), flags ? 1 : 0) << flags;
    EXPECT_EQ(gEvtPoolBytes[kEvtPoolCustom], 0) << flags;
  }
}

TEST_F(Starting, TheCardEffectKindShowsTheCardOfTheActiveOrTheKeysLinkAndEndsAfterIt) {
  struct Case {
    int8_t card, keyLink;
    uint32_t flags;
    int32_t link;  // of the card effect; -1: none is started
  };
  // Differs from every key link below, so the link found in the card effect tells where it came
  // from.
  datSetActiveSocialLink(5);
  // Cards 1 and 3 take the active link 5 and ignore the key's 9, while cards 0 and 4 take the
  // key's link. A key link of -1 starts no card effect in play mode and raises an assert, but with
  // flags 0 it falls back to link 0.
  for (const Case c : {Case{1, 9, kEvtPlayMode, 5}, Case{3, 9, kEvtPlayMode, 5}, Case{0, 9, kEvtPlayMode, 9},
                       Case{4, 7, kEvtPlayMode, 7}, Case{4, -1, kEvtPlayMode, -1}, Case{4, -1, 0, 0}}) {
    // The asserts are counted per case, so those of the case before must not remain.
    event_test::seen().asserts.clear();
    work_->flags = c.flags;
    EvtChild* k = key(9);
    k->body[12] = static_cast<uint8_t>(c.card);
    const uint16_t resource = 0x405;
    std::memcpy(k->body + 14, &resource, sizeof resource);
    // A link of -1 is stored as the byte 0xFF.
    k->body[16] = static_cast<uint8_t>(c.keyLink);
    evtCustomEventStart(work_, k);
    KwlnTask* t = custom();
    // One pass lets the kind create its card effect; before that there is no child to look at.
    kwlnTaskMain();
    const auto* w = static_cast<const uint32_t*>(kwlnTaskGetWorkData(t));
    if (c.link < 0) {
      passes_while_alive(t);
      EXPECT_FALSE(kwlnTaskExists(t));
      EXPECT_EQ(event_test::seen().asserts.size(), 1u);
      continue;
    }
    // The fourth word, right after the three shared ones, holds the guest address of the card
    // effect task. It is read only in the cases that start one.
    KwlnTask* card = qz_guest_ptr<KwlnTask>(w[3]);
    ASSERT_TRUE(kwlnTaskExists(card)) << int(c.card);
    EXPECT_EQ(card->parent, qz_h2g(t));
    const auto* cw = static_cast<const CardEffectWork*>(kwlnTaskGetWorkData(card));
    EXPECT_EQ(cw->link, c.link) << int(c.card);
    EXPECT_EQ(cw->kind, static_cast<uint32_t>(c.card));
    EXPECT_EQ(cw->protagonist, resource);
    card->update = 0;  // the card effect itself has its own tests; here it only has to end
    // The parent waits for its card effect, so ending the child here is what lets the passes below
    // finish the parent.
    kwlnTaskDestroyWithHierarchy(card);
    passes_while_alive(t);
    EXPECT_FALSE(kwlnTaskExists(t)) << int(c.card);
    EXPECT_TRUE(event_test::seen().asserts.empty());
    EXPECT_EQ(gEvtPoolBytes[kEvtPoolCustom], 0);
  }
}

}  // namespace
