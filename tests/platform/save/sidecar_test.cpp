// Save folders' own files: slot names, digests, sidecar envelopes, commit markers, generation
// checks, metadata, custody markers and card times.
#include "platform/save/sidecar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../runtime/kernel_test_helpers.h"
#include "child.h"
#include "folder_commit_fails.h"
#include "pipe_at_open.h"
#include "save_fixture.h"
#include "temp_dir.h"

namespace {

using save_fixture::binding_of;
using save_fixture::envelope_for;
using save_fixture::game_bytes;

// Tests the pieces that bind a save to its mod data, from small to large: slot names and SHA-256
// digests, sidecar envelopes and commit markers as plain bytes, then whole save folders, their
// metadata, times and witness markers. Many tests build something valid with the save_fixture
// builders, change one byte or field and compare the exact message, so a change in the order of
// the checks shows up as well. The Generation tests share a folder on disk: SetUp() leaves it
// untagged, tag() adds the sidecar and marker, and verify() compares it with a binding. The
// function below turns a digest into text so that a mismatch can be read.
std::string hex(const uint8_t* d) {
  static const char* k = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 32; ++i) {
    // The high half comes first, so the byte 0xe3 gives "e3", the order in which digests are
    // published.
    s += k[d[i] >> 4];
    s += k[d[i] & 15];
  }
  return s;
}

using EnvVar = kt_test::ScopedEnv;

// Slots run from 0 to 15, so "Save16" is one too many. A number has one spelling, which rules out
// "Save05", and nothing may follow it. The prefix is compared with case, and a null name is no
// slot rather than a crash.
TEST(SaveSlots, SlotNameRule) {
  struct Case {
    const char* name;
    int slot;
  } cases[] = {{"BASLUS-73018Save0", 0},   {"BASLUS-73018Save9", 9},   {"BASLUS-73018Save10", 10},
               {"BASLUS-73018Save15", 15}, {"BASLUS-73018Save16", -1}, {"BASLUS-73018Save05", -1},
               {"BASLUS-73018SaveG1", -1}, {"BASLUS-73018Save1a", -1}, {"BASLUS-73018Save", -1},
               {"BASLUS-73018Save3/", -1}, {"basLUS-73018Save3", -1},  {"BASLUS-73018Save20", -1},
               {nullptr, -1}};
  for (const Case& c : cases) EXPECT_EQ(qz_save_slot_index(c.name), c.slot) << (c.name ? c.name : "null");
}

