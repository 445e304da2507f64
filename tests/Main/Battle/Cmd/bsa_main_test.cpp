// The analysis screen over planted texture sets, a planted enemy table and name table, with
// recording stand-ins for the battle data, the number font, the text service and the drawing
// calls: the snapshot taken at opening, the withheld parts, the affinity classes, the skill rows,
// the fade and the staged elements by value, the layout of both modes and the submit order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Cmd/bsa_main.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/OpEd/op_draw.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "host_memory_near_guest.h"
#include "platform/runtime/ee_float.h"

namespace bsa_main_test {

// Each set's 4 KiB holds everything set_at writes: a 20-byte header, 80 frames of 44 bytes and 80
// raster words, 3,860 bytes in all. Raising kFrames much beyond 80 would run one set into the
// next, since neighbouring sets 1 and 2 are both planted.
constexpr GuestAddress kSets = 0x1C00000;     // texture set n at kSets + 0x1000 n
constexpr GuestAddress kRasters = 0x1C80000;  // raster of frame i of set n: kRasters + 0x1000 n + 16 i
constexpr GuestAddress kWork = 0x1D00000;
constexpr GuestAddress kEnemies = 0x1D20000;
constexpr GuestAddress kNames = 0x1D30000;
constexpr GuestAddress kSkillNames = 0x1D40000;
constexpr GuestAddress kUnit = 0x1D50000;
constexpr GuestAddress kLists = 0x1E00000;  // list k at kLists + 0x40 k (never read)
// Lies 0x200000 above kRasters, so raster_name must test for it before decoding; the arithmetic
// there would otherwise report it as frame 0 of set 512.
constexpr GuestAddress kNumberRaster = 0x1E80000;
constexpr int32_t kFrames = 80;
// The unit id and the enemy id differ on purpose in value: the unit callback accepts only 7, while
// the record, the name and the analysed bit are all looked up by 120, so a mix-up of the two
// shows.
constexpr int32_t kUnitId = 7, kEnemy = 120;

// Frame i of set n is (10 + i) x (20 + i).
float width_of(int32_t i) { return static_cast<float>(10 + i); }
// Because no two frames share a size, comparing a quad's width and height with these helpers also
// proves which frame sized it.
float height_of(int32_t i) { return static_cast<float>(20 + i); }

// Builds a set in guest memory on first request and returns the same one afterwards. A nonzero
// frames word marks it as built, so this relies on SetUp clearing the region, which makes the
// first request in each test build it afresh. Set numbers other than 1, 2 and 6 give null.
BpTexSet* set_at(int32_t n) {
  if (n != 1 && n != 2 && n != 6) return nullptr;
  const GuestAddress a = kSets + 0x1000 * static_cast<GuestAddress>(n);
  auto* s = qz_guest_ptr<BpTexSet>(a);
  if (s->frames) return s;
  s->frames = a + 20;
  s->frameCount = kFrames;
  s->rasters = s->frames + 44 * kFrames;
  s->rasterCount = kFrames;
  auto* f = qz_guest_ptr<BpTexFrame>(s->frames);
  auto* r = qz_guest_ptr<GuestAddress>(s->rasters);
  for (int32_t i = 0; i < kFrames; ++i) {
    f[i] = BpTexFrame{};
    f[i].set = a;
    f[i].rasterIndex = static_cast<uint32_t>(i);
    f[i].width = 10 + i;
    f[i].height = 20 + i;
    // These addresses are only labels that raster_name decodes. Frame 22 of set 2, for example, is
    // kRasters + 0x2000 + 0x160 and is recorded as "2/22".
    r[i] = kRasters + 0x1000 * static_cast<GuestAddress>(n) + 16 * static_cast<GuestAddress>(i);
  }
  return s;
}

// Shared by the captureless callbacks below, which can reach nothing but globals. SetUp empties
// the logs, and tests clear ev again when they want only the calls of a later step.
std::vector<std::string> ev;     // data, text and sound calls
std::vector<std::string> drawn;  // quads in submit order, by raster, and text draws
std::vector<int> asserts;
GuestAddress raster = 0;
int triangles = 0;
int lists = 0;

// The word the affinity callback answers for each of the nine columns. Tests fill it before
// opening, because the classes are taken from it at that point.
uint32_t columnWords[kBsaColumns] = {};
std::vector<int32_t> askedAttributes;
int32_t attackAttribute = 3;
uint16_t skills[8] = {};

std::string n(int64_t v) { return std::to_string(v); }
std::string list_name(GuestAddress l) { return l ? n((l - kLists) / 0x40) : "none"; }
// Turns a raster address back into "set/frame". Zero means an untextured quad and gives "none".
std::string raster_name(GuestAddress r) {
  if (!r) return "none";
  if (r == kNumberRaster) return "num";
  const GuestAddress o = r - kRasters;
  return n(o / 0x1000) + "/" + n((o % 0x1000) / 16);
}

const BsaCalls kCalls = {
    .texture = set_at,
    .data_unit = [](int32_t id) -> DatUnit* { return id == kUnitId ? qz_guest_ptr<DatUnit>(kUnit) : nullptr; },
    .mark_analysed = FUN_0017b1e0,
    .affinity = [](DatUnit*, int32_t attribute) {
      // Attribute 7 has no column, so later attributes shift down by one: 8 reads column 7 and 9
      // reads column 8. Asking for 7 would read column 6 again, which is why the list of asked
      // attributes is checked as well.
      const int32_t col = attribute < 7 ? attribute : attribute - 1;
      askedAttributes.push_back(attribute);
      return columnWords[col];
    },
    .skill_attribute = [](DatUnit*, int32_t skill) {
      ev.push_back("attribute of " + n(skill));
      return attackAttribute;
    },
    .unit_skills = [](DatUnit*) { return skills; },
    .skill_icon = [](int32_t skill) { return skill % 8; },
    .skill_name = [](int32_t skill) { return qz_guest_ptr<const char>(kSkillNames + 19 * static_cast<uint32_t>(skill)); },
    .set_number = [](BpQuad*, int32_t count, int32_t value, int32_t font) {
      ev.push_back("number " + n(count) + " " + n(value) + " " + n(font));
    },
    .place_number = [](BpQuad*, int32_t count, int32_t value, int32_t font, const BpIFontOrigin* o) {
      ev.push_back("place " + n(count) + " " + n(value) + " " + n(font) + " " + n(static_cast<int>(o->x)) + " " +
                   n(static_cast<int>(o->y)));
    },
    .number_raster = [](int32_t font) { return font == 1 ? kNumberRaster : GuestAddress{0}; },
    .cue = [](int32_t a, int32_t b, int32_t c, int32_t d) {
      ev.push_back("cue " + n(a) + " " + n(b) + " " + n(c) + " " + n(d));
    },
    .font_set_flags = [](uint16_t b) {
      ev.push_back("+" + n(b));
      return uint16_t{0};
    },
    .font_clear_flags = [](uint16_t b) {
      ev.push_back("-" + n(b));
      return uint16_t{0};
    },
    .text_create = [](GuestAddress text, uint8_t slot, uint8_t palette, uint8_t effect, GuestAddress list) {
      ev.push_back("create " + std::string(text ? qz_guest_ptr<const char>(text) : "(none)") + " " + n(slot) + " " +
                   n(palette) + " " + n(effect) + " " + n(list));
      // Handles count up from list 0 in order of creation. The enemy's name is created first and
      // is therefore list 0, and the first skill name is list 1.
      return kLists + 0x40 * static_cast<GuestAddress>(lists++);
    },
    .text_color = [](GuestAddress l, uint32_t c) {
      char b[48];
      std::snprintf(b, sizeof b, "colour %s %08x", list_name(l).c_str(), c);
      ev.push_back(b);
    },
    .text_position = [](GuestAddress l, int32_t x, int32_t y) {
      ev.push_back("at " + list_name(l) + " " + n(x) + " " + n(y));
    },
    .text_depth = [](GuestAddress l, float d) { ev.push_back("depth " + list_name(l) + " " + n(static_cast<int>(d))); },
    .text_draw = [](GuestAddress l, int32_t mode) {
      drawn.push_back("text " + list_name(l) + " " + n(mode));
      return int32_t{0};
    },
    .text_release = [](GuestAddress l) {
      ev.push_back("release " + list_name(l));
      return GuestAddress{0};
    },
};

std::vector<std::string> states;
std::vector<std::pair<int32_t, uint32_t>> gs;
// Recorders for the drawing layer. A quad arrives as two triangles over the same four corners, and
// its raster is whatever the last write to state 1 set.
const OpDrawCalls kDraw = {
    [](uint32_t s, uint32_t v) {
      if (s == 1) raster = v;
      // States are kept only until the first register write, which limits the log to the setup at
      // the start of a draw; later changes of raster do not appear in it.
      if (gs.empty()) states.push_back(n(s) + "=" + n(v));
    },
    [](int32_t s, uint32_t v) {
      gs.emplace_back(s, v);
      return 0;
    },
    [](SgIm2DVertex*, int32_t count, int32_t a, int32_t b, int32_t c) {
      EXPECT_EQ(count, 4);
      // An even count is the first half of a quad, corners 0, 1, 2, and an odd one the second
      // half, 0, 2, 3. The quad is logged once, on its second half. The parity depends on
      // triangles being reset before each draw.
      if (triangles++ % 2 == 0) {
        EXPECT_TRUE(a == 0 && b == 1 && c == 2);
      } else {
        EXPECT_TRUE(a == 0 && b == 2 && c == 3);
        drawn.push_back(raster_name(raster));
      }
    },
};

BsaWork* w() { return qz_guest_ptr<BsaWork>(kWork); }
// Enemy records are 62 bytes apart. The tests use byte 2 for the arcana, 3 for the level, 4 and 6
// for the 16-bit HP and SP, and 30 for the display bits.
uint8_t* row(int32_t id) { return qz_guest_ptr<uint8_t>(kEnemies + 62 * static_cast<uint32_t>(id)); }

struct Rect {
  float x, y, w, h;
  bool operator==(const Rect&) const = default;
};
// Takes corner 0 as top left and corner 2 as the opposite corner, so the size comes from their
// difference. Comparisons are exact, with no tolerance.
Rect rect_of(const BpQuad& q) { return {q.v[0].x, q.v[0].y, q.v[2].x - q.v[0].x, q.v[2].y - q.v[0].y}; }
std::ostream& operator<<(std::ostream& o, const Rect& r) {
  return o << "(" << r.x << "," << r.y << "," << r.w << "," << r.h << ")";
}
// One alpha per corner, in corner order, so that a horizontal gradient shows as {a, 0, 0, a} and a
// flat quad as four equal values.
std::vector<int> alphas(const BpQuad& q) {
  return {static_cast<int>(q.v[0].a), static_cast<int>(q.v[1].a), static_cast<int>(q.v[2].a),
          static_cast<int>(q.v[3].a)};
}
std::vector<int> rgb(const BpQuad& q) {
  return {static_cast<int>(q.v[0].r), static_cast<int>(q.v[0].g), static_cast<int>(q.v[0].b)};
}

// Plants the guest data, installs the recorders and prepares the work block before each test. The
// usual course of a test is open, then update, then draw: opening takes the snapshot, updating
// sets alphas and positions, and drawing submits the quads.
class BsaMain : public ::testing::Test {
 protected:
  // As a fixture member this is in force from before SetUp until after TearDown, so the screen's
  // arithmetic and the expected values worked out in the tests run in the same float mode.
  QzpcEeFloatModeScope floats;
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    // Covers sets 0 to 7, which resets the frames word that set_at checks.
    std::memset(qz_g2h(kSets), 0, 0x8000);
    std::memset(w(), 0xCD, sizeof(BsaWork));  // the facade's block is not cleared
    // Runs from kEnemies through the enemy names and skill names and ends exactly at kUnit, which
    // is cleared separately below.
    std::memset(qz_g2h(kEnemies), 0, 0x30000);
    qz_guest_write32(kDatEnemyTableWord, kEnemies);
    qz_guest_write32(kBsaEnemyNamesWord, kNames);
    std::strcpy(qz_guest_ptr<char>(kNames + 19 * kEnemy), "Gloomwing");
    std::strcpy(qz_guest_ptr<char>(kNames + 19 * kBsaSpecialEnemyId), "Veiled One");
    for (int s = 0; s < 40; ++s)
      std::snprintf(qz_guest_ptr<char>(kSkillNames + 19 * static_cast<uint32_t>(s)), 19, "Skill%d", s);
    // Both enemies get identical records, so a difference between them in a test can come only
    // from the id.
    for (int32_t id : {kEnemy, kBsaSpecialEnemyId}) {
      uint8_t* r = row(id);
      r[2] = 5;  // arcana 5: frame 14
      r[3] = 23;
      const uint16_t hp = 1234, sp = 56;
      std::memcpy(r + 4, &hp, 2);
      std::memcpy(r + 6, &sp, 2);
    }
    auto* u = qz_guest_ptr<DatUnit>(kUnit);
    std::memset(u, 0, sizeof *u);
    u->flags = 0x4;
    u->charId = kEnemy;
    // Opening goes through the real marking routine, whose bits would outlast a test. Clearing
    // them here lets the first test see the bit go from unset to set.
    datClearCharIdBit(kEnemy);
    datClearCharIdBit(kBsaSpecialEnemyId);
    for (uint32_t& c : columnWords) c = 0;
    // The zero in slot 5 ends the named rows, while the 11 and 12 behind it show that later slots
    // still get icon frames.
    const uint16_t sk[8] = {5, 6, 7, 8, 9, 0, 11, 12};
    std::memcpy(skills, sk, sizeof skills);
    attackAttribute = 3;
    ev.clear();
    drawn.clear();
    states.clear();
    gs.clear();
    asserts.clear();
    askedAttributes.clear();
    triangles = 0;
    lists = 0;
    raster = 0;
    bsaMainUseCalls(&kCalls);
    opDrawUseCalls(&kDraw);
    // Keeps only asserts reported by the screen's own source. The numbers the tests compare are
    // the line values passed with those asserts.
    Q_AssertObserve([](const char* source, int line) {
      if (std::string(source) == "bsa_main") asserts.push_back(line);
    });
    // Puts the block, still full of 0xCD bytes, into its closed starting state. Tests that open
    // more than once call this again first, since opening a screen that is still active asserts.
    bsaMain0020fe20(w());
  }
  void TearDown() override {
    bsaMainUseCalls(nullptr);
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
  }
  // Writes the display byte and the unit's enemy id before opening, because both are read at that
  // moment. Every call overwrites the display byte, so an omitted argument means nothing is
  // withheld.
  static void open(int32_t mode, uint8_t display = 0, int32_t enemy = kEnemy) {
    row(enemy)[30] = display;
    qz_guest_ptr<DatUnit>(kUnit)->charId = static_cast<int16_t>(enemy);
    bsaMainBeginAnalyze(w(), mode, kUnitId);
  }
  static void update(int times) {
    for (int i = 0; i < times; ++i) bsaMainUpdate(w());
  }
  // Clears the draw logs and the triangle count first, so each call records exactly one
  // submission.
  static void draw() {
    drawn.clear();
    states.clear();
    gs.clear();
    triangles = 0;
    bsaMainDraw(w());
  }
};

