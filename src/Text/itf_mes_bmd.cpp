// Message file images: magic, relocation and record access.
#include "Text/itf_mes_bmd.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "Kernel/process.h"

namespace {

// Turns the stored offsets of a message image into guest addresses and reads records, page texts,
// fonts and speaker names through them. A compact stream of one to three byte codes says which
// words to patch. The plain fixup patches guest memory as it decodes; the sized one collects the
// patched words in an overlay, checks the whole structure through it and writes back only after
// every check has passed. Both use the relocated byte in the header so that the base is added
// once, and the record readers need an image that has been through one of them.
const char* const kSource = "itfMesManager";

int16_t read16s(GuestAddress a) {
  int16_t v;
  std::memcpy(&v, qz_g2h(a), 2);
  return v;
}

// Walks the stream and calls `at(word index)` for every relocation; false stops the walk.
template <class Fn>
bool walk_relocs(const uint8_t* s, int32_t length, Fn&& at) {
  // A code adds less than 2^21 and a stream has fewer than 2^31 bytes, so this 64-bit sum cannot
  // wrap or reach UINT64_MAX, which is kept as the mark of a truncated code.
  uint64_t cursor = 0;
  int32_t i = 0;
  while (i < length) {
    const uint32_t e = s[i];
    // The low bits of the first byte pick the code's form. A clear bit 0 is a one-byte advance of
    // 0 to 127 words: 0x04 moves two words on.
    if ((e & 1) == 0) {
      cursor += e >> 1;
      i += 1;
      if (!at(cursor)) return false;
    } else if ((e & 3) == 1) {
      if (i + 1 >= length) return at(UINT64_MAX);  // code cut short by the stream end
      // Low bits 01 give a 14-bit advance, low byte first: 0x05 0x01 is 0x105 >> 2, or 65 words.
      cursor += ((uint32_t(s[i + 1]) << 8) | e) >> 2;
      i += 2;
      if (!at(cursor)) return false;
    } else if ((e & 7) == 3) {
      if (i + 2 >= length) return at(UINT64_MAX);
      // Low bits 011 give a 21-bit advance: 0x0B 0x00 0x01 is 0x1000B >> 3, or 8193 words.
      cursor += ((uint32_t(s[i + 2]) << 16) | (uint32_t(s[i + 1]) << 8) | e) >> 3;
      i += 3;
      if (!at(cursor)) return false;
    } else {
      // Low bits 111 mark a run of consecutive words, each one relocated: 0x07 stands for 2 words,
      // 0xFF for 33.
      const uint32_t run = (e >> 3) + 2;
      i += 1;
      for (uint32_t k = 0; k < run; ++k)
        if (!at(++cursor)) return false;
    }
  }
  return true;
}

// The image as the checks see it: its guest bytes with the relocated words laid over them, so the
// checks read what the relocation will write without copying the image (an image in no loaded
// file is bounded only by guest RAM) and only the relocated words are written back.
class Overlay {
 public:
  Overlay(GuestAddress image, uint64_t size) : p_(static_cast<uint8_t*>(qz_g2h(image))), size_(size) {}
  uint64_t size() const { return size_; }
  uint8_t byte(uint64_t off) const {
    // Relocated words lie at multiples of four from the header's end, so the offset is rounded
    // down to find its word. Offset 38 belongs to the word at 36 and takes its third byte, a shift
    // of 16. Header offsets skip this, as the subtraction would wrap.
    if (off >= kBmdHeaderSize && !words_.empty()) {
      const uint64_t at = off - ((off - kBmdHeaderSize) & 3);
      const auto it = words_.find(at);
      if (it != words_.end()) return static_cast<uint8_t>(it->second >> (8 * (off - at)));
    }
    return p_[off];
  }
  uint32_t word(uint64_t off) const {
    // Built from single bytes because a pointer may lead to an unaligned place, where one read can
    // straddle a relocated word and an untouched one.
    return uint32_t(byte(off)) | uint32_t(byte(off + 1)) << 8 | uint32_t(byte(off + 2)) << 16 |
           uint32_t(byte(off + 3)) << 24;
  }
  uint16_t half(uint64_t off) const { return static_cast<uint16_t>(byte(off) | byte(off + 1) << 8); }
  // A word at a relocation's place (kBmdHeaderSize + 4 w).
  void set_word(uint64_t off, uint32_t v) { words_[off] = v; }
  // Whether a 0 ends a text starting at `off` before the image's end.
  bool ended(uint64_t off) const {
    // Scanning the raw bytes is valid only while nothing is overlaid; a relocated word can add or
    // remove a zero.
    if (words_.empty()) return std::memchr(p_ + off, 0, size_ - off) != nullptr;
    for (uint64_t i = off; i < size_; ++i)
      if (byte(i) == 0) return true;
    return false;
  }
  void write_back() const {
    for (const auto& [off, v] : words_) std::memcpy(p_ + off, &v, 4);
  }

