// Runs one script command as the interpreter would: a running script's record with the given
// integer parameters, then a call of the command's native body through its slot of the script
// command table. The slots are first bound with bind_script_commands.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace script_command {

constexpr GuestAddress kCommandTable = 0x7B92B0;
constexpr GuestAddress kRecord = 0x1B06000;
inline GuestAddress slot(uint32_t n) { return kCommandTable + 8 * n; }

// Gives each command's slot a placeholder the native bodies then replace.
inline void bind_script_commands(std::initializer_list<uint32_t> numbers) {
  for (uint32_t n : numbers) qz_guest_write32(slot(n), 0x1E80000 + 16 * n);
  qzpc_apply_patches();
}

struct Result {
  int32_t done;   // what the body returned: 1 complete, 0 again next frame
  bool set;       // whether the result register was written
  int32_t value;  // the result register
};

// Command n with its parameters in order and the script's user data.
inline Result run(uint32_t n, std::vector<int32_t> params = {}, GuestAddress userData = 0) {
  std::memset(qz_g2h(kRecord), 0, sizeof(ScrProcessRecord));
  qz_guest_write32(kScrCurrentScript, kRecord);
  auto* r = qz_guest_ptr<ScrProcessRecord>(kRecord);
  r->types[kScrReturnRegister] = 0xEE;
  r->userData = userData;
  r->depth = static_cast<int32_t>(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    r->types[params.size() - 1 - i] = kScrTypeInt;
    r->values[params.size() - 1 - i] = params[i];
  }
  const int32_t done = qz_fn_call_target<int32_t()>(qz_guest_read32(slot(n)), qz_fn_sig_parse("i"))();
  const bool set = r->types[kScrReturnRegister] != 0xEE;
  const int32_t value = r->values[kScrReturnRegister];
  qz_guest_write32(kScrCurrentScript, 0);
  return {done, set, value};
}

}  // namespace script_command
