// The movie player: eight player slots whose guest addresses are the game's handles, each playing
// one movie file (demultiplexed, MPEG-2 video and ADX audio decoded), timed by the played audio or
// by a clock, handing each picture to the game as a stamped buffer in guest memory; and the audio
// bridge through which the mixer's movie feed pulls the sound and reports what it has played.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct qzmpeg2_picture;

constexpr int32_t kPlySlots = 8;
constexpr uint32_t kPlySlotBytes = 696;
constexpr int32_t kPlyNameMax = 255;
constexpr int32_t kPlyStatusCreated = 0, kPlyStatusPreparing = 1, kPlyStatusPlaying = 2, kPlyStatusFinished = 3,
                  kPlyStatusError = 4;

// The first 16 bytes of every picture handed out.
struct MovieStamp {
  char magic[4];  // "QZMV"
  uint32_t slot;
  uint32_t serial;
  uint32_t zero;
};
static_assert(sizeof(MovieStamp) == 16);

// The frame information words the player writes (the game's record is larger).
constexpr int32_t kMovieFrameInfoWords = 13;

int32_t qzpc_mwply_calc_work(void* params);
void qzpc_mwply_set_frm_sync(uint32_t player, int32_t on);
// Fills the frame information (word 0: the picture buffer, 0 when none this call); returns 0.
int32_t qzpc_mwply_get_cur_frm(uint32_t player, void* frame_info);
void qzpc_mwply_rel_cur_frm(uint32_t player);
void qzpc_mwply_init();
void qzpc_mwply_release_lp(uint32_t player);
// 1 while any player in use is preparing or playing.
int32_t qzpc_mwply_active();
// Writes the held picture into the player's buffer in the tiled 32-bit layout: 0, or -1.
int32_t qzpc_mwply_fill_tiled(uint32_t player);
// Pictures a player dropped to catch up with its clock (0 for an unknown handle).
int64_t qzpc_mwply_skipped(uint32_t player);

// The audio bridge (the mixer's render thread). A handle of 0 is none.
uint32_t qzpc_movie_audio_current();
int32_t qzpc_movie_audio_format(uint32_t player, int32_t* rate, int32_t* channels);
int32_t qzpc_movie_audio_pull(uint32_t player, int16_t* destination, int32_t frames);
void qzpc_movie_audio_played(uint32_t player, uint64_t frames);

// The clock of the host-clock mode in nanoseconds; tests put a clock of their own here (null: the
// monotonic clock).
using QzpcMovieClock = uint64_t (*)();
void qzpc_movie_use_clock(QzpcMovieClock clock);

// The picture upload: tiled 32-bit macroblocks (column-major, 1,024 bytes each) into RGBA rows
// with alpha 255, and the count of pictures converted on the GPU.
void qzpc_movie_detile_rgb32(const uint8_t* tiles, int32_t columns, int32_t rows, uint8_t* destination,
                             int32_t stride, int32_t width, int32_t height);
int64_t qzpc_movie_upload_gpu_frames();