// Checks the snapshot and the exact order of calls at opening: the name's text, the attack
// attribute, the three numbers, and the cue last.
TEST_F(BsaMain, OpeningTakesTheEnemysRecordRegistersItAndPlaysTheCue) {
  EXPECT_EQ(bsaMainIsActive(w()), 0);
  EXPECT_EQ(datIsCharIdBitSet(kEnemy), 0u);
  open(1);
  EXPECT_EQ(w()->flags, kBsaActive | kBsaTransitioning);
  EXPECT_NE(bsaMainIsActive(w()), 0);
  EXPECT_NE(bsaMainIsTransitioning(w()), 0);
  EXPECT_EQ(w()->mode, 1);
  EXPECT_EQ(w()->unitId, kUnitId);
  EXPECT_EQ(w()->enemyId, kEnemy);
  EXPECT_EQ(w()->level, 23);
  EXPECT_EQ(w()->maxHp, 1234);
  EXPECT_EQ(w()->maxSp, 56);
  EXPECT_EQ(w()->arcanaFrame, 14);
  EXPECT_EQ(w()->attackAttribute, 3);
  EXPECT_EQ(w()->fadeCounter, 0);
  EXPECT_EQ(w()->fadeDirection, 0);
  // The target selector's analysed-enemy test now answers yes.
  EXPECT_NE(datIsCharIdBitSet(kEnemy), 0u);
  // The first eight entries all concern the name. Font flags 2 and 4 are switched around its
  // creation and switched back straight after. The position is in finer units, 16 per pixel across
  // and 8 down, so 2576, 616 is pixel 161, 77.
  const std::vector<std::string> head(ev.begin(), ev.begin() + 8);
  const std::vector<std::string> want = {"+2", "-4", "create Gloomwing 2 6 0 0", "-2", "+4",
                                         "colour 0 ffffffff", "at 0 2576 616", "depth 0 0"};
  EXPECT_EQ(head, want);
  EXPECT_EQ(ev[8], "attribute of 0");
  const std::vector<std::string> numbers(ev.begin() + 9, ev.begin() + 12);
  EXPECT_EQ(numbers, (std::vector<std::string>{"number 2 23 1", "number 4 1234 1", "number 4 56 1"}));
  EXPECT_EQ(ev.back(), "cue 1 0 2 21");
  // The backdrop quads sit at depth 0 though the block held other bytes.
  EXPECT_EQ(w()->mainPanel.v[2].z, 0.0f);
  EXPECT_EQ(w()->rowTails[7].v[0].z, 0.0f);
}

