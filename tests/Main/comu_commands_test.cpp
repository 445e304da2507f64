// The social-link script commands run by assembled scripts through the interpreter and the
// planted script command table, with recording stand-ins for the layers they call; and the
// event-runtime helpers of the same unit.
#include "../Script/script_fixture.h"
#include "Script/scrComuCommand.h"
#include "comu_fixture.h"

namespace {

using namespace comu_test;
using script_test::ScriptTest;

// What the stand-ins answer and what they saw.
struct Seen {
  // One line of text per recorded call, in call order. Tests compare the whole list, so an extra,
  // missing or reordered call fails just as a wrong argument does.
  std::vector<std::string> log;
  int32_t fillResult = 1;
  uint8_t fillPlace = 0;
  // Consumed front to back by exec_step, one pair per call; a result of 0 means the event has
  // finished.
  std::vector<std::pair<int32_t, int32_t>> steps;  // {result, out row} per event step
  size_t step = 0;
  // The resume argument of each exec_step call. Its size also shows how often the step ran, and
  // empty means never.
  std::vector<int32_t> resumes;
  int32_t nowSeq = 0, nextSeq = -1;
  std::vector<std::vector<int32_t>> field2;  // parameter blocks handed to Field2
  std::vector<int32_t> dated;                 // today's dated values, empty: none
  // A negative value makes find_row report that there is no row for the date.
  int32_t dayRow = -1;
  // Tasks that exists() reports as still running. Pointers are only compared here, so a test can
  // use a made-up guest address.
  std::set<const KwlnTask*> alive;
  KwlnTask* nextTask = nullptr;
  // The stat is deliberately wider than a byte: command 495 must answer 0xFE for 0x1FE, which
  // shows that only the low 8 bits are kept.
  int32_t equippedSlot = 3, equippedId = 0x1234, stat = 0x1FE;
  std::vector<int16_t> skills;
  GuestAddress list = 0;
  int32_t listCount = 0;
  int32_t inviting = 0;
};
Seen& seen() {
  static Seen s;
  return s;
}
void log(const std::string& line) { seen().log.push_back(line); }
std::string str(const char* s) { return s ? s : "(null)"; }

// Writes only bytes 0, 8 and 30 of the record. The link and the 0x66 marker let a test recognise
// this record after a command has copied it to the event block; byte 30 is the number that command
// 221 passes on to place().
int32_t fill(int32_t link, uint8_t* record) {
  log("fill " + std::to_string(link));
  record[0] = static_cast<uint8_t>(link);
  record[30] = seen().fillPlace;
  record[8] = 0x66;
  return seen().fillResult;
}
// Besides playing back the steps, this checks the caller on every call: the block must be the
// shared one from FUN_00172990, and the out row must be 0 on entry, so a row left from an earlier
// step cannot be taken for a new request.
int32_t exec_step(uint8_t* block, int32_t* out, int32_t resume) {
  seen().resumes.push_back(resume);
  EXPECT_EQ(block, FUN_00172990());
  EXPECT_EQ(*out, 0);
  // A script of steps that has run out answers "finished", so a command that steps too often ends
  // instead of hanging; the resumes list still shows the extra call.
  if (seen().step >= seen().steps.size()) return 0;
  auto [result, row] = seen().steps[seen().step++];
  *out = row;
  return result;
}
// Copies as many values as the test supplied without checking the caller's buffer; the tests
// supply three.
int32_t dated(int32_t* values) {
  if (seen().dated.empty()) return 0;
  std::copy(seen().dated.begin(), seen().dated.end(), values);
  return 1;
}
// Logs the date before deciding, so a failed lookup is visible too, and leaves *row untouched when
// there is none.
int32_t find_row(int32_t month, int32_t day, int32_t* row) {
  log("find row " + std::to_string(month) + "/" + std::to_string(day));
  if (seen().dayRow < 0) return 0;
  *row = seen().dayRow;
  return 1;
}
int32_t status(int32_t link) { return 40 + link; }
int32_t inviting(int32_t* links) {
  for (int i = 0; i < seen().inviting; ++i) links[i] = i;
  return seen().inviting;
}
GuestAddress entry_list(int32_t link, int32_t* count) {
  log("entry list " + std::to_string(link));
  *count = seen().listCount;
  return seen().list;
}
const char* place(int32_t p) {
  log("place " + std::to_string(p));
  return "the roof";
}
const char* title(int32_t link) { return link == 4 ? "The Tower" : "?"; }
KwlnTask* start_task(const std::string& what) {
  log(what);
  return seen().nextTask;
}
// The parent is logged as 1 or 0, given or null, because a pointer's value could not be written
// into an expected string.
KwlnTask* rev_mail(KwlnTask* parent, int32_t priority) {
  return start_task("rev mail " + std::to_string(parent != nullptr) + " " + std::to_string(priority));
}
int32_t month() { return 7; }
int32_t day() { return 21; }
int32_t now_seq() { return seen().nowSeq; }
int32_t next_seq() { return seen().nextSeq; }
// Copies the parameter block during the call, since the pointer need not stay valid afterwards.
// The size is in bytes: 28 gives the 7 words that the tests compare.
void change_seq(int32_t id, const void* params, int32_t size, int32_t mark) {
  log("seq " + std::to_string(id) + " " + std::to_string(size) + " " + std::to_string(mark));
  const auto* w = static_cast<const int32_t*>(params);
  seen().field2.push_back({w, w + size / 4});
}
int32_t exists(const KwlnTask* t) { return seen().alive.count(t) ? 1 : 0; }
void set_text(int32_t h, int32_t slot, const char* text) {
  log("text " + std::to_string(h) + " " + std::to_string(slot) + " " + str(text));
}
void set_value(int32_t h, int32_t slot, int32_t v) {
  log("value " + std::to_string(h) + " " + std::to_string(slot) + " " + std::to_string(v));
}
void set_var(int32_t h, int32_t slot, int32_t v, int32_t kind) {
  log("number " + std::to_string(h) + " " + std::to_string(slot) + " " + std::to_string(v) + " " + std::to_string(kind));
}
const char* academic(int32_t level) { return level == 1 ? "Slacker" : level == 6 ? "Genius" : "?"; }
const char* charm(int32_t) { return "charm"; }
const char* courage(int32_t) { return "courage"; }
const char* arcana(int32_t a) { return a == 5 ? "Tower" : "?"; }
const char* skill(int32_t s) { return s == 10 ? "Blaze" : s == 11 ? "Frost" : "?"; }
KwlnTask* card(KwlnTask* parent, int32_t a, int32_t b, int32_t priority) {
  return start_task("card " + std::to_string(parent != nullptr) + " " + std::to_string(a) + " " + std::to_string(b) +
                    " " + std::to_string(priority));
}
KwlnTask* han_denwa(KwlnTask* parent, int32_t value) {
  return start_task("han denwa " + std::to_string(parent != nullptr) + " " + std::to_string(value));
}
void play(int32_t zero, int32_t clip, int32_t channel) {
  log("play " + std::to_string(zero) + " " + std::to_string(clip) + " " + std::to_string(channel));
}
void stop(int32_t channel, int32_t zero) { log("stop " + std::to_string(channel) + " " + std::to_string(zero)); }
int32_t cut_flag(int32_t f) { return f == 12 ? 3 : 0; }
// Kind 50 is the one kind without a condition; EventNodeConditions uses it to show that such a
// node passes whatever its other fields say.
int32_t has_condition(int32_t kind) { return kind != 50; }
void clear_slots() { log("clear slots"); }
const char* semblan_name(int32_t id) { return id == 61 ? "Lumeth" : "?"; }
int32_t add_natural(int32_t slot, int32_t stat, int32_t delta) {
  log("natural " + std::to_string(slot) + " " + std::to_string(stat) + " " + std::to_string(delta));
  return 0;
}
DatSemblan* add_bonus(int32_t pc, int32_t stat, int32_t delta) {
  log("bonus " + std::to_string(pc) + " " + std::to_string(stat) + " " + std::to_string(delta));
  return nullptr;
}
int32_t equipped_slot() { return seen().equippedSlot; }
int32_t equipped_id() { return seen().equippedId; }
int32_t stat_with(int32_t slot, int32_t stat) {
  log("stat " + std::to_string(slot) + " " + std::to_string(stat));
  return seen().stat;
}
// Writes all configured skills through out with no bound, so a test must not configure more than
// the caller has room for.
void start_skills(int32_t id, int16_t* out, int32_t* count) {
  log("skills " + std::to_string(id));
  std::copy(seen().skills.begin(), seen().skills.end(), out);
  *count = static_cast<int32_t>(seen().skills.size());
}

// The initialisers are matched to the fields of ScrComuCallees by position alone. Neighbours with
// the same signature, such as month and day or charm, courage, arcana and skill, would compile
// when swapped and answer for each other.
const ScrComuCallees kCallees = {
    fill,     exec_step,  dated,    find_row,    status,     inviting, entry_list, place,         title,
    rev_mail, month,      day,      now_seq,     next_seq,   change_seq, exists,   set_text,      set_value,
    set_var,  academic,   charm,    courage,     arcana,     skill,    card,       han_denwa,     play,
    stop,     cut_flag,   has_condition, clear_slots, semblan_name, add_natural, add_bonus, equipped_slot,
    equipped_id, stat_with, start_skills,
};

// The message handle given to scripts unless a test passes another; it is the 7 in the logged
// "text 7 ...", "value 7 ..." and "number 7 ..." lines.
constexpr int kHandle = 7;
constexpr GuestAddress kPlantedFns = 0x1E40000;

// Runs one command at a time from a tiny assembled script. Effects are checked in three places:
// global 0 for the returned value, the log for calls to other layers, and the game data for what
// was stored.
class ComuCommands : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    std::memset(&datGameData(), 0, sizeof(DatGameData));
    dat_test::outside() = dat_test::Outside{};
    datUseOutsideCalls(&dat_test::kStandIns);
    // The command table: the commands the table reaches by their own addresses, the others at
    // addresses only the table names.
    const std::pair<int, int> patched[] = {{123, 1}, {124, 1}, {125, 1}, {181, 0}, {186, 0}, {187, 0}, {207, 2},
                                           {218, 1}, {222, 0}, {223, 0}, {224, 1}, {225, 1}, {234, 2}, {292, 1},
                                           {294, 2}, {297, 0}, {298, 0}, {332, 0}, {333, 0}, {370, 0}, {414, 3},
                                           {424, 1}, {425, 0}, {496, 0}};
    // Eight bytes per id give each command an address of its own: id 123 lands at 0x1E40000 + 984
    // = 0x1E403D8.
    for (auto [id, argc] : patched) entry(id, kPlantedFns + 8u * static_cast<uint32_t>(id), argc);
    const std::tuple<int, GuestAddress, int> own[] = {
        {208, 0x35FBD0, 2}, {219, 0x360300, 1}, {220, 0x3603D0, 1}, {221, 0x35F680, 1},
        {285, 0x360570, 1}, {289, 0x360640, 2}, {290, 0x3606F0, 2}, {293, 0x3608E0, 1},
        {331, 0x360090, 0}, {381, 0x360B70, 1}, {495, 0x35FD00, 1}, {497, 0x35FC70, 3}};
    for (auto [id, fn, argc] : own) entry(id, fn, argc);
    plant_tables();  // applies the binding tables too
    seen() = Seen{};
    scrUseComuCallees(&kCallees);
  }
  void TearDown() override {
    scrUseComuCallees(nullptr);
    datUseComuOutsideCalls(nullptr);
    datUseOutsideCalls(nullptr);
    ScriptTest::TearDown();
  }

  // A script that pushes the parameters (parameter 0 last, on top), runs the command, and keeps
  // the return register in global 0 (-99 before the command, to see a register left alone).
  static ScrProcessRecord* script(int id, const std::vector<int32_t>& params, int32_t handle) {
    ScriptBuilder s;
    s.proc("main");
    for (auto it = params.rbegin(); it != params.rend(); ++it) s.push_int(*it);
    // PushREG copies the return register to the stack and the pop stores it in global 0, where the
    // test can read it once the script has ended.
    s.comm(static_cast<int16_t>(id)).op(bf::PushREG).pop_global_int(0).end();
    ScrProcessRecord* r = start(s);
    // The handle and the register are seeded after the record exists and before the test traces
    // it, so the command meets them on its first frame.
    r->mesHandle = handle;
    r->types[kScrReturnRegister] = kScrTypeInt;
    r->values[kScrReturnRegister] = -99;
    return r;
  }
  // Runs the command to its end; gives the return register and the number of frames it took.
  static std::pair<int32_t, int> cmd(int id, const std::vector<int32_t>& params = {}, int32_t handle = kHandle) {
    ScrProcessRecord* r = script(id, params, handle);
    const auto frames = run(r, 16);
    return {*global_int(0), static_cast<int>(frames.size())};
  }
  static int32_t result(int id, const std::vector<int32_t>& params = {}, int32_t handle = kHandle) {
    return cmd(id, params, handle).first;
  }
  // Inside the tests log() means this member, which hides the free function that appends a line.
  static std::vector<std::string>& log() { return seen().log; }
  static bool flag(int n) { return datGetFlag(n) != 0; }
};

