// The file-system manager and file interface over a file system of the test's own (files held in
// memory), and chunk streams over its files.
#include <map>
#include <string>

#include "../platform/disc/vfs_test_disc.h"
#include "chunk_builder.h"
#include "host_memory_near_guest.h"
#include "platform/disc/console_files.h"
#include "platform/disc/pathspace.h"
#include "platform/disc/vfs.h"
#include "temp_dir.h"
#include "platform/guestlib/engine_shims.h"
#include "sg/sg_anim.h"
#include "sg/sg_engine.h"
#include "sg/sg_fs.h"
#include "sg/sg_spline.h"
#include "platform/runtime/ee_float.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;

// ---- A file system whose files live in a map ----
std::map<std::string, std::vector<uint8_t>> files;
std::map<GuestAddress, std::string> open_names;
std::vector<uint32_t> open_flags;
std::vector<int32_t> reported;
int closes = 0;

std::string rest_of(GuestAddress path) {
  const char* p = static_cast<const char*>(qz_g2h(path));
  const char* colon = std::strrchr(p, ':');
  return colon ? colon + 1 : p;
}
int32_t mem_open(void*, SgFile* f, GuestAddress path, uint32_t flags) {
  open_flags.push_back(flags);
  const std::string name = rest_of(path);
  if (!files.count(name)) {
    if (!(flags & kSgFileCreate)) return kSgFsRefused;
    files[name] = {};
  }
  if ((flags & kSgFileWrite) && !(flags & kSgFileAppend) && !(flags & kSgFileRead)) files[name].clear();
  open_names[qz_h2g(f)] = name;
  f->length = static_cast<int64_t>(files[name].size());
  f->position = (flags & kSgFileAppend) ? f->length : 0;
  f->status = 2;
  return 1;
}
int32_t mem_close(SgFile* f) {
  ++closes;
  open_names.erase(qz_h2g(f));
  return 0;
}
int32_t mem_read(SgFile* f, void* dst, int32_t n) {
  const auto& data = files[open_names[qz_h2g(f)]];
  const int64_t left = static_cast<int64_t>(data.size()) - f->position;
  const int32_t take = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(n, left)));
  if (take) std::memcpy(dst, data.data() + f->position, static_cast<size_t>(take));
  f->position += take;
  return take;
}
int32_t mem_write(SgFile* f, const void* src, int32_t n) {
  auto& data = files[open_names[qz_h2g(f)]];
  const auto* p = static_cast<const uint8_t*>(src);
  data.resize(static_cast<size_t>(f->position));
  data.insert(data.end(), p, p + n);
  f->position += n;
  f->length = static_cast<int64_t>(data.size());
  return n;
}
int64_t* mem_seek(int64_t* out, SgFile* f, int32_t offset, int32_t origin) {
  int64_t target = origin == 1 ? offset : origin == 2 ? f->position + offset : f->length - offset;
  target = std::max<int64_t>(0, std::min<int64_t>(target, f->length));
  f->position = target;
  out[0] = target;
  out[1] = 0;
  return out;
}
int32_t mem_eof(SgFile* f) { return f->position >= f->length ? 1 : 0; }
int32_t mem_exists(void*, GuestAddress path) { return files.count(rest_of(path)) ? 1 : 0; }
void on_error(int32_t code) { reported.push_back(code); }

