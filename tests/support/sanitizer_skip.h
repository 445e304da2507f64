// Tests that raise a fault on purpose and read what the crash handler makes of it: under the
// address and undefined-behaviour sanitizers the sanitizer takes the fault first (its own signal
// handlers, its own report), so such a test skips itself in a sanitizer build, saying why.
#pragma once
#include <gtest/gtest.h>

#if defined(VANTREL_SANITIZE)
#define SKIP_UNDER_SANITIZER(why) GTEST_SKIP() << "skipped in the sanitizer build: " << (why)
#else
#define SKIP_UNDER_SANITIZER(why) static_cast<void>(0)
#endif

// The guest windows leave the program's image 64 MiB below the first function handle
// (0x08000000); a sanitizer build's test binaries are larger. A test of that layout skips itself
// when this binary's image is larger, saying so.
#include <cstdint>

#include "platform/os/memory.h"

#define SKIP_IF_IMAGE_PAST_64_MIB()                                                                         \
  do {                                                                                                     \
    uintptr_t image_start_ = 0, image_end_ = 0;                                                            \
    if (qz_os_image_range(&image_start_, &image_end_) == 0 && image_end_ - image_start_ > (uintptr_t{64} << 20)) \
      GTEST_SKIP() << "this binary's image is " << ((image_end_ - image_start_) >> 20)                    \
                   << " MiB, past the 64 MiB the guest windows leave it (a sanitizer build)";             \
  } while (0)