TEST_F(ComuCommands, FormingReadingAndRaisingLinks) {
  EXPECT_EQ(result(124, {5}), 0);
  result(123, {5});
  EXPECT_EQ(result(124, {5}), 1);
  EXPECT_EQ(result(218, {5}), 1);
  result(234, {5, 50});  // parameter 0 the link, parameter 1 the points
  EXPECT_EQ(datGetActiveSocialLinkPtr()[dat_comu::kPoints + 4 * 5], 50);
  // Command 285 raises the rank by one: forming gave rank 1, so this makes 2. At rank 10 the same
  // command changes nothing.
  result(285, {5});
  EXPECT_EQ(datGetSocialLinkLevel(5), 2);
  datSetSocialLinkLevel(5, 10);
  result(285, {5});
  EXPECT_EQ(datGetSocialLinkLevel(5), 10);
  result(285, {6});  // not formed: nothing
  EXPECT_EQ(datGetSocialLinkLevel(6), 0);
  result(234, {6, 50});
  EXPECT_EQ(datGetActiveSocialLinkPtr()[dat_comu::kPoints + 4 * 6], 0);

  // A rank read as a signed byte; a link past the table reads 0 (mend).
  datGetActiveSocialLinkPtr()[dat_comu::kRank + 7] = 0xF0;
  // 0xF0 is 240 as an unsigned byte and 240 - 256 = -16 as a signed one.
  EXPECT_EQ(result(218, {7}), -16);
  // A 3 is planted just where link 30 would have its rank, so the 0 below proves that the number
  // is refused and not merely that the byte was empty.
  datGetActiveSocialLinkPtr()[dat_comu::kRank + 30] = 3;
  EXPECT_EQ(result(218, {30}), 0);
}

