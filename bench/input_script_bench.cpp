// Parsing a 20,000-line input script (every line a step with its conditions and options) against
// a floor: reading the same text line by line with strtok into a vector of token vectors (no
// conditions or options made of the tokens), printed as x_floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "fair_ratio.h"
#include "platform/pad/input_script_lang.h"

namespace {

const std::string& script_text() {
  static const std::string text = [] {
    static const char* const lines[] = {
        "wait msg or choice timeout=300",
        "press cross+up hold=5 gap=3",
        "spam cross every=20 until msg_ready stable=3",
        "wait field=f12_3 control near=100,200,50",
        "hold circle until battle=command timeout=900",
        "log \"reached the  gate\" now",
        "wait word=0x7CE3EC>336:!0 have=4010:2 flag=120",
        "sleep 4",
    };
    std::string t;
    for (int i = 0; i < 20000; ++i) t += std::string(lines[i % 8]) + "\n";
    return t;
  }();
  return text;
}

void BM_Strtok_floor(benchmark::State& state) {
  const std::string& text = script_text();
  fair_ratio::Timer timer;
  for (auto _ : state) {
    std::string copy = text;
    std::vector<std::vector<std::string>> rows;
    char* save_line = nullptr;
    for (char* line = strtok_r(copy.data(), "\n", &save_line); line; line = strtok_r(nullptr, "\n", &save_line)) {
      std::vector<std::string> tokens;
      char* save = nullptr;
      for (char* t = strtok_r(line, " \t\r", &save); t; t = strtok_r(nullptr, " \t\r", &save)) tokens.emplace_back(t);
      rows.push_back(std::move(tokens));
    }
    benchmark::DoNotOptimize(rows.data());
  }
  fair_ratio::peer(state, timer, "script");
}
BENCHMARK(BM_Strtok_floor)->Unit(benchmark::kMillisecond);

void BM_ParseScript(benchmark::State& state) {
  const std::string& text = script_text();
  fair_ratio::Timer timer;
  for (auto _ : state) {
    parseScript(text.c_str());
    benchmark::DoNotOptimize(qzpc_input_script_steps());
  }
  fair_ratio::against_floor(state, timer, "script");
}
BENCHMARK(BM_ParseScript)->Unit(benchmark::kMillisecond);

}  // namespace