// A withheld level, HP or SP also skips its number fill, which lowers the count from three. Skills
// and affinities have no number, so withholding them leaves it at three.
TEST_F(BsaMain, EachDisplayBitOfTheRecordWithholdsItsPart) {
  struct Case {
    uint8_t display;
    uint32_t withheld;
    int numbers;  // number fills made
  } cases[] = {
      {0x00, 0, 3},
      {0x02, kBsaLevelWithheld, 2},
      {0x40, kBsaSkillsWithheld, 3},
      {0x08, kBsaHpWithheld, 2},
      {0x10, kBsaSpWithheld, 2},
      {0x20, kBsaAffinitiesWithheld, 3},
      {0x7A, kBsaLevelWithheld | kBsaSkillsWithheld | kBsaHpWithheld | kBsaSpWithheld | kBsaAffinitiesWithheld, 0},
      {0x85, 0, 3},  // bits 0, 2 and 7 mean nothing here
  };
  for (const Case& k : cases) {
    bsaMain0020fe20(w());
    ev.clear();
    open(1, k.display);
    EXPECT_EQ(w()->flags, kBsaActive | kBsaTransitioning | k.withheld) << int(k.display);
    int numbers = 0;
    for (const std::string& e : ev) numbers += e.rfind("number ", 0) == 0;
    EXPECT_EQ(numbers, k.numbers) << int(k.display);
  }
}

