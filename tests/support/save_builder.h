// Builders of save data for the importer's tests: game save images, save folders on disk, the
// five container formats (PSU, PSV, MAX with an LZARI encoder, CBS, SharkPort) and 8 MiB
// memory-card images with 512- or 528-byte pages. Each is valid by default; a knob breaks it in
// one chosen way. Written from the formats' layouts, independently of the readers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace save_builder {

struct Time {
  uint8_t second = 0, minute = 0, hour = 0, day = 0, month = 0;
  uint16_t year = 0;
};
// 8 bytes of a card date and time.
std::string time_bytes(const Time& t);

struct File {
  std::string name;
  std::string data;
  Time created, modified;
};
struct Save {
  std::string name;  // the save directory's name
  std::vector<File> files;
  Time created, modified;
};

// A game save image that passes the image check.
struct ImageKnobs {
  size_t size = 4200;          // at least 4,100 for a valid image
  bool bad_summary = false;    // byte 54 off by one
  bool summary_tail = false;   // byte 55 set to 1
  uint32_t end_size = 1;       // the size of the 0x2000 end-sum record
  bool bad_end_sum = false;    // the end sum off by one
};
std::string game_image(uint8_t seed, const ImageKnobs& knobs = {});
// An icon.sys of `size` bytes beginning with "PS2D" (or not).
std::string icon_sys(size_t size = 964, bool magic = true);
// The slot folder name of a slot.
std::string slot_name(unsigned slot);
// A valid save of slot `slot`: game file, icon.sys and icon.ico with times.
Save slot_save(unsigned slot, uint8_t seed = 1);

struct PsuKnobs {
  bool unpadded_last = false;  // the last file's data not padded to 1,024
  bool extra_byte = false;     // one byte after the padding
  bool bad_dot = false;        // the "." entry named wrongly
  bool file_as_folder = false; // the first file's entry marked as a folder
};
std::string psu(const Save& save, const PsuKnobs& knobs = {});

struct PsvKnobs {
  bool overlap_one_byte = false;  // the second file's data starts at the first file's last byte
  bool empty_pair = false;        // adds two empty files at one offset (still valid)
  bool bad_icon_extent = false;   // an extra extent beyond the end
  uint32_t save_type = 2;
};
std::string psv(const Save& save, const PsvKnobs& knobs = {});

struct MaxKnobs {
  bool packed_is_expanded = false;  // the compressed-size field holds the decompressed size
  bool flip_stream_byte = false;    // one stream byte changed after the CRC was stored
  size_t cut_stream = 0;            // bytes cut from the stream's end (the CRC matches the cut file)
  int count_delta = 0;              // added to the file count field
};
std::string max(const Save& save, const MaxKnobs& knobs = {});
std::string lzari_encode(const std::string& data);

struct CbsKnobs {
  std::string dir_name;          // in place of the save's name when not empty
  size_t spare_bytes = 0;        // bytes after the last record in the inflated data
  bool bad_adler = false;        // the zlib trailer damaged
  bool folder_record = false;    // the first record marked as a folder
  bool duplicate_name = false;   // the second file named like the first
};
std::string cbs(const Save& save, const CbsKnobs& knobs = {});

struct SharkKnobs {
  int checksum_delta = 0;  // added to the stored checksum
  int length_delta = 0;    // added to the payload length field
  uint32_t type = 0;
  bool trailing = false;   // one payload byte after the last file
};
std::string sharkport(const Save& save, const SharkKnobs& knobs = {});

struct CardKnobs {
  bool spare = true;             // 528-byte pages with ECC (else 512-byte pages)
  bool damage_page = false;      // one data byte changed after its ECC was computed
  bool loop_first_file = false;  // the first file's chain points back to itself
  bool subfolder = false;        // the first save directory holds a subfolder
  long length_delta = 0;         // bytes added to (or cut from) the image
};
// A card holding the saves (in root order) and, for each extra name, a folder of that name with
// one file.
std::string card_image(const std::vector<Save>& saves, const CardKnobs& knobs = {},
                       const std::vector<std::string>& extra_folders = {});
// The card format's three ECC bytes of a 128-byte chunk.
std::string chunk_ecc(const uint8_t* chunk);

// Writes the save as a folder `path` holding its files.
void write_folder(const std::string& path, const Save& save);

// The ".qzsave-meta" file of a save: "QZSM", version 1, the save's times, then per file a 49-byte
// record {name in 33 bytes, NUL-padded; created; modified}.
std::string save_meta(const Save& save);

// A 256-byte save-transaction journal: "QZSTXN\0\0", version 1, the flags (1 replacing, 2 tagged,
// 4 published), the staging and backup folder names in 64 bytes each, the game and sidecar
// digests, their sizes, then 32 bytes for the SHA-256 of the first 224, left zero here (the
// caller seals it with the digest it has).
struct Journal {
  uint32_t flags = 0;
  std::string staging = ".qzmod-stage-BASLUS-73018Save0";
  std::string backup = ".qzmod-backup-BASLUS-73018Save0";
  std::string game_digest = std::string(32, '\0');
  std::string sidecar_digest = std::string(32, '\0');
  uint64_t game_size = 4200;
  uint64_t sidecar_size = 0;
};
std::string journal(const Journal& j);

}  // namespace save_builder
