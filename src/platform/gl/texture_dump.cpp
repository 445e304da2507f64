// The texture dump: content keys, the key set (open addressing, FNV-1a), the bounded queue with
// its one mutex and condition variable, the worker that writes each PNG through a temporary file
// and its inventory line, and the summary at the end.
#include "platform/gl/texture_dump.h"

#include <pthread.h>
#include <xmmintrin.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/diag/diag.h"
#include "platform/os/float_mode.h"
#include "platform/os/files.h"
#include "platform/runtime/digest.h"
#include "platform/settings/qzpng.h"

namespace {

// Caps each path built here, terminating zero included. A path that would need more is refused
// rather than cut short, because snprintf's return value is compared with the buffer size.
constexpr size_t kFolderMax = 1200;
// Table sizes must stay powers of two, since probe wraps with capacity - 1 as a mask. Doubling
// leads from 1024 to 131072 in seven steps.
constexpr uint32_t kKeySetFirst = 1024;
constexpr uint32_t kKeySetMost = 131072;
// Flat charge per queued image on top of its pixels and palette, so that a flood of tiny textures
// also counts against the byte budget.
constexpr uint64_t kNodeOverhead = 640;

const char* const kOriginNames[8] = {"unknown", "disc",   "font-disc",  "override",
                                     "framebuffer", "movie", "procedural", "synthetic"};

// One malloc block holds the description and its own copy of the image data. The submitter fills
// it, the queue hands it over, and the worker frees it after use.
struct Node {
  QzTextureDumpImage image;
  char key[kQzDigestTextSize];
  uint32_t origin;
  char source[512];
  uint64_t size;
  uint8_t bytes[];  // pixels, then the palette
};

// The mutex guards the queue, the key set, the counters and the two flags stopping and failed
// while the worker runs. The folder and the inventory are set before the thread starts, so the
// worker uses them without the lock. The one condition variable serves both the worker waiting for
// work and a submitter waiting for room.
struct Dump {
  bool active = false, stopping = false, failed = false;
  int include_synthetic = 0;
  char folder[kFolderMax] = {};
  FILE* inventory = nullptr;
  std::mutex mutex;
  std::condition_variable cond;
  std::thread worker;
  std::deque<Node*> queue;
  char (*keys)[kQzDigestTextSize] = nullptr;
  uint32_t key_capacity = 0, key_count = 0;
  uint64_t excluded_by_origin[8] = {};
  uint64_t submitted = 0, completed = 0, excluded = 0, errors = 0, queued = 0, peak = 0;
};
Dump d;

void clear_state() {
  d.active = d.stopping = d.failed = false;
  d.include_synthetic = 0;
  d.folder[0] = 0;
  d.inventory = nullptr;
  d.queue.clear();
  free(d.keys);
  d.keys = nullptr;
  d.key_capacity = d.key_count = 0;
  memset(d.excluded_by_origin, 0, sizeof d.excluded_by_origin);
  d.submitted = d.completed = d.excluded = d.errors = d.queued = d.peak = 0;
}

// Hashes the 64 characters of the key text, without its terminator.
uint32_t fnv1a(const char* key) {
  uint32_t h = 0x811C9DC5u;
  for (int i = 0; i < 64; ++i) h = (h ^ uint8_t(key[i])) * 16777619u;
  return h;
}

// Slot of the key, or of the empty entry where it belongs.
uint32_t probe(char (*keys)[kQzDigestTextSize], uint32_t capacity, const char* key) {
  // Linear probing ends because insert_key keeps the table at most half full, so an empty entry
  // (first byte zero) is found at the latest after the occupied run.
  uint32_t i = fnv1a(key) & (capacity - 1);
  while (keys[i][0] && memcmp(keys[i], key, 64) != 0) i = (i + 1) & (capacity - 1);
  return i;
}

// Rehashes into a new zeroed table, since a key's slot depends on the capacity. When the
// allocation fails the old table stays in place untouched.
bool grow_keys(uint32_t capacity) {
  auto* keys = static_cast<char (*)[kQzDigestTextSize]>(calloc(capacity, kQzDigestTextSize));
  if (!keys) return false;
  for (uint32_t i = 0; i < d.key_capacity; ++i)
    if (d.keys[i][0]) memcpy(keys[probe(keys, capacity, d.keys[i])], d.keys[i], kQzDigestTextSize);
  free(d.keys);
  d.keys = keys;
  d.key_capacity = capacity;
  return true;
}

// Under the mutex: 1 inserted, 0 already known, -1 failure (index limit or memory).
int insert_key(const char* key) {
  if (!d.keys) {
    if (!grow_keys(kKeySetFirst)) return -1;
  } else if (d.key_count && 2 * uint64_t(d.key_count) + 2 >= d.key_capacity) {
    // Growth comes before the table is half full: with 1024 slots and 511 keys, 2 * 511 + 2
    // reaches 1024 and the table doubles. At 131072 slots no further doubling is allowed, which
    // limits the set to 65535 keys.
    if (uint64_t(d.key_capacity) * 2 > kKeySetMost || !grow_keys(d.key_capacity * 2)) return -1;
  }
  const uint32_t i = probe(d.keys, d.key_capacity, key);
  if (d.keys[i][0]) return 0;
  memcpy(d.keys[i], key, kQzDigestTextSize);
  ++d.key_count;
  return 1;
}

// Checks that the format and the palette fields agree, then gives the two byte counts. A 64 x 32
// image of format 8 needs 16 palette entries and yields 8192 pixel bytes and 64 palette bytes.
bool image_bytes(const QzTextureDumpImage* g, uint64_t* pixel_bytes, uint64_t* palette_bytes) {
  if (!g || !g->pixels || !g->width || !g->height || g->format < 1 || g->format > 9) return false;
  const uint32_t entries = g->format == 8 ? 16 : g->format == 9 ? 256 : 0;
  if (g->palette_entries != entries) return false;
  if (entries && (!g->palette || (g->palette_format != 1 && g->palette_format != 2))) return false;
  if (!entries && g->palette_format != 0) return false;
  // Widths and heights are 32-bit: their product times 4 fits in 64 bits.
  *pixel_bytes = uint64_t(g->width) * g->height * 4;
  *palette_bytes = uint64_t(entries) * 4;
  return *pixel_bytes <= SIZE_MAX;
}

// Writes the bytes out explicitly, so the key does not depend on the host's byte order.
void put_le32(QzDigestContext* c, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  qz_content_digest_update(c, b, 4);
}

// A failure is final for the whole dump: later submissions return -1 and the worker stops writing.
// The wake-up lets a submitter that waits for room see the flag and give up.
void fail_submission() {
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    d.failed = true;
    ++d.errors;
  }
  d.cond.notify_all();
  fprintf(stderr, "texture dump: incomplete (invalid image, index limit, or allocation failure)\n");
}

