/*
 * Builds the bytes of PS2 game saves in memory, in the container formats PSU, PSV, MAX, CBS and
 * SharkPort, as whole memory-card images, and as the records that go with a plain save folder. A
 * builder starts from a `Save` (name, two times, list of files), presizes a zeroed header, writes
 * fields into it at fixed little-endian offsets and adds the file data in list order. The knobs
 * bend single fields or bytes; whether that happens before or after a checksum is taken decides if
 * the checksum still matches. Builders share no state between calls, and only `write_folder`
 * touches the disk.
 */
#include "save_builder.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "platform/save/import.h"  // cbs_rc4_state: the format's constant

namespace save_builder {
namespace {

// The put functions write in place and do not grow the string through an index, so the caller must
// have sized it to cover the whole field.
void put16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Overwrites as many bytes as `b` holds. A field keeps its place only while `at + b.size()` stays
// within `s`, which is why callers cut names to the field width first; a shorter name leaves the
// zeros behind it.
void put_bytes(std::string& s, size_t at, const std::string& b) { s.replace(at, b.size(), b); }
std::string u32(uint32_t v) {
  std::string s(4, '\0');
  put32(s, 0, v);
  return s;
}

}  // namespace

// Eight bytes with byte 0 left zero and the year little-endian at the end: 2005-05-04 03:02:01
// becomes 00 01 02 03 04 05 D5 07.
std::string time_bytes(const Time& t) {
  std::string s(8, '\0');
  s[1] = static_cast<char>(t.second);
  s[2] = static_cast<char>(t.minute);
  s[3] = static_cast<char>(t.hour);
  s[4] = static_cast<char>(t.day);
  s[5] = static_cast<char>(t.month);
  put16(s, 6, t.year);
  return s;
}

// Lays out a version word, a 50-byte summary with its byte sum at 54, then numbered records closed
// by a sum record and an end mark. Equal seed and knobs give equal bytes. `k.size` must be at
// least 69: 56 bytes before the first record plus the 13 closing bytes, which are written without
// a bounds check.
std::string game_image(uint8_t seed, const ImageKnobs& k) {
  std::string s(k.size, '\0');
  put32(s, 0, 3);  // version word
  uint8_t summary = 0;
  for (size_t i = 4; i < 54; ++i) {
    s[i] = static_cast<char>(i * 3 + seed);
    summary = static_cast<uint8_t>(summary + static_cast<uint8_t>(s[i]));
  }
  s[54] = static_cast<char>(summary + (k.bad_summary ? 1 : 0));
  s[55] = k.summary_tail ? 1 : 0;
  // Records of 100 bytes until the end-sum record and its end mark fit with room to spare.
  uint8_t sum = 0;
  size_t pos = 56;
  uint32_t id = 1;
  // 8 + 100 is the next record, 13 the closing part (id, size, one sum byte, end mark) and 16 the
  // spare room. Whatever remains after the end mark stays zero.
  while (pos + 8 + 100 + 13 + 16 <= k.size) {
    put32(s, pos, id++);
    put32(s, pos + 4, 100);
    // `id` has already moved on to the next record here, so record 1 is filled using 2. Records of
    // one image therefore differ in content as well as in number.
    for (size_t i = 0; i < 100; ++i) s[pos + 8 + i] = static_cast<char>((i * 7 + seed * 13 + id) & 0xFF);
    // The sum covers the record's id and length words too, modulo 256, but not the closing record
    // that carries it.
    for (size_t i = pos; i < pos + 108; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(s[i]));
    pos += 108;
  }
  put32(s, pos, 0x2000);
  put32(s, pos + 4, k.end_size);
  s[pos + 8] = static_cast<char>(sum + (k.bad_end_sum ? 1 : 0));
  put32(s, pos + 9, 0xFFFFFFFFu);
  return s;
}

std::string icon_sys(size_t size, bool magic) {
  std::string s(size, '\x11');
  if (size >= 4) s.replace(0, 4, magic ? "PS2D" : "PS2X");
  return s;
}

std::string slot_name(unsigned slot) { return "BASLUS-73018Save" + std::to_string(slot); }

// The first file bears the folder's own name and holds the game image. The save's and that file's
// four times all differ, so a reader that swaps two of them gives a visibly wrong result.
Save slot_save(unsigned slot, uint8_t seed) {
  Save s;
  s.name = slot_name(slot);
  s.created = {1, 2, 3, 4, 5, 2005};
  s.modified = {6, 7, 8, 9, 10, 2006};
  s.files.push_back({s.name, game_image(seed), {10, 11, 12, 13, 1, 2006}, {20, 21, 14, 15, 2, 2006}});
  s.files.push_back({"icon.sys", icon_sys(), {}, {}});
  s.files.push_back({"icon.ico", std::string(300, static_cast<char>(seed)), {}, {}});
  return s;
}

// ---- PSU ----

namespace {
// One 512-byte directory entry, shared by PSU files and card images. Bytes 16 to 19 stay zero
// here; `card_image` puts the first cluster there. A name of 32 bytes fills its field, though the
// byte after it is still zero.
std::string dir_entry(uint16_t mode, uint32_t length, const Time& created, const Time& modified,
                      const std::string& name) {
  std::string e(512, '\0');
  put16(e, 0, mode);
  put32(e, 4, length);
  put_bytes(e, 8, time_bytes(created));
  put_bytes(e, 24, time_bytes(modified));
  put_bytes(e, 64, name.substr(0, 32));
  return e;
}
}  // namespace

std::string psu(const Save& save, const PsuKnobs& k) {
  // The count includes the "." and ".." entries that follow, hence the + 2.
  std::string out = dir_entry(0x8427, static_cast<uint32_t>(save.files.size() + 2), save.created, save.modified, save.name);
  out += dir_entry(0x8427, 0, {}, {}, k.bad_dot ? "x" : ".");
  out += dir_entry(0x8427, 0, {}, {}, "..");
  for (size_t i = 0; i < save.files.size(); ++i) {
    const File& f = save.files[i];
    out += dir_entry(i == 0 && k.file_as_folder ? 0x8427 : 0x8497, static_cast<uint32_t>(f.data.size()), f.created,
                     f.modified, f.name);
    out += f.data;
    const bool last = i + 1 == save.files.size();
    // The outer modulo makes the padding 0 for data that is empty or already a multiple of 1024;
    // 300 bytes get 724. The filler is nonzero, so padding taken for data shows up.
    if (!(last && k.unpadded_last)) out.append((1024 - f.data.size() % 1024) % 1024, '\xEE');
  }
  if (k.extra_byte) out += '\0';
  return out;
}

// ---- PSV ----

std::string psv(const Save& save, const PsvKnobs& k) {
  std::vector<File> files = save.files;
  if (k.empty_pair) {
    files.push_back({"empty-a", "", {}, {}});
    files.push_back({"empty-b", "", {}, {}});
  }
  // Data starts right after the 160-byte header and one 60-byte entry per file, so the empty pair
  // must be added before this is computed.
  const size_t table = 160 + 60 * files.size();
  std::string out(table, '\0');
  // The explicit length is needed because the magic begins with a zero byte, which would otherwise
  // end the literal at once.
  out.replace(0, 4, std::string("\0VSP", 4));
  put32(out, 56, 44);
  put32(out, 60, k.save_type);
  put32(out, 100, static_cast<uint32_t>(files.size()));
  put_bytes(out, 104, time_bytes(save.created));
  put_bytes(out, 112, time_bytes(save.modified));
  put32(out, 124, 0x8427);
  put_bytes(out, 128, save.name.substr(0, 32));
  size_t empty_at = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const File& f = files[i];
    size_t offset = out.size();
    // The second file then starts on the last byte written so far and overwrites it; the resize
    // below grows the output by one byte less.
    if (k.overlap_one_byte && i == 1) offset -= 1;
    if (f.data.empty()) {
      // All empty files share the offset of the first one. Zero can mean "not set yet" because no
      // offset lies below the 160-byte header.
      if (!empty_at) empty_at = offset;
      offset = empty_at;
    }
    const size_t e = 160 + 60 * i;
    put_bytes(out, e, time_bytes(f.created));
    put_bytes(out, e + 8, time_bytes(f.modified));
    put32(out, e + 16, static_cast<uint32_t>(f.data.size()));
    put32(out, e + 20, 0x8497);
    put_bytes(out, e + 24, f.name.substr(0, 32));
    put32(out, e + 56, static_cast<uint32_t>(offset));
    if (offset + f.data.size() > out.size()) out.resize(offset + f.data.size());
    out.replace(offset, f.data.size(), f.data);
    if (f.name == "icon.sys") {  // the first extra extent points at the icon data
      put32(out, 68, static_cast<uint32_t>(offset));
      put32(out, 72, static_cast<uint32_t>(f.data.size()));
    }
  }
  if (k.bad_icon_extent) {
    // Starts 10 bytes before the end with length 11, so the extent passes the end by exactly one
    // byte.
    put32(out, 76, static_cast<uint32_t>(out.size() - 10));
    put32(out, 80, 11);
  }
  return out;
}

