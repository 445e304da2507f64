// The sound engine, audio middleware back ends and movies, as far as other parts call them.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Processor-RAM allocation: (ignored, size, ignored) -> an address of the emulated 2 MiB
// input/output processor RAM from 0x100000, or 0. (Sound memory is func_0051d6f8.)
uint32_t func_0050b690(uint32_t name, uint32_t size, uint32_t flags);

// Playback by file name ("VOL:" + name): the next playback handle of a sound object, starting a
// handle on a file, starting a sound object on a file.
void* func_0054d390(void* sound, const char* name);
void func_0054b2e8(void* handle, const char* name);
void func_0054d0a0(void* sound, const char* name);
// The movie service's start: (player, movie name, loop flag) -> the player's new status.
int32_t qzpc_movie_start(uint32_t player, const char* name, int32_t loop);
// Frees a block of processor RAM: 0, or -1 when no allocation starts at the address.
int32_t func_0050b710(uint32_t address);
// Hands SIF DMA descriptors {source guest address, destination IOP address, size, mode} to the
// emulated channel: the transfer id, 0 when refused.
uint32_t sceSifSetDma(void* descriptors, int32_t count);

// The sound library: start-up (audio output and the emulated driver) and the remote command.
int32_t func_00512868();
int32_t func_005129c0(int32_t a, int32_t command, int32_t b, int32_t c);
// The sound-memory heap: (buffer, ignored, flag) restarts it (-1 for a null buffer; a non-zero
// flag reaches up to 0x200000, else 0x1C0000), and a new region's SPU address (0xFFFFFFFF: none).
int32_t func_0051d5b0(void* table, int32_t count, int32_t mode);
uint32_t func_0051d6f8(uint32_t size);

// Audio handles (guest addresses) of the audio layer's sound server.
int32_t func_0054d080(void* record);                                    // work bytes for a record
GuestAddress func_0054d030(void* record, void* work, int32_t work_size);  // new handle, or 0
void func_0054d060(GuestAddress handle);                                // destroy
int32_t func_0054d148(GuestAddress handle);                             // status 0..4
void func_0054d100(GuestAddress handle);                                // stop (fades out)
void func_0054d118(GuestAddress handle, int32_t on);                    // pause / unpause
int32_t func_0054d130(GuestAddress handle);                             // not 0 while paused
void func_0054d208(GuestAddress handle, int32_t flag);                  // loop flag
void func_0054d1a8(GuestAddress handle, int32_t level);                 // output level
void func_0054d0b8(GuestAddress handle, int32_t partition, int32_t file_id);
void func_0054d0d0(GuestAddress handle, GuestAddress data, int32_t size);
void func_0054d0e8(GuestAddress handle, GuestAddress data, int32_t entry);
// Handle timing in frames: fade-out, fade-in, volume change, switch delay, fade-end hold.
void func_0054d220(GuestAddress handle, int32_t frames);
void func_0054d238(GuestAddress handle, int32_t frames);
void func_0054d250(GuestAddress handle, int32_t frames);
void func_0054d2b0(GuestAddress handle, int32_t frames);
void func_0054d2e0(GuestAddress handle, int32_t frames);
// The voice highlight: fade-down time, fade-back time, depth, enable.
void func_0054d4b8(int32_t value);
void func_0054d4f0(int32_t value);
void func_0054d528(int32_t value);
void func_0054d468();
// The middleware's server frequency and one step of its servers.
int32_t func_005497b0(int32_t value);
void func_00540ec0();
// Load status of an AFS partition: 3 loaded, 4 error, other values while loading.
int32_t func_0053c268(int32_t partition);

// Movie players (8 slots). A player is a guest address; 0 is none.
// Work size a player with these 48-byte creation parameters needs.
int32_t func_0057c680(void* params);
// A player with a copy of the parameters, or 0 when no slot is free or the parameters are missing.
uint32_t func_0057d5d8(void* params);
void func_0057e378(uint32_t player, int32_t mode);  // frame synchronisation mode
// Fills the 144-byte frame description of the current frame (word 0: its pixels, 0 = none).
void func_0057e530(uint32_t player, void* frame);
void func_0057ee50(uint32_t player);   // releases the current frame
int32_t func_00581840(uint32_t player);  // status 0 to 3 (3 finished), 4 no player or failed
void func_0057db58(uint32_t player);   // closes the player and frees its slot
// Stops the audio of a player's movie; closing the player releases the movie either way.
void func_00584338(uint32_t player);
// Puts a decoded frame (image guest address, column and row counts) into the movie raster.
void qzpc_movie_upload(void* raster, uint32_t image, int32_t columns, int32_t rows);

// Platform start-up's settings of the mixer: the user volume (clamped to 0..1), the output
// latency mode ("low", "normal", "safe"; null or anything else is normal), the per-VBLANK render
// step and the switch of the muted frame-driven mode that the frame boundary's hooks call.
void qzsnd_set_user_volume(float volume);
void qzsnd_set_latency(const char* mode);
void qzsnd_virtual_tick();
void qzsnd_set_frame_driven(int on);

// One audio event of the mixer's diagnostic snapshot.
struct QzsndDiagEvent {
  uint64_t time_ns;  // on the qz_os_now_ns clock
  uint32_t kind;     // 1 late callback, 2 slow render, 3 lock wait, 4 stream gap
  uint32_t value1;   // µs
  uint32_t value2;   // µs, or the sound category for kind 4
  uint32_t pad;
};
static_assert(sizeof(QzsndDiagEvent) == 24);

// The mixer's counters for the diagnostics run; the maxima and the peak are since the last poll.
struct QzsndDiagSnapshot {
  uint32_t output_active;
  uint32_t device_buffer_us;
  uint64_t callbacks;
  uint64_t late_callbacks;
  uint64_t slow_renders;
  uint64_t lock_waits;
  uint64_t clipped_samples;
  uint64_t render_ns_sum;
  uint64_t stream_gaps;
  uint64_t silent_samples;  // at 48 kHz
  uint64_t max_render_ns;
  uint64_t max_callback_gap_ns;
  uint64_t max_other_ns;
  uint64_t max_stream_gap_ns;
  float peak;
  QzsndDiagEvent events[16];
  uint32_t event_count;
};
// Fills the snapshot (zeroed first), clears the since-last-poll maxima and copies at most 16
// events written since the last poll (from the 32nd newest when more wait); the new read count.
uint32_t qzsnd_diag_poll(QzsndDiagSnapshot* out);
