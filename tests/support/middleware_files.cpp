/*
 * Supplies the words and path strings that a test plants in guest memory, and runs the middleware
 * start-up over them. The two table functions only build data, so a caller can use them without
 * touching memory. start_middleware_files writes both, then applies the patches, runs the
 * initialisers and opens the volumes last.
 */
#include "middleware_files.h"

#include <cstring>

#include "platform/disc/middleware_fs.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "platform/sound/adxf.h"
#include "platform/sound/adxstm.h"
#include "platform/sound/cvfs.h"
#include "platform/sound/middleware.h"
#include "platform/sound/sj.h"

namespace {
// Paired by index with middleware_volume_paths: "BGM" at 1 goes with the path at 0x6787A8, so both
// lists keep one order.
const char* const kVolumes[] = {"VOL", "BGM", "BTL"};
}

std::vector<MiddlewareWord> middleware_file_words() {
  std::vector<MiddlewareWord> w = {
      {kStmSmallStart, 0}, {kStmSmallCount, 20}, {kStmLargeStart, 20}, {kStmLargeCount, 20},
      {kSjRingTable + kSjSlotDestroy, 0x5624E0}, {kSjRingTable + kSjSlotReset, 0x5625B0},
      {kSjRingTable + kSjSlotGet, 0x5626E0},     {kSjRingTable + kSjSlotUnget, 0x562AA0},
      {kSjRingTable + kSjSlotPut, 0x5628D0},     {kSjRingTable + kSjSlotBytes, 0x562630},
      {kDefaultDeviceTable + kCvfsServer, 0x56C8C8},
  };
  const std::pair<uint32_t, uint32_t> device[] = {
      {kCvfsFileSize, 0x56C8E8}, {kCvfsOpen, 0x56C900},   {kCvfsClose, 0x5666E0}, {kCvfsSeek, 0x56C930},
      {kCvfsTell, 0x56C970},     {kCvfsRead, 0x56C988},   {kCvfsStatus, 0x56C9B8}, {60, 0x56CA38},
      {64, 0x56CA60},            {kCvfsOption, 0x56CBB8},
  };
  // Both tables get the same ten entries, making 11 + 2 * 10 = 31 words; only the default one has
  // a kCvfsServer slot.
  for (uint32_t table : {kDefaultDeviceTable, kVolumeDeviceTable})
    for (const auto& [offset, fn] : device) w.push_back({table + offset, fn});
  return w;
}

std::vector<std::pair<uint32_t, std::string>> middleware_volume_paths() {
  // The addresses lie 16 bytes apart, and the first text fills its 16 exactly with its terminator.
  return {{0x678798, "cdrom0:DATA.CVM"}, {0x6787A8, "cdrom0:BGM.CVM"}, {0x6787B8, "cdrom0:BTL.CVM"}};
}

void start_middleware_files() {
  for (const MiddlewareWord& w : middleware_file_words()) qz_guest_write32(w.address, w.value);
  const auto paths = middleware_volume_paths();
  for (const auto& [at, text] : paths) std::memcpy(qz_g2h(at), text.c_str(), text.size() + 1);
  qzpc_apply_patches();
  func_00562288();
  func_00545c78();
  func_0053b080();
  cvFs_init_wrapper();
  for (size_t i = 0; i < paths.size(); ++i) cvFs_open_add_volume_wrapper(kVolumes[i], paths[i].first, 0);
  func_0053b4f8("VOL");
}
