// The documents the settings template points its reader to: each exists in the project, and the
// settings page describes every key the template writes (also those it writes as comments).
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "platform/settings/settings.h"
#include "temp_dir.h"
#include "text_match.h"

namespace {

// The keys of the template as the settings file's reader builds them (section "." name),
// including the keys the template leaves commented out ("# resolution = native:3").
std::set<std::string> template_keys() {
  std::set<std::string> keys;
  std::istringstream lines(qzcfg_template());
  std::string line, current;
  std::vector<std::string> m;
  while (std::getline(lines, line)) {
    if (text_matches(line, R"(\[([a-z]+)\])", &m)) current = m[1];
    else if (text_matches(line, "(# )?([a-z0-9_.]+) =( .*)?", &m)) keys.insert(current + "." + m[2]);
  }
  return keys;
}

TEST(SettingsDocuments, TheDocumentsTheTemplateNamesExist) {
  const std::string text = qzcfg_template();
  std::set<std::string> named;
  for (const auto& groups : text_find_all(text, R"(docs/[A-Za-z0-9_/]+\.md)")) named.insert(groups[0]);
  EXPECT_EQ(named, (std::set<std::string>{"docs/platform/settings.md", "docs/jq/WIDESCREEN.md", "docs/jq/FRAMERATE.md",
                                          "docs/modding/files.md"}));
  for (const std::string& path : named) {
    SCOPED_TRACE(path);
    const std::string page = read_file(std::string(VANTREL_SOURCE_DIR) + "/" + path);
    EXPECT_EQ(page.rfind("# ", 0), 0u) << "a page with its title";
  }
}

TEST(SettingsDocuments, TheSettingsPageDescribesEveryKeyOfTheTemplate) {
  const std::set<std::string> keys = template_keys();
  // The template's sections and a few of its keys, so that a broken reading of it cannot pass.
  for (const char* k : {"game.iso", "sunvel.hca_key", "video.width", "video.resolution", "video.framerate", "audio.latency",
                        "input.kb.up", "input.pad.right", "mods.load_order", "packs.enabled", "updates.check",
                        "lockstep.interval"})
    EXPECT_EQ(keys.count(k), 1u) << k;
  EXPECT_EQ(keys.size(), 52u);
  const std::string page = read_file(std::string(VANTREL_SOURCE_DIR) + "/docs/platform/settings.md");
  for (const std::string& k : keys) EXPECT_NE(page.find("| `" + k + "` |"), std::string::npos) << k;
}

}  // namespace
