// Recording stand-ins for what the calendar's displays call outside: sprite sets, one-shot
// sprites, filled quads, render states, the main camera, the fade and the child displays.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Calendar/clnd_display.h"
#include "Kernel/Kwln/kwln_task.h"

namespace clnd_display_test {

constexpr GuestAddress kSet = 0x1A40000;

struct Draw {
  std::string kind;  // "spr", "down" (alpha scaled down), "tint", "tint0" (mode 0), "rect"
  int32_t frame;     // rect: the colour word (its width is in `down`, its height in `r`)
  float x, y;
  int32_t fade;
  int32_t down;  // the alpha scale-down; rect: width
  int32_t r, g, b;
  float depth;
};
struct Seen {
  std::vector<Draw> draws;
  std::vector<std::string> calls;
  bool loaded = false;
  bool camera = true;         // whether the camera update begins
  uint32_t fog = 7;           // the render state 14 the engine holds
  bool make_children = true;  // whether the child displays can be made
  KwlnTask* child = nullptr;  // the last child display made
};
inline Seen& seen() {
  static Seen s;
  return s;
}
inline void note(const std::string& s) { seen().calls.push_back(s); }

inline GuestAddress resting(KwlnTask*) { return 0; }
inline KwlnTask* child(KwlnTask* parent, const char* name) {
  if (!seen().make_children) return nullptr;
  return seen().child = kwlnTaskCreate(parent, name, 6335, resting, nullptr, nullptr);
}

inline const ClndDisplayCalls kRecording = {
    [](const char* file) {
      note(std::string("sprites ") + file);
      return kSet;
    },
    [](GuestAddress set) { return set == kSet && seen().loaded ? 1 : 0; },
    [](GuestAddress set) { note(set == kSet ? "~sprites" : "~?"); },
    [](int32_t, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, float depth) {
      EXPECT_EQ(set, kSet);
      seen().draws.push_back({"spr", frame, x, y, fade, 0, 255, 255, 255, depth});
    },
    [](int32_t, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, uint8_t down, float depth) {
      EXPECT_EQ(set, kSet);
      seen().draws.push_back({"down", frame, x, y, fade, down, 255, 255, 255, depth});
    },
    [](int32_t, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, uint8_t r, uint8_t g, uint8_t b,
       float depth) {
      EXPECT_EQ(set, kSet);
      seen().draws.push_back({"tint", frame, x, y, fade, 0, r, g, b, depth});
    },
    [](int32_t, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, uint8_t r, uint8_t g, uint8_t b,
       float depth) {
      EXPECT_EQ(set, kSet);
      seen().draws.push_back({"tint0", frame, x, y, fade, 0, r, g, b, depth});
    },
    [](float depth, uint32_t colour, float x, float y, float width, float height) {
      seen().draws.push_back({"rect", static_cast<int32_t>(colour), x, y, 0, static_cast<int32_t>(width),
                              static_cast<int32_t>(height), 0, 0, depth});
    },
    [](uint32_t state, uint32_t value) {
      if (state == 14 && value != 0) seen().fog = value;
      note("rs " + std::to_string(state) + "=" + std::to_string(value));
    },
    [](uint32_t state) { return state == 14 ? seen().fog : 0u; },
    [](int32_t state, uint32_t value) {
      note("gs " + std::to_string(state) + "=" + std::to_string(value));
      return 1;
    },
    [] {
      note("camera begin");
      return seen().camera;
    },
    [] { note("camera end"); },
    [](int16_t type) { note("fade type " + std::to_string(type)); },
    [](const char* line) { note(std::string("console ") + line); },
    [](KwlnTask* parent, int32_t old_slot, int32_t new_slot) {
      note("time chg " + std::to_string(old_slot) + " " + std::to_string(new_slot));
      return child(parent, "h_TimeChgDraw");
    },
    [](KwlnTask* parent) {
      note("condition help");
      return child(parent, "h_ConditionHelpDraw");
    },
};

// The draws of one kind, or of one frame.
inline std::vector<Draw> of_kind(const std::string& kind) {
  std::vector<Draw> out;
  for (const Draw& d : seen().draws)
    if (d.kind == kind) out.push_back(d);
  return out;
}
inline std::vector<Draw> of_frame(int32_t frame) {
  std::vector<Draw> out;
  for (const Draw& d : seen().draws)
    if (d.kind != "rect" && d.frame == frame) out.push_back(d);
  return out;
}
inline std::vector<int32_t> frames() {
  std::vector<int32_t> out;
  for (const Draw& d : seen().draws)
    if (d.kind != "rect") out.push_back(d.frame);
  return out;
}

}  // namespace clnd_display_test