 private:
  uint8_t* p_;
  uint64_t size_;
  std::map<uint64_t, uint32_t> words_;
};

uint32_t rd32(const Overlay& b, uint64_t off) { return b.word(off); }

int refuse(GuestAddress image, const char* why) {
  std::fprintf(stderr, "jqpc: bmd: image at 0x%X refused: %s\n", image, why);
  return -1;
}

// Whether `p` is a pointer into the image's body and a 0-ended text starts there.
bool text_ok(const Overlay& b, GuestAddress base, uint32_t p) {
  // Testing p < base first keeps the unsigned difference from wrapping. The offset must be less
  // than the body length, which is the size without the header.
  if (p < base || p - base >= b.size() - kBmdHeaderSize) return false;
  return b.ended(uint64_t(p - base) + kBmdHeaderSize);
}

// Checks the structure of a relocated copy of the image; 0 or the reason.
const char* check_structure(const Overlay& b, GuestAddress base, bool msg1) {
  const uint64_t size = b.size();
  const int32_t n = static_cast<int32_t>(rd32(b, kBmdRecordCount));
  const uint64_t tail = kBmdHeaderSize + uint64_t(n) * 8;
  // The speaker block starts right after the table: three records put it at 32 + 24 = 56. A MSG1
  // image needs 12 bytes there because its font pointer is the third word.
  if (n < 0 || tail + (msg1 ? 12 : 4) > size) return "record count too large";
  auto inside = [&](uint32_t p, uint64_t len) {
    // Pointers count from the header's end, so the header size is added back. The 64-bit sum
    // cannot wrap: in a 100-byte image, 60 bytes past base with a length of 8 just fits.
    return p >= base && uint64_t(p - base) + kBmdHeaderSize + len <= size;
  };
  const uint32_t speakers = rd32(b, tail);
  if (msg1) {
    const uint32_t font = rd32(b, tail + 8);
    if (font != 0 && !inside(font, 1)) return "font pointer outside the image";
  }
  for (int32_t r = 0; r < n; ++r) {
    const uint32_t kind = rd32(b, kBmdHeaderSize + uint64_t(r) * 8);
    const uint32_t rec = rd32(b, kBmdHeaderSize + uint64_t(r) * 8 + 4);
    if (kind == kBmdMessageRecord) {
      // The fixed part of the record must fit before its counts can be read; the counts then bound
      // the pointer array behind it.
      if (!inside(rec, kBmdPages)) return "record outside the image";
      const uint64_t ro = uint64_t(rec - base) + kBmdHeaderSize;
      const int16_t pages = static_cast<int16_t>(b.half(ro + kBmdPageCount));
      const uint16_t speaker = b.half(ro + kBmdSpeaker);
      if (pages < 0 || !inside(rec, kBmdPages + uint64_t(pages) * 4)) return "page count too large";
      for (int32_t p = 0; p < pages; ++p)
        if (!text_ok(b, base, rd32(b, ro + kBmdPages + uint64_t(p) * 4))) return "page text outside the image";
      if (speaker == kBmdNoSpeaker) continue;
      if (speaker & 0x8000) {
        if ((speaker & 0x7FFF) > 31) return "speaker variable slot above 31";
        continue;
      }
      // The speaker table stores no length, so it has to reach at least through the entry used:
      // speaker 2 needs 12 bytes.
      if (!inside(speakers, (uint64_t(speaker) + 1) * 4)) return "speaker index too large";
      if (!text_ok(b, base, rd32(b, uint64_t(speakers - base) + kBmdHeaderSize + uint64_t(speaker) * 4)))
        return "speaker name outside the image";
    } else if (kind == kBmdSelectionRecord) {
      if (!inside(rec, kBmdOptions)) return "record outside the image";
      const uint64_t ro = uint64_t(rec - base) + kBmdHeaderSize;
      const int16_t m = static_cast<int16_t>(b.half(ro + kBmdOptionCount));
      if (m < 0 || m > 32) return "option count above 32";
      if (!inside(rec, kBmdOptions + uint64_t(m) * 4)) return "options outside the image";
      for (int32_t o = 0; o < m; ++o)
        if (!text_ok(b, base, rd32(b, ro + kBmdOptions + uint64_t(o) * 4))) return "option text outside the image";
    } else {
      return "bad record kind";
    }
  }
  return nullptr;
}

}  // namespace

int32_t itfMesMngCheckBmdMagic(GuestAddress image) {
  // The mask drops bit 24, the one bit in which the two accepted magics differ.
  return ((qz_guest_read32(image + kBmdMagicOffset) - kBmdMagicMsg0) & 0xFEFFFFFFu) == 0 ? 1 : 0;
}

int32_t itfMesRecordCount(GuestAddress image) {
  if (!itfMesMngCheckBmdMagic(image)) Q_Assert(kSource, __LINE__);
  return static_cast<int32_t>(qz_guest_read32(image + kBmdRecordCount));
}

