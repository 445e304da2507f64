#include "test_game_disc_save.h"

#include <cstring>
#include <string>
#include <iterator>
#include <stdexcept>

#include "bmd_builder.h"
#include "field_table_builder.h"
#include "game_executable.h"
#include "pak_builder.h"
#include "script_builder.h"
#include "spr_builder.h"
#include "test_game_disc.h"
#include "test_game_disc_camp.h"
#include "Presentation/camp_resources.h"

namespace {

// The story save point's commands: the memory-card screen in save mode, and the wait for its end
// (0 while it runs).
constexpr int16_t kCallFloorSave = 399, kWaitFloorSave = 400;
// The system page's quit question in its message file.
constexpr int kCampQuitMessage = 7;

// The facility sprite pack's descriptor (names, count, entries, entry count), where the game's data
// holds it, and the names and entries it points at, in a block of the image nothing else plants.
constexpr uint32_t kFacilitySpritePackDesc = 0x6A99C0;
constexpr uint32_t kSaveScreenBlock = 0x6A9A00;
// The memory-card screen's message table {lines, line count, kind, default answer} and the slot
// list's place names {major, minor, name}, by the words that name them and their counts.
constexpr uint32_t kCardMessageTableWord = 0x7CDAC8, kCardPlaceTableWord = 0x7CDA78;
constexpr uint32_t kCardMessages = 0x6A9B00, kCardMessageLines = 0x6A9C80, kCardMessageTexts = 0x6A9D00;
constexpr uint32_t kCardMessageCount = 29, kCardMessageTextSize = 64;
// Mend: the place names lie after the messages' texts (they lay over the texts of messages 16 and
// 17, which then read as the place table's bytes).
constexpr uint32_t kCardPlaces = 0x6AA480, kCardPlaceTexts = 0x6AA4C0;
// The screen's sprite entries, 8 bytes each, after the place names.
constexpr uint32_t kSaveScreenEntryTable = 0x6AA500;
static_assert(kCardMessages + 12 * kCardMessageCount <= kCardMessageLines &&
                  kCardMessageLines + 4 * kCardMessageCount <= kCardMessageTexts &&
                  kCardMessageTexts + kCardMessageTextSize * kCardMessageCount <= kCardPlaces &&
                  kCardPlaces + 12 * 2 <= kCardPlaceTexts && kCardPlaceTexts + 32 <= kSaveScreenEntryTable,
              "the memory-card screen's tables overlap");

void put16(std::string& f, size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); }
void putf(std::string& f, size_t at, float v) { std::memcpy(&f[at], &v, 4); }

}  // namespace

std::string test_save_point_hit_area() {
  std::string r(32, '\0');
  put16(r, 0, kSavePointHitId & 0x3FF), put16(r, 2, 1);
  for (int k = 0; k < 3; ++k) putf(r, 8 + 4 * size_t(k), kSavePointCentre[k]);
  putf(r, 20, kSavePointSize), putf(r, 24, kSavePointSize);
  return r;
}

field_test::EventEntrySpec save_point_event_entry() {
  field_test::EventEntrySpec save;
  save.button = 1;
  save.procedure = kSavePointProcedure;
  return save;
}

void add_save_point_procedure(ScriptBuilder& s) { s.proc("save_point").comm(kCallFloorSave).comm(kWaitFloorSave).end(); }

// The system page's messages: record 0 the yes/no choice, record 7 the question whether to
// return to the title screen, the others help lines.
std::string test_camp_system_help() {
  bmdbuild::Spec spec;
  bmdbuild::Record choice;
  choice.kind = 1;
  choice.texts = {"Yes", "No"};
  spec.records.push_back(choice);
  for (int n = 1; n < 16; ++n) {
    bmdbuild::Record r;
    r.texts = {n == kCampQuitMessage ? kCampQuitQuestion : "Help."};
    spec.records.push_back(r);
  }
  return bmdbuild::build(spec).bytes;
}

