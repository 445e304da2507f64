// The movie player over the demultiplexer and the two decoders, its clock, the picture hand-out
// with the movie stamp, and the audio bridge of the mixer's movie feed.
#include "platform/sound/movie_player.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/avutil.h>
}

#include "platform/guestlib/gport.h"
#include "platform/guestlib/heap.h"
#include "platform/os/clock.h"
#include "platform/runtime/bindings.h"
#include "platform/sound/middleware.h"
#include "platform/sound/movie_adx.h"
#include "platform/sound/movie_demux.h"
#include "platform/sound/movie_video.h"
#include "platform/sound/sound.h"

namespace {

constexpr double kDefaultRate = 30000.0 / 1001.0;
constexpr int32_t kAudioLimit = 480000;
constexpr int32_t kFirstPictureCall = 20;
constexpr int32_t kQueuedPictureCap = 8;
constexpr int32_t kMaxWidth = 640, kMaxHeight = 448;  // the movie task's frame copy
// The longest the played audio may stand still while the clock runs before the movie follows the
// clock instead (a working device reports at least every device buffer, tens of milliseconds).
constexpr double kAudioStallSeconds = 0.25;

// A player's state. Mend: it lives in host memory, indexed by slot; guest memory holds only the
// in-use word and the creation record, so a stray guest write cannot plant a host pointer.
struct Slot {
  int32_t in_use;
  int32_t status;
  int32_t loop;
  int32_t frame_sync;
  char name[kPlyNameMax + 1];
  sfd_demux* demux;
  qzmpeg2_decoder* video;
  qzadx_decoder* audio;
  int32_t audio_rate, audio_channels;  // of the audio decoder once its header is known (bridge lock)
  int32_t restarting;                  // between the close and the reopen of a loop (bridge lock)
  int32_t end_of_stream;
  int32_t picture_pending;
  qzmpeg2_picture pending;
  int64_t pending_number;
  double frame_rate;
  int64_t taken;
  int64_t last_shown;
  int32_t started;
  int64_t calls;
  double clock_offset;
  int32_t clock_kind;  // 0 host or tick clock, 1 audio, 2 audio run out
  double last_time;
  int32_t audio_seen;      // the played audio has been read since the start
  uint64_t audio_played;   // the played frames last read
  double audio_moved_at;   // the clock's reading when they last changed
  int32_t audio_ended;
  double audio_time_at_end;
  double host_time_at_end;
  uint8_t* buffer;  // in guest memory
  uint64_t buffer_size;
  qzmpeg2_picture held;
  uint32_t held_serial;
  int32_t columns, rows, width, height;
  int64_t skipped;
};

Slot g_slots[kPlySlots];
// Written by the mixer's render thread, read by the game thread's clock.
std::atomic<int32_t> g_audio_known[kPlySlots];
std::atomic<uint64_t> g_frames_played[kPlySlots];
// Mend: the bridge calls and the stream close take this lock, so the decoder the feed pulls from
// is never freed under it (the feed runs outside the mixer lock).
std::mutex g_bridge;
std::atomic<int32_t> g_audio_ply{-1};
GuestAddress g_table;
uint32_t g_serial;
int32_t g_tick_clock = -1;
int32_t g_tiled = -1;
FILE* g_log;
bool g_log_opened;
QzpcMovieClock g_clock;

GuestAddress table() {
  if (!g_table) g_table = qz_gport_alloc(kPlySlots * kPlySlotBytes, 16);
  return g_table;
}

int32_t index_of(uint32_t handle) {
  if (!g_table || handle < g_table || handle >= g_table + kPlySlots * kPlySlotBytes) return -1;
  if ((handle - g_table) % kPlySlotBytes != 0) return -1;
  const int32_t i = static_cast<int32_t>((handle - g_table) / kPlySlotBytes);
  return g_slots[i].in_use ? i : -1;
}
Slot* slot_of(uint32_t handle) {
  const int32_t i = index_of(handle);
  return i < 0 ? nullptr : &g_slots[i];
}
int32_t index_of(const Slot* s) { return static_cast<int32_t>(s - g_slots); }

const qzmpeg2_picture* stamp_resolve(const void* host, uint32_t, int32_t, int32_t) {
  if (!host) return nullptr;
  MovieStamp st;
  std::memcpy(&st, host, sizeof st);
  if (std::memcmp(st.magic, "QZMV", 4) != 0 || st.slot >= uint32_t(kPlySlots)) return nullptr;
  const Slot& s = g_slots[st.slot];
  if (!s.in_use || st.serial != s.held_serial || !s.held.frame) return nullptr;
  return &s.held;
}

bool tiled_buffers() {
  if (g_tiled < 0) {
    const char* v = getenv("QZPC_MOVIE_TILED");
    g_tiled = v && v[0] == '1';
  }
  return g_tiled == 1;
}

void decide_clock() {
  if (g_tick_clock >= 0) return;
  const char* clock = getenv("QZPC_MOVIE_CLOCK");
  const char* turbo = getenv("QZPC_TURBO");
  const char* virt = getenv("QZPC_VIRTUAL_CLOCK");
  g_tick_clock = (clock && std::strcmp(clock, "tick") == 0) || (turbo && (turbo[0] == '1' || turbo[0] == '2')) ||
                 (virt && virt[0] == '1');
}

void close_stream(Slot* s, bool restart = false) {
  {
    std::lock_guard<std::mutex> g(g_bridge);
    s->restarting = restart;
    if (!restart && g_audio_ply.load() == index_of(s)) g_audio_ply.store(-1);
    qzadx_close(s->audio);
    s->audio = nullptr;
    s->audio_rate = s->audio_channels = 0;
  }
  qzmpeg2_close(s->video);
  sfd_demux_close(s->demux);
  s->video = nullptr;
  s->demux = nullptr;
  s->end_of_stream = 0;
  s->picture_pending = 0;
}

int open_stream(Slot* s) {
  char path[kPlyNameMax + 1];
  size_t n = 0;
  for (; s->name[n]; ++n) {
    const char c = s->name[n];
    path[n] = c == '\\' ? '/' : (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  path[n] = 0;
  s->demux = sfd_demux_open(path);
  if (!s->demux) {
    char data[300];
    snprintf(data, sizeof data, "DATA/%s", path);
    s->demux = sfd_demux_open(data);
  }
  s->video = qzmpeg2_open();
  qzadx_decoder* audio = qzadx_open();
  if (audio) qzadx_set_limit(audio, kAudioLimit);
  {
    std::lock_guard<std::mutex> g(g_bridge);
    s->audio = audio;
  }
  if (!s->demux || !s->video || !s->audio) {
    close_stream(s);
    return -1;
  }
  s->taken = 0;
  s->end_of_stream = 0;
  s->picture_pending = 0;
  return 0;
}

// One packet of the stream; 0 at the end or on a video error.
int pump(Slot* s) {
  if (s->end_of_stream) return 0;
  sfd_packet p{};
  if (sfd_demux_next(s->demux, &p) != 1) {
    qzmpeg2_flush(s->video);
    s->end_of_stream = 1;
    return 0;
  }
  if (p.stream_id == 0xC0) {
    qzadx_feed(s->audio, p.data, p.length);
    if (!s->audio_rate && qzadx_sample_rate(s->audio) > 0) {
      std::lock_guard<std::mutex> g(g_bridge);
      s->audio_rate = qzadx_sample_rate(s->audio);
      s->audio_channels = qzadx_channels(s->audio);
    }
  } else if (p.stream_id == 0xE0) {
    if (qzmpeg2_feed(s->video, p.data, p.length, p.has_pts ? int64_t(p.pts) : AV_NOPTS_VALUE) < 0) {
      s->status = kPlyStatusError;
      return 0;
    }
  }
  return 1;
}

int next_picture(Slot* s) {
  if (s->picture_pending) return 1;
  while (qzmpeg2_pending(s->video) == 0)
    if (!pump(s) && (s->status == kPlyStatusError || qzmpeg2_pending(s->video) == 0)) return 0;
  if (qzmpeg2_receive(s->video, &s->pending) != 1) return 0;
  s->pending_number = s->taken++;
  s->picture_pending = 1;
  return 1;
}

double clock_reading(const Slot* s) {
  if (g_tick_clock == 1) return double(s->calls) * 1001.0 / 30000.0;
  return double(g_clock ? g_clock() : qz_os_now_ns()) * 1e-9;
}

double movie_time(Slot* s, bool reset) {
  const int32_t i = index_of(s);
  const double r = clock_reading(s);
  double t;
  int32_t kind;
  const int32_t rate = s->audio ? qzadx_sample_rate(s->audio) : 0;
  if (!g_audio_known[i].load()) {
    t = r, kind = 0;
  } else if (s->audio_ended) {
    t = s->audio_time_at_end + r - s->host_time_at_end, kind = 2;
  } else if (!s->audio || rate <= 0) {
    t = r, kind = 0;
  } else {
    const uint64_t played = g_frames_played[i].load();
    if (reset || !s->audio_seen || played != s->audio_played) {
      s->audio_seen = 1;
      s->audio_played = played;
      s->audio_moved_at = r;
    }
    t = double(played) / rate, kind = 1;
    // Mend: the audio's end is its end mark played out, not only the stream's end; the last
    // pictures after a sound that ends with them were due after it, so the stream's end was never
    // reached and the movie waited for ever.
    if ((s->end_of_stream || qzadx_ended(s->audio)) && int64_t(played) >= qzadx_total(s->audio)) {
      s->audio_ended = 1;
      s->audio_time_at_end = t;
      s->host_time_at_end = r;
    } else if (r - s->audio_moved_at > kAudioStallSeconds) {
      // Mend: an output that stands still (none playing, one that starts late, underruns or
      // stalls) no longer holds the pictures: the clock runs the movie on until the audio moves.
      t = r, kind = 0;
    }
  }
  double movie;
  if (reset) {
    s->clock_offset = t;
    s->clock_kind = kind;
    movie = 0;
  } else {
    if (kind != s->clock_kind) {
      s->clock_offset = t - s->last_time;
      s->clock_kind = kind;
    }
    movie = t - s->clock_offset;
  }
  s->last_time = movie;
  return movie;
}

void put_word(void* info, int word, uint32_t v) { std::memcpy(static_cast<uint8_t*>(info) + 4 * word, &v, 4); }

// Hands out the pending picture: false when a failure set the error status.
bool hand_out(Slot* s, void* info) {
  const int32_t w = s->pending.width, h = s->pending.height;
  // Mend: the movie task's frame copy holds 640 x 448 pictures; a larger one would overflow it.
  if (w <= 0 || h <= 0 || w > kMaxWidth || h > kMaxHeight) {
    fprintf(stderr, "movie: picture of %d x %d in \"%s\" is larger than %d x %d; movie stopped\n", w, h, s->name,
            kMaxWidth, kMaxHeight);
    s->status = kPlyStatusError;
    return false;
  }
  const int32_t columns = (w + 15) / 16, rows = (h + 15) / 16;
  const uint64_t need = uint64_t(columns) * uint64_t(rows) * kQzmpeg2TileBytes;
  if (need > s->buffer_size) {
    auto* grown = static_cast<uint8_t*>(qzpc_heap_realloc(s->buffer, need));
    if (!grown) {
      s->status = kPlyStatusError;
      return false;
    }
    std::memset(grown, 0, need);
    s->buffer = grown;
    s->buffer_size = need;
  }
  qzmpeg2_picture held{};
  if (qzmpeg2_frame_hold(&s->pending, &held) < 0) {
    s->status = kPlyStatusError;
    return false;
  }
  qzmpeg2_frame_release(&s->held);
  s->held = held;
  s->held_serial = ++g_serial;
  s->columns = columns, s->rows = rows, s->width = w, s->height = h;
  const MovieStamp stamp{{'Q', 'Z', 'M', 'V'}, uint32_t(index_of(s)), s->held_serial, 0};
  std::memcpy(s->buffer, &stamp, sizeof stamp);
  if (tiled_buffers() && qzmpeg2_to_ipu_rgb32(s->video, &s->pending, s->buffer) < 0) {
    s->status = kPlyStatusError;
    return false;
  }
  s->picture_pending = 0;
  if (!s->started) {
    int32_t num = 0, den = 0;
    qzmpeg2_frame_rate(s->video, &num, &den);
    s->frame_rate = num > 0 && den > 0 ? double(num) / den : kDefaultRate;
    s->started = 1;
    s->status = kPlyStatusPlaying;
  }
  const int32_t n = int32_t(s->pending_number);
  s->last_shown = s->pending_number;
  const uint32_t words[kMovieFrameInfoWords] = {qz_h2g(s->buffer), uint32_t(n), 2, uint32_t(w), uint32_t(h),
                                                uint32_t(columns), uint32_t(rows), 3,
                                                uint32_t(int32_t(std::lround(s->frame_rate * 1000.0))), uint32_t(n),
                                                uint32_t(int64_t(n) * 1000), 1001, uint32_t(n)};
  std::memcpy(info, words, sizeof words);
  return true;
}

void get_frame(Slot* s, void* info) {
  ++s->calls;
  if (!s->started && s->calls < kFirstPictureCall) return;
  const int32_t i = index_of(s);
  const int32_t rate = s->audio ? qzadx_sample_rate(s->audio) : 0;
  if (g_audio_known[i].load() && !s->end_of_stream && rate > 0) {
    // Mend: the one-second audio lead also stops at 8 queued pictures or at the audio's end mark,
    // so that a movie whose sound ends early does not decode its whole video in one call.
    while (qzadx_available(s->audio) < rate && qzmpeg2_pending(s->video) <= kQueuedPictureCap &&
           !qzadx_ended(s->audio))
      if (!pump(s)) break;
  }
  double t = movie_time(s, s->last_shown < 0);
  int64_t target;
  if (!s->started) {
    target = 0;
  } else if (s->frame_sync) {
    target = s->last_shown + 1;
  } else {
    const int64_t g = int64_t(std::floor(s->frame_rate * t));
    if (s->clock_kind == 1) {
      if (s->last_shown >= g) return;
      target = g;
    } else if (s->last_shown + 1 < g) {
      target = g;
    } else if (s->last_shown <= g) {
      target = s->last_shown + 1;
    } else {
      return;
    }
  }
  for (;;) {
    if (!next_picture(s)) {
      if (s->status == kPlyStatusError) return;
      // Mend: a pass without a single picture ends in the error status; it used to stay
      // preparing for ever (or, with loop, restart without end inside this call).
      if (s->taken == 0) {
        s->status = kPlyStatusError;
        return;
      }
      if (!s->loop) {
        if (s->started && std::floor(t * s->frame_rate) >= double(s->taken)) s->status = kPlyStatusFinished;
        return;
      }
      // Mend: the feed keeps seeing this movie while its stream is reopened; seeing none, it
      // could drop its stream and count the played audio from 0, holding the pictures back for
      // as long as the pass before had played.
      close_stream(s, true);
      const int reopened = open_stream(s);
      {
        std::lock_guard<std::mutex> g(g_bridge);
        s->restarting = 0;
      }
      if (reopened < 0) {
        if (g_audio_ply.load() == i) g_audio_ply.store(-1);
        s->status = kPlyStatusError;
        return;
      }
      g_audio_ply.store(i);
      t = movie_time(s, true);
      s->last_shown = -1;
      target = 0;
      continue;
    }
    if (s->pending_number < target && !s->frame_sync) {
      ++s->skipped;
      s->picture_pending = 0;
      continue;
    }
    hand_out(s, info);
    return;
  }
}

void log_call(const Slot* s, const void* info) {
  if (!g_log_opened) {
    g_log_opened = true;
    const char* path = getenv("QZPC_MOVIE_LOG");
    if (path && *path) g_log = fopen(path, "w");
  }
  if (!g_log || !info) return;
  int32_t w[kMovieFrameInfoWords];
  std::memcpy(w, info, sizeof w);
  const long long calls = s ? s->calls : -1;
  const int status = s ? s->status : -1;
  if (w[0])
    fprintf(g_log, "calls %lld stat %d frame index %d size %dx%d number %d\n", calls, status, w[1], w[3], w[4], w[9]);
  else
    fprintf(g_log, "calls %lld stat %d no frame\n", calls, status);
  fflush(g_log);
}

void free_slot(Slot* s) {
  close_stream(s);
  qzmpeg2_frame_release(&s->held);
  qzpc_heap_free(s->buffer);
  const int32_t i = index_of(s);
  g_audio_known[i].store(0);
  g_frames_played[i].store(0);
  std::memset(qz_g2h(g_table + uint32_t(i) * kPlySlotBytes), 0, kPlySlotBytes);
  std::lock_guard<std::mutex> g(g_bridge);
  *s = Slot{};
}

}  // namespace

void qzpc_mwply_init() { qzmpeg2_set_stamp_resolver(stamp_resolve); }

int32_t qzpc_mwply_calc_work(void*) { return 4096; }

uint32_t func_0057d5d8(void* params) {
  if (!params) return 0;
  qzpc_mwply_init();
  const GuestAddress t = table();
  if (!t) return 0;
  for (int32_t i = 0; i < kPlySlots; ++i) {
    Slot& s = g_slots[i];
    if (s.in_use) continue;
    {
      std::lock_guard<std::mutex> g(g_bridge);
      s = Slot{};
      s.in_use = 1;
    }
    s.status = kPlyStatusCreated;
    s.last_shown = -1;
    s.frame_rate = kDefaultRate;
    g_audio_known[i].store(0);
    g_frames_played[i].store(0);
    const GuestAddress handle = t + uint32_t(i) * kPlySlotBytes;
    uint8_t* guest = static_cast<uint8_t*>(qz_g2h(handle));
    std::memset(guest, 0, kPlySlotBytes);
    qz_guest_write32(handle, 1);
    std::memcpy(guest + 4, params, 48);
    return handle;
  }
  return 0;
}
QZ_NATIVE(0x57D5D8, func_0057d5d8, "ip");

void func_0057db58(uint32_t player) {
  if (Slot* s = slot_of(player)) free_slot(s);
}
QZ_NATIVE(0x57DB58, func_0057db58, "vi");

int32_t qzpc_movie_start(uint32_t player, const char* name, int32_t loop) {
  Slot* s = slot_of(player);
  if (!s || !name) return s ? s->status : kPlyStatusError;
  if (s->demux || s->video || s->audio) close_stream(s);
  snprintf(s->name, sizeof s->name, "%s", name);
  s->loop = loop != 0;
  s->started = 0;
  s->last_shown = -1;
  s->calls = 0;
  s->audio_ended = 0;
  s->audio_seen = 0;
  const int32_t i = index_of(s);
  g_audio_known[i].store(0);
  g_frames_played[i].store(0);
  decide_clock();
  if (open_stream(s) == 0) {
    s->status = kPlyStatusPreparing;
    g_audio_ply.store(i);
  } else {
    s->status = kPlyStatusError;
  }
  return s->status;
}

void qzpc_mwply_set_frm_sync(uint32_t player, int32_t on) {
  if (Slot* s = slot_of(player)) s->frame_sync = on;
}

int32_t qzpc_mwply_get_cur_frm(uint32_t player, void* info) {
  Slot* s = slot_of(player);
  if (info) {
    put_word(info, 0, 0);
    if (s && (s->status == kPlyStatusPreparing || s->status == kPlyStatusPlaying)) get_frame(s, info);
  }
  log_call(s, info);
  return 0;
}

void qzpc_mwply_rel_cur_frm(uint32_t) {}

void qzpc_mwply_release_lp(uint32_t player) {
  if (Slot* s = slot_of(player)) s->loop = 0;
}

int32_t qzpc_mwply_active() {
  for (const Slot& s : g_slots)
    if (s.in_use && (s.status == kPlyStatusPreparing || s.status == kPlyStatusPlaying)) return 1;
  return 0;
}

int32_t qzpc_mwply_fill_tiled(uint32_t player) {
  Slot* s = slot_of(player);
  if (!s || !s->held.frame || !s->buffer || !s->video) return -1;
  qzmpeg2_picture copy{};
  if (qzmpeg2_frame_hold(&s->held, &copy) < 0) return -1;
  const int ret = qzmpeg2_to_ipu_rgb32(s->video, &copy, s->buffer);
  qzmpeg2_frame_release(&copy);
  return ret < 0 ? -1 : 0;
}

int64_t qzpc_mwply_skipped(uint32_t player) {
  const Slot* s = slot_of(player);
  return s ? s->skipped : 0;
}

int32_t func_00581840(uint32_t player) {
  const Slot* s = slot_of(player);
  return s ? s->status : kPlyStatusError;
}
QZ_NATIVE(0x581840, func_00581840, "ii");

int32_t func_0057c680(void* params) { return qzpc_mwply_calc_work(params); }
QZ_NATIVE(0x57C680, func_0057c680, "ip");
void func_0057e378(uint32_t player, int32_t on) { qzpc_mwply_set_frm_sync(player, on); }
QZ_NATIVE(0x57E378, func_0057e378, "vii");
void func_0057e530(uint32_t player, void* info) { qzpc_mwply_get_cur_frm(player, info); }
QZ_NATIVE(0x57E530, func_0057e530, "vip");
void func_0057ee50(uint32_t player) { qzpc_mwply_rel_cur_frm(player); }
QZ_NATIVE(0x57EE50, func_0057ee50, "vi");

int func_0057f768(void*) {
  qzpc_mwply_init();
  return 0;
}
QZ_NATIVE(0x57F768, func_0057f768, "ip");

void qzpc_movie_use_clock(QzpcMovieClock clock) { g_clock = clock; }

// ---- The audio bridge ----

uint32_t qzpc_movie_audio_current() {
  std::lock_guard<std::mutex> g(g_bridge);
  const int32_t i = g_audio_ply.load();
  if (i < 0 || !g_slots[i].in_use || !(g_slots[i].audio || g_slots[i].restarting)) return 0;
  return g_table + uint32_t(i) * kPlySlotBytes;
}

int32_t qzpc_movie_audio_format(uint32_t player, int32_t* rate, int32_t* channels) {
  std::lock_guard<std::mutex> g(g_bridge);
  const Slot* s = slot_of(player);
  if (!s || !s->audio) return 0;
  const int32_t r = s->audio_rate, c = s->audio_channels;
  if (r <= 0 || c <= 0) return 0;
  if (rate) *rate = r;
  if (channels) *channels = c;
  return 1;
}

int32_t qzpc_movie_audio_pull(uint32_t player, int16_t* destination, int32_t frames) {
  std::lock_guard<std::mutex> g(g_bridge);
  const Slot* s = slot_of(player);
  if (!s || !s->audio || !destination || frames <= 0) return 0;
  return qzadx_pull(s->audio, destination, frames);
}

void qzpc_movie_audio_played(uint32_t player, uint64_t frames) {
  std::lock_guard<std::mutex> g(g_bridge);
  const int32_t i = index_of(player);
  if (i < 0) return;
  g_frames_played[i].store(frames);
  g_audio_known[i].store(1);
}
