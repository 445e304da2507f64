/*
 * Lays out a message image in one growing string: a 32-byte header, the record table, a 12-byte
 * tail, the record bodies, the speaker table, an optional font and the texts. Pointer fields hold
 * offsets counted from byte 32, and the word index of each is noted as it is written. Text fields
 * are only queued while records are laid out, and are filled once their strings have a place. The
 * noted indices are then sorted and encoded as the relocation stream, which follows the padded
 * image.
 */
#include "bmd_builder.h"

#include <algorithm>
#include <cstring>

namespace bmdbuild {

namespace {
void put32(std::string& s, size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); }
void put16(std::string& s, size_t at, uint16_t v) { std::memcpy(&s[at], &v, 2); }
// Hands back an offset, not a pointer, because later growth may move the string's storage.
size_t append(std::string& s, size_t n) {
  const size_t at = s.size();
  s.resize(at + n, '\0');
  return at;
}
// The low bits give the code's length: 0 for one byte, 01 for two, 011 for three. A step of 200
// becomes 801, the bytes 0x21 0x03. Three bytes hold steps up to 2097151.
void advance_code(std::string& out, uint32_t step) {
  if (step <= 127) {
    out += char(step << 1);
  } else if (step <= 16383) {
    const uint32_t v = (step << 2) | 1;
    out += char(v & 0xFF);
    out += char(v >> 8);
  } else {
    const uint32_t v = (step << 3) | 3;
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
    out += char(v >> 16);
  }
}
}  // namespace

std::string encode_relocs(const std::vector<uint32_t>& words) {
  std::string out;
  uint32_t cursor = 0;
  size_t i = 0;
  while (i < words.size()) {
    // Consecutive words after the cursor: a run when at least two follow.
    size_t run = 0;
    while (i + run < words.size() && run < 33 && words[i + run] == cursor + run + 1) ++run;
    if (run >= 2) {
      // The cap of 33 keeps run - 2 within the five bits above the tag: words 1, 2, 3 from cursor
      // 0 give 15, and a run of 33 gives 255.
      out += char(((run - 2) << 3) | 7);
      cursor += uint32_t(run);
      i += run;
      continue;
    }
    // Indices must not descend, since this unsigned difference would wrap.
    advance_code(out, words[i] - cursor);
    cursor = words[i];
    ++i;
  }
  return out;
}

Image build(const Spec& spec) {
  Image img;
  std::string& s = img.bytes;
  s.assign(32, '\0');
  std::memcpy(&s[8], spec.msg1 ? "MSG1" : "MSG0", 4);
  const uint32_t n = uint32_t(spec.records.size());
  // An override changes only the stored number; the table keeps its real size.
  put32(s, 24, spec.countOverride >= 0 ? uint32_t(spec.countOverride) : n);
  append(s, n * 8);
  const size_t tail = append(s, 12);
  auto reloc = [&](size_t at, uint32_t offset) {  // a pointer field holding offset (rel. to 32)
    put32(s, at, offset);
    img.relocWords.push_back(uint32_t((at - 32) / 4));
  };
  std::vector<std::pair<size_t, size_t>> textFields;  // (field, text index)
  std::vector<std::string> texts;
  auto text = [&](size_t field, const std::string& t) {
    textFields.push_back({field, texts.size()});
    texts.push_back(t);
  };
  std::vector<size_t> recAt(n);
  for (uint32_t r = 0; r < n; ++r) {
    const Record& rec = spec.records[r];
    const size_t fields = rec.kind == 1 ? 32 : 28;
    recAt[r] = append(s, fields + 4 * rec.texts.size());
    const uint16_t count = uint16_t(rec.countOverride >= 0 ? rec.countOverride : int32_t(rec.texts.size()));
    if (rec.kind == 1) {
      put16(s, recAt[r] + 26, count);
    } else {
      put16(s, recAt[r] + 24, count);
      put16(s, recAt[r] + 26, rec.speaker);
    }
    for (size_t t = 0; t < rec.texts.size(); ++t) text(recAt[r] + fields + 4 * t, rec.texts[t]);
  }
  const size_t speakerTable = append(s, 4 * spec.speakers.size());
  for (size_t k = 0; k < spec.speakers.size(); ++k) text(speakerTable + 4 * k, spec.speakers[k]);
  // Pointer fields in file order, so the relocated words ascend.
  for (uint32_t r = 0; r < n; ++r) {
    put32(s, 32 + 8 * r, spec.records[r].kind);
    reloc(32 + 8 * r + 4, uint32_t(recAt[r] - 32));
  }
  reloc(tail, uint32_t(speakerTable - 32));
  if (spec.msg1 && !spec.font.empty()) {
    while (s.size() % 16) s += '\0';
    const size_t f = s.size();
    s += spec.font;
    reloc(tail + 8, uint32_t(f - 32));
  }
  for (auto& [field, idx] : textFields) {
    const size_t at = s.size();
    s += texts[idx];
    s += '\0';
    reloc(field, uint32_t(at - 32));
  }
  std::vector<uint32_t> words = img.relocWords;
  std::sort(words.begin(), words.end());
  img.relocWords = words;
  while (s.size() % 4) s += '\0';
  std::string stream = encode_relocs(words);
  if (spec.codePastImage) advance_code(stream, uint32_t(s.size()));
  // Taken before the stream is appended, so the stored size covers the image alone.
  put32(s, 16, uint32_t(s.size()));
  put32(s, 20, spec.streamLengthOverride >= 0 ? uint32_t(spec.streamLengthOverride) : uint32_t(stream.size()));
  s += stream;
  return img;
}

}  // namespace bmdbuild