std::vector<std::pair<std::string, std::string>> test_save_screen_files() {
  // One texture of 16 x 16 texels per colour, each piece's frame stretching it to the piece's size.
  const std::vector<Rgb> colours = {kSaveScreenBackdrop,     kSaveScreenListPanel,   kSaveScreenRow,
                                    kSaveScreenRowLit,       kSaveScreenHeadingSave, kSaveScreenHeadingLoad,
                                    kSaveScreenArrow,        kSaveScreenArrowLit,    kSaveScreenBannerSave,
                                    kSaveScreenBannerLoad,   kSaveScreenBannerMark,  kSaveScreenCardIcon};
  std::vector<std::string> textures;
  for (const Rgb& c : colours) textures.push_back(solid(16, 16, c));
  std::vector<SprFrame> frames(size_t(save_screen_entry_frame(kSaveScreenEntries)), spr_frame(0, 0, 0, 0));
  const auto texture = [&](const Rgb& c) {
    for (size_t i = 0; i < colours.size(); ++i)
      if (colours[i].r == c.r && colours[i].g == c.g && colours[i].b == c.b) return int32_t(i);
    throw std::logic_error("test_save_screen_files: a colour without its texture");
  };
  // Frame `frame` of the entry draws the colour over the rectangle, at the sprite's place (0, 0).
  const auto fill = [&](int entry, int frame, const Rgb& c, const ScreenRect& r) {
    SprFrame& f = frames[size_t(save_screen_entry_frame(entry) + frame)];
    f = spr_frame(0, 0, 16, 16);
    f.textureIndex = texture(c), f.offsetX = r.x, f.offsetY = r.y;
    f.displayWidth = int16_t(r.w), f.displayHeight = int16_t(r.h);
  };
  // The same for a sprite the screen turns a quarter to the left at (0, 250): the turn takes the
  // frame's width up the screen from the frame's foot at 250 + its y offset, and its height to
  // the right of its x offset.
  const auto fill_turned = [&](int entry, const Rgb& c, const ScreenRect& r) {
    fill(entry, 0, c, {r.x, r.y + r.h - 250, r.h, r.w});
  };
  fill(20, 0, kSaveScreenBackdrop, {0, 0, 640, 448});
  fill(18, 0, kSaveScreenListPanel, kSaveScreenListPanelRect);
  fill(13, 0, kSaveScreenHeadingSave, kSaveScreenHeadingRect);
  fill(10, 0, kSaveScreenHeadingLoad, kSaveScreenHeadingRect);
  fill(6, 0, kSaveScreenArrow, kSaveScreenUpArrowRect);
  fill(7, 2, kSaveScreenArrowLit, kSaveScreenUpArrowLitRect);
  fill(8, 0, kSaveScreenArrow, kSaveScreenDownArrowRect);
  fill(9, 2, kSaveScreenArrowLit, kSaveScreenDownArrowLitRect);
  fill_turned(3, kSaveScreenBannerSave, kSaveScreenBannerRect);
  fill_turned(4, kSaveScreenBannerLoad, kSaveScreenBannerRect);
  fill_turned(0, kSaveScreenBannerMark, kSaveScreenBannerMarkRect);
  fill_turned(1, kSaveScreenBannerMark, kSaveScreenBannerMarkRect);
  fill_turned(5, kSaveScreenCardIcon, kSaveScreenCardIconRect);
  fill_turned(2, kSaveScreenCardIcon, kSaveScreenCardIconRect);
  fill(24, 0, kSaveScreenRow, {0, 0, kSaveScreenRowSize[0], kSaveScreenRowSize[1]});
  fill(26, 0, kSaveScreenRowLit, {0, 0, kSaveScreenRowSize[0], kSaveScreenRowSize[1]});
  const std::string sprites = spr_file(textures, frames);
  std::vector<std::pair<std::string, std::string>> files = {
      {"FACILITY/MC.PAK", PakBuilder().member("i_mc01.spr", sprites).end_header().build()},
      {"CAMP/ICON.BIN", PakBuilder().member(kSaveIconMember, test_save_icon()).end_header().build()},
      {"CAMP/DATMIXRAIDHELP.BMD", test_camp_system_help()},
      {"FACILITY/MSG_QUEST.BMD", test_camp_system_help()}};
  // The pause menu's archives, picture and fonts.
  for (auto& f : test_camp_files()) files.push_back(std::move(f));
  return files;
}

