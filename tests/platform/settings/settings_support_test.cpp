// The SUPPORT page against stand-ins for the crash report and the release check, the folder
// opener's addresses, and the start-up notices on standard error.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "platform/gl/build_id.h"
#include "platform/settings/settings_pages.h"
#include "settings_fixture.h"

namespace settings_test {
namespace {

using testing::HasSubstr;

// These are the row numbers of the ten-row page. With the release check off the page has seven
// rows and the CHECK FOR UPDATES switch sits at row 6, the number kUpdates has here, so the tests
// then use a literal 6.
enum { kLastRun, kSave, kInclude, kFolder, kOpenFolder, kDismiss, kUpdates, kReleasePage, kCheckNow, kCheck };

// Tests set fields of world, drive the menu through the jqcfg calls and read the rows back with
// row and help. Anything that must be known at start-up, such as a pending crash notice, has to be
// set before enter, because enter runs the start-up step itself.
class Support : public Screen {
 protected:
  // Starts the support state and enters the page.
  void enter() {
    qzsettings_init();
    jqcfg_begin();
    const int support = rootRow("SUPPORT");
    // A fatal assertion ends enter and not the test that called it, so the test goes on and may
    // report follow-up failures.
    ASSERT_GE(support, 0);
    // The answer 2 means that a page was entered; rows inside the page answer 1 or 0.
    ASSERT_EQ(jqcfg_activate(support, 0), 2);
    // Taking the sound here drops a cue left by entering, so a later jqcfg_take_sound sees the cue
    // of the row under test.
    jqcfg_take_sound();
  }
  // The page row of an identifier while the release check is enabled (all ten rows shown).
  std::string labels() {
    // A semicolon follows each label, the last one too, so one string comparison covers the
    // number, order and text of the rows.
    std::string all;
    for (int i = 0; i < jqcfg_count(); ++i) all += std::string(row(i).label) + ";";
    return all;
  }
  // An action puts its outcome where the row's help text was, so the status is read with the same
  // call as the help.
  std::string status(int n) { return help(n); }
};

TEST_F(Support, ThePageHasSevenRowsUntilTheReleaseCheckIsOn) {
  enter();
  EXPECT_EQ(labels(),
            "LAST RUN;SAVE CRASH REPORT;INCLUDE MY SAVES;REPORT FOLDER;OPEN REPORT FOLDER;DISMISS CRASH NOTICE;"
            "CHECK FOR UPDATES;");
  EXPECT_EQ(row(6).kind, kCfgToggle);
  EXPECT_EQ(row(6).state, 0);
  // The page is already open when the check comes on; labels calls jqcfg_count first, and that
  // picks up the three extra rows without entering again.
  world.status.enabled = 1;
  EXPECT_EQ(labels(),
            "LAST RUN;SAVE CRASH REPORT;INCLUDE MY SAVES;REPORT FOLDER;OPEN REPORT FOLDER;DISMISS CRASH NOTICE;"
            "UPDATES;OPEN RELEASE PAGE;CHECK FOR UPDATES NOW;CHECK FOR UPDATES;");
  EXPECT_EQ(row(kCheck).state, 1);
  const int kinds[] = {kCfgInfo, kCfgAction, kCfgToggle, kCfgInfo, kCfgAction,
                       kCfgAction, kCfgInfo, kCfgAction, kCfgAction, kCfgToggle};
  const char* const helps[] = {"A crash report goes with an issue.", "One zip of logs and settings. Nothing is sent.",
                               "Off by default. Adds your save files.", "The crash-reports folder.",
                               "Opens that folder.", "Hides the NEW mark.",
                               "Newest release on GitHub. NEW means newer.", "Opens the release page.",
                               "Asks GitHub now.", "One request a day. Off: no network."};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(row(i).kind, kinds[i]) << i;
    EXPECT_EQ(help(i), helps[i]) << i;
  }
  EXPECT_STREQ(row(kLastRun).value, "No crash");
  EXPECT_STREQ(row(kFolder).value, "Folder");
  // With no notice pending there is nothing to dismiss, and with no newer release there is no page
  // to open, so both actions are shown but disabled.
  EXPECT_EQ(row(kDismiss).flags & kCfgDisabled, kCfgDisabled);
  EXPECT_EQ(row(kReleasePage).flags & kCfgDisabled, kCfgDisabled);
  EXPECT_STREQ(row(kUpdates).value, "Not yet");
}

TEST_F(Support, TheUpdatesRowFollowsTheCheck) {
  world.status.enabled = 1;
  enter();
  struct Case {
    uint32_t state, running, failed;
    const char* value;
    int flags;
  };
  // A running check hides the result in the value: state 2 with running set still reads
  // "Checking". The flags column of that row holds kCfgNew, but the loop expects no mark while a
  // check runs.
  const Case cases[] = {
      {0, 1, 0, "Checking", 0},
      {2, 1, 0, "Checking", kCfgNew},
      {1, 0, 0, "Up to date", 0},
      {2, 0, 0, "v12.34.56-a-very-long-release-", kCfgNew},
      {0, 0, 1, "Failed", 0},
      {0, 0, 0, "Not yet", 0},
  };
  // This name has 31 characters and the row shows the first 30, so the final "t" is missing from
  // the expected value.
  snprintf(world.status.latest, sizeof world.status.latest, "v12.34.56-a-very-long-release-t");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    world.status.state = c.state;
    world.status.running = c.running;
    world.status.failed = c.failed;
    jqcfg_count();  // the page's count reads the status again
    const CfgRowView v = row(kUpdates);
    if (!c.running) EXPECT_STREQ(v.value, c.value);
    else EXPECT_STREQ(v.value, "Checking");
    EXPECT_EQ(v.flags & kCfgNew, c.running ? 0 : c.flags);
    EXPECT_EQ(row(kCheckNow).flags & kCfgDisabled, c.running ? kCfgDisabled : 0);
    // The release page depends on the state alone. In the second case a check is running while
    // state is 2, and the page can still be opened although CHECK FOR UPDATES NOW is disabled.
    EXPECT_EQ(row(kReleasePage).flags & kCfgDisabled, c.state == 2 ? 0 : kCfgDisabled);
  }
}