class Files : public sgtest::Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    files.clear();
    open_names.clear();
    open_flags.clear();
    reported.clear();
    closes = 0;
    // The mode tokens of the game's data: "+", "b", "r", "w", "a".
    const char tokens[5][4] = {"+", "b", "r", "w", "a"};
    std::memcpy(qz_g2h(kSgFsModeTokens), tokens, sizeof tokens);
    qzsg_FsManagerOpen(-1);
    qzsg_FsManagerGet()->errorCallback = fn(&on_error, "vi");
  }
  // A new file system of `slots` files, initialised (not registered).
  SgFileSystem* make(const char* name, const char* prefix, int32_t slots, int32_t* result = nullptr) {
    SgFileSystem* fs = blank(slots);
    const int32_t r = qzsg_FsInit(fs, slots, text(name), text(prefix));
    if (result) *result = r;
    return fs;
  }
  // The record of a file system of `slots` files over the map, not yet initialised.
  SgFileSystem* blank(int32_t slots) {
    auto* fs = static_cast<SgFileSystem*>(qz_g2h(block(sizeof(SgFileSystem))));
    std::memset(fs, 0, sizeof *fs);
    fs->files = block(112 * static_cast<uint32_t>(slots));
    std::memset(qz_g2h(fs->files), 0, 112 * static_cast<size_t>(slots));
    fs->file_count = slots;
    for (int32_t i = 0; i < slots; ++i) qz_guest_ptr<SgFile>(fs->files + 112 * static_cast<uint32_t>(i))->owner = qz_h2g(fs);
    fs->get_file = 0x4C0830;  // the guest library's slot accessor
    fs->open = fn(&mem_open, "ippii");
    fs->close = fn(&mem_close, "ip");
    fs->read = fn(&mem_read, "ippi");
    fs->write = fn(&mem_write, "ippi");
    fs->seek = fn(&mem_seek, "pppii");
    fs->end_of_file = fn(&mem_eof, "ip");
    fs->exists = fn(&mem_exists, "ipi");
    return fs;
  }
  // Texts the engine reads by guest address live in guest memory.
  const char* text(const char* s) {
    char* t = static_cast<char*>(qz_g2h(block(static_cast<uint32_t>(std::strlen(s)) + 1)));
    std::strcpy(t, s);
    return t;
  }
  SgFile* slot(SgFileSystem* fs, int i) { return qz_guest_ptr<SgFile>(fs->files + 112 * static_cast<uint32_t>(i)); }
};

TEST_F(Files, ManagerOpensEmptyWithASemaphore) {
  const SgFileSystemManager* m = qzsg_FsManagerGet();
  EXPECT_EQ(qz_h2g(m), kSgFsManager);
  EXPECT_EQ(m->open, 1u);
  EXPECT_EQ(m->count, 0u);
  EXPECT_EQ(m->maximum, -1);
  EXPECT_GT(static_cast<int32_t>(qz_guest_read32(kSgFsSemaphoreWord)), 0);
  EXPECT_EQ(qzsg_FsManagerFindForPath(text("hst:x")), nullptr);
  EXPECT_EQ(reported, (std::vector<int32_t>{6}));
}

TEST_F(Files, InitialisationFreesSlotsAndStoresAPrefixCopy) {
  int32_t r = 0;
  SgFileSystem* fs = make("hst", "hst:", 3, &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(fs->status, 2u);
  EXPECT_STREQ(fs->name, "hst");
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(fs->prefix)), "hst:");
  EXPECT_EQ(arena().hints.back(), 0x401BEu);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(slot(fs, i)->status, 1);
  ASSERT_EQ(qzsg_FsManagerRegister(fs), 1);
  EXPECT_EQ(qzsg_FsManagerFind("hst"), fs);
  // A name or a prefix in use refuses a second file system.
  make("hst", "other:", 1, &r);
  EXPECT_EQ(r, 6);
  make("two", "HST:", 1, &r);
  EXPECT_EQ(r, 7);
  EXPECT_EQ(qzsg_FsManagerFindByPrefix("Hst:"), fs);
  // A second registration of the same name fails.
  SgFileSystem* again = make("new", "new:", 1);
  std::strcpy(again->name, "hst");
  EXPECT_EQ(qzsg_FsManagerRegister(again), 0);
  EXPECT_EQ(qzsg_FsManagerGet()->count, 1u);
}

// The prefix setter reads guest memory: a prefix on a host stack near the guest block, to which
// the slow conversion's wrap gives a guest address, reaches it through a guest copy all the same.
TEST_F(Files, APrefixOnAHostStackNearTheGuestBlockReachesTheSetterThroughACopy) {
  SgFileSystem* fs = blank(2);
  const char* name = text("hst");
  const uint32_t live = arena().live;
  int32_t r = 0;
  if (!run_on_a_stack_near_the_guest_block([&] {
        char prefix[] = "hst:";
        r = qzsg_FsInit(fs, 2, name, prefix);
      }))
    GTEST_SKIP() << "no stack can be mapped just below the guest block here";
  EXPECT_EQ(r, 1);
  ASSERT_NE(fs->prefix, 0u);
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(fs->prefix)), "hst:");
  EXPECT_EQ(arena().live, live + 1);  // the setter's own copy; the staged one given back
}