// ---- LZARI encoder and MAX ----

namespace {

// `kSymbols` is 314: 256 literal bytes, then codes 256 to 313 for match lengths 3 to 60. Matches
// of `kThreshold` bytes or fewer are sent as literals.
constexpr int kRing = 4096, kMatch = 60, kThreshold = 2, kSymbols = 256 - kThreshold + kMatch;
constexpr uint64_t kQ1 = 0x8000, kQ2 = 0x10000, kQ3 = 0x18000, kQ4 = 0x20000;

// Adaptive arithmetic coder for LZARI. Symbols are kept sorted by falling frequency, and
// `sym_cum[s]` is the total frequency of the symbols after `s`, so symbol `s` owns the range from
// `sym_cum[s]` up to `sym_cum[s - 1]` and `sym_cum[0]` is the grand total. Match positions use a
// fixed table instead.
struct Encoder {
  int char_to_sym[kSymbols];
  int sym_to_char[kSymbols + 1];
  uint32_t sym_freq[kSymbols + 1];
  uint32_t sym_cum[kSymbols + 1];
  uint32_t position_cum[kRing + 1];
  uint64_t low = 0, high = kQ4;
  // Bits held back while the interval straddles the middle; their value is known only once the
  // next bit is decided.
  int shifts = 0;
  std::string out;
  int buffer = 0, bits = 0;

