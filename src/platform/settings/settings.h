// Settings and support start-up, the player log and the player-run rule.
#pragma once

int qzcfg_player_run();
void qziso_player_log();
void qzsettings_init();
// A setting's value as text: its environment override when that is set and non-empty, else the
// settings file's value, else null.
const char* qzcfg_get(const char* key);
