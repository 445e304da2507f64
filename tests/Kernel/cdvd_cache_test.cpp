// The file cache (add, look-up by game path, removal by owner) and the walks over pak archives:
// the parser that enters a loaded archive's members, member access by index, and whole images
// entered under a directory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Kernel/h_cdvd.h"
#include "cdvd_fixture.h"
#include "pak_builder.h"

namespace {

using cdvd_test::cache;
using cdvd_test::cache_in_use;
using cdvd_test::CdvdTest;
using cdvd_test::guest_copy;

GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }

// A queued request whose file is `bytes` in memory, as the pump leaves it before the parse.
HCdvdRequest* loaded(const char* path, int32_t archive, const std::string& bytes) {
  HCdvdRequest* r = H_Cdvd_Request(path, archive);
  if (!r) return nullptr;
  uint8_t* data = guest_copy(bytes);
  r->data = g(data);
  r->size = r->size2 = static_cast<uint32_t>(bytes.size());
  return r;
}

uint32_t find(const char* path, void** data = nullptr) {
  uint32_t size = 0xDEADBEEF;
  void* p = H_Cdvd_CacheFindFile(path, &size);
  if (data) *data = p;
  return p ? size : 0xFFFFFFFF;
}

TEST_F(CdvdTest, CacheTakesTheLowestFreeEntryAndFindsByGamePathInAnyCase) {
  uint8_t* bytes = guest_copy("abcdef");
  H_Cdvd_CacheAdd(0x100, bytes, 1, "VOL:\\A\\ONE");
  H_Cdvd_CacheAdd(0x200, bytes + 1, 2, "VOL:\\A\\TWO");
  H_Cdvd_CacheAdd(0x100, bytes + 2, 3, "VOL:\\A\\THREE");
  EXPECT_EQ(cache(1)->owner, 0x200u);
  EXPECT_EQ(cache(1)->data, g(bytes + 1));
  EXPECT_EQ(cache(1)->position, 0u);
  EXPECT_STREQ(cache(1)->name, "VOL:\\A\\TWO");

  void* data = nullptr;
  EXPECT_EQ(find("a/two", &data), 2u);
  EXPECT_EQ(data, bytes + 1);
  EXPECT_EQ(find("A/Two"), 2u);
  EXPECT_EQ(find("a/b/../two"), 2u);
  EXPECT_EQ(find("a/./three"), 3u);

  // A miss leaves the size output alone; guest address 1 names nothing.
  uint32_t size = 77;
  EXPECT_EQ(H_Cdvd_CacheFindFile("a/four", &size), nullptr);
  EXPECT_EQ(size, 77u);
  EXPECT_EQ(H_Cdvd_CacheFindFile(static_cast<const char*>(qz_g2h(1)), &size), nullptr);

  H_Cdvd_CacheRemove(0x100);
  EXPECT_EQ(cache_in_use(), 1);
  EXPECT_EQ(find("a/one"), 0xFFFFFFFFu);
  EXPECT_EQ(find("a/two"), 2u);
  // The freed entry 0 is the next one taken; the same name under two owners: the lower wins.
  H_Cdvd_CacheAdd(0x300, bytes + 4, 9, "VOL:\\A\\TWO");
  EXPECT_EQ(cache(0)->owner, 0x300u);
  EXPECT_EQ(find("a/two"), 9u);
}

