// Builder of 32-bit little-endian MIPS ELF executables for tests. By default it writes a valid
// file; each fault setter breaks it in one chosen way and leaves everything else intact.
//
//   ElfBuilder b;
//   b.entry(0x100008);
//   b.segment(0x100000, bytes, 0x2000);          // PT_LOAD: file bytes, memory size
//   b.section(0x100000, 0x100, kShfAlloc | kShfExecInstr);
//   std::vector<uint8_t> image = b.build();
//   b.write(path);
//
// Layout: ELF header (52 bytes), program headers (32 bytes each), segment data in order, the
// section-name string table, section headers (40 bytes each: the null section, the sections
// added, then ".shstrtab").
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ElfBuilder {
 public:
  static constexpr uint32_t kPtNull = 0;
  static constexpr uint32_t kPtLoad = 1;
  static constexpr uint32_t kShfWrite = 1;
  static constexpr uint32_t kShfAlloc = 2;
  static constexpr uint32_t kShfExecInstr = 4;
  static constexpr uint16_t kMachineMips = 8;
  static constexpr size_t kHeaderSize = 52;
  static constexpr size_t kProgramHeaderSize = 32;
  static constexpr size_t kSectionHeaderSize = 40;

  ElfBuilder& entry(uint32_t address);

  // Adds a PT_LOAD segment at `address` holding `bytes`, with memory size `memory_size` (the
  // size of `bytes` when not given). Returns its program-header index.
  size_t segment(uint32_t address, std::vector<uint8_t> bytes, std::optional<uint32_t> memory_size = {});
  // Changes the type of program header `index` (for example to kPtNull).
  ElfBuilder& segment_type(size_t index, uint32_t type);

  // Adds a section header. Its type and file offset follow the segment that holds it:
  // SHT_PROGBITS over file bytes, SHT_NOBITS otherwise. Returns its section index (from 1).
  size_t section(uint32_t address, uint32_t size, uint32_t flags, std::string name = ".data");

  // Faults, each applied to the file as built.
  ElfBuilder& magic(std::array<uint8_t, 4> bytes);
  ElfBuilder& elf_class(uint8_t value);        // byte 4; 1 is 32-bit
  ElfBuilder& encoding(uint8_t value);         // byte 5; 1 is little-endian
  ElfBuilder& machine(uint16_t value);         // 8 is MIPS
  ElfBuilder& program_header_offset(uint32_t offset);
  ElfBuilder& program_header_count(uint16_t count);
  ElfBuilder& program_header_entry_size(uint16_t size);
  ElfBuilder& section_header_offset(uint32_t offset);
  ElfBuilder& section_count(uint16_t count);
  ElfBuilder& section_header_entry_size(uint16_t size);
  ElfBuilder& truncate(size_t total_length);   // cut the file to this many bytes

  // File offset at which segment `index`'s bytes start in the built file.
  size_t segment_file_offset(size_t index) const;

  std::vector<uint8_t> build() const;
  // Writes build() to `path`; throws std::runtime_error when the file cannot be written.
  void write(const std::string& path) const;

 private:
  struct Segment {
    uint32_t type;
    uint32_t address;
    std::vector<uint8_t> bytes;
    uint32_t memory_size;
  };
  struct Section {
    uint32_t address;
    uint32_t size;
    uint32_t flags;
    std::string name;
  };

  uint32_t entry_ = 0;
  std::vector<Segment> segments_;
  std::vector<Section> sections_;

  std::optional<std::array<uint8_t, 4>> magic_;
  std::optional<uint8_t> class_;
  std::optional<uint8_t> encoding_;
  std::optional<uint16_t> machine_;
  std::optional<uint32_t> phoff_;
  std::optional<uint16_t> phnum_;
  std::optional<uint16_t> phentsize_;
  std::optional<uint32_t> shoff_;
  std::optional<uint16_t> shnum_;
  std::optional<uint16_t> shentsize_;
  std::optional<size_t> truncate_;
};