namespace {

// The screen's messages by index: their kind (0 a progress note, 1 acknowledged with cross, 2 a
// yes/no question) and text.
struct CardMessage {
  int16_t kind;
  const char* text;
};
// Each text fits the screen's message panel in the disc's font (its glyphs are a full cell wide):
// at most kCardMessageMaxGlyphs glyphs.
constexpr CardMessage kCardMessageTexts_[] = {
    {1, "Card unreadable."}, {2, "Format the card?"}, {0, "Formatting..."},  {1, "Not formatted."},
    {2, "Overwrite save?"},  {0, ""},                 {1, "No free space."}, {0, "Saving..."},
    {1, "Not saved."},       {1, kSaveScreenSavedText}, {0, ""},             {2, kSaveScreenLoadQuestion},
    {0, "Loading..."},       {1, kSaveScreenLoadedText}, {1, "Not loaded."}, {0, "Checking card..."},
    {2, "Check again?"},     {2, "Save clear data?"}, {1, "Choose a slot."}, {2, "Go on unsaved?"},
    {1, "Data damaged."},    {2, "No space. Again?"}, {0, ""},               {0, ""},
    {0, ""},                 {0, ""},                 {0, ""},               {0, ""},
    {1, "Write failed."},
};
constexpr bool fits(const char* t) { return std::char_traits<char>::length(t) <= size_t(kCardMessageMaxGlyphs); }
static_assert([] {
  for (const CardMessage& m : kCardMessageTexts_)
    if (!fits(m.text)) return false;
  return true;
}(), "a memory-card message wider than its panel");

void put_text(GameExecutable& exe, uint32_t at, const char* text) { std::memcpy(exe.at(at), text, std::strlen(text) + 1); }

void plant_card_messages(GameExecutable& exe) {
  constexpr uint32_t count = uint32_t(std::size(kCardMessageTexts_));
  static_assert(count == kCardMessageCount, "the message table's room holds every message");
  for (uint32_t n = 0; n < count; ++n) {
    const uint32_t text = kCardMessageTexts + kCardMessageTextSize * n, line = kCardMessageLines + 4 * n, row = kCardMessages + 12 * n;
    put_text(exe, text, kCardMessageTexts_[n].text);
    exe.word(line, text).word(row, line).word(row + 4, 1);
    std::memcpy(exe.at(row + 8), &kCardMessageTexts_[n].kind, 2);
  }
  exe.word(kCardMessageTableWord, kCardMessages).word(kCardMessageTableWord + 4, count);
  // Place 0 names every place no other row names; row 1 the town field.
  put_text(exe, kCardPlaceTexts, "");
  put_text(exe, kCardPlaceTexts + 16, kSaveScreenTownName);
  exe.word(kCardPlaces + 8, kCardPlaceTexts);
  exe.word(kCardPlaces + 12, 6).word(kCardPlaces + 16, 3).word(kCardPlaces + 20, kCardPlaceTexts + 16);
  exe.word(kCardPlaceTableWord, kCardPlaces).word(kCardPlaceTableWord + 4, 2);
}

}  // namespace

std::string test_save_icon() {
  std::string icon(1024, '\0');
  for (size_t i = 0; i < icon.size(); ++i) icon[i] = char(i * 7 + 3);
  return icon;
}

void plant_save_screen(GameExecutable& exe) {
  plant_card_messages(exe);
  // The pause menu's message file, which its sprite set-up opens as the current message window:
  // the system page asks its quit question (record 7, choice record 0) there.
  const std::string camp_messages = test_camp_system_help();
  if (camp_messages.size() > 0x1000) throw std::logic_error("plant_save_screen: the pause menu's messages do not fit");
  std::memcpy(exe.at(kCampMessageImage), camp_messages.data(), camp_messages.size());
  const uint32_t names = kSaveScreenBlock, name = kSaveScreenBlock + 16, entries = kSaveScreenEntryTable;
  std::memcpy(exe.at(name), kSaveScreenSprites, std::strlen(kSaveScreenSprites) + 1);
  exe.word(names, name);
  for (int n = 0; n < kSaveScreenEntries; ++n) {
    uint8_t* e = exe.at(entries + 8 * uint32_t(n));  // set 0, the entry's first frame, no offset
    const int16_t frame = int16_t(save_screen_entry_frame(n));
    e[0] = 0;
    std::memcpy(e + 2, &frame, 2);
  }
  exe.word(kFacilitySpritePackDesc, names).word(kFacilitySpritePackDesc + 4, 1);
  exe.word(kFacilitySpritePackDesc + 8, entries).word(kFacilitySpritePackDesc + 12, uint32_t(kSaveScreenEntries));
}
