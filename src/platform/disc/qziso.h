// Disc image preparation: finds and checks the user's disc image and prepares the executable.
#pragma once
#include <cstddef>

int qziso_prepare(char* path_out, size_t size);
