// The sound driver's bank header parser on any bytes: a header that parses has every tone's
// fields in its sets and whole tables; converting each tone's envelope and pitch stays finite.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/sound/sdr_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> copy(data, data + size);  // exactly the input's bytes
  SdrBank bank;
  if (qzhd_parse(copy.data(), copy.size(), &bank) != 0) {
    if (bank.set_count || bank.sample_count) abort();
    return 0;
  }
  if (bank.samples.size() != bank.sample_count || bank.sets.size() != bank.set_count || bank.set_count > 256) abort();
  for (const SdrToneSet& s : bank.sets)
    for (const SdrTone& t : s.tones) {
      SndEnvelope e;
      qzhd_adsr_to_env(t.env1, t.env2, &e);
      if (!(e.attack >= 0 && e.attack <= 30 && e.release >= 0.003f && e.release <= 30 && e.sustain > 0 &&
            e.sustain <= 1 && e.sustain_decay >= 0 && e.sustain_decay <= 60))
        abort();
      if (!std::isfinite(qzspu_pitch_rate(44100, t.coarse * 128 + t.fine))) abort();
    }
  qzhd_free(&bank);
  return 0;
}