TEST_F(Files, LimitOfFileSystems) {
  qzsg_FsManagerOpen(1);
  qzsg_FsManagerGet()->errorCallback = fn(&on_error, "vi");
  ASSERT_EQ(qzsg_FsManagerRegister(make("a", "a:", 1)), 1);
  reported.clear();
  int32_t r = 0;
  make("b", "b:", 1, &r);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(reported, (std::vector<int32_t>{5}));
  EXPECT_EQ(qzsg_FsManagerCanAdd(), 0);
}

TEST_F(Files, PathsGoToTheFileSystemOfTheirPrefix) {
  SgFileSystem* hst = make("hst", "hst:", 2);
  SgFileSystem* pak = make("pak", "pak:", 2);
  SgFileSystem* sub = make("sub", "dev:sub:", 2);
  qzsg_FsManagerRegister(hst);
  qzsg_FsManagerRegister(pak);
  qzsg_FsManagerRegister(sub);
  reported.clear();
  EXPECT_EQ(qzsg_FsManagerFindForPath(text("hst:/a/b")), hst);
  EXPECT_EQ(qzsg_FsManagerFindForPath(text("HsT:/a/b")), hst);
  EXPECT_EQ(qzsg_FsManagerFindForPath(text("pak:hst:x")), pak);  // the shorter prefix first
  EXPECT_EQ(qzsg_FsManagerFindForPath(text("dev:sub:x")), sub);  // the second colon's prefix
  // Without a known prefix: the default, or failure after callback 6.
  EXPECT_EQ(qzsg_FsManagerFindForPath(text("data/file.bin")), nullptr);
  EXPECT_EQ(reported, (std::vector<int32_t>{6}));
  qzsg_FsManagerSetDefault(pak);
  EXPECT_EQ(qzsg_FsManagerFindForPath(text("data/file.bin")), pak);
  EXPECT_EQ(qzsg_FsManagerFindForPath(text("cdrom0:file")), pak);
}

TEST_F(Files, SlotsRunOutWithLastErrorEight) {
  SgFileSystem* fs = make("mem", "mem:", 2);
  qzsg_FsManagerRegister(fs);
  files["a"] = {1, 2, 3};
  SgFile* f0 = qzsg_SgFopen(text("mem:a"), "rb");
  SgFile* f1 = qzsg_SgFopen(text("mem:a"), "rb");
  ASSERT_TRUE(f0 && f1);
  EXPECT_EQ(f0->opened, 2);
  reported.clear();
  EXPECT_EQ(qzsg_SgFopen(text("mem:a"), "rb"), nullptr);
  EXPECT_EQ(qzsg_FsManagerGet()->lastError, 8u);
  EXPECT_EQ(reported, (std::vector<int32_t>{8}));
  EXPECT_EQ(f0->status, 2);
  EXPECT_EQ(f1->status, 2);
  EXPECT_EQ(qzsg_SgFclose(f0), 0);
  EXPECT_EQ(f0->status, 1);
  EXPECT_EQ(closes, 1);
  // A refused open gives its slot back.
  EXPECT_EQ(qzsg_SgFopen(text("mem:missing"), "rb"), nullptr);
  EXPECT_EQ(f0->status, 1);
  EXPECT_NE(qzsg_SgFopen(text("mem:a"), "rb"), nullptr);
  EXPECT_EQ(qzsg_FsOpenFile(nullptr, "x", 1, 0, 0), nullptr);
  EXPECT_EQ(reported.back(), 4);
}

