// The keyboard and gamepad bindings on any settings text: the settings file's reader, then the
// bindings' read of every [input] value, as at a start and again as a reload over it.
#include <string>

#include "../fuzz_target.h"
#include "platform/pad/pad_bindings.h"
#include "platform/pad/pad_window.h"
#include "platform/settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qzpc_pad_bindings_reset();
  qzcfg_parse_text(text.c_str());
  loadBindings();
  loadBindings();
  for (int code = 0; code < 512; ++code) qzpc_pad_key_buttons(code);
  return 0;
}