std::string inventory_line(const Node* n) {
  std::string line = "{\"schema\":\"qztex-v1\",\"hash\":\"";
  line += n->key;
  char numbers[160];
  snprintf(numbers, sizeof numbers,
           "\",\"width\":%u,\"height\":%u,\"format\":%u,\"palette_format\":%u,\"palette_entries\":%u,"
           "\"palette_rgba_hex\":\"",
           n->image.width, n->image.height, n->image.format, n->image.palette_format, n->image.palette_entries);
  line += numbers;
  static const char hex[] = "0123456789abcdef";
  // With no palette the count is 0, so the null palette pointer is not read. Each byte becomes two
  // digits, high half first: 0xA5 gives "a5".
  for (uint32_t i = 0; i < n->image.palette_entries * 4; ++i) {
    line += hex[n->image.palette[i] >> 4];
    line += hex[n->image.palette[i] & 15];
  }
  line += "\",\"origin\":\"";
  line += kOriginNames[n->origin];
  line += n->origin == kQzOriginFontDisc ? "\",\"replaceable\":false,\"source\":\"" : "\",\"replaceable\":true,\"source\":\"";
  for (const char* c = n->source; *c; ++c) {
    const uint8_t b = uint8_t(*c);
    if (b == '"' || b == '\\') {
      line += '\\';
      line += char(b);
    } else if (b < 0x20) {
      char esc[8];
      snprintf(esc, sizeof esc, "\\u%04x", b);
      line += esc;
    } else {
      line += char(b);
    }
  }
  line += "\"}\n";
  return line;
}