TEST(SaveDigest, PublishedVectorsAndStreaming) {
  uint8_t d[32];
  qz_save_hash("", 0, d);
  EXPECT_EQ(hex(d), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  qz_save_hash("abc", 3, d);
  EXPECT_EQ(hex(d), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Fed in uneven pieces the digest is the same as in one call.
  const std::string data = game_bytes(3, 1000);
  uint8_t whole[32];
  qz_save_hash(data.data(), data.size(), whole);
  QzSaveHash state;
  qz_save_hash_init(&state);
  // 1000 bytes in steps of 37 make 27 full pieces (999 bytes) and a last one of a single byte. The
  // pieces do not line up with the hash's 64-byte blocks, so bytes have to be carried from one
  // update to the next.
  for (size_t at = 0; at < data.size(); at += 37)
    qz_save_hash_update(&state, data.data() + at, std::min<size_t>(37, data.size() - at));
  qz_save_hash_final(&state, d);
  EXPECT_EQ(hex(d), hex(whole));
  // Finishing leaves no input behind in the state.
  EXPECT_EQ(state.buffered, 0u);
}

TEST(SaveSidecar, EnvelopeChecks) {
  const std::string game = game_bytes(1);
  const SaveBinding b = binding_of(game);
  char msg[256];
  const std::string empty = envelope_for(game);
  // The smallest envelope: a 96-byte header and a 32-byte digest at the end, with no payload
  // between them.
  ASSERT_EQ(empty.size(), 128u);
  EXPECT_EQ(qz_save_sidecar_verify(b.game_size, b.game_digest, empty.data(), empty.size(), msg, sizeof msg), 0);
  // 96 + 300 + 32 = 428 bytes, with flags 1, the highest value accepted here; 2 is refused below.
  const std::string with_payload = envelope_for(game, 300, 1);
  EXPECT_EQ(qz_save_sidecar_verify(b.game_size, b.game_digest, with_payload.data(), with_payload.size(), msg,
                                   sizeof msg),
            0);

  // With reseal set, the trailing digest is computed again after the change, so the envelope is
  // intact and only the field itself can be refused. Without it the digest no longer fits, which
  // is what the integrity cases test.
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    bool reseal;
    const char* message;
  } cases[] = {
      {"reserved word at 80", 80, 1, true, "Unsupported or malformed .qzmods envelope"},
      {"reserved word at 88", 88, 1, true, "Unsupported or malformed .qzmods envelope"},
      {"flags 2", 68, 2, true, "Unsupported or malformed .qzmods envelope"},
      {"version 2", 8, 2, true, "Unsupported or malformed .qzmods envelope"},
      {"header length", 12, 95, true, "Unsupported or malformed .qzmods envelope"},
      {"magic", 0, 'X', true, "Unsupported or malformed .qzmods envelope"},
      {"first count", 57, 0x10, true, "Unsupported or malformed .qzmods envelope"},
      {"damaged payload", 100, 0xEE, false, "Save sidecar integrity mismatch"},
      {"damaged trailing digest", 127 + 300, 0x00, false, "Save sidecar integrity mismatch"},
      {"other game size", 16, 0x01, true, "Save sidecar belongs to different retail data"},
      {"other game digest", 30, 0x5A, true, "Save sidecar belongs to different retail data"},
  };
  for (const Case& c : cases) {
    std::string e = with_payload;
    // If the byte already has the wanted value it is inverted instead, so a case cannot pass an
    // unchanged envelope. This matters for the digest byte at 427, whose value is not known
    // beforehand.
    e[c.at] = static_cast<char>(c.value == static_cast<uint8_t>(e[c.at]) ? c.value ^ 0xFF : c.value);
    if (c.reseal) {
      auto* p = reinterpret_cast<uint8_t*>(e.data());
      // The digest covers all but the last 32 bytes and is stored in those.
      qz_save_hash(p, e.size() - 32, p + e.size() - 32);
    }
    // Cleared so that a message left by the case before cannot satisfy the comparison.
    msg[0] = 0;
    EXPECT_EQ(qz_save_sidecar_verify(b.game_size, b.game_digest, e.data(), e.size(), msg, sizeof msg), -1)
        << c.what;
    EXPECT_STREQ(msg, c.message) << c.what;
  }
  // A size outside 128 bytes to 64 MiB is malformed; a zero-sized buffer receives nothing.
  EXPECT_EQ(qz_save_sidecar_verify(b.game_size, b.game_digest, empty.data(), 127, msg, sizeof msg), -1);
  EXPECT_STREQ(msg, "Unsupported or malformed .qzmods envelope");
  strcpy(msg, "untouched");
  // With a buffer size of 0 the check must still fail with -1 but may not write even a terminating
  // zero.
  EXPECT_EQ(qz_save_sidecar_verify(b.game_size, b.game_digest, empty.data(), 127, msg, 0), -1);
  EXPECT_STREQ(msg, "untouched");
}

// A marker records the sizes and digests of the game file and its sidecar. It verifies only
// against the same four values, which is how a half-finished replacement is told from a complete
// one.
TEST(SaveSidecar, CommitMarkerMadeAndChecked) {
  const std::string game = game_bytes(2);
  const std::string sidecar = envelope_for(game, 10);
  const SaveBinding b = binding_of(game, sidecar);
  uint8_t m[128];
  qz_save_marker_make(b.game_size, b.game_digest, b.sidecar_size, b.sidecar_digest, m);
  // memcmp with a length of 8, because the two zero bytes after the letters are part of the magic
  // and a string comparison would stop before them.
  EXPECT_EQ(memcmp(m, "QZMCMT\0\0", 8), 0);
  char msg[256];
  EXPECT_EQ(qz_save_marker_verify(b.game_size, b.game_digest, b.sidecar_size, b.sidecar_digest, m, 128, msg,
                                  sizeof msg),
            0);
  // Another generation: a different game size, game digest, sidecar size or sidecar digest.
  SaveBinding other = b;
  // The marker itself is untouched and intact here; only the sidecar size it is compared with is
  // one off.
  other.sidecar_size += 1;
  EXPECT_EQ(qz_save_marker_verify(other.game_size, other.game_digest, other.sidecar_size,
                                  other.sidecar_digest, m, 128, msg, sizeof msg),
            -1);
  EXPECT_STREQ(msg, "Mod-save commit marker belongs to an incomplete/different generation");
  other = b;
  // A single changed bit in the expected digest, with both sizes equal, is enough.
  other.sidecar_digest[5] ^= 1;
  EXPECT_EQ(qz_save_marker_verify(other.game_size, other.game_digest, other.sidecar_size,
                                  other.sidecar_digest, m, 128, msg, sizeof msg),
            -1);
  uint8_t damaged[128];
  memcpy(damaged, m, 128);
  damaged[40] ^= 1;  // inside the recorded game digest: the trailing digest no longer matches
  EXPECT_EQ(qz_save_marker_verify(b.game_size, b.game_digest, b.sidecar_size, b.sidecar_digest, damaged, 128,
                                  msg, sizeof msg),
            -1);
  EXPECT_STREQ(msg, "Mod-save commit marker belongs to an incomplete/different generation");
  memcpy(damaged, m, 128);
  // The digest is not made again, yet the message is the malformed one and not the one for another
  // generation. The header fields are therefore looked at before the digest.
  damaged[8] = 2;
  EXPECT_EQ(qz_save_marker_verify(b.game_size, b.game_digest, b.sidecar_size, b.sidecar_digest, damaged, 128,
                                  msg, sizeof msg),
            -1);
  EXPECT_STREQ(msg, "Malformed or missing mod-save commit marker");
  // One byte short of the fixed 128.
  EXPECT_EQ(qz_save_marker_verify(b.game_size, b.game_digest, b.sidecar_size, b.sidecar_digest, m, 127, msg,
                                  sizeof msg),
            -1);
  EXPECT_STREQ(msg, "Malformed or missing mod-save commit marker");
}

// The folder is called "gen" while the game file in it has a slot's name. verify_generation takes
// the two names separately, so it can check a folder that does not carry its slot's name.
class Generation : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = game_bytes(4);
    sidecar_ = envelope_for(game_, 64);
    folder_ = dir_.mkdirs("card/gen");
    dir_.write("card/gen/BASLUS-73018Save2", game_);
    card_ = dir_ / "card";
  }
  // Writes the sidecar and a marker that binds it to game_, replacing what is there. Tests also
  // call it to bring back a valid pair after damage.
  void tag() {
    dir_.write("card/gen/.qzmods", sidecar_);
    const SaveBinding b = binding_of(game_, sidecar_);
    uint8_t m[128];
    qz_save_marker_make(b.game_size, b.game_digest, b.sidecar_size, b.sidecar_digest, m);
    dir_.write("card/gen/.qzmods-commit", std::string(reinterpret_cast<char*>(m), 128));
  }
  int verify(const SaveBinding& b) {
    // Emptied so that a message can only come from this call.
    msg_[0] = 0;
    return qzsave::verify_generation(card_.c_str(), "gen", "BASLUS-73018Save2", &b, msg_, sizeof msg_);
  }
  TempDir dir_;
  std::string game_, sidecar_, folder_, card_;
  char msg_[512];
};

