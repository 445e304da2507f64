// The middleware file-system layer's path rules on any text: byte 0 says whether the named
// device wants full names (bit 0) and whether the default device exists (bit 1); the rest (to its
// first NUL) is a path. The split must give a device and a file name that end inside their
// fields, the device upper-cased; resolution and the device-prefix rule must keep the file name
// inside its field, and an open of the path must either fail or give an entry of the file table.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../fuzz_target.h"
#include "platform/runtime/registry.h"
#include "platform/sound/cvfs.h"

namespace {

constexpr GuestAddress kTable = 0x930000, kDefaultTable = 0x930100;
int32_t sWants = 0;

int32_t option(int32_t, int32_t code, int32_t, int32_t) { return code == 100 ? sWants : 0; }
uint32_t open_file(const char* name, int32_t, int32_t) {
  if (strlen(name) >= kCvfsNameSize) abort();
  return 1;
}
void close_file(uint32_t) {}
uint32_t table() { return kTable; }
uint32_t default_table() { return kDefaultTable; }

void set_up() {
  fuzz::guest_library();
  for (GuestAddress t : {kTable, kDefaultTable}) {
    qz_guest_write32(t + kCvfsOption, qz_fn_h2g_sig(reinterpret_cast<const void*>(&option), "iiiii"));
    qz_guest_write32(t + kCvfsOpen, qz_fn_h2g_sig(reinterpret_cast<const void*>(&open_file), "ipii"));
    qz_guest_write32(t + kCvfsClose, qz_fn_h2g_sig(reinterpret_cast<const void*>(&close_file), "vi"));
  }
  func_00555b10("CDROM", qz_fn_h2g_sig(reinterpret_cast<const void*>(&table), "i"), 0);
  func_00555b10("DEF", qz_fn_h2g_sig(reinterpret_cast<const void*>(&default_table), "i"), 0);
}

void check_field(const char* field) {
  if (!memchr(field, 0, kCvfsNameSize)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (set_up(), true);
  (void)ready;
  if (size == 0) return 0;
  sWants = data[0] & 1;
  strcpy(static_cast<char*>(qz_g2h(kCvfsDefaultName)), (data[0] & 2) ? "DEF" : "");
  const std::string path(reinterpret_cast<const char*>(data + 1), size - 1);  // stops at a NUL

  static char device[kCvfsNameSize + 16], file[kCvfsNameSize + 16];
  memset(device, 0x55, sizeof device);
  memset(file, 0x55, sizeof file);
  func_005561e8(device, file, path.c_str());
  check_field(device);
  check_field(file);
  for (const char* c = device; *c; ++c)
    if (islower(static_cast<unsigned char>(*c))) abort();
  for (size_t i = kCvfsNameSize; i < sizeof device; ++i)
    if (device[i] != 0x55 || file[i] != 0x55) abort();  // nothing written past the fields
  func_00555fa0(device, file, path.c_str());
  check_field(device);
  check_field(file);
  for (size_t i = kCvfsNameSize; i < sizeof file; ++i)
    if (file[i] != 0x55) abort();
  const GuestAddress h = func_00556048(path.c_str(), 0, 0);
  if (h) {
    if (h < kCvfsFileTable || h >= kCvfsFileTable + sizeof(CvfsFile) * kCvfsFiles) abort();
    func_00556398(h);
  }
  return 0;
}