TEST_F(Files, ModeTextsBecomeOpenFlags) {
  qzsg_FsManagerRegister(make("mem", "mem:", 8));
  files["f"] = {};
  const struct {
    const char* mode;
    uint32_t flags;
  } cases[] = {{"rb", 1}, {"r", 1}, {"wb", 6}, {"r+", 11}, {"w+", 7}, {"ab", 14}, {"a", 10}, {"a+", 11}, {"a+b", 15}};
  for (const auto& c : cases) {
    open_flags.clear();
    SgFile* f = qzsg_SgFopen(text("mem:f"), c.mode);
    ASSERT_EQ(open_flags.size(), 1u) << c.mode;
    EXPECT_EQ(open_flags[0], c.flags) << c.mode;
    if (f) qzsg_SgFclose(f);
  }
}

TEST_F(Files, ReadWriteSeekAndTheirEdges) {
  qzsg_FsManagerRegister(make("mem", "mem:", 2));
  files["d"] = {10, 11, 12, 13, 14, 15, 16, 17};
  SgFile* f = qzsg_SgFopen(text("mem:d"), "rb");
  uint8_t buf[8] = {};
  EXPECT_EQ(qzsg_SgFread(buf, 2, 3, f), 3);
  EXPECT_EQ(buf[5], 15);
  EXPECT_EQ(qzsg_SgFread(buf, 0, 3, f), -1);
  for (const auto& [size, count] : {std::pair{0x80000001u, 2u}, std::pair{2u, 0x80000001u}, std::pair{0x10000u, 0x10000u}}) {
    EXPECT_EQ(qzsg_SgFread(buf, size, count, f), -1) << size << " x " << count;
    EXPECT_EQ(f->position, 6) << size << " x " << count;
  }
  EXPECT_EQ(qzsg_SgFseek(f, 1, 0), 0);
  EXPECT_EQ(f->position, 1);
  EXPECT_EQ(qzsg_SgFseek(f, 2, 1), 0);
  EXPECT_EQ(f->position, 3);
  EXPECT_EQ(qzsg_SgFseek(f, 0, 2), 0);
  EXPECT_EQ(qzsg_SgFeof(f), 1);
  EXPECT_EQ(qzsg_SgFseek(f, 0, 3), -1);
  EXPECT_EQ(qzsg_SgFexist(text("mem:d")), 1);
  EXPECT_EQ(qzsg_SgFexist(text("mem:none")), 0);
  qzsg_SgFclose(f);
  SgFile* w = qzsg_SgFopen(text("mem:new"), "wb");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(SgFwrite("abcd", 2, 2, w), 2);
  EXPECT_EQ(SgFwrite("abcd", 0, 2, w), -1);
  // A size x count past 32 bits is refused, not cut to the low bits (2 bytes here): nothing moves.
  EXPECT_EQ(SgFwrite("wxyz", 0x80000001u, 2, w), -1);
  // The game's write by its guest address reaches the same body: size x count bytes.
  const auto guest_write =
      qz_fn_call_target<int32_t(GuestAddress, uint32_t, uint32_t, GuestAddress)>(0x4C0420, qz_fn_sig_parse("iiiii"));
  EXPECT_EQ(guest_write(qz_h2g(text("efgh")), 3, 1, qz_h2g(w)), 1);
  qzsg_SgFclose(w);
  EXPECT_EQ(files["new"], (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f', 'g'}));
  EXPECT_EQ(qzsg_FsFileExists(qzsg_FsManagerFind("mem"), text("mem:new")), 1);
  EXPECT_EQ(qzsg_FsFileExists(qzsg_FsManagerFind("mem"), text("mem:gone")), 0);
}

std::vector<uint32_t> completions;
void on_complete(SgFile*, uint32_t value, int32_t, int32_t op, GuestAddress data) {
  completions.insert(completions.end(), {value, static_cast<uint32_t>(op), data});
}

TEST_F(Files, CompletionOfAsynchronousFiles) {
  SgFileSystem* fs = make("mem", "mem:", 1);
  qzsg_FsManagerRegister(fs);
  files["x"] = std::vector<uint8_t>(100, 0);
  SgFile* f = qzsg_FsOpenFile(fs, text("mem:x"), kSgFileRead | kSgFileAsync, fn(&on_complete, "vpiiii"), 0x1234);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->pending, 2);
  EXPECT_EQ(f->callback_data, 0x1234u);
  f->word48 = 1;
  completions.clear();
  qzsg_SgFseek(f, 40, 0);
  EXPECT_EQ(f->pending, 4);
  qzsg_FsFileComplete(f);
  EXPECT_EQ(completions, (std::vector<uint32_t>{40, 4, 0x1234}));
  EXPECT_EQ(f->pending, 1);
  qzsg_FsFileComplete(f);  // nothing pending: no call
  EXPECT_EQ(completions.size(), 3u);
  f->pending = 5;
  f->transferred = 77;
  qzsg_FsFileComplete(f);
  EXPECT_EQ(completions.back(), 0x1234u);
  EXPECT_EQ(completions[3], 77u);
}

TEST_F(Files, PathHelpers) {
  const GuestAddress path = qz_h2g(text("hst:dir/sub\\name.bin"));
  EXPECT_EQ(qzsg_FsStripDevice(path), path + 4);
  const GuestAddress plain = qz_h2g(text("plain"));
  EXPECT_EQ(qzsg_FsStripDevice(plain), plain);
  const GuestAddress buf = block(64);
  const GuestAddress root = qz_h2g(text("host0:"));
  EXPECT_EQ(qzsg_FsJoinPath(buf, 64, root, path + 4, '/'), buf);
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(buf)), "host0:dir/sub/name.bin");
  EXPECT_EQ(qzsg_FsJoinPath(buf, 23, root, path + 4, '\\'), buf);  // 22 characters fit 23 bytes
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(buf)), "host0:dir\\sub\\name.bin");
  EXPECT_EQ(qzsg_FsJoinPath(buf, 22, root, path + 4, '/'), 0u);
  // Letters by the character-class table of the game's library.
  auto* table = qz_guest_ptr<uint8_t>(0x7BE9C8);
  for (int c = 'a'; c <= 'z'; ++c) table[c] = 2;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = 1;
  table[static_cast<uint8_t>('1')] = 4;
  EXPECT_EQ(qzsg__rwpathisabsolute("\\dir"), 1);
  EXPECT_EQ(qzsg__rwpathisabsolute("c:\\dir"), 1);
  EXPECT_EQ(qzsg__rwpathisabsolute("Q:"), 1);
  EXPECT_EQ(qzsg__rwpathisabsolute("1:x"), 0);
  EXPECT_EQ(qzsg__rwpathisabsolute("dir/x"), 0);
  EXPECT_EQ(qzsg__rwpathisabsolute("/x"), 0);
  EXPECT_EQ(qzsg__rwpathisabsolute(nullptr), 0);
}

