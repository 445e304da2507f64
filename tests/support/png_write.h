// Writes RGBA pixels (top row first) as a PNG file, so that a person can look at a test frame:
// whole, through a temporary beside it renamed into place, since test runs at once share the
// folder and may write the same name.
#pragma once
#include <cstdint>
#include <string>

bool write_rgba_png(const std::string& path, const uint8_t* rgba, uint32_t width, uint32_t height);
