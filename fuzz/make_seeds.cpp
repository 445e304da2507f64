// Writes the fuzz targets' inputs made by the test builders: `fuzz_seeds seeds DIR` writes a
// seed corpus per target into DIR/<target>/ (valid files of each format and a few broken ones);
// `fuzz_seeds regression DIR` writes the inputs of the faults mended so far, which are kept in
// fuzz/corpus/ and replayed by the test run.
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "adx_builder.h"
#include "afs_builder.h"
#include "anm_builder.h"
#include "epl_builder.h"
#include "afpack_builder.h"
#include "anm_scenario.h"
#include "chunk_builder.h"
#include "clump_builder.h"
#include "comu_table_builder.h"
#include "ritual_phase_builder.h"
#include "rmd_builder.h"
#include "elf_builder.h"
#include "font_builder.h"
#include "bmd_builder.h"
#include "Calendar/clnd_rurez.h"
#include "scr_command_rows.h"
#include "scr_battle_ai_rows.h"
#include "command_rows.h"
#include "geometry_builder.h"
#include "gs_swizzle.h"
#include "iso_builder.h"
#include "battle_table_builder.h"
#include "item_table_builder.h"
#include "fbn_builder.h"
#include "field_builders.h"
#include "field_table_builder.h"
#include "pak_builder.h"
#include "param_table_builder.h"
#include "pm_scene_builder.h"
#include "save_builder.h"
#include "save_image_builder.h"
#include "program_stream_builder.h"
#include "roll_file_builder.h"
#include "script_builder.h"
#include "flash_console.h"
#include "sdr_builder.h"
#include "sgt2d_stream_builder.h"
#include "spr_builder.h"
#include "tmx_builder.h"
#include "../tests/Main/Battle/Panel/panel_fixture.h"
#include "world_builder.h"
#include "wind_console.h"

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

// The card textures' common image archive: {word, count, half}, ten {offset, word}, ten images
// (the last offset replaced when `last_offset` is not 0).
std::string card_tmx() { return TmxBuilder(0, 4, 2).pixels(std::string(32, '\x40')).build(); }
std::string card_common_archive(int16_t count, uint32_t last_offset) {
  const std::string tmx = card_tmx();
  std::string a(8 + 8 * 10, '\0');
  std::memcpy(&a[4], &count, 2);
  for (uint32_t i = 0; i < 10; ++i) {
    const uint32_t at = i == 9 && last_offset ? last_offset : static_cast<uint32_t>(88 + tmx.size() * i);
    std::memcpy(&a[8 + 8 * i], &at, 4);
  }
  for (int i = 0; i < 10; ++i) a += tmx;
  return a;
}
// The evolution scene's archive: ground, the card textures' common images, four effect files.
std::string birth_archive(const std::string& card) {
  PakBuilder p;
  p.member("ground.tmx", card_tmx()).member("gc_basic.bin", card);
  for (int n = 0; n < 4; ++n) p.member("eff" + std::to_string(n) + ".epl", std::string(64 + 16 * n, char('a' + n)));
  return p.build();
}

// TMX files feed both the decoder and the read callback.
void put_tmx(const std::string& name, const std::string& bytes) {
  put("tmx", name, bytes);
  put("tmx_read", name, bytes);
  put("qztmx", name, bytes);
}

// A settings writer input: the batch (byte 0 its size less one; per item 1 for a raw key, the
// key's length, the key, the value's length in two bytes, the value), then the file.
std::string settings_write(std::initializer_list<std::pair<std::string, std::string>> items, const std::string& file) {
  std::string b(1, static_cast<char>(items.size() - 1));
  for (const auto& [key, value] : items) {
    b += '\x01';
    b += static_cast<char>(key.size());
    b += key;
    b += static_cast<char>(value.size() & 0xFF);
    b += static_cast<char>(value.size() >> 8);
    b += value;
  }
  return b + file;
}
// A settings file section with `n` keys k0 = 0 ...
std::string settings_keys(int n) {
  std::string f = "[s]\n";
  for (int i = 0; i < n; ++i) f += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  return f;
}

// An animation's content as the 2D animation target reads it.
std::string anm_string(const AnmAnimation& a) {
  const std::vector<uint8_t> v = a.build();
  return std::string(v.begin(), v.end());
}
// A valid two-cue animation over objects 0 to 3, with `change` applied to it.
template <class F>
std::string anm_with(F change) {
  AnmAnimation a;
  a.cue(0).show(0, 1, 3).mult(1, {0.5f, 0.5f, 1, 1});
  a.cue(1).transform(2, {1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 0});
  change(a);
  return anm_string(a);
}

// A save's files as the fuzz targets' file list: {name length, name, 2-byte length, data}.
std::string file_list(const save_builder::Save& save) {
  std::string out;
  for (const save_builder::File& f : save.files) {
    const size_t n = f.data.size() < 0xFFFF ? f.data.size() : 0xFFFF;
    out += static_cast<char>(f.name.size());
    out += f.name;
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>(n >> 8);
    out += f.data.substr(0, n);
  }
  return out;
}

// A native data extension: byte 0 picks geometry or sector and the mesh count; then the struct
// chunk {platform, per mesh: length, flag, packet words}. `n` overrides the first length word.
std::string native_packets(bool sector, uint32_t meshes, const std::vector<std::vector<uint32_t>>& packets,
                           int64_t n = -1, ChunkBuilder::Knobs chunk = {}) {
  ChunkBuilder b;
  b.begin(1, chunk).u32(4);
  for (size_t i = 0; i < packets.size(); ++i) {
    b.u32(i == 0 && n >= 0 ? uint32_t(n) : uint32_t(4 * packets[i].size())).u32(1);
    for (uint32_t w : packets[i]) b.u32(w);
  }
  const std::vector<uint8_t> v = b.end().build();
  return std::string(1, char((meshes << 1) | (sector ? 1 : 0))) + std::string(v.begin(), v.end());
}

// Seeds of the interpreter, the chunk-info readers, the save import and its sources, the
// journal, the path rules and the import command line.
void interpreter_and_import_seeds() {
  auto as_string = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
  // Commands 0..4 of the harness: int, float and string arguments, a one-frame wait, a label.
  ScriptBuilder commands;
  commands.locals(1, 1).proc("main").push_short(5).comm(0).push_float(1.5f).comm(1).push_str("text").comm(2);
  commands.comm(3).push_short(0).comm(4).op(bf::PushREG).pop_global_int(1).call("sub").end();
  commands.proc("sub").label("top").push_short(1).op(bf::PopLIX, 0).op(bf::PushLIX, 0).comm(3).if_zero_goto("top").end();
  put("script_trace", "commands", std::string(1, '\0') + as_string(commands.build()));
  put("script_trace", "second-procedure", std::string(1, '\1') + as_string(commands.build()));
  ScriptBuilder waits;
  waits.proc("main").label("again").comm(3).go_to("again");
  put("script_trace", "waits-every-frame", std::string(1, '\0') + as_string(waits.build()));
  // The roads' comparison over the same scripts (its commands 0..4 are the same), and one whose
  // command 5 moves the program counter to a label.
  put("script_roads", "commands", std::string(1, '\0') + as_string(commands.build()));
  put("script_roads", "second-procedure", std::string(1, '\1') + as_string(commands.build()));
  put("script_roads", "waits-every-frame", std::string(1, '\0') + as_string(waits.build()));
  ScriptBuilder moves;
  moves.locals(1, 0).proc("main").push_short(0).comm(5).push_short(9).comm(0).label("there").push_short(2);
  moves.push_float(0.5f).op(bf::Add).op(bf::PopLIX, 0).op(bf::PushLIX, 0).comm(3).call("sub").end();
  moves.proc("sub").push_short(1).op(bf::Not).if_zero_goto("there").end();
  put("script_roads", "command-moves-the-program-counter", std::string(1, '\0') + as_string(moves.build()));
  // The program's commands, 16 to a script, each given three integer arguments.
  const auto sixteen_to_a_script = [&](const char* target, const std::vector<uint32_t>& rows) {
    for (size_t first = 0; first < rows.size(); first += 16) {
      ScriptBuilder calls;
      calls.proc("main");
      for (size_t i = first; i < first + 16 && i < rows.size(); ++i)
        calls.push_short(1).push_short(2).push_short(3).comm(int16_t((rows[i] - 0x7B92B0) / 8));
      calls.end();
      put(target, "commands-" + std::to_string(first), std::string(1, '\0') + as_string(calls.build()));
    }
  };
  sixteen_to_a_script("scr_commands", std::vector<uint32_t>(std::begin(kScrCommandRows), std::end(kScrCommandRows)));
  // The battle AI's commands, outside a battle, in the same way (the rows the common target binds
  // too are left to it), and every command with a body.
  {
    std::vector<uint32_t> rows;
    for (uint32_t r : kScrBattleAiRows)
      if (std::find(std::begin(kScrCommandRows), std::end(kScrCommandRows), r) == std::end(kScrCommandRows)) rows.push_back(r);
    sixteen_to_a_script("scr_battle_ai", rows);
  }
  sixteen_to_a_script("scr_all_commands", command_rows::with_body());

  // Each chunk-info reader (byte 0) over a struct chunk of its record's size, and one too short.
  const uint32_t sizes[10] = {12, 16, 24, 28, 52, 32, 16, 64, 44, 24};
  for (int i = 0; i < 10; ++i) {
    put("sg_chunk_info", "reader-" + std::to_string(i),
        std::string(1, static_cast<char>(i)) + as_string(ChunkBuilder().chunk(1, std::string(sizes[i], '\1')).build()));
    put("sg_chunk_info", "short-" + std::to_string(i),
        std::string(1, static_cast<char>(i)) + as_string(ChunkBuilder().chunk(1, std::string(4, '\1')).build()));
  }

  using namespace save_builder;
  const Save save = slot_save(2, 9);
  put("save_import", "psu-free-slot", std::string(1, '\0') + psu(save));
  put("save_import", "max-slot-3", std::string(1, '\4') + max(save));
  put("save_import", "cbs", std::string(1, '\0') + cbs(save));
  put("save_import", "card", std::string(1, '\0') + card_image({save, slot_save(5, 3)}));
  put("save_import", "game-image-slot-0", std::string(1, '\1') + game_image(4));
  put("save_import", "folder", std::string(1, '\x80') + file_list(save));
  put("save_folder", "slot-save", file_list(save));
  Save with_meta = save;
  with_meta.files.push_back({".qzsave-meta", save_meta(save), {}, {}});
  put("save_folder", "with-meta", file_list(with_meta));
  put("save_meta", "valid", save_meta(save));
  put("save_meta", "cut-record", save_meta(save).substr(0, 24 + 49 + 20));
  put("save_journal", "all-folders", std::string(1, '\xF0') + journal({}) + file_list(save));
  put("save_journal", "published", std::string(1, '\xD3') + journal({.flags = 5}));
  put("save_journal", "tagged", std::string(1, '\x30') + journal({.flags = 2, .sidecar_size = 200}));
  put("save_journal", "unsealed", std::string(1, '\xE0') + journal({}));
  for (const char* p : {"cdrom0:\\DATA\\A.BIN;1", "data/a.bin", "DATA//B.BIN/", "BGM", "../DATA/A.BIN",
                        "DATA/./A.BIN", "host:/x/../y", "BTL/SUB/../FILE"})
    put("path_rules", std::string("p") + std::to_string(std::hash<std::string>{}(p) % 100000), p);
  // Middleware paths: byte 0 the device flags, then the path.
  int mw = 0;
  for (const char* p : {"CDROM:BGM/0001.ADX", "cdrom:x", "C:/data/x.adx", ":rest", "NODEV:a.bin", "", "ab:",
                        "VERYLONGDEVICENAME:x"})
    for (char flags : {'\0', '\1', '\2', '\3'}) put("mw_paths", "m" + std::to_string(mw++), std::string(1, flags) + p);
  put("mw_paths", "long-prefixed", std::string(1, '\3') + "CDROM:" + std::string(600, 'n'));
  // Sound-driver data: a bank header, a sequence file and VAG samples, sound and broken.
  {
    auto text = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
    sdr_build::Bank bank;
    bank.samples = {{0, 22050}, {0x200, 0}};
    sdr_build::Tone t;
    t.sample = 1;
    t.env1 = 0x80FF;
    t.env2 = 0xC7E5;
    bank.sets = {{sdr_build::Tone{}, t}, {t}};
    put("sdr_hd", "valid", text(bank.build()));
    bank.descending = true;
    put("sdr_hd", "descending", text(bank.build()));
    sdr_build::SeqFile sq;
    sdr_build::Track tr;
    sdr_build::note_on(tr.events, 0, 0, 1, 100);
    sdr_build::slide(tr.events, 10, 0, 1, 14, 48, 100);
    sdr_build::loop(tr.events, 5, 1, 3, 16, 2);
    sdr_build::note_off(tr.events, 20, 0, 1);
    sdr_build::end(tr.events, 0);
    sdr_build::Track empty;
    empty.empty = true;
    sq.seqs = {{100, {tr, empty}}};
    put("sdr_sq", "valid", text(sq.build()));
    sq.seqs[0].tracks[0].length_override = 4096;
    put("sdr_sq", "track-past-end", text(sq.build()));
    std::vector<int16_t> pcm(28 * 5);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(8000 * std::sin(i * 0.3));
    put("sdr_vag", "looped", text(sdr_build::vag_encode(pcm, 3, 2, {0x04, 0, 0, 0, 0x03}).bytes));
    put("sdr_vag", "open-ended", text(sdr_build::vag_encode(pcm, 13, 9, {0, 0, 0, 0, 0}).bytes).substr(0, 72));
  }
  const std::string container = psu(save);
  put("import_cli", "plain", std::string("--import-save\0", 14) + container);
  put("import_cli", "slot", std::string("--import-save\0--slot\0" "7\0", 23) + container);
  put("import_cli", "slot-16", std::string("--import-save\0--slot\0" "16\0", 24) + container);
  put("import_cli", "extra", std::string("--import-save\0x\0", 16) + container);
  put("import_cli", "other-option", std::string("--help\0", 7));

  // Program cache files: "QZPB", version 1, the binary's format and length, the two key lanes,
  // the binary's digest, a zero word and the binary. Byte 0 asks the harness to mend the key (1),
  // the length and digest (2), and to have the driver refuse the binary (4).
  std::string program = "QZPB" + std::string(44, '\0') + std::string(16, '\x5A');
  program[4] = 1, program[8] = 1, program[12] = 16;
  put("gl_program_cache", "mended", std::string(1, '\3') + program);
  put("gl_program_cache", "refused-by-driver", std::string(1, '\7') + program);
  put("gl_program_cache", "as-is", std::string(1, '\0') + program);
  put("gl_program_cache", "header-only", std::string(1, '\3') + program.substr(0, 48));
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

// A BMP file: the 14-byte file header, a 12- or 40-byte header, the palette and the stored rows
// (the pixel offset right after the palette unless given).
std::string bmp_file(uint32_t header, int32_t w, int32_t h, uint32_t bits, uint32_t compression,
                     const std::vector<uint8_t>& pixels, int64_t offset = -1) {
  std::vector<uint8_t> b = {'B', 'M'};
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  const uint32_t entries = bits <= 8 ? 1u << bits : 0;
  const uint32_t paletteBytes = entries * (header == 12 ? 3 : 4);
  le(0, 4), le(0, 4);
  le(offset >= 0 ? uint32_t(offset) : 14 + header + paletteBytes, 4);
  le(header, 4);
  if (header == 12) {
    le(uint32_t(w), 2), le(uint32_t(h), 2), le(1, 2), le(bits, 2);
  } else {
    le(uint32_t(w), 4), le(uint32_t(h), 4), le(1, 2), le(bits, 2), le(compression, 4);
    for (int i = 0; i < 5; ++i) le(0, 4);
  }
  for (uint32_t i = 0; i < paletteBytes; ++i) b.push_back(uint8_t(i * 5));
  b.insert(b.end(), pixels.begin(), pixels.end());
  return std::string(b.begin(), b.end());
}

// A chunk-35 body of `count` textures in one layout: each of one 2 x 2 level of the depth (the
// second layout with its texture chunk, names and an empty extension).
std::string pi_dictionary(uint16_t layout, int textures, int32_t depth, int32_t levels = 1,
                          const std::string& name = "tex") {
  ChunkBuilder b;
  b.u16(uint16_t(textures)).u16(layout);
  auto image = [&](int32_t w) {
    const int32_t stride = depth == 32 ? 4 * w : w;
    b.begin(24).header(1, 16).u32(uint32_t(w)).u32(uint32_t(w)).u32(uint32_t(depth)).u32(uint32_t(stride));
    std::vector<uint8_t> rows(size_t(stride * w) + (depth <= 8 ? (4u << depth) : 0));
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 13);
    b.bytes(rows).end();
  };
  for (int t = 0; t < textures; ++t) {
    std::vector<uint8_t> n(32, 0), m(32, 0);
    std::memcpy(n.data(), name.data(), std::min<size_t>(32, name.size()));
    if (layout == 0) b.bytes(n).bytes(m).u32(uint32_t(levels)).u32(0x1102);
    else b.u32(uint32_t(levels));
    for (int32_t l = 0; l < levels && l < 4; ++l) image(std::max(1, 2 >> l));
    if (layout != 0) {
      std::vector<uint8_t> text(name.begin(), name.end());
      do text.push_back(0);
      while (text.size() % 4);
      b.begin(6).chunk(1, std::vector<uint8_t>{0x02, 0x11, 0, 0}).chunk(2, text).chunk(2, std::vector<uint8_t>{0, 0, 0, 0});
      b.begin(3).end().end();
    }
  }
  const std::vector<uint8_t> v = b.build();
  return std::string(v.begin(), v.end());
}

// Chunk 4's content of a native texture: the raster header chunk ({width, height, depth,
// format word}, the byte counts at 48 and 52) and the pixel chunk.
std::string native_raster(int32_t w, int32_t h, int32_t depth, uint32_t format, const std::vector<uint8_t>& data,
                          uint32_t pixel_bytes = 0, uint32_t palette_bytes = 0, uint32_t header = 64) {
  std::vector<uint8_t> head(64, 0);
  const uint32_t words[4] = {uint32_t(w), uint32_t(h), uint32_t(depth), format};
  std::memcpy(head.data(), words, 16);
  std::memcpy(head.data() + 48, &pixel_bytes, 4);
  std::memcpy(head.data() + 52, &palette_bytes, 4);
  head.resize(header);
  ChunkBuilder b;
  b.chunk(1, head).chunk(1, data);
  const std::vector<uint8_t> v = b.build();
  return std::string(v.begin(), v.end());
}
// A GS image transfer: its tag (FLG 2, NLOOP quadwords) and the bytes padded to quadwords.
void gs_image(std::vector<uint8_t>& out, std::vector<uint8_t> bytes) {
  bytes.resize((bytes.size() + 15) / 16 * 16, 0);
  const uint64_t tag = (bytes.size() / 16) | 2ull << 58;
  std::vector<uint8_t> t(16, 0);
  std::memcpy(t.data(), &tag, 8);
  out.insert(out.end(), t.begin(), t.end());
  out.insert(out.end(), bytes.begin(), bytes.end());
}
std::vector<uint8_t> native_picture(int w, int h, int levels) {
  std::vector<uint8_t> p(size_t(w) * h);
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t((i * 7 + i / size_t(w) * 3) % levels);
  return p;
}

// A material chunk (7) with a 28-byte struct (or `struct_length` bytes), an optional texture
// chunk, and an extension that may carry rights to render {plug-in id, extra data}.
void material_chunk(ChunkBuilder& b, uint32_t rgba, const char* texture, uint32_t rights_id = 0,
                    uint32_t struct_length = 28) {
  b.begin(7).begin(1).u32(0).u32(rgba).u32(0).u32(texture ? 1 : 0).f32(1.0f).f32(0.5f).f32(0.25f);
  if (struct_length > 28) b.bytes(std::vector<uint8_t>(struct_length - 28, 0));
  b.end();
  if (texture) {
    std::string name(texture);
    name.resize((name.size() + 4) & ~size_t{3}, '\0');
    b.begin(6).chunk(1, std::vector<uint8_t>{0x02, 0x11, 0, 0}).chunk(2, name).chunk(2, std::string(4, '\0')).begin(3).end().end();
  }
  b.begin(3);
  if (rights_id) b.begin(31).u32(rights_id).u32(0xBEEF).end();
  b.end().end();
}
// The body of a material list chunk: the struct {count, indices} and what `materials` adds.
std::string material_list_body(int32_t count, const std::vector<int32_t>& indices,
                               const std::function<void(ChunkBuilder&)>& materials) {
  ChunkBuilder b;
  b.begin(1).u32(uint32_t(count));
  for (int32_t i : indices) b.u32(uint32_t(i));
  b.end();
  materials(b);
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

std::string world_string(const worldbuild::WorldShape& w) {
  const std::vector<uint8_t> b = worldbuild::world_body(w);
  return std::string(b.begin(), b.end());
}
// x at 0 splits {y at 0: A | B} from {x at 50: C | {z at 0: D | E}}.
worldbuild::WorldShape test_world() {
  using namespace worldbuild;
  WorldShape w;
  w.root = plane(0, 0, plane(4, 0, leaf(3, {{0, 1, 2, 0}}), leaf(2), 1, -1),
                 plane(0, 50, leaf(1), plane(8, 0, leaf(4, {{0, 1, 2, 1}, {1, 2, 3, 2}}), leaf(0), 2, -2), 55, 45), 5,
                 -5);
  w.format |= kNormals | 0x80;
  return w;
}

// A small clump of two frames, one geometry, two atomics and a light.
clump::Clump small_clump() {
  clump::Clump c;
  c.frames.resize(2);
  c.frames[1].parent = 0;
  c.geometries.resize(1);
  c.atomics.resize(2);
  c.atomics[1].frame = 1;
  c.lights.resize(1);
  return c;
}
std::string chunk_text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }
// A light chunk body whose struct holds `extra` bytes more than the 24 it should.
std::string light_body(uint32_t extra) {
  ChunkBuilder b;
  b.begin(1).f32(1).f32(0.5f).f32(0.5f).f32(0.5f).f32(0).u32(0x810003);
  for (uint32_t i = 0; i < extra; i += 4) b.u32(0xFFFFFFFF);
  b.end().begin(3).end();
  return chunk_text(b.build());
}


// Inputs of the sg_hanim target: a selector byte (0 the chunk-27 body, 1 the hierarchy
// extension), then the body.
std::string hanim_clip(uint32_t count, const std::vector<uint32_t>& offsets, float duration = 2.0f) {
  ChunkBuilder b;
  b.bytes({0}).u32(0x100).u32(1).u32(count).u32(0).f32(duration);
  for (size_t i = 0; i < offsets.size(); ++i)
    b.f32(0.5f * static_cast<float>(i)).f32(0).f32(0).f32(0.6f).f32(0.8f).f32(1).f32(2).f32(3).u32(offsets[i]);
  const std::vector<uint8_t> v = b.build();
  return std::string(v.begin(), v.end());
}
std::string hanim_ext(uint32_t n, uint32_t flags, uint32_t slot, const std::vector<uint32_t>& node_flags) {
  ChunkBuilder b;
  b.bytes({1}).u32(0x100).u32(5).u32(n);
  if (n) b.u32(flags).u32(slot);
  for (size_t i = 0; i < node_flags.size(); ++i) b.u32(static_cast<uint32_t>(10 + i)).u32(static_cast<uint32_t>(i)).u32(node_flags[i]);
  const std::vector<uint8_t> v = b.build();
  return std::string(v.begin(), v.end());
}

