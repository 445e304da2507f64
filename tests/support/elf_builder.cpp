/*
 * Collects segments, sections and header overrides, and turns them into an ELF image only when
 * build() runs. The layout is computed from the segments and sections alone; an override replaces
 * the number written in the header but moves nothing, so a file can claim a table where there is
 * none. build() leaves the builder unchanged, so it can be called again after more is added.
 * write() stores the same bytes in a file.
 */
#include "elf_builder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr uint32_t kShtProgbits = 1;
constexpr uint32_t kShtStrtab = 3;
constexpr uint32_t kShtNobits = 8;
// Read, write and execute together; every program header gets these flags.
constexpr uint32_t kPfRwx = 7;

void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Writes in place, lowest byte first whatever the host's byte order; the four bytes must already
// exist in `out`.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

ElfBuilder& ElfBuilder::entry(uint32_t address) {
  entry_ = address;
  return *this;
}

size_t ElfBuilder::segment(uint32_t address, std::vector<uint8_t> bytes, std::optional<uint32_t> memory_size) {
  // The size has to be read before the bytes are moved into the segment below.
  uint32_t memsz = memory_size.value_or(static_cast<uint32_t>(bytes.size()));
  segments_.push_back({kPtLoad, address, std::move(bytes), memsz});
  return segments_.size() - 1;
}

ElfBuilder& ElfBuilder::segment_type(size_t index, uint32_t type) {
  // at() throws std::out_of_range for an index that segment() has not returned yet.
  segments_.at(index).type = type;
  return *this;
}

size_t ElfBuilder::section(uint32_t address, uint32_t size, uint32_t flags, std::string name) {
  sections_.push_back({address, size, flags, std::move(name)});
  // The size after the push is the index wanted, because the null section takes index 0 in the
  // file.
  return sections_.size();
}

// This and the setters below fill optionals; one left unset makes build() write the value it
// computes itself.
ElfBuilder& ElfBuilder::magic(std::array<uint8_t, 4> bytes) {
  magic_ = bytes;
  return *this;
}
ElfBuilder& ElfBuilder::elf_class(uint8_t value) {
  class_ = value;
  return *this;
}
ElfBuilder& ElfBuilder::encoding(uint8_t value) {
  encoding_ = value;
  return *this;
}
ElfBuilder& ElfBuilder::machine(uint16_t value) {
  machine_ = value;
  return *this;
}
ElfBuilder& ElfBuilder::program_header_offset(uint32_t offset) {
  phoff_ = offset;
  return *this;
}
ElfBuilder& ElfBuilder::program_header_count(uint16_t count) {
  phnum_ = count;
  return *this;
}
ElfBuilder& ElfBuilder::program_header_entry_size(uint16_t size) {
  phentsize_ = size;
  return *this;
}
ElfBuilder& ElfBuilder::section_header_offset(uint32_t offset) {
  shoff_ = offset;
  return *this;
}
ElfBuilder& ElfBuilder::section_count(uint16_t count) {
  shnum_ = count;
  return *this;
}
ElfBuilder& ElfBuilder::section_header_entry_size(uint16_t size) {
  shentsize_ = size;
  return *this;
}
ElfBuilder& ElfBuilder::truncate(size_t total_length) {
  truncate_ = total_length;
  return *this;
}

// The program headers come before the data, so each added segment moves all offsets by 32 bytes:
// ask only once every segment is in. With two segments, the first of 16 bytes, index 1 gives 52 +
// 64 + 16 = 132. An index equal to the number of segments gives the end of the data, which build()
// relies on.
size_t ElfBuilder::segment_file_offset(size_t index) const {
  size_t offset = kHeaderSize + kProgramHeaderSize * segments_.size();
  for (size_t i = 0; i < index; ++i) offset += segments_.at(i).bytes.size();
  return offset;
}

