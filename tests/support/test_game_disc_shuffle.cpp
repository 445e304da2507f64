#include "test_game_disc_shuffle.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "Calendar/clnd_day.h"
#include "Calendar/comu_table.h"
#include "bmd_builder.h"
#include "epl_builder.h"
#include "game_executable.h"
#include "test_game_disc_encounter.h"
#include "pak_builder.h"
#include "script_builder.h"
#include "test_game_disc_semblan.h"
#include "test_game_disc_texts.h"
#include "tmx_builder.h"

namespace {

void put32(std::string& f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); }
void put16(std::string& f, size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); }

// Script commands of the road: CALL_BATTLE (the encounter id), the battle's hero-death watch (it
// waits while a battle exists), SKIP_TIME_SLOTS (the slots to skip) and REQ_CLND_SKIP.
constexpr int16_t kCallBattle = 0x94, kWatchHeroDeath = 0xA6, kSkipTimeSlots = 295, kReqClndSkip = 122;

constexpr size_t kEncounterRowBytes = 28;

// A TMX image of the card's size: `field` with a block of `block` over its middle half.
std::string card_image(Rgb field, Rgb block) {
  std::string px;
  const int w = kShuffleCardWidth, h = kShuffleCardHeight;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool in = x >= w / 4 && x < w - w / 4 && y >= h / 4 && y < h - h / 4;
      const Rgb c = in ? block : field;
      px += {char(c.r), char(c.g), char(c.b), char(0x80)};
    }
  return TmxBuilder(0, uint16_t(w), uint16_t(h)).pixels(px).build();
}

// An image pack: {u32 not read, i16 image count, i16 not read}, one 8-byte entry per image {u32
// offset from the start of the pack, u32 not read}, then the images.
std::string image_pack(const std::vector<std::string>& images) {
  std::string p(8 + 8 * images.size(), '\0');
  put16(p, 4, uint16_t(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    put32(p, 8 + 8 * i, uint32_t(p.size()));
    p += images[i];
  }
  return p;
}

// The outer frame: common image 1's colour on a border (kShuffleFrameBorderX and Y texels), clear inside.
std::string shuffle_frame_image() {
  std::string px;
  const int w = kShuffleCardWidth, h = kShuffleCardHeight;
  const Rgb c = shuffle_common_colour(1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool border = x < kShuffleFrameBorderX || x >= w - kShuffleFrameBorderX || y < kShuffleFrameBorderY ||
                          y >= h - kShuffleFrameBorderY;
      px += {char(c.r), char(c.g), char(c.b), char(border ? 0x80 : 0)};
    }
  return TmxBuilder(0, uint16_t(w), uint16_t(h)).pixels(px).build();
}

std::string text_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

const char* const kSuitWords[4] = {"sord", "coin", "wand", "cup"};
const char kRankLetters[4] = {'p', 'n', 'q', 'k'};

}  // namespace

Rgb shuffle_suit_colour(int suit) {
  static const Rgb kColours[4] = {{200, 40, 40}, {220, 180, 30}, {40, 150, 60}, {50, 80, 210}};
  return suit >= 0 && suit < 4 ? kColours[suit] : Rgb{0, 0, 0};
}
Rgb shuffle_rank_block(int rank) {
  const uint8_t v = uint8_t(40 + 15 * rank);
  return {v, v, v};
}
Rgb shuffle_common_colour(int image) {
  static const Rgb kColours[10] = {{120, 30, 90},  {30, 120, 90},  {90, 30, 120}, {160, 100, 30}, {30, 100, 160},
                                   {100, 160, 30}, {160, 30, 30},  {20, 40, 110}, {110, 110, 20}, {20, 110, 110}};
  return image >= 0 && image < 10 ? kColours[image] : Rgb{0, 0, 0};
}
Rgb shuffle_ground_colour(int image) {
  static const Rgb kColours[3] = {{70, 40, 20}, {140, 90, 40}, {200, 200, 120}};
  return image >= 0 && image < 3 ? kColours[image] : Rgb{0, 0, 0};
}
Rgb shuffle_base_colour(int member) {
  return {uint8_t(50 + 13 * member), uint8_t(200 - 11 * member), uint8_t(90 + 9 * member)};
}

std::string shuffle_message(int record) {
  switch (record) {
    case 0: return "A suit card.";
    case 1: return "A new Semblan.";
    case 2: return "Out of reach.";
    case 3: return "Already held.";
    case 4: return "A blank card.";
    case 5: return "Choose again?";
    case 6: return "One more round?";
    case 7: return "Another round?";
    case 50: return "A shining card!";
    default: break;
  }
  // The reward's messages, records 9 to 44, each naming its record.
  if (record >= 9 && record <= 44) {
    char text[16];
    std::snprintf(text, sizeof text, "Reward %02d.", record);
    return text;
  }
  return "";
}