// The namer of memory streams: the smallest cached file holding an address (a member inside its
// whole archive's image), none outside every file.
TEST_F(CdvdTest, AnAddressIsNamedByTheSmallestCachedFileHoldingIt) {
  uint8_t* bytes = guest_copy(std::string(64, 'x'));
  H_Cdvd_CacheAdd(0x100, bytes, 64, "VOL:\\A\\");
  H_Cdvd_CacheAdd(0x100, bytes + 16, 8, "VOL:\\A\\MEMBER.RMD");
  struct Case {
    uint32_t offset;
    const char* name;  // null: none
  } cases[] = {{0, "VOL:\\A\\"}, {16, "VOL:\\A\\MEMBER.RMD"}, {23, "VOL:\\A\\MEMBER.RMD"},
               {24, "VOL:\\A\\"}, {63, "VOL:\\A\\"}, {64, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    const char* name = H_Cdvd_CacheNameAt(g(bytes) + c.offset);
    if (c.name) EXPECT_STREQ(name, c.name);
    else EXPECT_EQ(name, nullptr);
  }
}

TEST_F(CdvdTest, CacheDropsEntriesWhenFullAndRefusesNamesOf128Characters) {
  uint8_t* bytes = guest_copy("x");
  for (int i = 0; i < kCdvdCacheEntries; ++i)
    H_Cdvd_CacheAdd(0x10, bytes, static_cast<uint32_t>(i), ("VOL:\\F" + std::to_string(i)).c_str());
  EXPECT_EQ(cache_in_use(), kCdvdCacheEntries);
  H_Cdvd_CacheAdd(0x20, bytes, 1, "VOL:\\EXTRA");  // silently dropped
  EXPECT_EQ(find("extra"), 0xFFFFFFFFu);
  EXPECT_EQ(find("f255"), 255u);
  H_Cdvd_CacheRemove(0x10);
  EXPECT_EQ(cache_in_use(), 0);

  const std::string longest = "VOL:\\" + std::string(122, 'N');  // 127 characters
  H_Cdvd_CacheAdd(0x30, bytes, 5, longest.c_str());
  EXPECT_EQ(find(std::string(122, 'n').c_str()), 5u);
  testing::internal::CaptureStderr();
  H_Cdvd_CacheAdd(0x30, bytes, 6, (longest + "N").c_str());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("jqpc: cdvd: cache name of 128 or more characters not entered"), std::string::npos) << err;
  EXPECT_EQ(cache_in_use(), 1);
}

