// The settings writer over any existing file, then a fresh load. The input is a batch of keys and
// values, then the file's bytes. A write that answers 0 must be read back by the store and by a
// fresh load of the file it wrote, key for key, and every key the store held before it that the
// batch did not write must read back with the value it had; a refused write must leave the file
// as it was. Either broken aborts.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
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

// The keys a load may have taken from the file (each "section.name" lower-cased, as the reader
// makes them): the store's keys are among them.
std::vector<std::string> file_keys(const std::string& file) {
  std::vector<std::string> keys;
  const std::string text = file.substr(0, std::min(file.find('\0'), size_t(65535)));
  const auto trimmed = [](std::string t) {
    const char* space = " \t\r\n\v\f";
    t.erase(0, std::min(t.find_first_not_of(space), t.size()));
    t.erase(t.find_last_not_of(space) + 1);
    return t;
  };
  const auto lower = [](std::string t) {
    for (char& c : t) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return t;
  };
  std::string section;
  for (size_t pos = 0; pos < text.size();) {
    const size_t nl = std::min(text.find('\n', pos), text.size());
    const std::string line = trimmed(text.substr(pos, nl - pos));
    pos = nl + 1;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      if (close != std::string::npos) section = lower(trimmed(line.substr(1, close - 1))).substr(0, 39);
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    keys.push_back(((section.empty() ? "" : section + ".") + lower(trimmed(line.substr(0, eq)))).substr(0, 39));
  }
  return keys;
}

bool same_key(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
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
  // What the store held before the write, of the keys the batch does not write.
  std::vector<std::pair<std::string, std::string>> held;
  for (const std::string& key : file_keys(file)) {
    bool written = false;
    for (const std::string& k : keys) written = written || same_key(k, key);
    bool seen = false;
    for (const auto& h : held) seen = seen || h.first == key;
    if (const char* value = qzcfg_get(key.c_str()); value && !written && !seen) held.emplace_back(key, value);
  }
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
    for (const auto& [key, value] : held) {
      const char* got = qzcfg_get(key.c_str());
      if (!got || value != got) broken("a fresh load lost or changed a key the store held", key);
    }
  }
  if (access((path + ".tmp").c_str(), F_OK) == 0) broken("the temporary file was left", path);
  qzcfg_clear();
  return 0;
}