TEST_F(BsaMain, AffinityClassesTakeTheFirstMatchingBitOverTheNineColumns) {
  // Bits 24 to 28 give classes 1, 4, 3, 0 and 2, tested in that order, and a word with none of
  // them gives 5. The two-bit words fix the priority: bits 24 and 28 together give 1, not 2. The
  // low values 50 and 100 must have no effect.
  const uint32_t b24 = 1u << 24, b25 = 1u << 25, b26 = 1u << 26, b27 = 1u << 27, b28 = 1u << 28;
  const uint32_t words[kBsaColumns] = {b24 | 50, b25, b26, b27, b28, b24 | b28, b25 | b26, b26 | b27, 100};
  const int32_t classes[kBsaColumns] = {1, 4, 3, 0, 2, 1, 4, 3, 5};
  std::memcpy(columnWords, words, sizeof words);
  open(0);
  EXPECT_EQ(askedAttributes, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 8, 9}));
  for (int i = 0; i < kBsaColumns; ++i) EXPECT_EQ(w()->affinityClass[i], classes[i]) << i;
  // Eleven updates complete the opening: ten raise the alpha and the eleventh ends the transition.
  // Other tests use the same count to reach the settled screen.
  update(11);
  draw();
  // After the nine attribute icons come the class icons of the eight columns with a class.
  const auto icons = std::find(drawn.begin(), drawn.end(), "2/22");
  ASSERT_NE(icons, drawn.end());
  // A class icon is frame 41 plus the class, so class 1 is "2/42" and class 4 is "2/45". The ninth
  // column has class 5 and draws none, so the entry after these eight is already a number digit.
  const std::vector<std::string> got(icons + 9, icons + 17);
  EXPECT_EQ(got, (std::vector<std::string>{"2/42", "2/45", "2/44", "2/41", "2/43", "2/42", "2/45", "2/44"}));
  EXPECT_EQ(*(icons + 17), "num");
}

