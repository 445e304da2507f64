// The pad layer's read call of the console library.
#pragma once
#include <cstdint>

// scePadRead: copies the latest 32-byte packet of the pad at (port, slot) into the buffer; the
// number of bytes read.
int func_005119e0(int port, int slot, uint8_t* buffer);