  Encoder() {
    sym_cum[kSymbols] = 0;
    for (int sym = kSymbols; sym >= 1; --sym) {
      char_to_sym[sym - 1] = sym;
      sym_to_char[sym] = sym - 1;
      sym_freq[sym] = 1;
      sym_cum[sym - 1] = sym_cum[sym] + 1;
    }
    // Sentinel: real frequencies never fall below 1, so the search for equal frequencies in
    // `update` stops at index 1.
    sym_freq[0] = 0;
    position_cum[kRing] = 0;
    // Near distances get more weight and so cost fewer bits: 10000 / 201 = 49 for position 0, but
    // 10000 / 4296 = 2 for position 4095.
    for (int i = kRing; i >= 1; --i) position_cum[i - 1] = position_cum[i] + 10000 / (i + 200);
  }
  void put_bit(int b) {
    buffer = (buffer << 1) | b;
    if (++bits == 8) {
      out += static_cast<char>(buffer);
      buffer = bits = 0;
    }
  }
  void output(int b) {
    put_bit(b);
    for (; shifts > 0; --shifts) put_bit(!b);
  }
  // Shrinks the interval to the part `lo` to `hi` of `total`, then doubles it while a bit can be
  // settled. On return the interval is wider than `kQ1`, and the totals stay below that, so a
  // symbol with nonzero frequency keeps a nonempty part.
  void narrow(uint32_t hi, uint32_t lo, uint32_t total) {
    const uint64_t range = high - low;
    // `high` must come first, since it needs `low` before the next line moves it.
    high = low + range * hi / total;
    low += range * lo / total;
    for (;;) {
      if (high <= kQ2) {
        output(0);
      } else if (low >= kQ2) {
        output(1);
        low -= kQ2;
        high -= kQ2;
      } else if (low >= kQ1 && high <= kQ3) {
        // Straddles the middle within the inner half: 0x9000 to 0x17000 leaves one bit pending and
        // becomes 0x2000 to 0x1E000.
        ++shifts;
        low -= kQ1;
        high -= kQ1;
      } else {
        break;
      }
      low += low;
      high += high;
    }
  }
  void update(int sym) {
    // Halves the frequencies before the total can pass 0x7FFF. Rounding up keeps each at 1 or
    // more, and the sorted order survives.
    if (sym_cum[0] >= kQ1 - 1) {
      uint32_t c = 0;
      for (int i = kSymbols; i > 0; --i) {
        sym_cum[i] = c;
        c += (sym_freq[i] = (sym_freq[i] + 1) >> 1);
      }
      sym_cum[0] = c;
    }
    // Finds the first symbol of equal frequency and swaps places with it, so adding 1 cannot break
    // the sorted order. On a fresh table, byte 65 (symbol 66) trades places with byte 0 (symbol
    // 1), and only then is its count raised to 2.
    int i = sym;
    while (sym_freq[i] == sym_freq[i - 1]) --i;
    if (i < sym) {
      const int a = sym_to_char[i], b = sym_to_char[sym];
      sym_to_char[i] = b;
      sym_to_char[sym] = a;
      char_to_sym[a] = sym;
      char_to_sym[b] = i;
    }
    ++sym_freq[i];
    while (--i >= 0) ++sym_cum[i];
  }
  // Codes with the table as it stood before this symbol and adapts afterwards; a decoder can only
  // update once it knows the symbol, so the order must match.
  void symbol(int ch) {
    const int sym = char_to_sym[ch];
    narrow(sym_cum[sym - 1], sym_cum[sym], sym_cum[0]);
    update(sym);
  }
  void position(int p) { narrow(position_cum[p], position_cum[p + 1], position_cum[0]); }
  // Emits at least two bits to pin down a point in the final interval. Seven zero bits then push
  // out a partly filled byte; any bits still left in `buffer` are padding.
  void finish() {
    ++shifts;
    output(low < kQ1 ? 0 : 1);
    for (int i = 0; i < 7; ++i) put_bit(0);
  }
};

}  // namespace