bool same_files(FILE* a, FILE* b) {
  uint8_t x[4096], y[4096];
  for (;;) {
    // A file whose length is a multiple of 4096 needs one more round, in which both reads return 0
    // and set the end-of-file flags tested below.
    const size_t n = fread(x, 1, sizeof x, a), m = fread(y, 1, sizeof y, b);
    if (n != m || memcmp(x, y, n) != 0 || ferror(a) || ferror(b)) return false;
    if (n < sizeof x) return feof(a) && feof(b);
  }
}

// Writes under a temporary name and renames at the end, so a half-written PNG does not appear
// under its final name. The inventory line follows only once the PNG is in place.
bool write_node(const Node* n) {
  char final_name[kFolderMax], tmp_name[kFolderMax];
  const int f = snprintf(final_name, sizeof final_name, "%s/%s.png", d.folder, n->key);
  const int t = snprintf(tmp_name, sizeof tmp_name, "%s/%s.png.tmp", d.folder, n->key);
  if (f < 0 || t < 0 || size_t(f) >= sizeof final_name || size_t(t) >= sizeof tmp_name) return false;
  if (qzpng_write_rgba(tmp_name, n->image.width, n->image.height, n->image.pixels) != 0) return false;
  FILE* existing = qz_os_fopen_rb(final_name);
  if (existing) {
    FILE* fresh = qz_os_fopen_rb(tmp_name);
    // A PNG left by an earlier run is accepted when its bytes match, and the texture still gets an
    // inventory line in this run. Different bytes under the same key count as an error, and the
    // existing file is kept.
    const bool same = fresh && same_files(existing, fresh);
    if (fresh) fclose(fresh);
    fclose(existing);
    if (!same) {
      fprintf(stderr, "texture dump: existing PNG differs: %s\n", qzdiag_escaped(final_name).c_str());
      qz_os_remove_utf8(tmp_name);
      return false;
    }
    if (qz_os_remove_utf8(tmp_name) != 0) return false;
  } else if (errno != ENOENT || qz_os_rename(tmp_name, final_name) != 0) {
    qz_os_remove_utf8(tmp_name);
    return false;
  }
  const std::string line = inventory_line(n);
  // Flushing after each line keeps the lines of finished textures out of the process's buffer, so
  // a later crash does not lose them.
  return fwrite(line.data(), 1, line.size(), d.inventory) == line.size() && fflush(d.inventory) == 0;
}

void worker_main() {
  // The worker's float mode is the default whatever the main thread's is.
  qz_os_float_mode_set_mxcsr(0x1F80);
  for (;;) {
    Node* n;
    bool failed;
    {
      std::unique_lock<std::mutex> lock(d.mutex);
      d.cond.wait(lock, [] { return !d.queue.empty() || d.stopping; });
      // Returns only on an empty queue, so stopping still lets everything already queued be
      // handled before qz_texture_dump_finish joins the thread.
      if (d.queue.empty()) return;
      n = d.queue.front();
      d.queue.pop_front();
      failed = d.failed;
    }
    // After a failure the remaining nodes are still taken and freed but not written, and each adds
    // one to the errors.
    const bool ok = !failed && write_node(n);
    {
      std::lock_guard<std::mutex> lock(d.mutex);
      if (ok) {
        ++d.completed;
      } else {
        d.failed = true;
        ++d.errors;
      }
      // The bytes are given back after the write, so the image being written still counts against
      // the budget.
      d.queued -= n->size;
    }
    d.cond.notify_all();
    free(n);
  }
}

// Creates every directory along the path.
void make_folders(const char* path) {
  // Linux: only '/' separates names ('\' is a name character), empty prefixes (the root of an
  // absolute path, doubled slashes) are skipped, and a folder that exists already is fine.
  char prefix[kFolderMax];
  const size_t len = strlen(path);
  // Each prefix ends just before a slash or at the end of the path: "/a//b" makes "/a" and then
  // "/a//b". The caller passes d.folder, which is no longer than the prefix buffer.
  for (size_t i = 1; i <= len; ++i) {
    if (i < len && path[i] != '/') continue;
    if (path[i - 1] == '/') continue;
    memcpy(prefix, path, i);
    prefix[i] = 0;
    if (qz_os_mkdir(prefix) != 0 && errno != EEXIST) return;
  }
}

}  // namespace

