// The settings file's reader on any text, then the look-ups and typed reads over what it stored.
#include <string>

#include "../fuzz_target.h"
#include "platform/settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qzcfg_parse_text(text.c_str());
  for (const char* key : {"game.iso", "video.width", "audio.volume", "mods.enabled", "mods.load_order"}) {
    qzcfg_get(key);
    qzcfg_int(key, 0);
    qzcfg_float(key, 0.0);
    boolValue(qzcfg_get(key), 1);
  }
  uint64_t key = 0;
  qzcfg_hca_key(&key);
  return 0;
}