TEST_F(Generation, UntaggedAndTaggedGenerationsVerify) {
  // A binding made without a sidecar has a sidecar size of 0, and it fits a folder that has
  // neither sidecar nor marker.
  EXPECT_EQ(verify(binding_of(game_)), 0) << msg_;
  tag();
  EXPECT_EQ(verify(binding_of(game_, sidecar_)), 0) << msg_;
  // A card folder given with its separator gives the same folder.
  const SaveBinding b = binding_of(game_, sidecar_);
  // Checks that "card/" and "card" are joined with the folder name to the same effect.
  EXPECT_EQ(qzsave::verify_generation((card_ + "/").c_str(), "gen", "BASLUS-73018Save2", &b, msg_, sizeof msg_), 0);
}

TEST_F(Generation, GenerationMismatchesAreFound) {
  // Another game file than the binding names, or one byte changed.
  EXPECT_EQ(verify(binding_of(game_bytes(5))), -1);
  EXPECT_STREQ(msg_, "Save generation's retail image is missing/changed: gen");
  // The first 5000 bytes are those of the binding and one more follows. The size has to be
  // compared too, not just the beginning.
  dir_.write("card/gen/BASLUS-73018Save2", game_bytes(4, 5001));
  EXPECT_EQ(verify(binding_of(game_)), -1);
  EXPECT_STREQ(msg_, "Save generation's retail image is missing/changed: gen");
  // The game file as a link to the right bytes is no game file.
  dir_.write("card/real", game_);
  unlink((folder_ + "/BASLUS-73018Save2").c_str());
  // The bytes behind the link are the right ones, so the refusal comes from its being a link.
  ASSERT_EQ(symlink((dir_ / "card/real").c_str(), (folder_ + "/BASLUS-73018Save2").c_str()), 0);
  EXPECT_EQ(verify(binding_of(game_)), -1);
  // A binding whose sizes are out of range.
  SaveBinding small = binding_of(game_);
  small.game_size = 4099;
  EXPECT_EQ(verify(small), -1);
  EXPECT_STREQ(msg_, "Save generation's retail image is missing/changed: gen");
}

