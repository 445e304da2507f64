// Test pictures for a person to look at.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// Where a test's picture `name` goes: a relative name in the build folder the tests run in (the
// same whether ctest runs the binary or a person does, from any folder), an absolute one as it is.
std::string test_picture_path(const std::string& name);

// Puts an RGBA picture (top row first) in place as the PNG file `name` (test_picture_path): written with the program's
// PNG writer under a name of this process (temporary_beside: parallel test runs share the folder), read back with
// libpng and compared, then renamed (a temporary that fails is removed). With `opaque` every alpha is written as 255 (a cleared ground
// has alpha 0 and would show nothing).
::testing::AssertionResult put_test_png(const std::string& name, const uint8_t* rgba, uint32_t width, uint32_t height,
                                        bool opaque = false);