// Greedy: takes the longest match at each point, or else one literal. After the literals of
// "abcabcabc", distance 3 matches 6 bytes, coded as symbol 255 - 2 + 6 = 259 and position 2. Empty
// data still yields one byte, 0x40, from `finish`.
std::string lzari_encode(const std::string& data) {
  auto enc = std::make_unique<Encoder>();
  // The history a match may reach: the ring's initial bytes (oldest first: 60 zeros, then 4,036
  // spaces) followed by the data.
  std::string h(kMatch, '\0');
  h.append(kRing - kMatch, ' ');
  const size_t base = h.size();
  h += data;
  size_t t = 0;
  while (t < data.size()) {
    const size_t here = base + t;
    const size_t room = std::min<size_t>(kMatch, data.size() - t);
    size_t best = 0, best_d = 0;
    // `here` is at least 4096, so no distance reaches before the history. A match may run into the
    // bytes it is coding (n above d), which is how runs are packed.
    for (size_t d = 1; d <= kRing && room > kThreshold; ++d) {
      size_t n = 0;
      while (n < room && h[here - d + n] == h[here + n]) ++n;
      // Strictly longer only: among equal lengths the nearest distance wins, which is also the
      // cheapest to code.
      if (n > best) {
        best = n;
        best_d = d;
        if (n == room) break;
      }
    }
    if (best > kThreshold) {
      enc->symbol(static_cast<int>(255 - kThreshold + best));
      enc->position(static_cast<int>(best_d - 1));
      t += best;
    } else {
      enc->symbol(static_cast<uint8_t>(data[t]));
      ++t;
    }
  }
  enc->finish();
  return enc->out;
}

