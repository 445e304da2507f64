// Memory-card images: an emulator's 8 MiB card file read as the card's own file system (pages
// with optional spare areas and ECC, a two-level allocation table, directories of 512-byte
// entries). Every save directory of this game becomes an archive for the importer. The image is
// only read.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/save/container_util.h"
#include "platform/save/import.h"

using qzsave::fail;
using qzsave::get16;
using qzsave::get32;
using qzsave::time_at;

namespace {

// Turns a card image into archives for a collector callback. qzsave_card checks the header, copies
// the data pages into one flat 8 MiB buffer and verifies the codes in the spare areas, so later
// offsets ignore the page layout. chain turns a first cluster number into bytes; the root
// directory, a save directory and a file's contents are all read through it. save_directory fills
// one archive, hands it to the collector and frees what the collector left there. The first
// failure ends the whole read.
constexpr size_t kPages = 16384;
constexpr size_t kPage = 512;
constexpr size_t kRawPage = 528;
constexpr size_t kCard = kPages * kPage;  // 8 MiB
constexpr size_t kCluster = 1024;
constexpr uint32_t kClusters = 8192;
constexpr size_t kEntry = 512;
constexpr uint32_t kDirEntriesMax = 66;
constexpr char kMagic[] = "Sony PS2 Memory Card Format ";

// Header fields of the flat copy, which qzsave_card owns and frees. alloc_end counts clusters from
// alloc_offset, not from the start of the card. The indirect numbers are copied unchecked, and
// chain tests one before it uses it.
struct Card {
  const uint8_t* data;  // kCard bytes
  uint32_t alloc_offset;
  uint32_t alloc_end;
  uint32_t indirect[32];
};

// The bytes of the cluster chain from `first` (relative to the allocatable area) in a new
// buffer, or false when any link is out of range, not in use or loops.
bool chain(const Card& card, uint32_t first, std::vector<uint8_t>* out) {
  out->clear();
  if (first >= card.alloc_end) return false;
  // A cluster may appear once in a chain, which ends any loop after at most 8192 steps.
  std::vector<bool> seen(kClusters, false);
  uint32_t c = first;
  for (;;) {
    if (c >= kClusters || seen[c]) return false;
    seen[c] = true;
    if (uint64_t{card.alloc_offset} + c > kClusters - 1) return false;
    const uint32_t i = card.indirect[c / 65536];
    if (i > kClusters - 1) return false;
    // Both table levels hold 256 four-byte links per cluster. For c = 1000, entry 3 of the
    // indirect cluster names the table cluster, and entry 232 of that one is the link.
    const uint32_t f = get32(card.data + i * kCluster + ((c >> 8) & 0xFF) * 4);
    if (f > kClusters - 1) return false;
    const uint32_t e = get32(card.data + f * kCluster + (c & 0xFF) * 4);
    if (!(e & 0x80000000u)) return false;
    const uint8_t* cluster = card.data + (size_t{card.alloc_offset} + c) * kCluster;
    out->insert(out->end(), cluster, cluster + kCluster);
    // The end mark is tested after the cluster was appended, so the last cluster is kept and a
    // successful chain holds at least 1024 bytes.
    if (e == 0xFFFFFFFFu) return true;
    c = e & 0x7FFFFFFFu;
    if (c >= card.alloc_end) return false;
  }
}

int save_directory(const Card& card, const uint8_t* entry, QzSaveCollect collect, QzImportState* state,
                   char* msg, size_t size) {
  std::vector<uint8_t> dir;
  const uint32_t count = get32(entry + 4);
  // The name needs a NUL within its 32 bytes because the copy below reads it with a plain %s.
  if (!chain(card, get32(entry + 16), &dir) || count > kDirEntriesMax || uint64_t{count} * kEntry > dir.size() ||
      !memchr(entry + 64, 0, 32))
    return fail(msg, size, "Invalid save directory FAT chain");
  auto archive = std::make_unique<SaveArchive>();
  memset(archive.get(), 0, sizeof *archive);
  snprintf(archive->name, sizeof archive->name, "%s", reinterpret_cast<const char*>(entry + 64));
  archive->created = time_at(entry + 8);
  archive->modified = time_at(entry + 24);
  // The archive's file buffers come from malloc, so an early return has to release them here; the
  // unique_ptr owns just the struct.
  auto failed = [&](const char* text) {
    qzsave_archive_free(archive.get());
    return fail(msg, size, "%s", text);
  };
  uint64_t total = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* e = dir.data() + k * kEntry;
    const uint16_t mode = get16(e);
    // Unused entries and names starting with a dot, which include "." and "..", are passed over
    // without an error.
    if (!(mode & 0x8000) || e[64] == '.') continue;
    if ((mode & 0x30) != 0x10 || archive->file_count >= kImportFiles)
      return failed("Invalid save file directory entry");
    const uint64_t length = get32(e + 4);
    total += length;
    if (total > kImportSaveBytes) return failed("Memory-card save exceeds 8 MiB");
    SaveArchiveFile& file = archive->files[archive->file_count];
    snprintf(file.name, sizeof file.name, "%.32s", reinterpret_cast<const char*>(e + 64));
    file.size = length;
    file.created = time_at(e + 8);
    file.modified = time_at(e + 24);
    std::vector<uint8_t> bytes;
    // An empty file's chain is not followed. The one-byte block keeps data non-null, so a null
    // pointer below still means out of memory.
    if (length == 0) {
      file.data = static_cast<uint8_t*>(malloc(1));
    } else {
      // A chain yields whole clusters: a file of 1500 bytes gives 2048 here, and file.size keeps
      // the 1500.
      if (!chain(card, get32(e + 16), &bytes) || bytes.size() < length)
        return failed("Invalid save file FAT chain or size");
      file.data = static_cast<uint8_t*>(malloc(bytes.size()));
      if (file.data) memcpy(file.data, bytes.data(), bytes.size());
    }
    if (!file.data) return failed("Out of memory");
    ++archive->file_count;
  }
  // A collector that takes the contents must clear the archive, as qzsave::collect does; the free
  // that follows then releases nothing.
  const int rc = collect(archive.get(), state);
  qzsave_archive_free(archive.get());
  return rc;
}

}  // namespace

