// The movie audio feed: a mixer tick hook that keeps one movie-category stream topped up from the
// movie player's audio and tells the player how much of it has been played; and the players'
// audio stop.
#include <algorithm>

#include "platform/runtime/bindings.h"
#include "platform/sound/mixer.h"
#include "platform/sound/movie_player.h"
#include "platform/sound/sound.h"

namespace {

constexpr uint32_t kFeedStreamFrames = 32768;
constexpr uint32_t kFeedPullFrames = 2048;
constexpr SndCategory kMovieCategory = 3;

// Touched only by the hook (the render thread).
struct Feed {
  uint32_t handle;
  SndVoice* stream;
  int32_t channels;
  uint32_t mark;
  uint64_t played;
  uint32_t generation;  // the mixer's reset count when the stream was made
};
Feed feed;
int16_t pulled[kFeedPullFrames * 2];
int16_t left[kFeedPullFrames], right[kFeedPullFrames];

// A mixer reset frees every voice: after one the feed's stream is gone, and its slot may be another
// owner's stream now, which must not be fed or destroyed.
void forget_stale_stream() {
  if (feed.stream && (feed.stream->kind != 1 || feed.generation != qzsnd_voices_generation())) feed.stream = nullptr;
}

void drop_stream() {
  forget_stale_stream();
  if (feed.stream) qzsnd_voice_destroy(feed.stream);
  feed.stream = nullptr;
}

bool open_stream(uint32_t h) {
  int32_t rate = 0, channels = 0;
  if (!qzpc_movie_audio_format(h, &rate, &channels) || (channels != 1 && channels != 2) || rate <= 0) return false;
  SndVoice* s = qzsnd_stream_create(channels, kFeedStreamFrames);
  if (!s) return false;
  qzsnd_voice_set_rate(s, rate);
  qzsnd_voice_set_category(s, kMovieCategory);
  if (channels == 1) {
    qzsnd_voice_set_gain(s, 0, 1.0f, 1.0f);
  } else {
    qzsnd_voice_set_gain(s, 0, 1.0f, 0.0f);
    qzsnd_voice_set_gain(s, 1, 0.0f, 1.0f);
  }
  qzsnd_voice_play(s, 1);
  feed.stream = s;
  feed.generation = qzsnd_voices_generation();
  feed.channels = channels;
  feed.mark = qzsnd_stream_consumed(s);
  return true;
}

void fill() {
  for (uint32_t room; (room = qzsnd_stream_room(feed.stream)) > 0;) {
    const int32_t want = int32_t(std::min(room, kFeedPullFrames));
    const int32_t got = qzpc_movie_audio_pull(feed.handle, pulled, want);
    if (got <= 0) break;
    if (feed.channels == 2) {
      for (int32_t i = 0; i < got; ++i) {
        left[i] = pulled[2 * i];
        right[i] = pulled[2 * i + 1];
      }
      qzsnd_stream_write(feed.stream, 0, 0, left, uint32_t(got));
      qzsnd_stream_write(feed.stream, 1, 0, right, uint32_t(got));
    } else {
      qzsnd_stream_write(feed.stream, 0, 0, pulled, uint32_t(got));
    }
    qzsnd_stream_commit(feed.stream, uint32_t(got));
  }
}

void movie_tick(double) {
  forget_stale_stream();
  const uint32_t h = qzpc_movie_audio_current();
  if (h != feed.handle) {
    if (feed.stream) {
      // The movie has gone: its last frames play out before the stream goes.
      if (!h && qzsnd_stream_data(feed.stream) > 0) return;
      drop_stream();
    }
    feed.handle = h;
    feed.mark = 0;
    feed.played = 0;
  }
  if (!h) return;
  if (!feed.stream && !open_stream(h)) {
    qzpc_movie_audio_played(h, 0);
    return;
  }
  fill();
  const uint32_t consumed = qzsnd_stream_consumed(feed.stream);
  feed.played += uint32_t(consumed - feed.mark);
  feed.mark = consumed;
  qzpc_movie_audio_played(h, feed.played);
}

// Registered before main, so the feed holds the first hook slot.
struct Register {
  Register() { qzsnd_add_tick_hook(movie_tick); }
} movie_audio_register;

}  // namespace

// Mend: the release of a movie with audio calls this, which had no body and stopped the run at
// the end of every such movie; closing the player stops its audio, so there is nothing to do.
void func_00584338(uint32_t) {}
QZ_NATIVE(0x584338, func_00584338, "vi");
