// Small builders for the save tests: game-file bytes, their bindings, slot folders on disk.
#pragma once
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/save/sidecar.h"
#include "platform/save/transaction.h"
#include "temp_dir.h"

namespace save_fixture {

// `size` bytes that differ for every `seed`.
inline std::string game_bytes(uint8_t seed, size_t size = 5000) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
  return s;
}

inline std::string slot_name(unsigned slot) {
  char name[33];
  qz_save_slot_name(slot, name);
  return name;
}

inline SaveBinding binding_of(const std::string& game, const std::string& sidecar = "") {
  SaveBinding b{};
  b.game_size = game.size();
  qz_save_hash(game.data(), game.size(), b.game_digest);
  b.sidecar_size = sidecar.size();
  if (!sidecar.empty()) qz_save_hash(sidecar.data(), sidecar.size(), b.sidecar_digest);
  return b;
}

// A valid sidecar envelope for `game` with `payload` bytes of payload.
inline std::string envelope_for(const std::string& game, size_t payload = 0, uint32_t flags = 0) {
  std::string e(128 + payload, '\0');
  auto* p = reinterpret_cast<uint8_t*>(e.data());
  memcpy(p, "QZMODS", 6);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto put64 = [&](size_t at, uint64_t v) {
    put32(at, static_cast<uint32_t>(v));
    put32(at + 4, static_cast<uint32_t>(v >> 32));
  };
  put32(8, 1);
  put32(12, 96);
  put64(16, game.size());
  qz_save_hash(game.data(), game.size(), p + 24);
  put32(68, flags);
  put64(72, payload);
  for (size_t i = 0; i < payload; ++i) p[96 + i] = static_cast<uint8_t>(i);
  qz_save_hash(p, e.size() - 32, p + e.size() - 32);
  return e;
}

// Writes a slot folder holding the game file (named like the folder) and the icon files.
inline void write_slot(const TempDir& dir, const std::string& card_rel, unsigned slot,
                       const std::string& game) {
  const std::string name = slot_name(slot);
  dir.mkdirs(card_rel + "/" + name);
  dir.write(card_rel + "/" + name + "/" + name, game);
  dir.write(card_rel + "/" + name + "/icon.sys", "icon-sys");
}

inline bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Another process that runs `take` (which takes the card lock, as an importer would) and holds
// what it took until the object goes.
class HeldElsewhere {
 public:
  explicit HeldElsewhere(const std::function<bool()>& take) {
    if (pipe(ready_) != 0 || pipe(done_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      char c = take() ? 1 : 0;
      if (write(ready_[1], &c, 1) != 1 || read(done_[0], &c, 1) != 1) _exit(2);
      _exit(0);
    }
    char c = 0;
    held_ = read(ready_[0], &c, 1) == 1 && c == 1;
  }
  ~HeldElsewhere() { release(); }
  bool held() const { return held_; }
  void release() {
    if (pid_ <= 0) return;
    char c = 1;
    if (write(done_[1], &c, 1) == 1) waitpid(pid_, nullptr, 0);
    pid_ = -1;
    for (int fd : {ready_[0], ready_[1], done_[0], done_[1]}) close(fd);
  }

 private:
  int ready_[2] = {-1, -1}, done_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
};

}  // namespace save_fixture
