// AI script commands that count and average: the living units of the acting unit's own or the
// opposing side that pass (or fail) a buff-state, bad-status or HP test, the sides' average
// levels, and the normal-hit candidates without a lasting ailment.
#include "Battle/btl_ai_script.h"

#include "Battle/btl_ai_script_parts.h"
#include "Battle/btl_target.h"
#include "Battle/dat_calc.h"
#include "platform/runtime/bindings.h"

using namespace btl_ai_script;

namespace {

constexpr int32_t kOwn = 1, kOpposing = 2;
constexpr uint32_t kSelectNormal = 44;  // opposing units, keep all, no fallback

int32_t count(int32_t mode, int32_t reject, BtlAiCondFn test) {
  const GuestAddress a = acting();
  const int32_t p = arg(0);
  // Mend: a script without an acting action has no side to count; the count is 0.
  if (!a) return ret(0);
  return ret(func_002c0f40(a, p, kDead, mode, reject, test, nullptr) & 0xFFFF);
}
int32_t average(bool opposite) {
  const int32_t side = side_of(acting());
  // Mend: without an acting unit there is no side; the average of no units (1) is given.
  const uint32_t mask = side < 0 ? 0 : opposite ? (side == kBtlSideParty ? 2u : 1u) : 1u << side;
  scrSetIntReturnVal(btlTargetGetAverageLevel(static_cast<uint16_t>(mask), kDead));
  return -1;
}

}  // namespace

int32_t btlAICommandScriptCountOwnHojo() { return count(kOwn, 0, btlCond_MYHOJO); }
int32_t btlAICommandScriptCountOwnNotHojo() { return count(kOwn, 1, btlCond_MYHOJO); }
int32_t btlAICommandScriptCountOwnBad() { return count(kOwn, 0, btlCond_MYBAD); }
int32_t btlAICommandScriptCountOppHojo() { return count(kOpposing, 0, btlCond_MYHOJO); }
int32_t btlAICommandScriptCountOppNotHojo() { return count(kOpposing, 1, btlCond_MYHOJO); }
int32_t btlAICommandScriptCountOwnHp() { return count(kOwn, 0, btlCond_MYHP); }
int32_t btlAICommandScriptAverageOwnLevel() { return average(false); }
int32_t btlAICommandScriptAverageOppLevel() { return average(true); }
int32_t func_002cf340() {
  const GuestAddress a = acting();
  const int32_t attr = arg(0);
  int32_t n = 0;
  if (a && btlAICommandSelectCandidates(a, attr, 0, kSelectNormal, 0, btlCond_MYNOMAL) != 0) {
    const BtlCommand& c = btl_action_at(a)->command;
    for (int i = 0; i < c.targetCount && i < 12; ++i) {
      DatUnit* d = data_of(c.targets[i]);
      if (!d) continue;
      const uint32_t st = datCalcGetBadStatusNoDown(d);
      if (st == 0 || st == kDown) ++n;
    }
  }
  scrSetIntReturnVal(n);
  return -1;
}

// The command table's entries of these commands.
QZ_PATCH(0x7B9F58, btlAICommandScriptCountOwnHojo, "i");
QZ_PATCH(0x7B9F60, btlAICommandScriptCountOwnNotHojo, "i");
QZ_PATCH(0x7B9F68, btlAICommandScriptCountOwnBad, "i");
QZ_PATCH(0x7B9F70, btlAICommandScriptCountOppHojo, "i");
QZ_PATCH(0x7B9F78, btlAICommandScriptCountOppNotHojo, "i");
QZ_PATCH(0x7BA0F0, btlAICommandScriptCountOwnHp, "i");
QZ_PATCH(0x7BA0F8, btlAICommandScriptAverageOwnLevel, "i");
QZ_PATCH(0x7BA100, btlAICommandScriptAverageOppLevel, "i");
QZ_PATCH(0x7BA1D8, func_002cf340, "i");
