// Reading a 64 MiB file of a CVM archive through the middleware file layer (a window and
// qzpc_adxf_read, each read's completion dropped at once as the frame boundary would) against a
// plain pread loop over the same bytes of the same image, in chunks of the given sector count.
// A third run reads the same file as the game's file service does, through the middleware's
// file-read handles (stream controller, ring joint over a guest buffer and file-system server
// passes over the volume device), against the disc layer's vfs_read of the same file in the same
// chunks as its fair peer (x_peer).
// The image is built by the program into a temporary file, removed at exit.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fair_ratio.h"
#include "iso_builder.h"
#include "middleware_files.h"
#include "platform/disc/middleware_fs.h"
#include "platform/disc/pathspace.h"
#include "platform/disc/vfs.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/os/crash.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "platform/sound/adxf.h"
#include "test_reent_record.h"
#include "platform/sound/adxstm.h"
#include "platform/sound/cvfs.h"
#include "platform/sound/middleware.h"
#include "platform/sound/sj.h"

namespace {

constexpr int64_t kFileBytes = 64ll << 20;
constexpr int64_t kSector = 2048;

struct Image {
  std::string path;
  int fd = -1;
  int64_t file_offset = 0;  // of DATA/BIG.BIN in the image
  bool ok = false;
};

// The temporary image, removed at exit (kept apart from the static record, which is destroyed
// before the exit handler runs).
char g_image_path[512];
void remove_image() {
  if (g_image_path[0]) unlink(g_image_path);
}

Image& image() {
  static Image img = [] {
    Image m;
    setenv("QZPC_VIRTUAL_CLOCK", "1", 1);
    qz_os_init();
    if (qz_guest_init() != 0) return m;
    qz_guest_write32(kGuestReentWord, kTestReentRecord);
    if (qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize) != 0) return m;
    std::string data(static_cast<size_t>(kFileBytes), '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 31 + i / 4099) & 0xFF);
    std::string built;
    {
      IsoBuilder inner, bgm, btl, root;
      inner.file("BIG.BIN", data);
      std::string().swap(data);
      bgm.file("TRACK01.ADX", "bgm");
      btl.file("ENEMY.BIN", "btl");
      root.file("DATA.CVM", build_cvm(inner.build()))
          .file("BGM.CVM", build_cvm(bgm.build()))
          .file("BTL.CVM", build_cvm(btl.build()));
      built = root.build();
    }
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantrel-bench-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return m;
    m.path = name.data();
    snprintf(g_image_path, sizeof g_image_path, "%s", m.path.c_str());
    atexit(remove_image);
    if (write(fd, built.data(), built.size()) != static_cast<ssize_t>(built.size())) return m;
    m.fd = fd;
    if (vfs_mount(m.path.c_str(), nullptr) != 0) return m;
    int64_t size = 0;
    if (vfs_disc_locate("DATA/BIG.BIN", &m.file_offset, &size) != 0 || size != kFileBytes) return m;
    m.ok = true;
    return m;
  }();
  return img;
}

void BM_MiddlewareRead(benchmark::State& state) {
  Image& m = image();
  if (!m.ok) {
    state.SkipWithError("no disc image");
    return;
  }
  const int32_t sectors = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> buffer(static_cast<size_t>(sectors * kSector));
  AdxfHandle* h = qzpc_rofs_open("VOL:BIG.BIN", nullptr);
  if (!h) {
    state.SkipWithError("no window");
    return;
  }
  for (auto _ : state) {
    qzpc_rofs_seek(h, 0, 0);
    for (int64_t at = 0; at < kFileBytes; at += sectors * kSector) {
      if (qzpc_adxf_read(h, sectors, buffer.data()) != sectors) {
        state.SkipWithError("read failed");
        break;
      }
      qzpc_adxf_cancel(h);  // the frame boundary's completion
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  qzpc_rofs_close(h);
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_MiddlewareRead)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_PlainPread(benchmark::State& state) {
  Image& m = image();
  if (!m.ok) {
    state.SkipWithError("no disc image");
    return;
  }
  const int64_t chunk = state.range(0) * kSector;
  std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
  for (auto _ : state) {
    for (int64_t at = 0; at < kFileBytes; at += chunk) {
      if (pread(m.fd, buffer.data(), static_cast<size_t>(chunk), m.file_offset + at) != chunk) {
        state.SkipWithError("pread failed");
        break;
      }
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_PlainPread)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

// The baseline of the file-read handles: the disc layer's own vfs_read of the same file, same
// chunks.
void BM_VfsRead(benchmark::State& state) {
  Image& m = image();
  const int fd = m.ok ? vfs_open("DATA/BIG.BIN", 0) : -1;
  if (fd < 0) {
    state.SkipWithError("no file");
    return;
  }
  const int64_t chunk = state.range(0) * kSector;
  std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
  fair_ratio::Timer timer;
  for (auto _ : state) {
    vfs_seek(fd, 0, 0);
    for (int64_t at = 0; at < kFileBytes; at += chunk) {
      if (vfs_read(fd, buffer.data(), chunk) != chunk) {
        state.SkipWithError("vfs_read failed");
        break;
      }
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  fair_ratio::peer(state, timer, "vfs/" + std::to_string(state.range(0)));
  vfs_close(fd);
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_VfsRead)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

// The device read in flight under a handle completes at once, as the frame boundary would.
void complete_device_read(const AdxfFile& f) {
  const AdxStm& stm = *qz_guest_ptr<AdxStm>(f.stm);
  if (stm.reading) qzpc_adxf_cancel(static_cast<AdxfHandle*>(qz_g2h(qz_guest_ptr<CvfsFile>(stm.file)->handle)));
}

// The game file service's way through the middleware's file-read handles, over the volume device
// as the boot leaves it: open by name, the size in sectors, the file read in chunks of the given
// sectors into a 64-byte-aligned guest buffer with the status polled until each read ends (the
// poll runs the file-system server pass: stream controller, ring joint over the buffer), close.
void BM_FileServiceRead(benchmark::State& state) {
  Image& m = image();
  static const bool started = m.ok && (start_middleware_files(), true);
  if (!started) {
    state.SkipWithError("no disc image");
    return;
  }
  const int32_t sectors = static_cast<int32_t>(state.range(0));
  // A 64-byte-aligned guest buffer from the guest heap (kept for the program's life).
  static void* const kBuffer = qz_g2h((qz_h2g(qzpc_heap_malloc(256 * kSector + 64)) + 63u) & ~63u);
  fair_ratio::Timer timer;
  for (auto _ : state) {
    AdxfFile* h = func_0053c910("VOL:BIG.BIN", 0);
    if (!h || func_0053d968(h) != kFileBytes / kSector) {
      state.SkipWithError("no handle");
      break;
    }
    for (int64_t at = 0; at < kFileBytes; at += sectors * kSector) {
      if (func_0053d380(h, sectors, kBuffer) != sectors) {
        state.SkipWithError("read failed");
        break;
      }
      while (reinterpret_cast<intptr_t>(func_0053db90(h)) == kAdxfStReading) complete_device_read(*h);
    }
    func_0053cdd0(h);
    benchmark::DoNotOptimize(kBuffer);
  }
  fair_ratio::against(state, timer, "vfs/" + std::to_string(state.range(0)));
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_FileServiceRead)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
