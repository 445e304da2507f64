// Battle results and Semblan growth: the new-game and new-cycle starting equipment and growth.
#pragma once
#include <cstdint>

#include "Main/Battle/Result/br_data.h"
#include "Main/Battle/Result/br_friend.h"
