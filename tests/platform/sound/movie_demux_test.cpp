// The program-stream demultiplexer over streams written by the tests' own writer: what it
// delivers, the stamps of both header forms, resynchronisation, cut files and hostile headers.
#include "platform/sound/movie_demux.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie_vfs.h"
#include "program_stream_builder.h"

namespace {

// Runs the demultiplexer over small program streams built in memory and compares what comes out. A
// test joins packs and packets into a byte string. The fixture writes it as T.SFD, pulls packets
// until the demultiplexer reports the end, and copies each into one of these records, so results
// stay usable after the demultiplexer is closed. Tests that must look at its state between two
// packets open and drive it themselves.
struct Got {
  uint32_t id;
  std::string payload;
  uint32_t has_pts, has_dts;
  uint64_t pts, dts, scr;
  int64_t offset;
};

class Demux : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works on a folder that was
  // not set up.
  void SetUp() override { ASSERT_TRUE(files_.ok()); }
  // Every packet the demultiplexer delivers for `bytes`.
  std::vector<Got> all(const std::string& bytes, int32_t* kind = nullptr) {
    sfd_demux* d = sfd_demux_open(files_.write("T.SFD", bytes).c_str());
    EXPECT_NE(d, nullptr);
    std::vector<Got> out;
    // ASSERT macros cannot be used in a function that returns a value, so a failed open is
    // recorded above and left by hand.
    if (!d) return out;
    sfd_packet p{};
    while (sfd_demux_next(d, &p) == 1)
      out.push_back({p.stream_id, std::string(reinterpret_cast<const char*>(p.data), size_t(p.length)), p.has_pts,
                     p.has_dts, p.pts, p.dts, p.scr, p.file_offset});
    EXPECT_EQ(sfd_demux_next(d, &p), 0);  // stays at the end
    // Read after the last packet and before the close, so it tells the form of the last pack
    // header in the stream.
    if (kind) *kind = sfd_demux_is_mpeg2(d);
    // Reaching the end is no failure, not even in a file cut inside a packet, since those tests
    // come through here too.
    EXPECT_EQ(sfd_demux_failed(d), 0);
    sfd_demux_close(d);
    return out;
  }
  MovieFiles files_;
};

TEST_F(Demux, OpenFailsForAMissingFileAndCloseTakesNull) {
  EXPECT_EQ(sfd_demux_open("NOSUCH.SFD"), nullptr);
  EXPECT_EQ(sfd_demux_open(nullptr), nullptr);
  sfd_demux_close(nullptr);
}

TEST_F(Demux, SkipsGarbageAndDeliversOnlyPesStreams) {
  // The length is given because the bytes contain zeros. The last two zeros run into the pack's
  // own start code, so the search has to find 00 00 01 behind extra zeros.
  const std::string garbage("\x12\x00\x00\x02\x00\x00\x01\x05\xFF\x00\x00", 11);  // 00 00 01 05: no start code
  const std::string s = garbage + ps::pack2(1000, 2520) + ps::system_header() + ps::packet(0xBC, "map") +
                        ps::pes2(0xBD, "private1") + ps::packet(0xBE, std::string(20, '\xFF')) +
                        ps::packet(0xBF, "private2") + ps::pes2(0xE0, "video", 3003) + ps::pes2(0xC0, "audio") +
                        ps::end_code() + ps::pes2(0xE0, "after the end");
  const auto got = all(s);
  // Only 0xBD, 0xE0 and 0xC0 arrive: the map, padding and private 2 packets are passed over, and
  // the end code stops delivery before the last video packet.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].id, 0xBDu);
  EXPECT_EQ(got[0].payload, "private1");
  // The offset is that of the packet's start code, not of its payload: 11 bytes of garbage, 14 of
  // pack header, the system header, then 9 for the map packet (6 of header, 3 of body).
  EXPECT_EQ(got[0].offset, int64_t(garbage.size() + 14 + ps::system_header().size() + 9));
  EXPECT_EQ(got[1].id, 0xE0u);
  EXPECT_EQ(got[1].payload, "video");
  EXPECT_EQ(got[1].has_pts, 1u);
  EXPECT_EQ(got[1].pts, 3003u);
  // A packet carries the clock reference of the last pack header before it.
  EXPECT_EQ(got[1].scr, 1000u);
  EXPECT_EQ(got[2].payload, "audio");
  EXPECT_EQ(got[2].has_pts, 0u);
}

