// The keyboard and gamepad bindings on any settings text: the settings file's reader, then the
// bindings' read of every [input] value, as at a start and again as a reload over it (over the
// text after the input's first NUL, when it has one: the settings screen's reload of a changed
// file). Whatever the texts, Cross and Start keep a key that presses them (F11 presses nothing in
// the game).
#include <cstdlib>
#include <string>

#include "../fuzz_target.h"
#include "platform/pad/pad_bindings.h"
#include "platform/pad/pad_window.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/settings.h"

namespace {

void check_cross_and_start_have_a_key() {
  const QzpcKeyBinding* rows = qzpc_pad_key_bindings();
  for (int i = 0; i < kQzpcBindingRows; ++i) {
    if (rows[i].button != 0x4000 && rows[i].button != 0x0008) continue;
    const auto presses = [](int code) { return code != 0 && code != qz_sdl_scancode_f11(); };
    if (!presses(rows[i].first) && !presses(rows[i].second)) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t nul = text.find('\0');
  qzpc_pad_bindings_reset();
  qzcfg_parse_text(text.c_str());
  loadBindings();
  check_cross_and_start_have_a_key();
  if (nul != std::string::npos) qzcfg_parse_text(text.c_str() + nul + 1);
  loadBindings();
  check_cross_and_start_have_a_key();
  for (int code = 0; code < 512; ++code) qzpc_pad_key_buttons(code);
  return 0;
}
