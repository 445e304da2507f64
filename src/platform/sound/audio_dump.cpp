// The audio dump and hash: every limited block the mixer renders, as 16-bit stereo at 48 kHz,
// written to a raw or WAV file and summarised by a SHA-256 in a small text file, optionally only
// for a window of presented frames. Deterministic runs compare these digests between builds.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/diag/diag.h"
#include "platform/os/exit_handlers.h"
#include "platform/os/files.h"
#include "platform/runtime/digest.h"
#include "platform/runtime/kernel.h"
#include "platform/sound/mixer.h"

namespace {

// Turns the mixer's float blocks into 16-bit stereo and sends the same samples to an optional file
// and an optional running digest. Environment settings are read once, at first use, and the result
// is kept in three shared records until the test reset. One mutex covers that state: the public
// functions take it, and the helpers ending in _locked expect it to be held already. A block
// passes the frame window, is converted in pieces, and then the WAV header, size limit and digest
// text are brought up to date.
constexpr size_t kPathMax = 512;
// 4 MiB of samples, about 22 seconds of sound, between rewrites of the digest file.
constexpr uint64_t kHashRewrite = 4194304;
// Mend: the WAV header's 32-bit sizes wrap after 4 GiB, so a WAV stops at this many data bytes.
constexpr uint64_t kWavDataMax = 0x100000000ull - 44;

// The limit is in bytes, 0 for none, and the total counts sample bytes without the 44-byte header.
// decided stays set after a failed open, so the open isn't tried again on each block.
struct Dump {
  bool decided = false;
  FILE* file = nullptr;
  bool wav = false;
  uint64_t limit = 0;
  uint32_t wav_bytes = 0;
  uint64_t total = 0;
  bool stopped = false;
  char path[kPathMax] = {};
};
struct Hash {
  bool decided = false;
  bool on = false;
  char path[kPathMax] = {};
  QzDigestContext digest;
  uint64_t bytes = 0;
  uint64_t at_last_write = 0;
};
// Frames from first up to but not including end; the defaults let every block through.
struct Window {
  bool decided = false;
  uint32_t first = 0, end = 0xFFFFFFFFu;
};
Dump dump;
Hash hash;
Window window;
bool hash_at_exit = false;  // the exit handler is registered once, whatever resets came between
std::mutex dump_mutex;  // the render thread and the exit handler

void put_u16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Rewrites the header in place and returns to the end of the file, so the next samples are
// appended. The RIFF size is the data plus the 36 header bytes after that field; the byte rate is
// 48,000 * 4 = 192,000.
void write_wav_header(FILE* f, uint32_t data) {
  uint8_t h[44];
  memcpy(h, "RIFF", 4);
  put_u32(h + 4, data + 36);
  memcpy(h + 8, "WAVEfmt ", 8);
  put_u32(h + 16, 16);
  put_u16(h + 20, 1);
  put_u16(h + 22, 2);
  put_u32(h + 24, 48000);
  put_u32(h + 28, 192000);
  put_u16(h + 32, 4);
  put_u16(h + 34, 16);
  memcpy(h + 36, "data", 4);
  put_u32(h + 40, data);
  fseek(f, 0, SEEK_SET);
  fwrite(h, 1, sizeof h, f);
  fseek(f, 0, SEEK_END);
}

// A path setting: false (with the line) when it is 512 bytes or longer.
bool take_path(const char* name, const char* value, char* out) {
  if (strlen(value) >= kPathMax) {
    fprintf(stderr, "qzsnd: %s ignored (%s)\n", name, "path too long");
    return false;
  }
  snprintf(out, kPathMax, "%s", value);
  return true;
}

// "100-200" takes frames 100 to 199, and "100" everything from 100 on. Text that doesn't start
// with a number leaves the window open.
void decide_window() {
  if (window.decided) return;
  window.decided = true;
  const char* e = qz_host_getenv("QZPC_AUDIO_FLIPS");
  if (!e || !*e) return;
  char* end = nullptr;
  const unsigned long first = strtoul(e, &end, 10);
  if (end == e) return;
  window.first = static_cast<uint32_t>(first);
  if (*end == '-') window.end = static_cast<uint32_t>(strtoul(end + 1, nullptr, 10));
}

// Needs an open file. The stopped flag keeps dump_file_locked from handing out a file again.
void stop_dump(const char* text) {
  fclose(dump.file);
  dump.file = nullptr;
  dump.stopped = true;
  fprintf(stderr, "qzsnd: audio dump passed QZPC_AUDIO_DUMP_MAX_MB=%llu: %s\n",
          static_cast<unsigned long long>(dump.limit >> 20), qzdiag_escaped(text).c_str());
}

FILE* dump_file_locked() {
  if (!dump.decided) {
    dump.decided = true;
    const char* path = qz_host_getenv("QZPC_AUDIO_DUMP");
    if (path && *path && take_path("QZPC_AUDIO_DUMP", path, dump.path)) {
      const char* mb = qz_host_getenv("QZPC_AUDIO_DUMP_MAX_MB");
      // Megabytes to bytes: 10 becomes 10,485,760.
      if (mb && *mb) dump.limit = strtoull(mb, nullptr, 10) << 20;
      const size_t n = strlen(dump.path);
      dump.wav = n > 4 && strcmp(dump.path + n - 4, ".wav") == 0;
      dump.file = qz_os_fopen_utf8(dump.path, "wb");
      if (!dump.file)
        fprintf(stderr, "qzsnd: QZPC_AUDIO_DUMP could not be opened (%s): %s\n", qzdiag_escaped(dump.path).c_str(),
                strerror(errno));
      else if (dump.wav) write_wav_header(dump.file, 0);
    }
  }
  return dump.stopped ? nullptr : dump.file;
}

void hash_write_locked(int final) {
  // Ending a digest closes its context, so a copy is ended and the running one can take more
  // blocks.
  QzDigestContext copy = hash.digest;
  char text[kQzDigestTextSize];
  qz_content_digest_end(&copy, text);
  hash.at_last_write = hash.bytes;
  FILE* f = qz_os_fopen_utf8(hash.path, "w");
  if (!f) return;
  fprintf(f, "sha256=%s bytes=%llu samples=%llu frames=%llu final=%d\n", text,
          static_cast<unsigned long long>(hash.bytes), static_cast<unsigned long long>(hash.bytes / 2),
          static_cast<unsigned long long>(hash.bytes / 4), final);
  fclose(f);
}

int hash_on_locked() {
  if (!hash.decided) {
    hash.decided = true;
    const char* path = qz_host_getenv("QZPC_AUDIO_HASH");
    if (path && *path && take_path("QZPC_AUDIO_HASH", path, hash.path)) {
      hash.on = true;
      qz_content_digest_begin(&hash.digest);
      // Written at once with zero bytes, so a digest file exists even if no block is ever
      // rendered.
      hash_write_locked(0);
      if (!hash_at_exit) hash_at_exit = QZ_OS_AT_EXIT(diag_hash_at_exit) == 0;
    }
  }
  return hash.on;
}

}  // namespace

