// The 2D vector toolkit and the 2D animation player: the calls of the game kernel's start-up.
#pragma once
#include <cstdint>

// Sets two module words.
int func_004ac860(int32_t a, int32_t b);
// Opens the 2D toolkit with a camera.
int func_004aa550(void* camera);
// Positive device floats (ignored when not positive).
int func_004aa390(float x);
int func_004aa3d0(float x);
// Sets the 2D view metric.
int func_004a9f20(int32_t x, int32_t y, int32_t width, int32_t height);
// Opens the 2D animation toolkit.
int func_004b6350();
// Closes the 2D toolkit; closes the 2D animation toolkit.
int func_004aa5c0();
int func_004b6500();
// A 2D animation player (maestro) read from a stream, or null.
void* func_004b45b0(int32_t zero, void* stream);
