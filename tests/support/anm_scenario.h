// One whole .anm file for scenario tests and fuzz seeds: a root scene (scaled by the player to
// the 640 x 448 screen) with a moving red square and a button at (400, 100) whose hit area is a
// 100-unit pick region and whose idle, pressed and hover children are grey, green and yellow
// squares. Node 0 animates the scene over four cues (at 0, 10.4, 20.4 and 29.7 updates of 1/30 s):
// it moves the square, shows the button and posts list k at cue k; node 1 animates the button.
//
//   list 0: marker 100                     list 4: marker 200 (button entered)
//   list 1: cursor (450, 298), marker 101  list 5: marker 201 (button pressed)
//   list 2: mouse down, marker 102         list 6: marker 202 (button released inside)
//   list 3: mouse up, cursor (0, 0), marker 103
//
// Message types are those of the player's default handler: 6 does nothing (a marker), 9 moves
// the cursor (x, y from the top left in screen pixels), 10 sets the mouse button.
#pragma once
#include <cstdint>
#include <vector>

#include "anm_builder.h"
#include "sgt2d_stream_builder.h"

namespace anmscenario {

constexpr int32_t kMarker = 6, kCursor = 9, kMouse = 10;
constexpr float kButtonX = 400, kButtonY = 100, kButtonSize = 100;
// The square's position at cue k.
// Node 0's cue times in updates (none on a whole update, so no crossing is a tie).
constexpr float kCueUpdates[4] = {0, 10.4f, 20.4f, 29.7f};
constexpr float kSquareAt[4][2] = {{60, 300}, {200, 320}, {300, 250}, {150, 200}};
// The button's flags: live, idle, pressed and hover children, and the transitions entered,
// pressed and released inside (its message-list slots 0, 1 and 2).
constexpr uint32_t kButtonFlags = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x40 | 0x80;

inline std::vector<uint8_t> screen_scene() {
  using namespace t2dstream;
  ChunkBuilder b;
  object(b, Header{1});
  const Rgba red{255, 0, 0, 255}, grey{128, 128, 128, 255}, green{0, 200, 0, 255}, yellow{255, 230, 0, 255};
  scene(b, 2,
        std::vector<Piece>{Piece{{fill({square(60)}, red)}}, Piece{{fill({square(kButtonSize)}, grey)}},
                           Piece{{fill({square(kButtonSize)}, green)}}, Piece{{fill({square(kButtonSize)}, yellow)}}});
  Header mover{2, 5};
  mover.tx = kSquareAt[0][0];
  mover.ty = kSquareAt[0][1];
  object(b, mover);
  b.u32(0);
  Header button{1, 1};
  button.tx = kButtonX;
  button.ty = kButtonY;
  object(b, button);
  scene(b, 4);
  object(b, Header{1});  // the hit area
  scene(b, 1);
  object(b, Header{3});
  path(b, {square(kButtonSize)});
  for (uint32_t piece = 1; piece <= 3; ++piece) {
    object(b, Header{2, 2});
    b.u32(piece);
  }
  return b.build();
}

inline AnmMaestroFile file() {
  AnmMaestroFile f;
  f.sceneFlag = 1;
  f.scene = screen_scene();
  f.buttons = {AnmButton{7, 1, kButtonFlags, {4, 5, 6}}};
  f.slots = 3;
  f.messages = {{kMarker, -1, 100}, {0},
                {kCursor, -1, 450, 298}, {kMarker, -1, 101}, {0},
                {kMouse, -1, 1}, {kMarker, -1, 102}, {0},
                {kMouse, -1, 0}, {kCursor, -1, 0, 0}, {kMarker, -1, 103}, {0},
                {kMarker, -1, 200}, {0},
                {kMarker, -1, 201}, {0},
                {kMarker, -1, 202}, {0}};
  f.listStarts = {0, 2, 5, 8, 12, 14, 16};
  AnmAnimation root;
  for (int k = 0; k < 4; ++k) {
    root.cue(kCueUpdates[k] / 30).transform(0, {1, 0, 0, 0, 1, 0, 0, 0, 1, kSquareAt[k][0], kSquareAt[k][1], 0});
    if (k == 0) root.show(1, 1, 1);
  }
  AnmNode n0;
  for (int32_t k = 0; k < 4; ++k) n0.frames.push_back(AnmFrameEntry{-1, -1, {0}, k});
  n0.anim = root;
  AnmAnimation button;
  button.cue(0).cue(0.5f);
  f.nodes = {n0, AnmNode{{AnmFrameEntry{}, AnmFrameEntry{}}, 0, 1, button}};
  return f;
}

// The whole .anm file: the maestro chunk (0x1B1) around the content.
inline std::vector<uint8_t> anm(const AnmMaestroFile& f) {
  ChunkBuilder b;
  b.begin(0x1B1).bytes(f.build()).end();
  return b.build();
}

}  // namespace anmscenario
