// Synthetic memory for walker tests: a word map behind the host's read hook, the foreign-address
// translation, and a field with the hero's task, matrix and the camera.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Harlow/Field/q_vpad_pad.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "platform/pad/walk_script.h"

namespace walk_test {

struct ScriptDeleter {
  void operator()(QzwalkScript* s) const { qzwalk_free(s); }
};
using Script = std::unique_ptr<QzwalkScript, ScriptDeleter>;

// Parses a script that must be accepted.
inline Script parse_ok(const std::string& text) {
  char error[256] = {};
  Script s(qzwalk_parse(text.c_str(), error, int(sizeof error)));
  EXPECT_TRUE(s) << error;
  return s;
}

// A host over a word map; foreign addresses are translated to themselves, or with `zero_window`
// to a window that reads 0 as the game's diagnostic answers, or with `game_diagnostic` through
// that diagnostic itself.
struct Memory {
  std::map<uint32_t, uint32_t> words;
  std::vector<std::string> lines;
  bool zero_window = false;
  bool game_diagnostic = false;

  void set(uint32_t a, uint32_t v) { words[a] = v; }
  void setf(uint32_t a, float f) {
    uint32_t w;
    memcpy(&w, &f, 4);
    words[a] = w;
  }
  // A kernel task named `n` at `task` with its work, linked at the head of a task list.
  void task(uint32_t list_head, uint32_t task, const char* n, uint32_t work = 0) {
    name(task, n);
    set(task + offsetof(KwlnTask, work), work);
    set(task + offsetof(KwlnTask, next), words[list_head]);
    set(list_head, task);
  }
  void name(uint32_t task, const char* n) {
    char buffer[24] = {};
    strncpy(buffer, n, 23);
    for (int i = 0; i < 6; ++i) {
      uint32_t w;
      memcpy(&w, buffer + 4 * i, 4);
      words[task + 4 * i] = w;
    }
  }
  QzwalkHost host() {
    QzwalkHost h{};
    h.user = reinterpret_cast<uint64_t>(this);
    h.read32 = [](uint64_t u, uint32_t a) {
      const auto& m = reinterpret_cast<Memory*>(u)->words;
      const auto it = m.find(a);
      return it == m.end() ? 0u : it->second;
    };
    h.log = [](uint64_t u, const char* t) { reinterpret_cast<Memory*>(u)->lines.push_back(t); };
    if (zero_window) h.foreign = [](uint32_t, const char*) { return 0x4000000u; };
    else if (!game_diagnostic) h.foreign = [](uint32_t a, const char*) { return a; };
    return h;
  }
};

// "This system": every foreign read yields 0.
struct ThisSystem : Memory {
  ThisSystem() { zero_window = true; }
};

// The walker's records over a synthetic memory: task lists, the hero, the camera.
struct Field : Memory {
  static constexpr uint32_t kOther = 0x300000, kEvent = 0x300100, kHero = 0x300200, kWork = 0x301000,
                            kMatrix = 0x302000, kCameraHolder = 0x764B70, kCamera = 0x303000;
  Field() {
    // The starting list holds the hero's task; the running list another task, then "evtEvent".
    task(kwln::kStartingHead, kHero, "rotate pc", kWork);
    set(kWork + offsetof(VPadRotateWork, model), kMatrix);
    setf(kMatrix + offsetof(SgMatrix, at.x), 3.0f);  // facing (3, 0): +x
    setf(kMatrix + offsetof(SgMatrix, at.z), 0.0f);
    setf(kMatrix + offsetof(SgMatrix, pos.x), 10.0f);
    setf(kMatrix + offsetof(SgMatrix, pos.z), -20.0f);
    task(kwln::kRunningHead, kEvent, "evtEvent");
    task(kwln::kRunningHead, kOther, "fldTask");
    // The camera looks along +z with its side vector along -x.
    set(kCameraHolder + 4, kCamera);
    setf(kCamera + 16, -1.0f);
    setf(kCamera + 56, 1.0f);
  }
};

}  // namespace walk_test
