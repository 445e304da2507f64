// The route steps' further neighbours as the program has them.
#include "Pennick/w_stparts_ene_route.h"
#include "Pennick/w_stparts_kyoto.h"
#include "Pennick/w_stparts_npc_think.h"

namespace {

// Lets the route steps' life test, wait task and removal effect be swapped at run time;
// initialisers follow the member order of EneRouteCalls.
const EneRouteCalls kDefaultCalls = {
    FUN_0043c910,
    W_StParts_CreateWaitTask,
    W_StParts_CreateEneDeadEffectProcTask,
};

const EneRouteCalls* sCalls = &kDefaultCalls;

}  // namespace

const EneRouteCalls& ene_route_calls() { return *sCalls; }
const EneRouteCalls& ene_route_default_calls() { return kDefaultCalls; }
// The caller's table must stay alive while installed, since only its address is kept.
void W_StParts_UseEneRouteCalls(const EneRouteCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