TEST_F(Generation, UntaggedGenerationWithMarkerAloneFails) {
  // A marker without a sidecar, in a folder whose binding says there is none, is left over from
  // something else. It is refused, not ignored.
  dir_.write("card/gen/.qzmods-commit", std::string(128, 'x'));
  EXPECT_EQ(verify(binding_of(game_)), -1);
  EXPECT_STREQ(msg_, "Untagged save generation contains unbound/unreadable mod metadata");
}

TEST_F(Generation, DamagedSidecarAndMarkerFaultsAreFound) {
  tag();
  const SaveBinding b = binding_of(game_, sidecar_);
  std::string damaged = sidecar_;
  // Byte 100 lies in the payload, which runs from 96 to 159 here. The size stays the same, so the
  // digest has to find the change.
  damaged[100] ^= 1;
  dir_.write("card/gen/.qzmods", damaged);
  EXPECT_EQ(verify(b), -1);
  EXPECT_STREQ(msg_, "Save generation's sidecar is missing/changed: gen");
  // The right sidecar is put back so that the failures below can only come from the marker.
  dir_.write("card/gen/.qzmods", sidecar_);
  const std::string marker = read_file(folder_ + "/.qzmods-commit");

  unlink((folder_ + "/.qzmods-commit").c_str());
  EXPECT_EQ(verify(b), -1);
  EXPECT_STREQ(msg_, "Save generation lacks its commit marker");

  for (size_t size : {127u, 129u}) {
    std::string m = marker;
    // Cuts the marker to 127 bytes or adds a zero byte for 129. Either length is refused with its
    // own message before the content is judged.
    m.resize(size, '\0');
    dir_.write("card/gen/.qzmods-commit", m);
    EXPECT_EQ(verify(b), -1) << size;
    EXPECT_STREQ(msg_, "Truncated/oversized mod-save commit marker") << size;
  }
  // A marker of another generation (its recorded sidecar size differs).
  const SaveBinding other = binding_of(game_, envelope_for(game_, 65));
  uint8_t m[128];
  qz_save_marker_make(other.game_size, other.game_digest, other.sidecar_size, other.sidecar_digest, m);
  dir_.write("card/gen/.qzmods-commit", std::string(reinterpret_cast<char*>(m), 128));
  EXPECT_EQ(verify(b), -1);
  EXPECT_STREQ(msg_, "Mod-save commit marker belongs to an incomplete/different generation");
}