TEST_F(Support, SavingAReportAcknowledgesTheNoticeAndClearsTheMark) {
  // The notice is set before enter so that the start-up step prints its line while standard error
  // is captured.
  world.notice = 1;
  testing::internal::CaptureStderr();
  enter();
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("qzsupport: the last run ended unexpectedly; Config > SUPPORT saves a crash report for an "
                        "issue\n"));
  jqcfg_back();
  const int support = rootRow("SUPPORT");
  EXPECT_STREQ(row(support).value, "NEW");
  EXPECT_EQ(row(support).flags & kCfgNew, kCfgNew);
  jqcfg_activate(support, 0);
  EXPECT_STREQ(row(kLastRun).value, "Crashed");
  EXPECT_EQ(row(kDismiss).flags & kCfgDisabled, 0);

  // A direction of 1 or -1 must not start a report; 0 is the plain press that does.
  EXPECT_EQ(jqcfg_activate(kSave, 1), 0) << "left and right do nothing";
  EXPECT_EQ(jqcfg_activate(kSave, -1), 0);
  EXPECT_TRUE(world.requests.empty());
  world.create_path = dir.path() + "/crash-reports/vantrel-crash-\xc3\xa9t\x01.zip";
  testing::internal::CaptureStderr();
  EXPECT_EQ(jqcfg_activate(kSave, 0), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("qzsupport: crash report saved as vantrel-crash-??t?.zip in the crash-reports folder\n"));
  EXPECT_THAT(err, HasSubstr("qzpc settings: Report saved. Attach the zip to an issue.\n"));
  ASSERT_EQ(world.requests.size(), 1u);
  // A zero time and a zero log limit are passed on as they are; the page picks no values of its
  // own for them.
  EXPECT_EQ(world.requests[0].include_saves, 0);
  EXPECT_EQ(world.requests[0].time, 0);
  EXPECT_EQ(world.requests[0].log_limit, 0);
  EXPECT_STREQ(world.requests[0].build_id, qz_build_id());
  // The recorded text joins the mod, pack and save folders with "|". With no settings for them,
  // all three lie in the settings folder.
  EXPECT_EQ(world.request_texts[0], dir.path() + "/mods|" + dir.path() + "/packs|" + dir.path() + "/save");
  // Saving acknowledges the notice by itself, so the player need not dismiss it as well, and LAST
  // RUN turns to "No crash" at once.
  EXPECT_EQ(world.acks, 1);
  EXPECT_STREQ(row(kLastRun).value, "No crash");
  EXPECT_STREQ(row(kFolder).value, "Saved");
  jqcfg_back();
  EXPECT_STREQ(row(support).value, "") << "the NEW mark went with the notice";
  EXPECT_EQ(row(support).flags & kCfgNew, 0);
  // A known newer release keeps the mark.
  world.status.state = 2;
  // The root row's mark has two sources, the crash notice and a newer release. It goes away only
  // when neither holds.
  EXPECT_STREQ(row(support).value, "NEW");
}

