// Writes the fuzz targets' inputs made by the test builders: `fuzz_seeds seeds DIR` writes a
// seed corpus per target into DIR/<target>/ (valid files of each format and a few broken ones);
// `fuzz_seeds regression DIR` writes the inputs of the faults mended so far, which are kept in
// fuzz/corpus/ and replayed by the test run.
#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "afs_builder.h"
#include "elf_builder.h"
#include "iso_builder.h"
#include "chunk_builder.h"
#include "pak_builder.h"

namespace {

std::string g_root;

void put(const std::string& target, const std::string& name, const std::string& bytes) {
  const std::string dir = g_root + "/" + target;
  mkdir(g_root.c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  const std::string path = dir + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
    fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// The body of an image chunk: the struct {width, height, depth, stored stride} and `data` bytes.
std::string image_body(int32_t w, int32_t h, int32_t depth, int32_t stride, size_t data, uint32_t struct_length = 16) {
  ChunkBuilder b;
  b.header(1, struct_length).u32(uint32_t(w)).u32(uint32_t(h)).u32(uint32_t(depth)).u32(uint32_t(stride));
  std::vector<uint8_t> payload(data);
  for (size_t i = 0; i < data; ++i) payload[i] = uint8_t(i * 7);
  b.bytes(payload);
  const std::vector<uint8_t> v = b.build();
  return std::string(v.begin(), v.end());
}

std::string dtoa_input(uint64_t value, int8_t mode, int32_t ndigits) {
  std::string s(13, '\0');
  std::memcpy(&s[0], &value, 8);
  s[8] = static_cast<char>(mode);
  std::memcpy(&s[9], &ndigits, 4);
  return s;
}
uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }

// The ISO 9660 image whose folders form a DAG: each of 16 levels holds `links` records that all
// point at the next level's folder.
std::string dag_image(int links) {
  IsoBuilder b;
  std::string level;
  for (int i = 0; i < 16; ++i) {
    const std::string next = level.empty() ? "L" : level + "/L";
    b.folder(next);
    for (int k = 1; k < links; ++k) b.folder_alias(level, "M" + std::to_string(k), next);
    level = next;
  }
  return b.file(level + "/F.BIN", "deep").build();
}

// The exact decimal text of m × 2^e2.
std::string exact_text(uint64_t m, int e2) {
  std::string digits = std::to_string(m);
  for (int i = 0; i < -e2; ++i) {  // digits × 5
    int carry = 0;
    for (size_t j = digits.size(); j-- > 0;) {
      const int v = (digits[j] - '0') * 5 + carry;
      digits[j] = static_cast<char>('0' + v % 10);
      carry = v / 10;
    }
    if (carry) digits.insert(digits.begin(), static_cast<char>('0' + carry));
  }
  return digits + "e" + std::to_string(e2);
}

void seeds() {
  // Executables.
  ElfBuilder elf;
  elf.entry(0x100008);
  elf.segment(0x100000, std::vector<uint8_t>(64, 0x11), 0x2000);
  elf.section(0x100000, 0x40, ElfBuilder::kShfAlloc | ElfBuilder::kShfExecInstr, ".text");
  auto as_string = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
  put("elf_loader", "valid", as_string(elf.build()));
  ElfBuilder outside;
  outside.entry(0x100000);
  outside.segment(0x1FFF000, std::vector<uint8_t>(16, 1), 0x2000);
  put("elf_loader", "outside-ram", as_string(outside.build()));
  ElfBuilder big;
  big.entry(0x100000);
  big.segment(0x100000, std::vector<uint8_t>(32, 2), 16);
  put("elf_loader", "file-larger-than-memory", as_string(big.build()));
  put("elf_loader", "truncated", as_string(ElfBuilder(elf).truncate(60).build()));

  // ISO 9660 images and whole discs.
  IsoBuilder tree;
  tree.file("A.BIN", "a").file("DIR/SUB/B.BIN", std::string(3000, 'b')).folder("EMPTY");
  put("iso9660", "tree", tree.build());
  put("iso9660", "names", IsoBuilder().file("low.bin", "x").lower_case_names().version_suffix().trailing_dot().build());
  put("iso9660", "gap-and-short", IsoBuilder().file("A.BIN", "a").file("B.BIN", "b").zero_length_gap("", 3).short_record("", 4).build());
  IsoBuilder root, data, bgm, btl;
  data.file("FIELD/A.BIN", "field");
  bgm.file("TRACK01.ADX", "adx");
  btl.file("B01/ENEMY.BIN", "enemy");
  put("iso9660", "game-disc", build_game_disc(root, data, bgm, btl));

  // CVM archives (DATA.CVM of a disc).
  put("cvm", "valid", build_cvm(IsoBuilder().file("FIELD/A.BIN", "field").file("SOUND/V.AFS", "afs").build()));
  put("cvm", "bad-magic", build_cvm(IsoBuilder().file("A.BIN", "a").build(), "CVMX"));
  put("cvm", "truncated", build_cvm(IsoBuilder().file("A.BIN", "a").build()).substr(0, 6144 + 17 * 2048));

  // Pak archives.
  PakBuilder pak;
  pak.member("a.bin", "abc").member("fade/if_lr_0a.anm", std::string(100, 'f')).member("b.bin", std::string(64, 'b'));
  put("pak", "valid", pak.build());
  put("pak", "end-header", PakBuilder(pak).end_header().build());
  put("pak", "unpadded", PakBuilder(pak).unpadded_end().build());
  put("pak", "truncated", PakBuilder(pak).truncate(pak.header_offset(2) + 100).build());
  put("pak", "big-size", PakBuilder(pak).recorded_size(1, 1u << 20).build());

  // Settings files.
  put("settings", "sections", "[game]\niso = /games/disc.iso ; note\n[video]\nwidth = 1280\nfullscreen = on\n");
  put("settings", "comments", "# c\n; c\n[audio]\nvolume = 70 # loud\nkey = a#b\n[mods]\nenabled = a, qzpc.sunvel ,b\n");
  put("settings", "odd", "[ Weird ]\n = novalue\nnoequals\n[unclosed\nvalue = \"quoted # kept\"\n[sunvel]\nhca_key = 0x1234\n");

  // scanf: format, NUL, text.
  put("scanf", "integers", std::string("%d %i %x %o %u%n", 17) + std::string("\0-12 0x1f 1f 17 4000000000", 27));
  put("scanf", "strings", std::string("%3s %[a-c] %c%*d %5[^,],", 24) + std::string("\0abcdef abcx y12 hello,", 24));
  put("scanf", "floats", std::string("%f %lf %e %g", 12) + std::string("\0 1.5 -2.5e-3 1e400 .5", 23));

  // strtod texts.
  for (const char* t : {"  -1.5e3x", "1e", "0.1", "9007199254740993", "1.7976931348623157e308", "2.2250738585072014e-308",
                        "123456789012345678901234567890e-40", "1e-400", ".5", "0x10"})
    put("strtod", std::string("t") + std::to_string(std::hash<std::string>{}(t) % 100000), t);

  // dtoa inputs in every mode.
  const double values[] = {0.1, 1.0 / 3, 2.5, 1e22, 5e-300, 123.456, -0.0, 1e300, 48258254498302.0};
  int n = 0;
  for (double v : values)
    for (int8_t mode : {0, 2, 3, 4, 5, 8})
      put("dtoa", "d" + std::to_string(n++), dtoa_input(bits(v), mode, mode == 0 ? 0 : 6));
  put("dtoa", "inf", dtoa_input(0x7FF0000000000000ull, 2, 6));
  put("dtoa", "nan", dtoa_input(0x7FF8000000000000ull, 3, 2));

  // AFS partitions.
  put("afs", "valid", AfsBuilder().member("first").member(std::string(5000, 'x')).build());
  put("afs", "huge-count", AfsBuilder().member("a").claimed_count(0x7FFFFFFF).build());
  put("afs", "size-beyond", AfsBuilder().member("a").claimed_size(0, 1u << 30).build());

  // Image chunk bodies: each depth, a wider stored stride, two images in a row.
  put("sg_image", "depth32", image_body(3, 2, 32, 12, 24));
  put("sg_image", "depth8", image_body(3, 2, 8, 4, 8 + 1024));
  put("sg_image", "depth4", image_body(5, 1, 4, 8, 8 + 64));
  put("sg_image", "wider-stride", image_body(2, 2, 32, 12, 24));
  put("sg_image", "two", image_body(1, 1, 32, 4, 4) + image_body(1, 1, 8, 4, 4 + 1024));
}

void regression() {
  // The folder DAG (K = 3 took minutes, K = 40 never ended) and a folder pointing at the root.
  put("iso9660", "dag-3-links", dag_image(3));
  put("iso9660", "folder-loop", IsoBuilder().file("D/A.BIN", "a").folder_alias("D", "UP", "").build());
  // dtoa: negative powers of five (modes 5 and 9), powers of two in modes 8 and 4, the small
  // integer that ended in a zero.
  put("dtoa", "mode5-1e-5", dtoa_input(bits(1e-5), 5, 0));
  put("dtoa", "mode9-0.04", dtoa_input(bits(0.04), 9, 0));
  put("dtoa", "mode8-2p-975", dtoa_input(0x0300000000000000ull, 8, 4));
  put("dtoa", "mode8-2p993", dtoa_input(0xFE00000000000000ull, 8, 6));
  put("dtoa", "mode7-small-integer", dtoa_input(bits(48258254498302.0), 7, -1));
  // strtod below the subnormal unit, and the text 2.5 units above its first approximation.
  put("strtod", "19e-300", "19e-300");
  put("strtod", "2.5e-300", "2.5e-300");
  put("strtod", "4e-308", "4e-308");
  put("strtod", "1e-306-long", "0.000000000000000000000000001e-279");
  put("strtod", "27-digits-e-324", "465599391345678994335592326e-324");
  const uint64_t first = 0x01E972C5B787A0F8ull;
  put("strtod", "vanished-adjustment", exact_text(2 * ((first & ((1ull << 52) - 1)) | (1ull << 52)) + 5,
                                                  static_cast<int>(first >> 52) - 1076));
  // scanf widths of ten or more digits.
  put("scanf", "width-10-digits", std::string("%9999999999d\0" "12345", 18));
  put("scanf", "width-wraps", std::string("%4294967297c\0" "abc", 16));
  // Image chunks whose struct was trusted: a palette read through a null palette (depth 5), a
  // stride x height that overflows, a width whose stride overflows, a negative stride.
  put("sg_image", "depth5-null-palette", image_body(2, 2, 5, 4, 8 + 128));
  put("sg_image", "stride-height-overflow", image_body(4, 0x10000, 32, 0x10000, 64));
  put("sg_image", "width-overflow", image_body(0x40000000, 1, 32, 16, 64));
  put("sg_image", "negative-stride", image_body(2, 2, 32, -8, 64));
  // A pak member whose size jumps over the trailing empty header, with another header behind.
  put("pak", "size-over-end-header",
      PakBuilder().member("a.bin", std::string(64, 'a')).end_header().recorded_size(0, 64 + 256).build() +
          PakBuilder().member("ghost.bin", "boo").build());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "seeds") != 0 && std::strcmp(argv[1], "regression") != 0)) {
    fprintf(stderr, "usage: fuzz_seeds seeds|regression DIR\n");
    return 2;
  }
  g_root = argv[2];
  if (std::strcmp(argv[1], "seeds") == 0) seeds();
  else regression();
  return 0;
}
