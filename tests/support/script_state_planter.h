// Plants the game records that input-script conditions read, at their guest addresses and in
// their layouts, written through the records' own structs and not from the readers.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "platform/runtime/guest_memory.h"

class ScriptStatePlanter {
 public:
  // Clears every fixed word and record the conditions read, and the planter's own arena.
  ScriptStatePlanter();

  GuestAddress block(uint32_t size);  // zeroed, from the arena
  void w32(GuestAddress a, uint32_t v);
  void w16(GuestAddress a, uint16_t v);
  void w8(GuestAddress a, uint8_t v);
  void wf(GuestAddress a, float v);

  // Kernel task lists (running or starting): appends a task with this name and a work block of
  // `work_size` bytes (0: no work block); returns the work block.
  GuestAddress task(const char* name, uint32_t work_size = 512, bool starting = false);
  // The title's work on its screen `state` (8 the title screen, 17 the story list, 9 the main
  // list); on a list, the list's menu ready for input. Returns the work.
  GuestAddress title(uint32_t state);
  // The current scene record with its resource manager (made when there is none).
  GuestAddress scene(uint16_t major, uint16_t minor);
  // A field hit box linked at the head of the scene manager's hit-box list.
  void hit_box(uint16_t id, float height, std::initializer_list<float> corners_xz);
  // A message window: a handle entry appended to the message pool's used list, with its object.
  GuestAddress window(int8_t row, uint16_t sel, uint32_t flags = 0, uint16_t cur = 0, uint32_t handle = 1);
  // Character data units in the game data: the hero's (id 1) or member id's.
  GuestAddress character(int id, uint16_t hp, uint16_t sp, uint32_t status = 0, uint8_t level = 1, bool in_use = true);
  // Field enemy row i: its model at (x, y, z) and its group genus; raises the enemy count.
  void field_enemy(int i, float x, float y, float z, int members);  // members < 0: no group
  // The battle work; units join their side's list as its newest; actions join the action list.
  GuestAddress battle();
  GuestAddress battle_unit(bool enemy, int16_t number, uint16_t hp, uint16_t sp = 0, uint32_t status = 0,
                           uint8_t flags = 0, uint16_t table_index = 0, uint8_t tactic = 0);
  GuestAddress action(uint16_t state, GuestAddress unit = 0, GuestAddress target_unit = 0, uint16_t count = 0);
  // The command menu work (the battle panel task's work).
  GuestAddress command_menu();
  // The enemy affinity table (0x7CE414), rows of 32 bytes.
  GuestAddress affinity_table(int rows);
  void flag(int id, bool on);                 // the event-flag block at 0x83A21C
  void calendar(int16_t day, uint8_t time);  // day count 0x83679C, time 0x83679E
  void item(int id, uint16_t count);         // the hero's counted items (table at the word 0x836798)

 private:
  GuestAddress next_;
};