// ---- Chunk streams over files ----

// An animation read by file name: the probe scheme's keyframes are 8-byte headers read raw.
GuestAddress probe_clip_read(GuestAddress stream, GuestAddress animation) {
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(animation);
  const uint32_t n = 8 * static_cast<uint32_t>(c.keyframe_count);
  return qzsg_SgStreamRead(qz_g2h(stream), qz_g2h(c.keyframes), n) == n ? animation : 0;
}

TEST_F(Files, AnAnimationIsReadFromTheFirstChunk27OfANamedFile) {
  open_streams();
  qzsg_FsManagerRegister(make("mem", "mem:", 2));
  const SgtAnimScheme scheme{0x51, 8, 8, 0, 0, 0, 0, 0, fn(&probe_clip_read, "iii"), 0, 0, 0};
  const GuestAddress record = block(sizeof scheme);
  std::memcpy(qz_g2h(record), &scheme, sizeof scheme);
  ASSERT_EQ(qzsg_func_003d5000(record), 1);
  files["clip"] = ChunkBuilder()
                      .chunk(1, std::string("pad!"))
                      .begin(27).u32(0x100).u32(0x51).u32(2).u32(7).f32(1.5f).u32(0).f32(0).u32(0).f32(1).end()
                      .build();
  const auto* a = static_cast<const SgtAnimClip*>(func_004b69b0(qz_h2g(text("mem:clip"))));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->keyframe_count, 2);
  EXPECT_EQ(a->flags, 7);
  EXPECT_EQ(a->duration, 1.5f);
  EXPECT_EQ(closes, 1);
  // A count the chunk cannot hold, a file without the chunk, a name no file system has.
  files["big"] = ChunkBuilder().begin(27).u32(0x100).u32(0x51).u32(4).u32(0).f32(1).u32(0).f32(0).end().build();
  EXPECT_EQ(func_004b69b0(qz_h2g(text("mem:big"))), nullptr);
  files["none"] = ChunkBuilder().chunk(1, std::string("pad!")).build();
  EXPECT_EQ(func_004b69b0(qz_h2g(text("mem:none"))), nullptr);
  EXPECT_EQ(closes, 3);
  EXPECT_EQ(func_004b69b0(qz_h2g(text("nofs:clip"))), nullptr);
}