const char* qz_texture_origin_name(uint32_t origin) { return kOriginNames[origin < 8 ? origin : 0]; }

FILE* qz_host_fopen(const char* path) { return qz_os_fopen_utf8(path, "ab"); }

int qz_texture_key(const QzTextureDumpImage* g, char* key_out) {
  uint64_t pixel_bytes, palette_bytes;
  if (!key_out || !image_bytes(g, &pixel_bytes, &palette_bytes)) return -1;
  QzDigestContext c;
  qz_content_digest_begin(&c);
  // The fields go in ahead of the pixels, so equal bytes in another shape, such as 64 x 32 against
  // 32 x 64, get a different key. Changing the order or the tag changes the name of each dumped
  // file.
  qz_content_digest_update(&c, "QZTEX", 6);  // five letters and the terminating zero byte
  put_le32(&c, g->width);
  put_le32(&c, g->height);
  put_le32(&c, g->format);
  put_le32(&c, g->palette_format);
  put_le32(&c, g->palette_entries);
  qz_content_digest_update(&c, g->pixels, size_t(pixel_bytes));
  if (palette_bytes) qz_content_digest_update(&c, g->palette, size_t(palette_bytes));
  qz_content_digest_end(&c, key_out);
  return 0;
}

// Returns 0 with the dump left off when no folder is given, and -1 when a dump is already running
// or the output cannot be set up.
int qz_texture_dump_start(const char* folder, int include_synthetic) {
  if (d.active) return -1;
  clear_state();
  if (!folder || !folder[0]) return 0;
  auto fail = [&]() {
    if (d.inventory) fclose(d.inventory);
    clear_state();
    // Set again after the clearing, so that qz_texture_dump_finish reports -1 even though the dump
    // never became active.
    d.failed = true;
    d.errors = 1;
    fprintf(stderr, "texture dump: cannot start output at %s\n", qzdiag_escaped(folder).c_str());
    return -1;
  };
  const int n = snprintf(d.folder, sizeof d.folder, "%s/textures/qztex-v1", folder);
  if (n < 0 || size_t(n) >= sizeof d.folder) return fail();
  make_folders(d.folder);
  // make_folders reports no errors; this check decides whether the folder can be used.
  if (!qz_os_is_dir_nofollow(d.folder)) return fail();
  char inventory[kFolderMax];
  const int m = snprintf(inventory, sizeof inventory, "%s/inventory.jsonl", folder);
  if (m < 0 || size_t(m) >= sizeof inventory) return fail();
  d.inventory = qz_host_fopen(inventory);
  if (!d.inventory) return fail();
  d.include_synthetic = include_synthetic;
  d.active = true;
  try {
    d.worker = std::thread(worker_main);
    // Named by its starter, so the name stands as soon as the start returns.
    pthread_setname_np(d.worker.native_handle(), "texture-dump");
  } catch (...) {
    d.active = false;
    return fail();
  }
  fprintf(stderr, "texture dump: original player-disc assets only; do not distribute Brenk assets. Output: %s\n",
          qzdiag_escaped(folder).c_str());
  return 0;
}

int qz_texture_dump_active() { return d.active ? 1 : 0; }

