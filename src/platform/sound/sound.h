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