TEST_F(Files, ASplineIsReadFromChunk12OfANamedFileAndTheStreamIsClosedEveryTime) {
  open_streams();
  QzpcEeFloatModeScope mode;
  ASSERT_NE(SplineOpen(globals(), 0, 0), nullptr);
  qzsg_FsManagerRegister(make("mem", "mem:", 2));
  auto spline_chunk = [](uint32_t stamp) {
    ChunkBuilder b;
    b.chunk(1, std::string("pad!")).begin(12, ChunkBuilder::stamped(stamp)).bytes(std::vector<uint8_t>(32, 0));
    b.u32(4).u32(1);
    for (int i = 0; i < 12; ++i) b.f32(static_cast<float>(i));
    return b.end().build();
  };
  files["path"] = spline_chunk(ChunkBuilder::kStamp);
  void* s = qzsg_func_003bba90(text("mem:path"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(func_0048d200(s), 4);
  EXPECT_EQ(closes, 1);
  qzsg_func_003bbb60(s);
  // A chunk of a version before 0x35000, a file without the chunk, a name no file system has.
  files["old"] = spline_chunk(ChunkBuilder::stamp(0x34000, 1));
  EXPECT_EQ(qzsg_func_003bba90(text("mem:old")), nullptr);
  files["none"] = ChunkBuilder().chunk(1, std::string("pad!")).build();
  EXPECT_EQ(qzsg_func_003bba90(text("mem:none")), nullptr);
  EXPECT_EQ(closes, 3);
  EXPECT_EQ(qzsg_func_003bba90(text("nofs:path")), nullptr);
  SplineClose(globals(), 0, 0);
}

TEST_F(Files, FileStreamsReadWriteAndStopAtTheEnd) {
  open_streams();
  qzsg_FsManagerRegister(make("mem", "mem:", 2));
  files["m.rws"] = ChunkBuilder().chunk(1, std::string("12345678")).begin(16).u32(99).end().build();
  auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamFileName, kSgStreamRead, text("mem:m.rws")));
  ASSERT_NE(s, nullptr);
  uint32_t length = 0;
  ASSERT_EQ(qzsg_SgStreamFindChunk(s, 16, &length, nullptr), 1);
  uint32_t v = 0;
  EXPECT_EQ(qzsg_SgStreamRead(s, &v, 4), 4u);
  EXPECT_EQ(v, 99u);
  take_error();
  EXPECT_EQ(qzsg_SgStreamRead(s, &v, 4), 0u);
  EXPECT_TRUE(error_is(take_error(), 1, 5));
  // A skip longer than a signed seek can say still goes forward and ends at the end.
  EXPECT_EQ(qzsg_SgStreamSkip(s, 0xFFFFFFF0u), s);
  EXPECT_EQ(qzsg_SgStreamFindChunk(s, 16, nullptr, nullptr), 0);
  EXPECT_EQ(qzsg_SgStreamClose(s, nullptr), 1);
  EXPECT_EQ(closes, 1);
  // A hostile length on a file: the search ends instead of going round.
  files["loop"] = ChunkBuilder().chunk(1, std::string("abcd"), ChunkBuilder::claimed(0xFFFFFFF4u)).build();
  auto* l = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamFileName, kSgStreamRead, text("mem:loop")));
  EXPECT_EQ(qzsg_SgStreamFindChunk(l, 16, nullptr, nullptr), 0);
  qzsg_SgStreamClose(l, nullptr);
  // Writing by name, then an open file handed in (left open at close).
  auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamFileName, kSgStreamWrite, text("mem:out")));
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(qzsg__sgStreamWriteVersionedChunkHeader(w, 2, 4, 0x37002, 0x37));
  ASSERT_TRUE(qzsg_SgStreamWrite(w, "ab\0\0", 4));
  EXPECT_EQ(qzsg_SgStreamClose(w, nullptr), 1);
  EXPECT_EQ(files["out"], ChunkBuilder().chunk(2, std::string("ab\0\0", 4)).build());
  SgFile* f = qzsg_SgFopen(text("mem:out"), "rb");
  auto* h = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamFile, kSgStreamRead, f));
  char* name = qzsg__sgStringStreamFindAndRead(nullptr, h);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "ab");
  const int before = closes;
  EXPECT_EQ(qzsg_SgStreamClose(h, nullptr), 1);
  EXPECT_EQ(closes, before);
  EXPECT_EQ(f->status, 2);
  // A name that no file system opens.
  take_error();
  EXPECT_EQ(qzsg_SgStreamOpen(kSgStreamFileName, kSgStreamRead, text("mem:absent")), nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000002u));
}

