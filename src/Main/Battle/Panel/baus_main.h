// Turn-order and HP overview (shown while the battle interface is suspended): what the battle
// panel facade calls; trap bodies in this folder's pending.cpp until it is built.
#pragma once

void bausInit(void* work);
void bausShutdown();
void func_00208b30();  // open: builds, lays out and shows the entries
void func_002094f0();  // close
void func_00209540();  // per-frame layout while showing
void func_002095a0();  // draw while showing
