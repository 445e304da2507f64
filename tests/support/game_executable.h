// Builder of synthetic console executables for runs of the program: the image from 0x100000,
// zeroed but for what a test plants at the guest addresses the game's data uses, written as a
// MIPS ELF with the bss after it.
//
//   GameExecutable exe;           // the guest library's reentrancy word only
//   exe.boot_tables();            // battle table descriptors and the starting Semblan ids
//   exe.engine_data().device({{20, 0x4D9460}}, 0x4E2B70);
//   exe.write(dir / "SLUS_000.00");
//
// The boot disc that goes with boot_tables() is boot_disc().
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class GameExecutable {
 public:
  static constexpr uint32_t kBase = 0x100000;
  static constexpr uint32_t kMemorySize = 0x800000;

  // `file_size` bytes of image (the rest up to kMemorySize is bss). The default ends before the
  // engine's statics at 0x7CDxxx; engine_data() grows it to hold them.
  explicit GameExecutable(uint32_t file_size = 0x682F34);

  uint8_t* at(uint32_t address);
  GameExecutable& word(uint32_t address, uint32_t value);

  // The battle table descriptors (their paths and slot words) and the starting Semblan ids that
  // the boot reads; boot_disc() holds the files they name. Includes middleware_files().
  GameExecutable& boot_tables();
  // The social-link archive's path and its table and script member names (boot_disc() holds
  // the archive, kSocialLinkArchive).
  GameExecutable& social_link_archive();
  // The data the middleware's file reads go through (middleware_files.h): the file service
  // loads the game's files through them.
  GameExecutable& middleware_files();
  // The engine's statics as the game's data gives them: the sizes of the engine's, cameras',
  // frames', images', rasters', textures' and dictionaries' records and small free-list blocks,
  // and the image formats' extension strings ("bmp", "tmx").
  GameExecutable& engine_data();
  // The drawing device: the driver table's 28 {slot, guest function} pairs (the pairs given, the
  // rest repeating the first), and the device record with gamma 1, the system function and the
  // render-state setter.
  GameExecutable& device(const std::vector<std::pair<uint32_t, uint32_t>>& pairs, uint32_t system_function,
                         uint32_t render_state_set = 0);
  // The game's own drawing device as its driver table and device record name it: the camera
  // functions and the flip at their slots; raster create (with `with_raster_create`) and destroy
  // take the driver's entry that only answers 1, the camera's rasters needing no GL side. With
  // `with_raster_pixels` the raster slots take the renderer's own raster functions instead, so
  // that images read from the disc (sprite sets) get their pixels.
  GameExecutable& game_device(bool with_raster_create = true, bool with_raster_pixels = false);

  // The sound control's data: the word naming its server record (a zeroed block of the bss) and
  // the ADX voice objects' interface table of guest functions, which the patch table binds; and
  // middleware_files().
  GameExecutable& sound_tables();
  // The current-scene word naming a zeroed scene record in the bss, as the game's data names its
  // static record (the opening's movie and the scene changes read it).
  GameExecutable& scene_record();
  // The battle boot's formation file: its path word naming kBootFormationPath, which boot_disc()
  // holds.
  GameExecutable& boot_formation();

  // Row `id` of the movie table: a full-screen movie (640 x 448 raster) of `width` x `height`
  // pictures in the file `name` (the console's form, "MOVIE\\X.SFD"), its audio word (which the
  // movie player takes as its loop flag), no fades. The name lies in the image's string block.
  GameExecutable& movie(int id, const std::string& name, int width, int height, bool audio_word);

  // The script command table: its 502 rows each naming a guest function address of its own (from
  // kCommandFunctions, a block no native body uses), so that the bodies the program binds to the
  // table's slots take their places, and the count word behind it.
  static constexpr uint32_t kCommandFunctions = 0x7F8000;
  GameExecutable& script_commands();
  // The sequence administrator's table: sequences 1 to 7 each {call, exit, check} naming guest
  // function addresses of their own (from kSequenceFunctions), which the program's sequence
  // bodies take; entry 0, no sequence, holds none.
  static constexpr uint32_t kSequenceFunctions = 0x7F9000;
  GameExecutable& sequence_table();
  // The field's words: the walking units' scale vectors by size class (all 1), the distance a
  // collision search starts from, the floor-or-wall limit of a normal's height and the hero's
  // push speed.
  GameExecutable& field_words();
  // Command `id`'s argument count in its row (what the interpreter takes off the stack after it).
  GameExecutable& command_arguments(int id, uint32_t count);

  std::vector<uint8_t> bytes() const { return data_; }
  // Writes the ELF and returns `path`.
  std::string write(const std::string& path) const;
  // The ELF's bytes.
  std::string elf() const;

 private:
  std::vector<uint8_t> data_;
};

// The disc whose files the boot reads with boot_tables(): the battle tables, the store's tables,
// help and fade archives and the font image.
// With an executable, it also lies in the disc's root as the game's boot file.
std::string boot_disc(const std::string& executable = "");
// boot_disc() with the opening's archives, the logos' and the title's (without members: their
// raster slots stay empty), on which the opening runs to the title screen, and the calendar
// panel's sprite set "camp/i_moon_00.spr" that a new game loads first.
// With `with_title` false the title's archive is left out (the opening then stops at its wait);
// with `social_link_pak`, that archive's bytes stand in for the social-link archive; with
// `logo_pak` or `title_pak`, those bytes stand in for the logos' or the title's archive;
// `data_files` ({path, bytes}) join the data archive, `battle_files` the battle archive.
std::string opening_disc(const std::string& executable, bool with_title = true,
                         const std::string& social_link_pak = "", const std::string& logo_pak = "",
                         const std::string& title_pak = "",
                         const std::vector<std::pair<std::string, std::string>>& data_files = {},
                         const std::vector<std::pair<std::string, std::string>>& battle_files = {});
// The social-link archive of boot_disc(): a table file of `kSocialLinkTableNumber` with a
// scheduled-event table of two rows, and an empty script member.
constexpr const char* kSocialLinkArchive = "camp/comu/comu_dat.pak";
// The boot formation of boot_disc(): 64 bytes of a formation image.
constexpr const char* kBootFormationPath = "battle/shadow.bed";
constexpr int kSocialLinkTableNumber = 12;
