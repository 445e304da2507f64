#include "test_game_disc_fade.h"

#include <cstring>

#include "anm_scenario.h"
#include "pak_builder.h"
#include "sg/2d/sgt2d.h"
#include "sg/anim2d/sgt2d_maestro.h"
#include "sg/sg_mesh_generate.h"
#include "sg/2d/sgt2d_object.h"
#include "test_game_disc_return.h"

TestHitArea fade_exit_hit_area() {
  TestHitArea a{};
  a.index = kFadeExitHitId & 0x3FF, a.value = 1;
  std::memcpy(a.centre, kFadeExitCentre, sizeof a.centre);
  a.width = a.depth = kFadeExitSize;
  return a;
}

field_test::EventEntrySpec fade_exit_event_entry() {
  field_test::EventEntrySpec e;  // no flag, no button, no procedure: the field change itself
  e.major = 6, e.minor = 3, e.third = kBattleReturnMarker;
  return e;
}

namespace {

// The scene of the fade's animation: the scenario's red square and grey button, placed where the
// player puts a scene on the 640 x 448 screen (its origin at the bottom left, y up, so a point at
// y = -t stands t pixels below the top).
std::vector<uint8_t> fade_scene() {
  using namespace t2dstream;
  using namespace anmscenario;
  ChunkBuilder b;
  object(b, Header{1});
  const Rgba red{255, 0, 0, 255}, grey{128, 128, 128, 255}, green{0, 200, 0, 255}, yellow{255, 230, 0, 255};
  scene(b, 2,
        std::vector<Piece>{Piece{{fill({square(kFadeSquareSide)}, red)}}, Piece{{fill({square(kButtonSize)}, grey)}},
                           Piece{{fill({square(kButtonSize)}, green)}}, Piece{{fill({square(kButtonSize)}, yellow)}}});
  Header mover{2, 5};
  mover.tx = kFadeSquareAt[0][0];
  mover.ty = kFadeSquareAt[0][1];
  object(b, mover);
  b.u32(0);
  Header button{1, 1};
  button.tx = kFadeButtonAt[0];
  button.ty = kFadeButtonAt[1];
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

}  // namespace

std::vector<uint8_t> fade_animation() {
  using namespace anmscenario;
  AnmMaestroFile f = file();
  f.scene = fade_scene();
  AnmAnimation root;
  for (int k = 0; k < 4; ++k) {
    root.cue(kCueUpdates[k] / 30).transform(0, {1, 0, 0, 0, 1, 0, 0, 0, 1, kFadeSquareAt[k][0], kFadeSquareAt[k][1], 0});
    if (k == 0) root.show(1, 1, 1);
  }
  f.nodes[0].anim = root;
  return anm(f);
}

std::vector<std::pair<std::string, std::string>> test_fade_files() {
  const std::vector<uint8_t> bytes = fade_animation();
  const std::string clip(bytes.begin(), bytes.end());
  return {{"CAMP/FADE_PAK.PAK",
           PakBuilder()
               .member("fade/if_area_2a.anm", clip)
               .member("fade/if_area_2b.anm", clip)
               .member("fade/if_lr_0a.anm", clip)
               .member("fade/if_lr_0b.anm", clip)
               .build()}};
}

void plant_anim_pools(GameExecutable& exe) {
  for (const auto& [per_block, ahead] : {std::pair{kBrushEntriesPerBlockWord, kBrushPreallocBlocksWord},
                                         {kObjectEntriesPerBlockWord, kObjectPreallocBlocksWord},
                                         {kTriVertexEntriesPerBlockWord, kTriVertexPreallocBlocksWord},
                                         {kTriPolygonEntriesPerBlockWord, kTriPolygonPreallocBlocksWord},
                                         {kAnimEntriesPerBlockWord, kAnimPreallocBlocksWord}})
    exe.word(per_block, 8).word(ahead, 1);
  // The engine's strip method names the executable's default strip generator, which the program
  // binds to its own; shapes' geometry is built through it.
  exe.word(kSgStripMethodGenerator, kTestStripGenerator).word(kSgStripMethodData, 0);
  // The maestros' message data: each type's row of hooks (the player reads the second, the read
  // hook), the message queue's capacity and the default handler's actions of types 0 to 13.
  for (uint32_t r = 0; r < kSgt2dMessageTypes; ++r)
    exe.word(kSgt2dMessageHookTable + 12 * r, 0x4B3700)
        .word(kSgt2dMessageHookTable + 12 * r + 4, 0x4B3710)
        .word(kSgt2dMessageHookTable + 12 * r + 8, 0x4B3720);
  exe.word(kSgt2dQueueCapacityWord, 16);
  constexpr uint32_t kActions[14] = {0x4B5B94, 0x4B5BB0, 0x4B5BC8, 0x4B5BFC, 0x4B5C24, 0x4B5C50, 0x4B5C88,
                                     0x4B5C90, 0x4B5CA0, 0x4B5CA8, 0x4B5CF8, 0x4B5D08, 0x4B5D18, 0x4B5D18};
  for (uint32_t t = 0; t < 14; ++t) exe.word(kSgt2dHandlerDispatch + 4 * t, kActions[t]);
  // The root colour records every 2D scene's colours are combined with: multiplier 1, offset 0.
  constexpr uint32_t kOne = 0x3F800000;
  for (uint32_t c = 0; c < 4; ++c) exe.word(kRootColourMult + 4 * c, kOne).word(kRootColourOffset + 4 * c, 0);
}
