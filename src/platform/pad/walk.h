// The walk-script walker as the pad read drives it: the host record through which the walker
// reads the game, and the walker's calls. A parsed script stays opaque here.
#pragma once
#include <cstdint>

struct QzwalkScript;

// Host hooks of one walker call; every hook takes `user` first. Null hooks are absent.
struct QzwalkHost {
  // The 32-bit guest word at an address, 0 where the host cannot read.
  uint32_t (*read32)(uint64_t user, uint32_t address);
  // One line of the walker's log.
  void (*log)(uint64_t user, const char* text);
  uint64_t user;
  // Non-zero when a sphere of `radius` at (x, y, z) hits collision.
  int (*probe)(uint64_t user, float x, float y, float z, float radius);
  // Non-zero and the ground height under (x, z) searched from `top` down to `bottom`.
  int (*ground)(uint64_t user, float x, float z, float top, float bottom, float* height);
  // Non-zero with a "battleturn:" text in `buffer` when the host has a turn for that line.
  int (*battle_turn)(uint64_t user, int line, char* buffer, int size);
  // Whether a skill may be used.
  int (*skill_active)(uint64_t user, int skill);
  // Whether the unit has been granted the passive skill.
  int (*passive_granted)(uint64_t user, int unit, int skill);
  // The address at which to read a word of the other memory layout the walker's records follow,
  // `site` naming the reader; null uses jq_no_counterpart_soft (a zero window, noted once per
  // address and site).
  uint32_t (*foreign)(uint32_t address, const char* site);
};

// A new script from NUL-terminated text, or null with the reason in `error`.
QzwalkScript* qzwalk_parse(const char* text, char* error, int error_size);
// 0 running, 1 finished, -1 failed.
int qzwalk_status(const QzwalkScript* script);
// One frame of the script at the caller's frame number: the mask of button indices to press.
uint32_t qzwalk_frame(QzwalkScript* script, const QzwalkHost* host, uint32_t frame);
// The same, stepping the script by the game's frame counter.
uint32_t qzwalk_tick(QzwalkScript* script, const QzwalkHost* host);
// 1 and the hero's position and unit facing vector, or 0 when no hero is found.
int qzwalk_player(const QzwalkHost* host, float* x, float* z, float* facing_x, float* facing_z);
// The guest address of the hero's matrix record, or 0.
uint32_t qzwalk_player_matrix(const QzwalkHost* host);
// The field check dump's per-flip step.
void qzwalk_checks_frame(const QzwalkHost* host, uint32_t flip);
// Updates the running roll hash; 1 with the digest line in `buffer` on flips that are multiples
// of `every`.
int qzwalk_dungeon_digest(const QzwalkHost* host, uint32_t flip, uint32_t every, uint32_t* roll, char* buffer,
                          int size);
