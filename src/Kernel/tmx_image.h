// The TMX image format's callbacks for the engine.
#pragma once
#include <cstdint>

// Reads an image (null on failure); writes one (null on failure).
void* tmxImageReadCallback(const char* name);
void* tmxImageWriteCallback(void* image, const char* name);
