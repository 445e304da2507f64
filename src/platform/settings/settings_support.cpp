// The SUPPORT page (crash report, the crash notice, the release check) and the
// settings-and-support start-up with its notices on standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/diag/diag.h"
#include "platform/gl/build_id.h"
#include "platform/os/files.h"
#include "platform/settings/settings.h"
#include "platform/settings/settings_pages.h"

namespace {

// Compared with a strict "greater than", so a cached notice is reread once a full second
// (1,000,000,000 ns) has passed.
constexpr uint64_t kRefreshNs = 999999999;
// Bound on the file address built in defaultOpener, counting a terminating null: at most 2,599
// characters are kept.
constexpr size_t kAddressMax = 2600;

// Everything the page remembers between calls. It is cleared with memset, so members must stay
// plain data with no constructors. `notice` and `status` are cached copies that supportRefresh
// renews; `refreshed` is the clock reading of the last notice check, and 0 means there has been
// none.
struct Support {
  bool initialised;
  char folder[1100];
  char version[32];
  bool notice;
  bool includeSaves;
  char lastName[128];
  char failure[128];
  QzupdateStatus status;
  uint64_t refreshed;
};
Support gSupport;
// Set once start-up has found a settings path; later calls to qzsettings_init then return at once.
bool gStarted = false;

const QzSettingsServices& svc() { return qz_settings_services(); }

// The page's row identifiers: 0 to 9 while the release check is enabled, else 0 to 5 and 9.
int pageIds(int* ids) {
  // With the release check off, ids 6 to 8 drop out and the page has 7 rows: row 6 is then id 9,
  // whereas with the check on row 6 is id 6. Row numbers must therefore go through pageId before
  // they index kPage or reach a switch.
  int n = 0;
  for (int id = 0; id <= 9; ++id)
    if (gSupport.status.enabled || id <= 5 || id == 9) ids[n++] = id;
  return n;
}

// Turns a row on screen into its identifier. It returns false for a row outside the current page
// and leaves `id` unset, so callers must test the result first.
bool pageId(int row, int* id) {
  int ids[10];
  const int n = pageIds(ids);
  if (row < 0 || row >= n) return false;
  *id = ids[row];
  return true;
}

// A folder from its environment variable, else its setting, else the support folder's `name`.
std::string folderSetting(const char* env, const char* key, const char* name) {
  // A variable that is set but empty counts as absent and falls through to the setting.
  const char* v = getenv(env);
  if (v && *v) return v;
  if (const char* s = qzcfg_str(key, nullptr)) return s;
  return std::string(gSupport.folder) + "/" + name;
}

int saveReport() {
  // These strings must outlive the report_create call, because the request holds only pointers
  // into them.
  const std::string mods = folderSetting("QZPC_MOD_DIR", "mods.directory", "mods");
  const std::string packs = folderSetting("QZPC_PACK_DIR", "packs.directory", "packs");
  const std::string saves = folderSetting("QZPC_SAVE_DIR", "game.save_dir", "save");
  CrashReportRequest request = {gSupport.folder, mods.c_str(),     packs.c_str(), saves.c_str(),
                                gSupport.includeSaves ? 1 : 0, gSupport.version, qz_build_id(), 0, 0};
  // Cleared before each attempt, so an earlier failure does not outlast a later success.
  gSupport.failure[0] = 0;
  char path[1300] = "";
  char error[128] = "";
  if (svc().report_create(&request, path, sizeof path, error, sizeof error) != 0) {
    snprintf(gSupport.failure, sizeof gSupport.failure, "Not saved");
    screenMessage(error[0] ? error : "Could not save the report.");
    return 1;
  }
  const char* slash = strrchr(path, '/');
  // Keeps the file name without its folders, for the log line and the REPORT FOLDER row. The limit
  // of 127 leaves room for the null in the 128-byte buffer.
  cutCopy(gSupport.lastName, sizeof gSupport.lastName, slash ? slash + 1 : path, 127);
  for (char* c = gSupport.lastName; *c; ++c)
    if (static_cast<unsigned char>(*c) < 32 || static_cast<unsigned char>(*c) > 126) *c = '?';
  // A saved report also settles the crash notice; the forced refresh in supportActivate then picks
  // up the change.
  svc().report_ack(gSupport.folder);
  fprintf(stderr, "qzsupport: crash report saved as %s in the crash-reports folder\n", gSupport.lastName);
  screenMessage("Report saved. Attach the zip to an issue.");
  return 1;
}

// Runs one row's action, by identifier and not by row number. A 1 means the request was dealt
// with, even if it ended in a failure message; a 0 means it was refused or changed nothing.
int act(int id) {
  switch (id) {
    case 1:
      return saveReport();
    case 2:
      gSupport.includeSaves = !gSupport.includeSaves;
      screenMessage(gSupport.includeSaves ? "Saves will be in the next report." : "Saves are not in reports.");
      screenSound(kCueChanged);
      return 1;
    case 4: {
      char folder[1200];
      if (svc().report_folder(gSupport.folder, folder, sizeof folder) != 0 || defaultOpener(folder, 1) != 0)
        screenMessage("Could not open it. Look in the crash-reports folder beside vantrel.ini.");
      return 1;
    }
    case 5:
      // The row stays on the page without a notice, drawn disabled, so a confirm on it has to be
      // refused here.
      if (!gSupport.notice) return 0;
      if (svc().report_ack(gSupport.folder) != 0) {
        screenMessage("Could not remember that. The mark stays.");
        return 0;
      }
      screenMessage("Crash notice dismissed.");
      return 1;
    case 7:
      if (gSupport.status.state != 2) return 0;
      if (svc().open_url(gSupport.status.page) != 0)
        screenMessage("Could not open the browser. See the project's releases page on GitHub.");
      return 1;
    case 8:
      screenMessage(svc().update_check_now() == 0 ? "Checking for a newer release." : "Cannot check now.");
      return 1;
    case 9: {
      // Reads the live setting, not the cached status, to choose the new value.
      const int on = svc().update_enabled() ? 0 : 1;
      if (svc().update_set_enabled(on) != 0) {
        screenMessage("Could not save the setting.");
        return 0;
      }
      if (on) {
        // Switching on asks for a check straight away.
        svc().update_check_now();
        screenMessage("Update check on.");
      } else {
        screenMessage("Update check off. The game will not connect.");
      }
      screenSound(kCueChanged);
      return 1;
    }
    default:
      return 0;
  }
}

struct PageRow {
  const char* label;
  int32_t kind;
  const char* help;
};
// Indexed by identifier, so the order must match the case numbers in act and supportRow.
const PageRow kPage[10] = {
    {"LAST RUN", kCfgInfo, "A crash report goes with an issue."},
    {"SAVE CRASH REPORT", kCfgAction, "One zip of logs and settings. Nothing is sent."},
    {"INCLUDE MY SAVES", kCfgToggle, "Off by default. Adds your save files."},
    {"REPORT FOLDER", kCfgInfo, "The crash-reports folder."},
    {"OPEN REPORT FOLDER", kCfgAction, "Opens that folder."},
    {"DISMISS CRASH NOTICE", kCfgAction, "Hides the NEW mark."},
    {"UPDATES", kCfgInfo, "Newest release on GitHub. NEW means newer."},
    {"OPEN RELEASE PAGE", kCfgAction, "Opens the release page."},
    {"CHECK FOR UPDATES NOW", kCfgAction, "Asks GitHub now."},
    {"CHECK FOR UPDATES", kCfgToggle, "One request a day. Off: no network."},
};

}  // namespace

