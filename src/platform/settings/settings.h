// Settings and support start-up, the player log and the player-run rule.
#pragma once

int qzcfg_player_run();
void qziso_player_log();
void qzsettings_init();