// ---- The host file system over the console file calls (4-byte buffers, TOP.BIN = "0123456789") ----

class HostFiles : public Files {
 protected:
  void SetUp() override {
    Files::SetUp();
    vfs_handles_clear();
    pathspace_clear();
    const std::string image = dir_.write("disc.iso", vfs_test::build_disc().image);
    ASSERT_EQ(vfs_mount(image.c_str(), nullptr), 0);
    buffers_ = block(2 * 4);
    fs_ = static_cast<SgFileSystem*>(qzsg_HostFsCreate(2, qz_g2h(buffers_), 4, "hst:", "hst"));
    ASSERT_NE(fs_, nullptr);
    ASSERT_EQ(qzsg_FsManagerRegister(fs_), 1);
  }
  void TearDown() override {
    vfs_handles_clear();
    pathspace_clear();
    Files::TearDown();
  }
  std::string read(SgFile* f, uint32_t n) {
    char buf[32] = {};
    const int32_t got = qzsg_SgFread(buf, 1, n, f);
    return got < 0 ? "<fail>" : std::string(buf, static_cast<size_t>(got));
  }
  TempDir dir_;
  GuestAddress buffers_ = 0;
  SgFileSystem* fs_ = nullptr;
};

TEST_F(HostFiles, SmallReadsGoThroughTheBufferAndLargeOnesAroundIt) {
  SgFile* f = qzsg_SgFopen(text("HST:DATA/TOP.BIN"), text("rb"));  // the prefix in any case
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->owner, qz_h2g(fs_));
  EXPECT_EQ(f->length, 10);
  EXPECT_EQ(f->buffer, buffers_);
  EXPECT_EQ(read(f, 3), "012");
  // One console read filled the whole buffer; three of its bytes are used.
  EXPECT_EQ(std::string(static_cast<const char*>(qz_g2h(buffers_)), 4), "0123");
  EXPECT_EQ(f->buffer_position, 3u);
  EXPECT_EQ(read(f, 1), "3");  // from the buffer alone
  EXPECT_EQ(f->buffer_position, 4u);
  EXPECT_EQ(read(f, 5), "45678");  // not smaller than the buffer: straight into the destination
  EXPECT_EQ(read(f, 4), "9");      // clipped at the end
  EXPECT_EQ(read(f, 4), "");
  EXPECT_NE(qzsg_SgFeof(f), 0);
  EXPECT_EQ(qzsg_SgFclose(f), 0);
  EXPECT_EQ(f->status, 1);
}