namespace qzsave {

// The card format's Hamming code of one 128-byte chunk: column parity, line parities 0 and 1.
void card_ecc(const uint8_t* chunk, uint8_t out[3]) {
  static const uint8_t kMasks[7] = {0x55, 0x33, 0x0F, 0x00, 0xAA, 0xCC, 0xF0};
  // A chunk of zero bytes leaves these start values unchanged and gives 77 7F 7F.
  uint8_t column = 0x77, line0 = 0x7F, line1 = 0x7F;
  for (int i = 0; i < 128; ++i) {
    const uint8_t b = chunk[i];
    uint8_t bits = 0;
    for (int n = 0; n < 7; ++n)
      if (kMasks[n] && (__builtin_popcount(b & kMasks[n]) & 1)) bits |= static_cast<uint8_t>(1 << n);
    column ^= bits;
    // Bytes with an odd number of set bits add their index to the line parities. A single such
    // byte at index 5 gives line0 05 after masking and line1 7A.
    if (__builtin_popcount(b) & 1) {
      line0 ^= static_cast<uint8_t>(~i);
      line1 ^= static_cast<uint8_t>(i);
    }
  }
  out[0] = column;
  out[1] = line0 & 0x7F;
  out[2] = line1;
}

}  // namespace qzsave

// Returns 0 even when no directory matched, so the caller must look at what was collected. After a
// failure, saves collected earlier stay in the state.
int qzsave_card(const void* image, size_t length, QzSaveCollect collect, QzImportState* state, char* msg,
                size_t size) {
  const auto* raw = static_cast<const uint8_t*>(image);
  if (!raw || !collect || (length != kCard && length != kPages * kRawPage))
    return fail(msg, size, "Expected an 8 MiB PCSX2 memory card");
  if (memcmp(raw, kMagic, 28) != 0 || get16(raw + 40) != kPage || get16(raw + 42) != 2 ||
      get32(raw + 48) != kClusters)
    return fail(msg, size, "Invalid PS2 memory-card geometry");
  std::unique_ptr<uint8_t, decltype(&free)> data(static_cast<uint8_t*>(malloc(kCard)), free);
  if (!data) return fail(msg, size, "Out of memory");
  const size_t stride = length == kCard ? kPage : kRawPage;
  for (size_t n = 0; n < kPages; ++n) {
    const uint8_t* page = raw + n * stride;
    memcpy(data.get() + n * kPage, page, kPage);
    if (stride == kPage) continue;
    bool erased = true;
    // An erased page is FF throughout, spare area included. The code computed for such data would
    // be 77 7F 7F, so checking it would refuse a good card.
    for (size_t i = 0; i < kRawPage && erased; ++i) erased = page[i] == 0xFF;
    if (erased) continue;
    for (int k = 0; k < 4; ++k) {
      uint8_t ecc[3];
      qzsave::card_ecc(page + 128 * k, ecc);
      if (memcmp(ecc, page + kPage + 3 * k, 3) != 0) return fail(msg, size, "Memory-card page ECC mismatch");
    }
  }
  Card card{};
  card.data = data.get();
  card.alloc_offset = get32(card.data + 52);
  card.alloc_end = get32(card.data + 56);
  for (int i = 0; i < 32; ++i) card.indirect[i] = get32(card.data + 80 + 4 * i);
  // The offset is tested first, so the subtraction cannot wrap. With an offset of 41, alloc_end
  // may be at most 8151.
  if (card.alloc_offset > kClusters - 1 || card.alloc_end < 1 || card.alloc_end > kClusters - card.alloc_offset)
    return fail(msg, size, "Invalid memory-card allocation range");
  std::vector<uint8_t> root;
  if (!chain(card, get32(card.data + 60), &root)) return fail(msg, size, "Invalid root FAT chain");
  // The root's first entry carries the entry count; chain's minimum of 1024 bytes makes this read
  // valid.
  const uint64_t entries = get32(root.data() + 4);
  if (entries * kEntry > root.size()) return fail(msg, size, "Invalid root directory length");
  for (uint64_t k = 0; k < entries; ++k) {
    const uint8_t* e = root.data() + k * kEntry;
    const uint16_t mode = get16(e);
    if ((mode & 0x8020) != 0x8020 || memcmp(e + 64, kQzSaveSlotPrefix, 16) != 0) continue;
    // Mend: the game's own profile folder is no slot save; skipping it lets real cards import.
    if (memcmp(e + 64, kImportProfileFolder, sizeof kImportProfileFolder) == 0) {
      qzsave::note_profile_folder();
      continue;
    }
    if (save_directory(card, e, collect, state, msg, size) != 0) return -1;
  }
  return 0;
}