std::string max(const Save& save, const MaxKnobs& k) {
  std::string payload;
  for (size_t i = 0; i < save.files.size(); ++i) {
    const File& f = save.files[i];
    std::string name(32, '\0');
    name.replace(0, std::min<size_t>(32, f.name.size()), f.name.substr(0, 32));
    payload += u32(static_cast<uint32_t>(f.data.size())) + name + f.data;
    // Pads so that the next file's header starts 8 bytes short of a multiple of 16: 36 + 300 = 336
    // bytes grow to 344. The last file gets no padding.
    if (i + 1 < save.files.size())
      while ((payload.size() + 8) % 16) payload += '\0';
  }
  std::string stream = lzari_encode(payload);
  // Cutting happens before the size field and the CRC are written, so both agree with the
  // shortened stream and only the decoded length falls short.
  if (k.cut_stream) stream.resize(stream.size() > k.cut_stream ? stream.size() - k.cut_stream : 0);
  std::string out(92, '\0');
  out.replace(0, 12, "Ps2PowerSave");
  put_bytes(out, 16, save.name.substr(0, 32));
  put32(out, 80, static_cast<uint32_t>(k.packed_is_expanded ? payload.size() : stream.size()));
  put32(out, 84, static_cast<uint32_t>(static_cast<int>(save.files.size()) + k.count_delta));
  put32(out, 88, static_cast<uint32_t>(payload.size()));
  out += stream;
  // Taken over header and stream while the CRC's own field at 12 is still zero; a check has to
  // zero that field as well.
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size()));
  put32(out, 12, static_cast<uint32_t>(crc));
  // Done after the CRC, so the stored value no longer fits the stream.
  if (k.flip_stream_byte) out[92 + stream.size() / 2] ^= 0x40;
  return out;
}

// ---- CBS ----

std::string cbs(const Save& save, const CbsKnobs& k) {
  std::string body;
  for (size_t i = 0; i < save.files.size(); ++i) {
    const File& f = save.files[i];
    std::string r(64, '\0');
    put_bytes(r, 0, time_bytes(f.created));
    put_bytes(r, 8, time_bytes(f.modified));
    put32(r, 16, static_cast<uint32_t>(f.data.size()));
    // Only the low byte of the mode is written, the same 0x27 and 0x97 that end the folder and
    // file modes in the other formats.
    r[20] = static_cast<char>(i == 0 && k.folder_record ? 0x27 : 0x97);
    const std::string& name = i == 1 && k.duplicate_name ? save.files[0].name : f.name;
    put_bytes(r, 32, name.substr(0, 32));
    body += r + f.data;
  }
  body.append(k.spare_bytes, '\0');
  uLongf packed_size = compressBound(static_cast<uLong>(body.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(body.data()),
                static_cast<uLong>(body.size()), 9) != Z_OK)
    throw std::runtime_error("compress2 failed");
  packed.resize(packed_size);
  // A zlib stream ends with its Adler-32, so this spoils the checksum and leaves the packed data
  // intact. It must precede the enciphering.
  if (k.bad_adler) packed.back() ^= 0x01;
  // RC4 keystream from the format's fixed state; enciphering and deciphering are one XOR.
  uint8_t s[256];
  // A working copy, as the cipher shuffles its state with every byte and each call must begin from
  // the same one.
  memcpy(s, cbs_rc4_state, 256);
  uint8_t i = 0, j = 0;
  for (char& c : packed) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    c = static_cast<char>(static_cast<uint8_t>(c) ^ s[static_cast<uint8_t>(s[i] + s[j])]);
  }
  std::string out(124, '\0');
  out.replace(0, 4, std::string("CFU\0", 4));
  put32(out, 8, 124);
  put32(out, 12, static_cast<uint32_t>(body.size()));
  put32(out, 16, static_cast<uint32_t>(packed.size()));
  put_bytes(out, 20, (k.dir_name.empty() ? save.name : k.dir_name).substr(0, 32));
  put_bytes(out, 52, time_bytes(save.created));
  put_bytes(out, 60, time_bytes(save.modified));
  return out + packed;
}

