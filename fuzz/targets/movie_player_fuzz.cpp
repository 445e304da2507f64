// The movie player over a movie file in the developer folder (tick clock, loop from the input's
// first byte): 40 get-current-frame calls with the played audio reported and pulled as the feed
// does; every picture handed out must fit the movie task's frame copy, match its macroblock
// counts, lie in guest memory and carry a stamp that names the held picture.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../fuzz_target.h"
#include "movie_vfs.h"
#include "platform/runtime/guest_memory.h"
#include "platform/sound/movie_player.h"
#include "platform/sound/movie_video.h"
#include "platform/sound/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    setenv("QZPC_MOVIE_CLOCK", "tick", 1);
    return fuzz::guest_library() != nullptr;
  }();
  MovieFiles* files = &process_movie_files();
  if (!ready || !files->ok()) abort();
  const std::string name = files->write("FUZZ.SFD", std::string(reinterpret_cast<const char*>(data), size));
  uint8_t params[48] = {};
  const uint32_t p = func_0057d5d8(params);
  if (!p) abort();
  const int32_t started = qzpc_movie_start(p, name.c_str(), size && (data[0] & 1));
  if (started != 1 && started != 4) abort();
  uint8_t info[144];
  int16_t pcm[2 * 256];
  for (int call = 0; call < 40; ++call) {
    func_0057e530(p, info);
    int32_t w[13];
    memcpy(w, info, sizeof w);
    if (w[0]) {
      if (w[3] < 1 || w[3] > 640 || w[4] < 1 || w[4] > 448) abort();
      if (w[5] != (w[3] + 15) / 16 || w[6] != (w[4] + 15) / 16) abort();
      if (!qz_guest_range_ok(uint32_t(w[0]), uint64_t(w[5]) * uint64_t(w[6]) * 1024)) abort();
      const qzmpeg2_picture* held = qzmpeg2_resolve_stamp(qz_g2h(uint32_t(w[0])), uint32_t(w[0]), w[5], w[6]);
      if (!held || held->width != w[3] || held->height != w[4]) abort();
    }
    const int32_t status = func_00581840(p);
    if (status < 1 || status > 4) abort();
    if (qzpc_movie_audio_current() == p) {
      qzpc_movie_audio_pull(p, pcm, 256);
      qzpc_movie_audio_played(p, uint64_t(call) * 800);
    }
  }
  func_0057db58(p);
  return 0;
}