// A script's link number whose low 16 bits name a formed link, and one 4 GB past the block as an
// index: every command that takes a link finds it not formed, answers 0 and changes no game data.
TEST_F(ComuCommands, ALinkNumberOutsideTheTableIsNoLinkForAnyCommand) {
  // Link 1 must be formed before the copy is taken: a command that cut 0x10001 down to 16 bits
  // would then find a real link and alter it.
  datSetSocialLinkLevel(1, 4);
  const auto* data = reinterpret_cast<const uint8_t*>(&datGameData());
  const std::vector<uint8_t> before(data, data + sizeof(DatGameData));
  for (const uint32_t number : {0x10001u, 0xFF800001u}) {
    const auto link = static_cast<int32_t>(number);
    for (int id : {123, 124, 125, 218, 219, 220, 221, 234, 285, 289, 290, 292, 293}) {
      SCOPED_TRACE(testing::Message() << "command " << id << " link " << std::hex << number);
      // Every command gets two parameters. The link is pushed last, so a command that takes one
      // parameter still finds it on top, and the surplus 1 stays beneath it.
      const int32_t got = result(id, {link, 1});
      // Commands that set no return value leave the register as it was.
      if (got != -99) {
        EXPECT_EQ(got, 0);
      }
    }
  }
  EXPECT_TRUE(std::equal(before.begin(), before.end(), data));
  EXPECT_EQ(datGetSocialLinkLevel(1), 4);
}

