// Coroutines: the console kernel's threads run as coroutines on the main host thread.
#pragma once
#include <cstddef>

struct QzCoro;  // holds the coroutine's saved stack pointer while it is not running

QzCoro* qz_coro_adopt();
QzCoro* qz_coro_create(void* low, size_t size, void (*entry)());
void qz_coro_switch(QzCoro* from, QzCoro* to);
void qz_coro_destroy(QzCoro* handle);
