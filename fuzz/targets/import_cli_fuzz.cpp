// The import command line (qzsave_import_cli): the input is up to four NUL-ended arguments, then
// the bytes of the file to import. The command line is "vantrel" and the first argument, then
// the file's path, then the other arguments, so every argument count and slot text is reached
// while the source stays the harness's own file. The card is a fresh folder (QZPC_SAVE_DIR).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../fuzz_target.h"
#include "platform/save/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kImportContainerMax) return 0;
  std::vector<std::string> args;
  size_t at = 0;
  while (args.size() < 4 && at < size) {
    const void* end = std::memchr(data + at, 0, size - at);
    if (!end) break;
    const size_t n = static_cast<const uint8_t*>(end) - (data + at);
    args.emplace_back(reinterpret_cast<const char*>(data + at), n);
    at += n + 1;
  }
  const std::string source = fuzz::scratch_file(data + at, size - at);
  setenv("QZPC_SAVE_DIR", fuzz::fresh_folder("card").c_str(), 1);
  std::vector<char*> argv{const_cast<char*>("vantrel")};
  if (!args.empty()) argv.push_back(args[0].data());
  argv.push_back(const_cast<char*>(source.c_str()));
  for (size_t i = 1; i < args.size(); ++i) argv.push_back(args[i].data());
  argv.push_back(nullptr);
  qzsave_import_cli(static_cast<int>(argv.size() - 1), argv.data());
  return 0;
}