TEST_F(ComuCommands, ReversedAndThirdStatesOfFormedLinks) {
  result(289, {8, 1});
  EXPECT_FALSE(flag(2304 + 8));  // not formed
  func_0016dfb0(8);
  // A value other than 1 also sets the state: 5 turns the reversed flag on just as 1 would, and 0
  // turns it off. Flags are numbered 2304 plus the link, here 2312.
  result(289, {8, 5});
  EXPECT_TRUE(flag(2304 + 8));
  EXPECT_EQ(result(219, {8}), 1);
  EXPECT_EQ(result(220, {8}), 0);
  result(289, {8, 0});
  EXPECT_FALSE(flag(2304 + 8));
  // The third state is kept apart from the reversed one, which is why command 220 still answered 0
  // while link 8 was reversed.
  result(290, {8, 1});
  EXPECT_EQ(result(220, {8}), 1);
  result(290, {8, 0});
  EXPECT_EQ(result(220, {8}), 0);
  EXPECT_EQ(result(219, {9}), 0);  // not formed
  EXPECT_EQ(result(293, {8}), 48);
  EXPECT_EQ(result(293, {31}), 0);  // mend: no status past the link table
}

TEST_F(ComuCommands, BestReverseLinkTakesTheEarlierOfEqualRanksAndSkipsStates) {
  EXPECT_EQ(result(186), 0);
  // The answer is a position and not a link number, with 0 for none: link 7 answers 2 and link 9
  // answers 4. At equal ranks link 7 wins because it comes first.
  datSetSocialLinkLevel(7, 4);
  datSetSocialLinkLevel(9, 4);
  EXPECT_EQ(result(186), 2);
  datSetSocialLinkLevel(11, 9);
  datSetSocialLinkReversedFlag(11, 1);  // reversed: never takes part
  EXPECT_EQ(result(186), 2);
  datSetSocialLinkLevel(9, 5);
  EXPECT_EQ(result(186), 4);
  // This state takes link 9 out of the choice although it has the higher rank, so the answer falls
  // back to link 7.
  FUN_00172200(9, 1);
  EXPECT_EQ(result(186), 2);

  // The positions count from 1 in this list. Link 3 stands at places 2 and 4 and ties with link 25
  // at rank 2, so the first place, 2, is the answer; link 20 at rank 3 then gives 1.
  const int16_t candidates[4] = {20, 3, 25, 3};
  std::memcpy(qz_g2h(kScrComuForwardCandidates), candidates, sizeof candidates);
  EXPECT_EQ(result(187), 0);
  datSetSocialLinkLevel(3, 2);
  datSetSocialLinkLevel(25, 2);
  EXPECT_EQ(result(187), 2);
  datSetSocialLinkLevel(20, 3);
  EXPECT_EQ(result(187), 1);
}

TEST_F(ComuCommands, SocialStatPointsStopAt999AndNameTheLevels) {
  datSetAcademicPoint(1, 995);
  // The command answers whether the level changed, not whether points were added: 995 + 10 is held
  // at 999 and the level stays 6, so the answer is 0.
  EXPECT_EQ(result(207, {0, 10}), 0);  // level 6 before and after
  EXPECT_EQ(datGetAcademicPoint(1), 999);
  datSetAcademicPoint(1, 10);
  log().clear();
  EXPECT_EQ(result(207, {0, 300}), 1);
  EXPECT_EQ(datGetAcademicPoint(1), 310);
  // Slot 0 receives the name of the old level and slot 1 that of the new one, so the old level has
  // to be read before the points are stored.
  EXPECT_EQ(log(), (std::vector<std::string>{"text 7 0 Slacker", "text 7 1 Genius"}));
  datSetCouragePoint(1, 14);
  EXPECT_EQ(result(207, {2, 1}), 1);
  EXPECT_EQ(datGetCouragePoint(1), 15);
  // Without a message handle nothing happens at all (the register keeps -99).
  datSetCharmPoint(1, 40);
  EXPECT_EQ(result(207, {1, 30}, -1), -99);
  EXPECT_EQ(datGetCharmPoint(1), 40);
  EXPECT_EQ(result(207, {3, 30}), 0);  // no such stat
}

