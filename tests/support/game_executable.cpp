#include "game_executable.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "battle_table_builder.h"
#include "comu_table_builder.h"
#include "elf_builder.h"
#include "iso_builder.h"
#include "middleware_files.h"
#include "item_table_builder.h"
#include "pak_builder.h"
#include "spr_builder.h"
#include "test_reent_record.h"
#include "tmx_builder.h"
#include "platform/gl/device.h"
#include "platform/guestlib/engine_shims.h"
#include "sg/sg_atomic.h"
#include "sg/sg_base.h"
#include "sg/sg_camera.h"
#include "sg/sg_clump.h"
#include "sg/sg_frame.h"
#include "sg/sg_geometry.h"
#include "sg/sg_image.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_light.h"
#include "sg/sg_plugin_statics.h"
#include "sg/sg_uvanim.h"
#include "sg/sg_material.h"
#include "sg/sg_math.h"
#include "sg/sg_plugin.h"
#include "sg/sg_raster.h"
#include "sg/sg_stream.h"
#include "sg/sg_texture.h"
#include "sg/sg_world.h"
#include "Harlow/Field/fld_collision.h"
#include "test_reent_record.h"
#include "tmx_builder.h"

namespace {

// The guest library's reentrancy record word and the zeroed record in the bss it names, so that
// the engine's memory functions (the guest library's allocation) can work.
constexpr uint32_t kReentrancyWord = 0x782F30;
constexpr uint32_t kReentrancyRecord = kTestReentRecord;
// The engine's statics end below this address.
constexpr uint32_t kEngineDataEnd = 0x7CF000;
constexpr uint32_t kBmpExtensionText = 0x7CC10C, kTmxExtensionText = 0x7CC110;
constexpr uint32_t kEngineGlobalsSize = 0x12C;
constexpr uint32_t kBattleDescriptors = 0x692D40;
constexpr uint32_t kBattlePaths = 0x6A3000;
// The starting Semblan table: u16 ids by unit id (the hero is unit 1), the epilogue's row 32 bytes on.
constexpr uint32_t kStartingSemblan = 0x5E4F1E, kHeroUnit = 1;

}  // namespace

GameExecutable::GameExecutable(uint32_t file_size) : data_(file_size, 0) { word(kReentrancyWord, kReentrancyRecord); }

uint8_t* GameExecutable::at(uint32_t address) {
  if (address < kBase || address - kBase + 4 > data_.size()) throw std::out_of_range("GameExecutable::at");
  return data_.data() + (address - kBase);
}

GameExecutable& GameExecutable::word(uint32_t address, uint32_t value) {
  std::memcpy(at(address), &value, 4);
  return *this;
}

GameExecutable& GameExecutable::boot_tables() {
  // Descriptors 0 to 2 fill the battle slot words 0x7CE3F8..0x7CE4D0 from three files; 3 to 7
  // name a file each and fill nothing.
  for (int k = 0; k < 8; ++k) {
    const uint32_t path = kBattlePaths + 32 * k;
    std::snprintf(reinterpret_cast<char*>(at(path)), 32, "battle/t%d.bin", k);
    std::vector<uint32_t> slots;
    for (uint32_t w = 0x7CE3F8 + 80 * k; k < 3 && slots.size() < 20 && w <= 0x7CE4D0; w += 4) slots.push_back(w);
    const std::string d = battle_table::descriptor(path, path, slots);
    std::memcpy(at(kBattleDescriptors + 168 * k), d.data(), d.size());
  }
  const uint16_t first_semblan = 1;
  std::memcpy(at(kStartingSemblan + 2 * kHeroUnit), &first_semblan, 2);
  std::memcpy(at(kStartingSemblan + 32 + 2 * kHeroUnit), &first_semblan, 2);
  return middleware_files();
}

GameExecutable& GameExecutable::social_link_archive() {
  constexpr uint32_t kPathWord = 0x7CD568, kStrings = 0x6A3200;
  if (data_.size() < kPathWord + 12 - kBase) data_.resize(kPathWord + 12 - kBase, 0);
  const char* const texts[] = {kSocialLinkArchive, "camp/comu/comutable.bin", "camp/comu/comu.bf"};
  for (uint32_t i = 0; i < 3; ++i) {
    std::snprintf(reinterpret_cast<char*>(at(kStrings + 64 * i)), 64, "%s", texts[i]);
    word(kPathWord + 4 * i, kStrings + 64 * i);
  }
  return *this;
}

GameExecutable& GameExecutable::boot_formation() {
  constexpr uint32_t kPathWord = 0x7CC6F0, kString = 0x6A3400;
  if (data_.size() < kPathWord + 4 - kBase) data_.resize(kPathWord + 4 - kBase, 0);
  std::snprintf(reinterpret_cast<char*>(at(kString)), 32, "%s", kBootFormationPath);
  return word(kPathWord, kString);
}