TEST_F(Demux, PackHeadersOfBothFormsSetKindScrAndMuxRate) {
  // Bit 32 is set, so a reader that keeps only 32 bits would return 0x12345677.
  const uint64_t big = (uint64_t(1) << 32) | 0x12345677u;  // 33 bits
  sfd_demux* d = sfd_demux_open(
      files_.write("T.SFD", ps::pack1(big, 0x2ABCD) + ps::pes1(0xE0, "a") + ps::pack2(big - 5, 0x3F00FF, 3) +
                                ps::pes2(0xE0, "bbb") + ps::pack1(77, 9) + ps::pes1(0xE0, "c"))
          .c_str());
  ASSERT_NE(d, nullptr);
  // No pack header has been read yet, so the form is still unknown.
  EXPECT_EQ(sfd_demux_is_mpeg2(d), -1);
  sfd_packet p{};
  ASSERT_EQ(sfd_demux_next(d, &p), 1);
  EXPECT_EQ(sfd_demux_is_mpeg2(d), 0);
  EXPECT_EQ(p.scr, big);
  EXPECT_EQ(sfd_demux_mux_rate(d), 0x2ABCDu);
  ASSERT_EQ(sfd_demux_next(d, &p), 1);
  EXPECT_EQ(sfd_demux_is_mpeg2(d), 1);
  EXPECT_EQ(p.scr, big - 5);
  EXPECT_EQ(sfd_demux_mux_rate(d), 0x3F00FFu);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data), size_t(p.length)), "bbb");  // stuffing passed
  ASSERT_EQ(sfd_demux_next(d, &p), 1);
  EXPECT_EQ(sfd_demux_is_mpeg2(d), 0);  // the latest pack's form
  EXPECT_EQ(p.scr, 77u);
  EXPECT_EQ(sfd_demux_next(d, &p), 0);
  sfd_demux_close(d);
}