TEST_F(ComuCommands, TheHerosSemblanCommands) {
  // Command 208 takes the stat and the change, and applies them to the equipped slot, 3 here.
  // Command 497 takes the character first.
  result(208, {2, 5});
  result(208, {5, 5});  // mend: no stat 5
  result(497, {4, 1, -2});
  result(497, {4, 7, -2});
  EXPECT_EQ(result(495, {3}), 0xFE);
  // Stat 9 is refused before the lookup: the log below holds "stat 3 3" but no line for stat 9.
  EXPECT_EQ(result(495, {9}), 0);
  EXPECT_EQ(result(496), 0x1234);
  EXPECT_EQ(log(), (std::vector<std::string>{"natural 3 2 5", "bonus 4 1 -2", "stat 3 3"}));

  EXPECT_EQ(result(381, {3}), 0);
  stock_semblan(0, 61, 4, 5);  // link 3 has arcana 4
  log().clear();
  EXPECT_EQ(result(381, {3}), 61);
  EXPECT_EQ(log(), (std::vector<std::string>{"text 7 0 Lumeth"}));
  log().clear();
  // Without a message handle the Semblan is still found and returned; only the text is left out.
  // Command 207 differs, doing nothing at all in that case.
  EXPECT_EQ(result(381, {3}, -1), 61);
  EXPECT_TRUE(log().empty());
}

TEST_F(ComuCommands, LinkArcanaFillsTitleArcanaAndRank) {
  datSetSocialLinkLevel(4, 6);
  result(292, {4});
  EXPECT_EQ(log(), (std::vector<std::string>{"text 7 0 The Tower", "text 7 1 Tower", "number 7 2 6 0"}));
  log().clear();
  result(292, {30});
  EXPECT_TRUE(log().empty());
}

TEST_F(ComuCommands, PlayCueStopsOrPlaysOnChannelPlusThree) {
  // Parameter 0 selects the action: 1 stops, 0 plays, and 2 does neither. The channel is parameter
  // 1 plus 3, so 2 gives 5 and 1 gives 4; the clip 40 plays no part in stopping.
  result(414, {1, 2, 40});
  result(414, {0, 1, 41});
  result(414, {2, 1, 42});
  EXPECT_EQ(log(), (std::vector<std::string>{"stop 5 0", "play 0 41 4"}));
}

TEST_F(ComuCommands, ALinkEventOfAnUnformedLinkFinishesAtOnce) {
  // A copy of the event block's first 56 bytes, to show that a refused event leaves the previous
  // record in place.
  const auto before = std::vector<uint8_t>(FUN_00172990(), FUN_00172990() + 56);
  const auto [reg, frames] = cmd(125, {12});
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(reg, -99);
  EXPECT_FALSE(flag(2432));
  EXPECT_EQ(std::vector<uint8_t>(FUN_00172990(), FUN_00172990() + 56), before);
  EXPECT_TRUE(seen().resumes.empty());
}

TEST_F(ComuCommands, ALinkEventRunsThroughTheField2SequenceAndResumes) {
  func_0016dfb0(12);
  seen().fillPlace = 9;
  // Step 1 asks for field scene row 2; step 2 runs on; step 3 has finished.
  seen().steps = {{1, 2}, {1, 0}, {0, 0}};
  // The script is traced frame by frame here because the test changes the surroundings between
  // frames. A trace returns 1 while the command waits and 2 once the script has ended.
  ScrProcessRecord* r = script(125, {12}, kHandle);
  EXPECT_EQ(scrForceTraceCode(r), 1);  // the record is filled and stored
  EXPECT_TRUE(flag(2432));
  EXPECT_EQ(FUN_00172990()[0], 12);
  EXPECT_EQ(FUN_00172990()[8], 0x66);
  EXPECT_EQ(log(), (std::vector<std::string>{"fill 12"}));
  // The block's 6-byte rows start 32 bytes in; row 2 (index 1) goes to words 3..5.
  uint8_t* row = FUN_00172990() + 32 + 6;
  // The first two bytes form a little-endian 16-bit number, 0x1234, and the next two are separate
  // bytes. They become three full words in the parameter block.
  row[0] = 0x34;
  row[1] = 0x12;
  row[2] = 7;
  row[3] = 8;
  EXPECT_EQ(scrForceTraceCode(r), 1);
  ASSERT_EQ(seen().field2.size(), 1u);
  EXPECT_EQ(seen().field2[0], (std::vector<int32_t>{0, 0, 0, 0x1234, 7, 8, 0}));
  EXPECT_EQ(log().back(), "seq 3 28 0");
  EXPECT_EQ(qz_guest_read32(kScrComuLinkEventState), 1u);
  // While the sequence runs, the step gets no resume.
  seen().nowSeq = 3;
  EXPECT_EQ(scrForceTraceCode(r), 1);
  // With the sequence over, the next step is called with resume 1, once. That step reports the
  // end, so the script finishes in the same frame and the state word returns to 0.
  seen().nowSeq = 0;
  EXPECT_EQ(scrForceTraceCode(r), 2);
  EXPECT_EQ(seen().resumes, (std::vector<int32_t>{0, 0, 1}));
  EXPECT_EQ(qz_guest_read32(kScrComuLinkEventState), 0u);
}