std::vector<uint8_t> ElfBuilder::build() const {
  const size_t phoff = kHeaderSize;
  size_t data_end = segment_file_offset(segments_.size());

  // Section names: "" for the null section, each section's name, then ".shstrtab".
  std::vector<uint8_t> strtab(1, 0);
  std::vector<uint32_t> name_offsets;
  for (const Section& s : sections_) {
    // The offset is taken before the name is appended. A single section ".data" gets 1, and
    // ".shstrtab" then starts at 7.
    name_offsets.push_back(static_cast<uint32_t>(strtab.size()));
    strtab.insert(strtab.end(), s.name.begin(), s.name.end());
    strtab.push_back(0);
  }
  const uint32_t strtab_name = static_cast<uint32_t>(strtab.size());
  const std::string shstrtab = ".shstrtab";
  strtab.insert(strtab.end(), shstrtab.begin(), shstrtab.end());
  strtab.push_back(0);

  const bool has_sections = !sections_.empty();
  // The two extra headers are the null section and ".shstrtab". Without added sections there is no
  // section table and no string table at all.
  const size_t section_total = has_sections ? sections_.size() + 2 : 0;
  const size_t strtab_offset = data_end;
  size_t shoff = 0;
  size_t file_size = data_end;
  if (has_sections) {
    // Rounds up to a multiple of 4. With one 16-byte segment and one ".data" section the names
    // start at 100 and take 17 bytes, so the table starts at 120 and the file ends at 120 + 3 * 40
    // = 240.
    shoff = (strtab_offset + strtab.size() + 3) & ~size_t{3};
    file_size = shoff + kSectionHeaderSize * section_total;
  }

  // Zero filling matters: the null section header and the fields not set below are never written
  // again.
  std::vector<uint8_t> out(file_size, 0);

  // ELF header.
  const std::array<uint8_t, 4> magic = magic_.value_or(std::array<uint8_t, 4>{0x7F, 'E', 'L', 'F'});
  for (size_t i = 0; i < 4; ++i) out[i] = magic[i];
  out[4] = class_.value_or(1);
  out[5] = encoding_.value_or(1);
  out[6] = 1;  // EV_CURRENT
  put16(out, 16, 2);  // ET_EXEC
  put16(out, 18, machine_.value_or(kMachineMips));
  put32(out, 20, 1);
  put32(out, 24, entry_);
  put32(out, 28, phoff_.value_or(segments_.empty() ? 0 : static_cast<uint32_t>(phoff)));
  put32(out, 32, shoff_.value_or(static_cast<uint32_t>(shoff)));
  put32(out, 36, 0);  // flags
  put16(out, 40, static_cast<uint16_t>(kHeaderSize));
  put16(out, 42, phentsize_.value_or(static_cast<uint16_t>(kProgramHeaderSize)));
  put16(out, 44, phnum_.value_or(static_cast<uint16_t>(segments_.size())));
  put16(out, 46, shentsize_.value_or(has_sections ? static_cast<uint16_t>(kSectionHeaderSize) : 0));
  put16(out, 48, shnum_.value_or(static_cast<uint16_t>(section_total)));
  // The index of ".shstrtab", always the last header; it follows the real number of sections, not
  // the section_count() override.
  put16(out, 50, has_sections ? static_cast<uint16_t>(section_total - 1) : 0);

  // Program headers and segment data.
  for (size_t i = 0; i < segments_.size(); ++i) {
    const Segment& s = segments_[i];
    const size_t at = phoff + kProgramHeaderSize * i;
    const size_t offset = segment_file_offset(i);
    put32(out, at + 0, s.type);
    put32(out, at + 4, static_cast<uint32_t>(offset));
    put32(out, at + 8, s.address);
    put32(out, at + 12, s.address);
    put32(out, at + 16, static_cast<uint32_t>(s.bytes.size()));
    put32(out, at + 20, s.memory_size);
    put32(out, at + 24, kPfRwx);
    // An alignment of 1 asks for no relation between file offset and address, so the data can be
    // packed without padding.
    put32(out, at + 28, 1);
    std::copy(s.bytes.begin(), s.bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
  }

  // Section headers: null, the sections added, ".shstrtab".
  if (has_sections) {
    std::copy(strtab.begin(), strtab.end(), out.begin() + static_cast<std::ptrdiff_t>(strtab_offset));
    for (size_t j = 0; j < sections_.size(); ++j) {
      const Section& s = sections_[j];
      // A section that no segment holds keeps this type and file offset 0.
      uint32_t type = kShtNobits;
      uint32_t offset = 0;
      for (size_t i = 0; i < segments_.size(); ++i) {
        const Segment& g = segments_[i];
        // In 64 bits, delta + size cannot wrap for a section near the top of the address space. A
        // section below the segment gives a meaningless delta, which the address comparison
        // discards.
        const uint64_t delta = uint64_t{s.address} - g.address;
        if (s.address < g.address || delta + s.size > g.memory_size) continue;
        offset = static_cast<uint32_t>(segment_file_offset(i) + delta);
        // The whole section must lie in the file bytes. In a segment of 0x100 bytes with memory
        // size 0x2000, a section at delta 0x80 is PROGBITS with size 0x80 and NOBITS with size
        // 0x81.
        if (delta + s.size <= g.bytes.size()) type = kShtProgbits;
        // The first segment that holds the section in memory decides, in the order they were
        // added.
        break;
      }
      const size_t at = shoff + kSectionHeaderSize * (j + 1);
      put32(out, at + 0, name_offsets[j]);
      put32(out, at + 4, type);
      put32(out, at + 8, s.flags);
      put32(out, at + 12, s.address);
      put32(out, at + 16, offset);
      put32(out, at + 20, s.size);
      put32(out, at + 32, 1);  // alignment
    }
    const size_t at = shoff + kSectionHeaderSize * (section_total - 1);
    put32(out, at + 0, strtab_name);
    put32(out, at + 4, kShtStrtab);
    put32(out, at + 16, static_cast<uint32_t>(strtab_offset));
    put32(out, at + 20, static_cast<uint32_t>(strtab.size()));
    put32(out, at + 32, 1);
  }

  // Comes last, so the headers still describe the full file. A length beyond the end pads with
  // zeros instead.
  if (truncate_) out.resize(*truncate_);
  return out;
}

void ElfBuilder::write(const std::string& path) const {
  const std::vector<uint8_t> image = build();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("ElfBuilder: cannot create " + path);
  const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  // fclose() runs first in the condition, so the file is closed after a short write too, and a
  // failure to flush buffered bytes is also reported.
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("ElfBuilder: cannot write " + path);
}
