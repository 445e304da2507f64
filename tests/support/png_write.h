// Writes RGBA pixels (top row first) as a PNG file, so that a person can look at a test frame.
#pragma once
#include <cstdint>
#include <string>

bool write_rgba_png(const std::string& path, const uint8_t* rgba, uint32_t width, uint32_t height);
