// A disc of event scene files for the scene file reader: files planted by path in guest memory,
// each at its own place, handed over as soon as they are requested.
#pragma once
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Event/evt_pm_file.h"
#include "platform/runtime/guest_memory.h"

namespace pm_scene {

constexpr GuestAddress kDiscRequests = 0x1C00000;  // sixteen stand-in requests, 868 bytes apart
constexpr GuestAddress kDiscFiles = 0x1C10000;     // the planted files, 0x1000 apart

// The files the disc holds, by path.
inline std::map<std::string, std::vector<uint8_t>>& disc_files() {
  static std::map<std::string, std::vector<uint8_t>> files;
  return files;
}

// The reader's file service over the disc: every request has loaded at once, a path the disc
// does not hold gives no file, nothing else is recorded.
inline EvtPMReaderCalls disc_reader_calls() {
  return {[](const char*, int32_t) {
            static int next = 0;
            const GuestAddress a = kDiscRequests + 868 * static_cast<GuestAddress>(next++ % 16);
            std::memset(qz_g2h(a), 0, 868);
            return qz_guest_ptr<HCdvdRequest>(a);
          },
          [](HCdvdRequest*) { return 1; },
          [](HCdvdRequest*) { return 1; },
          [](const char* path, uint32_t* size) -> void* {
            GuestAddress at = kDiscFiles;
            for (const auto& [name, bytes] : disc_files()) {
              if (name == path) {
                std::memcpy(qz_g2h(at), bytes.data(), bytes.size());
                *size = static_cast<uint32_t>(bytes.size());
                return qz_g2h(at);
              }
              at += 0x1000;
            }
            return nullptr;
          },
          [](int32_t, int32_t) { return 0; },
          [](int32_t, int32_t, int32_t) { return -1; },
          [](int32_t, int32_t) {}};
}

}  // namespace pm_scene
