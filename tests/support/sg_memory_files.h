// An engine file system "mem:" whose files live in a map of this process, registered with the
// engine's file-system manager (and made its default, so names without a device prefix find it
// too): the engine file layer's open, line read and exists test work on it as on any other.
// Header only, for the tests and the fuzz targets.
#pragma once
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sg/sg_fs.h"
#include "sg_test_arena.h"

namespace sgtest {

struct MemoryFiles {
  static std::map<std::string, std::string>& files() {
    static std::map<std::string, std::string> f;
    return f;
  }
  // Every name an open tried, in order (the device prefix taken off).
  static std::vector<std::string>& tried() {
    static std::vector<std::string> t;
    return t;
  }
  static std::map<GuestAddress, std::string>& opened() {
    static std::map<GuestAddress, std::string> o;
    return o;
  }
  static std::string name_of(GuestAddress path) {
    const char* p = static_cast<const char*>(qz_g2h(path));
    const char* colon = std::strchr(p, ':');
    return colon ? colon + 1 : p;
  }
  static int32_t open(void*, SgFile* f, GuestAddress path, uint32_t) {
    const std::string name = name_of(path);
    tried().push_back(name);
    if (!files().count(name)) return kSgFsRefused;
    opened()[qz_h2g(f)] = name;
    f->length = static_cast<int64_t>(files()[name].size());
    f->position = 0;
    f->status = 2;
    return 1;
  }
  static int32_t close(SgFile* f) {
    opened().erase(qz_h2g(f));
    return 0;
  }
  static int32_t read(SgFile* f, void* to, int32_t n) {
    const std::string& data = files()[opened()[qz_h2g(f)]];
    const int64_t left = static_cast<int64_t>(data.size()) - f->position;
    const int32_t take = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(n, left)));
    if (take) std::memcpy(to, data.data() + f->position, static_cast<size_t>(take));
    f->position += take;
    return take;
  }
  static int64_t* seek(int64_t* out, SgFile* f, int32_t offset, int32_t origin) {
    const int64_t to = origin == 1 ? offset : origin == 2 ? f->position + offset : f->length - offset;
    f->position = std::max<int64_t>(0, std::min<int64_t>(to, f->length));
    out[0] = f->position;
    out[1] = 0;
    return out;
  }
  static int32_t exists(void*, GuestAddress path) { return files().count(name_of(path)) ? 1 : 0; }
  static int32_t eof(SgFile* f) { return f->position >= f->length ? 1 : 0; }

  // Opens the manager and registers the file system with `slots` file records (the console
  // data's mode tokens are planted too); the record, or null.
  static SgFileSystem* mount(int32_t slots = 4) {
    files().clear();
    tried().clear();
    opened().clear();
    const char tokens[5][4] = {"+", "b", "r", "w", "a"};
    std::memcpy(qz_g2h(kSgFsModeTokens), tokens, sizeof tokens);
    qzsg_FsManagerOpen(-1);
    auto* fs = static_cast<SgFileSystem*>(arena_alloc(sizeof(SgFileSystem), 0));
    auto* records = static_cast<uint8_t*>(arena_alloc(112 * static_cast<uint32_t>(slots), 0));
    auto* texts = static_cast<char*>(arena_alloc(16, 0));
    if (!fs || !records || !texts) return nullptr;
    std::memset(fs, 0, sizeof *fs);
    std::memset(records, 0, 112 * static_cast<size_t>(slots));
    fs->files = qz_h2g(records);
    fs->file_count = slots;
    for (int32_t i = 0; i < slots; ++i) qz_guest_ptr<SgFile>(fs->files + 112 * static_cast<uint32_t>(i))->owner = qz_h2g(fs);
    fs->get_file = 0x4C0830;  // the guest library's slot accessor
    fs->open = fn(&open, "ippii");
    fs->close = fn(&close, "ip");
    fs->read = fn(&read, "ippi");
    fs->seek = fn(&seek, "pppii");
    fs->exists = fn(&exists, "ipi");
    fs->end_of_file = fn(&eof, "ip");
    std::strcpy(texts, "mem");
    std::strcpy(texts + 8, "mem:");
    if (qzsg_FsInit(fs, slots, texts, texts + 8) != 1 || qzsg_FsManagerRegister(fs) != 1) return nullptr;
    qzsg_FsManagerSetDefault(fs);
    return fs;
  }
};

}  // namespace sgtest