TEST_F(BsaMain, SkillRowsStopAtTheFirstEmptySlot) {
  open(1);
  EXPECT_EQ(w()->skillCount, 5);
  // Every slot gets an icon frame: icon index + 32, or 43 for the empty one.
  const int16_t frames[8] = {37, 38, 39, 32, 33, 43, 35, 36};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(w()->skillIconFrames[i], frames[i]) << i;
  std::vector<std::string> made;
  for (const std::string& e : ev)
    if (e.rfind("create ", 0) == 0) made.push_back(e);
  EXPECT_EQ(made, (std::vector<std::string>{"create Gloomwing 2 6 0 0", "create Skill5 2 6 0 0", "create Skill6 2 6 0 0",
                                            "create Skill7 2 6 0 0", "create Skill8 2 6 0 0",
                                            "create Skill9 2 6 0 0"}));
  ev.clear();
  update(1);
  // Names of the first column at x 89, the fifth in the second column at x 359.
  std::vector<std::string> at;
  for (const std::string& e : ev)
    if (e.rfind("at ", 0) == 0) at.push_back(e);
  // List 0 is the enemy's name. The skill names follow in 16ths and 8ths of a pixel: 1424 / 16 =
  // 89, 2192 / 8 = 274, and each row adds 240 / 8 = 30 pixels.
  EXPECT_EQ(at, (std::vector<std::string>{"at 0 2576 616", "at 1 1424 2192", "at 2 1424 2432", "at 3 1424 2672",
                                          "at 4 1424 2912", "at 5 5744 2192"}));
  draw();
  // Five rows of two entries each close the draw, every icon directly followed by its own name.
  std::vector<std::string> tail(drawn.end() - 10, drawn.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"6/37", "text 1 1", "6/38", "text 2 1", "6/39", "text 3 1", "6/32",
                                            "text 4 1", "6/33", "text 5 1"}));
  EXPECT_EQ(rgb(w()->skillIcons[0]), (std::vector<int>{169, 181, 197}));
}

// The rows lay out guest text: skill names in host memory whose distance from the guest block the
// slow conversion's wrap makes the guest names' address are no guest text, and their rows get no
// name (where the wrap showed the guest names in their place).
TEST_F(BsaMain, SkillNamesInHostMemoryNearTheGuestBlockGiveTheRowsNoName) {
  HostMemoryWrappingTo host(kSkillNames, 19 * 40);
  if (!host.get()) GTEST_SKIP() << "no host memory can be placed 4 GiB from the names here";
  // Static so that the captureless lambda below can reach it. It is assigned separately because a
  // static initializer would run only once, while the mapping belongs to this run of the test.
  static const char* host_names;
  host_names = reinterpret_cast<const char*>(host.get());
  for (int s = 0; s < 40; ++s) std::snprintf(reinterpret_cast<char*>(host.get()) + 19 * s, 19, "Host%d", s);
  BsaCalls calls = kCalls;
  calls.skill_name = [](int32_t skill) { return host_names + 19 * skill; };
  bsaMainUseCalls(&calls);
  open(1);
  std::vector<std::string> made;
  for (const std::string& e : ev)
    if (e.rfind("create ", 0) == 0) made.push_back(e);
  // Each row still creates its text list, but with a zero text address, which the recorder prints
  // as "(none)". The enemy's name lies in guest memory and is unaffected.
  EXPECT_EQ(made, (std::vector<std::string>{"create Gloomwing 2 6 0 0", "create (none) 2 6 0 0", "create (none) 2 6 0 0",
                                            "create (none) 2 6 0 0", "create (none) 2 6 0 0",
                                            "create (none) 2 6 0 0"}));
  // The replacement table is a local, so the fixture's table goes back in before it leaves scope.
  bsaMainUseCalls(&kCalls);
}

TEST_F(BsaMain, WithheldSkillsShowEightPlaceholdersAndNoNames) {
  open(1, 0x40);
  int made = 0;
  for (const std::string& e : ev) made += e.rfind("create ", 0) == 0;
  EXPECT_EQ(made, 1);  // the name only
  EXPECT_EQ(w()->skillIconFrames[0], 37);  // icons are still prepared
  update(11);
  draw();
  // Eight placeholders of four quads each: backing, left cap, middle and right cap.
  std::vector<std::string> tail(drawn.end() - 32, drawn.end());
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(tail[4 * i], "2/50");
    EXPECT_EQ(tail[4 * i + 1], "2/53");
    EXPECT_EQ(tail[4 * i + 2], "2/53");
    EXPECT_EQ(tail[4 * i + 3], "2/54");
  }
  for (const std::string& d : drawn) EXPECT_EQ(d.rfind("6/", 0), std::string::npos) << d;
  // The last placeholder, second column, fourth row: backing (412, 368), cap (371, 368), middle
  // after the cap's 63 pixels, 103 wide.
  const BsaBar& b = w()->skillBars[7];
  EXPECT_EQ(rect_of(b.backing), (Rect{412, 368, width_of(50), height_of(50)}));
  EXPECT_EQ(rect_of(b.leftCap), (Rect{371, 368, width_of(53), height_of(53)}));
  EXPECT_EQ(rect_of(b.middle), (Rect{371 + width_of(53), 368, 103, height_of(53)}));
  EXPECT_EQ(rect_of(b.rightCap), (Rect{478, 368, width_of(54), height_of(54)}));
}