// Inputs of the sg_uvanim target: a selector byte (0 a UV dictionary chunk 43 body, 1 a
// material's UV sub-chunk), then the body. A linear animation (scheme 0x1C135) of two nodes on
// channels 0 and 1, with the keyframe links given.
std::vector<uint8_t> uv_clip(const std::string& name, const std::vector<int32_t>& links) {
  ChunkBuilder b;
  b.begin(27).u32(0x100).u32(0x1C135).u32(static_cast<uint32_t>(links.size())).u32(0).f32(1.0f).u32(0);
  std::vector<uint8_t> n(32, 0);
  std::memcpy(n.data(), name.data(), name.size() < 32 ? name.size() : 32);
  b.bytes(n).u32(0).u32(1).u32(2).u32(0).u32(0).u32(0).u32(0).u32(0);
  for (size_t i = 0; i < links.size(); ++i)
    b.f32(i < 2 ? 0.0f : 1.0f).f32(1).f32(0).f32(0).f32(1).f32(0.25f * static_cast<float>(i)).f32(0)
        .u32(static_cast<uint32_t>(links[i]));
  return b.end().build();
}
std::string uv_dict(const std::vector<std::vector<uint8_t>>& clips, uint32_t count) {
  ChunkBuilder b;
  b.bytes({0}).begin(1).u32(count).end();
  for (const auto& c : clips) b.bytes(c);
  const std::vector<uint8_t> v = b.build();
  return std::string(v.begin(), v.end());
}
std::string uv_material(uint32_t mask, const std::vector<std::string>& names) {
  ChunkBuilder b;
  b.bytes({1}).begin(1).u32(mask);
  for (const std::string& name : names) {
    std::vector<uint8_t> n(32, 0);
    std::memcpy(n.data(), name.data(), name.size() < 32 ? name.size() : 32);
    b.bytes(n);
  }
  const std::vector<uint8_t> v = b.end().build();
  return std::string(v.begin(), v.end());
}
// Geometry-animation sub-chunk bodies: records {flags, start, end, time, next}.
std::string geom_records(const std::vector<std::array<uint32_t, 5>>& records) {
  ChunkBuilder b;
  b.u32(static_cast<uint32_t>(records.size()));
  for (const auto& r : records) b.u32(r[0]).u32(r[1]).u32(r[2]).u32(r[3]).u32(r[4]);
  const std::vector<uint8_t> v = b.build();
  return std::string(v.begin(), v.end());
}

// Inputs of the sg_anim_compressed target: a chunk-27 body of the compressed scheme (id 2), with
// keyframes {time, four quaternion and three translation words, previous offset} and custom data.
std::string compressed_clip(uint32_t count, const std::vector<uint32_t>& offsets, bool custom = true) {
  ChunkBuilder b;
  b.u32(0x100).u32(2).u32(count).u32(0).f32(2.0f);
  for (size_t i = 0; i < offsets.size(); ++i) {
    b.f32(0.5f * static_cast<float>(i)).u16(0).u16(0).u16(static_cast<uint16_t>(i % 2 ? 0x7600 : 0)).u16(0x7800);
    b.u16(0x7800).u16(0x6800).u16(0xF000).u32(offsets[i]);
  }
  if (custom) b.f32(1).f32(2).f32(3).f32(0.5f).f32(1).f32(2);
  const std::vector<uint8_t> v = b.build();
  return std::string(v.begin(), v.end());
}

// Inputs of the model_scale target: a selector byte (bit 0 the slot moving, bits 1-2 the look-at
// mode), then the scale chunk's payload: factors Ka, Kb, Kc, Kd at 388 and 16 key node indices at 408.
std::string model_scale(uint8_t selector, const float (&k)[4], const std::vector<uint16_t>& keys) {
  std::vector<uint8_t> p(697, 0);
  p[0] = selector;
  std::memcpy(p.data() + 1 + 388, k, 16);
  for (size_t i = 0; i < keys.size() && i < 16; ++i) std::memcpy(p.data() + 1 + 408 + 2 * i, &keys[i], 2);
  return std::string(p.begin(), p.end());
}

// Inputs of the model_anim target: a selector byte (0 a chunk-27 body of the game's keyframe scheme,
// 1 + 2 × channel a material-animation chunk payload), then the body.
std::string model_clip(const std::vector<uint32_t>& links) {
  ChunkBuilder b;
  b.bytes({0}).u32(0x100).u32(0x44A07195).u32(static_cast<uint32_t>(links.size())).u32(0).f32(2.0f);
  for (size_t i = 0; i < links.size(); ++i)
    b.f32(0.5f * static_cast<float>(i)).f32(0).f32(0.6f).f32(0).f32(0.8f).f32(1).f32(2).f32(3).f32(1).f32(1).f32(1)
        .f32(0.5f).u32(links[i]);
  const std::vector<uint8_t> v = b.build();
  return std::string(v.begin(), v.end());
}
std::string model_materials(uint8_t channel, uint32_t count, uint32_t stride, const std::string& name) {
  ChunkBuilder b;
  b.bytes({static_cast<uint8_t>(1 + 2 * channel)}).u32(count).f32(10.0f).u32(stride)
      .u32(static_cast<uint32_t>(name.size())).u32(0);
  b.bytes(std::vector<uint8_t>(name.begin(), name.end()));
  for (uint32_t k = 0; k < count; ++k)
    for (uint32_t w = 0; w < stride / 4; ++w) b.f32(w == 0 ? 5.0f * static_cast<float>(k) : 0.25f * static_cast<float>(w));
  const std::vector<uint8_t> v = b.build();
  return std::string(v.begin(), v.end());
}

// Inputs of the model_effect target: effect-data chunk payloads one after another, each the
// 20-byte header {first helper, last helper, data length, skip bytes, kind, 0}, the skip bytes and
// the data.
std::string model_effect(const std::vector<std::vector<uint32_t>>& chunks) {
  ChunkBuilder b;
  for (const auto& c : chunks) {
    b.u32(c[0] | c[1] << 16).u32(c[2]).u32(c[3]).u32(c[4]).u32(0);
    b.bytes(std::vector<uint8_t>(c[3] + c[2], 0x5A));
  }
  const std::vector<uint8_t> v = b.build();
  return std::string(v.begin(), v.end());
}

// Inputs of the epl target: effect file images from the builder, sound and in each hostile mode.
std::string epl(epltest::EplHostile hostile, size_t nodes, bool shared_and_parented) {
  epltest::EplImage image;
  for (size_t i = 0; i < nodes; ++i) {
    epltest::EplNodeSpec n;
    n.kind = uint16_t(1 + 3 * i);
    n.flags = i % 2 ? 0x188u : 0x80u;
    n.refB = i == 0 ? 0x30 : 0;
    if (shared_and_parented && i == 1) n.sharedWith = 0;
    if (shared_and_parented && i == 2) n.parent = 0;
    image.nodes.push_back(n);
  }
  image.hostile = hostile;
  const std::vector<uint8_t> v = image.build();
  return std::string(v.begin(), v.end());
}

// Inputs of the eff_sprite target: a sprite-track source of three keys (plain, paired, and
// composite or stop-at-end) over two images, and a texture set of the given duration words.
std::string sprite_track(bool composite) {
  epltest::TrackSource src;
  src.images = {std::string(64, '\x11'), std::string(64, '\x22')};
  src.keys.resize(3);
  for (int16_t d : {2, 0, 1}) {
    epltest::TrackFrameSpec f;
    f.duration = d, f.texture = d & 1, f.u1 = 0x80, f.v1 = 0x40;
    src.keys[0].frames.push_back(f);
  }
  src.keys[0].flags = 0x1 | 0x4;
  src.keys[0].extras = {5, 6, 7};
  src.keys[1] = src.keys[0];
  src.keys[1].pairing = 0x40;
  if (composite) src.keys[2].subKeys = {{0, 0}, {1, 2}};
  else src.keys[2].frames = src.keys[0].frames, src.keys[2].flags = 0x10;
  const std::vector<uint8_t> v = src.build();
  return std::string(v.begin(), v.end());
}
std::string texture_set(const std::vector<uint32_t>& words) {
  epltest::TextureSetSource src;
  src.durationWords = words;
  src.images.assign(words.size(), std::string(64, '\x33'));
  src.flags = 1;
  const std::vector<uint8_t> v = src.build();
  return std::string(v.begin(), v.end());
}

// Inputs of the eff_objparticle target: a texture dictionary chunk (22) of stand-in native
// textures, each a chunk 21 of a struct naming it and an empty extension.
ChunkBuilder& texture_dictionary(ChunkBuilder& b, const std::vector<std::string>& names) {
  b.begin(22).begin(1).u16(uint16_t(names.size())).u16(0).end();
  for (const std::string& n : names) b.begin(21).chunk(1, n).begin(3).end().end();
  return b.begin(3).end().end();
}

// Inputs of the afpack target: after-image resources of both versions, each ribbon type, and the
// hostile shapes of the format.
std::string afpack(const std::function<void(afpack_test::Image&)>& shape) {
  afpack_test::Image image;
  shape(image);
  const std::vector<uint8_t> v = image.bytes();
  return std::string(v.begin(), v.end());
}

// A chunk-27 body of the compressed bone scheme (id 2) for the sg_hanim target: 22-byte keyframes
// and the 24 bytes of custom data.
std::string hanim_clip2(uint32_t count, const std::vector<uint32_t>& offsets) {
  ChunkBuilder b;
  b.bytes({0}).u32(0x100).u32(2).u32(count).u32(0).f32(2.0f);
  for (size_t i = 0; i < offsets.size(); ++i) {
    b.f32(0.5f * static_cast<float>(i));
    for (uint16_t v : {0, 0, 0x76A1, 0x76A1, 0x7800, 0x0001, 0xF800}) b.u16(v);
    b.u32(offsets[i]);
  }
  for (float f : {1.0f, 2.0f, 3.0f, 0.5f, 0.5f, 0.5f}) b.f32(f);
  const std::vector<uint8_t> v = b.build();
  return std::string(v.begin(), v.end());
}

// Inputs of the sg_matfx target: a material-effects chunk body; texture chunks name the texture.
void matfx_texture(ChunkBuilder& b, const std::string& name) {
  std::string padded(name);
  padded.resize((name.size() + 4) & ~size_t{3}, '\0');
  b.begin(6).chunk(1, std::vector<uint8_t>{0x02, 0x11, 0, 0}).chunk(2, padded).chunk(2, std::string(4, '\0'));
  b.begin(3).end().end();
}
// Inputs of the sg_skin target: the form (0 plain, 1 native, 2 older atomic), the vertex count,
// then the body.
std::string skin_plain(uint32_t bones, uint32_t vertices, uint32_t meshes) {
  ChunkBuilder b;
  b.bytes({0, static_cast<uint8_t>(vertices)}).u32(bones | (1u << 8) | (2u << 16)).bytes({0});
  for (uint32_t v = 0; v < vertices; ++v) b.u32(v % bones);
  for (uint32_t v = 0; v < vertices; ++v) b.f32(0.5f).f32(0.5f).u32(0).u32(0);
  for (uint32_t i = 0; i < 16 * bones; ++i) b.f32(1.0f);
  b.u32(4).u32(meshes).u32(meshes);
  for (uint32_t i = 0; meshes && i < bones + 4 * meshes; ++i) b.bytes({static_cast<uint8_t>(i % bones)});
  return chunk_text(b.build());
}
std::string skin_native(uint32_t stamp) {
  ChunkBuilder b;
  b.bytes({1, 3}).begin(1, ChunkBuilder::stamped(stamp)).u32(4).u32(2 | (1u << 8) | (4u << 16)).bytes({1});
  for (uint32_t i = 0; i < 32; ++i) b.f32(0.25f);
  b.u32(1).u32(1).u32(0).u32(1).u32(0).u32(0).u32(0);
  return chunk_text(b.end().build());
}
std::string skin_atomic(uint32_t bones, uint32_t vertices) {
  ChunkBuilder b;
  b.bytes({2, static_cast<uint8_t>(vertices)}).u32(bones).u32(0);
  for (uint32_t v = 0; v < vertices; ++v) b.u32(0x0100 * (v % bones));
  for (uint32_t v = 0; v < vertices; ++v) b.f32(1.0f).f32(0).f32(0).f32(0);
  for (uint32_t i = 0; i < bones; ++i) {
    b.u32(0).u32(0).u32(0);
    for (uint32_t k = 0; k < 16; ++k) b.f32(2.0f);
  }
  return chunk_text(b.build());
}

void matfx_and_skin_seeds() {
  ChunkBuilder env;
  env.u32(3).u32(1).f32(0.5f).u32(0).u32(1);
  matfx_texture(env, "bump");
  env.u32(2).f32(0.75f).u32(1).u32(1);
  matfx_texture(env, "env");
  put("sg_matfx", "bump-and-environment", chunk_text(env.build()));
  put("sg_matfx", "bump-and-environment-cut", chunk_text(env.build(60)));
  ChunkBuilder dual;
  dual.u32(6).u32(5).u32(4).u32(5).u32(6).u32(1);
  matfx_texture(dual, "xmissing");
  put("sg_matfx", "uv-dual-missing-texture", chunk_text(dual.build()));
  ChunkBuilder mismatched;
  mismatched.u32(2).u32(4).u32(2).u32(3).u32(1);
  matfx_texture(mismatched, "dual");
  mismatched.u32(0);
  put("sg_matfx", "environment-with-dual-data", chunk_text(mismatched.build()));
  put("sg_skin", "plain-two-vertices", skin_plain(4, 2, 0));
  put("sg_skin", "plain-split", skin_plain(3, 3, 1));
  put("sg_skin", "native", skin_native(ChunkBuilder::kStamp));
  put("sg_skin", "native-old-version", skin_native(ChunkBuilder::stamp(0x34FFF, 0x37)));
  put("sg_skin", "atomic-form", skin_atomic(3, 4));
}

// Inputs of the sg_spline target: a chunk-12 body.
std::string spline_body(int32_t n, int32_t type, uint32_t points, const std::string& name = "path") {
  ChunkBuilder b;
  std::vector<uint8_t> nm(32, 0);
  std::memcpy(nm.data(), name.data(), name.size() < 32 ? name.size() : 32);
  b.bytes(nm).u32(static_cast<uint32_t>(n)).u32(static_cast<uint32_t>(type));
  for (uint32_t i = 0; i < 3 * points; ++i) b.f32(static_cast<float>(i % 7) - 2.5f);
  const std::vector<uint8_t> v = b.build();
  return std::string(v.begin(), v.end());
}

// Inputs of the sg_coll target: {kind, triangle count}, then the plug-in payload. Current layout:
// version word, chunk 44 around a struct chunk with the header, the splits and the map.
struct CollSplit {
  uint8_t axis, leftCount;
  uint16_t leftIndex;
  uint8_t rightCount;
  uint16_t rightIndex;
};
std::string coll_current(uint8_t kind, uint8_t triangles, const std::vector<CollSplit>& splits,
                         const std::vector<uint16_t>& map, uint32_t flags = 1) {
  ChunkBuilder b;
  b.bytes({kind, triangles}).u32(0x37002).begin(44).begin(1).u32(flags);
  for (float f : {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f}) b.f32(f);
  b.u32(static_cast<uint32_t>(map.size())).u32(static_cast<uint32_t>(splits.size()));
  for (const CollSplit& s : splits)
    b.bytes({s.axis, s.leftCount}).u16(s.leftIndex).f32(0.5f).bytes({s.axis, s.rightCount}).u16(s.rightIndex).f32(-0.5f);
  if (flags & 1)
    for (uint16_t e : map) b.u16(e);
  b.end().end();
  const std::vector<uint8_t> v = b.build();
  return std::string(v.begin(), v.end());
}
// Legacy layout: L, T, splits {rightKind, leftKind, type, 0, rightIndex, leftIndex, values}, the
// leaf words, the map entries.
struct CollLegacySplit {
  uint8_t rightKind, leftKind, type;
  uint16_t rightIndex, leftIndex;
};
std::string coll_legacy(uint8_t kind, uint8_t triangles, uint32_t leaves, const std::vector<CollLegacySplit>& splits,
                        const std::vector<uint32_t>& leafWords, uint32_t entries) {
  ChunkBuilder b;
  b.bytes({kind, triangles}).u32(leaves).u32(entries);
  for (const CollLegacySplit& s : splits)
    b.bytes({s.rightKind, s.leftKind, s.type, 0}).u16(s.rightIndex).u16(s.leftIndex).f32(0.5f).f32(-0.5f);
  for (uint32_t w : leafWords) b.u32(w);
  for (uint32_t i = 0; i < entries; ++i) b.u32(i % (triangles ? triangles : 1u));
  const std::vector<uint8_t> v = b.build();
  return std::string(v.begin(), v.end());
}

// An enemy_group input: the id a summon adds, the enemy table's noted bytes (0: not noted, its 336
// rows; 0xFFFF: a table of 0 bytes), then encounter rows of 28 bytes (flags, two values, five enemy ids, the stage, music and
// card set), each given its five ids.
std::string enemy_group_input(int16_t added, const std::vector<std::array<uint16_t, 5>>& rows,
                              uint16_t enemyBytes = 0) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &added, 2);
  std::memcpy(s.data() + 2, &enemyBytes, 2);
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string row(28, '\0');
    row[0] = static_cast<char>(r & 0x19);  // flags: flee, and the opening side's bits
    std::memcpy(row.data() + 8, rows[r].data(), 10);
    const uint16_t stage[2] = {static_cast<uint16_t>(200 + r), 1};
    std::memcpy(row.data() + 18, stage, 4);
    s += row;
  }
  return s;
}