// Returns 0 when the image was queued, already known, excluded or the dump is off, and -1 on
// failure. key_out is filled once the origin and the image have been accepted, also for a known
// texture.
int qz_texture_dump_submit(const QzTextureDumpImage* g, uint32_t origin, const char* source, char* key_out) {
  if (!d.active) return 0;
  if (origin != kQzOriginDisc && origin != kQzOriginFontDisc && !(origin == kQzOriginSynthetic && d.include_synthetic)) {
    std::lock_guard<std::mutex> lock(d.mutex);
    ++d.excluded;
    ++d.excluded_by_origin[origin < 8 ? origin : 0];
    return 0;
  }
  char key[kQzDigestTextSize];
  uint64_t pixel_bytes = 0, palette_bytes = 0;
  if (!image_bytes(g, &pixel_bytes, &palette_bytes) || qz_texture_key(g, key) != 0) {
    fail_submission();
    return -1;
  }
  if (key_out) memcpy(key_out, key, kQzDigestTextSize);
  const uint64_t size = pixel_bytes + palette_bytes + kNodeOverhead;
  // An image over the whole budget could wait for room forever. 2048 x 3072 pixels are exactly 24
  // MiB, and the overhead takes them over.
  if (size > kQzTextureDumpBudget) {
    fail_submission();
    return -1;
  }
  {
    std::unique_lock<std::mutex> lock(d.mutex);
    if (d.stopping || d.failed) return -1;
    // The key is recorded before the image is queued, so a repeat returns at once even while the
    // first copy is still waiting to be written.
    const int inserted = insert_key(key);
    if (inserted == 0) return 0;
    if (inserted < 0) {
      d.failed = true;
      ++d.errors;
      lock.unlock();
      d.cond.notify_all();
      return -1;
    }
    // Blocks the submitter until the worker has freed enough. The room is reserved under the same
    // lock, and the allocation and copy then run without holding up the worker.
    d.cond.wait(lock, [&] { return d.queued + size <= kQzTextureDumpBudget || d.failed; });
    if (d.failed) return -1;
    d.queued += size;
    if (d.queued > d.peak) d.peak = d.queued;
  }
  auto* n = static_cast<Node*>(malloc(sizeof(Node) + size_t(pixel_bytes + palette_bytes)));
  if (!n) {
    {
      std::lock_guard<std::mutex> lock(d.mutex);
      // Returns the reservation, since no node will reach the worker to do it.
      d.queued -= size;
    }
    fail_submission();
    return -1;
  }
  n->image = *g;
  memcpy(n->bytes, g->pixels, size_t(pixel_bytes));
  if (palette_bytes) memcpy(n->bytes + pixel_bytes, g->palette, size_t(palette_bytes));
  // The copied struct still points at the caller's memory; it must point into the node, because
  // the worker reads it after this call has returned.
  n->image.pixels = n->bytes;
  n->image.palette = palette_bytes ? n->bytes + pixel_bytes : nullptr;
  memcpy(n->key, key, kQzDigestTextSize);
  n->origin = origin;
  snprintf(n->source, sizeof n->source, "%s", source ? source : "");
  n->size = size;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    d.queue.push_back(n);
    ++d.submitted;
  }
  d.cond.notify_all();
  return 0;
}

void qz_texture_dump_stats(uint64_t out[6]) {
  if (!out) return;
  std::lock_guard<std::mutex> lock(d.mutex);
  out[0] = d.submitted, out[1] = d.completed, out[2] = d.excluded;
  out[3] = d.errors, out[4] = d.queued, out[5] = d.peak;
}

int qz_texture_dump_finish() {
  if (!d.active) return d.failed ? -1 : 0;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    // Set under the mutex, so the worker cannot miss it between testing its condition and going to
    // sleep. After the join no other thread touches the state, and the rest runs without the lock.
    d.stopping = true;
  }
  d.cond.notify_all();
  if (d.worker.joinable()) d.worker.join();
  bool io_error = false;
  for (uint32_t o = 0; o < 8; ++o) {
    if (!d.excluded_by_origin[o]) continue;
    if (fprintf(d.inventory, "{\"excluded_origin\":\"%s\",\"count\":%llu}\n", kOriginNames[o],
                static_cast<unsigned long long>(d.excluded_by_origin[o])) < 0)
      io_error = true;
  }
  if (fflush(d.inventory) != 0) io_error = true;
  // Buffered writes may fail only when the file is closed, so the result counts toward the
  // outcome.
  if (fclose(d.inventory) != 0) io_error = true;
  d.inventory = nullptr;
  if (io_error) {
    d.failed = true;
    ++d.errors;
  }
  if (d.failed && d.errors == 0) d.errors = 1;
  fprintf(stderr, "texture dump: %s submitted=%llu completed=%llu excluded=%llu errors=%llu\n",
          d.failed ? "INCOMPLETE" : "complete", static_cast<unsigned long long>(d.submitted),
          static_cast<unsigned long long>(d.completed), static_cast<unsigned long long>(d.excluded),
          static_cast<unsigned long long>(d.errors));
  // The keys go, but the counters and the failed flag stay until the next start, so the statistics
  // and a repeated finish still give this run's result.
  free(d.keys);
  d.keys = nullptr;
  d.key_capacity = d.key_count = 0;
  d.active = false;
  d.stopping = false;
  return d.failed ? -1 : 0;
}