GameExecutable& GameExecutable::movie(int id, const std::string& name, int width, int height, bool audio_word) {
  // The movie table's rows (40 bytes each) from 0x5D4B70; the names in a string block of their own.
  constexpr uint32_t kTable = 0x5D4B70, kRowBytes = 40, kRows = (0x5D53A0 - kTable) / kRowBytes, kNames = 0x6A3600;
  if (id < 0 || uint32_t(id) >= kRows || name.size() >= 64) throw std::logic_error("GameExecutable::movie: bad row");
  const uint32_t row = kTable + kRowBytes * uint32_t(id), text = kNames + 64 * uint32_t(id % 8);
  std::memset(at(row), 0, kRowBytes);
  std::snprintf(reinterpret_cast<char*>(at(text)), 64, "%s", name.c_str());
  const uint16_t full_screen = 5;
  std::memcpy(at(row), &full_screen, 2);
  return word(row + 4, text).word(row + 12, uint32_t(width)).word(row + 16, uint32_t(height)).word(row + 20, audio_word ? 1 : 0);
}

GameExecutable& GameExecutable::script_commands() {
  constexpr uint32_t kTable = 0x7B92B0, kCount = 0x7BA260, kRows = (kCount - kTable) / 8;
  if (data_.size() < kCount + 4 - kBase) data_.resize(kCount + 4 - kBase, 0);
  for (uint32_t i = 0; i < kRows; ++i) word(kTable + 8 * i, kCommandFunctions + 8 * i);
  return word(kCount, kRows);
}

GameExecutable& GameExecutable::sequence_table() {
  constexpr uint32_t kTable = 0x68F020, kEntries = 8, kEntryBytes = 12;
  for (uint32_t e = 1; e < kEntries; ++e)
    for (uint32_t f = 0; f < 3; ++f) word(kTable + kEntryBytes * e + 4 * f, kSequenceFunctions + kEntryBytes * e + 4 * f);
  return *this;
}

GameExecutable& GameExecutable::command_arguments(int id, uint32_t count) {
  constexpr uint32_t kTable = 0x7B92B0, kRows = (0x7BA260 - kTable) / 8;
  if (id < 0 || uint32_t(id) >= kRows) throw std::logic_error("GameExecutable::command_arguments: no such row");
  return word(kTable + 8 * uint32_t(id) + 4, count);
}

GameExecutable& GameExecutable::middleware_files() {
  constexpr uint32_t kEnd = 0x7B2900;  // past the volume device table
  if (data_.size() < kEnd - kBase) data_.resize(kEnd - kBase, 0);
  for (const MiddlewareWord& w : middleware_file_words()) word(w.address, w.value);
  for (const auto& [address, text] : middleware_volume_paths()) std::memcpy(at(address), text.c_str(), text.size() + 1);
  return *this;
}

GameExecutable& GameExecutable::engine_data() {
  if (data_.size() < kEngineDataEnd - kBase) data_.resize(kEngineDataEnd - kBase, 0);
  const std::pair<uint32_t, uint32_t> registries[] = {
      {kSgEngineRegistry, kEngineGlobalsSize},      {kSgCameraRegistry, sizeof(SgCamera)},
      {kSgFrameRegistry, kSgFrameRecordSize},       {kSgImageRegistry, sizeof(SgImage)},
      {kSgRasterRegistry, kSgRasterRecordSize},     {kSgTextureRegistry, sizeof(SgTexture)},
      {kSgTexDictionaryRegistry, sizeof(SgTexDictionary)},
      {kSgAtomicRegistry, sizeof(SgpAtomic)},       {kSgClumpRegistry, sizeof(SgpClump)},
      {kSgLightRegistry, sizeof(SgpLight)},         {kSgGeometryRegistry, kSgGeometryRecordSize},
      {kSgMaterialRegistry, kSgMaterialRecordSize}, {kSgWorldRegistry, sizeof(SgpWorld)},
      {kSgWorldSectorRegistry, sizeof(SgpWorldSector)}};
  for (const auto& [registry, size] : registries) word(registry, size).word(registry + 4, size);
  // {entries per block, blocks at once} of each free list.
  const uint32_t lists[] = {kSgMatrixEntriesPerBlock,   kSgStreamEntriesPerBlock,  kSgFrameEntriesPerBlock,
                            kSgPluginEntriesPerBlock,   kSgChunkGroupEntriesPerBlock, kSgCameraEntriesPerBlock,
                            kSgImageBlockSize,          kSgImageFormatBlockSize,   kSgRasterBlockSize,
                            kSgTextureEntriesPerBlock,  kSgTexDictionaryEntriesPerBlock,
                            kSgAtomicEntriesPerBlock,   kSgClumpEntriesPerBlock,   kSgLightEntriesPerBlock,
                            kSgMaterialEntriesPerBlock, kSgSkinEntriesPerBlock, kSgUVAnimEntriesPerBlock};
  // (The tie free lists' words lie in the zeroed memory the entry clears: an executable leaves
  // them unset.)
  for (uint32_t list : lists) word(list, 4).word(list + 4, 1);
  // The UV animation schemes {id, node-slot size, keyframe size} (ids of this executable's own)
  // and the UV dictionary kind's {hint, entry chunk}.
  word(kSgUVAnimLinearScheme, 0x1C135).word(kSgUVAnimLinearScheme + 4, 32).word(kSgUVAnimLinearScheme + 8, 32);
  word(kSgUVAnimParametricScheme, 0x1D135).word(kSgUVAnimParametricScheme + 4, 32).word(kSgUVAnimParametricScheme + 8, 32);
  word(kSgUVAnimDictKind + 4, kSgUVAnimPluginId).word(kSgUVAnimDictKind + 8, 27);
  // The image formats' extension strings the renderer's start registers the BMP and TMX readers
  // under (with none, no image file could be read by name).
  std::memcpy(at(kBmpExtensionText), "bmp", 4);
  std::memcpy(at(kTmxExtensionText), "tmx", 4);
  return *this;
}