// ---- SharkPort ----

std::string sharkport(const Save& save, const SharkKnobs& k) {
  auto header = [](const std::string& name, uint32_t size_or_count, uint8_t attr, const Time& c, const Time& m) {
    std::string h(98, '\0');
    put16(h, 0, 98);
    put_bytes(h, 2, name.substr(0, 64));
    put32(h, 66, size_or_count);
    h[79] = static_cast<char>(attr);
    put_bytes(h, 82, time_bytes(c));
    put_bytes(h, 90, time_bytes(m));
    return h;
  };
  std::string payload = header(save.name, static_cast<uint32_t>(save.files.size() + 2), 0x27, save.created, save.modified);
  for (const File& f : save.files)
    payload += header(f.name, static_cast<uint32_t>(f.data.size()), 0x97, f.created, f.modified) + f.data;
  if (k.trailing) payload += '\0';
  uint32_t sum = 0;
  // The shift depends on the running sum, so byte order matters: bytes 1, 1, 1 give 1, then 1 + 2
  // = 3, then 3 + 8 = 11. The sum wraps at 32 bits.
  for (unsigned char c : payload) sum += uint32_t{c} << (sum % 24);
  std::string out = u32(13) + "SharkPortSave" + u32(k.type);
  for (const char* text : {"Duskmere Vell", "Slot save", "2006-02-15"})
    out += u32(static_cast<uint32_t>(strlen(text))) + text;
  // The delta alters only the stated length; payload and checksum stay as they are.
  out += u32(static_cast<uint32_t>(static_cast<long>(payload.size()) + k.length_delta)) + payload;
  out += u32(sum + static_cast<uint32_t>(k.checksum_delta));
  return out;
}

// ---- Memory-card images ----

std::string chunk_ecc(const uint8_t* chunk) {
  const uint8_t masks[7] = {0x55, 0x33, 0x0F, 0x00, 0xAA, 0xCC, 0xF0};
  uint8_t col = 0x77, lp0 = 0x7F, lp1 = 0x7F;
  for (int i = 0; i < 128; ++i) {
    const uint8_t b = chunk[i];
    for (int n = 0; n < 7; ++n)
      if (masks[n] && __builtin_parity(b & masks[n])) col ^= static_cast<uint8_t>(1u << n);
    if (__builtin_parity(b)) {
      lp0 ^= static_cast<uint8_t>(~i);
      lp1 ^= static_cast<uint8_t>(i);
    }
  }
  return std::string{static_cast<char>(col), static_cast<char>(lp0 & 0x7F), static_cast<char>(lp1)};
}