void seeds() {
  interpreter_and_import_seeds();
  matfx_and_skin_seeds();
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
  PakBuilder formations;
  for (int n = 0; n < 60; ++n) formations.member("f" + std::to_string(n) + ".bed", std::string(16 + n, static_cast<char>('a' + n % 26)));
  put("btl_effect", "sixty", formations.build());
  put("btl_effect", "sixty-unpadded", PakBuilder(formations).unpadded_end().build());
  put("btl_effect", "last-too-big", PakBuilder(formations).recorded_size(59, 1u << 20).build());
  put("btl_effect", "two", PakBuilder().member("a.bed", "aaaa").member("b.bed", "bbbb").build());
  const PakBuilder skill_bank = PakBuilder().member("a.hd", std::string(48, 'h')).member("a.bd", std::string(200, 'b'))
                                    .member("a.sq", std::string(80, 's'));
  put("btl_skill_se", "three", skill_bank.build());
  put("btl_skill_se", "unpadded", PakBuilder(skill_bank).unpadded_end().build());
  put("btl_skill_se", "bd-too-big", PakBuilder(skill_bank).recorded_size(1, 1u << 20).build());
  put("btl_skill_se", "two", PakBuilder().member("a.hd", "hd").member("a.bd", "bd").build());
  PakBuilder boss;
  for (int n = 0; n < 7; ++n) boss.member("e" + std::to_string(n) + ".bin", std::string(20 + 30 * n, static_cast<char>('0' + n)));
  // Byte 0 picks the encounter: 7 is 0x1A7 (members 4 to 6), 14 is 0x1AE (3 to 6), 21 is 0x1C8.
  for (const char pick : {'\x07', '\x0e', '\x15'}) {
    put("btl_boss_pak", std::string("seven-") + std::to_string(pick), std::string(1, pick) + boss.build());
    put("btl_boss_pak", std::string("last-too-big-") + std::to_string(pick),
        std::string(1, pick) + PakBuilder(boss).recorded_size(5, 1u << 20).build());
  }
  put("btl_boss_pak", "two-members", std::string(1, '\x07') + PakBuilder().member("a", "a").member("b", "b").build());

  // Formation effect files: the set's 1,584 bytes (two halves of nodes) and the tree data behind.
  {
    const auto formation = [](uint32_t tail, bool odd) {
      std::string f(1584 + tail, '\0');
      const auto u16 = [&f](size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); };
      const auto u32 = [&f](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
      const auto node = [&](int part, int i, uint8_t type, uint32_t tree, uint8_t kind, uint8_t dir, uint32_t start) {
        const size_t at = 8 + 788 * part + 20 + 24 * i;
        f[at] = static_cast<char>(type);
        u32(at + 4, tree);
        f[at + 8] = static_cast<char>(kind);
        f[at + 9] = 1;
        f[at + 10] = static_cast<char>(dir);
        u16(at + 14, odd ? 1 : 0);
        u32(at + 16, start);
      };
      u32(8, 30);               // part 0 run length
      u16(8 + 8, 4);            // part 0 nodes
      f[8 + 16] = 1;            // scaled by the first unit
      u32(796 + 4, 2);          // part 1 switch frame
      u16(796 + 8, 2);          // part 1 nodes
      u32(796 + 12, 20);        // part 1 run length
      node(0, 0, 1, 1584, 0, 2, 0);
      node(0, 1, 0xFF, 0, 2, 9, 1);
      node(0, 2, 0xFD, 1600, 12, 10, 0);
      node(0, 3, 0xFE, 0, 0, 8, 0);
      node(1, 0, 0xFF, 2, 3, 8, 0);
      node(1, 1, 1, odd ? 0xFFFFFF00u : 1590, 4, 0, 0);
      return f;
    };
    put("btl_formation", "two-halves", formation(64, false));
    put("btl_formation", "outside-offsets", formation(8, true));
    put("btl_formation", "short", std::string(600, '\x01'));
  }

  // Settings files.
  put("settings", "sections", "[game]\niso = /games/disc.iso ; note\n[video]\nwidth = 1280\nfullscreen = on\n");
  put("settings", "comments", "# c\n; c\n[audio]\nvolume = 70 # loud\nkey = a#b\n[mods]\nenabled = a, qzpc.sunvel ,b\n");
  put("settings", "odd", "[ Weird ]\n = novalue\nnoequals\n[unclosed\nvalue = \"quoted # kept\"\n[sunvel]\nhca_key = 0x1234\n");
  put("bindings", "keys", "[input]\nkb.cross = Comma, none\nkb.circle = X, Keypad Comma\nkb.l1 = ;\nkb.r1 = Q, Semicolon\n");
  put("bindings", "no-key", "[input]\nkb.down = @\nkb.up = none, none\nkb.left = ,, none\nkb.right = F11\n");
  put("bindings", "two-buttons", "[input]\nkb.triangle = F11, V\nkb.cross = v\npad.cross = South\ndeadzone = 10\n");
  put("bindings", "keyless", "[input]\nkb.cross = none, none\nkb.start = ,\nkb.l1 = G, H, J\npad.cross =\npad.start = jump\n");
  put("bindings", "reload", std::string("[input]\nkb.down = none\npad.down = none\n\0[input]\nkb.down =\npad.down =\n", 69));
  put("settings_writer", "rewrite-and-append",
      settings_write({{"video.width", "1280"}, {"audio.volume", "70"}, {"updates.check", "1"}},
                     "# top\n[Video]\n  Width=640   ; note\r\n[audio]\nlatency = low\n[input]\ndeadzone = 3"));
  put("settings_writer", "quoted-values",
      settings_write({{"game.iso", " /Disc #1/game.iso "}, {"mods.enabled", "a, qzpc.sunvel"}, {"game.iso", "\"x\""}},
                     "[game]\niso = old # note\n[mods]\nenabled =\n"));
  put("settings_writer", "no-file-text", settings_write({{"s.k", ""}}, ""));

  // scanf: format, NUL, text.
  put("scanf", "integers", std::string("%d %i %x %o %u%n", 17) + std::string("\0-12 0x1f 1f 17 4000000000", 27));
  put("scanf", "strings", std::string("%3s %[a-c] %c%*d %5[^,],", 24) + std::string("\0abcdef abcx y12 hello,", 24));
  put("scanf", "floats", std::string("%f %lf %e %g", 12) + std::string("\0 1.5 -2.5e-3 1e400 .5", 23));

  // Capture file-name formats.
  for (const char* t : {"cap_%04u.png", "100%%_%x.png", "%d_%d", "%s.png", "%*d", "%ld", "tail%", "%-+ #08.3o"})
    put("frame_path", std::string("f") + std::to_string(std::hash<std::string>{}(t) % 100000), t);

  // Pad tooling texts: autopress timetables (byte 0 even) and virtual-pad patterns (odd).
  for (const char* t : {"cross@1", "start@2:0.5/4*3", "cross@1,,circle@2", "cross@1,Cross@2", "cross@-1", "cross1",
                        "up@0.25:1/2*-3 tail", "r3@nan:inf/1e308*99999999999"})
    put("pad_tooling", std::string("a") + std::to_string(std::hash<std::string>{}(t) % 100000), std::string("\0", 1) + t);
  for (const char* t : {"0,0,0,0,0,30", "1,2,3", "0,40000,0,0,0,30", "-1,-32768,32767,32767,1,1000", "0,0,0,0,0,99999999999"})
    put("pad_tooling", std::string("v") + std::to_string(std::hash<std::string>{}(t) % 100000), std::string("\1", 1) + t);

  // Pad read sequences, one byte a step (low nibble: 0-9 a source, bit 4 down; 10 a tick's read, 11
  // a read without a tick, 12 the gamepad unplugged): Z tapped twice inside a tick, a tap then a
  // held press, Up held while W is tapped twice, a key and a gamepad button of one button, reads
  // without a tick between two taps, a gamepad unplugged while it holds cross, the scancodes and
  // gamepad button out of range; Z tapped twice a tick for twelve ticks (13 and 14: the triggers,
  // 15 a tick), the triggers pulled twice inside a tick and the left one held as the gamepad goes;
  // a gamepad opened (12 with bit 4, then the byte of what it holds) holding all four of its
  // sources, holding cross and let go before a tick, holding cross after a tap of Z, and holding
  // cross while its own event of cross comes.
  for (const std::string& t : {std::string("\x12\x02\x12\x02\x0a\x0a\x0a\x0a"), std::string("\x10\x00\x0a\x10\x0a\x0a\x00\x0a"),
                               std::string("\x10\x0a\x11\x01\x11\x01\x0a\x0a\x00\x0a"),
                               std::string("\x12\x0a\x17\x07\x0a\x17\x0a\x02\x0a\x07\x0a"),
                               std::string("\x12\x02\x12\x02\x0b\x0a\x0b\x0a\x0b\x0a\x0a"), std::string("\x17\x18\x0a\x0c\x0a"),
                               std::string("\x15\x16\x19\x14\x0a\x05\x06\x09\x04\x0a"),
                               [] {
                                 std::string burst;
                                 for (int tick = 0; tick < 12; ++tick) burst += "\x12\x02\x12\x02\x0f";
                                 return burst;
                               }(),
                               std::string("\x1d\x0d\x1d\x0d\x1e\x0e\x1e\x0e\x0a\x0a\x0a\x0a\x1d\x0a\x0c\x0a"),
                               std::string("\x1c\x0f\x0a\x0a\x07\x08\x0d\x0e\x0a\x0a"),
                               std::string("\x1c\x01\x0b\x07\x0a\x0a"), std::string("\x12\x02\x1c\x01\x0a\x0a\x0a\x07\x0a"),
                               std::string("\x1c\x01\x17\x0a\x07\x0a\x17\x0a")})
    put("pad_read", std::string("s") + std::to_string(std::hash<std::string>{}(t) % 100000), t);

  // Input scripts: the language's own examples, and one of each command.
  for (const char* t : {"\n# only comments\n\n", "wait msg # comment\n", "wait msg#x\n", "log \"two  spaces\"\n",
                        "press cross+up hold=5\n", "press cross+\n", "press +cross\n", "press Cross\n",
                        "wait control\nwait control stable=7\n", "wait msg else=retry\n",
                        "hold cross until msg stable=3\n", "teleport 10 0\n", "teleport enemy 2\n",
                        "teleport enemy near\n", "teleport 1 2 3\nteleport 1 2 3 timeout=6000\nteleport 1 2 3 timeout=601\n",
                        "wait date=4/4 or date=4/5 or date=5/1 or date=3/31\n", "wait msg timeout=301\n",
                        "label end\ngoto end if\ngoto end if msg choice\n",
                        "log a b c d e f g h i j k l m n o p q r s t u v w x y z A B C D E F G H I J K L M N O P Q R S\n",
                        "wait msg or choice\nwait msg choice\nwait choice or\n", "wait log=done\n",
                        "wait near=100,200,50\n", "wait word=0x300000>8:5\nwait word=0x300000>8:!5\n",
                        "wait have=4001\nwait have=4001:0\nwait flag=100:2\nwait flag=100\n",
                        "label top\nspam cross every=5 hold=2 until msg timeout=100 stable=3\nnav up until choice_ready else=top\n"
                        "talk idle=30 hold=circle nomenu until msg_closed\ninc 3\nzero 3\nsleep 4\nteleport ap nudge=down post=9\n"
                        "teleport hit 1f off=1.5,-2 press=circle maxgroup=3\nfoehp 2\nrng 1 2 3\nrngarm\nrnglog\nrngload rolls.txt\n"
                        "dump tag\nshot name\nkey Return\nassert nobattle\nexit 4\n",
                        "wait tw=field event:4>8:!0 tw16=t:2:1 tw8=t:0x10:-1 ctr3>=2 herobad=8 fpc2<30 efweak1_2 atac2_3\n"})
    put("input_script", std::string("s") + std::to_string(std::hash<std::string>{}(t) % 100000), t);
  // Roll snapshot lines, each of the grammar's examples in all three modes, and whole files.
  {
    std::vector<std::string> texts = {"rpj 3", "rpk 0x1e", "rpj 010", "mti 624", "eff 1 2 3", "eff 1 2 3 4",
                                      "prev 2a", "frame 1234", "rolls 100 57 100 3 16 9", "rolls 100 70000",
                                      "rolls 100 5 16", "# comment", "  # word", "\t\r\n", "rpj", "seed 1",
                                      "rp 1 2 3"};
    const auto rp = RollFileBuilder::sequence(31, 0x10000000);
    texts.push_back(RollFileBuilder().rp(rp, 7, 30).text());
    texts.push_back(RollFileBuilder().mt(RollFileBuilder::sequence(624, 5), 312).number("mti", 0).text());
    texts.push_back(RollFileBuilder().mt(RollFileBuilder::sequence(624, 5), 624).text());
    texts.push_back(RollFileBuilder().mt(RollFileBuilder::sequence(625, 5), 400).text());
    texts.push_back(RollFileBuilder().raw("# snapshot").rp(rp, 1, 2).words("eff", {1, 2, 3, 4}).raw("prev 63")
                        .number("frame", 99).rolls({{100, 1}, {16, 2}}).text());
    for (const std::string& t : texts)
      for (char mode : {'\0', '\1', '\2'})
        put("rng_snapshot", std::string("r") + char('0' + mode) + std::to_string(std::hash<std::string>{}(t) % 100000),
            std::string(1, mode) + t);
  }
  // Walk scripts: every command form, the battle sub-language, and the language's edge cases.
  for (const char* t :
       {"", "# only comments\n\n \t\r\n", "timeout:0\n", "timeout:10x\n", "wait:1\ntimeout:50\nwait:2 # two\n",
        "choose:0\n", "choose:33\n", "choose:32\n", "press:cross:1\npress:circle\n", "press:CROSS\n",
        "walk:10,20\nwalk:1,2,0\n", "walk:,5\n", "walk:unit\nwalk:unit:0x460,12.5\n", "walk:unit:5,0\n",
        "walk:unitx\n", "walk:shadow,30\nwalk:goal\nwalk:entry,80\nwalk:obj:0x12,7.5\n", "face:90\nface:-45.5\n",
        "wait:0\nwaitfield:3:12\nwaitstep:0\nskipfield:0x3:0xC\nskipevtmsg:4:2\nwaitchoice\n",
        "waitstate:0x100000==5\nwaitstate:0x100000!=0\n", "waitstate16:0x101==1\n", "waitstate16:0x100==0x10000\n",
        "waitstate16:0x102!=0xFFFF\n", "waitcontrol:on\nwaitcontrol:off\nwaitmsg:closed\nwaitmsg:open\n",
        "skip:30\npush:10,20,30\nlog\nplan:on\nnavprobe\nnavdump:grid.png\n", "waittask:\n",
        "waittask:abcdefghijklmnopqrstuvwx\n", "waittask:evtEvent:off\nskiptask:battle:off:circle\nskiptask:x:square\n",
        "waittask:abc:off:circle\n", "waitbtl:menu\nwaitbtl:menu:3\nwaitbtl:dead:300\n", "battle:\n", "battle:off\n",
        "battle:plan=skill:440\n", "battle:plan=cross,skill:0x10,item:769,;first=circle;first2=up;plan3=down;"
        "target2=0x10;skip=5;delay=40;semblan=modal;guard=7:1,3\n",
        "battlerule:dead=circle\nbattlerule:hp<20@1,2=skill:12\nbattlerule:charge:0x20=item:800,cross\n",
        "battlerule:hp<0=cross\n", "battlerule:weak:8=cross\n",
        "battleturn:cross\nbattleturn:enemy:300=square\nbattleturn:ally:2=skill:3\nbattleturn:dead:1=cross\n",
        "battleturn:ally:9=cross\n", "battleskip:on\nautoskip:off\nskipmsg\nexit\n",
        "frobnicate\n"})
    put("walk_script", std::string("w") + std::to_string(std::hash<std::string>{}(t) % 100000), t);
  {
    std::string many;
    for (int i = 0; i < 1025; ++i) many += "wait:1\n";
    put("walk_script", "too-many", many);
    put("walk_script", "long-line", "wait:1\nbad" + std::string(597, 'x') + "\n");
  }
  // Condition tokens.
  for (const char* t : {"msg", "!choice", "ctr7>=1", "herohp<20", "fspc3<4", "fsp<2", "enemy<3", "efdown2",
                        "efnull1_2", "bdead3", "field=f12_3", "date=2/28", "slrank=3:>5", "near=-1.5,2,.5",
                        "word=0x7CE3EC>336>2604:!0", "tw=w_LMapMenu proc:150:5", "battle=allout", "have=4010:2",
                        "log=procedure", "proc_end=x", "hit=ff", "word=0x1>2>3>4>5:0", "floor=2", "flag=5631:1"})
    put("script_cond", std::string("c") + std::to_string(std::hash<std::string>{}(t) % 100000), t);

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

  // Movie program streams: ADX audio with stand-in video bytes, both pack forms, and the
  // hostile shapes of the demultiplexer's tests.
  {
    std::vector<int16_t> pcm(2048);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t((i * 977) % 20000 - 10000);
    const std::string audio = build_adx(pcm, 2, 48000).bytes();
    std::string video;
    for (int i = 0; i < 5000; ++i) video += char(i * 31);
    {
      std::vector<int16_t> tone(2 * 96);
      for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t((i * 997) % 20000 - 10000);
      const AdxStream mono = build_adx(std::vector<int16_t>(tone.begin(), tone.begin() + 96), 1, 48000);
      const AdxStream stereo = build_adx(tone, 2, 44100);
      put("adx_stream", "mono", std::string(1, '\0') + mono.bytes());
      put("adx_stream", "stereo", std::string(1, '\1') + stereo.bytes());
      put("adx_stream", "linked", std::string(1, '\2') + mono.bytes() + std::string(6, '\0') + mono.bytes());
      put("adx_stream", "zeros", std::string(3, '\0') + mono.bytes());
      put("adx_stream", "wav", std::string("\0RIFF\x24\0\0\0WAVEfmt ", 17) + std::string(30, '\0'));
    }
    put("movie_demux", "mpeg2", ps::interleave(video, audio, true, 700));
    put("movie_player", "mpeg2", ps::interleave(video, audio, true, 700));
    put("movie_player", "loop-mpeg1", std::string(1, '\1') + ps::interleave(video, audio, false, 900));
    put("movie_demux", "mpeg1", ps::interleave(video, audio, false, 900));
    put("movie_demux", "garbage-first", std::string("\x00\x00\x01\x05junk\x00\x00", 10) + ps::interleave(video, audio, true));
    put("movie_demux", "cut", ps::interleave(video, audio, true).substr(0, 3001));
    put("movie_demux", "forms", ps::pack1(5, 9) + ps::pes1(0xC0, "abc", 100, {}, 3, true) + ps::pes1(0xE0, "d", 1, 2) +
                                    ps::pack2(7, 9, 7) + ps::pes2(0xE0, "xyz", 3, 4, 2) + ps::packet(0xE0, std::string("\x21\x00", 2)) +
                                    ps::packet(0xBE, "pad") + ps::end_code() + ps::pes2(0xE0, "after"));
  }

  // Save images: a version word, then the data.
  const auto bytes_of = [](uint32_t n, uint8_t fill) { return std::vector<uint8_t>(n, fill); };
  SaveImageBuilder image;
  image.chunk(1, bytes_of(36, 'n')).chunk(17, bytes_of(64, 1)).chunk(6, bytes_of(80, 2)).chunk(7, bytes_of(44, 3));
  put("save_image", "valid", as_string(image.build()));
  put("save_image", "version-1", as_string(SaveImageBuilder(image).version(1).build()));
  put("save_image", "bad-end-sum", as_string(SaveImageBuilder(image).end_sum(0x5A).build()));
  put("save_image", "size-beyond", as_string(SaveImageBuilder(image).recorded_size(1, 1u << 30).build()));
  put("save_image", "truncated", as_string(SaveImageBuilder(image).truncate(100).build()));

  // Script files.
  ScriptBuilder script;
  script.locals(2, 1).proc("main").push_short(3).push_short(4).op(bf::Add).pop_global_int(0).call("sub").end();
  script.proc("sub").push_str("text").label("l").push_int(7).if_zero_goto("l").end();
  put("script", "valid", as_string(script.build()));
  put("script", "bad-magic", as_string(ScriptBuilder(script).magic("FLW1").build()));
  put("script", "no-code", as_string(ScriptBuilder(script).omit(bf::kCode).build()));
  put("script", "count-beyond", as_string(ScriptBuilder(script).recorded_count(bf::kProcedures, 1000).build()));
  put("script", "extra-section", as_string(ScriptBuilder(script).extra_section(bf::kStrings, 16, 0x7FFFFFF0).build()));

  // Engine chunk streams: a struct holding a string and an extension, and a matrix.
  ChunkBuilder stream;
  stream.begin(16).chunk(2, std::string("name\0\0\0\0", 8)).begin(3).chunk(0x120, std::string(8, 'p')).end().end();
  stream.begin(13).begin(1);
  for (float f : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 5.f, 6.f, 7.f}) stream.f32(f);
  stream.u32(3).end().end();
  put("sg_stream", "valid", as_string(stream.build()));
  put("sg_stream", "truncated", as_string(stream.build(30)));
  put("sg_stream", "length-beyond", as_string(ChunkBuilder().chunk(2, std::string("ab"), ChunkBuilder::claimed(0xFFFFFFF0)).build()));
  put("sg_stream", "old-stamp", as_string(ChunkBuilder().chunk(13, std::string(52, '\0'), ChunkBuilder::stamped(ChunkBuilder::old_stamp(0x31000))).build()));

  // TMX images.
  std::string palette;
  for (int i = 0; i < 256; ++i) palette += std::string{static_cast<char>(i), static_cast<char>(255 - i), 0, '\x80'};
  put_tmx("indexed-8", TmxBuilder(19, 4, 2).palettes(1, 0, palette).pixels(std::string("\0\1\2\3\4\5\6\7", 8)).build());
  put_tmx("indexed-4", TmxBuilder(20, 2, 1).palettes(1, 0, palette.substr(0, 64)).pixels("\x10").build());
  put_tmx("direct-32", TmxBuilder(0, 2, 2).pixels(std::string(16, '\x7F')).build());
  put_tmx("direct-16", TmxBuilder(1, 3, 1).pixels(std::string(6, '\x21')).build());
  put_tmx("size-word", TmxBuilder(0, 2, 2).pixels(std::string(16, 'a')).size_word(0xFFFFFFFF).build());
  put_tmx("truncated", TmxBuilder(19, 16, 16).palettes(1, 0, palette).pixels(std::string(256, 'x')).truncate(200).build());

  // Save containers, the folder index and the LZARI stream.
  using namespace save_builder;
  const Save save = slot_save(1, 7);
  put("save_container", "psu", psu(save));
  put("save_container", "psv", psv(save));
  put("save_container", "max", max(save));
  put("save_container", "cbs", cbs(save));
  put("save_container", "sharkport", sharkport(save));
  put("save_container", "psu-bad-dot", psu(save, {.bad_dot = true}));
  put("save_container", "max-cut", max(save, {.cut_stream = 9}));
  CbsKnobs bad_adler;
  bad_adler.bad_adler = true;
  put("save_container", "cbs-bad-adler", cbs(save, bad_adler));
  put("save_container", "image", game_image(3));
  put("save_index", "valid",
      "# emulator index\n---\n%ROOT:\n  timeCreated: 0\n  timeModified: 86400\n"
      "icon.sys: {order: 1, timeCreated: 3600, timeModified: '7200'}\nother: {timeCreated: 5}\n...\n");
  put("save_index", "flow", "$ROOT: {timeCreated: 0}\n%ROOT: {timeModified: 0}\n'BASLUS-73018Save0': {timeCreated: 9}\n");
  put("save_index", "unterminated", "'icon.sys: {}");
  for (const std::string& text : {std::string("abababababababab"), game_image(5, {.size = 4100}).substr(0, 2000)}) {
    const uint16_t out = static_cast<uint16_t>(text.size() - 1);
    put("lzari", "stream-" + std::to_string(text.size()),
        std::string{static_cast<char>(out & 0xFF), static_cast<char>(out >> 8)} + lzari_encode(text));
  }
  // Card images: the page-layout byte, then the card from byte 28 on (the target writes the
  // magic). Each is 8 MiB, so only one of each page size.
  put("save_card", "spare-pages", "\x01" + card_image({save}).substr(28));
  put("save_card", "plain-pages-loop", std::string(1, '\0') + card_image({save}, {.spare = false, .loop_first_file = true}).substr(28));

  // The release service's answers and the report's settings texts.
  put("release_answer", "release", R"({"tag_name":"v1.2.3","draft":false,"prerelease":false})");
  put("release_answer", "nested", R"({"author":{"tag_name":"v9.9.9"},"assets":[{"tag_name":"v8.0"}],"tag_name":"v1.0.0"})");
  put("release_answer", "escaped", R"({"body":"say \"tag_name\": \"v7.0\"","tag_name":"v1.5+build_7"})");
  put("release_answer", "unterminated", R"({"tag_name":"v1.0)");
  // Byte 0's low bit: the peer ended the connection after the rest.
  put("x11_answer", "refused", std::string("\1\0\4\13\0\0\0\1\0Nope", 13));
  put("x11_answer", "success-head", std::string("\0\1\0\13\0\0\0\0\0", 9));
  put("x11_answer", "authenticate", std::string("\1\2\0\0\0\0\0\0\0", 9));
  put("x11_answer", "http", "\1HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
  put("x11_answer", "closed", std::string("\1", 1));
  put("x11_answer", "cut-head", std::string("\1\1\0\13", 4));
  put("x11_answer", "bytes", std::string("\0\xff\x00\x80\x1b[2J\\\n", 9));
  // What a failed attempt wrote during the set-up: Xlib's own words, a server's reasons.
  put("x11_answer", "xlib-broken", "\1Xlib: Broken initial reply: Too short (4)\n");
  put("x11_answer", "xlib-invalid", "\1Xlib: connection to \"h:1\" invalid setup\n");
  put("x11_answer", "reason-authority", "\1Authorization required, but no authorization protocol specified\n");
  put("x11_answer", "reason-other", "\1Maximum number of clients reached\r\n");
  put("x11_answer", "reason-padded", std::string("\1Authentication needed\0\0\0", 25));
  put("report_settings", "paths",
      "[game]\niso = /home/player/disc.iso\n  Game.ISO_Path\t= x\naudio.hca_key = 0x1234\ntoken=4\n");
  put("report_settings", "plain", "# iso = /commented\n; dir = x\nvolume = 100\n[video]\nno equals sign\nwidth = iso\n");
  // Item table files.
  item_table::File table;
  table.rows[0].assign(3 * 40, 'w');
  table.rows[7].assign(2 * 16, '\x0a');
  table.rows[10].assign(32, '\x20');
  put("item_table", "valid", item_table::build(table));
  put("item_table", "empty-tables", item_table::build(item_table::File{}));
  put("item_table", "truncated", item_table::build(table).substr(0, 200));
  // Members' equipment tables: a head (level, preset level, worn slots, given marks), then rows
  // of {level, pad, four u16 item ids}.
  {
    const auto rows = [](uint8_t level, uint8_t preset, uint8_t worn, uint8_t given,
                         std::initializer_list<std::initializer_list<uint16_t>> list) {
      std::string b = {static_cast<char>(level), static_cast<char>(preset), static_cast<char>(worn),
                       static_cast<char>(given)};
      for (const auto& r : list) {
        auto v = r.begin();
        b += static_cast<char>(*v++);
        b += '\0';
        for (int k = 0; k < 4; ++k, ++v) {
          const uint16_t id = v < r.end() ? *v : 0;
          b += static_cast<char>(id & 0xFF);
          b += static_cast<char>(id >> 8);
        }
      }
      return b;
    };
    put("member_equip", "renewal", rows(25, 20, 0x03, 0x01, {{0, 11, 1005, 0, 0}, {21, 12, 1006, 2007, 0},
                                                             {22, 13, 0, 0, 3009}, {30, 14, 0, 0, 0}}));
    put("member_equip", "start-above-zero", rows(3, 0, 0x8F, 0x0F, {{4, 0, 0, 2001, 0}, {2, 999, 0, 0, 3999}}));
    put("member_equip", "empty", rows(99, 0, 0, 0, {}));
    put("member_equip", "level-below-preset", rows(5, 200, 0xFF, 0xFF, {{0, 1, 1001, 2001, 3001}, {255, 2, 0, 0, 0}}));
  }
  // The social-link table file: tables with readers, a wrong version, a cut directory, and a
  // directory whose tables reach outside the file.
  {
    comu_file::File f;
    f.tables[0] = std::string(1274, '\x01');
    f.tables[64] = std::string(36, '\x10');
    f.tables[96] = std::string(24 * 2, '\x02');
    f.tables[112] = std::string(10 * 3, '\x03');
    f.tables[124] = std::string(32 * 64, '\x04');
    f.tables[130] = std::string(60, '\x05');
    f.tables[135] = std::string(6 * 4, '\x06');
    f.tables[136] = std::string(8 * 2 + 3, '\x07');
    f.tables[138] = std::string(2, '\x08');
    f.tables[140] = std::string(6, '\x02');
    put("comu_table", "tables", comu_file::build(f));
    comu_file::File v = f;
    v.version = 2;
    put("comu_table", "wrong-version", comu_file::build(v));
    put("comu_table", "cut-directory", comu_file::build(f).substr(0, 300));
    comu_file::File o = f;
    o.overrides[114] = {-4, 24};
    o.overrides[135] = {4000, 0x7FFFFFF0};
    o.overrides[124] = {4, 2048};
    put("comu_table", "outside", comu_file::build(o));
    // Scheduled events that fire (an event scene, a script, one behind a flag and a link's rank)
    // and dated flags of the same days.
    comu_file::File d;
    d.tables[96] = comu_file::rows({{4, 6, 2, 0, 40, 0, 1, 0, 4, 6, 3, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x58, 0x02},
                                    {5, 1, 1, 0, 77, 0, 0, 255, 5, 2, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                    {4, 6, 2, 0, 41, 0, 2, 3, 4, 7, 1, 4, 3, 0, 0x58, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}});
    d.tables[107] = comu_file::rows({{4, 6, 0x64, 0, 0, 0}, {5, 1, 0, 0, 0x64, 0}, {4, 6, 0xFF, 0xFF, 0xFF, 0xFF}});
    put("comu_table", "scheduled", comu_file::build(d));
    // Scheduled conditions (the hero, a member, ids outside the party), morning scenes dated, by
    // date condition and by range, and class scenes of both slots.
    comu_file::File c;
    c.tables[106] = comu_file::rows({{4, 6, 1, 5}, {4, 6, 4, 3}, {4, 7, 0, 2}, {4, 7, 200, 2}});
    c.tables[99] = comu_file::rows({{4, 21, 7}, {255, 3, 2}});
    c.tables[100] = comu_file::rows({{255, 100, 3}});
    c.tables[101] = comu_file::rows({{4, 1, 4, 30, 5}, {12, 20, 1, 10, 6}});
    c.tables[102] = comu_file::rows({{5, 1, 5, 31, 8}});
    c.tables[125] = comu_file::rows({{4, 6, 0, 0, 0, 0, 0, 0, 0x2C, 0x01, 1, 2}, {4, 6, 0, 0, 1, 0, 0, 0, 0x2D, 0x01, 2, 3}});
    put("comu_table", "conditions-and-mornings", comu_file::build(c));
  }
  // The field's camera file: whole, and cut short of its 104 bytes.
  {
    std::string cmr(104, '\0');
    const float fov = 40.0f, one = 1.0f, radius = 0.0f, height = 120.0f;
    std::memcpy(&cmr[8], &fov, 4);
    for (int i : {16, 36, 56}) std::memcpy(&cmr[i], &one, 4);
    cmr[80] = 2;
    std::memcpy(&cmr[96], &radius, 4);
    std::memcpy(&cmr[100], &height, 4);
    put("field_camera", "cmr", cmr);
    put("field_camera", "cmr-short", cmr.substr(0, 100));
  }
  // Field tables: the first byte picks the pack (0), the comu table (1) or the floor table (2).
  {
    using namespace field_test;
    const int32_t liar = 1000, negative = -3;
    put("field_pack", "pack", std::string(1, '\0') + pack_file({{4, 5, 0}, {6, 1, 3, 7}}, {2, 1}));
    put("field_pack", "pack-count-past-end", std::string(1, '\0') + pack_file({{4, 5, 0}}, {1}, &liar));
    put("field_pack", "pack-negative-count", std::string(1, '\0') + pack_file({{4, 5, 0}}, {}, &negative));
    put("field_pack", "pack-open-talk-group", std::string(1, '\0') + pack_file({{4, 5, 0}}, {3}, nullptr, 32 + 32 + 64));
    put("field_pack", "comu", std::string(1, '\1') +
        comu_table({{false, 4, 5, 0, {1}, {}, 10, 3}, comu_end_mark(), {false, 6, 1, 2, {3}, {5}, 10, 3}, comu_end_mark()}));
    put("field_pack", "comu-no-end", std::string(1, '\1') + comu_table({{false, 4, 5, 0, {1}, {}, 10, 3}}, 128 + 40));
    put("field_pack", "floor", std::string(1, '\2') + floor_table(8191));
    put("field_pack", "floor-oversize", std::string(1, '\2') + floor_table(9000));
  }

  // The dungeon floor table as the dungeon task reads it: 10 header bytes (entry floor, the roll's
  // counters, scenario mode, party, seed), then the file's 16-byte records.
  {
    auto record = [](uint16_t major, uint16_t minor, uint8_t effect, uint32_t flags) {
      std::string r(16, '\0');
      std::memcpy(&r[0], &major, 2);
      std::memcpy(&r[2], &minor, 2);
      r[4] = 30, r[6] = 12, r[7] = 40;
      std::memcpy(&r[8], &flags, 4);
      r[12] = 3, r[13] = static_cast<char>(effect);
      return r;
    };
    std::string floors;
    for (int i = 0; i < 24; ++i)
      floors += record(static_cast<uint16_t>(21 + i / 6), i % 7 == 6 ? 1 : 0, i % 3 == 0 ? 0xFF : i / 4, i & 1);
    auto header = [](int32_t floor, uint8_t mode) {
      const char h[10] = {static_cast<char>(floor & 0xFF), static_cast<char>(floor >> 8), 25, 1 | 2 << 3, 50,
                          0x21, 0x11, static_cast<char>(mode), 0x05, 7};
      return std::string(h, 10);
    };
    put("dungeon_floor", "floors", header(2, 0) + floors);
    put("dungeon_floor", "floors-second-scenario", header(0, 1) + floors);
    std::string whole = floors;
    whole.resize(8192 - 32, '\0');
    whole += record(24, 0, 5, 0) + record(24, 0, 5, 0);
    put("dungeon_floor", "last-records", header(510, 0) + whole);
    put("dungeon_floor", "past-the-table", header(700, 0) + floors);
    put("dungeon_floor", "oversize", header(2, 0) + whole + floors);
    put("dungeon_floor", "empty-file", header(2, 0));
  }

  // Floor encounter and object tables: four queries and their effects, then a battle table file of
  // the encounter table, the encounter sets, the floor rows, the field rows and the object sets.
  {
    auto u16 = [](std::string& s, size_t at, uint16_t v) { s[at] = static_cast<char>(v & 0xFF), s[at + 1] = static_cast<char>(v >> 8); };
    std::string sets(4 * 124, '\0'), floors(40 * 10, '\0'), fields(200 * 10, '\0'), objects(4 * 180, '\0');
    for (int n = 0; n < 4; ++n) {
      std::string set(124, '\0');
      set[0] = static_cast<char>(n == 3 ? 0 : 6), set[1] = static_cast<char>(n), set[2] = 2;
      for (int e = 0; e < 30; e += 1 + n) u16(set, 4 + 4 * e, static_cast<uint16_t>(e % 7 ? 100 + e : 0)), u16(set, 6 + 4 * e, static_cast<uint16_t>(e + n));
      sets.replace(124 * n, 124, set);
      for (int e = 0; e < 15; e += 2) {
        u16(objects, 180 * n + 12 * e, static_cast<uint16_t>(e + 1));
        u16(objects, 180 * n + 12 * e + 2, static_cast<uint16_t>(n == 2 ? 0 : 3990 + e));
        objects[180 * n + 12 * e + 7] = static_cast<char>(e & 1 ? 0 : 1);
      }
    }
    auto rows = [&](std::string& t, int count) {
      for (int r = 0; r < count; ++r) {
        u16(t, 10 * r, static_cast<uint16_t>(r % 5));  // set 4 lies past the sets
        t[10 * r + 2] = static_cast<char>(r % 9), t[10 * r + 3] = static_cast<char>(r % 11), t[10 * r + 4] = static_cast<char>(r % 4);
        u16(t, 10 * r + 6, static_cast<uint16_t>(r % 3 == 2 ? 0xFFFF : r % 4));
      }
    };
    rows(floors, 40);
    rows(fields, 200);
    const std::string file = battle_table::build({std::string(28 * 4, '\x01'), sets, floors, fields, objects});
    // Queries: dungeon floors, a boss floor, field majors 30 and 33, a floor past the rows.
    put("encount_table", "floors-and-fields", std::string("\x15\x00\x05\x34\x07\x09\x1e\x02\x00\x21\x03\x00\x00\x02\x03\x04", 16) + file);
    put("encount_table", "past-the-rows", std::string("\x65\x00\xFF\x27\x14\x00\x1f\x00\x00\x47\x7f\x10\x01\x00\x03\x02", 16) + file);
    put("encount_table", "no-file", std::string(16, '\x15'));
  }

  // Encounter tables for the enemy groups: full and sparse rows, an empty row, a summon that fills a
  // group and one of id 0.
  put("enemy_group", "packed-and-sparse",
      enemy_group_input(7, {{1, 2, 3, 4, 5}, {0, 12, 0, 300, 0}, {0, 0, 0, 0, 0}, {335, 0, 0, 0, 1}}));
  put("enemy_group", "summon-of-id-0", enemy_group_input(0, {{9, 0, 0, 0, 0}, {0, 0, 0, 0, 8}}));
  put("enemy_group", "no-table", std::string("\x05\x00\x00\x00", 4));
  put("enemy_group", "short-enemy-table", enemy_group_input(2, {{1, 2, 3, 4, 5}, {6, 0, 0, 0, 1}}, 62 * 4 + 30));

  // Battle table files: slot count, arena step, then the file.
  put("btl_table", "three-records", std::string("\x03\x00", 2) + battle_table::build({std::string(12, 'a'), std::string(13, 'b'), ""}));
  put("btl_table", "twenty-slots", std::string("\x14\x02", 2) + battle_table::build(std::vector<std::string>(20, "tbl")));
  put("btl_table", "near-arena-end", std::string("\x02\x81", 2) + battle_table::build({std::string(8, 'x'), std::string(8, 'y')}));
  put("btl_table", "length-past-end", std::string("\x02\x00", 2) + battle_table::build({"ab", "cd"}, {-1, 999}));

  // Semblan model tables.
  ps_model::Set set0, set1;
  set0.records.resize(3);
  set0.records[1].rotation = 1;
  set0.rotations.resize(2);
  set1.records.resize(1);
  put("ps_model", "valid", ps_model::build(set0, set1));
  put("ps_model", "header-only", ps_model::build({}, {}));
  const int32_t beyond[4] = {3, 2, 1, 9};
  put("ps_model", "rotations-beyond", ps_model::build(set0, set1, beyond));

  // Native texture rasters: every kind and depth, a packet stream with a register tag, a cropped
  // 8-bit texture, and the faults the read refuses (short header, depth against the flag).
  {
    std::vector<uint8_t> rgba(4 * 4 * 4, 0x40), packets, pal8(1024, 0x80), pal4(64, 0x80);
    put("native_texture", "kind0-8888", native_raster(4, 4, 32, 0x0504, rgba));
    std::vector<uint8_t> regs(32, 0);
    regs[0] = 1, regs[7] = 0x10;  // packed registers, NLOOP 1, NREG 1
    packets = regs;
    gs_image(packets, rgba);
    put("native_texture", "kind2-32", native_raster(4, 4, 32, 0x20504, packets));
    std::vector<uint8_t> p8;
    gs_image(p8, gs_swizzle8(native_picture(32, 16, 256), 32, 16));
    gs_image(p8, pal8);
    put("native_texture", "kind2-8-cropped", native_raster(24, 16, 8, 0x22504, p8));
    std::vector<uint8_t> p4;
    gs_image(p4, gs_swizzle4(native_picture(32, 16, 16), 32, 16));
    gs_image(p4, pal4);
    put("native_texture", "kind2-4", native_raster(32, 16, 4, 0x24504, p4));
    std::vector<uint8_t> k1 = gs_swizzle4(native_picture(16, 8, 16), 16, 8);
    const uint32_t k1_bytes = uint32_t(k1.size());
    k1.insert(k1.end(), pal4.begin(), pal4.end());
    put("native_texture", "kind1-4", native_raster(16, 8, 4, 0x14504, k1, k1_bytes, 64));
    std::vector<uint8_t> k18 = gs_swizzle8(native_picture(16, 16, 256), 16, 16);
    k18.insert(k18.end(), pal8.begin(), pal8.end());
    put("native_texture", "kind1-8", native_raster(16, 16, 8, 0x12504, k18, 256, 1024));
    std::vector<uint8_t> k0{0x21, 0x03, 0x54, 0x06};
    k0.insert(k0.end(), pal4.begin(), pal4.end());
    put("native_texture", "kind0-4-width3", native_raster(3, 2, 4, 0x4504, k0, 4, 64));
    put("native_texture", "header-16", native_raster(4, 4, 32, 0x0504, rgba, 0, 0, 16));
    put("native_texture", "header-15", native_raster(4, 4, 32, 0x0504, rgba, 0, 0, 15));
    put("native_texture", "depth8-under-4bit", native_raster(16, 16, 8, 0x14504, k18, 256, 1024));
  }

  // Console-native packets: a count tag and an end tag, a reference tag, three sector meshes.
  const std::vector<uint32_t> counted = {0x10000001, 0, 0, 0, 1, 2, 3, 4, 0x70000000, 0, 0, 0};
  put("sg_native_packets", "geometry-one-mesh", native_packets(false, 1, {counted}));
  put("sg_native_packets", "reference-tag", native_packets(false, 1, {{0x30000000, 2, 0, 0, 0x70000000, 0, 0, 0}}));
  put("sg_native_packets", "sector-three-meshes", native_packets(true, 3, {counted, counted, {0x60000000, 0, 0, 0}}));
  // BMP files of every bit count, both headers and RLE8 rows.
  put("bmp", "24-width3", bmp_file(40, 3, 2, 24, 0, std::vector<uint8_t>(24, 9)));
  put("bmp", "32", bmp_file(40, 2, 2, 32, 0, std::vector<uint8_t>(16, 7)));
  put("bmp", "16", bmp_file(40, 2, 1, 16, 0, {0x00, 0xF8, 0xE0, 0x07}));
  put("bmp", "15", bmp_file(40, 2, 1, 15, 0, {0x00, 0x7C, 0x1F, 0x00}));
  put("bmp", "8", bmp_file(40, 3, 2, 8, 0, std::vector<uint8_t>(8, 3)));
  put("bmp", "8-short-header", bmp_file(12, 3, 2, 8, 0, std::vector<uint8_t>(8, 3)));
  put("bmp", "4", bmp_file(40, 3, 1, 4, 0, {0x12, 0x30, 0, 0}));
  put("bmp", "1", bmp_file(40, 10, 1, 1, 0, {0xA5, 0x40, 0, 0}));
  put("bmp", "rle8", bmp_file(40, 4, 3, 8, 1, {3, 5, 0, 0, 0, 3, 7, 8, 9, 0, 0, 0, 1, 6, 0, 1}));
  // Font images: with and without metrics, trailing bits after a glyph's last leaf.
  {
    using namespace fontbuild;
    put("font", "four-glyphs", build(pattern_spec(4, false)).bytes);
    put("font", "six-glyphs-metrics", build(pattern_spec(6, true)).bytes);
    Spec trailing = pattern_spec(3, true);
    trailing.trailingBits = {{1, 2}};
    trailing.palettes = 3;
    put("font", "trailing-bits", build(trailing).bytes);
  }
  // Message files: records, pages, speakers (table and variable slot), a MSG1 font, long runs.
  {
    bmdbuild::Spec s;
    s.msg1 = true;
    s.speakers = {"Ren", "Aki"};
    s.records = {{0, 1, {"page \xF1\x04", "two"}}, {1, 0xFFFF, {"yes", "no"}}, {0, 0x8003, {"x"}}, {0, 0xFFFF, {}}};
    s.font = std::string(48, '\x11');
    put("bmd", "msg1-records", bmdbuild::build(s).bytes);
    bmdbuild::Spec m;
    for (int k = 0; k < 40; ++k) m.records.push_back({1, 0xFFFF, {"o", "p", "q"}});
    put("bmd", "msg0-many-options", bmdbuild::build(m).bytes);
    // The same files as the battle result's message members, copied into engine blocks.
    put("br_message_copy", "msg1-records", bmdbuild::build(s).bytes);
    put("br_message_copy", "msg0-many-options", bmdbuild::build(m).bytes);
  }
  // The navigator's comment archive: a table of 12-byte entries (restriction word, message file
  // offset), then the comments' message files.
  {
    const auto navi_archive = [](const std::vector<std::string>& files, const std::vector<uint16_t>& restrictions,
                                 uint32_t extraOffset) {
      std::string table(12 * (files.size() + 1), '\0');
      std::string body;
      const auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&table[at], &v, 4); };
      for (size_t k = 0; k < files.size(); ++k) {
        const uint16_t r = k < restrictions.size() ? restrictions[k] : 0;
        std::memcpy(&table[12 * k], &r, 2);
        put32(12 * k + 4, static_cast<uint32_t>(table.size() + body.size()));
        body += files[k];
        body.resize((body.size() + 15) & ~size_t{15}, '\0');
      }
      put32(12 * files.size() + 4, extraOffset);  // one entry more, pointing where the seed says
      return table + body;
    };
    bmdbuild::Spec one;
    one.records = {{0, 0xFFFF, {"first"}}, {0, 0xFFFF, {"second"}}};
    bmdbuild::Spec none;
    const std::string a = bmdbuild::build(one).bytes, b = bmdbuild::build(none).bytes;
    put("btl_navi_archive", "two-comments", navi_archive({a, b}, {0, 0x101}, 0));
    put("btl_navi_archive", "offset-past-end", navi_archive({a, b}, {}, 0x7FFFFFF0));
    std::string cut = navi_archive({a}, {}, 0);
    put("btl_navi_archive", "header-cut", cut.substr(0, 12 * 2 + 20));
  }
  // Message texts: glyph codes, two-byte codes, a line break, tags with arguments, the prefix.
  put("text_walk", "codes-and-tags", std::string("A \x81\x41\xC1\x85\x0A\xF3\x42\x02\x01\x03\x01" "B\xF1\x04", 17));
  put("text_walk", "prefix", std::string("A\x08\x01\x01\xF2\x14\x05\x01" "C", 9));
  // Texture dictionaries in both layouts: each depth, several levels.
  put("sg_pi_texdict", "first-32", pi_dictionary(0, 2, 32));
  put("sg_pi_texdict", "first-8-levels", pi_dictionary(0, 1, 8, 2));
  put("sg_pi_texdict", "first-4", pi_dictionary(0, 1, 4));
  put("sg_pi_texdict", "second-32", pi_dictionary(1, 2, 32));
  put("sg_pi_texdict", "second-8-levels", pi_dictionary(1, 1, 8, 2));
  put("sg_pi_texdict", "empty", pi_dictionary(1, 0, 32));

  // Image chunk bodies: each depth, a wider stored stride, two images in a row.
  put("sg_image", "depth32", image_body(3, 2, 32, 12, 24));
  put("sg_image", "depth8", image_body(3, 2, 8, 4, 8 + 1024));
  put("sg_image", "depth4", image_body(5, 1, 4, 8, 8 + 64));
  put("sg_image", "wider-stride", image_body(2, 2, 32, 12, 24));
  put("sg_image", "two", image_body(1, 1, 32, 4, 4) + image_body(1, 1, 8, 4, 4 + 1024));

  // World chunk bodies: a tree with left and right spines, a root world sector, a native world.
  put("sg_world", "tree", world_string(test_world()));
  worldbuild::WorldShape single;
  single.root = worldbuild::leaf(3, {{0, 1, 2, 0}});
  single.format = worldbuild::kOverlap | worldbuild::kNormals | worldbuild::kPrelit | 0x00020000;
  put("sg_world", "single", world_string(single));
  worldbuild::WorldShape native_world = test_world();
  native_world.format |= worldbuild::kNative;
  put("sg_world", "native", world_string(native_world));
  {
    // The 2D toolkit's chunks: byte 0 picks the brush (1) or the path (0) reader.
    auto as_string = [](char pick, const ChunkBuilder& b) {
      const std::vector<uint8_t> v = b.build();
      return std::string(1, pick) + std::string(v.begin(), v.end());
    };
    auto brush = [](ChunkBuilder& b, int32_t follows) {
      b.u32(1);
      for (int i = 0; i < 24; ++i) b.f32(float(i * 11));
      b.u32(3).f32(0.5f).u32(uint32_t(follows));
    };
    ChunkBuilder plain;
    brush(plain, 0);
    put("sg_2d_chunks", "brush", as_string(1, plain));
    for (const char* name : {"tex", "x"}) {
      ChunkBuilder t;
      brush(t, 1);
      t.chunk(9, std::vector<uint8_t>{1, 2, 3, 4});
      t.begin(6).chunk(1, std::vector<uint8_t>{0x02, 0x11, 0, 0});
      std::vector<uint8_t> n(name, name + std::strlen(name));
      n.resize(4, 0);
      t.chunk(2, n).chunk(2, std::vector<uint8_t>{0, 0, 0, 0}).chunk(3, std::vector<uint8_t>{}).end();
      put("sg_2d_chunks", std::string("brush-texture-") + name, as_string(1, t));
    }
    auto node = [](ChunkBuilder& b, int32_t type, float x, float y) { b.u32(uint32_t(type)).f32(x).f32(y).f32(0).f32(0).f32(0); };
    ChunkBuilder chain;
    chain.u32(1).u32(3).u32(7).f32(0.5f);
    node(chain, 0, 0, 0), node(chain, 1, 10, 0), node(chain, 1, 10, 10);
    chain.begin(0x1A1).u32(1).u32(1).u32(7).f32(1.5f);
    node(chain, 0, 1, 2);
    chain.begin(0x1A1).u32(1).u32(0).u32(3).f32(2.5f).end().end();
    put("sg_2d_chunks", "path-chain", as_string(0, chain));
    ChunkBuilder curve;
    curve.u32(1).u32(4).u32(1).f32(0);
    node(curve, 0, 0, 0), node(curve, 2, 0, 10), node(curve, 2, 10, 10), node(curve, 2, 10, 0);
    put("sg_2d_chunks", "path-curve", as_string(0, curve));
  }
  {
    // The 2D toolkit's text readers: byte 0 picks the texture (0), image (1) or outline (2) font
    // file after its kind line, or (3) a string object's stream body.
    put("sg_2d_text", "texture", std::string(1, '\0') + "page\n4\n65 0 0 8 16\n12354 8 0 16 16\nskipped\n-5 0 0 1 1\n");
    put("sg_2d_text", "texture-mask", std::string(1, '\0') + "page mask\n\n66 0 0 4 8\n");
    put("sg_2d_text", "image", std::string(1, '\1') + "page\n3\nAB\xC3\xA9\xE3\x81\x82\xF0\x80\x81\x82" "CDEFGH\npage\n\nxyz\n");
    put("sg_2d_text", "image-error", std::string(1, '\1') + "page\n0\nA\xF0\x90\n");
    put("sg_2d_text", "outline",
        std::string(1, '\2') + "1\n A\nBEGIN\nM 0 0\nL 0.5 1\nL 1 0\nCLOSE\nC 0 0 1 1 2 2\nM 0.6 0\nEND\n\n \xE3\x81\x82\n"
                              "BEGIN\nBEGIN\nM 0 0\nL 1 1\nEND\n B\nBEGIN\nM 0 0\n");
    ChunkBuilder str;
    str.u32(3).f32(12.0f).bytes({'A', 'B', 'C', 0}).u32(4).bytes({'m', 'e', 'n', 'u', 0});
    ChunkBuilder brush;
    brush.u32(1);
    for (int i = 0; i < 24; ++i) brush.f32(float(i * 10));
    brush.u32(1).f32(0.5f).u32(0);
    str.chunk(0x1A2, brush.build());
    const std::vector<uint8_t> v = str.build();
    put("sg_2d_text", "string", std::string(1, '\3') + std::string(v.begin(), v.end()));
  }
  {
    // The 2D object stream: a root scene header and body (its child count, the shape piece table,
    // then the children).
    using namespace t2dstream;
    auto as_string = [](const ChunkBuilder& b) {
      const std::vector<uint8_t> v = b.build();
      return std::string(v.begin(), v.end());
    };
    auto shape = [](ChunkBuilder& b, uint32_t index, int32_t depth) {
      object(b, Header{2, depth});
      b.u32(index);
    };
    Subpath curved = square(8);
    curved.flat = false;
    curved.points[2].type = 2;
    curved.points[3].type = 2;
    curved.points[4].type = 2;
    const std::vector<Piece> pieces = {Piece{{fill({square(), curved}), stroke({line(3), square(4)})}},
                                       Piece{{Node{false, 0, {}, {255, 255, 255, 255}, 1}, stroke({line(1)}, {10, 20, 30, 40})}}};
    ChunkBuilder rich;
    object(rich, Header{1});
    scene(rich, 6, pieces);
    shape(rich, 0, 5);
    object(rich, Header{0, 9});
    Header moved{2, 3};
    moved.chunkBeforeMatrix = true;
    moved.tx = 4;
    object(rich, moved);
    rich.u32(1);
    object(rich, Header{3, -1});
    path(rich, {square(), line(2)});
    object(rich, Header{1, 2});
    scene(rich, 2);
    shape(rich, 1, 1);
    shape(rich, 0, 0);
    ChunkBuilder label;
    label.u32(3).f32(12.0f).bytes({'A', 'B', 'C', 0}).u32(4).bytes({'m', 'e', 'n', 'u', 0});
    brush(label, {200, 100, 50, 255}, 1);
    object(rich, Header{4, 7});
    rich.bytes(label.build());
    put("sg_2d_scene", "every-kind", as_string(rich));
    ChunkBuilder empty;
    object(empty, Header{1});
    scene(empty, 0, std::vector<Piece>{});
    put("sg_2d_scene", "empty", as_string(empty));
    ChunkBuilder deep;
    object(deep, Header{1});
    scene(deep, 1, std::vector<Piece>{pieces[1]});
    for (int i = 1; i < 30; ++i) {
      object(deep, Header{1});
      scene(deep, 1);
    }
    shape(deep, 0, 0);
    put("sg_2d_scene", "thirty-levels", as_string(deep));
    ChunkBuilder outside;
    object(outside, Header{1});
    scene(outside, 2, pieces);
    shape(outside, 5, 0);
    shape(outside, 1, 0);
    put("sg_2d_scene", "index-outside", as_string(outside));
    const std::string whole = as_string(rich);
    put("sg_2d_scene", "every-kind-cut", whole.substr(0, whole.size() / 2));
    // The 2D animation reader: whole animations over the 4 bound objects, and broken ones.
    AnmAnimation all;
    AnmChange every;
    every.kinds = 0x1F;
    every.object = 3;
    every.matrixFlags = 3;
    every.matrix = {0, 1, 0, -1, 0, 0, 0, 0, 1, 2, 3, 0};
    every.offset = {0.1f, 0.2f, 0.3f, 0.4f};
    every.visible = 5;
    every.depth = -2;
    every.pair = {1, 2, 7, 8};
    all.cue(0).record(every).show(0, 0, 1);
    all.cue(0.5f).pair(2, {0, 3, 0, 0});
    all.cue(0.5f).mult(1, {1, 0, 0, 1});
    all.cue(2).show(1, 1, 9);
    put("sg_anim2d", "every-kind", anm_string(all));
    put("sg_anim2d", "no-cues", anm_string(AnmAnimation{}));
    put("sg_anim2d", "two-cues", anm_with([](AnmAnimation&) {}));
    put("sg_anim2d", "foreign-chunk-before-list", anm_with([](AnmAnimation& a) {
          ChunkBuilder b;
          b.chunk(0x1A5, std::vector<uint8_t>{9, 9, 9});
          a.last().before = b.build();
        }));
    put("sg_anim2d", "kinds-above-0x10", anm_with([](AnmAnimation& a) {
          AnmChange c;
          c.kinds = 0x60;
          a.record(c);
        }));
    put("sg_anim2d", "falling-times", anm_with([](AnmAnimation& a) { a.cue(0.25f).show(3, 1, 0); }));
    put("sg_anim2d", "list-ends-early", anm_with([](AnmAnimation& a) { a.last().list.count = 4; }));
    // The maestro's table sections: labels, list starts, messages, one after the other.
    const auto tables = [](const std::vector<AnmLabel>& labels, const std::vector<int32_t>& starts,
                           const std::vector<AnmMessage>& messages) {
      ChunkBuilder b;
      AnmMaestroTables::write_labels(b, labels);
      AnmMaestroTables::write_list_starts(b, starts);
      AnmMaestroTables::write_messages(b, messages);
      const std::vector<uint8_t> v = b.build();
      return std::string(v.begin(), v.end());
    };
    put("sg_maestro_tables", "empty", tables({}, {}, {}));
    put("sg_maestro_tables", "two-lists",
        tables({{{'i', 'd', 'l', 'e', 0}, 1, 2}, {{}, 0, 7}}, {0, 2},
               {{5, -1, 0, 0}, {0}, {12, -1, 1, 1}, {3, 1, 0, 1}, {7, 0, 1, 3}, {0}}));
    put("sg_maestro_tables", "self-posting", tables({}, {0}, {{3, -1, 0, 1}, {0}}));
    put("sg_maestro_tables", "bad-starts", tables({}, {-1, 40, 1}, {{4}, {6, 9, -2, 4}}));
    // A buttons section after the tables: slots 2, and slots 40 (more than a button holds).
    for (const int32_t slots : {2, 40}) {
      ChunkBuilder b;
      AnmMaestroTables::write_labels(b, {});
      AnmMaestroTables::write_list_starts(b, {0});
      AnmMaestroTables::write_messages(b, {{3}, {0}});
      AnmMaestroTables::write_buttons(b, {{1, 0, 0x5F, {0, 0}}, {2, 3, 0x1F, {0}}}, slots);
      const std::vector<uint8_t> v = b.build();
      put("sg_maestro_tables", slots == 2 ? "buttons" : "buttons-wide-slots", std::string(v.begin(), v.end()));
    }
  }
  {
    // Whole .anm files: the scenario's, its maestro after a foreign chunk, without nodes or scene,
    // cut in half, and with a broken limit (a child index past the button object's children).
    const auto as_string = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
    const AnmMaestroFile sound = anmscenario::file();
    put("sg_maestro", "scenario", as_string(anmscenario::anm(sound)));
    ChunkBuilder foreign;
    foreign.chunk(0x1A2, std::vector<uint8_t>(12, 0x33));
    std::vector<uint8_t> after = foreign.build();
    const std::vector<uint8_t> whole = anmscenario::anm(sound);
    after.insert(after.end(), whole.begin(), whole.end());
    put("sg_maestro", "after-foreign-chunk", as_string(after));
    AnmMaestroFile bare = sound;
    bare.nodes.clear();
    bare.sceneFlag = 0;
    put("sg_maestro", "no-scene-no-nodes", as_string(anmscenario::anm(bare)));
    put("sg_maestro", "cut", as_string(whole).substr(0, whole.size() / 2));
    AnmMaestroFile broken = sound;
    broken.nodes[1].childIndex = 9;
    put("sg_maestro", "child-index-outside", as_string(anmscenario::anm(broken)));
  }
  put("sg_material", "empty", material_list_body(0, {}, [](ChunkBuilder&) {}));
  put("sg_material", "one", material_list_body(1, {-1}, [](ChunkBuilder& b) { material_chunk(b, 0xFF8040FF, nullptr); }));
  put("sg_material", "shared-textured", material_list_body(4, {-1, -1, 0, 2}, [](ChunkBuilder& b) {
        material_chunk(b, 0x11223344, "wood");
        material_chunk(b, 0x55667788, "wood", 0x77);
      }));

  // Geometry chunks: lists and strips, every array, two targets, no vertices, a native one.
  using Tri = GeometryChunk::Triangle;
  const std::vector<Tri> quad = {{0, 1, 2, 0}, {2, 1, 3, 1}, {2, 3, 0, 0}};
  put("sg_geometry", "list", as_string(GeometryChunk::sound(4, quad, 0x4, 2).build()));
  put("sg_geometry", "strip-prelit-normals", as_string(GeometryChunk::sound(4, quad, 0x1 | 0x8 | 0x10 | 0x80, 2).build()));
  GeometryChunk morph = GeometryChunk::sound(4, quad, 0x30004, 1);
  morph.targetCount = 2;
  morph.targets.push_back(morph.targets[0]);
  put("sg_geometry", "two-targets", as_string(morph.build()));
  GeometryChunk empty;
  empty.triangleCount = 5;
  put("sg_geometry", "no-vertices", as_string(empty.build()));
  GeometryChunk native;
  native.format = 0x1000000;
  native.vertexCount = 12;
  put("sg_geometry", "native", as_string(native.build()));
  put("sg_geometry", "two-chunks",
      as_string(GeometryChunk::sound(3, {{0, 1, 2, 0}}, 0, 1).build()) + as_string(GeometryChunk::sound(4, quad, 0x1, 2).build()));
  // Clump streams and light chunks.
  // Field world files: clump, world and other chunks at the top level, and hostile lengths.
  {
    const std::vector<uint8_t> body = clump::body(small_clump());
    ChunkBuilder file;
    file.chunk(16, body).chunk(11, std::vector<uint8_t>{1, 2, 3, 4}).chunk(99, std::string("other")).chunk(16, body);
    put("field_world", "clumps-and-world", chunk_text(file.build()));
    ChunkBuilder many;
    for (int i = 0; i < 34; ++i) many.chunk(16, body);
    many.chunk(11, std::string("a")).chunk(11, std::string("b")).chunk(11, std::string("c"));
    put("field_world", "over-the-caps", chunk_text(many.build()));
    ChunkBuilder past;
    past.chunk(16, body).chunk(16, body, ChunkBuilder::claimed(0x7FFFFFF0));
    put("field_world", "length-past-end", chunk_text(past.build()));
    put("field_world", "truncated", chunk_text(file.build(40)));
  }
  // FBN placement files (valid, an old version, hostile sizes and counts) and FILTER.FLD tables.
  {
    using field_test::FbnBuilder;
    using field_test::FbnNpcSpec;
    FbnBuilder f;
    f.npc(FbnNpcSpec{}).placeholder(0xC02).point({3, {1, 2, 3}});
    put("field_fbn", "fbn", std::string(1, '\0') + f.build());
    FbnBuilder old = f;
    old.version = 0x10000;
    put("field_fbn", "fbn-old-version", std::string(1, '\0') + old.build());
    FbnBuilder size = f;
    size.npcSizeWord = 100;
    put("field_fbn", "fbn-record-size", std::string(1, '\0') + size.build());
    FbnBuilder count = f;
    count.npcCountWord = 0x0E38E38F;  // 36 x count wraps
    put("field_fbn", "fbn-count-wraps", std::string(1, '\0') + count.build());
    FbnBuilder cut = f;
    cut.truncateTo = 100;
    put("field_fbn", "fbn-truncated", std::string(1, '\0') + cut.build());
    field_test::FilterFldBuilder t;
    t.fill(1, 3, 200, 100, 50, 128).fill(255, 1, 1, 2, 3, 4);
    put("field_fbn", "filter", std::string(1, '\1') + t.build());
    t.truncateTo = 1000;
    put("field_fbn", "filter-short", std::string(1, '\1') + t.build());
  }
  // Field environment, hit and map files: every version, cut files, old versions, lying counts.
  {
    using namespace field_test;
    for (uint32_t v = 0x10000; v <= 0x10004; ++v) {
      EnvBuilder env;
      env.version = v;
      env.overrideOn = 0xFF;
      env.nearClip = v == 0x10004 ? 50.0f : 0.5f;
      put("field_env", "v" + std::to_string(v - 0x10000), env.image());
    }
    EnvBuilder cut;
    cut.cut = 0x1FF;
    put("field_env", "cut-short", cut.image());
    EnvBuilder old;
    old.version = 0xFFFF;
    put("field_env", "old-version", old.image());
    HbnBuilder hbn;
    hbn.areas = {{0x405, 9, 77, {1, 2, 3}, 4, 6, 30}};
    hbn.type21 = {{6, 12, 88, {5, 0, 5}, 2, 2, 0}};
    for (int k = 0; k < 6; ++k) hbn.pieces[k] = {{uint16_t(k + 1), {float(k), 1, 2}, 10.0f + k}};
    for (uint32_t v = 0x10000; v <= 0x10003; ++v) {
      hbn.version = v;
      put("field_hbn", "v" + std::to_string(v - 0x10000), hbn.image());
    }
    HbnBuilder lying = hbn;
    lying.counts[1] = 5;
    put("field_hbn", "count-past-data", lying.image());
    HbnBuilder wrapping = hbn;
    wrapping.counts[0] = 0x08000000;
    put("field_hbn", "count-wraps", wrapping.image());
    HbnBuilder cutHbn = hbn;
    cutHbn.cut = 80;
    put("field_hbn", "cut-in-records", cutHbn.image());
    put("field_hbn", "map", MapBuilder{}.image());
    MapBuilder shortMap;
    shortMap.cut = 4099;
    put("field_hbn", "map-short", shortMap.image());
    EventEntrySpec area;
    area.flags[0] = 12;
    area.button = 1;
    area.areaName = 3;
    area.procedure = 4;
    area.targetKind = 2;
    EventEntrySpec door;
    door.major = 12;
    door.minor = 5;
    door.modelId = 0x2801;
    door.sound = 0x1234;
    door.targetKind = 7;
    put("field_event_table", "table", event_table({area, door, {}}));
    put("field_event_table", "table-stray-bytes", event_table({area}, 43));
    put("field_event_table", "empty", "");
    // The field enemy table: six think parameter records, then three weapon records; refused,
    // one without a weapon record and one longer than the image buffer.
    std::string enemies(384 + 3 * 24, '\0');
    for (size_t i = 0; i < enemies.size(); ++i) enemies[i] = static_cast<char>(i * 13);
    put("field_enemy_table", "table", enemies);
    put("field_enemy_table", "params-only", enemies.substr(0, 384));
    put("field_enemy_table", "past-the-buffer", std::string(384 + 257 * 24, '\x7F'));
  }
  {
    // The field icon archive: the nine icon images as members, and its faults.
    const char* names[] = {"i_f_icon01", "i_f_icon02", "i_f_icon03", "i_f_icon04", "i_f_icon05",
                           "i_f_icon06", "i_f_icon07", "i_f_icon01a", "i_f_icon01b"};
    PakBuilder icons;
    for (const char* n : names) icons.member(n, std::string("TMX0 ") + n);
    put("field_icons", "ficon", icons.build());
    put("field_icons", "ficon-end-header", PakBuilder(icons).end_header().build());
    put("field_icons", "ficon-truncated", PakBuilder(icons).truncate(icons.header_offset(4) + 100).build());
    put("field_icons", "ficon-big-size", PakBuilder(icons).recorded_size(2, 1u << 20).build());
  }
  {
    // The battle panels' resident images: two TMX images and the rush overlay's texture set.
    panel_test::SourceFrame title, segment;
    title.right = 16, title.bottom = 8;
    segment.left = 16, segment.right = 20, segment.bottom = 4, segment.flags = 3;
    segment.colors[0] = 0x80808080;
    const std::string set = panel_test::set_source(
        {TmxBuilder(0, 32, 8).pixels(std::string(1024, 'R')).build(),
         TmxBuilder(20, 8, 2).palettes(1, 0, std::string(64, 'p')).pixels("4bpp4bpp").build()},
        {title, segment});
    PakBuilder bs;
    bs.member("bs_init0.tmx", TmxBuilder(0, 2, 2).pixels("0123456789abcdef").build());
    bs.member("bs_init1.tmx", TmxBuilder(19, 4, 1).palettes(2, 0, std::string(2048, 'P')).pixels("idx!").build());
    bs.member("rush.bin", set);
    put("bs_init", "resident", bs.build());
    put("bs_init", "two-members", PakBuilder().member("a", TmxBuilder(0, 1, 1).pixels("abcd").build())
                                      .member("b", TmxBuilder(1, 1, 1).pixels("rgb").build()).build());
    put("bs_init", "truncated", PakBuilder(bs).truncate(bs.header_offset(2) + 300).build());
    put("bs_init", "short-pixels", PakBuilder()
                                       .member("a", TmxBuilder(0, 64, 64).pixels("abcd").build())
                                       .member("b", TmxBuilder(2, 4, 4).build())
                                       .member("c", set.substr(0, 60))
                                       .build());
  }
  put("sg_clump", "small", chunk_text(clump::body(small_clump())));
  put("sg_clump", "many", chunk_text(clump::body(clump::many(6, 2, 8, 9))));
  {
    clump::Clump own = small_clump();
    own.geometries.clear();
    for (clump::Atomic& a : own.atomics) a.own = clump::Geometry{};
    put("sg_clump", "own-geometries", chunk_text(clump::body(own)));
    clump::Clump lying = small_clump();
    lying.atomicCount = 3;
    put("sg_clump", "atomic-count-lies", chunk_text(clump::body(lying)));
  }
  put("sg_clump", "light", light_body(0));

  // User-data sub-chunk bodies: integer, real and string arrays (one null string, one unnamed
  // array), and the same cut short.
  ChunkBuilder user;
  user.u32(3).u32(3).bytes({'i', 'd', 0}).u32(1).u32(2).u32(7).u32(9);
  user.u32(0).u32(2).u32(1).f32(0.5f);
  user.u32(5).bytes({'n', 'a', 'm', 'e', 0}).u32(3).u32(2).u32(3).bytes({'a', 'b', 0}).u32(0);
  put("sg_userdata", "three-arrays", as_string(user.build()));
  put("sg_userdata", "truncated", as_string(user.build(40)));

  put("sg_uvanim", "dictionary-one-clip", uv_dict({uv_clip("water", {-1, -1, 0, 1})}, 1));
  put("sg_uvanim", "dictionary-two-clips", uv_dict({uv_clip("a", {-1, -1, 0, 1}), uv_clip("b", {-1, -1, 0, 1})}, 2));
  put("sg_uvanim", "dictionary-link-outside", uv_dict({uv_clip("c", {-1, -1, 7, 1})}, 1));
  put("sg_uvanim", "dictionary-count-lies", uv_dict({uv_clip("d", {-1, -1, 0, 1})}, 3));
  put("sg_uvanim", "material-0x81", uv_material(0x81, {"first", "seventh"}));
  put("sg_uvanim", "material-short", uv_material(0xFF, {"x"}));
  put("sg_geomanim", "ring", geom_records({{0, 0, 1, 0x3F800000, 1}, {0, 1, 65538, 0x3F000000, 2}, {0, 2, 0, 0x40000000, 0}}));
  put("sg_geomanim", "next-outside", geom_records({{0, 0, 1, 0x3F800000, 5}}));
  put("sg_geomanim", "none", geom_records({}));
  put("sg_hanim", "clip-two-nodes", hanim_clip(6, {0, 36, 0, 36, 72, 108}));
  put("sg_hanim", "clip-truncated", hanim_clip(6, {0, 36, 0}));
  {
    const auto bytes = [](const rmd::Builder& b) {
      const std::vector<uint8_t> v = b.build();
      return std::string(v.begin(), v.end());
    };
    rmd::Builder whole;
    whole.count(4).effect(10, 12, 8).clump().placeholder().next_entry().entry(2.0f, 16).helpers({rmd::Helper{}})
        .scale().shared(8).effect(3, 3, 4).next_entry().alias(0).next_slot().placeholder().end();
    put("model_rmd", "every-chunk", bytes(whole));
    rmd::Builder hostile;
    hostile.count(2).next_entry(5).entry().alias(900).helpers({rmd::Helper{}}, 40).effect(1, 1, 4, 0, 0, 1000);
    put("model_rmd", "hostile", bytes(hostile));
    rmd::Builder nested;
    nested.begin_container().placeholder().mat_anim(0, {1, 2, 3}).end_container().count(0).count(65535);
    put("model_rmd", "container-and-counts", bytes(nested));
  }
  put("model_scale", "node-five-moving", model_scale(1, {1, 1, 2, 1}, {5}));
  put("model_scale", "head-key-looking", model_scale(3, {1, 2, 3, 0.5f}, {7}));
  put("model_scale", "index-past-nodes", model_scale(5, {1, 1, 2, 2}, {0, 200, 9}));
  put("model_scale", "zero-factors-angles", model_scale(6, {0, 0, 0, 0}, {2, 3}));
  put("model_anim", "clip-three", model_clip({0, 0, 52}));
  put("model_anim", "clip-later-link", model_clip({0, 104, 0}));
  put("model_anim", "transparency", model_materials(0, 3, 8, "skin"));
  put("model_anim", "colour", model_materials(1, 2, 16, "skin"));
  put("model_anim", "no-match", model_materials(0, 2, 8, "cloth"));
  put("model_anim", "narrow-stride", model_materials(1, 2, 8, "skin"));
  put("model_effect", "one-range", model_effect({{10, 12, 16, 4, 1}}));
  put("model_effect", "two-chunks", model_effect({{1, 1, 8, 0, 0}, {5000, 5004, 32, 2, 1}}));
  put("model_effect", "empty-data", model_effect({{3, 2, 0, 0, 0}}));
  {
    // The epilogue's day table: rows of {event or script, month, day, slot, flags}.
    auto day = [](uint16_t number, uint8_t parameter, uint8_t month, uint8_t d, uint8_t slot) {
      ClndEpilogueDay r{};
      r.number = number;
      r.parameter = parameter;
      r.month = month;
      r.day = d;
      r.slot = slot;
      for (int16_t& f : r.set) f = -1;
      for (int16_t& f : r.clear) f = -1;
      r.set[0] = 100;
      r.clear[0] = 101;
      return std::string(reinterpret_cast<const char*>(&r), sizeof r);
    };
    put("epilogue_days", "three-days", day(120, 7, 3, 31, 6) + day(42, 255, 4, 1, 2) + day(7, 0, 4, 2, 8));
    put("epilogue_days", "longer-than-its-place", std::string(5000, '\x01'));
  }
  // Effect files for the real kinds: two nodes of one kind each (flash, ring, track, lightning,
  // wind and the rest that have bodies), their data's reference B on a block after the record.
  for (uint16_t kind : {2, 10, 12, 13, 15, 16, 26, 30, 31}) {
    epltest::EplImage image;
    for (int i = 0; i < 2; ++i) {
      epltest::EplNodeSpec n;
      n.kind = kind;
      n.variant = int16_t(i);
      n.refB = 0x30;
      image.nodes.push_back(n);
    }
    const std::vector<uint8_t> v = image.build();
    put("eff_kinds", "kind-" + std::to_string(kind), std::string(v.begin(), v.end()));
  }
  put("epl", "three-nodes", epl(epltest::EplHostile::kNone, 3, true));
  put("epl", "no-nodes", epl(epltest::EplHostile::kNone, 0, false));
  put("epl", "kind-40", epl(epltest::EplHostile::kKind40, 2, false));
  put("epl", "forward-shared", epl(epltest::EplHostile::kForwardShared, 2, false));
  put("epl", "bad-parent", epl(epltest::EplHostile::kBadParent, 2, false));
  put("epl", "huge-count", epl(epltest::EplHostile::kHugeCount, 1, false));
  put("epl", "offset-past-end", epl(epltest::EplHostile::kOffsetPastEnd, 2, false));
  put("eff_sprite", "track", std::string(1, '\0') + sprite_track(false));
  {
    // Sprite sets: byte 0 the widescreen and menu switches and the record's stretches.
    SprFrame flipped = spr_frame(0, 0, 4, 2);
    flipped.flags = kSprFlipHorizontal | kSprFlipVertical, flipped.extendLeft = 2, flipped.displayWidth = 8;
    SprFrame far_slot = spr_frame(1, 1, 3, 3);
    far_slot.textureIndex = 31, far_slot.blend = kSprBlendAdditive, far_slot.extendTop = 1;
    const std::string direct = TmxBuilder(0, 4, 2).pixels(std::string(32, '\x40')).build();
    const std::string indexed = TmxBuilder(20, 4, 2).palettes(1, 0, std::string(64, '\x80')).pixels("\x01\x23\x45\x67").build();
    put("spr_set", "two-images", std::string(1, '\x03') + spr_file({direct, indexed}, {flipped, far_slot}));
    put("spr_set", "frames-only", std::string(1, '\x30') + spr_file({}, {spr_frame(0, 0, 2, 2)}));
    put("spr_set", "cut-short", std::string(1, '\x0C') + spr_file({direct}, {flipped}).substr(0, 60));
    // Camp archives: 14 sprite members (the second with an image), and a short archive.
    PakBuilder camp;
    for (int i = 0; i < 14; ++i)
      camp.member("c" + std::to_string(i) + ".spr", i == 1 ? spr_file({direct}, {flipped}) : spr_file({}, {far_slot}));
    put("camp_archive", "fourteen", camp.build());
    PakBuilder few;
    few.member("a.spr", spr_file({}, {spr_frame(0, 0, 2, 2)})).member("b.spr", spr_file({indexed}, {flipped}));
    put("camp_archive", "two-members", few.build());
    // Field panel archives: the area panel's plate set (with an image), and an empty archive.
    PakBuilder area;
    area.member("areapnl.spr", spr_file({direct}, {spr_frame(0, 0, 4, 2), flipped, far_slot}));
    put("panel_archives", "area-plate", std::string(1, '\0') + area.build());
    put("panel_archives", "area-no-members", std::string(1, '\0') + PakBuilder().build());
    // The party panel's 18 sets (one with an image), and an archive of three.
    PakBuilder party;
    for (int i = 0; i < 18; ++i)
      party.member("p" + std::to_string(i) + ".spr", i == 6 ? spr_file({direct}, {flipped, far_slot})
                                                            : spr_file({}, std::vector<SprFrame>(9, spr_frame(0, 0, 8, 4))));
    put("panel_archives", "party-eighteen", std::string(1, '\1') + party.build());
    PakBuilder three;
    for (int i = 0; i < 3; ++i) three.member("q.spr", spr_file({}, {spr_frame(0, 0, 2, 2)}));
    put("panel_archives", "party-three", std::string(1, '\3') + three.build());
  }
  {
    PakBuilder six;
    for (int i = 0; i < 6; ++i) six.member("m" + std::to_string(i) + ".bin", std::string(40 + 24 * size_t(i), char('a' + i)));
    put("br_archives", "six-members-main-story", std::string(1, '\0') + six.build());
    PakBuilder three;
    three.member("bmd0", "BMD0").member("bmd1", std::string(300, 'x')).member("grow", "G");
    put("br_archives", "three-members-ags", std::string(1, '\3') + three.build());
    put("br_archives", "size-past-end-ags2", std::string(1, '\1') + PakBuilder(six).recorded_size(2, 0x7FFFFFF0).build());
  }
  {
    // Battle panel archives: byte 0 the scenario and flag 752, bytes 1 to 3 the party's ids.
    PakBuilder all;
    for (int i = 0; i < 21; ++i) all.member("bp" + std::to_string(i) + ".bin", std::string(20 + 8 * size_t(i), char('A' + i)));
    put("bp_res_archives", "twenty-one-members-main-story", std::string("\0\4\0\x09", 4) + all.build());
    PakBuilder three;
    three.member("tut0", "BMD0").member("tut1", std::string(300, 't')).member("tut2", "");
    put("bp_res_archives", "three-members-ags", std::string("\3\5\6\xF0", 4) + three.build());
    put("bp_res_archives", "size-past-end-ags2", std::string("\1\x0A\x02\x03", 4) + PakBuilder(all).recorded_size(7, 0x7FFFFFF0).build());
  }
  {
    // Opening archives: byte 0 bit 0 the title archive (else the logo archive).
    const std::string tmx = TmxBuilder(0, 4, 2).pixels(std::string(32, '\x40')).build();
    PakBuilder logo;
    logo.member("logo0.tmx", tmx).member("logo1.tmx", TmxBuilder(20, 2, 1).palettes(1, 0, std::string(64, '\x80')).pixels("\x10").build());
    put("op_archives", "two-logos", std::string(1, '\0') + logo.build());
    put("op_archives", "logo-size-past-end", std::string(1, '\0') + PakBuilder(logo).recorded_size(1, 0x7FFFFFF0).build());
    PakBuilder title;
    title.member("title.set", std::string(64, '\0'));
    for (int i = 1; i < 15; ++i) title.member("t" + std::to_string(i) + ".tmx", tmx);
    put("op_archives", "title-fifteen", std::string(1, '\1') + title.build());
    put("op_archives", "title-cut-short", std::string(1, '\1') + title.build().substr(0, 1500));
  }
  {
    // Staff-roll archives: byte 0 bit 0 the epilogue; member 0 the staff table, 1 and 2 the fonts.
    auto archive = [](const std::string& table) {
      return PakBuilder().member("ed_sr.tbl", table).member("f6.fnt", std::string(48, 'f')).member("f7.fnt", "g").build();
    };
    ParamTableBuilder roll;
    roll.entry("STAFF").entry("Alpha\tBeta Gamma").caption().line().line().blank(2).half().byte(9);
    for (int i = 0; i < 30; ++i) roll.entry("line " + std::to_string(i)).line();
    roll.end();
    put("ed_archive", "main-story-roll", std::string(1, '\0') + archive(roll.build()));
    put("ed_archive", "epilogue-roll", std::string(1, '\1') + archive(roll.build()));
    put("ed_archive", "end-before-last", std::string(1, '\0') + archive(ParamTableBuilder().entry("a").entry("b").line().end().build()));
    put("ed_archive", "text-past-end", std::string(1, '\0') + archive(ParamTableBuilder(roll).field(6, 0x7FFFFFFF).build()));
    put("ed_archive", "no-fonts", std::string(1, '\0') + PakBuilder().member("t", roll.build()).build());
  }
  {
    // Cut-in archives: byte 0 the switches (handed over 1, end while reading 2, empty reads 4,
    // hold cleared 8, hidden and drawn at once 0x10); entry 0 the script (42-byte header, then
    // 18-byte entries), then the textures.
    auto entry = [](uint8_t kind, uint8_t command, int16_t x, int16_t y) {
      std::string e(18, '\0');
      e[0] = char(kind), e[1] = char(command);
      for (int c = 0; c < 4; ++c) e[2 + 2 * c] = char(200);
      std::memcpy(&e[10], &x, 2);
      std::memcpy(&e[12], &y, 2);
      std::memcpy(&e[14], &x, 2);
      std::memcpy(&e[16], &y, 2);
      return e;
    };
    std::string header(42, '\0');
    header[6] = 3;  // hold frame
    header[8] = 3;  // layers: a mask, a textured layer over it, a coloured outline
    header[10] = char(-100);
    std::string script = header;
    for (int f = 0; f < 5; ++f) script += entry(0, 0, 10, 10) + entry(0, 1, 90, 10) + entry(0, 1, 90, 80) + entry(0, 0xFF, 0, 0);
    script += entry(0, 0xFE, 0, 0);
    for (int f = 0; f < 5; ++f) script += entry(2, 0, 0, 0) + entry(2, 2, 60, 60) + entry(2, 1, 100, 0) + entry(2, 0xFF, 0, 0);
    script += entry(0, 0xFE, 0, 0);
    for (int f = 0; f < 4; ++f) script += entry(1, 0, 5, 5) + entry(1, 3, 0, 0) + entry(1, 1, 7, 9) + entry(1, 0xFF, 0, 0);
    script += entry(0, 0xFE, 0, 0);
    PakBuilder cpk;
    cpk.member("c04_4200.dat", script).member("a.tmx", std::string(64, 't')).member("b.tmx", std::string(64, 't'));
    put("cutin_archive", "three-layers-two-textures", std::string(1, '\0') + cpk.end_header().build());
    put("cutin_archive", "handed-over-hidden", std::string(1, '\x19') + cpk.end_header().build());
    put("cutin_archive", "end-while-reading", std::string(1, '\x02') + cpk.build());
    put("cutin_archive", "script-size-past-end",
        std::string(1, '\x05') + PakBuilder().member("s.dat", script.substr(0, 60)).recorded_size(0, 0x7FFFFFF0).build());
    put("cutin_archive", "long-texture-name",
        std::string(1, '\0') + PakBuilder().member("s.dat", script).member(std::string(200, 'n'), "x").build());
    // Battle cut-in effect archives: byte 0 the switches (Semblan effect 1 1, epilogue scenario 2,
    // the type from bit 2 on); cut-in archives carry their own end mark inside their entry.
    const std::string inner = cpk.build() + std::string(256, '\0');
    PakBuilder efc0;
    efc0.member("p0.cpk", inner).member("p1.cpk", inner).member("p2.cpk", inner);
    efc0.member("e1.epl", std::string(64, 'e')).member("e2.epl", std::string(64, 'e'));
    put("sbn_efect_archive", "effect0-type4", std::string(1, char(4 << 2)) + efc0.build());
    put("sbn_efect_archive", "effect0-two-entries-ags9", std::string(1, char(9 << 2 | 2)) +
                                                             PakBuilder().member("p0.cpk", inner).member("p1.cpk", inner).build());
    PakBuilder efc1;
    efc1.member("p.cpk", inner).member("mark.spr", std::string(64, '\0'));
    put("sbn_efect_archive", "effect1-type9", std::string(1, char(9 << 2 | 1)) + efc1.build());
    put("sbn_efect_archive", "effect1-inner-size-past-end",
        std::string(1, char(3 << 2 | 1)) + PakBuilder().member("p.cpk", PakBuilder(cpk).recorded_size(1, 0x7FFFFFF0).build()).build());
  }
  {
    const std::string tmx = card_tmx();
    auto common = card_common_archive;
    auto birth = birth_archive;
    put("card_textures", "ten-images", common(10, 0));
    put("card_textures", "offset-past-end", common(10, 0x7FFFFFF0));
    put("card_textures", "cut-short", common(10, 0).substr(0, 300));
    put("brp_birth_archive", "whole", birth(common(10, 0)));
    put("brp_birth_archive", "card-offset-past-member", birth(common(10, 0x7FFFFFF0)));
    put("brp_birth_archive", "card-cut-short", birth(common(10, 0).substr(0, 300)));
    put("brp_birth_archive", "two-members", PakBuilder().member("ground.tmx", tmx).member("gc_basic.bin", "x").build());
  }
  {
    // Card game files: byte 0 the scenario, then one file that the archive requests read as a pak
    // and the ground request as an image pack (the first name's bytes 4-5 give the count 3,
    // offsets 0).
    PakBuilder base;
    base.member(std::string("sfl/\3", 5), std::string(64, 'g'));
    for (int i = 1; i < 15; ++i) base.member("m" + std::to_string(i), std::string(20 + 8 * size_t(i), char('a' + i)));
    put("sfl_archives", "fifteen-members", std::string(1, '\0') + base.build());
    PakBuilder two;
    two.member("tut0", "T0").member("tut1", std::string(130, 't'));
    put("sfl_archives", "two-members-ags", std::string(1, '\1') + two.build());
    put("sfl_archives", "size-past-end", std::string(1, '\0') + PakBuilder(base).recorded_size(13, 0x7FFFFFF0).build());
  }
  {
    // Effect archives of Semblan effect 2 and the combination attack: byte 0 the switches
    // (combination 1; effect 2's characters less one in bits 1-2 or the mix index in bits 1-5;
    // epilogue 0x40). Effect 2: the mark, a script per character, an unread entry, the cut-in
    // archive; the combination: four unread entries, then three cut-in archives.
    std::string header(42, '\0');
    header[8] = 1;  // one layer
    std::string script = header;
    for (int f = 0; f < 3; ++f) script += std::string(1, '\1') + std::string(17, '\0') + "\1\xFF" + std::string(16, '\0');
    script += std::string(1, '\0') + "\xFE" + std::string(16, '\0');
    PakBuilder cpk;
    cpk.member("c.dat", script).member("t.tmx", std::string(64, 't'));
    const std::string cut = cpk.end_header().build();
    PakBuilder two;
    two.member("mark.spr", std::string(64, 'm')).member("s0", script).member("s1", script).member("u", "u").member("c", cut);
    put("sbn_archives", "effect2-two-characters", std::string(1, '\x02') + two.end_header().build());
    put("sbn_archives", "effect2-three-short", std::string(1, '\x44') + two.build());
    PakBuilder mix;
    for (int i = 0; i < 4; ++i) mix.member("u" + std::to_string(i), "u");
    for (int i = 0; i < 3; ++i) mix.member("c" + std::to_string(i), cut);
    put("sbn_archives", "mixraid-index-nine", std::string(1, '\x13') + mix.end_header().build());
    put("sbn_archives", "mixraid-cut-entry-past-end",
        std::string(1, '\x01') + PakBuilder(mix).recorded_size(5, 0x7FFFFFF0).build());
  }
  {
    // Portrait archives: byte 0 the switches (widescreen 1, eye band 2, mouth band 4, alpha 8,
    // empty reads 0x10, release while reading 0x20).
    PakBuilder four;
    for (const char* m : {"i_bust_01_11a.tmx", "i_bust_01_11a_e.tmx", "i_bust_01_11a_m.tmx", "extra.tmx"})
      four.member(m, std::string(96, 't'));
    put("bustup_archive", "four-entries-both-bands", std::string(1, '\x06') + four.end_header().build());
    PakBuilder one;
    one.member("i_bust_09_a1.tmx", std::string(64, 't'));
    put("bustup_archive", "one-entry-wide-faded", std::string(1, '\x0B') + one.end_header().build());
    put("bustup_archive", "release-while-reading", std::string(1, '\x20') + one.build());
    put("bustup_archive", "long-name-release-reading",
        std::string(1, '\x22') + PakBuilder().member(std::string(200, 'n'), "x").member("b.tmx", "y").build());
    put("bustup_archive", "empty-reads-size-past-end", std::string(1, '\x16') + PakBuilder(four).recorded_size(1, 0x7FFFFFF0).build());
  }
  put("eff_sprite", "track-composite", std::string(1, '\0') + sprite_track(true));
  put("eff_sprite", "texture-set", std::string(1, '\1') + texture_set({1, 2}));
  put("eff_sprite", "texture-set-empty-entries", std::string(1, '\1') + texture_set({0xFFFFFFFFu, 0xFFFFFFFFu}));
  {
    const std::vector<uint8_t> clump = clump::chunk(small_clump());
    auto stream = [&](const std::function<void(ChunkBuilder&)>& body) {
      ChunkBuilder b;
      body(b);
      return chunk_text(b.build());
    };
    put("eff_objparticle", "dictionary-then-clump", stream([&](ChunkBuilder& b) {
      texture_dictionary(b, {"spark", "ring"}).bytes(clump);
    }));
    put("eff_objparticle", "clump-then-dictionary-and-others", stream([&](ChunkBuilder& b) {
      b.chunk(7, std::vector<uint8_t>{1, 2, 3, 4}).bytes(clump);
      texture_dictionary(b, {"late"}).bytes(clump);
      texture_dictionary(b, {"second"});
    }));
    put("eff_objparticle", "end-chunk-first", stream([&](ChunkBuilder& b) { b.chunk(0, std::string()).bytes(clump); }));
    put("eff_objparticle", "length-past-end", stream([&](ChunkBuilder& b) {
      b.chunk(16, clump::body(small_clump()), ChunkBuilder::claimed(0x7FFFFFF0));
    }));
    ChunkBuilder whole;
    texture_dictionary(whole, {"spark"}).bytes(clump);
    put("eff_objparticle", "truncated", chunk_text(whole.build(whole.build().size() - 20)));
  }
  using afpack_test::Stream;
  put("afpack", "type1", afpack([](afpack_test::Image&) {}));
  put("afpack", "v100-two-trails", afpack([](afpack_test::Image& i) {
    i.version = 100;
    i.trails.resize(2);
    i.trails[1].helper_a = 2, i.trails[1].helper_b = 3, i.trails[1].history = 2;
  }));
  put("afpack", "type0-world-fade", afpack([](afpack_test::Image& i) {
    i.trails[0].type = 0, i.trails[0].segments = 2, i.trails[0].helper_a = 0, i.trails[0].helper_b = 1;
    i.trails[0].stream = Stream().emit_on().world().wait(1).fade_length(3).fade().end();
  }));
  put("afpack", "type2-band", afpack([](afpack_test::Image& i) {
    i.trails[0].type = 2, i.trails[0].helper_a = 1, i.trails[0].helper_b = 2;
    i.materials[0].flags = 1;
    i.trails[0].stream = Stream().emit_on().wait(0).clear().hold(0).wait(2).emit_off().end();
  }));
  put("afpack", "ends-at-once", afpack([](afpack_test::Image& i) { i.trails[0].stream = Stream().end(); }));
  put("afpack", "no-trails", afpack([](afpack_test::Image& i) { i.trails.clear(); }));
  put("afpack", "n-zero", afpack([](afpack_test::Image& i) { i.trails[0].history = 0; }));
  put("afpack", "k-one-type0", afpack([](afpack_test::Image& i) { i.trails[0].type = 0, i.trails[0].segments = 1; }));
  put("afpack", "t-17", afpack([](afpack_test::Image& i) { i.trails.resize(17); }));
  put("afpack", "unmatched-id", afpack([](afpack_test::Image& i) { i.trails[0].shape = 5; }));
  put("afpack", "version-102", afpack([](afpack_test::Image& i) { i.version = 102; }));
  put("afpack", "no-end-opcode", afpack([](afpack_test::Image& i) { i.trails[0].stream = Stream().emit_on(); }));
  put("afpack", "stream-past-image", afpack([](afpack_test::Image& i) { i.trails[0].stored_size = 4000; }));
  for (auto [name, variant, hostile] :
       {std::tuple{"straight", 1, epltest::ThunderHostile::kNone}, std::tuple{"orbit", 3, epltest::ThunderHostile::kNone},
        std::tuple{"paired", 4, epltest::ThunderHostile::kNone}, std::tuple{"row-2", 2, epltest::ThunderHostile::kNone},
        std::tuple{"segments-70000", 1, epltest::ThunderHostile::kSegments70000},
        std::tuple{"segments-minus-1", 4, epltest::ThunderHostile::kSegmentsMinus1},
        std::tuple{"life-minus-1", 3, epltest::ThunderHostile::kLifeMinus1}}) {
    epltest::ThunderParamsSpec spec;
    spec.hostile = hostile;
    spec.restartWait = 2;
    const std::vector<uint8_t> block = spec.build();
    put("thunder", name, std::string(1, char(variant)) + std::string(block.begin(), block.end()));
  }
  for (auto [name, variant, hostile] :
       {std::tuple{"rotating", 1, epltest::FlashHostile::kNone}, std::tuple{"radial", 2, epltest::FlashHostile::kNone},
        std::tuple{"evolving-radial", 3, epltest::FlashHostile::kNone},
        std::tuple{"directional", 4, epltest::FlashHostile::kNone}, std::tuple{"textured", 5, epltest::FlashHostile::kNone},
        std::tuple{"centred-strip", 6, epltest::FlashHostile::kNone}, std::tuple{"row-9", 9, epltest::FlashHostile::kNone},
        std::tuple{"slots-minus-1", 2, epltest::FlashHostile::kSlotsMinus1},
        std::tuple{"slots-20000", 4, epltest::FlashHostile::kSlots20000},
        std::tuple{"duration-minus-1", 6, epltest::FlashHostile::kDurationMinus1}}) {
    epltest::FlashParamsSpec spec = epltest::flash_spec(uint16_t(variant));
    spec.hostile = hostile;
    spec.prefill = 1;
    const std::vector<uint8_t> block = spec.build();
    put("flash", name, std::string(1, char(variant | (variant & 1) << 4)) + std::string(block.begin(), block.end()));
  }
  for (auto [name, variant, hostile] :
       {std::tuple{"circle", 1, epltest::RingHostile::kNone}, std::tuple{"spokes", 2, epltest::RingHostile::kNone},
        std::tuple{"disc", 3, epltest::RingHostile::kNone}, std::tuple{"row-0", 0, epltest::RingHostile::kNone},
        std::tuple{"row-5", 5, epltest::RingHostile::kNone},
        std::tuple{"segments-70000", 1, epltest::RingHostile::kSegments70000},
        std::tuple{"spokes-segments-minus-1", 2, epltest::RingHostile::kSegmentsMinus1}}) {
    epltest::RingParamsSpec spec;
    spec.layout = variant == 2 ? 2 : variant == 3 ? 3 : 1;
    spec.hostile = hostile;
    spec.duration = 6;
    spec.segmentCount = 8;
    const std::vector<uint8_t> block = spec.build();
    put("ring_track", std::string("ring-") + name,
        std::string(1, char(variant << 2)) + std::string(1, char(0x1B)) + std::string(block.begin(), block.end()));
  }
  for (auto [name, kind, segments, rate] : {std::tuple{"track", 1, 4, 2}, std::tuple{"track-head", 2, 6, 3},
                                            std::tuple{"track-segments-109", 1, 109, 5}, std::tuple{"track-no-ribbons", 1, 4, 0}}) {
    epltest::TrackParamsSpec spec;
    spec.segmentCount = uint16_t(segments);
    spec.emitter.emitDuration = 20, spec.emitter.emitRate = rate;
    spec.emitter.trailSteps = 1, spec.emitter.pointsPerStep = 1;
    const std::vector<uint8_t> block = spec.build();
    put("ring_track", name, std::string(1, char(kind)) + std::string(1, char(0xE4)) + std::string(block.begin(), block.end()));
  }
  {
    auto bytes = [](uint8_t variant, const void* p, size_t n) {
      return std::string(1, char(variant)) + std::string(static_cast<const char*>(p), n);
    };
    FlashBoxParams box = flashtest::box_params();
    FlashAgedBoxParams aged = flashtest::aged_params();
    put("flash", "box", bytes(7, &box, sizeof box));
    put("flash", "aged-box", bytes(8, &aged, sizeof aged));
    put("flash", "row-0", bytes(0, &box, sizeof box));
    box.ring.prewarm = 1, box.ring.repeat = 0, box.ring.life = 3;
    put("flash", "box-prewarm-once", bytes(7, &box, sizeof box));
    aged.reverse = 1, aged.ring.head.elementCount = -1;
    put("flash", "aged-count-minus-1", bytes(8, &aged, sizeof aged));
  }
  for (auto [name, variant, strips, segments] :
       {std::tuple{"funnel", 1, 3, 4}, std::tuple{"falling-funnel", 2, 3, 4}, std::tuple{"spiral", 3, 3, 4},
        std::tuple{"row-0", 0, 1, 3}, std::tuple{"segments-1", 1, 2, 1}, std::tuple{"segments-minus-1", 3, 1, -1},
        std::tuple{"strips-minus-1", 2, -1, 3}}) {
    windtest::ParamsSpec spec;
    spec.stripCount = strips;
    spec.segments = segments;
    spec.prewarm = 1;
    spec.respawn = 1;
    spec.life = 4;
    spec.fields = windtest::model_fields(uint32_t(variant));
    const std::vector<uint8_t> block = spec.build();
    put("wind", name, std::string(1, char(variant)) + std::string(1, '\0') + std::string(block.begin(), block.end()));
  }
  put("sg_hanim", "ext-four-nodes", hanim_ext(4, 0x3000, 36, {0, 2, 1, 1}));
  put("sg_hanim", "ext-no-matrices", hanim_ext(4, 0x2002, 36, {0, 2, 1, 1}));
  put("sg_hanim", "ext-no-hierarchy", hanim_ext(0, 0, 0, {}));
  put("sg_hanim", "clip2-two-nodes", hanim_clip2(4, {0, 0, 0, 24}));
  put("sg_hanim", "clip2-truncated", hanim_clip2(4, {0, 0}));

  put("sg_anim_compressed", "clip-two-nodes", compressed_clip(6, {0, 24, 0, 24, 48, 72}));
  put("sg_anim_compressed", "clip-truncated", compressed_clip(6, {0, 24, 0}, false));
  put("sg_anim_compressed", "clip-no-custom-data", compressed_clip(2, {0, 0}, false));

  put("sg_spline", "open-six", spline_body(6, 1, 6));
  put("sg_spline", "closed-twelve", spline_body(12, 2, 12));
  put("sg_spline", "closed-one", spline_body(1, 2, 1));
  put("sg_spline", "open-four-short", spline_body(4, 1, 3));

  put("sg_coll", "sector-two-splits", coll_current(0, 6, {{4, 0xFF, 1, 3, 3}, {8, 1, 0, 2, 1}}, {5, 4, 3, 2, 1, 0}));
  put("sg_coll", "geometry-no-map", coll_current(1, 4, {{0, 2, 0, 2, 2}}, {0, 0, 0, 0}, 0));
  put("sg_coll", "sector-no-splits", coll_current(0, 3, {}, {2, 1, 0}));
  put("sg_coll", "legacy-sector", coll_legacy(0, 5, 3, {{1, 2, 4, 0, 1}, {0, 0, 8, 0, 0}}, {0x10000, 0x20001, 0x20003}, 5));
  put("sg_coll", "legacy-geometry-one-leaf", coll_legacy(1, 8, 1, {}, {0}, 8));
  {
    // Event scene files: byte 0 the file-1-only bit, the social-link answer and the event flag.
    auto as_string = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
    pm_scene::Cut c;
    c.fieldMajor = 7;
    c.fieldMinor = 12;
    c.placement = 200;
    c.environment = -3;
    const std::vector<pm_scene::Table> tables = {{21, 20, 2, std::vector<uint8_t>(40, 1)},
                                                 pm_scene::cut_table(c),
                                                 {4, 60, 1, std::vector<uint8_t>(60, 2)},
                                                 {26, 304, 1, std::vector<uint8_t>(304, 3)}};
    put("pm_file", "cut-after-object-table", std::string(1, '\x14') + as_string(pm_scene::file(2, tables)));
    put("pm_file", "file-one-only", std::string(1, '\x05') + as_string(pm_scene::file(1, {})));
    {
      // A model directory of attach and pack models, some reaching past the file, one past 2^32.
      std::vector<uint8_t> dir;
      for (const auto& [offset, bytes, use] : std::vector<std::array<uint32_t, 3>>{
               {40, 8, 1}, {0x100000, 4, 1}, {48, 0xFFFFFFF0u, 2}, {0xFFFFFFF0u, 0x20, 2}, {52, 4, 2}, {56, 4, 3}}) {
        std::vector<uint8_t> e(32);
        const uint32_t words[3] = {offset, bytes, use};
        std::memcpy(&e[16], words, sizeof words);
        dir.insert(dir.end(), e.begin(), e.end());
      }
      put("pm_file", "model-directory-hostile", std::string(1, '\x05') + as_string(pm_scene::file(1, {{3, 32, 6, dir}})));
    }
    put("pm_file", "no-cut-record", std::string(1, '\x02') + as_string(pm_scene::file(2, {{21, 20, 0, {}}})));
    pm_scene::Faults count, offset, shortFile;
    count.entryCount = 0x10000000;
    offset.offsetDelta = 0x7FFFFFF0;
    shortFile.cutShort = 1;
    put("pm_file", "entry-count-past-end", std::string(1, '\x10') + as_string(pm_scene::file(2, tables, 12, count)));
    put("pm_file", "offsets-past-end", std::string(1, '\x10') + as_string(pm_scene::file(2, tables, 12, offset)));
    put("pm_file", "cut-record-short",
        std::string(1, '\x10') + as_string(pm_scene::file(2, {pm_scene::cut_table(c)}, 12, shortFile)));
    put("pm_file", "header-only-short", std::string(1, '\x00') + std::string(20, '\0'));
    // One file holding tables of all three kinds (the same bytes stand for each file).
    std::vector<uint8_t> sequence(16 + 140, 0);
    sequence[2] = 1;
    const std::vector<pm_scene::Table> mixed = {{1, 32, 2, std::vector<uint8_t>(64, 'n')},
                                                {6, 0, 1, std::vector<uint8_t>(48, 'm')},
                                                {22, 16, 1, std::vector<uint8_t>(16, 0)},
                                                {27, 0, 1, sequence},
                                                pm_scene::cut_table(c),
                                                {4, 60, 2, std::vector<uint8_t>(120, 4)},
                                                {13, 48, 1, std::vector<uint8_t>(48, 0)},
                                                {26, 304, 1, std::vector<uint8_t>(304, 0)}};
    put("pm_file", "tables-of-every-file", std::string(1, '\x08') + as_string(pm_scene::file(2, mixed)));
    put("pm_file", "tables-of-every-file-version-4", std::string(1, '\x08') + as_string(pm_scene::file(2, mixed, 4)));
    // Unit keys of two owners: a motion change, path moves inside and outside the path table.
    std::vector<uint8_t> unitKeys;
    std::vector<uint8_t> motion(48, 0), pathMove(48, 0);
    motion[8] = 2;
    pathMove[8] = 1;
    pathMove[12] = 1;
    for (const auto& r : {pm_scene::key_record(1, 10, 0, 0, 0x401, 0, motion), pm_scene::key_record(1, 20, 0, 0, 0x401, 0, pathMove),
                          pm_scene::key_record(1, 5, 0, 0, 0x402, 7, pathMove), pm_scene::key_record(48, 5, 0, 0, 0, 0, motion)})
      unitKeys.insert(unitKeys.end(), r.begin(), r.end());
    put("pm_file", "unit-keys-with-paths",
        std::string(1, '\x00') + as_string(pm_scene::file(2, {{4, 60, 4, unitKeys}, {26, 304, 1, std::vector<uint8_t>(304, 9)}})));
    // A key of every track kind, channels in and out of range, light blocks and paths by index
    // inside and outside their tables, named and unnamed object entries, sprites by short name.
    std::vector<uint8_t> trackKeys;
    uint16_t frame = 1;
    for (uint16_t kind : {4, 5, 6, 7, 10, 19, 28, 29, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50})
      for (uint8_t channel : {0, 1, 9}) {
        std::vector<uint8_t> body(48, static_cast<uint8_t>(kind));
        body[8] = channel == 9 ? 1 : 0;
        body[9] = channel;
        body[16] = channel;
        body[18] = channel;
        body[40] = channel;
        const auto r = pm_scene::key_record(kind, frame--, channel, 0xFFFF, 0, static_cast<int16_t>(channel), body);
        trackKeys.insert(trackKeys.end(), r.begin(), r.end());
        frame = static_cast<uint16_t>(frame + 3);
      }
    std::vector<uint8_t> objects(3 * 20, 0);
    objects[0] = 10;  // light 0, unnamed
    objects[2] = objects[3] = 0xFF;
    objects[20] = 48;  // pack unit 0, named
    objects[40] = 48;  // pack unit 0, unnamed, pack model 0
    objects[42] = objects[43] = 0xFF;
    std::vector<uint8_t> sprites(2 * 16, 0);
    sprites[16] = 5;
    const std::vector<pm_scene::Table> every = {pm_scene::cut_table(c),
                                                {1, 32, 1, std::vector<uint8_t>(32, 's')},
                                                {22, 16, 2, sprites},
                                                {4, 60, 78, trackKeys},
                                                {13, 48, 1, std::vector<uint8_t>(48, 7)},
                                                {21, 20, 3, objects},
                                                {26, 304, 1, std::vector<uint8_t>(304, 5)}};
    put("pm_file", "keys-of-every-track", std::string(1, '\x00') + as_string(pm_scene::file(2, every)));
    put("pm_file", "keys-of-every-track-version-5", std::string(1, '\x00') + as_string(pm_scene::file(2, every, 5)));
  }

  // The event viewer's scene read: a cut record and file directories with an effect file inside
  // file 1, one past its end and an entry of another kind.
  {
    auto as_string = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
    pm_scene::Cut c;
    c.end = 5;
    c.total = 8;
    c.counter = 2;
    auto entry = [](uint32_t offset, uint32_t kind) {
      std::vector<uint8_t> e(16, 0);
      std::memcpy(&e[4], &offset, 4);
      std::memcpy(&e[8], &kind, 4);
      return e;
    };
    std::vector<uint8_t> dir = entry(32, 4), far = entry(0x7FFFFFF0, 4), other = entry(32, 3);
    dir.insert(dir.end(), far.begin(), far.end());
    dir.insert(dir.end(), other.begin(), other.end());
    put("evt_viewer", "cut-and-effect-files", as_string(pm_scene::file(2, {pm_scene::cut_table(c), {7, 16, 3, dir}})));
    put("evt_viewer", "directory-count-past-end", as_string(pm_scene::file(2, {{7, 16, 0x1000000, entry(32, 4)}})));
    put("evt_viewer", "header-only", as_string(pm_scene::file(1, {})));
    put("evt_viewer", "short", std::string(12, '\0'));
  }
  // Edited events in the save folder (byte 0: bit 0 file 2, bit 1 file 3): whole files of their
  // header's size, one short of it, one of another file's number, a table of contents pointing past
  // the file, and a header alone.
  {
    auto as_string = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
    pm_scene::Cut c;
    c.end = 5;
    c.total = 8;
    const std::vector<uint8_t> two = pm_scene::file(2, {pm_scene::cut_table(c)});
    const std::vector<uint8_t> three = pm_scene::file(3, {});
    put("evt_saved_event", "file-2", std::string(1, '\1') + as_string(two));
    put("evt_saved_event", "file-3", std::string(1, '\2') + as_string(three));
    put("evt_saved_event", "file-2-as-both", std::string(1, '\3') + as_string(two));
    put("evt_saved_event", "file-2-cut-short", std::string(1, '\1') + as_string(two).substr(0, two.size() - 4));
    pm_scene::Faults far;
    far.offsetDelta = 0x7FFF0000;
    put("evt_saved_event", "contents-past-the-file",
        std::string(1, '\1') + as_string(pm_scene::file(2, {pm_scene::cut_table(c)}, 12, far)));
    put("evt_saved_event", "header-alone", std::string(1, '\1') + as_string(pm_scene::file(2, {})));
  }

  // The fusion ritual's phase data, laid at the target's input address.
  {
    using ritual_phases::Command;
    constexpr uint32_t kBase = 0x1F40000;
    const Command end{3, 0x0040, 15, 0, {}}, alone{0, 0x0040, 16, 0, {}}, cut{2, 0x0040, 14, 0, {}};
    const Command flags{0, 0x0002, 1, 0, {1, 0, 0, 0}}, longer{0, 0x0140, 6, 40, {}}, early{-1, 0x0040, 2, 5, {}};
    const Command missing{0, 0x0707, 3, 4, {}}, none{1, 0x0040, 0, 0, {}}, far{1, 0x0040, 29, 0, {}};
    put("ritual_phases", "six-phases", ritual_phases::build(kBase, {{flags, end}, {alone}, {longer, end}, {cut, longer, end}, {end}, {alone}}));
    put("ritual_phases", "odd-commands", ritual_phases::build(kBase, {{early, missing, none, far, end}, {alone}}));
    put("ritual_phases", "counts-past-arrays", ritual_phases::build(kBase, {{end}, {alone}}, 0x10000));
    const Command fade{0, 0x0002, 2, 0, {0x201, 0, 0, 0}}, hide{1, 0x0004, 25, 0, {}}, anim{1, 0x0003, 20, 0, {0, 7, 0, 0}};
    const Command tint{0, 0x0340, 18, 0, {-1, 1, 10, 0}}, show{0, 0x0340, 2, 3, {1, 0, 0, 0}};
    const Command deal{0, 0x0004, 22, 0, {}}, down{0, 0x0004, 21, 0, {}}, gather{20, 0x0004, 24, 0, {}};
    const Command ending{30, 0x0040, 15, 0, {}};
    put("ritual_phases", "cards", ritual_phases::build(kBase, {{down, deal, gather, ending}, {alone}}));
    put("ritual_phases", "services", ritual_phases::build(kBase, {{fade, hide, anim, end}, {tint, show, alone}}));
    put("ritual_phases", "no-end", ritual_phases::build(kBase, {{flags}}));
    put("ritual_phases", "short", std::string(20, '\0'));
  }

  // The floor-map table: header (major pick, minor low and high, fixed flag and texture width),
  // then blocks of an i32 count and 40-byte rows {group, major, minor, width, height, x, y,
  // rotation, reference x, unused, reference z}.
  {
    const auto row = [](int32_t group, uint16_t major, uint16_t minor, float rot) {
      std::string r(40, '\0');
      const float f[8] = {200, 100, 10, 20, rot, 500, 0, -300};
      std::memcpy(&r[0], &group, 4);
      std::memcpy(&r[4], &major, 2);
      std::memcpy(&r[6], &minor, 2);
      std::memcpy(&r[8], f, 32);
      return r;
    };
    const auto block = [](int32_t count, const std::string& rows) {
      std::string b(964, '\0');
      std::memcpy(&b[0], &count, 4);
      b.replace(4, std::min<size_t>(rows.size(), 960), rows.substr(0, 960));
      return b;
    };
    const std::string first = block(3, row(1, 31, 0, 0) + row(1, 31, 1, 90) + row(2, 31, 2, 45));
    const std::string second = block(2, row(0x101, 32, 4, 0) + row(1, 32, 5, 180));
    put("opmap", "two-blocks", std::string("\x03\x01\x00\x80", 4) + first + second);
    put("opmap", "second-block-fixed", std::string("\x04\x05\x00\x41", 4) + first + second);
    put("opmap", "count-past-rows", std::string("\x03\x00\x00\x80", 4) + block(1000, row(1, 31, 0, 0)));
    put("opmap", "no-block", std::string("\x02\x00\x00\x00", 4) + first);
    put("opmap", "short-file", std::string("\x03\x01\x00\x80", 4) + first.substr(0, 50));
  }
}