TEST_F(CdvdTest, ParserEntersMembersUnderTheArchivesDirectory) {
  PakBuilder pak;
  pak.member("a.bin", "A").member("b.bin", std::string(64, 'b')).member("empty", "").member("fade/if_lr_0a.anm", "anim");
  ASSERT_EQ(pak.header_offset(1), 320u);
  ASSERT_EQ(pak.header_offset(2), 640u);
  ASSERT_EQ(pak.header_offset(3), 896u);  // a member of size 0 takes only its header
  HCdvdRequest* r = loaded("camp/fade_pak.pak", 1, pak.build());
  ASSERT_NE(r, nullptr);
  const GuestAddress data = r->data;
  H_Cdvd_ParseArchive(&r->caller_buffer);
  EXPECT_EQ(r->members, 4);
  EXPECT_EQ(cache_in_use(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cache(i)->owner, g(&r->caller_buffer));

  struct Case {
    const char* path;
    GuestAddress data;
    uint32_t size;
  } cases[] = {
      {"camp/a.bin", data + 256, 1},
      {"camp/b.bin", data + 576, 64},
      {"camp/empty", data + 896, 0},
      {"camp/fade/if_lr_0a.anm", data + 1152, 4},
      {"camp/./fade/../fade/IF_LR_0A.ANM", data + 1152, 4},
      {"field/../camp/fade/if_lr_0a.anm", data + 1152, 4},
  };
  for (const Case& c : cases) {
    void* p = nullptr;
    EXPECT_EQ(find(c.path, &p), c.size) << c.path;
    EXPECT_EQ(g(p), c.data) << c.path;
  }
  EXPECT_STREQ(cache(3)->name, "VOL:\\CAMP\\FADE\\IF_LR_0A.ANM");

  // Access by member index.
  uint32_t size = 0;
  EXPECT_EQ(g(H_Cdvd_ArchiveGetFile(r, 1, &size)), data + 576);
  EXPECT_EQ(size, 64u);
  EXPECT_EQ(g(H_Cdvd_ArchiveGetFile(r, 0, &size)), data + 256);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(g(H_Cdvd_ArchiveEntryName(r, 3)), data + 896);
  EXPECT_STREQ(static_cast<const char*>(H_Cdvd_ArchiveEntryName(r, 1)), "b.bin");
  EXPECT_EQ(H_Cdvd_ArchiveEntryName(r, 4), nullptr);  // the empty header behind the last member
  EXPECT_EQ(H_Cdvd_ArchiveEntryName(r, 9), nullptr);
}

// Indices at or past the member count give nothing: the archive ends at its last member's
// padding, or with an empty header inside the file, and nothing behind the data is read.
TEST_F(CdvdTest, MemberIndicesPastTheCountAreRefused) {
  for (bool terminated : {false, true}) {
    PakBuilder pak;
    pak.member("a.bin", "A").member("b.bin", std::string(64, 'b'));
    std::string bytes = pak.build();
    if (terminated) bytes += std::string(256, '\0');
    // What lies behind the file: a header that a walk past the end would take for a member.
    std::string behind(256, '\0');
    behind.replace(0, 5, "c.bin");
    behind[252] = 16;
    HCdvdRequest* r = loaded("camp/two.pak", 1, bytes + behind);
    ASSERT_NE(r, nullptr);
    r->size = r->size2 = static_cast<uint32_t>(bytes.size());
    H_Cdvd_ParseArchive(&r->caller_buffer);
    ASSERT_EQ(r->members, 2);
    uint32_t size = 0xDEADBEEF;
    EXPECT_NE(H_Cdvd_ArchiveGetFile(r, 1, &size), nullptr);
    EXPECT_EQ(size, 64u);
    for (int32_t index : {2, 3, 40}) {
      size = 0xDEADBEEF;
      EXPECT_EQ(H_Cdvd_ArchiveGetFile(r, index, &size), nullptr) << terminated << " " << index;
      EXPECT_EQ(size, 0xDEADBEEFu);
      EXPECT_EQ(H_Cdvd_ArchiveEntryName(r, index), nullptr) << terminated << " " << index;
    }
    H_Cdvd_Destroy(r);
  }
}

TEST_F(CdvdTest, PlainFileIsOneEntryUnderItsRequestName) {
  HCdvdRequest* r = loaded("font/size12/f11_001.tmx", 0, std::string(300, 't'));
  ASSERT_NE(r, nullptr);
  H_Cdvd_ParseArchive(&r->caller_buffer);
  EXPECT_EQ(r->members, 1);
  EXPECT_EQ(cache_in_use(), 1);
  EXPECT_STREQ(cache(0)->name, "VOL:\\FONT\\SIZE12\\F11_001.TMX");
  void* p = nullptr;
  EXPECT_EQ(find("font/size12/f11_001.tmx", &p), 300u);
  EXPECT_EQ(g(p), r->data);
}

TEST_F(CdvdTest, LargeArchiveFillsTheCacheAtTheLastFreeEntry) {
  uint8_t* bytes = guest_copy("x");
  for (int i = 0; i < 6; ++i) H_Cdvd_CacheAdd(0x40, bytes, 1, ("VOL:\\OTHER" + std::to_string(i)).c_str());
  PakBuilder pak;
  for (int i = 0; i < 300; ++i) pak.member("m" + std::to_string(i), std::string(1 + i % 70, 'm'));
  HCdvdRequest* r = loaded("big.pak", 1, pak.build());
  ASSERT_NE(r, nullptr);
  H_Cdvd_ParseArchive(&r->caller_buffer);
  EXPECT_EQ(r->members, 300);  // every member counts, entered or not
  EXPECT_EQ(cache_in_use(), kCdvdCacheEntries);
  EXPECT_EQ(find("m249"), 1u + 249 % 70);
  EXPECT_EQ(find("m250"), 0xFFFFFFFFu);
  // Still reachable by index.
  uint32_t size = 0;
  EXPECT_EQ(g(H_Cdvd_ArchiveGetFile(r, 299, &size)), r->data + pak.header_offset(299) + 256);
  EXPECT_EQ(size, 1u + 299 % 70);
}

// A member table that runs past the file: the walk ends at the file's end and enters no member
// whose bytes lie beyond it.
TEST_F(CdvdTest, TruncatedMemberTableEndsTheWalkAtTheFilesEnd) {
  struct Case {
    const char* what;
    PakBuilder pak;
    int members;
  };
  PakBuilder base;
  base.member("one", "1111").member("two", std::string(100, '2')).member("three", "333");
  Case cases[] = {
      {"cut inside the last member's data", PakBuilder(base).truncate(base.header_offset(2) + 256 + 1), 2},
      {"cut inside the last header", PakBuilder(base).truncate(base.header_offset(2) + 100), 2},
      {"a size beyond the file", PakBuilder(base).recorded_size(1, 1 << 20), 1},
      {"a size that wraps the offset", PakBuilder(base).recorded_size(0, 0xFFFFFFF0u), 0},
      {"last member unpadded, up to the end", PakBuilder(base).unpadded_end(), 3},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    cdvd_test::clear_service();
    HCdvdRequest* r = loaded("t/arc.pak", 1, c.pak.build());
    ASSERT_NE(r, nullptr);
    testing::internal::CaptureStderr();
    H_Cdvd_ParseArchive(&r->caller_buffer);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r->members, c.members);
    EXPECT_EQ(cache_in_use(), c.members);
    EXPECT_EQ(find("t/one") != 0xFFFFFFFFu, c.members >= 1);
    EXPECT_EQ(find("t/three") != 0xFFFFFFFFu, c.members >= 3);
    for (int i = 0; i < c.members; ++i) {
      const HCdvdCacheEntry* e = cache(i);
      EXPECT_LE(uint64_t{e->data} + e->size, uint64_t{r->data} + r->size2) << e->name;
    }
    const bool reported = err.find("reaches past the end of its archive") != std::string::npos;
    EXPECT_EQ(reported, c.members < 3) << err;
  }
}

