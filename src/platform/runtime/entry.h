// Program start-up after the command line: the game coroutine, the console start-up work that
// precedes the game's main, and the console's exit entry points.
#pragma once
#include <cstdint>
#include "platform/runtime/guest_memory.h"

// Console start-up words of the executable.
constexpr GuestAddress kGuestBssStart = 0x7CDE80;   // zero-initialised data
constexpr GuestAddress kGuestBssEnd = 0x9ACC80;
constexpr GuestAddress kGuestHeapStart = 0x9ACC80;  // the guest heap
constexpr uint32_t kGuestHeapSize = 0x1513380;
constexpr GuestAddress kGuestMainArgc = 0x95C280;
constexpr GuestAddress kGuestMainArgv = 0x95C284;
constexpr uint32_t kBootStackSize = 0x400000;

using QzpcNormalExitObserver = int (*)(int code);

void qzpc_start();
[[noreturn]] void game_entry();
void game_main();
void qzpc_kernel_pre_init();
int qzpc_on_normal_exit(QzpcNormalExitObserver fn);
int qzpc_notify_normal_exit(int code);

// Console entry points reached by the executable's start-up and exit paths.
[[noreturn]] int func_0051f6a0(int code);
int func_00100218(uint64_t a0, uint64_t a1, uint64_t a2, uint64_t a3);
int kwlnExitThread();
int sceSifLoadStartModule(void* a0, int a1, void* a2, void* a3);