GameExecutable& GameExecutable::game_device(bool with_raster_create, bool with_raster_pixels) {
  // Console entries of the device, as the game's driver table and device record name them.
  constexpr uint32_t kDeviceSystem = 0x4E2B70;
  constexpr uint32_t kRenderStateSet = 0x4D6B90;
  constexpr uint32_t kCameraBeginUpdate = 0x4D84C0;
  constexpr uint32_t kCameraEndUpdate = 0x4D8E80;
  constexpr uint32_t kCameraClear = 0x4D8F40;
  constexpr uint32_t kRasterShow = 0x4D9460;  // the flip
  constexpr uint32_t kAnswerOne = 0x4DFCA0;
  std::vector<std::pair<uint32_t, uint32_t>> pairs = {
      {20, kRasterShow}, {1, kCameraBeginUpdate}, {10, kCameraEndUpdate}, {21, kCameraClear}};
  if (with_raster_pixels) {
    // The renderer's raster table: create, destroy, sub-raster, lock, unlock, palette lock and
    // unlock, mip level count.
    for (const auto& p : std::vector<std::pair<uint32_t, uint32_t>>{{4, 0x4DB350},
                                                                    {5, 0x4DD2E0},
                                                                    {12, 0x4DCEA0},
                                                                    {15, 0x4DE0A0},
                                                                    {16, 0x4DECE0},
                                                                    {23, 0x4DEF10},
                                                                    {24, 0x4DEFD0},
                                                                    {28, 0x4DF0E0}})
      pairs.push_back(p);
  } else {
    pairs.push_back({5, kAnswerOne});
    if (with_raster_create) pairs.push_back({4, kAnswerOne});
  }
  device(pairs, kDeviceSystem, kRenderStateSet);
  // The render-state query beside the set (the engine reads the current states through it).
  constexpr uint32_t kRenderStateGet = 0x4D78B0;
  return word(engine_words::kDeviceRecord + 20, kRenderStateGet);
}

GameExecutable& GameExecutable::device(const std::vector<std::pair<uint32_t, uint32_t>>& pairs,
                                       uint32_t system_function, uint32_t render_state_set) {
  for (int i = 0; i < kQzglDriverPairs; ++i) {
    const auto& [slot, function] = pairs.at(size_t(i) < pairs.size() ? size_t(i) : 0);
    word(kQzglDriverTable + 8 * i, slot).word(kQzglDriverTable + 8 * i + 4, function);
  }
  const float gamma = 1.0f;
  std::memcpy(at(engine_words::kDeviceRecord), &gamma, 4);
  word(engine_words::kDeviceRecord + 4, system_function);
  word(engine_words::kDeviceRecord + 16, render_state_set);
  return *this;
}

std::string GameExecutable::write(const std::string& path) const {
  ElfBuilder elf;
  elf.entry(kBase);
  elf.segment(kBase, data_, kMemorySize);
  elf.write(path);
  return path;
}

std::string GameExecutable::elf() const {
  ElfBuilder elf;
  elf.entry(kBase);
  elf.segment(kBase, data_, kMemorySize);
  const std::vector<uint8_t> bytes = elf.build();
  return std::string(bytes.begin(), bytes.end());
}

