// Calendar and social links: the social-link table set-up.
#pragma once
#include <cstdint>

int func_003bd280();
