// The edited-event loader: the event reader takes files 2 and 3 of an event from the save
// folder's "events/" before the disc's (a file the event editor saved, outside the game's own
// data), and the event viewer then reads the scene over them. Byte 0 chooses which of the two
// files the rest of the input is written as (bit 0 file 2, bit 1 file 3; neither: both); the disc's
// files are sound bare ones from a file-service stand-in. A saved file is taken whole or not at
// all: taken, its image is a copy of the input of the size its header gives, whose table of
// contents and tables start inside it; refused, it is the disc's. The viewer then runs as in evt_viewer, and the event's end gives back every engine block.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../evt_viewer_run.h"
#include "../fuzz_target.h"
#include "Event/evt_pm_file.h"
#include "Event/evt_scene_load.h"
#include "Event/evt_service.h"
#include "Event/evt_viewer.h"
#include "Event/mt_misc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Scene/mt_scene.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"

namespace {

constexpr GuestAddress kArena = 0x1EC0000;
constexpr uint32_t kArenaSize = 0x80000;
constexpr GuestAddress kDiscFiles = 0x1F40000;  // the disc's three bare files, 0x100 apart
constexpr GuestAddress kRequests = 0x1F90000;
constexpr GuestAddress kSceneRecord = 0x1F8F000;  // the scene record the executable's data holds
constexpr int32_t kMajor = 123, kMinor = 45;
constexpr size_t kInputMax = 0x40000;

int32_t sRequests = 0;
std::string sEvents;  // the save folder's events folder for this event

// The disc's file n (1 to 3): a header of no tables, of its own size and number.
GuestAddress disc_file(int n) { return kDiscFiles + 0x100u * static_cast<uint32_t>(n - 1); }
void plant_disc_files() {
  for (int n = 1; n <= 3; ++n) {
    EvtPMHeader h{};
    h.size = sizeof h;
    h.magic[0] = 'P', h.magic[1] = 'M', h.magic[2] = 'D', h.magic[3] = static_cast<uint8_t>('0' + n);
    h.version = 12;
    std::memcpy(qz_g2h(disc_file(n)), &h, sizeof h);
  }
}
int file_number(const char* path) {
  const size_t n = path ? std::strlen(path) : 0;
  return n && path[n - 1] >= '1' && path[n - 1] <= '3' ? path[n - 1] - '0' : 1;
}

const EvtPMReaderCalls kReaderStandIns = {
    [](const char*, int32_t) { return qz_guest_ptr<HCdvdRequest>(kRequests + 868 * static_cast<uint32_t>(sRequests++ % 3)); },
    [](HCdvdRequest*) { return 1; },
    [](HCdvdRequest*) { return 1; },
    [](const char* path, uint32_t* size) -> void* {
      *size = sizeof(EvtPMHeader);
      return qz_g2h(disc_file(file_number(path)));
    },
    [](int32_t, int32_t) { return 0; },
    [](int32_t, int32_t, int32_t) { return -1; },
    [](int32_t, int32_t) {},
};

int32_t load_nodes(EvtSceneSource* source, EvtWork* work) {
  const int32_t built = evtLoadSceneNodes(source, work);
  if (built != 1) __builtin_trap();
  if (work->endFrame > 32) work->endFrame = 32;
  return built;
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) abort();
}

bool set_up() {
  fuzz::evt_viewer_set_up(kArena, kArenaSize, kReaderStandIns, load_nodes);
  // The save folder: its events folder holds the event's edited files (E120/E123_045.PM2, .PM3).
  const std::string save = fuzz::fresh_folder("save");
  setenv("QZPC_SAVE_DIR", save.c_str(), 1);
  mkdir((save + "/events").c_str(), 0755);
  sEvents = save + "/events/E120";
  mkdir(sEvents.c_str(), 0755);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = set_up();
  (void)ready;
  if (size < 1 || size - 1 > kInputMax) return 0;
  const uint8_t choice = (data[0] & 3) ? (data[0] & 3) : 3;
  const uint8_t* bytes = data + 1;
  const size_t length = size - 1;
  for (int file = 2; file <= 3; ++file) {
    const std::string path = sEvents + "/E123_045.PM" + std::to_string(file);
    if (choice & (1 << (file - 2))) write_file(path, bytes, length);
    else unlink(path.c_str());
  }
  plant_disc_files();
  const uint32_t engine_bytes = qz_guest_read32(kSgByteTotal);
  sRequests = 0;
  std::memset(gEvtPoolBytes, 0, sizeof gEvtPoolBytes);
  fuzz::evt_plant_scene_record(kSceneRecord);

  KwlnTask* reader = evtPMFileReaderCreateTask(kMajor, kMinor, 0, 0);
  if (!reader) __builtin_trap();
  for (int i = 0; i < 8 && !evtPMFileReaderIsReady(reader); ++i) kwlnTaskMain();
  if (!evtPMFileReaderIsReady(reader)) __builtin_trap();
  // Each of files 2 and 3 is the disc's, or a whole copy of the saved file of its header's size.
  const EvtPMReaderWork* w = evtPMFileReaderGetWork(reader);
  if (!w) __builtin_trap();
  for (int file = 1; file <= 2; ++file) {
    const GuestAddress image = w->images[file];
    if (image == disc_file(file + 1)) continue;
    if (!(choice & (1 << (file - 1))) || image != w->templates[file] || !image) __builtin_trap();
    EvtPMHeader h{};
    if (length < sizeof h) __builtin_trap();
    std::memcpy(&h, bytes, sizeof h);
    if (h.size != length || evtPMFileReaderImageSize(w, file) != length ||
        std::memcmp(qz_g2h(image), bytes, length) != 0)
      __builtin_trap();
    // Its table of contents lies inside it, and each table starts after the table of contents and
    // inside the file.
    const uint64_t tocEnd = kEvtPMTocOffset + uint64_t{h.entryCount} * sizeof(EvtPMTocEntry);
    if (tocEnd > length) __builtin_trap();
    for (uint32_t i = 0; i < h.entryCount; ++i) {
      EvtPMTocEntry e;
      std::memcpy(&e, bytes + kEvtPMTocOffset + sizeof e * i, sizeof e);
      if (e.offset < tocEnd || e.offset > length) __builtin_trap();
    }
  }

  fuzz::evt_run_viewer(reader);
  fuzz::evt_end_reader(reader);
  if (qz_guest_read32(kSgByteTotal) != engine_bytes) __builtin_trap();
  return 0;
}