namespace {

void boot_files(const std::string& executable, IsoBuilder& root, IsoBuilder& data, IsoBuilder& btl,
                const std::string& social_link_pak = "") {
  if (!executable.empty()) root.file("SLUS_730.18", executable);
  // Descriptors 0 to 2 fill 20, 20 and 15 slots with zeroed tables of 16 KiB; 3 to 7 fill none.
  for (int k = 0; k < 8; ++k)
    btl.file("BATTLE/T" + std::to_string(k) + ".BIN",
             battle_table::build(std::vector<std::string>(k < 3 ? 20 : 0, std::string(0x4000, '\0'))));
  btl.file("BATTLE/SHADOW.BED", std::string(64, 'f'));
  data.file("EVENT/ITEMTBL.BIN", item_table::build(item_table::File{}))
      .file("HELP/DATMSG.PAK", PakBuilder().member("help/none.bmd", "").build())
      .file("FACILITY/PS_MODEL.BIN", ps_model::build(ps_model::Set{}, ps_model::Set{}))
      .file("CAMP/FADE_PAK.PAK", PakBuilder().member("fade/none.anm", "").build())
      .file("FONT/SIZE12/F11_001.TMX",
            TmxBuilder(20, 16, 16).palettes(1, 0, std::string(64, '\0')).pixels(std::string(128, '\0')).build());
  comu_file::File social;
  social.tableNumber = kSocialLinkTableNumber;
  social.tables[96] = std::string(2 * 24, '\0');
  data.file("CAMP/COMU/COMU_DAT.PAK",
            !social_link_pak.empty()
                ? social_link_pak
                : PakBuilder().member("comutable.bin", comu_file::build(social)).member("comu.bf", "").build());
}

}  // namespace

std::string boot_disc(const std::string& executable) {
  IsoBuilder root, data, bgm, btl;
  boot_files(executable, root, data, btl);
  return build_game_disc(root, data, bgm, btl);
}

std::string opening_disc(const std::string& executable, bool with_title, const std::string& social_link_pak,
                         const std::string& logo_pak, const std::string& title_pak,
                         const std::vector<std::pair<std::string, std::string>>& data_files,
                         const std::vector<std::pair<std::string, std::string>>& battle_files) {
  IsoBuilder root, data, bgm, btl;
  boot_files(executable, root, data, btl, social_link_pak);
  // By default archives without members: the opening goes on with empty raster slots.
  const std::string empty = PakBuilder().end_header().build();
  data.file("OPED/OP_LOGO.BIN", logo_pak.empty() ? empty : logo_pak);
  if (with_title) data.file("OPED/OP_TITLE.BIN", title_pak.empty() ? empty : title_pak);
  // The calendar's corner panel, the first thing a new game shows: one small image under the
  // frames it draws (0 to 76).
  const std::vector<SprFrame> moon_frames(77, spr_frame(0, 0, 4, 4));
  data.file("CAMP/I_MOON_00.SPR",
            spr_file({TmxBuilder(0, 4, 4).pixels(std::string(4 * 4 * 4, '\x40')).build()}, moon_frames));
  for (const auto& [path, bytes] : data_files) data.file(path, bytes);
  for (const auto& [path, bytes] : battle_files) btl.file(path, bytes);
  return build_game_disc(root, data, bgm, btl);
}

GameExecutable& GameExecutable::field_words() {
  auto f32 = [this](uint32_t at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    word(at, bits);
  };
  for (uint32_t size_class = 0; size_class < 4; ++size_class)
    for (uint32_t k = 0; k < 3; ++k) f32(kFldUnitScaleTable + 12 * size_class + 4 * k, 1.0f);
  f32(kFldDistanceCap, 1.0e8f);
  f32(kFldWallLimit, 0.7f);
  f32(kFldPushSpeed, 2.0f);
  return *this;
}

GameExecutable& GameExecutable::scene_record() {
  // The game's current-scene word names a static record; here a zeroed one in the bss.
  constexpr uint32_t kSceneWord = 0x7CD540, kSceneRecord = 0x7F0000;
  if (data_.size() < kSceneWord + 4 - kBase) data_.resize(kSceneWord + 4 - kBase, 0);
  if (data_.size() > kSceneRecord - kBase) throw std::logic_error("GameExecutable::scene_record: image over the record");
  return word(kSceneWord, kSceneRecord);
}

GameExecutable& GameExecutable::sound_tables() {
  constexpr uint32_t kServerWord = 0x793F44, kServerRecord = 0x793F50, kAdxTable = 0x7C0520;
  if (data_.size() < kAdxTable + 64 - kBase) data_.resize(kAdxTable + 64 - kBase, 0);
  word(kServerWord, kServerRecord);
  // The status, loop flag and player-handle slots hold the functions the sound control names;
  // the other slots, functions of the player's wrapper.
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t fn = i == 9 ? 0x532310 : i == 14 ? 0x532420 : i == 15 ? 0x532438 : 0x532100 + 0x20 * i;
    word(kAdxTable + 4 * i, fn);
  }
  return middleware_files();
}