// Fills an 8 MiB card from the leaves up: files first, then their folder, then the root, because
// an entry needs the first cluster of what it names. Cluster numbers in entries and the FAT count
// from `kAlloc`. Everything together must fit in 8000 clusters, as allocation does not check.
std::string card_image(const std::vector<Save>& saves, const CardKnobs& k, const std::vector<std::string>& extra) {
  constexpr size_t kCluster = 1024, kClusters = 8192;
  constexpr uint32_t kAlloc = 41, kEnd = 8000;  // cluster 8: indirect FAT; 9 to 40: FAT
  std::string card(kClusters * kCluster, '\xFF');
  std::vector<uint32_t> fat(kEnd, 0x7FFFFFFFu);
  uint32_t next_free = 0;
  // Allocates a chain holding `bytes` (at least one cluster) and returns its first cluster.
  auto store = [&](const std::string& bytes) {
    const size_t n = std::max<size_t>(1, (bytes.size() + kCluster - 1) / kCluster);
    const uint32_t first = next_free;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t c = next_free++;
      // The top bit marks a cluster in use and the rest names the next one; all ones ends the
      // chain. Untouched clusters keep 0x7FFFFFFF, meaning free.
      fat[c] = i + 1 < n ? (0x80000000u | (c + 1)) : 0xFFFFFFFFu;
      std::string cluster = bytes.substr(i * kCluster, kCluster);
      cluster.resize(kCluster, '\0');
      card.replace((kAlloc + c) * kCluster, kCluster, cluster);
    }
    return first;
  };
  auto entry = [](uint16_t mode, uint32_t length, uint32_t cluster, const Time& c, const Time& m,
                  const std::string& name) {
    std::string e = dir_entry(mode, length, c, m, name);
    put32(e, 16, cluster);
    return e;
  };
  std::vector<Save> all = saves;
  for (const std::string& name : extra) {
    Save s;
    s.name = name;
    s.files.push_back({"data", "profile", {}, {}});
    all.push_back(s);
  }
  std::string root = entry(0x8427, static_cast<uint32_t>(all.size() + 2), 0, {}, {}, ".");
  root += entry(0x8427, 0, 0, {}, {}, "..");
  // Reserved first so that the root gets cluster 0 and a consecutive run. Three saves need 5
  // entries, 2560 bytes, hence 3 clusters.
  const uint32_t root_cluster = store(std::string((all.size() + 2) * 512, '\0'));  // filled below
  bool first_file = true;
  for (size_t si = 0; si < all.size(); ++si) {
    const Save& s = all[si];
    std::string dir = entry(0x8427, 0, 0, {}, {}, ".") + entry(0x8427, 0, 0, {}, {}, "..");
    for (const File& f : s.files) {
      const uint32_t c = f.data.empty() ? 0xFFFFFFFFu : store(f.data);
      // Makes the chain's first cluster point to itself. The knob needs a first file with data,
      // since an empty one has no cluster to index.
      if (first_file && k.loop_first_file) fat[c] = 0x80000000u | c;
      first_file = false;
      dir += entry(0x8497, static_cast<uint32_t>(f.data.size()), c, f.created, f.modified, f.name);
    }
    size_t count = s.files.size() + 2;
    if (si == 0 && k.subfolder) {
      dir += entry(0x8427, 2, store(std::string(1024, '\0')), {}, {}, "inner");
      ++count;
    }
    const uint32_t dc = store(dir);
    root += entry(0x8427, static_cast<uint32_t>(count), dc, s.created, s.modified, s.name);
  }
  root.resize(((root.size() + kCluster - 1) / kCluster) * kCluster, '\0');
  for (size_t i = 0; i < root.size() / kCluster; ++i)
    card.replace((kAlloc + root_cluster + i) * kCluster, kCluster, root.substr(i * kCluster, kCluster));
  // Superblock, indirect FAT and FAT.
  std::string sb(kCluster, '\0');
  sb.replace(0, 28, "Sony PS2 Memory Card Format ");
  put16(sb, 40, 512);
  put16(sb, 42, 2);
  put32(sb, 48, kClusters);
  put32(sb, 52, kAlloc);
  put32(sb, 56, kEnd);
  put32(sb, 60, root_cluster);
  put32(sb, 80, 8);
  card.replace(0, kCluster, sb);
  std::string indirect(kCluster, '\0');
  // The 32 FAT clusters hold 256 words each, 8192 in all, enough for the 8000 written below:
  // cluster 300 has its word in card cluster 10 at byte 176.
  for (uint32_t f = 0; f < 32; ++f) put32(indirect, f * 4, 9 + f);
  card.replace(8 * kCluster, kCluster, indirect);
  for (uint32_t c = 0; c < kEnd; ++c) {
    std::string word = u32(fat[c]);
    card.replace((9 + c / 256) * kCluster + (c % 256) * 4, 4, word);
  }
  std::string image;
  if (!k.spare) {
    image = card;
  } else {
    image.reserve(16384 * 528);
    for (size_t p = 0; p < 16384; ++p) {
      std::string page = card.substr(p * 512, 512);
      std::string spare(16, '\xFF');
      // Pages still all 0xFF count as erased and keep an erased spare area; the others get 4 times
      // 3 parity bytes, followed by four bytes of 0xFF.
      if (page != std::string(512, '\xFF')) {
        for (int c = 0; c < 4; ++c)
          spare.replace(3 * c, 3, chunk_ecc(reinterpret_cast<const uint8_t*>(page.data()) + 128 * c));
      }
      image += page + spare;
    }
    // Flipped after the parity was computed, so page and spare area disagree by a single bit,
    // which lies in the first 128-byte chunk.
    if (k.damage_page) image[(kAlloc + 0) * 2 * 528 + 100] ^= 0x01;  // a data byte of the first stored page
  }
  if (k.length_delta > 0) image.append(static_cast<size_t>(k.length_delta), '\0');
  if (k.length_delta < 0)  // cut from the end (never more than the image holds)
    image.erase(image.size() - std::min(image.size(), static_cast<size_t>(-int64_t(k.length_delta))));
  return image;
}