TEST_F(CdvdTest, WholeArchiveImagesEnterUnderADirectoryAndLeaveByOwner) {
  PakBuilder pak;
  pak.member("if_lr_0a.anm", "anim").member("Sub/x.bin", "xx").end_header();
  const std::string bytes = pak.build();
  uint8_t* image = guest_copy(bytes);
  H_Cdvd_CacheAddArchiveEntries("camp/fade/", image, static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(cache_in_use(), 2);
  EXPECT_EQ(cache(0)->owner, g(image));
  void* p = nullptr;
  EXPECT_EQ(find("camp/fade/if_lr_0a.anm", &p), 4u);
  EXPECT_EQ(p, image + 256);
  EXPECT_EQ(find("CAMP/FADE/SUB/X.BIN"), 2u);
  H_Cdvd_CacheRemove(g(image));
  EXPECT_EQ(cache_in_use(), 0);
  EXPECT_EQ(find("camp/fade/if_lr_0a.anm"), 0xFFFFFFFFu);
}

// A whole image is walked within its size: a member whose size jumps over the trailing empty
// header to the bytes behind the image (here another archive's header) ends the walk there, and
// one whose size reaches past the end is not entered.
TEST_F(CdvdTest, WholeArchiveImagesAreWalkedWithinTheirSize) {
  const std::string ghost = PakBuilder().member("ghost.bin", "boo").build();
  struct Case {
    const char* what;
    uint32_t recorded;
    int entered;
    bool reported;
  } cases[] = {
      {"a size up to the end, over the empty header", 64 + 256, 1, false},
      {"a size past the end", 1 << 20, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cdvd_test::clear_service();
    const std::string bytes = PakBuilder().member("a.bin", std::string(64, 'a')).end_header().recorded_size(0, c.recorded).build();
    ASSERT_EQ(bytes.size(), 576u);
    uint8_t* image = guest_copy(bytes + ghost);
    testing::internal::CaptureStderr();
    H_Cdvd_CacheAddArchiveEntries("camp/", image, static_cast<uint32_t>(bytes.size()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cache_in_use(), c.entered);
    EXPECT_EQ(find("camp/ghost.bin"), 0xFFFFFFFFu);
    EXPECT_EQ(err.find("reaches past the end of its archive") != std::string::npos, c.reported) << err;
  }
}

}  // namespace