TEST_F(Generation, ASidecarOrMarkerThatIsAPipeByItsOpenIsRefused) {
  tag();
  const SaveBinding b = binding_of(game_, sidecar_);
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {".qzmods", "Save generation's sidecar is missing/changed: gen"},
      {".qzmods-commit", "Cannot read mod-save commit marker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file becomes a pipe after its check and before its open (an open of it waited for a
    // writer for good).
    const std::string swapped = folder_ + "/" + c.name;
    const int status = run_bounded_in_child([&] {
      pipe_at_open(swapped);
      // Runs in the child, whose msg_ the parent does not see, so the message is compared here and
      // only the exit status comes back.
      return verify(b) == -1 && strcmp(msg_, c.message) == 0 ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "1: another result; 128 + 14: it waited";
    // The child's pipe is real and stays on disk. It has to go before tag() writes to that name
    // again, since opening a pipe for writing would wait for a reader.
    unlink(swapped.c_str());
    tag();
  }
}

TEST_F(Generation, PairVerifyNeedsASlotName) {
  char msg[256];
  const SaveBinding b = binding_of(game_);
  // The folder itself is a good generation, but this call takes one name for both the folder and
  // the game file and accepts only a slot's name.
  EXPECT_EQ(qz_save_pair_verify(card_.c_str(), "gen", &b, msg, sizeof msg), -1);
  EXPECT_STREQ(msg, "Invalid save slot");
  dir_.mkdirs("card/BASLUS-73018Save2");
  dir_.write("card/BASLUS-73018Save2/BASLUS-73018Save2", game_);
  EXPECT_EQ(qz_save_pair_verify(card_.c_str(), "BASLUS-73018Save2", &b, msg, sizeof msg), 0) << msg;
}

TEST(SaveHashFile, ChangedOrWrongSizedFilesFail) {
  TempDir dir;
  const std::string data = game_bytes(9, 40000);
  const std::string path = dir.write("f", data);
  uint8_t d[32], want[32];
  qz_save_hash(data.data(), data.size(), want);
  ASSERT_EQ(qzsave::hash_file(path.c_str(), data.size(), d), 0);
  EXPECT_EQ(memcmp(d, want, 32), 0);
  // The size passed in is what the caller expects. A file longer or shorter than that fails, even
  // though its bytes could be hashed.
  EXPECT_EQ(qzsave::hash_file(path.c_str(), data.size() - 1, d), -1);
  EXPECT_EQ(qzsave::hash_file(path.c_str(), data.size() + 1, d), -1);
  // A folder is refused although it can be opened for reading, and a missing file gives the same
  // -1.
  EXPECT_EQ(qzsave::hash_file(dir.path().c_str(), 0, d), -1);
  EXPECT_EQ(qzsave::hash_file((dir / "missing").c_str(), 1, d), -1);
}

SaveArchive archive_with(const char* dir_name, std::initializer_list<const char*> names) {
  // Zeroed first, so the times of a file stay at year 0 until something fills them in. The
  // metadata test uses this to see that a file got no record.
  SaveArchive a{};
  snprintf(a.name, sizeof a.name, "%s", dir_name);
  // file_count serves as the index and then grows, so the names take the first places in order.
  // The count is not checked against the size of the array.
  for (const char* n : names) snprintf(a.files[a.file_count++].name, 40, "%s", n);
  return a;
}

TEST(SaveMetadata, WrittenAndReadBack) {
  TempDir dir;
  SaveArchive a = archive_with("BASLUS-73018Save1", {"BASLUS-73018Save1", "icon.sys"});
  // The stamps are all different, so exchanged files, or created and modified exchanged, would be
  // noticed.
  a.created = McDateTime{0, 1, 2, 3, 4, 5, 2005};
  a.modified = McDateTime{0, 6, 7, 8, 9, 10, 2006};
  a.files[0].modified = McDateTime{0, 11, 12, 13, 14, 11, 2007};
  a.files[1].created = McDateTime{0, 15, 16, 17, 18, 12, 2008};
  // With a name as the last argument the call writes the file; with null, as below, it reads it
  // into the archive.
  ASSERT_EQ(qzsave::metadata(dir.path().c_str(), &a, "BASLUS-73018Save4"), 0);
  const std::string bytes = read_file(dir / ".qzsave-meta");
  // A header of 24 bytes and 49 for each file, 122 for these two. The second name therefore starts
  // at 24 + 49 = 73.
  ASSERT_EQ(bytes.size(), 24u + 2 * 49u);
  EXPECT_EQ(bytes.substr(0, 4), "QZSM");
  // The game file's record carries the destination name.
  EXPECT_STREQ(bytes.c_str() + 24, "BASLUS-73018Save4");
  EXPECT_STREQ(bytes.c_str() + 24 + 49, "icon.sys");

  // The archive now has the destination's name, and the game file's times are found because the
  // record was written under that name. Records are matched by name, so the third file simply gets
  // none.
  SaveArchive b = archive_with("BASLUS-73018Save4", {"BASLUS-73018Save4", "icon.sys", "other"});
  ASSERT_EQ(qzsave::metadata(dir.path().c_str(), &b, nullptr), 0);
  EXPECT_EQ(memcmp(&b.created, &a.created, 8), 0);
  EXPECT_EQ(memcmp(&b.modified, &a.modified, 8), 0);
  EXPECT_EQ(memcmp(&b.files[0].modified, &a.files[0].modified, 8), 0);
  EXPECT_EQ(memcmp(&b.files[1].created, &a.files[1].created, 8), 0);
  EXPECT_EQ(b.files[2].created.year, 0);  // no record of that name

  // Records for names of no archive file change nothing; a partial record fails the read.
  SaveArchive c = archive_with("X", {"unrelated"});
  EXPECT_EQ(qzsave::metadata(dir.path().c_str(), &c, nullptr), 0);
  EXPECT_EQ(c.files[0].created.year, 0);
  // 121 bytes end inside the second record.
  dir.write(".qzsave-meta", bytes.substr(0, bytes.size() - 1));
  EXPECT_EQ(qzsave::metadata(dir.path().c_str(), &c, nullptr), -1);
  std::string no_nul = bytes;
  // Fills the whole 33-byte name of the first record, so it has no terminating zero and would run
  // on into the times behind it.
  memset(no_nul.data() + 24, 'a', 33);
  dir.write(".qzsave-meta", no_nul);
  EXPECT_EQ(qzsave::metadata(dir.path().c_str(), &c, nullptr), -1);
  std::string bad_version = bytes;
  bad_version[4] = 2;
  dir.write(".qzsave-meta", bad_version);
  EXPECT_EQ(qzsave::metadata(dir.path().c_str(), &c, nullptr), -1);
  // A folder without the file is no error.
  unlink((dir / ".qzsave-meta").c_str());
  EXPECT_EQ(qzsave::metadata(dir.path().c_str(), &c, nullptr), 0);
}

TEST(SaveTimes, UtcTimesDoNotFollowTheTimeZone) {
  // 2009-02-13 23:31:30 UTC.
  const int64_t t = 1234567890;
  // utc_a and utc_b are the same moment converted under two time zones; the second argument of the
  // call chooses between UTC (0) and local time (1).
  McDateTime utc_a{}, utc_b{}, local_b{};
  {
    EnvVar tz(EnvVar::Vars{{"TZ", "UTC"}});
    // The C library takes a changed TZ over for certain only after tzset, so it follows each
    // change, and once more after the blocks when the old value is back.
    tzset();
    ASSERT_EQ(qz_mc_datetime(t, 0, &utc_a), 0);
  }
  {
    // In this notation the sign is turned round: JST-9 is nine hours ahead of UTC. 23:31:30 on the
    // 13th becomes 08:31:30 on the 14th.
    EnvVar tz(EnvVar::Vars{{"TZ", "JST-9"}});
    tzset();
    ASSERT_EQ(qz_mc_datetime(t, 0, &utc_b), 0);
    ASSERT_EQ(qz_mc_datetime(t, 1, &local_b), 0);
  }
  tzset();
  EXPECT_EQ(memcmp(&utc_a, &utc_b, 8), 0);
  EXPECT_EQ(utc_a.year, 2009);
  EXPECT_EQ(utc_a.month, 2);
  EXPECT_EQ(utc_a.day, 13);
  EXPECT_EQ(utc_a.hour, 23);
  EXPECT_EQ(utc_a.minute, 31);
  EXPECT_EQ(utc_a.second, 30);
  EXPECT_EQ(utc_a.zero, 0);
  // Nine hours east it is already the next morning.
  EXPECT_EQ(local_b.day, 14);
  EXPECT_EQ(local_b.hour, 8);
}

// A null entry leaves the variable unset. QZPC_INPUT alone asks for nothing and gives 0, but once
// QZPC_MOD_WITNESS is set both values must match in full, so "scripted" is an error and does not
// quietly turn the mode off.
TEST(SaveWitness, ModeNeedsExactlyTheScriptedWitnessRun) {
  char msg[256];
  struct Case {
    const char* witness;
    const char* input;
    int result;
  } cases[] = {{nullptr, nullptr, 0}, {nullptr, "keyboard", 0}, {"1", "script", 1},
               {"0", "script", -1},   {"1", nullptr, -1},       {"1", "scripted", -1},
               {"", "script", -1}};
  for (const Case& c : cases) {
    EnvVar env(EnvVar::Vars{{"QZPC_MOD_WITNESS", c.witness}, {"QZPC_INPUT", c.input}});
    msg[0] = 0;
    EXPECT_EQ(qz_save_witness_mode(msg, sizeof msg), c.result) << (c.witness ? c.witness : "unset");
    if (c.result < 0) {
      EXPECT_STREQ(msg, "Save mod-witness requires exactly QZPC_MOD_WITNESS=1 and QZPC_INPUT=script");
    }
  }
}

TEST(SaveWitness, NamesAndMarks) {
  // Two forms count: this exact name, and any name that ends in ".qzpc-mode.json", even with
  // nothing before the dot. Without the dot, "qzpc-mode.json" is an ordinary file.
  EXPECT_EQ(qz_save_witness_name("qzpc-run-mode.json"), 1);
  EXPECT_EQ(qz_save_witness_name("x.psu.qzpc-mode.json"), 1);
  EXPECT_EQ(qz_save_witness_name(".qzpc-mode.json"), 1);
  EXPECT_EQ(qz_save_witness_name("qzpc-mode.json"), 0);
  EXPECT_EQ(qz_save_witness_name("icon.sys"), 0);
  // The size is a constant of its own and has to be changed together with the text.
  EXPECT_EQ(strlen(kQzSaveWitnessMark), kQzSaveWitnessMarkSize);
  TempDir dir;
  char msg[256];
  ASSERT_EQ(qz_save_witness_mark(dir.path().c_str(), msg, sizeof msg), 0) << msg;
  EXPECT_EQ(read_file(dir / "qzpc-run-mode.json"), kQzSaveWitnessMark);
  // The marker is moved into place from this temporary, which must be gone afterwards.
  EXPECT_FALSE(save_fixture::exists(dir / ".qzpc-mode-write.tmp"));
  // Marking again replaces the marker.
  ASSERT_EQ(qz_save_witness_mark(dir.path().c_str(), msg, sizeof msg), 0) << msg;
  EXPECT_EQ(qz_save_witness_mark((dir / "missing").c_str(), msg, sizeof msg), -1);
  EXPECT_STREQ(msg, "Cannot create save witness marker");
  // A marker moved in place whose folder commit failed is published.
  std::remove((dir / "qzpc-run-mode.json").c_str());
  int marked;
  {
    FolderCommitFails disk;
    // The call may report the failed commit on stderr. The text is caught and dropped, and only
    // the result and the file are judged.
    testing::internal::CaptureStderr();
    marked = qz_save_witness_mark(dir.path().c_str(), msg, sizeof msg);
    testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(marked, 0) << msg;
  EXPECT_EQ(read_file(dir / "qzpc-run-mode.json"), kQzSaveWitnessMark);
}

// A save is in custody if a marker stands beside it under its own name, beside a folder above it,
// or as a run marker in one of those folders. A folder in the place of a marker cannot be read as
// one and gives -1 instead of counting as unmarked.
TEST(SaveWitness, InputCustodyByAncestry) {
  char msg[256];
  struct Case {
    const char* marker;  // relative to the temporary folder; a trailing "/" makes a folder
    int result;
  } cases[] = {
      {nullptr, 0},
      {"a/b/x.psu.qzpc-mode.json", 1},
      {"a/b.qzpc-mode.json", 1},
      {"a/b/qzpc-run-mode.json", 1},
      {"a/qzpc-run-mode.json", 1},
      {"qzpc-run-mode.json", 1},
      {"a/b/qzpc-run-mode.json/", -1},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so the marker of one case does not lie above the save of the
    // next.
    TempDir dir;
    dir.mkdirs("a/b");
    dir.write("a/b/x.psu", "save");
    if (c.marker) {
      const std::string m = c.marker;
      if (m.back() == '/') dir.mkdirs(m.substr(0, m.size() - 1));
      else dir.write(m, kQzSaveWitnessMark);
    }
    msg[0] = 0;
    EXPECT_EQ(qz_save_witness_input((dir / "a/b/x.psu").c_str(), 0, msg, sizeof msg), c.result)
        << (c.marker ? c.marker : "none") << " " << msg;
  }
  // An input given as a descriptor has no folders to search, so it counts as unmarked.
  EXPECT_EQ(qz_save_witness_input("fd:3", 0, msg, sizeof msg), 0);
  // A folder input, a missing file under a marked folder, and a link into a marked folder.
  TempDir dir;
  dir.mkdirs("marked/inner");
  dir.mkdirs("plain");
  dir.write("marked/qzpc-run-mode.json", kQzSaveWitnessMark);
  dir.write("marked/inner/s.psu", "x");
  // The 1 says that the input is a folder. The marker is one level above it, so the search goes on
  // upwards.
  EXPECT_EQ(qz_save_witness_input((dir / "marked/inner").c_str(), 1, msg, sizeof msg), 1);
  EXPECT_EQ(qz_save_witness_input((dir / "plain").c_str(), 1, msg, sizeof msg), 0);
  // The save does not exist yet, as with a file about to be written, but its folders do and they
  // decide.
  EXPECT_EQ(qz_save_witness_input((dir / "marked/inner/new.psu").c_str(), 0, msg, sizeof msg), 1);
  ASSERT_EQ(symlink((dir / "marked/inner/s.psu").c_str(), (dir / "plain/link.psu").c_str()), 0);
  // The link lies in an unmarked folder. The answer 1 shows that the search starts from where the
  // link leads.
  EXPECT_EQ(qz_save_witness_input((dir / "plain/link.psu").c_str(), 0, msg, sizeof msg), 1);
  // A missing folder input is an error, where the missing file above was not.
  EXPECT_EQ(qz_save_witness_input((dir / "plain/missing").c_str(), 1, msg, sizeof msg), -1);
  EXPECT_STREQ(msg, "Cannot inspect resolved save custody scope");
}

}  // namespace