// The cases lie on the edges of each range. 1 to 12 fit arcana + 9, 13 to 22 fit arcana - 13, and
// 23 has its own frame 59. Values outside 1 to 23 return -1 and assert.
TEST_F(BsaMain, ArcanaFrames) {
  const struct {
    int32_t arcana, frame;
  } cases[] = {{1, 10}, {12, 21}, {13, 0}, {22, 9}, {23, 59}, {0, -1}, {24, -1}, {-3, -1}};
  for (const auto& k : cases) {
    asserts.clear();
    EXPECT_EQ(bsaMain00215830(k.arcana), k.frame) << k.arcana;
    EXPECT_EQ(asserts, k.frame < 0 ? std::vector<int>{1912} : std::vector<int>{}) << k.arcana;
  }
}

// Alpha bytes of truncate(f x 255) and truncate(f x 204) worked out with the console float model:
// f = n / 10 opening, 1 - n / 10 closing (the truncating subtract makes 1 - 0.6 and 1 - 0.8 fall short).
TEST_F(BsaMain, FadesInAndOutOverTenUpdatesByTheConsoleRules) {
  const int open255[11] = {25, 51, 76, 102, 127, 153, 178, 204, 229, 255, 255};
  const int open204[11] = {20, 40, 61, 81, 102, 122, 142, 163, 183, 204, 204};
  // Truncation exposes the shortfall: an exact 0.4 x 255 would be 102, but 1 - 0.6 lands just
  // below and gives 101. In the same way 1 - 0.8 gives 50 where opening at 0.2 gives 51.
  const int close255[10] = {229, 204, 178, 153, 127, 101, 76, 50, 25, 0};
  const int close204[10] = {183, 163, 142, 122, 102, 81, 61, 40, 20, 0};
  open(1);
  for (int i = 0; i < 11; ++i) {
    update(1);
    EXPECT_EQ(alphas(w()->topPanel)[0], open255[i]) << i;
    EXPECT_EQ(alphas(w()->statPanel)[0], open204[i]) << i;
    // The tenth update already shows full alpha but still counts as transitioning; the flag drops
    // on the eleventh.
    EXPECT_EQ(bsaMainIsTransitioning(w()) != 0, i < 10) << i;
  }
  update(5);
  EXPECT_EQ(alphas(w()->topPanel)[0], 255);
  // Gradients: corners 0 and 3 carry the alpha, 1 and 2 none.
  EXPECT_EQ(alphas(w()->mainPanel), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(alphas(w()->affinityTail), (std::vector<int>{204, 0, 0, 204}));
  EXPECT_EQ(rgb(w()->statTail), (std::vector<int>{34, 33, 31}));
  EXPECT_EQ(rgb(w()->mainPanel), (std::vector<int>{30, 30, 30}));

  bsaMain00210d60(w());
  EXPECT_NE(bsaMainIsTransitioning(w()), 0);
  for (int i = 0; i < 10; ++i) {
    ev.clear();
    update(1);
    EXPECT_EQ(alphas(w()->topPanel)[0], close255[i]) << i;
    EXPECT_EQ(alphas(w()->rowPanels[3])[0], close204[i]) << i;
    EXPECT_EQ(alphas(w()->titleStrip)[0], close255[i]) << i;  // the strip fades with the rest
    // The screen stays active through the update that reaches alpha 0, and no text may be released
    // before the one after it.
    EXPECT_NE(bsaMainIsActive(w()), 0);
    for (const std::string& e : ev) EXPECT_EQ(e.rfind("release", 0), std::string::npos);
  }
  ev.clear();
  update(1);
  EXPECT_EQ(bsaMainIsActive(w()), 0);
  EXPECT_EQ(bsaMainIsTransitioning(w()), 0);
  EXPECT_EQ(alphas(w()->topPanel)[0], 0);
  std::vector<std::string> released;
  for (const std::string& e : ev)
    if (e.rfind("release", 0) == 0) released.push_back(e);
  // Six lists, the name and five skill names, are released in order of creation.
  EXPECT_EQ(released, (std::vector<std::string>{"release 0", "release 1", "release 2", "release 3", "release 4",
                                                "release 5"}));
  draw();
  EXPECT_TRUE(drawn.empty());
  ev.clear();
  bsaMainReleaseVoiceResource(w());  // the teardown's release finds nothing left to release
  EXPECT_TRUE(ev.empty());
}

// Both parts rest at their final y, jump 20 pixels up one update before they appear, then come
// down 5 pixels per update while alpha rises by quarters (63, 127, 191, 255). The header becomes
// visible on update 3 and the strip on update 5.
TEST_F(BsaMain, TitleStripAndSkillHeaderSlideInLate) {
  // Per opening update n = 1..9: {strip alpha, strip y, header alpha, header y}.
  const int want[9][4] = {{0, 54, 0, 274},   {0, 54, 0, 254},   {0, 54, 63, 259},
                          {0, 34, 127, 264}, {63, 39, 191, 269}, {127, 44, 255, 274},
                          {191, 49, 255, 274}, {255, 54, 255, 274}, {255, 54, 255, 274}};
  open(1);
  for (int i = 0; i < 9; ++i) {
    update(1);
    EXPECT_EQ(alphas(w()->titleStrip)[0], want[i][0]) << i;
    EXPECT_EQ(w()->titleStrip.v[0].y, static_cast<float>(want[i][1])) << i;
    EXPECT_EQ(alphas(w()->skillHeader)[0], want[i][2]) << i;
    EXPECT_EQ(w()->skillHeader.v[0].y, static_cast<float>(want[i][3])) << i;
    EXPECT_EQ(w()->titleStrip.v[0].x, 18.0f);
  }
}

TEST_F(BsaMain, ModeZeroSitsLowerAndBacksOnlyTheStatBlock) {
  const struct {
    int32_t mode;
    float c;
    // c is the amount by which mode 0 lowers the stat block. The backdrop starts 180 pixels lower
    // and is 180 shorter, so its bottom edge is 409 in both modes: 39 + 370 and 219 + 190. The
    // name's y differs by 180 x 8 = 1440.
    Rect strip, panel;
    int name_y;
  } cases[] = {{1, 0, {-1, 39, 51, 370}, {50, 39, 500, 370}, 616}, {0, 180, {-1, 219, 51, 190}, {50, 219, 500, 190}, 2056}};
  for (const auto& k : cases) {
    bsaMain0020fe20(w());
    open(k.mode);
    // Drops the calls made while opening, so the positions searched for below can come only from
    // the updates.
    ev.clear();
    update(11);
    EXPECT_EQ(rect_of(w()->leftStrip), k.strip) << k.mode;
    EXPECT_EQ(rect_of(w()->mainPanel), k.panel) << k.mode;
    EXPECT_EQ(rect_of(w()->topPanel), (Rect{59, k.c + 60, width_of(31), height_of(31)})) << k.mode;
    EXPECT_EQ(rect_of(w()->statPanel), (Rect{53, k.c + 54, 220, 97})) << k.mode;
    EXPECT_EQ(rect_of(w()->cells[8]), (Rect{349, k.c + 203, width_of(38), height_of(38)})) << k.mode;
    EXPECT_EQ(rect_of(w()->frameSide), (Rect{46, k.c + 53, width_of(33), 88})) << k.mode;
    EXPECT_EQ(rect_of(w()->ruleStretched), (Rect{58 + width_of(36), k.c + 141, 318, height_of(36)})) << k.mode;
    EXPECT_EQ(rect_of(w()->hpLabel), (Rect{59, k.c + 111, width_of(71), height_of(71)})) << k.mode;
    EXPECT_NE(std::find(ev.begin(), ev.end(), "at " + list_name(w()->nameList) + " 2576 " + n(k.name_y)), ev.end()) << k.mode;
    EXPECT_NE(std::find(ev.begin(), ev.end(), "place 4 1234 1 162 " + n(static_cast<int>(k.c) + 113)), ev.end());
    EXPECT_NE(std::find(ev.begin(), ev.end(), "place 4 56 1 162 " + n(static_cast<int>(k.c) + 130)), ev.end());
    if (k.mode == 1) {
      // Skill block, not offset: the attack icon in black.
      EXPECT_EQ(rect_of(w()->attackIcon), (Rect{50, 233, width_of(25), height_of(25)}));
      EXPECT_EQ(rgb(w()->attackIcon), (std::vector<int>{0, 0, 0}));
      EXPECT_EQ(rect_of(w()->rows[5].endUpper), (Rect{316, 305, width_of(35), 17}));
      EXPECT_EQ(rect_of(w()->rowTails[5]), (Rect{441, 305, 200, 26}));
    }
  }
}

// One digit is placed at x 113 and two at 106, with the change between 9 and 10. The digit count
// passed stays 2 either way. The y of 242 is 62 plus mode 0's offset of 180.
TEST_F(BsaMain, LevelMovesLeftForTwoDigits) {
  for (const auto& [level, x] : {std::pair{9, 113}, std::pair{10, 106}, std::pair{99, 106}, std::pair{1, 113}}) {
    bsaMain0020fe20(w());
    row(kEnemy)[3] = static_cast<uint8_t>(level);
    open(0);
    ev.clear();
    update(1);
    EXPECT_NE(std::find(ev.begin(), ev.end(), "place 2 " + n(level) + " 1 " + n(x) + " 242"), ev.end()) << level;
  }
}

TEST_F(BsaMain, PlaceholderBarsOfTheStatBlock) {
  // Withholds level, HP and affinities but leaves SP shown, so bars and a placed number are
  // present side by side.
  open(1, 0x02 | 0x08 | 0x20);
  update(11);
  const BsaBar& l = w()->levelBar;
  EXPECT_EQ(rect_of(l.backing), (Rect{110, 58, width_of(50), height_of(50)}));
  EXPECT_EQ(rect_of(l.leftCap), (Rect{106, 58, width_of(51), height_of(51)}));
  // The middle piece starts where the left cap ends, 106 + 61 = 167, so its x depends on the width
  // of the cap's frame.
  EXPECT_EQ(rect_of(l.middle), (Rect{106 + width_of(51), 58, 30, height_of(51)}));
  EXPECT_EQ(rect_of(l.rightCap), (Rect{140, 58, width_of(54), height_of(54)}));
  EXPECT_EQ(rect_of(w()->hpBar.middle), (Rect{167 + width_of(52), 109, 43, height_of(52)}));
  EXPECT_EQ(rect_of(w()->affinityBar.backing), (Rect{178, 171, width_of(50), height_of(50)}));
  EXPECT_EQ(rect_of(w()->affinityBar.rightCap), (Rect{244, 171, width_of(54), height_of(54)}));
  EXPECT_EQ(alphas(l.middle)[0], 255);
  // SP is shown: its number is placed, no bar.
  EXPECT_EQ(w()->flags & kBsaSpWithheld, 0u);
}

// The whole list is compared, because later quads cover earlier ones and the order is part of the
// result. Six untextured quads come first and the name's text last.
TEST_F(BsaMain, ModeZeroSubmitOrder) {
  const uint32_t b24 = 1u << 24, b27 = 1u << 27;
  columnWords[2] = b24;
  columnWords[6] = b27;
  open(0);
  update(11);
  draw();
  std::vector<std::string> want(6, "none");
  for (const char* s : {"2/31", "2/40", "1/71", "2/48", "1/72", "2/48", "2/33", "2/33", "2/36", "2/36", "2/34", "2/34"})
    want.push_back(s);
  for (int i = 0; i < 9; ++i) want.push_back("2/38");
  for (int i = 0; i < 9; ++i) want.push_back("2/" + n(22 + i));
  // Only columns 2 and 6 carry a class, 1 and 0, giving frames 42 and 41; the other seven add no
  // quad.
  want.push_back("2/42");
  want.push_back("2/41");
  // Ten digit quads: two for the level and four each for HP and SP.
  for (int i = 0; i < 10; ++i) want.push_back("num");
  for (const char* s : {"2/14", "2/47", "text 0 1"}) want.push_back(s);
  EXPECT_EQ(drawn, want);
  EXPECT_EQ(states, (std::vector<std::string>{"1=0", "8=0", "6=0"}));
  ASSERT_GE(gs.size(), 2u);
  EXPECT_EQ(gs[0], (std::pair<int32_t, uint32_t>{3, 0x717FB}));
  EXPECT_EQ(gs[1], (std::pair<int32_t, uint32_t>{2, 0x44}));
}

// The full mode adds sixteen untextured quads to the six of mode 0. The nine cells are still
// drawn, but the attribute icons, class icons and digits are gone, with four placeholder bars in
// their place. The name's text still appears.
TEST_F(BsaMain, FullModeWithEverythingWithheldForTheVeiledEnemy) {
  open(1, 0x7A, kBsaSpecialEnemyId);
  EXPECT_NE(w()->flags & kBsaSpecialEnemy, 0u);
  update(11);
  draw();
  std::vector<std::string> want(22, "none");
  for (const char* s : {"2/31", "2/40", "1/71", "2/48", "1/72", "2/48", "2/33", "2/33", "2/36", "2/36", "2/34", "2/34"})
    want.push_back(s);
  for (int i = 0; i < 9; ++i) want.push_back("2/38");
  for (int cap : {53, 51, 52, 52})
    for (const std::string& s : {std::string("2/50"), "2/" + n(cap), "2/" + n(cap), std::string("2/54")}) want.push_back(s);
  for (const char* s : {"2/14", "2/47", "text 0 1", "2/39", "2/32", "2/49", "2/60"}) want.push_back(s);
  for (int i = 0; i < 8; ++i)
    for (const char* s : {"2/35", "2/35", "2/37", "2/37"}) want.push_back(s);
  for (int i = 0; i < 8; ++i)
    for (const char* s : {"2/50", "2/53", "2/53", "2/54"}) want.push_back(s);
  EXPECT_EQ(drawn, want);
}

TEST_F(BsaMain, AttackAttributeIcon) {
  // The frame is 22 plus the attribute, so 3 gives 25 and 8 gives 30. Attribute 7 takes frame 60
  // instead, and the special enemy takes 60 whatever its attribute.
  const struct {
    int32_t attribute, enemy, frame;
  } cases[] = {{3, kEnemy, 25}, {0, kEnemy, 22}, {7, kEnemy, 60}, {8, kEnemy, 30}, {3, kBsaSpecialEnemyId, 60}};
  for (const auto& k : cases) {
    bsaMain0020fe20(w());
    attackAttribute = k.attribute;
    open(1, 0, k.enemy);
    update(11);
    draw();
    // The attack icon is found as the quad submitted right after "2/49", so this test also depends
    // on those two staying adjacent.
    const auto field = std::find(drawn.begin(), drawn.end(), "2/49");
    ASSERT_NE(field, drawn.end());
    EXPECT_EQ(*(field + 1), "2/" + n(k.frame)) << k.attribute << " " << k.enemy;
    EXPECT_EQ(rect_of(w()->attackIcon).w, width_of(k.frame));
  }
}

// Covers both ways a lookup can fail: no unit for the id, and a unit whose enemy id lies just past
// the table. Neither may log a call, and later updates and draws must do nothing on the closed
// block.
TEST_F(BsaMain, AUnitWithoutAnEnemyRecordOpensNothing) {
  bsaMainBeginAnalyze(w(), 1, kUnitId + 1);  // no such unit
  EXPECT_EQ(bsaMainIsActive(w()), 0);
  qz_guest_ptr<DatUnit>(kUnit)->charId = kDatEnemyIds;  // past the table
  bsaMainBeginAnalyze(w(), 1, kUnitId);
  EXPECT_EQ(bsaMainIsActive(w()), 0);
  EXPECT_TRUE(ev.empty());
  update(3);
  draw();
  EXPECT_TRUE(drawn.empty());
}

// Opens twice without preparing the block in between; the first opening must stay silent and the
// second must report exactly one assert.
TEST_F(BsaMain, OpeningAnActiveScreenAsserts) {
  open(0);
  EXPECT_TRUE(asserts.empty());
  open(1);
  EXPECT_EQ(asserts, std::vector<int>{145});
}

}  // namespace bsa_main_test