bool supportInitialised() { return gSupport.initialised; }

// Rereads the crash notice at most about once a second unless forced, but copies the release
// status on every call, so a running check shows its progress without delay. Does nothing before
// start-up.
void supportRefresh(bool force) {
  if (!gSupport.initialised) return;
  const uint64_t now = svc().now_ns();
  if (force || gSupport.refreshed == 0 || now - gSupport.refreshed > kRefreshNs) {
    gSupport.notice = svc().report_pending(gSupport.folder) != 0;
    gSupport.refreshed = now;
  }
  svc().update_get(&gSupport.status);
}

bool supportNew() {
  supportRefresh(false);
  return gSupport.notice || gSupport.status.state == 2;
}

// Before start-up the zeroed status counts as disabled, giving 7 rows.
int supportCount() {
  supportRefresh(false);
  int ids[10];
  return pageIds(ids);
}

// Fills in one row from the cached state without refreshing it. Only the fields that apply to the
// row are written and flags are OR-ed in, so the caller must pass a cleared view.
int supportRow(int row, CfgRowView* out) {
  int id;
  if (!pageId(row, &id)) return -1;
  snprintf(out->label, sizeof out->label, "%s", kPage[id].label);
  out->kind = kPage[id].kind;
  const QzupdateStatus& st = gSupport.status;
  switch (id) {
    case 0:
      snprintf(out->value, sizeof out->value, "%s", gSupport.notice ? "Crashed" : "No crash");
      break;
    case 2:
      out->state = gSupport.includeSaves;
      break;
    case 3:
      cutCopy(out->value, sizeof out->value,
              gSupport.lastName[0] ? "Saved" : gSupport.failure[0] ? gSupport.failure : "Folder", 39);
      break;
    case 5:
      if (!gSupport.notice) out->flags |= kCfgDisabled;
      break;
    case 6:
      // A check in progress hides the previous result until it ends.
      if (st.running) {
        snprintf(out->value, sizeof out->value, "Checking");
      } else if (st.state == 1) {
        snprintf(out->value, sizeof out->value, "Up to date");
      } else if (st.state == 2) {
        cutCopy(out->value, sizeof out->value, st.latest, 30);
        out->flags |= kCfgNew;
      } else {
        snprintf(out->value, sizeof out->value, "%s", st.failed ? "Failed" : "Not yet");
      }
      break;
    case 7:
      if (st.state != 2) out->flags |= kCfgDisabled;
      break;
    case 8:
      if (st.running) out->flags |= kCfgDisabled;
      break;
    case 9:
      out->state = st.enabled ? 1 : 0;
      break;
    default:
      break;
  }
  return 0;
}