TEST_F(ComuCommands, TheInvitationIsFilledAndItsEventContinued) {
  seen().fillPlace = 17;
  result(221, {14});
  EXPECT_EQ(log(), (std::vector<std::string>{"fill 14", "place 17", "text 7 0 the roof"}));
  // Filling the invitation also makes link 14 the active one and keeps the record in guest memory,
  // where command 222 picks it up later. Command 221 therefore has to run first.
  EXPECT_EQ(datGetActiveSocialLink(), 14);
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(kScrComuInvitation), 14);
  log().clear();
  result(221, {30});  // mend: no invitation past the link table
  EXPECT_TRUE(log().empty());

  seen().steps = {{1, 0}, {0, 0}};
  const auto [reg, frames] = cmd(222);
  // One frame moves the stored invitation into the event block, and one frame goes to each of the
  // two steps.
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(FUN_00172990()[0], 14);
  EXPECT_EQ(seen().resumes, (std::vector<int32_t>{0, 0}));
}

TEST_F(ComuCommands, TodaysDatedEventSwitchesToField2AndWaits) {
  EXPECT_EQ(cmd(181).second, 1);  // none today
  EXPECT_TRUE(seen().field2.empty());
  seen().dated = {5, 6, 7};
  datSetActiveSocialLink(3);
  ScrProcessRecord* r = script(181, {}, kHandle);
  // A pending Field2 sequence is enough to keep the command waiting; it ends only when none is
  // pending any more, shown by -1.
  seen().nextSeq = 3;
  EXPECT_EQ(scrForceTraceCode(r), 1);
  // 255 stands for no active link: a dated event belongs to none, so the 3 set above must not
  // survive the switch.
  EXPECT_EQ(datGetActiveSocialLink(), 255);
  EXPECT_EQ(seen().field2, (std::vector<std::vector<int32_t>>{{0, 0, 0, 5, 6, 7, 0}}));
  EXPECT_EQ(scrForceTraceCode(r), 1);
  seen().nextSeq = -1;
  EXPECT_EQ(scrForceTraceCode(r), 2);
}

// Fills a 32-byte row: up to four 16-bit ids from byte 4, four counts from 12, three 32-bit values
// from 16 and the pitch at 28. Longer lists would run into the next field. Whatever is not given
// stays zero, as plant_tables cleared the rows.
void day_event(int n, std::vector<int16_t> ids, std::vector<uint8_t> counts, std::vector<int32_t> values, uint16_t pitch) {
  uint8_t* row = day_event_row(n);
  for (size_t i = 0; i < ids.size(); ++i) std::memcpy(row + 4 + 2 * i, &ids[i], 2);
  for (size_t i = 0; i < counts.size(); ++i) row[12 + i] = counts[i];
  for (size_t k = 0; k < values.size(); ++k) std::memcpy(row + 16 + 4 * k, &values[k], 4);
  std::memcpy(row + 28, &pitch, 2);
}

TEST_F(ComuCommands, TodaysDayEventFillsTheVariablesAndTakesAnOption) {
  EXPECT_EQ(result(223), 0);
  EXPECT_EQ(log(), (std::vector<std::string>{"find row 7/21"}));
  day_event(6, {4001, 120, 4002, 0}, {1, 2, 3, 4}, {100, 200, 300}, 2);
  seen().dayRow = 6;
  log().clear();
  EXPECT_EQ(result(223), 1);
  const std::string pitch = comuDataGetDayEventPitch(2);
  // The four ids go to slots 0 to 3, each with a 2 in slots 13 to 16, even for id 0. The three
  // values go to slots 5 to 7 and the first three counts to 9 to 11; the fourth count is not
  // shown.
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "find row 7/21", "value 7 0 4001", "value 7 13 2", "value 7 1 120", "value 7 14 2",
                       "value 7 2 4002", "value 7 15 2", "value 7 3 0", "value 7 16 2", "text 7 4 " + pitch,
                       "number 7 5 100 0", "number 7 6 200 0", "number 7 7 300 0", "number 7 9 1 0",
                       "number 7 10 2 0", "number 7 11 3 0"}));
  EXPECT_EQ(qz_guest_read32(kScrComuDayEventIndex), 6u);
  EXPECT_EQ(qz_guest_read32(kScrComuDayEventRow), kDayEventRows + 32 * 6);

  EXPECT_EQ(result(224, {1}), 200);
  EXPECT_EQ(result(224, {3}), 0);  // mend: only values 0..2
  datSetMoney(1000);
  // Option 3 has no value, so neither the money nor the choice may change. Option 2 then costs
  // 300, 1000 - 300 = 700, and is stored as the choice for row 6, which command 223 had found.
  result(225, {3});
  EXPECT_EQ(datGetMoney(), 1000u);
  result(225, {2});
  EXPECT_EQ(datGetMoney(), 700u);
  EXPECT_EQ(datGetActiveSocialLinkPtr()[dat_comu::kChoice + 6], 2);
}