TEST_F(Support, TheReportFollowsTheFolderSettingsAndTheSavesSwitch) {
  // Each folder comes from a different source here: the saves from the settings file, the mods
  // from the environment, and the packs from the default, since the empty variable is passed over.
  load(std::string(qzcfg_template()) + "[game]\nsave_dir = /elsewhere/saves\n");
  setenv("QZPC_MOD_DIR", "/env/mods", 1);
  setenv("QZPC_PACK_DIR", "", 1);  // empty counts as unset
  enter();
  EXPECT_EQ(jqcfg_activate(kInclude, 0), 1);
  EXPECT_EQ(row(kInclude).state, 1);
  EXPECT_EQ(status(kInclude), "Saves will be in the next report.");
  EXPECT_EQ(jqcfg_take_sound(), kCueChanged);
  jqcfg_activate(kSave, 0);
  ASSERT_EQ(world.requests.size(), 1u);
  EXPECT_EQ(world.requests[0].include_saves, 1);
  EXPECT_EQ(world.request_texts[0], "/env/mods|" + dir.path() + "/packs|/elsewhere/saves");
  // A second press switches back, which shows that the row toggles and that its status text
  // follows the new state.
  jqcfg_activate(kInclude, 0);
  EXPECT_EQ(status(kInclude), "Saves are not in reports.");
  EXPECT_EQ(row(kInclude).state, 0);
}

TEST_F(Support, AFailedReportKeepsAnEarlierSuccessAndShowsItsReason) {
  enter();
  world.create_result = -1;
  world.create_error = "cannot create the crash-reports folder";
  // A failed save still answers 1; the failure shows in the folder row and in the status text, not
  // in the return value.
  EXPECT_EQ(jqcfg_activate(kSave, 0), 1);
  EXPECT_STREQ(row(kFolder).value, "Not saved");
  EXPECT_EQ(status(kSave), "cannot create the crash-reports folder");
  // An empty reason would leave the status line blank, so a general sentence is shown in its
  // place.
  world.create_error = "";
  jqcfg_activate(kSave, 0);
  EXPECT_EQ(status(kSave), "Could not save the report.");
  world.create_result = 0;
  jqcfg_activate(kSave, 0);
  EXPECT_STREQ(row(kFolder).value, "Saved");
  world.create_result = -1;
  world.create_error = "cannot finish the report (is the disk full?)";
  jqcfg_activate(kSave, 0);
  // The two rows answer different questions: the folder row says whether a report exists from this
  // session, the save row how the last try went.
  EXPECT_STREQ(row(kFolder).value, "Saved") << "the earlier report is still there";
  EXPECT_EQ(status(kSave), "cannot finish the report (is the disk full?)");
  // Four saves were tried and one succeeded, hence one acknowledgement.
  EXPECT_EQ(world.acks, 1) << "only a saved report acknowledges";
}

TEST_F(Support, DismissingTheNoticeNeedsOneAndAWorkingAcknowledgement) {
  enter();
  EXPECT_EQ(jqcfg_activate(kDismiss, 0), 0) << "no notice pending";
  EXPECT_EQ(world.acks, 0);
  world.notice = 1;
  // The clock has not moved, so the notice would not be read again by a mere refresh; leaving and
  // entering the page reads it at once.
  jqcfg_back();
  jqcfg_activate(rootRow("SUPPORT"), 0);
  world.ack_result = -1;
  // When the acknowledgement fails the notice stays pending, so the row keeps "Crashed" and the
  // press can be repeated.
  EXPECT_EQ(jqcfg_activate(kDismiss, 0), 0);
  EXPECT_EQ(status(kDismiss), "Could not remember that. The mark stays.");
  EXPECT_STREQ(row(kLastRun).value, "Crashed");
  world.ack_result = 0;
  EXPECT_EQ(jqcfg_activate(kDismiss, 0), 1);
  EXPECT_EQ(status(kDismiss), "Crash notice dismissed.");
  EXPECT_STREQ(row(kLastRun).value, "No crash");
  EXPECT_EQ(row(kDismiss).flags & kCfgDisabled, kCfgDisabled);
  // A later unclean run makes it due again.
  world.notice = 1;
  // A full second must pass before the next refresh reads the notice again.
  world.ns += 1'000'000'000;
  jqcfg_count();
  EXPECT_STREQ(row(kLastRun).value, "Crashed");
}

