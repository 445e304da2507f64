// The field's hook for its controlled units (called after each unit's move).
#pragma once
#include <cstdint>

// Unit id word (low 10 bits: the unit id) and the unit's position, which the hook may move.
void qzpc_hero_log(uint32_t id_word, float pos[3]);
// The scene dump of QZPC_SCENE_LOG when the field changed.
void qzpc_scene_log_dump();