std::string shuffle_choice(int option) { return option == 0 ? "Yes" : option == 1 ? "No" : ""; }

void add_shuffle_procedure(ScriptBuilder& s) {
  // The evening: the battle of the encounter through the game sequence, then the wait until the
  // battle (and its card game) has ended.
  s.proc("evening_battle").push_short(int16_t(kShuffleEncounter)).comm(kCallBattle).comm(kWatchHeroDeath).end();
}

std::vector<uint8_t> shuffle_schedule_row() {
  ComuSiteibiEvt e{};
  e.month = uint8_t(kShuffleMonth), e.day = uint8_t(kShuffleDay), e.slot = uint8_t(kShuffleSlot);
  e.number = uint16_t(kShuffleProcedure), e.kind = kClndSiteibiScript;
  e.skipMonth = uint8_t(kShuffleMonth), e.skipDay = uint8_t(kShuffleDay), e.skipSlot = uint8_t(kShuffleSkipSlot);
  e.link = kClndSiteibiNoLink, e.firedFlag = uint16_t(kShuffleEventFiredFlag);
  std::vector<uint8_t> row(sizeof e);
  std::memcpy(row.data(), &e, sizeof e);
  return row;
}

std::vector<TestHitArea> shuffle_hit_areas() {
  static_assert(kShuffleCornerLeftX == kEncounterGateNearX && kEncounterGateFarX < kShuffleCornerFarX &&
                    kShuffleFarReachZ < kEncounterGateBottomZ && kEncounterGateTopZ < kShuffleCornerTopZ,
                "the gate lies inside the corner, on its near side");
  auto area = [](uint16_t id, float x0, float x1, float z0, float z1) {
    TestHitArea a{};
    a.index = id & 0x3FF, a.value = 1;
    a.centre[0] = (x0 + x1) / 2, a.centre[2] = (z0 + z1) / 2;
    a.width = x1 - x0, a.depth = z1 - z0;
    return a;
  };
  return {area(kShuffleHitId, kShuffleFarReachX, kShuffleFarReachX + 1200, kShuffleFarReachZ - 1200, kShuffleFarReachZ),
          area(kShuffleAboveGateHitId, kShuffleCornerLeftX, kShuffleCornerFarX, kEncounterGateTopZ, kShuffleCornerTopZ),
          area(kShuffleBelowGateHitId, kShuffleCornerLeftX, kShuffleCornerFarX, kShuffleFarReachZ, kEncounterGateBottomZ),
          area(kShuffleBeyondGateHitId, kEncounterGateFarX, kShuffleCornerFarX, kEncounterGateBottomZ, kEncounterGateTopZ)};
}

field_test::EventEntrySpec shuffle_event_entry() {
  field_test::EventEntrySpec e;  // no flag, no button: a hit as soon as the hero stands in the area
  e.procedure = kShuffleHitProcedure;
  return e;
}

void add_shuffle_hit_procedure(ScriptBuilder& s) {
  s.proc("f006_003").end();
  // The free time ends: one slot on (after school to the evening) and the calendar skips to it.
  s.proc("f006_evening").push_short(1).comm(kSkipTimeSlots).comm(kReqClndSkip).end();
}

std::string shuffle_semblan_base_rows(size_t bytes) {
  constexpr size_t kRowBytes = 14, kRows = 256;
  if (bytes < kRowBytes * kRows) throw std::logic_error("shuffle_semblan_base_rows: the table is too short");
  std::string t(bytes, '\0');
  for (size_t id = 0; id < kRows; ++id)
    if (id != kHeroSemblan) t[kRowBytes * id] = char(kShuffleNoSemblanFlag);
  return t;
}

void plant_shuffle(GameExecutable& exe) { exe.command_arguments(kSkipTimeSlots, 1); }

void add_shuffle_encounter_row(std::string& t) {
  const size_t r = kEncounterRowBytes * size_t(kShuffleEncounter);
  if (t.size() < r + kEncounterRowBytes) throw std::logic_error("add_shuffle_encounter_row: the table is too short");
  put32(t, r, 0);  // no opening flags: the card game may follow the battle
  put16(t, r + 8, kBattleEnemy);
  put32(t, r + 24, kShuffleCardRankRow);
}

