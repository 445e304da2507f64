// The save container formats, the memory-card image reader, the save image check and the codecs
// under them, read from data the builders make.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/save/import.h"
#include "save_builder.h"

namespace {

using namespace save_builder;

// Owns the archive structure but not the file data inside it. After a successful decode that data
// has to be released with qzsave_archive_free, which is the job of ArchiveGuard.
struct Decoded {
  int rc;
  std::string message;
  std::unique_ptr<SaveArchive> archive;
};

// The message buffer starts as "untouched", so a decoder that returns without writing a message
// shows up in the comparison instead of passing as an empty one.
Decoded decode(const std::string& bytes) {
  Decoded d{0, "", std::make_unique<SaveArchive>()};
  char message[256] = "untouched";
  d.rc = qzsave_decode(bytes.data(), bytes.size(), d.archive.get(), message, sizeof message);
  d.message = message;
  return d;
}

// Frees the file data at the end of the scope, including when an ASSERT leaves the test early.
// Declare it after the Decoded it points into: locals are destroyed in reverse order, so the guard
// then runs while the archive structure still exists.
struct ArchiveGuard {
  SaveArchive* a;
  ~ArchiveGuard() { qzsave_archive_free(a); }
};

// Builds the string from pointer and size, so zero bytes inside the data do not end it.
std::string file_data(const SaveArchiveFile& f) { return std::string(reinterpret_cast<const char*>(f.data), f.size); }

// The archive holds exactly the save's files, names and contents, in order.
void expect_same_files(const SaveArchive& a, const Save& s) {
  EXPECT_STREQ(a.name, s.name.c_str());
  // A fatal failure here returns from this helper only, and the calling test goes on. It is fatal
  // because the loop below indexes the archive by the save's file count.
  ASSERT_EQ(a.file_count, s.files.size());
  for (size_t i = 0; i < s.files.size(); ++i) {
    SCOPED_TRACE(s.files[i].name);
    EXPECT_STREQ(a.files[i].name, s.files[i].name.c_str());
    EXPECT_EQ(file_data(a.files[i]), s.files[i].data);
  }
}

bool same_time(const McDateTime& m, const Time& t) {
  return m.second == t.second && m.minute == t.minute && m.hour == t.hour && m.day == t.day && m.month == t.month &&
         m.year == t.year;
}

TEST(SaveContainers, EveryFormatDecodesTheSaveWithItsTimes) {
  const Save save = slot_save(3, 7);
  struct Case {
    const char* format;
    std::string bytes;
    bool times;
  };
  // The times flag is false for MAX alone: its row checks names and contents but skips the three
  // time comparisons.
  const Case cases[] = {{"PSU", psu(save), true},      {"PSV", psv(save), true},
                        {"MAX", max(save), false},     {"CBS", cbs(save), true},
                        {"SharkPort", sharkport(save), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Decoded d = decode(c.bytes);
    ArchiveGuard guard{d.archive.get()};
    ASSERT_EQ(d.rc, 0) << d.message;
    expect_same_files(*d.archive, save);
    if (c.times) {
      EXPECT_TRUE(same_time(d.archive->modified, save.modified));
      EXPECT_TRUE(same_time(d.archive->files[0].created, save.files[0].created));
      EXPECT_TRUE(same_time(d.archive->files[0].modified, save.files[0].modified));
    }
  }
}

TEST(SaveContainers, RecognitionAndSizeLimits) {
  EXPECT_EQ(decode("abc").message, "Invalid container size");
  // Sixteen bytes are enough to pass the size check. Bytes that match no other format are read as
  // a PSU, so unknown data is reported with a PSU message.
  EXPECT_EQ(decode(std::string(16, 'x')).message, "Invalid PSU directory headers");
  EXPECT_EQ(decode(std::string(8454145, '\0')).message, "Invalid container size");
  // The limit is inclusive: 8454144 bytes, which is 8 MiB plus 64 KiB, passes the size check and
  // fails later at the PSU headers, while one byte more is refused for its size.
  Decoded d = decode(std::string(8454144, '\0'));
  EXPECT_EQ(d.rc, -1);
  EXPECT_EQ(d.message, "Invalid PSU directory headers");
  EXPECT_EQ(d.archive->file_count, 0u);
}

// One broken container per row, with the message its reader gives.
TEST(SaveContainers, EachFaultHasItsMessage) {
  const Save save = slot_save(0);
  Save two_names = save;
  two_names.files[2].name = two_names.files[1].name;
  Save bad_name = save;
  bad_name.files[1].name = "icon?sys";
  Save dot_dir = save;
  dot_dir.name = ".";
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // Each knob object below changes one thing from its defaults, so a row's message can be traced
  // to a single fault. Keep that when adding rows, because a second fault could be reported first.
  PsvKnobs overlap;
  overlap.overlap_one_byte = true;
  PsvKnobs icon;
  icon.bad_icon_extent = true;
  PsvKnobs type;
  type.save_type = 1;
  MaxKnobs flip;
  flip.flip_stream_byte = true;
  MaxKnobs cut;
  cut.cut_stream = 40;
  MaxKnobs count;
  count.count_delta = 1;
  CbsKnobs dot;
  dot.dir_name = ".";
  CbsKnobs spare;
  spare.spare_bytes = 10;
  CbsKnobs adler;
  adler.bad_adler = true;
  CbsKnobs folder;
  folder.folder_record = true;
  CbsKnobs dup;
  dup.duplicate_name = true;
  SharkKnobs sum;
  sum.checksum_delta = 1;
  SharkKnobs len;
  len.length_delta = -1;
  SharkKnobs st;
  st.type = 1;
  SharkKnobs trailing;
  trailing.trailing = true;
  PsuKnobs unpadded;
  unpadded.unpadded_last = true;
  PsuKnobs extra;
  extra.extra_byte = true;
  PsuKnobs bad_dot;
  bad_dot.bad_dot = true;
  PsuKnobs not_file;
  not_file.file_as_folder = true;
  // PSU headers are 512 bytes each. The cut keeps the three directory headers, 1536 bytes, and 100
  // bytes of the first file's header, so the reader stops inside a header and not inside file
  // data.
  std::string truncated_psu = psu(save).substr(0, 1536 + 100);
  const Case cases[] = {
      {"PSU last file unpadded", psu(save, unpadded), "Truncated PSU file"},
      {"PSU padding plus one byte", psu(save, extra), "Unexpected trailing PSU data"},
      {"PSU dot entry", psu(save, bad_dot), "Invalid PSU directory headers"},
      {"PSU entry not a file", psu(save, not_file), "Truncated PSU file"},
      {"PSU cut in a header", truncated_psu, "Truncated PSU header"},
      {"PSU directory name", psu(dot_dir), "Invalid PSU directory"},
      {"PSU duplicate file", psu(two_names), "Duplicate filename"},
      {"PSU file name", psu(bad_name), "Invalid filename or too many files"},
      {"PSV overlapping", psv(save, overlap), "Overlapping PSV file extents"},
      {"PSV icon extent", psv(save, icon), "Invalid PSV icon extent"},
      {"PSV save type", psv(save, type), "Invalid PS2 PSV header"},
      {"PSV cut", psv(save).substr(0, 200), "Invalid PSV directory table"},
      {"MAX stream byte", max(save, flip), "MAX CRC32 mismatch"},
      {"MAX stream cut", max(save, cut), "Invalid or truncated MAX LZARI stream"},
      {"MAX count", max(save, count), "Invalid MAX file entries or payload limit exceeded"},
      {"MAX header", max(save).substr(0, 91), "Truncated MAX header"},
      {"CBS dot name", cbs(save, dot), "Invalid CBS directory name"},
      {"CBS spare bytes", cbs(save, spare), "CBS file count limit or truncated record"},
      {"CBS Adler-32", cbs(save, adler), "CBS zlib size, stream or Adler-32 integrity failure"},
      {"CBS folder record", cbs(save, folder), "CBS record is not a regular file"},
      {"CBS duplicate", cbs(save, dup), "Duplicate CBS file name"},
      {"CBS header", cbs(save).substr(0, 123), "Truncated CBS header"},
      {"SharkPort checksum", sharkport(save, sum), "SharkPort checksum or length mismatch"},
      {"SharkPort length", sharkport(save, len), "SharkPort checksum or length mismatch"},
      {"SharkPort type", sharkport(save, st), "Unsupported SharkPort save type"},
      {"SharkPort trailing", sharkport(save, trailing), "Unexpected SharkPort data"},
      {"SharkPort cut text", sharkport(save).substr(0, 30), "Truncated SharkPort description"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d = decode(c.bytes);
    EXPECT_EQ(d.rc, -1);
    EXPECT_EQ(d.message, c.message);
    // A failed decode must leave the archive empty, with no data pointer behind. This is also why
    // the loop needs no ArchiveGuard.
    EXPECT_EQ(d.archive->file_count, 0u);
    EXPECT_EQ(d.archive->files[0].data, nullptr);
  }
}

// Two files of size 0 at the same offset share no byte, so the overlap check must let them
// through. An empty file still gets a non-null data pointer, so code that reads the archive can
// tell it from an unused entry.
TEST(SaveContainers, PsvAcceptsTwoEmptyFilesAtOneOffset) {
  PsvKnobs k;
  k.empty_pair = true;
  Decoded d = decode(psv(slot_save(1), k));
  ArchiveGuard guard{d.archive.get()};
  ASSERT_EQ(d.rc, 0) << d.message;
  EXPECT_EQ(d.archive->file_count, 5u);
  EXPECT_EQ(d.archive->files[4].size, 0u);
  EXPECT_NE(d.archive->files[4].data, nullptr);
}

TEST(SaveContainers, MaxAcceptsTheDecompressedSizeAsCompressedSize) {
  MaxKnobs k;
  k.packed_is_expanded = true;
  Decoded d = decode(max(slot_save(2), k));
  ArchiveGuard guard{d.archive.get()};
  EXPECT_EQ(d.rc, 0) << d.message;
  // Success clears the message: the buffer held "untouched" before the call.
  EXPECT_STREQ(d.message.c_str(), "");
}

TEST(SaveContainers, MaxCrcIsTheZlibCrcWithItsFieldZeroed) {
  std::string m = max(slot_save(2));
  // Reads bytes 12 to 15 as a little-endian number. The top byte is widened to uint32_t before the
  // shift, since moving a value of 0x80 or more up by 24 bits would not fit in a signed int.
  const uint32_t stored = static_cast<uint8_t>(m[12]) | static_cast<uint8_t>(m[13]) << 8 |
                          static_cast<uint8_t>(m[14]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(m[15])) << 24;
  EXPECT_EQ(qzsave::max_crc(reinterpret_cast<const uint8_t*>(m.data()), m.size()), stored);
  // "123456789" is the CRC-32 check string (0xCBF43926); with bytes 12 to 15 absent it is unchanged.
  EXPECT_EQ(qzsave::max_crc(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
}

TEST(Lzari, RoundTripsLiteralsMatchesAndTheRingsInitialBytes) {
  std::vector<std::string> inputs = {
      "a",
      std::string(5000, ' '),          // matches against the ring's initial spaces
      std::string(200, '\0'),          // and against its initial zeros
      "abcabcabcabcabcabcabcabcabcabc",  // overlapping matches
  };
  std::string mixed;
  // The largest product, 19999 squared, is 399960001 and fits in an int. The remainder by 251
  // spreads the symbols over the values 0 to 250.
  for (int i = 0; i < 20000; ++i) mixed += static_cast<char>((i * i + (i >> 5)) % 251);
  inputs.push_back(mixed);  // enough symbols that the frequencies are halved
  for (const std::string& in : inputs) {
    SCOPED_TRACE(in.size());
    const std::string packed = lzari_encode(in);
    // The buffer is filled with 0x55 so that bytes the decoder fails to write differ from the
    // spaces and zeros of the inputs.
    std::string out(in.size(), '\x55');
    ASSERT_EQ(qzsave::decompress(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(),
                                 reinterpret_cast<uint8_t*>(out.data()), out.size()),
              1);
    EXPECT_EQ(out, in);
  }
}

TEST(Lzari, ReadsAtMostSixteenZeroBitsPastTheEnd) {
  const std::string in = "tail" + std::string(300, 'q');  // ends in a long match
  const std::string packed = lzari_encode(in);
  std::string out(in.size(), 0);
  // Passes the first `keep` bytes of the stream and asks for `size` bytes of output. The size must
  // not exceed that of `out`, so the request for a longer result further down uses its own buffer.
  auto run = [&](size_t keep, size_t size) {
    return qzsave::decompress(reinterpret_cast<const uint8_t*>(packed.data()), keep,
                              reinterpret_cast<uint8_t*>(out.data()), size);
  };
  EXPECT_EQ(run(packed.size(), in.size()), 1);
  // With no input at all, the sixteen zero bits allowed past the end fall one short of the 17
  // needed, so decoding fails before the first symbol.
  EXPECT_EQ(run(0, in.size()), 0);      // 17 bits are needed to start
  EXPECT_EQ(run(packed.size() / 2, in.size()), 0);
  // A match running past the declared size, and asking for more than the stream holds.
  EXPECT_EQ(run(packed.size(), in.size() - 1), 0);
  std::string longer(in.size() + 50, 0);
  EXPECT_EQ(qzsave::decompress(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(),
                               reinterpret_cast<uint8_t*>(longer.data()), longer.size()),
            0);
}

TEST(Cbs, StateTableIsTheFormatsConstant) {
  EXPECT_EQ(cbs_rc4_state[0], 0x5F);
  EXPECT_EQ(cbs_rc4_state[1], 0x1F);
  EXPECT_EQ(cbs_rc4_state[255], 0xA5);
  // With 256 entries and 256 possible values, seeing every value once means that none repeats. RC4
  // needs such a permutation as its state, and a mistyped entry would break it.
  bool seen[256] = {};
  for (int i = 0; i < 256; ++i) seen[cbs_rc4_state[i]] = true;
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(seen[i]) << i;
}

TEST(Cbs, DecipheringIsItsOwnInverseAndStartsFromTheFixedState) {
  // RC4's first keystream byte with both indices at 0: i = 1, j = S[1], swap, S[S[1] + S[j]].
  uint8_t s[256];
  memcpy(s, cbs_rc4_state, 256);
  // The index is copied before the swap, which overwrites s[1]. With the table's values j is 0x1F,
  // so entries 1 and 31 trade places. The cast to uint8_t in the next step keeps the sum within
  // the 256 entries.
  const uint8_t j = s[1];
  std::swap(s[1], s[j]);
  const uint8_t first = s[static_cast<uint8_t>(s[1] + s[j])];
  // Enciphering zeros leaves the bare keystream in the buffer, so data[0] can be compared with the
  // byte worked out by hand.
  uint8_t data[64] = {};
  qzsave::cbs_crypt(data, sizeof data);
  EXPECT_EQ(data[0], first);
  // The second pass gives back zeros because each call starts again from the fixed table. If the
  // state carried over between calls, the two keystreams would differ and the bytes would not
  // cancel.
  qzsave::cbs_crypt(data, sizeof data);
  for (uint8_t b : data) EXPECT_EQ(b, 0);
}

TEST(SaveImage, ValidImagePassesAndEachFaultHasItsMessage) {
  char message[128];
  const std::string good = game_image(1);
  EXPECT_EQ(qzsave_image_validate(good.data(), good.size(), message, sizeof message), 0) << message;
  struct Case {
    ImageKnobs knobs;
    const char* message;
  };
  std::vector<Case> cases;
  ImageKnobs k;
  k.size = 4099;
  cases.push_back({k, "Duskmere Vell save data is too short"});
  // Resetting the knobs before each case keeps the previous fault from leaking into the next
  // image.
  k = {};
  k.bad_summary = true;
  cases.push_back({k, "Duskmere Vell summary checksum mismatch"});
  k = {};
  k.summary_tail = true;
  cases.push_back({k, "Duskmere Vell summary checksum mismatch"});
  k = {};
  k.end_size = 2;
  cases.push_back({k, "Duskmere Vell save checksum mismatch"});
  k = {};
  k.bad_end_sum = true;
  cases.push_back({k, "Duskmere Vell save checksum mismatch"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string img = game_image(1, c.knobs);
    EXPECT_EQ(qzsave_image_validate(img.data(), img.size(), message, sizeof message), -1);
    EXPECT_STREQ(message, c.message);
  }
  // A record whose size runs past the end, and one of size 0.
  std::string bad = good;
  bad[60] = '\x7F';
  EXPECT_EQ(qzsave_image_validate(bad.data(), bad.size(), message, sizeof message), -1);
  EXPECT_STREQ(message, "Invalid Duskmere Vell save record stream");
  // Starts again from the good image, so the zero size in bytes 60 to 63 is the only fault. A
  // record of size 0 has to be refused because it would not move the reader forward in the stream.
  bad = good;
  memset(bad.data() + 60, 0, 4);
  EXPECT_EQ(qzsave_image_validate(bad.data(), bad.size(), message, sizeof message), -1);
  EXPECT_STREQ(message, "Invalid Duskmere Vell save record stream");
}

// ---- Memory-card images ----

struct Collected {
  std::vector<std::string> names;
  std::vector<std::unique_ptr<SaveArchive>> saves;
};
// Tells gather where to put the saves, since its parameters carry no pointer to the test's own
// data. read_card sets it just before the call and clears it afterwards, so gather must not run
// outside that call.
Collected* g_collected = nullptr;
// Takes a save over from the card reader. The copy is shallow and shares the data pointers, so the
// source is wiped to leave one owner and prevent a double free. Returning 0 lets the reader go on
// to the next save.
int gather(SaveArchive* a, QzImportState*) {
  auto copy = std::make_unique<SaveArchive>(*a);
  memset(a, 0, sizeof *a);  // the copy owns the data now
  g_collected->names.push_back(copy->name);
  g_collected->saves.push_back(std::move(copy));
  return 0;
}

// The destructor releases the file data of each gathered save first; the unique_ptr members then
// delete the structures themselves.
struct CardRead {
  int rc;
  std::string message;
  Collected got;
  ~CardRead() {
    for (auto& s : got.saves) qzsave_archive_free(s.get());
  }
};

// The result lives on the heap from the start, so the address stored in g_collected stays valid
// during the read and the object can be handed back without copying the archives it owns.
std::unique_ptr<CardRead> read_card(const std::string& image) {
  auto r = std::make_unique<CardRead>();
  char message[256] = "";
  g_collected = &r->got;
  r->rc = qzsave_card(image.data(), image.size(), gather, nullptr, message, sizeof message);
  g_collected = nullptr;
  r->message = message;
  return r;
}

TEST(CardImage, ChunkEccOfKnownChunks) {
  uint8_t chunk[128] = {};
  uint8_t ecc[3];
  qzsave::card_ecc(chunk, ecc);
  EXPECT_EQ(ecc[0], 0x77);
  EXPECT_EQ(ecc[1], 0x7F);
  EXPECT_EQ(ecc[2], 0x7F);
  chunk[0] = 0x01;  // one set bit at index 0: column bits 0 to 2 and line parity 0 flip
  qzsave::card_ecc(chunk, ecc);
  EXPECT_EQ(ecc[0], 0x70);
  EXPECT_EQ(ecc[1], 0x00);
  EXPECT_EQ(ecc[2], 0x7F);
  // With all bits set, each parity covers an even number of ones, so the result equals that of the
  // zero chunk.
  memset(chunk, 0xFF, sizeof chunk);
  qzsave::card_ecc(chunk, ecc);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ecc), 3), "\x77\x7F\x7F");
  // The builder has its own ECC routine, and it must agree with the reader's here.
  EXPECT_EQ(chunk_ecc(chunk), "\x77\x7F\x7F");
}

TEST(CardImage, BothPageLayoutsGiveTheSavesInRootOrder) {
  // Slot 4 comes before slot 0 on purpose: a reader that sorted the folders by name would fail the
  // comparison of names.
  const std::vector<Save> saves = {slot_save(4, 2), slot_save(0, 3)};
  for (bool spare : {true, false}) {
    SCOPED_TRACE(spare);
    CardKnobs k;
    k.spare = spare;
    auto r = read_card(card_image(saves, k));
    ASSERT_EQ(r->rc, 0) << r->message;
    ASSERT_EQ(r->got.names, (std::vector<std::string>{slot_name(4), slot_name(0)}));
    expect_same_files(*r->got.saves[0], saves[0]);
    expect_same_files(*r->got.saves[1], saves[1]);
    EXPECT_TRUE(same_time(r->got.saves[1]->modified, saves[1].modified));
  }
}

TEST(CardImage, EachFaultHasItsMessage) {
  const std::vector<Save> saves = {slot_save(1)};
  struct Case {
    const char* what;
    CardKnobs knobs;
    const char* message;
  };
  std::vector<Case> cases;
  CardKnobs k;
  // Without spare areas the image is exactly 8 MiB, so a delta of 1 gives the size named in the
  // row.
  k.spare = false;
  k.length_delta = 1;
  cases.push_back({"one byte over 8 MiB", k, "Expected an 8 MiB PCSX2 memory card"});
  k = {};
  k.damage_page = true;
  cases.push_back({"damaged page", k, "Memory-card page ECC mismatch"});
  k = {};
  k.loop_first_file = true;
  cases.push_back({"chain loops", k, "Invalid save file FAT chain or size"});
  k = {};
  k.subfolder = true;
  cases.push_back({"subfolder", k, "Invalid save file directory entry"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = read_card(card_image(saves, c.knobs));
    EXPECT_EQ(r->rc, -1);
    EXPECT_EQ(r->message, c.message);
    // The fault must be found before the callback receives anything, so that a broken card does
    // not yield part of its saves.
    EXPECT_TRUE(r->got.names.empty());
  }
  std::string geometry = card_image(saves);
  // The page size is stored low byte first: 512 is 0x0200, so byte 41 holds the 2 and clearing it
  // leaves 0. The edit also upsets the ECC of the first page, so the message shows that the
  // geometry is judged earlier.
  geometry[41] = 0;  // page size 512 becomes 0
  auto r = read_card(geometry);
  EXPECT_EQ(r->message, "Invalid PS2 memory-card geometry");
}

TEST(CardImage, ErasedPagesAreNotChecked) {
  // The builder leaves the card's unused pages erased, spare area included; a stray ECC byte in
  // an erased page's spare area makes that page no longer erased, and then it is checked.
  std::string image = card_image({slot_save(1)});
  // Pages with their spare area take 528 bytes, 512 of data and 16 of spare, and a card has 16384
  // of them, so this is the offset of the last page. Adding 512 below lands on its first spare
  // byte.
  const size_t last = 16383 * 528;
  ASSERT_EQ(image.substr(last, 528), std::string(528, '\xFF'));
  EXPECT_EQ(read_card(image)->rc, 0);
  image[last + 512] = 0x00;
  EXPECT_EQ(read_card(image)->message, "Memory-card page ECC mismatch");
}

TEST(CardImage, ProfileFolderIsSkippedAndOtherPrefixedFoldersAreCollected) {
  testing::internal::CaptureStderr();
  auto r = read_card(card_image({slot_save(2)}, {}, {"BASLUS-73018SaveG", "BASLUS-73018SaveA1", "OTHERGAME"}));
  // The capture must end before the ASSERT, which could return from the test and leave standard
  // error redirected for the tests that follow.
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(r->rc, 0) << r->message;
  // OTHERGAME lacks the prefix and is left out. The profile folder has the prefix but is left out
  // too, and the reader names it on standard error.
  EXPECT_EQ(r->got.names, (std::vector<std::string>{slot_name(2), "BASLUS-73018SaveA1"}));
  EXPECT_NE(err.find("BASLUS-73018SaveG"), std::string::npos) << err;
}

// ---- Emulator folder index ----

TEST(FolderIndex, TimesGoToTheirTargets) {
  auto a = std::make_unique<SaveArchive>();
  memset(a.get(), 0, sizeof *a);
  snprintf(a->files[0].name, sizeof a->files[0].name, "icon.sys");
  a->file_count = 1;
  // Covers both layouts, indented lines and braces, plus a quoted number. With the nine hours
  // added, 0 becomes 09:00 on 1 January 1970 and 86400 the same hour on 2 January; 3600 and 7200
  // become 10:00 and 11:00. The entry "other" matches no file in the archive and is passed over
  // without an error.
  const std::string text =
      "# emulator index\n---\n%ROOT:\n  timeCreated: 0\n  timeModified: 86400\n"
      "icon.sys: {order: 1, timeCreated: 3600, timeModified: '7200'}\nother: {timeCreated: 5}\n...\n";
  ASSERT_EQ(qzsave::pcsx2_index(text.data(), text.size(), a.get()), 0);
  // "%ROOT" without "$ROOT": nine hours are added.
  EXPECT_EQ(a->created.year, 1970);
  EXPECT_EQ(a->created.day, 1);
  EXPECT_EQ(a->created.hour, 9);
  EXPECT_EQ(a->modified.day, 2);
  EXPECT_EQ(a->files[0].created.hour, 10);
  EXPECT_EQ(a->files[0].modified.hour, 11);
  // Once "$ROOT" is present no hours are added, not even to the time given under "%ROOT", so both
  // hours are 0. The archive still holds the 9 from the first index, so the zeros prove that the
  // fields were written again.
  const std::string plain = "$ROOT: {timeCreated: 0}\n%ROOT: {timeModified: 0}\n";
  ASSERT_EQ(qzsave::pcsx2_index(plain.data(), plain.size(), a.get()), 0);
  EXPECT_EQ(a->created.hour, 0);
  EXPECT_EQ(a->modified.hour, 0);
}

TEST(FolderIndex, MalformedIndexesFail) {
  auto a = std::make_unique<SaveArchive>();
  memset(a.get(), 0, sizeof *a);
  const char* bad[] = {
      "$ROOT: {timeCreated: 1",         // unclosed
      "}",                              // close without open
      "{{{a: {}}}}",                    // three levels
      "$ROOT {timeCreated: 1}",         // key without ":"
      "$ROOT: {timeCreated: 1x}",       // not a whole number
      "'icon.sys: {}",                  // unterminated quote
      "'': {}",                         // empty quoted token
      "a\\b: {}",                       // backslash
      "$ROOT: {timeCreated: 99999999999999999}",  // beyond year 65535
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_EQ(qzsave::pcsx2_index(text, strlen(text), a.get()), -1);
  }
  // The explicit length 6 keeps the zero byte in the string. The loop above measures its texts
  // with strlen, which would stop before that byte and see a well-formed index.
  const std::string nul("a: {}\0", 6);
  EXPECT_EQ(qzsave::pcsx2_index(nul.data(), nul.size(), a.get()), -1);
  // Clears the archive after the failing calls, so that year 0 below shows that an index of
  // comments alone succeeds and sets no time.
  memset(a.get(), 0, sizeof *a);
  const std::string comments = "# only\n# comments\n";
  EXPECT_EQ(qzsave::pcsx2_index(comments.data(), comments.size(), a.get()), 0);
  EXPECT_EQ(a->created.year, 0);
}

}  // namespace
