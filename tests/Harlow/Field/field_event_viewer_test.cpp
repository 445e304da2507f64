// The field root in event mode over the real scene file reader and event viewer: the reader's
// cut record names the field, the root creates the viewer on the reader, the viewer plays the
// event to its end frame and ends, and the root reads the viewer's key-free words to build the
// party at the key-free start or to end. The node tree loader and the frame evaluation are
// stand-ins (not built yet); the evaluation acts as a key-free key would at frame 4.
#include <cstring>
#include <map>
#include <string>

#include "field_fixture.h"

#include "Event/evt_pm_file.h"
#include "Event/evt_scene_load.h"
#include "Event/evt_viewer.h"
#include "Kernel/h_cdvd.h"
#include "pm_scene_builder.h"
#include "pm_scene_disc.h"

namespace {

using namespace field_test;

int32_t sKeyFree = 0;  // 1: the event's frame 4 is a key-free key with start position 3

int32_t load_nodes(EvtSceneSource* source, EvtWork* work) {
  EvtPMCutRecord cut;
  std::memcpy(&cut, qz_g2h(source->cutRecord), sizeof cut);
  work->totalFrames = cut.totalFrames;
  work->startFrame = work->currentFrame = cut.startFrame;
  work->endFrame = cut.endFrame;
  work->lastFrame = -1;
  return 1;
}
void evaluate(int32_t, EvtWork* work) {
  if (sKeyFree && work->currentFrame == 4) {
    gEvtKeyfreeFlag = 1;
    gEvtKeyfreeStartPos = 3;
  }
}

class FieldEventViewer : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    savedReader_ = evt_pm_reader_calls();
    evt_pm_reader_calls() = pm_scene::disc_reader_calls();
    savedViewer_ = evt_viewer_calls();
    evt_viewer_calls() = {load_nodes, evaluate, [](KwlnTask*) {}, [](EvtWork*) {}};
    calls_ = recording_calls();
    calls_.event = fld_default_calls().event;
    Q_Field_UseCalls(&calls_);
    pm_scene::Cut cut;
    cut.end = 6;
    cut.total = 8;
    cut.fieldMajor = 12;
    cut.fieldMinor = 4;
    pm_scene::disc_files().clear();
    pm_scene::disc_files()["event/E700/E700_002.PM1"] = pm_scene::file(1, {});
    pm_scene::disc_files()["event/E700/E700_002.PM2"] = pm_scene::file(2, {pm_scene::cut_table(cut)});
    pm_scene::disc_files()["event/E700/E700_002.PM3"] = pm_scene::file(3, {});
  }
  void TearDown() override {
    evt_viewer_calls() = savedViewer_;
    evt_pm_reader_calls() = savedReader_;
    FieldTest::TearDown();
  }
  FldCalls calls_{};

 private:
  EvtPMReaderCalls savedReader_{};
  EvtViewerCalls savedViewer_{};
};

TEST_F(FieldEventViewer, TheRootPlaysTheEventInTheViewerAndGoesOnByItsKeyFreeWords) {
  struct Case {
    const char* what;
    int32_t keyFree;
    uint32_t after;  // the root's state once the viewer has gone
  } cases[] = {{"key-free start", 1, kFldRootEventParty}, {"no key-free start", 0, kFldRootEnd}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    Q_Fldrc_DestroyArchives();
    sKeyFree = c.keyFree;
    KwlnTask* root = Q_Field_CreateRootTask(nullptr, 9, 1, 0, 0, 0, 0, 0, 0, 0, 700, 2, 3, 0);
    ASSERT_NE(root, nullptr);
    testing::internal::CaptureStdout();
    // The reader loads the three files; the root takes the field from the cut record.
    for (int i = 0; i < 20 && !pac(); ++i) kwlnTaskMain();
    ASSERT_NE(pac(), nullptr);
    EXPECT_STREQ(pac()->name, "VOL:\\FIELD\\PACK\\F012_004.PAC");
    ASSERT_TRUE(load_request_by_hand(pac(), field_archive({{"x.bin", "x"}})));
    for (int i = 0; i < 40 && work(root)->state != kFldRootEventPlay; ++i) kwlnTaskMain();
    ASSERT_EQ(work(root)->state, kFldRootEventPlay);
    KwlnTask* viewer = task_at(work(root)->eventViewerTask);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->parent, qz_h2g(root));
    const EvtWork* w = static_cast<EvtWork*>(kwlnTaskGetWorkData(viewer));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->readerTask, work(root)->eventReaderTask);
    for (int i = 0; i < 60 && work(root)->state == kFldRootEventPlay; ++i) kwlnTaskMain();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("(zikki playmode process1)majorno = 700 minarno = 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("evt Shutdown\n"), std::string::npos) << out;
    EXPECT_EQ(work(root)->eventViewerTask, 0u);  // the root saw the viewer gone
    EXPECT_EQ(work(root)->state, c.after);
    EXPECT_EQ(called("create_pc_units 3"), c.keyFree == 1);
    kwlnTaskDestroyWithHierarchy(root);
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
  }
}

}  // namespace