std::vector<std::pair<std::string, std::string>> shuffle_battle_files() {
  auto image = [](Rgb c) { return solid(kShuffleCardWidth, kShuffleCardHeight, c); };
  // The base archive's fifteen members: the images (0 the info panel's, 1 and 2 the cursor's
  // highlight and frame, 4 the table ground's, 5 to 10 the countdown's and the info panel's, 12
  // the cursor's labels), 3 the message file, 11 the common card images, 13 and 14 the effect
  // files of a shining card and of a Cup card (no nodes: they show nothing).
  // Common image 1, a Semblan card's outer frame, is drawn over the card's picture: only its border
  // is opaque. Images 2 and 3, the picture's overlays, are added over it: black, they leave the
  // picture as the card's texture gives it.
  std::vector<std::string> common;
  for (int i = 0; i < 10; ++i) {
    if (i == 1) common.push_back(shuffle_frame_image());
    else if (i == 2 || i == 3) common.push_back(image({0, 0, 0}));
    else common.push_back(image(shuffle_common_colour(i)));
  }
  bmdbuild::Spec messages;
  for (int r = 0; r <= 50; ++r) {
    bmdbuild::Record rec;
    if (r == kShuffleChoiceRecord) {
      // The offers' answers: a selection record.
      rec.kind = 1;
      rec.texts = {shuffle_choice(0), shuffle_choice(1)};
    } else {
      rec.texts = {message_page(shuffle_message(r).empty() ? "." : shuffle_message(r))};
    }
    messages.records.push_back(rec);
  }
  const std::string no_effect = text_of(epltest::EplImage{}.build());
  PakBuilder base;
  for (int m = 0; m < 15; ++m) {
    std::string data;
    if (m == 3) data = bmdbuild::build(messages).bytes;
    else if (m == 11) data = image_pack(common);
    else if (m == 13 || m == 14) data = no_effect;
    else data = image(shuffle_base_colour(m));
    char name[24];
    std::snprintf(name, sizeof name, "sfl_base_%02d", m);
    base.member(name, data);
  }
  PakBuilder effect;
  for (int m = 0; m < 3; ++m) effect.member("sfl_effect_" + std::to_string(m), image(shuffle_base_colour(20 + m)));
  // The bursts' rasters: the bands' (burst A's picture in rows 0 to 45, burst B's below), the
  // streaks' and the glow's, each at least the size of the pixel rectangles the bursts cut from it.
  std::string bands;
  for (int y = 0; y < kShuffleBandRasterHeight; ++y)
    for (int x = 0; x < kShuffleBandRasterWidth; ++x) {
      const Rgb c = y < kShuffleBandBFirstRow ? kShuffleBandAColour : kShuffleBandBColour;
      bands += {char(c.r), char(c.g), char(c.b), char(0x80)};
    }
  effect.member("sfl_effect_3", TmxBuilder(0, kShuffleBandRasterWidth, kShuffleBandRasterHeight).pixels(bands).build());
  effect.member("sfl_effect_4", solid(64, 128, kShuffleStreakColour));
  effect.member("sfl_effect_5", solid(64, 64, kShuffleGlowColour));
  std::vector<std::string> ground;
  for (int i = 0; i < 3; ++i) ground.push_back(solid(64, 64, shuffle_ground_colour(i)));
  // The Semblan-change sprite set: one frame.
  const std::string sprite = solid_frame_set({{32, 32, shuffle_base_colour(30)}});
  return {{"BATTLE/SHUFFLE/SFL_BASE.BIN", base.build()},
          {"BATTLE/SHUFFLE/SFL_GROUND.BIN", image_pack(ground)},
          {"BATTLE/SHUFFLE/SFL_EFFECT.BIN", effect.build()},
          {"BATTLE/SHUFFLE/I_CHANGE_SBN01.SPR", sprite}};
}

std::vector<std::pair<std::string, std::string>> shuffle_card_files() {
  std::vector<std::pair<std::string, std::string>> files;
  for (int suit = 0; suit < 4; ++suit)
    for (int rank = 1; rank <= 14; ++rank) {
      char name[48];
      if (rank <= 10) std::snprintf(name, sizeof name, "CARD/SARCANA/%s_C%02d.TMX", kSuitWords[suit], rank);
      else std::snprintf(name, sizeof name, "CARD/SARCANA/%s_C0%c.TMX", kSuitWords[suit], kRankLetters[rank - 11]);
      std::string upper = name;
      for (char& ch : upper) ch = char(std::toupper(uint8_t(ch)));
      files.push_back({upper, card_image(shuffle_suit_colour(suit), shuffle_rank_block(rank))});
    }
  files.push_back({"CARD/MISC/W_C00.TMX", card_image(kShuffleBlankColour, kShuffleBlankColour)});
  char semblan[40];
  std::snprintf(semblan, sizeof semblan, "CARD/SEMBLAN/I_PRC%03X.TMX", unsigned(kHeroSemblan));
  files.push_back({semblan, card_image(kShuffleSemblanColour, kShuffleSemblanBlockColour)});
  return files;
}

std::vector<std::pair<std::string, std::string>> shuffle_night_field_files() {
  return {{"FIELD/PACK/F007_001.PAC", PakBuilder().member("f007_001.CMR", test_field_camera()).build()},
          {"FIELD/PACK/F007_001.FPC", PakBuilder().member("f007_001.rws", test_floor_world(kNightFloorColour)).build()}};
}