TEST_F(Support, TheNoticeIsReadAgainAtMostOnceASecond) {
  enter();
  const int calls = world.pending_calls;
  // This is one nanosecond short of a second, so the count stays; the next step of 1 reaches
  // 1,000,000,000 and allows exactly one more read.
  world.ns += 999'999'999;
  jqcfg_count();
  EXPECT_EQ(world.pending_calls, calls);
  world.ns += 1;
  jqcfg_count();
  EXPECT_EQ(world.pending_calls, calls + 1);
  world.status.enabled = 1;
  EXPECT_EQ(jqcfg_count(), 10) << "the release status is read on every refresh";
}

// The path a file address names: its percent escapes undone.
std::string file_address_path(const std::string& address) {
  // The returned text cannot equal a path, and it shows the odd address in the failure message.
  if (address.rfind("file://", 0) != 0) return "(not a file address: " + address + ")";
  std::string path;
  for (size_t i = 7; i < address.size(); ++i) {
    // An escape needs two characters after the percent sign; one too near the end is copied as it
    // stands. std::stoi throws if the two are not hexadecimal digits.
    if (address[i] == '%' && i + 2 < address.size()) {
      path += static_cast<char>(std::stoi(address.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += address[i];
    }
  }
  return path;
}

TEST_F(Support, TheFolderOpensAsAFileAddress) {
  enter();
  EXPECT_EQ(jqcfg_activate(kOpenFolder, 0), 1);
  ASSERT_EQ(world.urls.size(), 1u);
  // The folder is in the test's temporary folder, whose name may hold any character.
  EXPECT_EQ(file_address_path(world.urls[0]), dir.path() + "/crash-reports") << world.urls[0];
  EXPECT_EQ(world.urls[0].find(' '), std::string::npos) << "a space is escaped: " << world.urls[0];
  struct stat st;
  EXPECT_EQ(stat((dir.path() + "/crash-reports").c_str(), &st), 0) << "created when missing";
  world.url_result = -1;
  jqcfg_activate(kOpenFolder, 0);
  EXPECT_EQ(status(kOpenFolder), "Could not open it. Look in the crash-reports folder beside vantrel.ini.");
  world.url_result = 0;
  world.folder_result = -1;
  jqcfg_activate(kOpenFolder, 0);
  // The first opening and the one that failed were both recorded. The third stopped at the folder
  // and never reached the opener.
  EXPECT_EQ(world.urls.size(), 2u) << "no folder, nothing opened";
  EXPECT_EQ(status(kOpenFolder), "Could not open it. Look in the crash-reports folder beside vantrel.ini.");
}

TEST_F(Support, FolderAddressesAreEncodedByteByByte) {
  struct Case {
    std::string path, address;
  };
  const Case cases[] = {
      {"/home/j\xc3\xb6rn/Spiel Daten", "file:///home/j%C3%B6rn/Spiel%20Daten"},
      {"C:\\Users\\a b", "file:///C:/Users/a%20b"},
      {"rel/x-y_z.~", "file:///rel/x-y_z.~"},
      {"/a#b?c%d", "file:///a%23b%3Fc%25d"},
  };
  for (const Case& c : cases) {
    world.urls.clear();
    EXPECT_EQ(defaultOpener(c.path.c_str(), 0), 0);
    ASSERT_EQ(world.urls.size(), 1u);
    EXPECT_EQ(world.urls[0], c.address);
  }
  // A long path is cut before the address would pass 2,600 bytes, never inside an escape.
  world.urls.clear();
  const std::string spaces(1000, ' ');
  defaultOpener(("/" + spaces).c_str(), 0);
  ASSERT_EQ(world.urls.size(), 1u);
  EXPECT_LE(world.urls[0].size(), 2599u);
  EXPECT_GE(world.urls[0].size(), 2597u);
  EXPECT_EQ((world.urls[0].size() - 8) % 3, 0u);
  world.url_result = -1;
  EXPECT_EQ(defaultOpener("/x", 0), -1);
}

TEST_F(Support, TheReleaseCheckControls) {
  world.status.enabled = 1;
  enter();
  // A disabled row refuses the press itself; it is not merely drawn differently.
  EXPECT_EQ(jqcfg_activate(kReleasePage, 0), 0) << "no newer release known";
  EXPECT_TRUE(world.urls.empty());
  world.status.state = 2;
  snprintf(world.status.latest, sizeof world.status.latest, "v9.0.0");
  snprintf(world.status.page, sizeof world.status.page, "https://example.invalid/Tolwen/Vantrel/releases/tag/v9.0.0");
  // The refresh makes the page take over the new state before the press.
  jqcfg_count();
  EXPECT_EQ(jqcfg_activate(kReleasePage, 0), 1);
  ASSERT_EQ(world.urls.size(), 1u);
  EXPECT_EQ(world.urls[0], world.status.page);
  world.url_result = -1;
  jqcfg_activate(kReleasePage, 0);
  EXPECT_EQ(status(kReleasePage), "Could not open the browser. See the project's releases page on GitHub.");

  EXPECT_EQ(jqcfg_activate(kCheckNow, 0), 1);
  EXPECT_EQ(status(kCheckNow), "Checking for a newer release.");
  world.check_now_result = -1;
  jqcfg_activate(kCheckNow, 0);
  EXPECT_EQ(status(kCheckNow), "Cannot check now.");
  // The refused check counts too, since the page did make the call.
  EXPECT_EQ(world.check_nows, 2);

  world.set_enabled_result = -1;
  // When the setting cannot be saved the switch stays on and the page keeps its ten rows, so the
  // message is still found at kCheck.
  EXPECT_EQ(jqcfg_activate(kCheck, 0), 0);
  EXPECT_EQ(status(kCheck), "Could not save the setting.");
  world.set_enabled_result = 0;
  EXPECT_EQ(jqcfg_activate(kCheck, 0), 1);
  EXPECT_EQ(world.status.enabled, 0u);
  EXPECT_EQ(jqcfg_take_sound(), kCueChanged);
  EXPECT_EQ(jqcfg_count(), 7);
  // Switching off shrinks the page from ten rows to seven and moves the switch from row 9 to row
  // 6. Its message moves with it, and moves back when the switch is turned on again.
  EXPECT_EQ(status(6), "Update check off. The game will not connect.");
  EXPECT_EQ(jqcfg_activate(6, 0), 1);
  EXPECT_EQ(world.status.enabled, 1u);
  EXPECT_EQ(world.check_nows, 3) << "switching on checks at once";
  EXPECT_EQ(status(kCheck), "Update check on.");
  EXPECT_EQ(jqcfg_activate(kLastRun, 0), 0);
  EXPECT_EQ(jqcfg_activate(kUpdates, 0), 0);
  // Row 10 is one past the last row and must be refused like an information row.
  EXPECT_EQ(jqcfg_activate(10, 0), 0);
}

TEST_F(Support, StartUpPrintsTheNoticesAndStartsTheCheckOnlyOnAPlayerRun) {
  // A settings test that is no player run: the page exists, the check does not start.
  world.status.state = 2;
  snprintf(world.status.latest, sizeof world.status.latest, "v2.0.0");
  snprintf(world.status.page, sizeof world.status.page, "https://example.invalid/tag/v2.0.0");
  testing::internal::CaptureStderr();
  qzsettings_init();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzsupport: v2.0.0 is available: https://example.invalid/tag/v2.0.0\n");
  // The known release is announced although no check was started: printing a notice and starting
  // the check are separate decisions.
  EXPECT_TRUE(world.inits.empty());
  EXPECT_GE(rootRow("SUPPORT"), 0);
  qzsettings_init();
  EXPECT_GE(rootRow("SUPPORT"), 0) << "once";

  // A player run (the settings folder from TARVIX_DATA) starts the check with the folder.
  qz_settings_reset();
  // The store and both variables are cleared so that the settings folder is found through
  // TARVIX_DATA, as on a player run.
  qzcfg_clear();
  unsetenv("QZPC_CONFIG");
  unsetenv("QZPC_SETTINGS_TEST");
  dir.mkdirs("data");
  dir.write("data/vantrel.ini", qzcfg_template());
  setenv("TARVIX_DATA", (dir.path() + "/data").c_str(), 1);
  // With no newer release the crash line must be the whole output, which the exact comparison
  // below checks.
  world.status.state = 0;
  world.notice = 1;
  testing::internal::CaptureStderr();
  qzsettings_init();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzsupport: the last run ended unexpectedly; Config > SUPPORT saves a crash report for an issue\n");
  ASSERT_EQ(world.inits.size(), 1u);
  // The build version may be null, and the recorded text then ends after the "|".
  const char* version = qz_build_version();
  EXPECT_EQ(world.inits[0], dir.path() + "/data|" + (version ? version : ""));

  // Neither: nothing happens.
  qz_settings_reset();
  world.inits.clear();
  // The hidden window turns this into a testing run even though TARVIX_DATA is still set, so there
  // is neither a check nor a SUPPORT row.
  setenv("QZPC_HIDDEN_WINDOW", "1", 1);
  qzsettings_init();
  EXPECT_TRUE(world.inits.empty());
  EXPECT_EQ(rootRow("SUPPORT"), -1);
}

}  // namespace
}  // namespace settings_test
