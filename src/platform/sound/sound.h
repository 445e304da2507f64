// The sound engine, audio middleware back ends and movies, as far as other parts call them.
#pragma once
#include <cstdint>

// Sound-processor memory allocation: (name, size, flags) -> an address in the emulated 2 MB
// sound-processor memory, or 0.
uint32_t func_0050b690(uint32_t name, uint32_t size, uint32_t flags);

// Playback by file name ("VOL:" + name): the next playback handle of a sound object, starting a
// handle on a file, starting a sound object on a file.
void* func_0054d390(void* sound, const char* name);
void func_0054b2e8(void* handle, const char* name);
void func_0054d0a0(void* sound, const char* name);
// The movie service's start: (player, movie name, loop flag) -> the player's new status.
int32_t qzpc_movie_start(uint32_t player, const char* name, int32_t loop);

// Movie players (8 slots). A player is a guest address; 0 is none.
// Work size a player with these 48-byte creation parameters needs.
int32_t func_0057c680(void* params);
// A player with a copy of the parameters, or 0 when no slot is free or the parameters are missing.
uint32_t func_0057d5d8(void* params);
void func_0057e378(uint32_t player, int32_t mode);  // frame synchronisation mode
// Fills the 144-byte frame description of the current frame (word 0: its pixels, 0 = none).
void func_0057e530(uint32_t player, void* frame);
void func_0057ee50(uint32_t player);   // releases the current frame
int32_t func_00581840(uint32_t player);  // status 0 to 3 (3 finished), 4 no player or failed
void func_0057db58(uint32_t player);   // closes the player and frees its slot
// Stops the audio of a player's movie; closing the player releases the movie either way.
void func_00584338(uint32_t player);
// Puts a decoded frame (image guest address, column and row counts) into the movie raster.
void qzpc_movie_upload(void* raster, uint32_t image, int32_t columns, int32_t rows);