TEST_F(HostFiles, SeeksMoveInsideTheBufferOrEmptyItAndClampToTheFile) {
  SgFile* f = qzsg_SgFopen(text("hst:DATA/TOP.BIN"), text("rb"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read(f, 2), "01");
  EXPECT_EQ(qzsg_SgFseek(f, 3, 0), 0);  // inside the window: only the buffer position moves
  EXPECT_EQ(f->buffer_position, 3u);
  EXPECT_EQ(f->position, 3);
  EXPECT_EQ(read(f, 1), "3");
  EXPECT_EQ(qzsg_SgFseek(f, 8, 0), 0);  // outside: the buffer empties and the console file moves
  EXPECT_EQ(f->buffer_position, f->buffer_size);
  EXPECT_EQ(read(f, 2), "89");
  EXPECT_EQ(qzsg_SgFseek(f, 50, 0), 0);
  EXPECT_EQ(f->position, 10);
  EXPECT_EQ(qzsg_SgFseek(f, -20, 1), 0);
  EXPECT_EQ(f->position, 0);
  EXPECT_EQ(read(f, 4), "0123");
  EXPECT_EQ(qzsg_SgFseek(f, 0, 3), -1);
  qzsg_SgFclose(f);
}

// The window's two ends belong to it: a seek to either moves only the buffer position. A second
// console handle of the file stands in for the file's own, so that any console seek would move it.
TEST_F(HostFiles, SeeksToTheWindowsEndsMakeNoConsoleCall) {
  struct Case {
    int32_t target;
    const char* next;  // what a read of 4 gives after the seek
  } cases[] = {{0, "0123"}, {4, "4567"}};  // "01" read: the buffer holds "0123", the window is [0, 4]
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    SgFile* f = qzsg_SgFopen(text("hst:DATA/TOP.BIN"), text("rb"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(read(f, 2), "01");
    const int32_t own = f->fd;
    const int32_t spy = qzpc_sce_open("DATA/TOP.BIN", 1);
    ASSERT_GE(spy, 0);
    ASSERT_EQ(qzpc_sce_lseek(spy, 7, 0), 7);
    f->fd = spy;
    EXPECT_EQ(qzsg_SgFseek(f, c.target, 0), 0);
    f->fd = own;
    EXPECT_EQ(qzpc_sce_lseek(spy, 0, 1), 7);  // no console seek was made
    EXPECT_EQ(f->position, c.target);
    EXPECT_EQ(f->buffer_position, uint32_t(c.target));
    EXPECT_EQ(read(f, 4), c.next);
    qzpc_sce_close(spy);
    qzsg_SgFclose(f);
  }
}

// From the end, an offset of -n lands n bytes before it, as the console file layer has it.
TEST_F(HostFiles, SeekFromTheEndFollowsTheFileLayer) {
  SgFile* f = qzsg_SgFopen(text("hst:DATA/TOP.BIN"), text("rb"));
  ASSERT_NE(f, nullptr);
  const int32_t fd = qzpc_sce_open("DATA/TOP.BIN", 1);
  ASSERT_GE(fd, 0);
  for (int32_t offset : {-3, 0, -10}) {
    EXPECT_EQ(qzsg_SgFseek(f, offset, 2), 0);
    EXPECT_EQ(f->position, qzpc_sce_lseek(fd, offset, 2)) << offset;
  }
  qzsg_SgFseek(f, -3, 2);
  EXPECT_EQ(read(f, 8), "789");
  qzpc_sce_close(fd);
  qzsg_SgFclose(f);
}

TEST_F(HostFiles, MissingFilesTakenNamesAndRefusedWrites) {
  EXPECT_EQ(qzsg_SgFopen(text("hst:DATA/NONE.BIN"), text("rb")), nullptr);
  EXPECT_EQ(qzsg_SgFexist(text("hst:DATA/TOP.BIN")), 1);
  EXPECT_EQ(qzsg_SgFexist(text("hst:DATA/NONE.BIN")), 0);
  // The console file calls refuse writing opens.
  EXPECT_EQ(qzsg_SgFopen(text("hst:DATA/TOP.BIN"), text("wb")), nullptr);
  // Both slots free again after the refusals; a third open finds none.
  SgFile* a = qzsg_SgFopen(text("hst:DATA/TOP.BIN"), text("rb"));
  SgFile* b = qzsg_SgFopen(text("hst:DATA/TOP.BIN"), text("rb"));
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(qzsg_SgFopen(text("hst:DATA/TOP.BIN"), text("rb")), nullptr);
  qzsg_SgFclose(a);
  qzsg_SgFclose(b);
  EXPECT_EQ(qzsg_HostFsCreate(1, qz_g2h(buffers_), 4, "hs2:", "hst"), nullptr);  // name registered
}

}  // namespace
