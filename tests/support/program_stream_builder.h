// A small MPEG program-stream writer (ISO/IEC 11172-1 and 13818-1 packs and PES packets), written
// for the tests independently of the program's demultiplexer: packs of both forms, PES headers of
// both forms with their stamps, stuffing and STD fields, system headers, and interleaving of a
// video and an audio elementary stream into 0xE0 and 0xC0 packets.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace ps {

// The 5-byte time-stamp field with the given 4-bit prefix (0x2 PTS only, 0x3 PTS of a pair, 0x1
// DTS of a pair).
std::string stamp(uint8_t prefix, uint64_t ts);
// An MPEG-2 pack header (14 bytes plus `stuffing` 0xFF bytes, at most 7).
std::string pack2(uint64_t scr, uint32_t mux_rate, int stuffing = 0);
// An MPEG-1 pack header (12 bytes).
std::string pack1(uint64_t scr, uint32_t mux_rate);
// A system header (0xBB) with one stream entry.
std::string system_header();
// A packet of any stream id with the given body (everything after the length field).
std::string packet(uint8_t id, const std::string& body);
// An MPEG-2 PES packet: flags from the stamps present, `header_extra` stuffing in the header.
std::string pes2(uint8_t id, const std::string& payload, std::optional<uint64_t> pts = {},
                 std::optional<uint64_t> dts = {}, int header_extra = 0);
// An MPEG-1 PES packet: `stuffing` 0xFF bytes, an optional STD buffer field, then the stamps or
// the 0x0F marker.
std::string pes1(uint8_t id, const std::string& payload, std::optional<uint64_t> pts = {},
                 std::optional<uint64_t> dts = {}, int stuffing = 0, bool std_field = false);
std::string end_code();

// A whole program stream: packs every few packets, video cut into 0xE0 packets of at most
// `chunk` bytes and audio into 0xC0 packets, alternating; a PTS on each packet's first payload.
std::string interleave(const std::string& video, const std::string& audio, bool mpeg2, size_t chunk = 2048);

}  // namespace ps
