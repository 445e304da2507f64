// The native middleware switch: configuration from JQ_NATIVE_ADX, coverage and shadow reports.
#include "platform/sound/jqnat.h"

#include <gtest/gtest.h>

#include <string>

#include "mw_fixture.h"

namespace {

// Checks how the environment selects native and shadow subsystems, and what the switch prints
// about coverage, calls and mismatches. A scenario captures standard error around its probes and
// compares it with expected text. Configuration and counters last for the life of a process, so
// the variables are set first and the scenario then runs in a fresh one.
struct Config {
  const char* value;  // JQ_NATIVE_ADX, null for unset
  const char* log;    // JQ_NATIVE_ADX_LOG
  const char* expected;
};

void config_case(const Config& c) {
  // Two identical probes in one capture: a second configuration or coverage line would break the
  // exact comparison.
  const std::string err = stderr_of([] {
    jqnat_cover("first probe");
    jqnat_cover("first probe");
  });
  KT_CHECK_STR(err, c.expected);
}

TEST(NativeSwitch, TheFirstProbePrintsTheConfigurationOnce) {
  const Config cases[] = {
      {nullptr, nullptr, "jqnat: JQ_NATIVE_ADX=(default) (native 0x3f, shadow 0x0)\n"},
      {"adxb,adxt", nullptr, "jqnat: JQ_NATIVE_ADX=adxb,adxt (native 0x28, shadow 0x0)\n"},
      {"shadow:sj,stm", nullptr, "jqnat: JQ_NATIVE_ADX=shadow:sj,stm (native 0x0, shadow 0x6)\n"},
      {"ADXB", nullptr, "jqnat: unknown subsystem 'ADXB' in JQ_NATIVE_ADX\n"},
      {"off", "1", ""},
      {"0", "", ""},
      {"sj,,", nullptr, "jqnat: JQ_NATIVE_ADX=sj,, (native 0x2, shadow 0x0)\n"},
      {"", "", "jqnat: JQ_NATIVE_ADX= (native 0x3f, shadow 0x0)\njqnat: path first probe first used\n"},
  };
  for (const Config& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    kt_test::ScopedEnv env({{"JQ_NATIVE_ADX", c.value}, {"JQ_NATIVE_ADX_LOG", c.log}, {"JQ_NATIVE_ADX_SKIP", nullptr}});
    // The first probe settles the configuration, so every case needs its own process to have its
    // variables read.
    KT_IN_FRESH_PROCESS(config_case(c));
  }
}

void masks_and_skip() {
  // The mask for adxb,adxt is 0x28, which leaves dec out. The two adxt addresses are refused by
  // the skip list instead, which takes hex in either letter case, with or without 0x.
  KT_CHECK_EQ(jqnat_on(kJqnatDec, 0x1000), 0);
  KT_CHECK_EQ(jqnat_on(kJqnatAdxb, 0x1000), 1);
  KT_CHECK_EQ(jqnat_on(kJqnatAdxt, 0x5619B8), 0);  // skipped whatever the mask
  KT_CHECK_EQ(jqnat_on(kJqnatAdxt, 0x561DB8), 0);
  KT_CHECK_EQ(jqnat_shadow(kJqnatAll), 0);
}

TEST(NativeSwitch, MasksAndASkipListWithATrailingComma) {
  kt_test::ScopedEnv env({{"JQ_NATIVE_ADX", "adxb,adxt"}, {"JQ_NATIVE_ADX_LOG", nullptr},
                          {"JQ_NATIVE_ADX_SKIP", "0x5619b8,561DB8,"}});
  KT_IN_FRESH_PROCESS(masks_and_skip());
}

// Literal texts for 65 distinct paths.
const char* path_text(int i) {
  // Static storage keeps the texts alive after the return, so their pointers still read correctly
  // when the later report prints them.
  static std::string texts[65];
  texts[i] = "path " + std::to_string(i);
  return texts[i].c_str();
}

void coverage_scenario() {
  for (int i = 0; i < 65; ++i) path_text(i);
  const std::string first = stderr_of([] {
    for (int i = 0; i < 65; ++i) jqnat_cover(path_text(i));
    // A second use of path 0 makes its count 2, while path 63, the 64th and last one kept, stays
    // at 1.
    jqnat_cover(path_text(0));
    jqnat_on(kJqnatSj, 0x562288);
    jqnat_on(kJqnatSj, 0x562288);
  });
  CHILD_CHECK(first.find("jqnat: path path 63 first used\n") != std::string::npos);
  CHILD_CHECK(first.find("path 64") == std::string::npos);  // the 65th is neither announced nor counted
  CHILD_CHECK(first.find("jqnat: native 00562288 first call\n") != std::string::npos);
  const std::string report = stderr_of([] { jqnat_report_hits(); });
  // Comparing with 0 demands that the report open with these two lines, ahead of the path counts.
  CHILD_CHECK(report.find("jqnat: native 00562288: 2 calls\njqnat: 1 native functions ran\n") == 0);
  CHILD_CHECK(report.find("jqnat: path path 0: 2 uses\n") != std::string::npos);
  CHILD_CHECK(report.find("jqnat: path path 63: 1 uses\n") != std::string::npos);
  CHILD_CHECK(report.find("path 64") == std::string::npos);
}

TEST(NativeSwitch, TheSixtyFifthCoveragePathIsNotCounted) {
  kt_test::ScopedEnv env({{"JQ_NATIVE_ADX", nullptr}, {"JQ_NATIVE_ADX_LOG", "1"}, {"JQ_NATIVE_ADX_SKIP", nullptr}});
  KT_IN_FRESH_PROCESS(coverage_scenario());
}

void shadow_scenario() {
  const std::string err = stderr_of([] {
    // The first mismatch passes no detail text, which must print as nothing after the colon.
    for (int i = 0; i < 10; ++i) jqnat_shadow_result("adxb_dec", 1, i == 0 ? nullptr : "differs");
  });
  std::string want;
  for (unsigned long call = 1; call <= 10; ++call) {
    // The test is zero only for powers of two: 8 & 7 is 0, but 6 & 5 is 4. Summaries thus come at
    // calls 1, 2, 4 and 8, each before that call's mismatch line, and calls 9 and 10 print
    // nothing.
    if ((call & (call - 1)) == 0)
      want += "jqnat: shadow adxb_dec: " + std::to_string(call) + " calls, " + std::to_string(call) + " mismatches\n";
    if (call <= 8)
      want += "jqnat: shadow adxb_dec mismatch #" + std::to_string(call) + " (call " + std::to_string(call) +
              "): " + (call == 1 ? "" : "differs") + "\n";
  }
  KT_CHECK_STR(err, want);
  // The final report still counts all ten, including the two mismatches that printed no line.
  KT_CHECK_STR(stderr_of([] { jqnat_report(); }), "jqnat: shadow adxb_dec: 10 calls, 10 mismatches\n");
}

TEST(NativeSwitch, TenShadowMismatchesPrintEightAndSummariesAtPowersOfTwo) {
  kt_test::ScopedEnv env({{"JQ_NATIVE_ADX", nullptr}, {"JQ_NATIVE_ADX_LOG", nullptr}});
  KT_IN_FRESH_PROCESS(shadow_scenario());
}

}  // namespace
