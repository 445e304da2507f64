// The sound driver's sequence file parser and event reader on any bytes: every track of a file
// that parses lies inside the parser's copy, and reading its events ends (at the end, an error,
// or a bounded number of events), always moving forward inside the data.
#include <cstdlib>
#include <vector>

#include "platform/sound/sdr_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> copy(data, data + size);
  SdrSeqFile f;
  if (qzsq_parse(copy.data(), copy.size(), &f) != 0) {
    if (f.seq_count) abort();
    return 0;
  }
  const uint8_t* lo = f.copy.data();
  const uint8_t* hi = lo + f.copy.size();
  for (const SdrSequence& s : f.seqs)
    for (const SdrSeqTrack& t : s.tracks) {
      if (t.data && (t.data < lo || t.data + t.length > hi)) abort();
      for (int with_delta : {1, 0}) {
        uint32_t pos = 0;
        SdrSeqEvent ev;
        for (int n = 0; n < 100000; ++n) {
          const uint32_t before = pos;
          const int r = qzsq_read_event(&t, &pos, &ev, with_delta);
          if (r != 1) break;
          if (pos <= before || pos > t.length || ev.kind < 1 || ev.kind > 5) abort();
        }
      }
    }
  qzsq_free(&f);
  return 0;
}
