// Decodes a PNG file with libpng into RGBA bytes (top row first), for tests that check what a
// writer made.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// False when libpng cannot read the file.
bool read_rgba_png(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* pixels);