void supportHelp(int row, char* out, size_t size) {
  int id;
  if (pageId(row, &id)) snprintf(out, size, "%s", kPage[id].help);
}

int supportActivate(int row, int direction) {
  int id;
  // Only a confirm (direction 0) acts, even on the toggles; left and right are ignored.
  if (direction != 0 || !pageId(row, &id)) return 0;
  screenSetActionRow(row);
  if (id == 0 || id == 3 || id == 6) return 0;
  const int result = act(id);
  // Forced, because the action may have changed the notice or the release setting within the
  // one-second window.
  supportRefresh(true);
  return result;
}

// Clearing gStarted as well lets qzsettings_init run again.
void supportReset() {
  memset(&gSupport, 0, sizeof gSupport);
  gStarted = false;
}

int defaultOpener(const char* path, int create) {
  if (!path) return -1;
  if (create) qz_os_mkdir(path);  // a failure shows when the folder does not open
  std::string address = "file://";
  if (path[0] != '/') address += '/';
  static const char kHex[] = "0123456789ABCDEF";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; ++p) {
    const unsigned char c = *p;
    char piece[4] = {0, 0, 0, 0};
    // The loop stops at the null byte, which matters here because strchr would also match a null
    // against the end of its list.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || strchr("-._~/:", c)) {
      piece[0] = static_cast<char>(c);
    } else if (c == '\\') {
      piece[0] = '/';
    } else {
      piece[0] = '%';
      // High four bits first, then the low four: a space, 0x20, gives "%20".
      piece[1] = kHex[c >> 4];
      piece[2] = kHex[c & 15];
    }
    // Tested per piece, so a three-character escape is added whole or not at all.
    if (address.size() + strlen(piece) > kAddressMax - 1) break;
    address += piece;
  }
  return svc().open_url(address.c_str()) == 0 ? 0 : -1;
}

void qzsettings_init() {
  if (gStarted) return;
  const int player = qzcfg_player_run();
  // Outside a player run the page starts only when the test variable is set, and update_init is
  // then not called.
  if (!player && !getenv("QZPC_SETTINGS_TEST")) return;
  qzcfg_load();
  const char* path = qzcfg_path();
  if (!path) return;
  // Set only after a path is known, so a call that came too early can be repeated.
  gStarted = true;
  memset(&gSupport, 0, sizeof gSupport);
  // The support folder is the one holding the settings file; a bare file name gives ".".
  const char* sep = strrchr(path, '/');
  if (!sep) sep = strrchr(path, '\\');
  if (sep) cutCopy(gSupport.folder, sizeof gSupport.folder, path, static_cast<size_t>(sep - path));
  else snprintf(gSupport.folder, sizeof gSupport.folder, ".");
  const char* version = qz_build_version();
  cutCopy(gSupport.version, sizeof gSupport.version, version ? version : "", 31);
  if (player) svc().update_init(gSupport.folder, gSupport.version);
  // Must precede the refresh below, which returns early while this is false.
  gSupport.initialised = true;
  supportRefresh(true);
  if (gSupport.notice)
    fprintf(stderr,
            "qzsupport: the last run ended unexpectedly; Config > SUPPORT saves a crash report for an issue\n");
  if (gSupport.status.state == 2)
    fprintf(stderr, "qzsupport: %s is available: %s\n", qzdiag_escaped(gSupport.status.latest).c_str(),
            qzdiag_escaped(gSupport.status.page).c_str());
}
