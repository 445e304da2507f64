// Plants the game records that input-script conditions read, at their guest addresses and in
// their layouts, written here from the records' own layouts and not from the readers.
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

  // Kernel task lists (0x7CE07C running, 0x7CE064 starting): appends a task with this name and
  // a work block of `work_size` bytes (0: no work block); returns the work block.
  GuestAddress task(const char* name, uint32_t work_size = 512, bool starting = false);
  // The current scene (0x7CD540): major +0, minor +4, field-resource manager +8 (made when 0).
  GuestAddress scene(uint16_t major, uint16_t minor);
  // A hit box linked at the head of the scene's field resource (+52; next +248).
  void hit_box(uint16_t id, float height, std::initializer_list<float> corners_xz);
  // A message window appended to the manager's list at 0x959ED0 (node: next +4, handle +8,
  // window +12).
  GuestAddress window(int8_t row, uint16_t sel, uint32_t flags = 0, uint16_t cur = 0, uint32_t handle = 1);
  // Character records: the hero's at 0x836224, member k at 0x83394C + 868 k.
  GuestAddress character(int id, uint16_t hp, uint16_t sp, uint32_t status = 0, uint8_t level = 1, bool in_use = true);
  // Field enemy slot i (unit pointer 0x86EDF0 + 448 i, group 0x86EDE8 + 448 i); count at 0x7CE28C.
  void field_enemy(int i, float x, float y, float z, int members);  // members < 0: no group
  // Battle work at 0x7CE3EC; unit lists at +336 (party) and +344 (enemies); actions at +328/+332.
  GuestAddress battle();
  GuestAddress battle_unit(bool enemy, int16_t number, uint16_t hp, uint16_t sp = 0, uint32_t status = 0,
                           uint8_t flags = 0, uint16_t table_index = 0, uint8_t tactic = 0);
  GuestAddress action(int list, uint16_t state, GuestAddress unit = 0, GuestAddress target_unit = 0, uint16_t count = 0);
  // The command menu work (battle panel root 0x7CE2E4, its +60).
  GuestAddress command_menu();
  // The enemy affinity table (0x7CE414), rows of 32 bytes.
  GuestAddress affinity_table(int rows);
  void flag(int id, bool on);                 // the event-flag block at 0x83A21C
  void calendar(int16_t day, uint8_t time);  // day count 0x83679C, time 0x83679E
  void item(int id, uint16_t count);         // the hero's counted items (table at the word 0x836798)

 private:
  GuestAddress next_;
};
