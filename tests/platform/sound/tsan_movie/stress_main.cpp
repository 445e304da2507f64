// The movie player on the game thread against the mixer's render thread with the movie audio
// feed pulling through the audio bridge, built with the thread sanitizer: players are started,
// played, looped and destroyed while the feed pulls from their audio decoders, and no data race
// or use after free may show.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "adx_builder.h"
#include "mpeg2_builder.h"
#include "platform/runtime/guest_memory.h"
#include "platform/sound/mixer.h"
#include "platform/sound/movie_player.h"
#include "platform/sound/sound.h"
#include "program_stream_builder.h"

extern std::string g_movie;

int main() {
  Mpeg2StreamSpec spec;
  spec.width = 64;
  spec.height = 48;
  spec.frames = 12;
  const Mpeg2Stream video = build_mpeg2_stream(spec);
  std::vector<int16_t> pcm(48000);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(8000 * std::sin(double(i) * 0.05));
  g_movie = ps::interleave(video.bytes, build_adx(pcm, 1, 48000).bytes(), true, 512);
  if (video.bytes.empty()) return 2;
  setenv("QZPC_MOVIE_CLOCK", "tick", 1);
  qzsnd_use_offline();
  std::atomic<bool> done{false};
  std::thread renderer([&] {
    std::vector<float> block(kSndRenderFrames * 2);
    while (!done.load()) qzsnd_render(block.data(), 480);
  });
  uint8_t params[48] = {};
  std::vector<uint8_t> info(144);
  int pictures = 0;
  for (int round = 0; round < 30; ++round) {
    const uint32_t p = func_0057d5d8(params);
    if (!p || qzpc_movie_start(p, "M.SFD", round % 2) != 1) return 3;
    const int calls = 20 + round % 7 * 4;
    for (int c = 0; c < calls; ++c) {
      func_0057e530(p, info.data());
      uint32_t pixels;
      memcpy(&pixels, info.data(), 4);
      pictures += pixels != 0;
      if (c % 5 == 0) std::this_thread::yield();
    }
    if (round % 3 == 0) qzpc_movie_start(p, "M.SFD", 0);  // a restart closes the stream under the feed
    func_0057db58(p);
  }
  done.store(true);
  renderer.join();
  qzsnd_shutdown();
  if (pictures == 0) return 4;
  printf("%d pictures handed out\n", pictures);
  return 0;
}
