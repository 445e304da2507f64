// The disc and set-up shared by the middleware file-layer and partition tests. Every case runs in
// a fresh process (the kernel's alarms and the guest heap are process-global): it builds its
// disc into a temporary folder, mounts it with a developer folder beside it and starts the heap.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "../runtime/kernel_test_helpers.h"
#include "afs_builder.h"
#include "iso_builder.h"
#include "platform/disc/pathspace.h"
#include "platform/disc/vfs.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/trap.h"
#include "temp_dir.h"
#include "test_reent_record.h"

namespace mw_test {

// The three members of VOICE.AFS.
inline AfsBuilder voice_archive() {
  AfsBuilder b;
  b.member(test_pattern(100, 1)).member(test_pattern(5000, 2)).member(test_pattern(2048, 3));
  return b;
}

// 300 members; member i has (i % 3 + 1) sectors, its last sector 5 bytes short.
inline AfsBuilder archive_300() {
  AfsBuilder b;
  for (int i = 0; i < 300; ++i) b.member(test_pattern((i % 3 + 1) * 2048 - 5, i));
  return b;
}

// DATA: FIELD/A.BIN (3,000 bytes), SOUND/VOICE.AFS and the other archives of the partition
// tests; BGM: TRACK01.ADX (5,000 bytes); BTL: B01/ENEMY.BIN; root: ROOT.BIN.
inline std::string build_disc() {
  IsoBuilder data, bgm, btl, root;
  AfsBuilder nested;
  nested.member("outer-0").member(voice_archive().build());
  data.file("FIELD/A.BIN", test_pattern(3000, 10))
      .file("SOUND/VOICE.AFS", voice_archive().build())
      .file("SOUND/A300.AFS", archive_300().build())
      .file("SOUND/F4096.AFS", AfsBuilder().members(4096, 0).build())
      .file("SOUND/F4097.AFS", AfsBuilder().members(1, 10).claimed_count(4097).build())
      .file("SOUND/TRUNC.AFS", AfsBuilder().members(300, 10).truncate(2048).build())
      .file("SOUND/OVER.AFS", voice_archive().claimed_size(2, 9000).build())
      .file("SOUND/NOTAFS.BIN", test_pattern(4096, 4))
      .file("SOUND/NESTED.AFS", nested.build())
      .file("SOUND/SHIFTED.BIN", test_pattern(2 * 2048, 5) + voice_archive().build());
  bgm.file("TRACK01.ADX", test_pattern(5000, 11));
  btl.file("B01/ENEMY.BIN", "enemy");
  root.file("ROOT.BIN", "root");
  return build_game_disc(root, data, bgm, btl);
}

// A disc mounted with the developer folder `dir`/dev, the guest heap and traps that continue
// (the middleware's error report and device registration have no bodies in this build).
struct Mounted {
  TempDir dir;
  std::string dev;
  Mounted() {
    qzpc_trap_configure();
    qz_guest_write32(kGuestReentWord, kTestReentRecord);  // the library's reentrancy record
    CHILD_CHECK(qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize) == 0);
    const std::string image = dir.write("disc.iso", build_disc());
    dev = dir.file("dev");
    CHILD_CHECK(mkdir(dev.c_str(), 0755) == 0);
    CHILD_CHECK(vfs_mount(image.c_str(), dev.c_str()) == 0);
  }
  // A host file of the developer folder at `rel` ("DATA/X.BIN"), folders made as needed.
  std::string host_file(const std::string& rel, const std::string& content) const {
    std::string path = dev;
    for (size_t start = 0, slash; (slash = rel.find('/', start)) != std::string::npos; start = slash + 1) {
      path += "/" + rel.substr(start, slash - start);
      mkdir(path.c_str(), 0755);
    }
    path = dev + "/" + rel;
    FILE* f = fopen(path.c_str(), "wb");
    CHILD_CHECK(f && fwrite(content.data(), 1, content.size(), f) == content.size());
    fclose(f);
    return path;
  }
};

// The environment of every case: the virtual clock and traps that log and continue.
inline kt_test::ScopedEnv::Vars env(const kt_test::ScopedEnv::Vars& more = {}) {
  kt_test::ScopedEnv::Vars vars = {{"QZPC_TRAP_CONTINUE", "1"}, {"QZPC_SOUND_LOG", nullptr}};
  vars.insert(vars.end(), more.begin(), more.end());  // later entries win
  return kt_test::clock_env("1", nullptr, vars);
}

inline std::string bytes_at(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

}  // namespace mw_test