TEST_F(ComuCommands, TheDueDayEventListsItsItemsAndIsHandedOver) {
  day_event(9, {4010, 4011, 4012, 4013}, {3, 4, 5, 6}, {}, 0);
  day_event_row(9)[2] = 4;
  day_event_row(9)[3] = 5;
  EXPECT_EQ(result(331), 0);
  datSetMoney(500);
  FUN_00172e50(9, 0, 0);
  EXPECT_EQ(result(331), 1);
  EXPECT_EQ(qz_guest_read32(kScrComuDueIndex), 9u);
  // Each item takes three lines: its id and count in a pair of slots from 0 on, and a 2 in slot 13
  // plus its position. Two items thus use slots 0 to 3, 13 and 14.
  EXPECT_EQ(result(332), 2);
  EXPECT_EQ(log(), (std::vector<std::string>{"value 7 0 4010", "number 7 1 3 0", "value 7 13 2", "value 7 2 4011",
                                             "number 7 3 4 0", "value 7 14 2"}));
  // Mend: an option above 2 lists the row's four items and reads nothing past them.
  datGetActiveSocialLinkPtr()[dat_comu::kChoice + 9] = 5;
  log().clear();
  EXPECT_EQ(result(332), 4);
  EXPECT_EQ(log().size(), 12u);
  EXPECT_EQ(log().back(), "value 7 16 2");

  datGetActiveSocialLinkPtr()[dat_comu::kChoice + 9] = 1;
  // Option 1 hands over the first three items. Ids 4010 and 4012 are counted at 10 and 12, the id
  // less 4000, with the row's counts 3 and 5; 4013 is left out, so place 13 stays 0.
  result(333);
  EXPECT_EQ(datGameData().pendingCounts[10], 3);
  EXPECT_EQ(datGameData().pendingCounts[12], 5);
  EXPECT_EQ(datGameData().pendingCounts[13], 0);
  EXPECT_EQ(result(331), 0);  // delivered
  // The table has 64 rows, so 64 is the first index past its end.
  qz_guest_write32(kScrComuDueIndex, 64);
  EXPECT_EQ(result(332), 0);  // mend: no row 64
}

TEST_F(ComuCommands, WaitingCommandsKeepTheirTaskUntilItEnds) {
  struct Case {
    int id;
    std::vector<int32_t> params;
    // The guest word in which the command keeps its task's address between frames; 0 means that no
    // task is running.
    GuestAddress word;
    std::string started;
  };
  const Case cases[] = {{294, {3, 4}, kScrComuCardEffectTask, "card 0 3 4 1024"},
                        {297, {}, kScrComuRevMailTask, "rev mail 0 3072"},
                        {298, {}, kScrComuHanDenwaTask, "han denwa 0 3072"}};
  auto* task = qz_guest_ptr<KwlnTask>(0x1C0A000);
  for (const Case& c : cases) {
    log().clear();
    seen().nextTask = task;
    seen().alive = {task};
    ScrProcessRecord* r = script(c.id, c.params, kHandle);
    EXPECT_EQ(scrForceTraceCode(r), 1);
    EXPECT_EQ(log(), (std::vector<std::string>{c.started}));
    EXPECT_EQ(qz_guest_read32(c.word), 0x1C0A000u);
    // Two more frames with the task alive must neither end the command nor start a second task.
    // Only when the task is gone does it clear the word and let the script go on.
    EXPECT_EQ(scrForceTraceCode(r), 1);
    EXPECT_EQ(scrForceTraceCode(r), 1);
    seen().alive.clear();
    EXPECT_EQ(scrForceTraceCode(r), 2);
    EXPECT_EQ(qz_guest_read32(c.word), 0u);
    EXPECT_EQ(log().size(), 1u) << c.id;  // started once
  }
}

TEST_F(ComuCommands, TheSemblanEntryListIsWalkedWithItsSkills) {
  const GuestAddress list = 0x1C0B000;
  const int16_t ids[2] = {61, 300};
  std::memcpy(qz_g2h(list), ids, sizeof ids);
  seen().list = list;
  seen().listCount = 2;
  // The command reaches the placeholder text through a guest word that holds its address, so both
  // the word and the text have to be planted.
  qz_guest_write32(kComuPlaceholderTextWord, 0x1C0C000);
  std::strcpy(static_cast<char*>(qz_g2h(0x1C0C000)), "--");
  *qz_guest_ptr<uint8_t>(kSemblanRows + 14 * 61 + 3) = 23;
  EXPECT_EQ(result(424, {5}), 2);
  seen().skills = {10, 11};
  log().clear();
  result(425);
  // Slots 2 to 4 are first filled with the placeholder and then overwritten by the skills found.
  // With two skills slot 4 keeps "--", and no text from an earlier entry can remain.
  EXPECT_EQ(log(), (std::vector<std::string>{"number 7 0 23 0", "text 7 1 Lumeth", "text 7 2 --", "text 7 3 --",
                                             "text 7 4 --", "skills 61", "text 7 2 Blaze", "text 7 3 Frost"}));
  EXPECT_EQ(qz_guest_read32(kScrComuListCursor), 1u);
  // Id 300 has no row in the Semblan table (mend): its level reads 0.
  log().clear();
  seen().skills = {};
  result(425);
  EXPECT_EQ(log().front(), "number 7 0 0 0");
  // Past the end of the list: nothing.
  log().clear();
  result(425);
  EXPECT_TRUE(log().empty());
  // The cursor stops at the list's length, so further calls keep finding nothing.
  EXPECT_EQ(qz_guest_read32(kScrComuListCursor), 2u);
}