TEST_F(Demux, Mpeg1HeaderForms) {
  struct Case {
    const char* what;
    std::string packet;
    // A stamp that is absent is expected to read 0 as well as to have its flag clear.
    uint32_t has_pts, has_dts;
    uint64_t pts, dts;
    std::string payload;
  } cases[] = {
      {"stuffing, STD field, PTS only", ps::pes1(0xC0, "pay", 0x1ABCDEF01ull, {}, 5, true), 1, 0, 0x1ABCDEF01ull, 0, "pay"},
      {"PTS and DTS", ps::pes1(0xE0, "pd", 900, 600), 1, 1, 900, 600, "pd"},
      {"no stamps (0x0F)", ps::pes1(0xE0, "plain", {}, {}, 2), 0, 0, 0, 0, "plain"},
      {"empty packet", ps::packet(0xE0, ""), 0, 0, 0, 0, ""},
      {"stuffing only", ps::packet(0xE0, std::string(4, '\xFF')), 0, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    const auto got = all(ps::pack1(0, 1) + c.packet);
    // A packet with nothing left after its header still counts: it is delivered with length 0, not
    // dropped.
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_EQ(got[0].has_pts, c.has_pts) << c.what;
    EXPECT_EQ(got[0].has_dts, c.has_dts) << c.what;
    EXPECT_EQ(got[0].pts, c.pts) << c.what;
    EXPECT_EQ(got[0].dts, c.dts) << c.what;
    EXPECT_EQ(got[0].payload, c.payload) << c.what;
  }
}

TEST_F(Demux, Mpeg2HeaderForms) {
  // Flags announce a PTS (0x80) but the header data is only 4 bytes long: no stamp is read.
  const std::string short_header = ps::packet(0xE0, std::string("\x81\x80\x04", 3) + ps::stamp(2, 5).substr(0, 4) + "xyz");
  struct Case {
    const char* what;
    std::string packet;
    // 1 when the packet passes the length rule, otherwise 0. With H the header length and L the
    // packet length, "xyz" behind 4 header bytes has L = 3 + 4 + 3 = 10, and 13 <= 13 passes; a
    // 1-byte payload has H = 0 and L = 4, and 9 <= 7 fails.
    size_t delivered;
    uint32_t has_pts, has_dts;
    std::string payload;
  } cases[] = {
      {"PTS with header length 4", short_header, 1, 0, 0, "xyz"},
      {"PTS and DTS", ps::pes2(0xE0, "pd!", 9000, 6000), 1, 1, 1, "pd!"},
      {"header stuffing", ps::pes2(0xE0, "st!", 9000, {}, 6), 1, 1, 0, "st!"},
      {"header length beyond the packet", ps::packet(0xE0, std::string("\x81\x00\x20", 3) + "abc"), 0, 0, 0, ""},
      {"shorter than its three flag bytes", ps::packet(0xE0, std::string("\x81\x00", 2)), 0, 0, 0, ""},
      // The format's rule H + 9 <= L + 3 needs a payload of at least 3 bytes behind the header:
      // PES packets with 1 or 2 payload bytes are dropped as it says; 3 bytes are delivered.
      {"1-byte payload", ps::pes2(0xE0, "a"), 0, 0, 0, ""},
      {"2-byte payload", ps::pes2(0xE0, "ab"), 0, 0, 0, ""},
      {"3-byte payload", ps::pes2(0xE0, "abc"), 1, 0, 0, "abc"},
      // An empty packet followed by a stray byte that looks like an MPEG-2 flag byte: the stray
      // byte is not the packet's, so the packet is delivered empty.
      {"empty packet before a stray 0x81", ps::packet(0xE0, "") + "\x81", 1, 0, 0, ""},
  };
  for (const auto& c : cases) {
    // The audio packet behind each case shows that a dropped packet or a stray byte does not cost
    // the packet after it. Its 4 bytes satisfy the length rule themselves.
    const auto got = all(ps::pack2(0, 1) + c.packet + ps::pes2(0xC0, "next"));
    ASSERT_EQ(got.size(), c.delivered + 1) << c.what;
    EXPECT_EQ(got.back().payload, "next") << c.what;
    if (!c.delivered) continue;
    EXPECT_EQ(got[0].has_pts, c.has_pts) << c.what;
    EXPECT_EQ(got[0].has_dts, c.has_dts) << c.what;
    // Only the case with both stamps sets has_dts, so its two values can stand here as constants.
    if (c.has_dts) {
      EXPECT_EQ(got[0].pts, 9000u);
      EXPECT_EQ(got[0].dts, 6000u);
    }
    EXPECT_EQ(got[0].payload, c.payload) << c.what;
  }
}

TEST_F(Demux, StampsCutByThePacketEndDropOnlyThatPacket) {
  // MPEG-1 markers that announce stamps the packet has no room for, at the file's very end too.
  for (const std::string& cut : {std::string("\x21\x00", 2), std::string("\x31\x00\x01\x00\x01\x31\x00", 7)}) {
    const auto got = all(ps::pack1(0, 1) + ps::pes1(0xE0, "ok") + ps::packet(0xE0, cut));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, "ok");
  }
}

TEST_F(Demux, AFileCutInsideAPacketYieldsEveryCompletePacket) {
  const std::string whole = ps::pack2(0, 1) + ps::pes2(0xE0, "one") + ps::pes2(0xC0, "two!") + ps::pes2(0xE0, "three");
  // The last packet is 14 bytes long: 6 of start code and length, 3 of flags, 5 of payload. The
  // cuts leave 13 bytes (payload short), 8 (flags short) and 5 (length field short).
  for (size_t cut : {whole.size() - 1, whole.size() - 6, whole.size() - 9}) {
    const auto got = all(whole.substr(0, cut));
    ASSERT_EQ(got.size(), 2u) << cut;
    EXPECT_EQ(got[1].payload, "two!");
  }
  // A pack header cut short ends the stream as well.
  EXPECT_EQ(all(ps::pes2(0xE0, "one") + ps::pack2(0, 1).substr(0, 10)).size(), 1u);
}

