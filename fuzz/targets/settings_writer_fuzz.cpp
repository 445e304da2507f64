// The settings writer over any existing file, then a fresh load. The input is a batch of keys and
// values, then the file's bytes. A write that answers 0 must be read back by the store and by a
// fresh load of the file it wrote, key for key; a refused write must leave the file as it was.
// Either broken aborts.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../fuzz_target.h"
#include "platform/settings/settings.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The input's bytes taken from its front; past its end, zeros and empty strings.
struct Reader {
  const uint8_t* at;
  size_t left;
  unsigned byte() { return left ? (--left, *at++) : 0; }
  std::string text(size_t n) {
    if (n > left) n = left;
    std::string s(reinterpret_cast<const char*>(at), n);
    at += n, left -= n;
    return s;
  }
};

[[noreturn]] void broken(const char* what, const std::string& key) {
  fprintf(stderr, "settings_writer: %s: %s\n", what, key.c_str());
  abort();
}

// Only the file may answer: the variables that override keys go.
void clear_overrides() {
  std::vector<std::string> names;
  for (char** e = environ; *e; ++e)
    if (strncmp(*e, "QZPC_", 5) == 0) names.emplace_back(*e, strcspn(*e, "="));
  for (const std::string& n : names) unsetenv(n.c_str());
}

// A key the reader changes on purpose: the retired mod dropped from the mod lists, the audio key
// never given out.
bool read_as_written(const std::string& key, const std::string& value) {
  if (key == "sunvel.hca_key") return false;
  if ((key == "mods.enabled" || key == "mods.load_order") && value.find("qzpc.sunvel") != std::string::npos)
    return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool cleared = (clear_overrides(), true);
  (void)cleared;
  // Byte 0 the batch's size; per item a byte whose bit 0 makes the key raw (else a known section
  // and a short name, so that keys meet the file's lines), the key's length, two bytes of the
  // value's length and the value; the rest is the file.
  Reader in{data, size};
  static const char* const kSections[] = {"s", "video", "audio", "input", "game", "mods"};
  const int count = 1 + static_cast<int>(in.byte() % 8);
  std::vector<std::string> keys, values;
  for (int i = 0; i < count; ++i) {
    const unsigned form = in.byte();
    if (form & 1) {
      keys.push_back(in.text(in.byte() % 49));
    } else {
      std::string key = kSections[(form >> 1) % std::size(kSections)];
      keys.push_back(key + "." + in.text(in.byte() % 9));
    }
    const unsigned low = in.byte();
    const unsigned length = low | in.byte() << 8;
    values.push_back(in.text(length % 701));
  }
  const std::string file = in.text(in.left);

  const std::string path = fuzz::fresh_folder("settings_writer") + "/vantrel.ini";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  setenv("QZPC_CONFIG", path.c_str(), 1);
  qzcfg_clear();
  qzcfg_load();
  std::vector<QzCfgItem> items;
  for (int i = 0; i < count; ++i) items.push_back({keys[i].c_str(), values[i].c_str()});
  const int result = qzcfg_set_batch(items.data(), count);
  if (result != 0) {
    if (slurp(path) != file) broken("a refused write changed the file", path);
  } else {
    // The last item of a key gives its value.
    std::vector<std::pair<std::string, std::string>> expected;
    for (int i = count; i-- > 0;) {
      const std::string key = items[i].key, value = items[i].value;
      bool later = false;
      for (const auto& e : expected) later = later || e.first == key;
      if (!later) expected.emplace_back(key, value);
    }
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) {
        qzcfg_clear();
        qzcfg_load();
      }
      for (const auto& [key, value] : expected) {
        if (!read_as_written(key, value)) continue;
        const char* got = qzcfg_get(key.c_str());
        if (!got || value != got) broken(pass == 0 ? "the store lost a written key" : "a fresh load lost a written key", key);
      }
    }
  }
  if (access((path + ".tmp").c_str(), F_OK) == 0) broken("the temporary file was left", path);
  qzcfg_clear();
  return 0;
}
