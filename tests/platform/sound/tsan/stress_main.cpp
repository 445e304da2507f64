// A producer thread against the renderer thread on one stream, built with the thread sanitizer:
// the lock-free ring (release commits, acquire reads of the consumed position) and the mixer
// lock must show no data race, and every frame must arrive once and in order.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/sound/mixer.h"
#include "platform/sound/sound.h"

int main() {
  qzsnd_use_offline();
  SndVoice* v = qzsnd_stream_create(1, 2048);
  if (!v) return 2;
  qzsnd_voice_set_gain(v, 0, 1.0f, 1.0f);
  qzsnd_voice_play(v, 1);
  std::vector<float> out(kSndRenderFrames * 2);
  qzsnd_render(out.data(), 240);
  constexpr uint32_t kTotal = 300000;
  std::atomic<bool> done{false};
  std::vector<int> heard;
  // The renderer on its own thread, as the device callback is; the main thread produces and
  // also steers the voice under the lock meanwhile.
  std::thread renderer([&] {
    std::vector<float> block(kSndRenderFrames * 2);
    while (!done.load() || qzsnd_stream_data(v) > 0) {
      qzsnd_render(block.data(), 512);
      for (uint32_t f = 0; f < 512; ++f)
        if (block[f * 2] != 0.0f) heard.push_back(int(std::lround(block[f * 2] * 32768.0f)));
    }
  });
  uint32_t sent = 0;
  int16_t piece[300];
  while (sent < kTotal) {
    uint32_t n = std::min<uint32_t>({qzsnd_stream_room(v), 300, kTotal - sent});
    if (n == 0) {
      qzsnd_voice_set_category(v, 0);
      std::this_thread::yield();
      continue;
    }
    for (uint32_t i = 0; i < n; ++i) piece[i] = int16_t(1 + (sent + i) % 29000);
    qzsnd_stream_write(v, 0, 0, piece, n);
    qzsnd_stream_commit(v, n);
    sent += n;
  }
  done.store(true);
  renderer.join();
  QzsndDiagSnapshot d;
  qzsnd_diag_poll(&d);
  if (heard.size() != kTotal) {
    fprintf(stderr, "heard %zu of %u frames\n", heard.size(), kTotal);
    return 1;
  }
  for (uint32_t i = 0; i < kTotal; ++i)
    if (heard[i] != int(1 + i % 29000)) {
      fprintf(stderr, "frame %u heard %d\n", i, heard[i]);
      return 1;
    }
  qzsnd_shutdown();
  printf("%u frames in order\n", kTotal);
  return 0;
}
