// An animation player for the shop backgrounds' Maestro rows that has every animation built at
// once and draws nothing: the rows' own sprites are what the tests look at.
#pragma once
#include "Event/Fcl/fcl_shop_bg.h"
#include "Kernel/Kwln/kwln_task.h"

namespace bgtest {

inline KwlnTask* gAnim = nullptr;  // the task every animation gets (the test makes it)
inline const FclShopBgMaestroCalls kIdlePlayer = {
    [](KwlnTask*, uint32_t, const char*) { return gAnim; },
    [](KwlnTask*) { return 1; },
    [](KwlnTask*) {},
    [](KwlnTask*) {},
    [](KwlnTask*, int32_t) {},
    [](KwlnTask*, int32_t) {},
    [](KwlnTask*, int32_t) {},
    [](KwlnTask*, int32_t) {},
    [](KwlnTask*, float) {},
};

}  // namespace bgtest