// ---- Save folders ----

void write_folder(const std::string& path, const Save& save) {
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) throw std::runtime_error("cannot make " + path);
  for (const File& f : save.files) {
    std::ofstream out(path + "/" + f.name, std::ios::binary);
    out << f.data;
    if (!out) throw std::runtime_error("cannot write " + path + "/" + f.name);
  }
}

// A 24-byte header, then 49 bytes per file in list order; three files give 171 bytes. Byte 32 of a
// record stays zero, so even a 32-byte name is terminated.
std::string save_meta(const Save& save) {
  std::string out = "QZSM" + std::string(4, '\0') + time_bytes(save.created) + time_bytes(save.modified);
  put32(out, 4, 1);
  for (const File& f : save.files) {
    std::string record(49, '\0');
    put_bytes(record, 0, f.name.substr(0, 32));
    put_bytes(record, 33, time_bytes(f.created));
    put_bytes(record, 41, time_bytes(f.modified));
    out += record;
  }
  return out;
}

// A fixed 256-byte record. The two paths are cut to 63 bytes so that their 64-byte fields end in a
// zero, and the 64-bit sizes are stored low word first.
std::string journal(const Journal& j) {
  std::string out(256, '\0');
  put_bytes(out, 0, std::string("QZSTXN\0\0", 8));
  put32(out, 8, 1);
  put32(out, 12, j.flags);
  put_bytes(out, 16, j.staging.substr(0, 63));
  put_bytes(out, 80, j.backup.substr(0, 63));
  put_bytes(out, 144, j.game_digest.substr(0, 32));
  put_bytes(out, 176, j.sidecar_digest.substr(0, 32));
  put32(out, 208, static_cast<uint32_t>(j.game_size));
  put32(out, 212, static_cast<uint32_t>(j.game_size >> 32));
  put32(out, 216, static_cast<uint32_t>(j.sidecar_size));
  put32(out, 220, static_cast<uint32_t>(j.sidecar_size >> 32));
  return out;
}

}  // namespace save_builder
