// Whole guest-RAM dumps at chosen frames, under a per-run size cap that stops the run rather than
// fill the disk.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/diag/diag.h"
#include "platform/runtime/guest_memory.h"

namespace {

constexpr uint32_t kRamStart = 0x100000;
constexpr uint64_t kRamBytes = 0x1F00000;  // 0x100000 to 0x1FFFFFF, 31 MiB
constexpr uint64_t kMiB = 1024 * 1024;

uint32_t sRequestedDump = 0;

// True when the comma-separated decimal list names frame: reading stops at the first position
// holding no number, at a number followed by anything but a comma, or at a comma at the end.
bool listed(const char* list, uint32_t frame) {
  const char* p = list;
  while (p && *p >= '0' && *p <= '9') {
    unsigned long long n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + unsigned(*p++ - '0');
    if (n == frame) return true;
    if (*p != ',' || p[1] == 0) break;
    ++p;
  }
  return false;
}

// QZPC_DUMP_RAM, read once: the path prefix of the dumps.
const char* dump_prefix() {
  static const char* prefix = getenv("QZPC_DUMP_RAM");
  return prefix;
}

}  // namespace

void qzpc_state_dump_request(uint32_t frame) { sRequestedDump = frame; }

bool qzpc_state_dump_path(uint32_t frame, char* out, size_t size) {
  if (!dump_prefix()) return false;
  snprintf(out, size, "%s_%u.bin", dump_prefix(), frame);
  return true;
}

uint64_t qzpc_dump_ram_admit(const char* path) {
  static bool init = false;
  static uint64_t cap = 0, used = 0;
  if (!init) {
    init = true;
    const char* v = getenv("QZPC_DUMP_RAM_MAX_MB");
    cap = v && *v ? strtoull(v, nullptr, 10) * kMiB : 2048 * kMiB;
  }
  if (used + kRamBytes > cap) {
    fprintf(stderr,
            "qzpc: refusing RAM dump %s: this run already wrote %llu dumps (%llu MB) and the next would pass "
            "QZPC_DUMP_RAM_MAX_MB=%llu; stopping. Dump fewer flips, delete dumps once read, or raise the cap "
            "deliberately.\n",
            path, (unsigned long long)(used / kRamBytes), (unsigned long long)(used / kMiB),
            (unsigned long long)(cap / kMiB));
    exit(1);
  }
  used += kRamBytes;
  return used;
}

void qzpc_state_dump_flip(uint32_t frame) {
  static bool init = false;
  static const char* list = nullptr;
  static bool fpu_log = false;
  const bool requested = frame == sRequestedDump;
  if (!init) {
    init = true;
    list = getenv("QZPC_DUMP_RAM_AT");
    fpu_log = getenv("QZPC_FPU_LOG") != nullptr;
  }
  if (fpu_log && (frame < 4 || frame % 500 == 0)) qzpc_fpu_state_log("at a flip");
  char path[512];
  if (!qzpc_state_dump_path(frame, path, sizeof path)) return;
  if (!requested && !(list && listed(list, frame))) return;
  if (fpu_log) qzpc_fpu_state_log("at the dump");
  qzpc_dump_ram_admit(path);
  FILE* f = fopen(path, "wb");
  if (!f) return;
  fwrite(qz_g2h(kRamStart), 1, kRamBytes, f);
  fclose(f);
  fprintf(stderr, "qzpc: dumped guest RAM at flip %u to %s\n", frame, qzdiag_escaped(path).c_str());
}
