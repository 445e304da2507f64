// Program streams written for the tests.
#include "program_stream_builder.h"

namespace ps {

// Splits the low 33 bits of ts into groups of 3, 15 and 15, with a 1 marker bit after each; higher
// bits are dropped. With prefix 2, ts 9000 gives 21 00 01 46 51.
std::string stamp(uint8_t prefix, uint64_t ts) {
  std::string s(5, '\0');
  s[0] = char((prefix << 4) | (((ts >> 30) & 7) << 1) | 1);
  s[1] = char((ts >> 22) & 0xFF);
  s[2] = char((((ts >> 15) & 0x7F) << 1) | 1);
  s[3] = char((ts >> 7) & 0xFF);
  s[4] = char(((ts & 0x7F) << 1) | 1);
  return s;
}

std::string pack2(uint64_t scr, uint32_t mux_rate, int stuffing) {
  // The explicit length keeps the leading zero bytes, which would otherwise end the string at
  // once.
  std::string s("\x00\x00\x01\xBA", 4);
  // '01' scr[32..30] 1 scr[29..15] 1 scr[14..0] 1 ext(9) 1
  s += char(0x40 | (((scr >> 30) & 7) << 3) | 0x04 | ((scr >> 28) & 3));
  s += char((scr >> 20) & 0xFF);
  s += char((((scr >> 15) & 0x1F) << 3) | 0x04 | ((scr >> 13) & 3));
  s += char((scr >> 5) & 0xFF);
  s += char(((scr & 0x1F) << 3) | 0x04);  // scr_ext high bits 0
  s += char(0x01);                         // scr_ext low bits 0, marker
  // The 22-bit rate is spread over 8, 8 and 6 bits, then two marker bits: 2520 becomes 00 27 63.
  s += char((mux_rate >> 14) & 0xFF);
  s += char((mux_rate >> 6) & 0xFF);
  s += char(((mux_rate & 0x3F) << 2) | 0x03);
  // The same mask here and in the append keeps the stated count equal to the bytes written, so 8
  // gives none.
  s += char(0xF8 | (stuffing & 7));
  s.append(size_t(stuffing & 7), '\xFF');
  return s;
}

std::string pack1(uint64_t scr, uint32_t mux_rate) {
  std::string s("\x00\x00\x01\xBA", 4);
  s += char(0x20 | (((scr >> 30) & 7) << 1) | 1);
  s += char((scr >> 22) & 0xFF);
  s += char((((scr >> 15) & 0x7F) << 1) | 1);
  s += char((scr >> 7) & 0xFF);
  s += char(((scr & 0x7F) << 1) | 1);
  // Here a marker bit sits on both sides of the rate, so the split is 7, 8 and 7 bits: 2520
  // becomes 80 13 B1.
  s += char(0x80 | ((mux_rate >> 15) & 0x7F));
  s += char((mux_rate >> 7) & 0xFF);
  s += char(((mux_rate & 0x7F) << 1) | 1);
  return s;
}

std::string packet(uint8_t id, const std::string& body) {
  std::string s("\x00\x00\x01", 3);
  s += char(id);
  // The length has 16 bits, so a body must stay within 65535 bytes.
  s += char((body.size() >> 8) & 0xFF);
  s += char(body.size() & 0xFF);
  return s + body;
}

std::string system_header() {
  // rate bound, audio bound 1, video bound 1, one stream entry (0xE0, buffer scale 1, 232 KB).
  const std::string body("\x80\x01\x01\x04\xE1\xFF\xE0\xE0\xE8", 9);
  return packet(0xBB, body);
}

std::string pes2(uint8_t id, const std::string& payload, std::optional<uint64_t> pts, std::optional<uint64_t> dts,
                 int header_extra) {
  std::string header;
  uint8_t flags = 0;
  if (pts && dts) {
    flags = 0xC0;
    header = stamp(0x3, *pts) + stamp(0x1, *dts);
  } else if (pts) {
    flags = 0x80;
    header = stamp(0x2, *pts);
  }
  header.append(size_t(header_extra), '\xFF');
  std::string body;
  body += char(0x81);  // '10', not scrambled, original
  body += char(flags);
  // One byte holds this length, so stamps and header_extra together must not exceed 255.
  body += char(header.size());
  return packet(id, body + header + payload);
}

std::string pes1(uint8_t id, const std::string& payload, std::optional<uint64_t> pts, std::optional<uint64_t> dts,
                 int stuffing, bool std_field) {
  std::string body(size_t(stuffing), '\xFF');
  if (std_field) body += std::string("\x60\x2E", 2);  // '01' scale 1, size 46 KB
  if (pts && dts)
    body += stamp(0x3, *pts) + stamp(0x1, *dts);
  else if (pts)
    body += stamp(0x2, *pts);
  else
    body += char(0x0F);
  return packet(id, body + payload);
}

std::string end_code() { return std::string("\x00\x00\x01\xB9", 4); }

std::string interleave(const std::string& video, const std::string& audio, bool mpeg2, size_t chunk) {
  std::string s;
  size_t v = 0, a = 0;
  uint64_t scr = 0, pts = 9000;
  int packets = 0;
  while (v < video.size() || a < audio.size()) {
    if (packets % 4 == 0) {
      s += mpeg2 ? pack2(scr, 2520) : pack1(scr, 2520);
      if (packets == 0) s += system_header();
      scr += 1800;
    }
    // Even turns take video and odd ones audio until one runs out, then the other fills the rest:
    // three video pieces and one audio piece go out as V A V V.
    const bool take_video = v < video.size() && (a >= audio.size() || packets % 2 == 0);
    const std::string& src = take_video ? video : audio;
    size_t& at = take_video ? v : a;
    // substr shortens the last piece; chunk must be above zero, or the offset would stand still
    // and the loop never end.
    const std::string piece = src.substr(at, chunk);
    at += piece.size();
    const uint8_t id = take_video ? 0xE0 : 0xC0;
    s += mpeg2 ? pes2(id, piece, pts) : pes1(id, piece, pts, {}, 0, true);
    pts += 1501;
    ++packets;
  }
  return s + end_code();
}

}  // namespace ps