void itfMesApplyRelocs(GuestAddress firstWord, GuestAddress base, GuestAddress stream, int32_t length) {
  if (length <= 0) return;
  walk_relocs(static_cast<const uint8_t*>(qz_g2h(stream)), length, [&](uint64_t w) {
    if (w == UINT64_MAX) return false;
    const GuestAddress a = firstWord + static_cast<GuestAddress>(w * 4);
    qz_guest_write32(a, qz_guest_read32(a) + base);
    return true;
  });
}

void itfMesRecordFixup(GuestAddress image) {
  if (*qz_guest_ptr<uint8_t>(image + kBmdRelocated)) return;
  const uint32_t streamOffset = qz_guest_read32(image + kBmdRelocOffset);
  // The first word and the base are the same address, since the stored offsets are relative to the
  // first byte after the header.
  itfMesApplyRelocs(image + kBmdHeaderSize, image + kBmdHeaderSize, image + streamOffset,
                    static_cast<int32_t>(qz_guest_read32(image + kBmdRelocLength)));
  *qz_guest_ptr<uint8_t>(image + kBmdRelocated) = 1;
}

// Added bind form: the console trusted the stream and the pointers, so a damaged image added the
// base to arbitrary guest words; with the size, everything is checked on a copy before it is written.
int32_t itfMesRecordFixupSized(GuestAddress image, uint32_t size) {
  if (size < kBmdHeaderSize || !qz_guest_range_ok(image, size)) return refuse(image, "smaller than the header");
  if (!itfMesMngCheckBmdMagic(image)) return refuse(image, "not MSG0 or MSG1");
  Overlay b(image, size);
  const GuestAddress base = image + kBmdHeaderSize;
  const bool msg1 = b.byte(kBmdMagicOffset + 3) == '1';
  const bool relocate = b.byte(kBmdRelocated) == 0;
  if (relocate) {
    const uint32_t streamOffset = rd32(b, kBmdRelocOffset);
    const int32_t length = static_cast<int32_t>(rd32(b, kBmdRelocLength));
    if (length > 0) {
      // Comparing the length with what remains after the offset avoids a sum that could overflow;
      // the first test keeps that subtraction from going below zero.
      if (streamOffset > size || uint64_t(length) > size - streamOffset) return refuse(image, "stream past the image");
      std::vector<uint8_t> stream(static_cast<size_t>(length));
      std::memcpy(stream.data(), qz_g2h(image + streamOffset), stream.size());
      const uint64_t words = (size - kBmdHeaderSize) / 4;
      const bool ok = walk_relocs(stream.data(), length, [&](uint64_t w) {
        // This bound also catches the UINT64_MAX that a truncated code reports.
        if (w >= words) return false;
        const uint64_t off = kBmdHeaderSize + w * 4;
        // The word is read through the overlay, so one that the stream names twice gets the base
        // twice, as it does in the direct path.
        b.set_word(off, rd32(b, off) + base);
        return true;
      });
      if (!ok) return refuse(image, "relocation code past the image");
    }
  }
  // An image relocated earlier is checked as well; its overlay is empty and the write back then
  // changes nothing.
  if (const char* why = check_structure(b, base, msg1)) return refuse(image, why);
  b.write_back();
  if (relocate) *qz_guest_ptr<uint8_t>(image + kBmdRelocated) = 1;
  return 0;
}

GuestAddress itfMesRecordEntryOf(GuestAddress image, int32_t n) {
  // Passing the record count as n gives the address just past the table, which is how the tail is
  // found.
  return image + kBmdHeaderSize + static_cast<GuestAddress>(n) * 8;
}

GuestAddress itfMesRecordTail(GuestAddress image) {
  return itfMesRecordEntryOf(image, static_cast<int32_t>(qz_guest_read32(image + kBmdRecordCount)));
}

GuestAddress itfMesRecordTextAt(GuestAddress messageRecord, int32_t page) {
  if (page < 0 || page >= read16s(messageRecord + kBmdPageCount)) return 0;
  return qz_guest_read32(messageRecord + kBmdPages + static_cast<GuestAddress>(page) * 4);
}

GuestAddress itfMesRecordFont(GuestAddress image) {
  if (*qz_guest_ptr<uint8_t>(image + kBmdMagicOffset + 3) != '1') return 0;
  return qz_guest_read32(itfMesRecordTail(image) + 8);
}

GuestAddress itfMesSpeakerText(GuestAddress image, uint16_t speaker, GuestAddress (*variableText)(void*, int32_t),
                               void* object) {
  if (speaker == kBmdNoSpeaker) return 0;
  if (speaker & 0x8000) {
    const int32_t slot = speaker & 0x7FFF;
    // Slot numbers past the 32 variable slots would read past the object's table: ignored.
    if (slot > 31 || !variableText) return 0;
    return variableText(object, slot);
  }
  // The first word of the tail points to the name table. The index is not compared with a length
  // here; the sized fixup checks the speaker numbers stored in the records.
  const GuestAddress table = qz_guest_read32(itfMesRecordTail(image));
  return qz_guest_read32(table + static_cast<GuestAddress>(speaker) * 4);
}