TEST_F(Demux, StuffedPackHeaderAcrossTheFillBoundaryIsReadThrough) {
  // The first read takes 256 KB; padding packets fill it up to 16 bytes before its end, where a
  // pack header with 7 stuffing bytes (21 bytes) begins.
  std::string s;
  const size_t target = size_t(kSfdDemuxReadChunk) - 16;
  while (s.size() < target) {
    const size_t left = target - s.size();
    // A full-size packet is taken only if at least 6 bytes remain for another packet's header. For
    // 262,128 bytes, three packets of 65,541 leave 65,505, which one with a body of 65,499 fills
    // exactly.
    const size_t body = left >= 65535 + 6 + 6 ? 65535 : left - 6;
    s += ps::packet(0xBE, std::string(body, '\xFF'));
  }
  ASSERT_EQ(s.size(), target);
  s += ps::pack2(4242, 100, 7) + ps::pes2(0xE0, "after the edge", 1234) + std::string(100000, '\0');
  // A value the demultiplexer is not expected to return, so a kind that was never stored shows up.
  int32_t kind = -2;
  const auto got = all(s, &kind);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, "after the edge");
  EXPECT_EQ(got[0].scr, 4242u);
  // The first 16 bytes of the pack header lie in the first read and the other 5 in the next, so
  // the packet starts 5 bytes past the boundary.
  EXPECT_EQ(got[0].offset, int64_t(target + 21));
  EXPECT_EQ(kind, 1);
}

TEST_F(Demux, LargestPacketsAcrossManyWindowsKeepTheirOffsets) {
  std::string s = ps::pack2(0, 1);
  std::vector<int64_t> offsets;
  for (int i = 0; i < 12; ++i) {
    offsets.push_back(int64_t(s.size()));
    // The largest body the 16-bit length field allows, less the three flag bytes. Twelve such
    // packets exceed three reads of 256 KB, and a letter of its own for each shows bytes taken
    // from the wrong place.
    std::string payload(65535 - 3, char('a' + i));
    s += ps::pes2(0xE0, payload);
  }
  const auto got = all(s);
  ASSERT_EQ(got.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(got[size_t(i)].offset, offsets[size_t(i)]);
    EXPECT_EQ(got[size_t(i)].payload, std::string(65535 - 3, char('a' + i)));
  }
}

TEST_F(Demux, InterleavedStreamsComeBackWhole) {
  std::string video, audio;
  for (int i = 0; i < 20000; ++i) video += char(i * 7);
  for (int i = 0; i < 7000; ++i) audio += char(i * 13 + 1);
  for (bool mpeg2 : {false, true}) {
    int32_t kind = -2;
    std::string v, a;
    // Whatever is not video is added to the audio, so a packet of an unexpected stream would spoil
    // the comparison.
    for (const auto& g : all(ps::interleave(video, audio, mpeg2), &kind)) (g.id == 0xE0 ? v : a) += g.payload;
    EXPECT_EQ(v, video);
    EXPECT_EQ(a, audio);
    EXPECT_EQ(kind, mpeg2 ? 1 : 0);
  }
}

TEST_F(Demux, StampsKeepAll33Bits) {
  const uint64_t stamps[] = {0, 1, 0x1FFFFFFFFull, 0x100000000ull, 8100000, 0x155555555ull};
  std::string s = ps::pack2(0, 1);
  // The XOR flips every second bit of the low 32, so the two stamps always differ and a swap is
  // noticed: 0x155555555 is paired with 0x1FFFFFFFF.
  for (uint64_t ts : stamps) s += ps::pes2(0xE0, "abc", ts, ts ^ 0xAAAAAAAAull);
  const auto got = all(s);
  ASSERT_EQ(got.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(got[i].pts, stamps[i]);
    EXPECT_EQ(got[i].dts, stamps[i] ^ 0xAAAAAAAAull);
  }
}

}  // namespace
