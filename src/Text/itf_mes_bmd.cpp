// Message file images: magic, relocation and record access.
#include "Text/itf_mes_bmd.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Kernel/process.h"

namespace {

const char* const kSource = "itfMesManager";

int16_t read16s(GuestAddress a) {
  int16_t v;
  std::memcpy(&v, qz_g2h(a), 2);
  return v;
}

// Walks the stream and calls `at(word index)` for every relocation; false stops the walk.
template <class Fn>
bool walk_relocs(const uint8_t* s, int32_t length, Fn&& at) {
  uint64_t cursor = 0;
  int32_t i = 0;
  while (i < length) {
    const uint32_t e = s[i];
    if ((e & 1) == 0) {
      cursor += e >> 1;
      i += 1;
      if (!at(cursor)) return false;
    } else if ((e & 3) == 1) {
      if (i + 1 >= length) return at(UINT64_MAX);  // code cut short by the stream end
      cursor += ((uint32_t(s[i + 1]) << 8) | e) >> 2;
      i += 2;
      if (!at(cursor)) return false;
    } else if ((e & 7) == 3) {
      if (i + 2 >= length) return at(UINT64_MAX);
      cursor += ((uint32_t(s[i + 2]) << 16) | (uint32_t(s[i + 1]) << 8) | e) >> 3;
      i += 3;
      if (!at(cursor)) return false;
    } else {
      const uint32_t run = (e >> 3) + 2;
      i += 1;
      for (uint32_t k = 0; k < run; ++k)
        if (!at(++cursor)) return false;
    }
  }
  return true;
}

uint32_t rd32(const std::vector<uint8_t>& b, uint64_t off) {
  uint32_t v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

int refuse(GuestAddress image, const char* why) {
  std::fprintf(stderr, "jqpc: bmd: image at 0x%X refused: %s\n", image, why);
  return -1;
}

// Whether `p` is a pointer into the image's body and a 0-ended text starts there.
bool text_ok(const std::vector<uint8_t>& b, GuestAddress base, uint32_t p) {
  if (p < base || p - base >= b.size() - kBmdHeaderSize) return false;
  const uint64_t off = uint64_t(p - base) + kBmdHeaderSize;
  return std::memchr(b.data() + off, 0, b.size() - off) != nullptr;
}

// Checks the structure of a relocated copy of the image; 0 or the reason.
const char* check_structure(const std::vector<uint8_t>& b, GuestAddress base, bool msg1) {
  const uint64_t size = b.size();
  const int32_t n = static_cast<int32_t>(rd32(b, kBmdRecordCount));
  const uint64_t tail = kBmdHeaderSize + uint64_t(n) * 8;
  if (n < 0 || tail + (msg1 ? 12 : 4) > size) return "record count too large";
  auto inside = [&](uint32_t p, uint64_t len) {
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
      if (!inside(rec, kBmdPages)) return "record outside the image";
      const uint64_t ro = uint64_t(rec - base) + kBmdHeaderSize;
      int16_t pages;
      std::memcpy(&pages, b.data() + ro + kBmdPageCount, 2);
      uint16_t speaker;
      std::memcpy(&speaker, b.data() + ro + kBmdSpeaker, 2);
      if (pages < 0 || !inside(rec, kBmdPages + uint64_t(pages) * 4)) return "page count too large";
      for (int32_t p = 0; p < pages; ++p)
        if (!text_ok(b, base, rd32(b, ro + kBmdPages + uint64_t(p) * 4))) return "page text outside the image";
      if (speaker == kBmdNoSpeaker) continue;
      if (speaker & 0x8000) {
        if ((speaker & 0x7FFF) > 31) return "speaker variable slot above 31";
        continue;
      }
      if (!inside(speakers, (uint64_t(speaker) + 1) * 4)) return "speaker index too large";
      if (!text_ok(b, base, rd32(b, uint64_t(speakers - base) + kBmdHeaderSize + uint64_t(speaker) * 4)))
        return "speaker name outside the image";
    } else if (kind == kBmdSelectionRecord) {
      if (!inside(rec, kBmdOptions)) return "record outside the image";
      const uint64_t ro = uint64_t(rec - base) + kBmdHeaderSize;
      int16_t m;
      std::memcpy(&m, b.data() + ro + kBmdOptionCount, 2);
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
  itfMesApplyRelocs(image + kBmdHeaderSize, image + kBmdHeaderSize, image + streamOffset,
                    static_cast<int32_t>(qz_guest_read32(image + kBmdRelocLength)));
  *qz_guest_ptr<uint8_t>(image + kBmdRelocated) = 1;
}

// Added bind form: the console trusted the stream and the pointers, so a damaged image added the
// base to arbitrary guest words; with the size, everything is checked on a copy before it is written.
int32_t itfMesRecordFixupSized(GuestAddress image, uint32_t size) {
  if (size < kBmdHeaderSize || !qz_guest_range_ok(image, size)) return refuse(image, "smaller than the header");
  if (!itfMesMngCheckBmdMagic(image)) return refuse(image, "not MSG0 or MSG1");
  std::vector<uint8_t> b(size);
  std::memcpy(b.data(), qz_g2h(image), size);
  const GuestAddress base = image + kBmdHeaderSize;
  const bool msg1 = b[kBmdMagicOffset + 3] == '1';
  if (b[kBmdRelocated] == 0) {
    const uint32_t streamOffset = rd32(b, kBmdRelocOffset);
    const int32_t length = static_cast<int32_t>(rd32(b, kBmdRelocLength));
    if (length > 0) {
      if (streamOffset > size || uint64_t(length) > size - streamOffset) return refuse(image, "stream past the image");
      const std::vector<uint8_t> stream(b.begin() + streamOffset, b.begin() + streamOffset + length);
      const uint64_t words = (size - kBmdHeaderSize) / 4;
      const bool ok = walk_relocs(stream.data(), length, [&](uint64_t w) {
        if (w >= words) return false;
        const uint64_t off = kBmdHeaderSize + w * 4;
        const uint32_t v = rd32(b, off) + base;
        std::memcpy(b.data() + off, &v, 4);
        return true;
      });
      if (!ok) return refuse(image, "relocation code past the image");
    }
    b[kBmdRelocated] = 1;
  }
  if (const char* why = check_structure(b, base, msg1)) return refuse(image, why);
  std::memcpy(qz_g2h(image), b.data(), size);
  return 0;
}

GuestAddress itfMesRecordEntryOf(GuestAddress image, int32_t n) {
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
  const GuestAddress table = qz_guest_read32(itfMesRecordTail(image));
  return qz_guest_read32(table + static_cast<GuestAddress>(speaker) * 4);
}
