// Builders of ISO 9660 images and CVM archives for tests. By default they write a valid image;
// each fault knob breaks it in one chosen way and leaves the rest intact.
//
//   IsoBuilder b;
//   b.file("DATA.CVM", build_cvm(inner.build()));
//   b.file("FIELD/MAP/A.BIN", "bytes");   // folders are made as needed
//   b.folder("EMPTY");                    // a folder with no files
//   std::string image = b.build();
//
// Layout: 16 zero system sectors, the primary volume descriptor at sector 16 (root record at
// byte 156), the set terminator at sector 17, then every directory extent (breadth first, each
// starting with "." and ".."), then the file data, each file on a sector boundary. Directory
// records never cross a sector: a record that does not fit starts the next sector. Records within
// a directory are sorted by their recorded identifier. Deep trees and long paths need no knob:
// give a path with that many or that long components (one component at most 222 bytes).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IsoBuilder {
 public:
  static constexpr size_t kSector = 2048;

  IsoBuilder();
  ~IsoBuilder();
  IsoBuilder(IsoBuilder&&) noexcept;
  IsoBuilder& operator=(IsoBuilder&&) noexcept;

  // Adds a file at a '/'-separated path (the components are recorded as given).
  IsoBuilder& file(const std::string& path, const std::string& data);
  // Adds a folder (and its parents) with nothing in it.
  IsoBuilder& folder(const std::string& path);

  // Faults on how names are recorded (applied to every file; folders keep their names).
  IsoBuilder& lower_case_names();     // file identifiers written in lower case
  IsoBuilder& version_suffix();       // ";1" appended to every file identifier
  IsoBuilder& trailing_dot();         // "." appended to every file identifier (before a version)

  // Faults inside the directory at `dir` ("" for the root). `after` counts the records written
  // before the fault, "." and ".." included.
  // A record of `length` bytes (1 to 32, too short for a record) follows; the remaining records
  // are still written after it.
  IsoBuilder& short_record(const std::string& dir, size_t after, uint8_t length = 20);
  // The rest of that sector is left zero (a zero length byte mid-sector) and the remaining
  // records continue in the next sector of the extent.
  IsoBuilder& zero_length_gap(const std::string& dir, size_t after);

  // A folder record `name` inside `dir` that points at the extent of the folder `target` (made
  // as needed): folders sharing one extent, as in a loop or a DAG of folders.
  IsoBuilder& folder_alias(const std::string& dir, const std::string& name, const std::string& target);

  // Faults on the volume descriptor.
  IsoBuilder& descriptor_type(uint8_t type);          // byte 0; 1 is primary
  IsoBuilder& standard_identifier(const std::string& five);  // bytes 1-5; "CD001"
  IsoBuilder& root_not_directory();                   // clears the root record's directory flag

  std::string build() const;
  // Sector of the first byte of file `path`'s data in the built image (after build()).
  uint32_t file_sector(const std::string& path) const;

 private:
  struct Node;
  Node* find_or_make(const std::string& path, bool is_dir);
  std::unique_ptr<Node> root_;
  bool lower_ = false, version_ = false, dot_ = false, root_not_dir_ = false;
  uint8_t descriptor_type_ = 1;
  std::string identifier_ = "CD001";
  mutable std::map<std::string, uint32_t> file_sectors_;
};

// A CVM archive: "CVMH" and a header area up to byte 6,144, then the ISO 9660 image `iso`.
// `magic` replaces the first four bytes (a bad magic); the result is padded to whole sectors.
constexpr size_t kCvmIsoOffset = 6144;
std::string build_cvm(const std::string& iso, const std::string& magic = "CVMH");

// A complete game disc: `root` with DATA.CVM, BGM.CVM and BTL.CVM made from the three trees
// added to it.
std::string build_game_disc(IsoBuilder& root, const IsoBuilder& data, const IsoBuilder& bgm,
                            const IsoBuilder& btl);

// `n` bytes that differ at every position (for each seed), so that a read from a wrong offset
// shows.
std::string test_pattern(size_t n, unsigned seed);