FILE* diag_dump_file() {
  std::lock_guard<std::mutex> lock(dump_mutex);
  return dump_file_locked();
}

int diag_hash_on() {
  std::lock_guard<std::mutex> lock(dump_mutex);
  return hash_on_locked();
}

// Takes the mutex itself, so code that already holds it has to call hash_write_locked instead.
void diag_hash_write(int final) {
  std::lock_guard<std::mutex> lock(dump_mutex);
  if (hash.on) hash_write_locked(final);
}

void diag_hash_at_exit() { diag_hash_write(1); }

// Forgets all decisions, so the next call reads the environment again. hash_at_exit is kept,
// because the handler stays registered; it does nothing while the digest is off.
void qzsnd_dump_reset_for_test() {
  std::lock_guard<std::mutex> lock(dump_mutex);
  if (dump.file) fclose(dump.file);
  dump = Dump{};
  hash = Hash{};
  window = Window{};
}

// Not a pure query: the first call may open and create the output files.
bool qzsnd_dump_active() {
  std::lock_guard<std::mutex> lock(dump_mutex);
  return dump_file_locked() != nullptr || hash_on_locked();
}

void qzsnd_dump_block(const float* block, uint32_t frames) {
  std::lock_guard<std::mutex> lock(dump_mutex);
  FILE* f = dump_file_locked();
  const bool hashing = hash_on_locked();
  if (!f && !hashing) return;
  decide_window();
  const uint32_t flip = qzpc_flip_count();
  // Blocks outside the window enter neither the file nor the digest, so both cover the same
  // samples.
  if (flip < window.first || flip >= window.end) return;
  const uint32_t samples = frames * 2;
  int16_t piece[480];
  for (uint32_t at = 0; at < samples; at += 480) {
    const uint32_t n = samples - at < 480 ? samples - at : 480;
    for (uint32_t k = 0; k < n; ++k) {
      const float s = block[at + k] * 32767.0f;
      // Clamped before the cast, since a float outside the 16-bit range has no defined conversion.
      // 0.5 gives 16,383, and anything above 1.0 gives 32,767.
      piece[k] = s > 32767.0f ? int16_t(32767) : static_cast<int16_t>(s < -32768.0f ? -32768.0f : s);
    }
    const size_t bytes = n * sizeof(int16_t);
    if (f) {
      // Checked before each piece, so the size field can't wrap. Dropping f ends the file part
      // only; the loop goes on for the digest.
      if (dump.wav && dump.total + bytes > kWavDataMax) {
        stop_dump("stopped, the file is kept");
        f = nullptr;
      } else {
        fwrite(piece, 1, bytes, f);
        dump.total += bytes;
        dump.wav_bytes = static_cast<uint32_t>(dump.total);
      }
    }
    if (hashing) {
      qz_content_digest_update(&hash.digest, piece, bytes);
      hash.bytes += bytes;
    }
  }
  if (f) {
    // The header is renewed after each block, so the file stays readable if the program ends
    // without closing it.
    if (dump.wav) write_wav_header(f, dump.wav_bytes);
    fflush(f);
    // Tested after the whole block, so the file may pass the limit by part of a block.
    if (dump.limit && dump.total >= dump.limit) {
      if (hashing) {
        // With the digest running the large file is not needed and is removed; it is closed first.
        // The digest goes on over later blocks.
        stop_dump("removed, the QZPC_AUDIO_HASH goes on");
        qz_os_remove_utf8(dump.path);
      } else {
        stop_dump("stopped, the file is kept");
      }
    }
  }
  if (hashing && hash.bytes - hash.at_last_write >= kHashRewrite) hash_write_locked(0);
}