TEST_F(ComuCommands, InvitationsForTodayAreCounted) {
  EXPECT_EQ(result(370), 0);
  seen().inviting = 3;
  // Three inviting links still answer 1: the script learns that there are invitations, not how
  // many.
  EXPECT_EQ(result(370), 1);
}

// ---- Event-runtime helpers ----

std::vector<uint8_t> node(uint8_t condition, uint8_t bank, int16_t number, int16_t expected, int32_t kind = 3) {
  // The 0xEE filling makes bytes the helper does not set recognisable, so the last check can tell
  // cleared bytes from untouched ones. The kind sits at byte 56, far from the condition fields at
  // 8 to 14.
  std::vector<uint8_t> n(64, 0xEE);
  std::memcpy(n.data() + 8, &number, 2);
  std::memcpy(n.data() + 10, &expected, 2);
  n[12] = condition;
  n[14] = bank;
  std::memcpy(n.data() + 56, &kind, 4);
  return n;
}

TEST_F(ComuCommands, EventNodeConditions) {
  // Condition 2 compares a flag. Bank 1 starts at 1024, so number 5 is flag 1029; expecting 0
  // passes while it is clear. Any nonzero expectation, such as the 3 below, is met by a set flag.
  auto n = node(2, 1, 5, 0);
  EXPECT_EQ(FUN_00360ed0(n.data()), 1);
  datSetFlag(1029, 1);
  EXPECT_EQ(FUN_00360ed0(n.data()), 0);
  n = node(2, 1, 5, 3);
  EXPECT_EQ(FUN_00360ed0(n.data()), 1);
  // Bank 2 starts at 4096, so number 7 is flag 4103.
  n = node(2, 2, 7, 1);
  EXPECT_EQ(FUN_00360ed0(n.data()), 0);
  datSetFlag(4103, 1);
  EXPECT_EQ(FUN_00360ed0(n.data()), 1);
  n = node(2, 3, 5, 0);
  EXPECT_EQ(FUN_00360ed0(n.data()), 0);
  n = node(1, 0, 12, 3);
  EXPECT_EQ(FUN_00360ed0(n.data()), 1);
  n = node(1, 0, 12, 2);
  EXPECT_EQ(FUN_00360ed0(n.data()), 0);
  n = node(0, 9, 5, 1);
  EXPECT_EQ(FUN_00360ed0(n.data()), 1);
  // The same fields failed above with kind 3; a kind without a condition passes before the bank is
  // looked at.
  n = node(2, 3, 5, 0, 50);  // no condition column
  EXPECT_EQ(FUN_00360ed0(n.data()), 1);

  n = node(7, 0, 5, 1, 22);
  testing::internal::CaptureStdout();
  EXPECT_EQ(FUN_00360ed0(n.data()), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("ASSERT!! Comp flag Invalid Value!! objtype =22"),
            std::string::npos);
  // An unknown condition is reported, passes, and has bytes 8 to 15 of its node cleared. That
  // turns it into condition 0, which passes without a report; byte 16 must stay as it was.
  for (int i = 8; i < 16; ++i) EXPECT_EQ(n[i], 0) << i;
  EXPECT_EQ(n[16], 0xEE);
}

TEST_F(ComuCommands, TheJumpFrameAndTheViewerReset) {
  std::vector<uint8_t> work(64, 0);
  evtWorkSetJumpFrame(work.data(), 321);
  int32_t frame, on;
  std::memcpy(&frame, work.data() + 40, 4);
  std::memcpy(&on, work.data() + 36, 4);
  EXPECT_EQ(frame, 321);
  EXPECT_EQ(on, 1);

  // Eight extra bytes follow the 2448-byte record as a guard, and the filling shows which bytes
  // the reset leaves alone.
  std::vector<uint8_t> viewer(2448 + 8, 0xCD);
  FUN_00361070(viewer.data());
  EXPECT_EQ(log(), (std::vector<std::string>{"clear slots"}));
  auto word = [&](size_t at) {
    int32_t v;
    std::memcpy(&v, viewer.data() + at, 4);
    return v;
  };
  // The first word survives the reset, as do bytes 2344 to 2435 checked below; a plain clearing of
  // the whole record would lose both.
  EXPECT_EQ(word(0), static_cast<int32_t>(0xCDCDCDCD));
  EXPECT_EQ(viewer[4], 1);
  EXPECT_EQ(word(12), 540);
  EXPECT_EQ(word(20), 539);
  EXPECT_EQ(word(140), 1);
  for (size_t i = 2344; i < 2436; ++i) ASSERT_EQ(viewer[i], 0xCD) << i;
  for (size_t i : {5u, 8u, 100u, 2343u, 2436u, 2447u}) EXPECT_EQ(viewer[i], 0) << i;
  EXPECT_EQ(viewer[2448], 0xCD);  // nothing past the record
}

}  // namespace
