// The synthetic disc's way back from the battle: the town field script's battle procedure, once its
// battle command has handed the game to the battle sequence, waits for the battle to end with the
// hero alive (the battle's hero-death watch, command 0xA6) and changes to the town field 6/3 again
// (CHANGE_FIELD, command 0x21) at a start marker of the field's hit file that stands just outside
// the battle's hit area, where the hero walked into it. The sequence administrator keeps no mark to
// return to (the battle command asks for none), and the field sequence's exit ended the field: the
// script that called the battle is what brings the hero back.
#pragma once
#include <cstdint>
#include <vector>

class GameExecutable;
class ScriptBuilder;

// The start marker the field change names: a type-14 piece of the town field's hit file, index
// kBattleReturnMarker, at kBattleReturnPosition (on the floor, beside the battle's hit area on the
// side the hero came from, below the save point), its yaw kBattleReturnYaw.
constexpr uint16_t kBattleReturnMarker = 1;
constexpr float kBattleReturnPosition[3] = {-100, 0, -460};
constexpr float kBattleReturnYaw = 0;

// A 20-byte piece record of a field's hit file (types 14 to 19): its index, position and value.
struct TestFieldPiece {
  uint16_t index;
  float position[3];
  float value;
};
// The type-14 pieces (start markers) of the town field's hit file.
std::vector<TestFieldPiece> battle_return_markers();
// The battle procedure's lines after its battle command: the wait for the battle's end, then the
// field change back to 6/3 at the marker.
void add_battle_return(ScriptBuilder& s);
// The executable's data of the return: the field change's argument count.
void plant_battle_return(GameExecutable& exe);