void regression() {
  // Settings writes that answered 0 while the next load lost a key: a file whose tail a crash
  // zero-filled, text past a NUL, a key past a line's first characters or past byte 65,535, a
  // 97th key.
  {
    const std::string head = "[audio]\nvolume = 5\n";
    put("settings_writer", "zero-filled-tail",
        settings_write({{"audio.latency", "low"}, {"video.width", "640"}}, head + std::string(512, '\0')));
    put("settings_writer", "key-past-a-nul",
        settings_write({{"video.width", "9"}}, head + std::string(1, '\0') + "[video]\nwidth = 3\n"));
    put("settings_writer", "key-past-the-line-cut", settings_write({{"s.k", "2"}}, "[s]\n" + std::string(3000, ' ') + "k = 1\n"));
    put("settings_writer", "equals-past-the-line-cut", settings_write({{"s.k", "2"}}, "[s]\nk" + std::string(3000, ' ') + "= 1\n"));
    put("settings_writer", "key-past-byte-65535",
        settings_write({{"v.w", "2"}, {"v.x", "3"}}, head + "#" + std::string(65535 - head.size() - 6, 'x') + "\n[v]\nw = 1\n"));
    put("settings_writer", "ninety-seventh-key", settings_write({{"s.k96", "96"}}, settings_keys(96)));
    // Writes that pushed a key the file already held past byte 65,535 (a longer value, a new key
    // before it): the write answered 0 and the next load lost the key or read it cut short.
    const std::string brim = head + "[v]\n#" + std::string(65535 - head.size() - 12, 'x') + "\nw = 1\n";
    put("settings_writer", "held-key-pushed-past-byte-65535", settings_write({{"audio.volume", "5555"}}, brim));
    put("settings_writer", "held-key-pushed-by-a-new-key", settings_write({{"audio.latency", "low"}}, brim));
  }
  // 2D animations whose counts wrapped their sizes, and whose object or pair indices lay
  // outside the bound objects.
  put("sg_anim2d", "cue-count-0x7FFFFFFF", anm_with([](AnmAnimation& a) { a.claim(0x7FFFFFFF); }));
  put("sg_anim2d", "cue-count-0x20000000", anm_with([](AnmAnimation& a) { a.claim(0x20000000); }));
  put("sg_anim2d", "record-count-minus-1", anm_with([](AnmAnimation& a) { a.last().list.count = -1; }));
  put("sg_anim2d", "record-count-0x1999999A", anm_with([](AnmAnimation& a) { a.last().list.count = 0x1999999A; }));
  put("sg_anim2d", "object-index-9-of-4", anm_with([](AnmAnimation& a) { a.show(9, 1, 2); }));
  put("sg_anim2d", "pair-index-minus-1", anm_with([](AnmAnimation& a) { a.pair(1, {0xFFFFFFFF, 2, 0, 0}); }));
  // Font images the console bound without a check: cut, offsets past the image, bit ranges past
  // the stream, nodes past the tree, descending bit offsets, a glyph range over two glyphs.
  {
    using namespace fontbuild;
    auto broken = [](const char* name, void (*f)(Font&)) {
      Font font = build(pattern_spec(4, true));
      f(font);
      put("font", name, font.bytes);
    };
    broken("header-cut", [](Font& f) { truncate(f, 20); });
    broken("tree-cut", [](Font& f) { truncate(f, f.layout.tree + 4); });
    broken("tree-past-end", tree_past_end);
    broken("range-past-stream", [](Font& f) { range_past_stream(f, 3); });
    broken("node-past-tree", [](Font& f) { node_past_tree(f, 0); });
    broken("descending-offsets", [](Font& f) { descending_offsets(f, 1); });
    broken("range-of-two-glyphs", [](Font& f) { put32(f.bytes, f.layout.offsets + 8, get32(f.bytes, f.layout.offsets + 12)); });
    broken("metrics-size-huge", [](Font& f) { put32(f.bytes, f.layout.metricsSizeAt, 0x7FFFFFF0); });
    broken("glyph-count-huge", [](Font& f) { put16(f.bytes, 14, 0xFFFF); });
    // The last glyph's empty range at the very end of the stream (its word would lie past it).
    broken("empty-range-at-stream-end", [](Font& f) {
      put32(f.bytes, f.layout.offsets + 12, f.layout.streamBytes * 8);
      put32(f.bytes, f.layout.offsets + 16, f.layout.streamBytes * 8);
    });
  }
  // Native packets whose length wrapped the entry size or ran past the chunk, and whose tag walk
  // left the packet or met ids without a rule.
  put("sg_native_packets", "length-wraps-entry-size", native_packets(false, 1, {{0x70000000, 0, 0, 0}}, 0xFFFFFFF0));
  put("sg_native_packets", "length-past-chunk", native_packets(false, 1, {{0x70000000, 0, 0, 0}}, 64));
  // A chunk that claims more than the stream holds: a packet length of 0xFFFFFF02 wrapped the
  // entry's block to 329 bytes; and a second packet cut short, whose entry was left unmade.
  put("sg_native_packets", "chunk-past-stream-length-wraps",
      native_packets(false, 1, {{0x70000000, 0, 0, 0}}, 0xFFFFFF02u, ChunkBuilder::claimed(0xFFFFFF20u)));
  put("sg_native_packets", "second-packet-cut",
      native_packets(false, 2, {{0x70000000, 0, 0, 0}, {0x70000000, 0, 0, 0}}, -1, ChunkBuilder::off_by(8)));
  put("sg_native_packets", "count-tag-past-packet", native_packets(false, 1, {{0x100000FF, 0, 0, 0}}));
  put("sg_native_packets", "reference-after-id-2", native_packets(false, 1, {{0x20000000, 0, 0, 0, 0x30000000, 1, 0, 0}}));
  put("sg_native_packets", "reference-after-id-4", native_packets(true, 1, {{0x40000000, 0, 0, 0, 0x30000000, 1, 0, 0}}));
  put("sg_native_packets", "reference-after-id-5", native_packets(false, 1, {{0x50000000, 0, 0, 0, 0x30000000, 1, 0, 0}}));
  // Splines whose counts wrapped the point buffer or indexed point -1.
  put("sg_spline", "count-wraps-buffer", spline_body(0x15555556, 1, 4));
  put("sg_spline", "closed-no-points", spline_body(0, 2, 0));
  put("sg_spline", "name-unterminated", spline_body(4, 1, 4, std::string(32, 'N')));
  // Collision data the queries could not walk: child indices past the splits, cycles, trees
  // deeper than the walk stack, leaves past the map, map entries past the triangles, and legacy
  // data with no leaves, a leaf of 240 or a map count past 16 bits.
  put("sg_coll", "child-index-past-splits", coll_current(0, 6, {{0, 0xFF, 9, 1, 0}}, {0, 1, 2}));
  put("sg_coll", "cycle", coll_current(0, 6, {{0, 0xFF, 1, 1, 0}, {0, 0xFF, 0, 1, 1}}, {0, 1, 2}));
  {
    std::vector<CollSplit> deep;
    for (uint16_t i = 0; i < 40; ++i) deep.push_back({0, 0xFF, static_cast<uint16_t>(i + 1 < 40 ? i + 1 : 0), 1, 0});
    deep.back().leftCount = 1;
    put("sg_coll", "deeper-than-stack", coll_current(0, 6, deep, {0, 1, 2}));
  }
  put("sg_coll", "leaf-past-map", coll_current(0, 6, {{0, 1, 0, 9, 1}}, {0, 1, 2}));
  put("sg_coll", "map-entry-past-triangles", coll_current(0, 2, {{0, 1, 0, 2, 1}}, {0, 1, 7}));
  put("sg_coll", "legacy-no-leaves", coll_legacy(0, 5, 0, {}, {}, 3));
  put("sg_coll", "legacy-leaf-240", coll_legacy(0, 5, 2, {{0, 0, 0, 0, 0}}, {0x10000, 0xF00001}, 3));
  put("sg_coll", "legacy-cycle", coll_legacy(0, 5, 2, {{0, 2, 0, 0, 0}}, {0x10000}, 3));
  put("sg_coll", "legacy-map-past-16-bits", coll_legacy(0, 5, 1, {}, {0}, 0x10003));
  // Animation chunks and hierarchy extensions that once wrapped a size, linked past the end,
  // spun a wrap loop or walked off the node stacks.
  put("sg_hanim", "clip-count-wraps-block-size", hanim_clip(0x071C71C8, {0, 0}));
  // BMP files whose headers were trusted: bit counts without a conversion (a palette written
  // through a null one), header sizes that read hugely or past the buffer, a negative height, a
  // pixel offset inside the header, an RLE run past the row.
  put("bmp", "bits-2", bmp_file(40, 2, 2, 2, 0, std::vector<uint8_t>(16, 1)));
  put("bmp", "bits-7", bmp_file(40, 2, 2, 7, 0, std::vector<uint8_t>(16, 1)));
  put("bmp", "header-size-0", bmp_file(0, 2, 2, 24, 0, std::vector<uint8_t>(16, 1)));
  put("bmp", "header-size-2000", bmp_file(2000, 2, 2, 24, 0, std::vector<uint8_t>(2100, 1)));
  put("bmp", "negative-height", bmp_file(40, 2, -2, 24, 0, std::vector<uint8_t>(16, 1)));
  put("bmp", "offset-inside-header", bmp_file(40, 2, 2, 24, 0, std::vector<uint8_t>(16, 1), 20));
  put("bmp", "rle-run-past-row", bmp_file(40, 4, 1, 8, 1, {200, 5, 0, 0}));
  // Texture dictionaries whose level counts and names were trusted.
  put("sg_pi_texdict", "level-count-wraps", pi_dictionary(0, 2, 32, 0x40000001));
  put("sg_pi_texdict", "second-level-count-wraps", pi_dictionary(1, 1, 32, 0x40000001));
  put("sg_pi_texdict", "name-200-bytes", pi_dictionary(1, 1, 32, 1, std::string(200, 'n')));
  put("sg_pi_texdict", "name-32-unterminated", pi_dictionary(0, 1, 32, 1, std::string(32, 'n')));

  put("sg_hanim", "clip-link-past-last", hanim_clip(2, {0, 72}));
  put("sg_hanim", "clip-zero-duration", hanim_clip(4, {0, 0, 36, 72}, 0.0f));
  put("sg_hanim", "clip-fewer-than-two-per-node", hanim_clip(3, {0, 0, 0}));
  put("sg_hanim", "ext-count-wraps", hanim_ext(0x04000000, 0, 36, {}));
  put("sg_hanim", "ext-slot-size-zero", hanim_ext(2, 0, 0, {0, 1}));
  put("sg_hanim", "ext-pop-first", hanim_ext(3, 0, 36, {1, 0, 1}));
  put("sg_hanim", "ext-deeper-than-64", hanim_ext(66, 0, 36, std::vector<uint32_t>(66, 2)));
  // Compressed keyframes whose previous-keyframe offset pointed past the keyframe array.
  put("sg_anim_compressed", "clip-previous-offset-past-last", compressed_clip(3, {0, 0, 72}));
  put("sg_anim_compressed", "clip-previous-offset-huge", compressed_clip(2, {0, 0xFFFFFFE8}));

  // World streams that once overflowed a record, the block or the walks.
  auto world = [](const std::string& name, auto change) {
    worldbuild::WorldShape w = test_world();
    change(w);
    put("sg_world", name, world_string(w));
  };
  world("plane-type-past-vector", [](worldbuild::WorldShape& w) { w.root.children[1].type = 12; });
  world("spine-64-deep", [](worldbuild::WorldShape& w) { w.root = worldbuild::spine(64); });
  world("nine-coordinate-sets", [](worldbuild::WorldShape& w) { w.format = 0x00090000; });
  world("material-index-past-list", [](worldbuild::WorldShape& w) { w.root.children[0].children[0].tris[0][3] = 3; });
  world("totals-short", [](worldbuild::WorldShape& w) { w.totalsDelta = -1; });
  world("struct-longer", [](worldbuild::WorldShape& w) { w.structExtra = 64; });
  world("native-without-triangle-arrays", [](worldbuild::WorldShape& w) { w.format |= worldbuild::kNative; });
  // Clump streams whose indices, counts and struct lengths the reader once trusted, and a light
  // struct longer than its record.
  {
    clump::Clump c = small_clump();
    c.atomics[0].frame = 7;
    put("sg_clump", "atomic-frame-index-past-list", chunk_text(clump::body(c)));
    c = small_clump();
    c.atomics[1].geometry = -2;
    put("sg_clump", "negative-geometry-index", chunk_text(clump::body(c)));
    c = small_clump();
    c.frames.clear();
    c.lights.clear();
    put("sg_clump", "empty-frame-list", chunk_text(clump::body(c)));
    c = small_clump();
    c.geometryCount = 0x40000001;
    put("sg_clump", "geometry-count-overflows", chunk_text(clump::body(c)));
    c = small_clump();
    c.atomics[0].structBytes = 64;
    put("sg_clump", "atomic-struct-64-bytes", chunk_text(clump::body(c)));
    c = small_clump();
    c.lights[0].frame = 2;
    put("sg_clump", "light-frame-index-past-list", chunk_text(clump::body(c)));
  }
  put("sg_clump", "light-struct-56-bytes", light_body(32));
  // Counts that the loaders once trusted: negative and past the end of the file.
  const int32_t negative[4] = {-1, 0, 0, 0};
  put("ps_model", "negative-count", ps_model::build({}, {}, negative));
  const int32_t huge[4] = {0x7FFFFFFF, 0, 0, 0};
  put("ps_model", "count-past-end", ps_model::build({}, {}, huge));
  item_table::File liar;
  liar.counts[0] = 0xFFFFFFFF;
  put("item_table", "count-past-end", item_table::build(liar));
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
  // Geometry chunks whose counts and indices were trusted.
  auto as_string = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
  const std::vector<GeometryChunk::Triangle> pair = {{0, 1, 2, 0}, {1, 2, 3, 0}};
  auto geometry = [&](const std::string& name, const std::function<void(GeometryChunk&)>& spoil) {
    GeometryChunk c = GeometryChunk::sound(4, pair, 0x4, 1);
    spoil(c);
    put("sg_geometry", name, as_string(c.build()));
  };
  geometry("255-texcoord-sets", [](GeometryChunk& c) { c.format = 0xFF0000; });
  geometry("triangle-size-wraps", [](GeometryChunk& c) { c.triangleCount = 0x20000001; });
  geometry("vertex-sets-past-chunk", [](GeometryChunk& c) { c.format = 0x80004; c.vertexCount = 0xFFFF; });
  geometry("target-count-wraps", [](GeometryChunk& c) { c.targetCount = 0x0AAAAAAB; });
  geometry("native-target-positions", [](GeometryChunk& c) {
    c.format |= 0x1000000;
    c.prelit.clear();
    c.texCoords.clear();
    c.triangles.clear();
    c.triangleCount = 0;
  });
  geometry("normals-without-flag", [](GeometryChunk& c) {
    c.targets[0].hasNormals = 1;
    c.targets[0].normals = c.targets[0].positions;
  });
  geometry("vertex-index-past-end", [](GeometryChunk& c) { c.triangles[1].v2 = 4; });
  geometry("material-index-past-list", [](GeometryChunk& c) { c.triangles[0].material = 1; });
  // A pak member whose size jumps over the trailing empty header, with another header behind.
  put("pak", "size-over-end-header",
      PakBuilder().member("a.bin", std::string(64, 'a')).end_header().recorded_size(0, 64 + 256).build() +
          PakBuilder().member("ghost.bin", "boo").build());
  // Material lists: a struct longer than the material record, an index naming no earlier entry,
  // negative and overflowing counts.
  put("sg_material", "struct-32", material_list_body(1, {-1}, [](ChunkBuilder& b) { material_chunk(b, 0, nullptr, 0, 32); }));
  put("sg_material", "index-past-count", material_list_body(2, {-1, 7}, [](ChunkBuilder& b) { material_chunk(b, 0, nullptr); }));
  put("sg_material", "negative-count", material_list_body(-2, {-1, -1}, [](ChunkBuilder&) {}));
  put("sg_material", "count-overflow", material_list_body(0x40000001, {-1}, [](ChunkBuilder&) {}));
  // Two effect-data chunks copied while memory runs out after 2 allocations (the copy's list word
  // and its first node; the second node fails): 42 bytes, the last two too short for a chunk.
  put("model_effect", "copy-runs-out-of-memory", model_effect({{1, 1, 0, 0, 0}, {2, 2, 0, 0, 0}}) + std::string(2, '\0'));
  {
    // An epilogue day whose time slot is past the day's last (8).
    ClndEpilogueDay r{};
    r.number = 120, r.parameter = 7, r.month = 3, r.day = 31, r.slot = 200;
    for (int16_t& f : r.set) f = -1;
    for (int16_t& f : r.clear) f = -1;
    put("epilogue_days", "slot-200", std::string(reinterpret_cast<const char*>(&r), sizeof r));
  }
  {
    // A cut record whose total frame count is INT32_MIN (the clamp of the start frame overflowed).
    pm_scene::Cut c;
    c.start = 5;
    c.total = INT32_MIN;
    const std::vector<uint8_t> f = pm_scene::file(2, {pm_scene::cut_table(c)});
    put("pm_file", "cut-total-frames-int32-min", std::string(1, '\x10') + std::string(f.begin(), f.end()));
  }
  {
    // A sequence table one byte off a 4-byte boundary (a 1-byte table before it).
    std::vector<uint8_t> sequence(16 + 140, 0);
    sequence[2] = 1;
    const std::vector<uint8_t> f = pm_scene::file(1, {{2, 0, 1, {0}}, {27, 0, 1, sequence}});
    put("pm_file", "sequence-table-at-odd-offset", std::string(1, '\x01') + std::string(f.begin(), f.end()));
    // The viewer reads its count when it looks for the reader's variant.
    put("evt_viewer", "sequence-table-at-odd-offset", std::string(f.begin(), f.end()));
  }
  {
    auto as_string = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
    // The hero's equipment slot 0 set to entry 300, one past the bag, then its item id asked for
    // (parameter 0 is the last pushed; the harness's commands pop nothing).
    ScriptBuilder equip;
    equip.proc("main").push_short(300).push_short(0).push_short(1).comm(0xcd).push_short(0).push_short(1).comm(0xcc);
    equip.end();
    put("scr_commands", "equipment-index-past-the-bag", std::string(1, '\0') + as_string(equip.build()));
    // SET_DATE with days at the 32-bit limits (the day count's sum overflowed).
    ScriptBuilder date;
    date.proc("main").push_short(0).push_int(INT32_MAX).push_short(5).comm(491);
    date.push_short(0).push_int(INT32_MIN).push_short(4).comm(491).end();
    put("scr_commands", "date-days-at-the-int32-limits", std::string(1, '\0') + as_string(date.build()));
    // The boss shield query (0x182) outside a battle: it read the enemy list through no battle work.
    ScriptBuilder boss;
    boss.proc("main").push_short(0).comm(0x182).end();
    put("scr_commands", "boss-shield-query-outside-a-battle", std::string(1, '\0') + as_string(boss.build()));
    // A loop of 200,000 passes over the playing-unit query (0x1bd), whose second argument lies
    // past the stack's one entry: a refusal line a pass.
    ScriptBuilder loop;
    loop.locals(1, 0).proc("main").push_short(1).push_int(0).op(bf::PopLIX, 0).label("top").comm(0x1bd);
    loop.op(bf::PushLIX, 0).push_short(1).op(bf::Add).op(bf::PopLIX, 0).op(bf::PushLIX, 0).push_int(200000);
    loop.op(bf::L).if_zero_goto("end").go_to("top").label("end").end();
    put("scr_commands", "refusal-repeated-in-a-loop", std::string(1, '\0') + as_string(loop.build()));
    // The carry-over import started by one input (499) and polled by the next (500) after the
    // game heap was made again: the poll read the gone task's freed record.
    ScriptBuilder import_start, import_poll;
    import_start.proc("main").comm(499).end();
    import_poll.proc("main").comm(500).end();
    put("scr_all_commands", "import-task-1-started", std::string(1, '\0') + as_string(import_start.build()));
    put("scr_all_commands", "import-task-2-polled-when-gone", std::string(1, '\0') + as_string(import_poll.build()));
    // Procedure and label rows starting at instruction 2^31 (read as negative, they ended the
    // script with no line on the handlers' road), reached by Jmp, Call, Goto and a taken IF.
    {
      const auto far_start = [&](void (*jump)(ScriptBuilder&), bool label) {
        ScriptBuilder b;
        b.proc("main");
        jump(b);
        b.end().label("l").end().proc("far").end();
        std::vector<uint8_t> image = b.build();
        const size_t at = b.section_offset(label ? bf::kLabels : bf::kProcedures) + (label ? 0 : 32) + 24;
        image[at + 3] = 0x80;
        return std::string(1, '\0') + as_string(image);
      };
      // The roads' comparison found the two roads differ there.
      for (const char* target : {"script_trace", "script_roads"}) {
        put(target, "jmp-start-at-0x80000000", far_start([](ScriptBuilder& b) { b.jmp("far"); }, false));
        put(target, "call-start-at-0x80000000", far_start([](ScriptBuilder& b) { b.call("far"); }, false));
        put(target, "goto-start-at-0x80000000", far_start([](ScriptBuilder& b) { b.go_to("l"); }, true));
        put(target, "if-start-at-0x80000000", far_start([](ScriptBuilder& b) { b.push_short(0).if_zero_goto("l"); }, true));
      }
    }
    // CALL_BATTLE (0x94) of encounter 0 while no encounter table is loaded: the enemies' row was
    // read through the null row.
    ScriptBuilder battle;
    battle.proc("main").push_short(0).comm(0x94).end();
    put("scr_battle_ai", "call-battle-without-an-encounter-table", std::string(1, '\0') + as_string(battle.build()));
  }
  {
    // A model entry record whose bytes after the base matrix name an animation for the destroy to
    // free, and the alias flag.
    std::vector<uint8_t> record(80, 0);
    const uint32_t words[4] = {0x00123450, 1, 0xFFFFFFFF, 7};
    std::memcpy(record.data() + 64, words, sizeof words);
    rmd::Builder b;
    b.anim().entry(2.0f, 16).next_entry().raw(0xF0F00005, record).end();
    const std::vector<uint8_t> v = b.build();
    put("model_rmd", "entry-record-animation-word", std::string(v.begin(), v.end()));
  }
  {
    // An alias over an entry with effect and shared data of its own (lost, with 5 blocks), and
    // an entry aliased to itself.
    rmd::Builder b;
    b.clump().anim().effect(3, 3, 4).shared(8).next_entry().placeholder().effect(5, 5, 4).shared(8).alias(0);
    b.next_entry().placeholder().effect(6, 6, 4).shared(8).alias(2).end();
    const std::vector<uint8_t> v = b.build();
    put("model_rmd", "alias-over-its-own-effect-and-shared-data", std::string(v.begin(), v.end()));
  }
  {
    // An alias over an entry with a material-animation list of its own (the list stayed
    // allocated), and an entry with its own list aliased to itself (marked borrowed, never freed).
    rmd::Builder b;
    b.clump().placeholder().mat_anim(0, {1, 2}).next_entry().placeholder().mat_anim(0, {3, 4}).alias(0);
    b.next_entry().placeholder().mat_anim(1, {5}).alias(2).end();
    const std::vector<uint8_t> v = b.build();
    put("model_rmd", "alias-over-its-own-material-list", std::string(v.begin(), v.end()));
  }
  {
    // Aliases across slots over the model's material-animation and UV tables, each entry with a
    // list that plays (two transparency keys over "skin") and a UV dictionary: a chain (slot 0
    // aliases entry 1 to entry 0, slot 1 entry 0 to entry 2; entry 0's own list and dictionary
    // were released while entry 1 borrowed them) and a pair (slot 1 aliases entry 0 back to
    // entry 1; both were marked borrowed and neither was released).
    ChunkBuilder keys;
    keys.u32(2).f32(10.0f).u32(8).u32(4).u32(0).bytes({'s', 'k', 'i', 'n'}).f32(0).f32(0).f32(10).f32(0.5f);
    for (const auto& [name, source] : {std::pair<const char*, uint16_t>{"alias-chain-across-slots", 2},
                                       std::pair<const char*, uint16_t>{"alias-pair-across-slots", 1}}) {
      rmd::Builder b;
      b.clump().anim().mat_anim(0, keys.build()).uv_dict().next_entry().placeholder().alias(0);
      b.next_entry().anim().mat_anim(0, keys.build()).uv_dict().next_slot().placeholder().alias(source).end();
      const std::vector<uint8_t> v = b.build();
      put("model_rmd", name, std::string(v.begin(), v.end()));
    }
  }
  {
    // Model files on the asynchronous road: word arrays made with one count and walked or written
    // with another, material animation with no clump coming (the load never ended), a second UV
    // request of an entry (the first was never taken), one made under a larger count than the
    // poll walks, more requests out at the destroy than the orphan list held, and two model-wide
    // UV or texture dictionaries.
    ChunkBuilder keys;
    keys.u32(2).f32(10.0f).u32(8).u32(4).u32(0).bytes({'s', 'k', 'i', 'n'}).f32(0).f32(0).f32(10).f32(0.5f);
    const auto model = [](const char* name, const rmd::Builder& b) {
      const std::vector<uint8_t> v = b.build();
      put("model_rmd", name, std::string(v.begin(), v.end()));
    };
    rmd::Builder many;
    many.count(200).clump();
    for (int i = 0; i < 100; ++i) many.uv_dict().next_entry();
    model("async-uv-requests-walked-past-their-array", rmd::Builder().clump().next_slot().count(1).uv_dict().end());
    model("async-uv-request-written-past-its-array",
          rmd::Builder().count(1).clump().uv_dict().count(2).next_entry().uv_dict().end());
    model("async-alias-map-walked-past-its-array", rmd::Builder().clump().count(1).next_slot().anim().alias(0).end());
    model("async-alias-map-written-past-its-array",
          rmd::Builder().count(1).clump().anim().alias(0).count(2).next_entry().alias(0).end());
    model("async-material-animation-without-a-clump", rmd::Builder().placeholder().mat_anim(0, keys.build()).end());
    model("async-second-uv-dictionary-of-an-entry", rmd::Builder().clump().uv_dict().uv_dict().end());
    model("async-uv-dictionary-of-an-entry-in-two-slots", rmd::Builder().clump().uv_dict().next_slot().uv_dict().end());
    model("async-uv-request-past-a-lowered-count", rmd::Builder().count(4).clump().next_entry(3).uv_dict().count(1).end());
    model("async-more-requests-out-than-an-orphan-list", many.end());
    model("async-two-model-wide-uv-dictionaries", rmd::Builder().uv_dict().uv_dict().clump().end());
    model("async-two-texture-dictionaries", rmd::Builder().tex_dict().tex_dict().clump().end());
  }
  {
    // Model files whose requests the worker reads after the model is destroyed (a clump chunk
    // holding one 4-byte chunk, 28 bytes; a model-wide UV dictionary with no clump before it),
    // read from the file's freed image; and requests a full pool refuses (the clump: the load was
    // ready without it; the texture and model-wide UV dictionaries, and one of an entry: each left
    // its stream open and the model without it).
    const auto model = [](const char* name, const rmd::Builder& b) {
      const std::vector<uint8_t> v = b.build();
      put("model_rmd", name, std::string(v.begin(), v.end()));
    };
    model("async-clump-request-out-at-the-destroy",
          rmd::Builder().raw(0x10, ChunkBuilder().chunk(1, std::vector<uint8_t>(4, 0)).build()));
    model("async-model-wide-uv-request-out-at-the-destroy", rmd::Builder().uv_dict());
    model("async-refused-clump-request", rmd::Builder().clump().end());
    model("async-refused-dictionary-requests", rmd::Builder().tex_dict().uv_dict().clump().uv_dict().end());
  }
  {
    // A colour track of NaN and values past the int range (cast to int by the host).
    ChunkBuilder b;
    b.bytes({3}).u32(2).f32(10.0f).u32(16).u32(4).u32(0).bytes({'s', 'k', 'i', 'n'});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float t : {0.0f, 5.0f}) b.f32(t).f32(nan).f32(1e30f).f32(-1e30f);
    const std::vector<uint8_t> v = b.build();
    put("model_anim", "colour-nan-and-huge", std::string(v.begin(), v.end()));
  }
  {
    // Message files the window once bound unbounded: a relocation code past the file, and a file
    // shorter than the header whose magic word was read past it.
    bmdbuild::Spec s;
    s.records.push_back({0, 0xFFFF, {"Hi"}});
    s.codePastImage = true;
    const std::string past = bmdbuild::build(s).bytes;
    put("bmd", "relocation-past-file", past);
    put("bmd", "header-cut-11-bytes", past.substr(0, 11));
    // The same file as a script's message section, and a sound one (the section's own size
    // bounds the bind, not the rest of the script).
    ScriptBuilder damaged;
    damaged.messages(std::vector<uint8_t>(past.begin(), past.end())).proc("main").end();
    const std::vector<uint8_t> d = damaged.build();
    put("script", "message-section-relocation-past-section", std::string(d.begin(), d.end()));
    bmdbuild::Spec sound;
    sound.records.push_back({0, 0xFFFF, {"Hello"}});
    const std::string bytes = bmdbuild::build(sound).bytes;
    ScriptBuilder talking;
    talking.messages(std::vector<uint8_t>(bytes.begin(), bytes.end())).proc("main").end();
    const std::vector<uint8_t> t = talking.build();
    put("script", "message-section-sound", std::string(t.begin(), t.end()));
    // The battle result's copies of message members, opened in the window from their engine
    // blocks: a damaged copy whose relocation code runs past its block (bound by the end of guest
    // RAM, it relocated a word of the block behind), and an intact one (the bind once copied and
    // wrote back everything from the copy to the end of guest RAM, over the fenced block ends).
    put("br_message_copy", "relocation-past-the-block", past);
    put("br_message_copy", "intact-copy-bound-whole", bytes);
  }
  // Effect files whose node data or node table lie at an offset that is not a multiple of 4.
  put("epl", "node-data-unaligned", epl(epltest::EplHostile::kUnalignedData, 2, false));
  put("epl", "node-table-unaligned", epl(epltest::EplHostile::kUnalignedTable, 2, false));
  // The evolution scene's card member bounded by its own size: cut short, and an image offset past
  // it (both read past the member while the card maker took the rest of guest RAM for its size).
  put("brp_birth_archive", "card-member-cut-short", birth_archive(card_common_archive(10, 0).substr(0, 300)));
  put("brp_birth_archive", "card-offset-past-member", birth_archive(card_common_archive(10, 0x7FFFFFF0)));
  // A result condition, the parser's largest kind, which the target once took for no kind.
  put("script_cond", "result-condition", "result=2");
  {
    // The same model made by two inputs in turn (CREATE_MDL, command 313): the second found the
    // first's model, given back with its input, still at the head of the model list and linked
    // the new one to itself (the list's search then never ended). The replay runs them in order.
    ScriptBuilder model;
    model.proc("main").push_short(1).push_short(1).comm(313).end();
    const std::vector<uint8_t> m = model.build();
    for (const char* name : {"model-made-by-two-inputs-1", "model-made-by-two-inputs-2"})
      put("scr_commands", name, std::string(1, '\0') + std::string(m.begin(), m.end()));
  }
  {
    // A light key in an event's scene: the light pool's counter only counts up, which the target
    // once took for a block left behind.
    pm_scene::Cut c;
    c.end = 5;
    c.total = 8;
    std::vector<uint8_t> body(48, 0);
    std::vector<uint8_t> keys;
    for (uint16_t frame : {1, 3}) {
      const std::vector<uint8_t> r = pm_scene::key_record(10, frame, 0, 0xFFFF, 0, 0, body);
      keys.insert(keys.end(), r.begin(), r.end());
    }
    std::vector<uint8_t> objects(20, 0);
    objects[0] = 10;  // light 0, unnamed
    objects[2] = objects[3] = 0xFF;
    const std::vector<uint8_t> f =
        pm_scene::file(2, {pm_scene::cut_table(c), {4, 60, 2, keys}, {21, 20, 1, objects}});
    put("evt_viewer", "light-keys", std::string(f.begin(), f.end()));
  }
  {
    // A light key in a cut whose start and end frames lie far apart across the 32-bit range: the
    // key's interpolation took their difference in signed arithmetic, which overflowed.
    pm_scene::Cut c;
    c.start = -303234048;
    c.end = 2130706669;
    c.total = 8;
    const std::vector<uint8_t> key = pm_scene::key_record(10, 1, 0, 0xFFFF, 0, 0, std::vector<uint8_t>(48, 0));
    std::vector<uint8_t> objects(20, 0);
    objects[0] = 10;  // light 0, unnamed
    objects[2] = objects[3] = 0xFF;
    const std::vector<uint8_t> f =
        pm_scene::file(2, {pm_scene::cut_table(c), {4, 60, 1, key}, {21, 20, 1, objects}});
    put("evt_viewer", "light-key-frames-far-apart", std::string(f.begin(), f.end()));
  }
  {
    // A sequence table whose head counts an entry the file does not hold (the head is the file's
    // last 16 bytes): the reader's variant 0 read its default NPCs past the file.
    std::vector<uint8_t> head(16, 0);
    head[2] = 1;
    const std::vector<uint8_t> f = pm_scene::file(1, {{27, 0, 1, head}});
    put("evt_viewer", "sequence-count-past-the-file", std::string(f.begin(), f.end()));
  }
  {
    // Saved files 2 of the right size and mark whose table of contents is damaged: a table past
    // the file, and one starting inside the table of contents (both once taken whole).
    pm_scene::Cut c;
    c.end = 5;
    c.total = 8;
    for (const auto& [name, delta] : {std::pair<const char*, int64_t>{"saved-table-past-the-file", 0x7FFF0000},
                                      {"saved-table-inside-the-contents", -16}}) {
      pm_scene::Faults damaged;
      damaged.offsetDelta = delta;
      const std::vector<uint8_t> f = pm_scene::file(2, {pm_scene::cut_table(c)}, 12, damaged);
      put("evt_saved_event", name, std::string(1, '\1') + std::string(f.begin(), f.end()));
    }
  }
  {
    auto as_string = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
    // The saved-equipment commands (339 to 342) for member 100000 and for member 2's slot
    // 10,000,000: each indexed the member records with the script's numbers, far past guest RAM.
    ScriptBuilder member;
    member.proc("main");
    for (int16_t id : {339, 340, 341, 342}) member.push_short(0).push_int(100000).comm(id);
    member.end();
    put("scr_commands", "saved-equipment-member-past-the-records", std::string(1, '\0') + as_string(member.build()));
    ScriptBuilder slot;
    slot.proc("main");
    for (int16_t id : {339, 340, 341}) slot.push_int(10000000).push_short(2).comm(id);
    slot.end();
    put("scr_commands", "saved-equipment-slot-past-the-entries", std::string(1, '\0') + as_string(slot.build()));
    // The battle AI's voice scene commands (329, 330) and the boss record's flag (378) while no
    // battle runs: each went through the null battle record.
    for (const auto& [name, id] : {std::pair<const char*, int16_t>{"voice-scene-a-without-a-battle", 329},
                                   {"voice-scene-b-without-a-battle", 330},
                                   {"boss-flag-without-a-battle", 378}}) {
      ScriptBuilder b;
      b.proc("main").push_short(1).comm(id).end();
      put("scr_battle_ai", name, std::string(1, '\0') + as_string(b.build()));
    }
    // The battle flow commands with a left-over action of the last battle as the script's user
    // data (bit 7 of byte 0) while no battle runs: the AI decision (0x75) and the boss hooks
    // (0x17f, 0x180) wrote the action's command into it.
    ScriptBuilder stale;
    stale.proc("main");
    for (int16_t id : {0x75, 0x17f, 0x180}) stale.push_short(1).comm(id);
    stale.end();
    put("scr_battle_ai", "left-over-action-as-user-data", std::string(1, '\x80') + as_string(stale.build()));
    // Sixteen commands of the first scr_commands seeds, three arguments each, among them the battle
    // flow's message commands (0x1b5, 0x1b6), which outside a battle registered their packets through
    // the missing packet lists.
    ScriptBuilder messages;
    messages.proc("main");
    for (int16_t id : {0x1b5, 0x1b6, 0x1c1, 0x1b7, 0x1b8, 0x1b9, 0x1ba, 0x1bd, 0x75, 0x133, 0x192, 0x193, 0x1ad, 0x127,
                       0x18f, 0x190})
      messages.push_short(1).push_short(2).push_short(3).comm(id);
    messages.end();
    put("scr_commands", "battle-message-command-outside-a-battle", std::string(1, '\0') + as_string(messages.build()));
    // GET_ITEM_COUNT and SET_ITEM_COUNT (0x11a, 0x11b) of the collected store of "member" 28296
    // (owner 256 + 28296): its pairs were read and written 23 MB past the member records, in the
    // fenced bytes after the script.
    ScriptBuilder store;
    store.proc("main").push_short(4001).push_short(28552).comm(0x11a);
    store.push_short(5).push_short(4001).push_short(28552).comm(0x11b).end();
    put("scr_commands", "item-count-of-a-store-without-a-member", std::string(1, '\0') + as_string(store.build()));
  }
  {
    auto as_string = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
    // The social-link commands the table binds with link 0xFF800001, whose low 16 bits name link 1:
    // the check took only those, the accessors indexed the block with the whole number, 4 GB away.
    ScriptBuilder links;
    links.proc("main");
    for (int16_t id : {123, 124, 125, 218, 234, 292})
      links.push_short(1).push_int(static_cast<int32_t>(0xFF800001u)).comm(id);
    links.end();
    put("scr_commands", "social-link-number-past-16-bits", std::string(1, '\0') + as_string(links.build()));
  }
  // Encounter rows naming enemies past the enemy table's 336 rows (their units were read past the
  // table), a summon of one, and a table of 10 bytes, shorter than one row (every encounter passed
  // and its row was read past the table).
  put("enemy_group", "enemy-ids-past-the-enemy-table",
      enemy_group_input(336, {{336, 12, 0, 0xFFFF, 335}, {400, 0, 0, 0, 0}}));
  put("enemy_group", "table-shorter-than-a-row", enemy_group_input(3, {{1, 2, 3, 4, 5}}).substr(0, 14));
  // Conditions of the largest kinds the parser makes (name=, kind 87; result=, kind 86): the target
  // took every kind past 81 for a broken table.
  put("input_script", "name-and-result-conditions",
      std::string("label top\nwait name=70:71\nwait result=2 or name=1:2\ngoto top if !result=0\n"));
  // An enemy table of 0 bytes (an empty record): it was read as a table not noted, its 336 rows
  // taken from the bytes after it.
  put("enemy_group", "enemy-table-of-0-bytes", enemy_group_input(5, {{5, 300, 0, 1, 0}, {0, 0, 335, 0, 0}}, 0xFFFF));
  // Enemy ids past a short enemy table (one row, and three rows and a part): their units were read
  // from the bytes after it with no line.
  put("enemy_group", "enemy-ids-past-a-one-row-enemy-table", enemy_group_input(5, {{5, 0, 1, 0, 0}}, 62));
  put("enemy_group", "enemy-ids-past-a-partial-enemy-row",
      enemy_group_input(3, {{1, 2, 3, 5, 335}, {0, 3, 0, 0, 0}}, 62 * 3 + 10));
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
