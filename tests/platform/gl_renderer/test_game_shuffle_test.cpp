// The card game's road on the synthetic disc, played by the program: the play-through's road to the
// town field after school, then the hit area that ends the free time, the evening's scheduled
// event (the social-link script's battle), the battle won, the card game's round (its lay-out, the
// shuffle, the pick by the pad, the picked card's message), the card game's end and the battle's,
// and the calendar going on to the late night in the dormitory's field.
#include "test_game_run.h"

#include "test_game_disc_shuffle.h"

namespace {

using namespace test_game_run;

// The road's stages after the play-through's "field".
constexpr Stage kShuffleStages[] = {
    // Down and to the left on the pad, the hero walks into the hit area near the camera's left;
    // its procedure skips the rest of the free time, and the calendar goes on to the evening, whose
    // scheduled event (the social-link script's procedure) calls the battle of the card game's
    // encounter.
    {"to_evening", "hold down 60\n"
                   "hold left 90\n"
                   "wait log=EXEC timeout=1200\n"
                   "assert date=4/7\n"
                   "assert time=6\n"
                   "wait task=battle timeout=1200\n"
                   "wait battle=command timeout=1200\n"
                   "wait notask=battle_encount_fade timeout=300\n"
                   "assert efoe1\n"
                   "sleep 16\n"},
    // Three attacks take the enemy's 30 HP; the win by the hero's own action gives the card game.
    {"card_victory", "press cross\nwait battle=target timeout=300\npress cross\nwait efhp1<30 timeout=600\n"
                     "wait battle=command timeout=900\n"
                     "press cross\nwait battle=target timeout=300\npress cross\nwait efhp1<20 timeout=600\n"
                     "wait battle=command timeout=900\n"
                     "press cross\nwait battle=target timeout=300\npress cross\nwait !efoe1 timeout=600\n"
                     "sleep 30\n"},
    // The result screen hands over to the card game: its ground comes in, the round's cards are
    // dealt face up (the round set-up's "card num" line) and laid out, and the card game waits for
    // the player.
    {"card_round", "wait log=sfl_eff timeout=900\n"
                   "wait result=3 timeout=900\n"
                   "sleep 90\n"},
    // Cross starts the round: the shuffle script is built, the cards turn face down and the script
    // moves them.
    {"card_shuffle", "press cross\n"
                     "wait log=sfl_root: timeout=300\n"
                     "sleep 40\n"},
    // Once the script has run (a press before its end skips the rest of it), cross picks the card
    // under the cursor: it is turned up and its message is shown.
    {"card_message", "sleep 100\n"
                     "spam cross every=30 until log=request!! timeout=400\n"
                     "wait msg_ready timeout=300\n"
                     "sleep 10\n"},
    // Cross closes the message: the reward grants the card and says what it gave.
    {"card_reward", "press cross\n"
                    "sleep 30\n"
                    "wait msg_ready timeout=600\n"
                    "sleep 10\n"},
    // Cross closes it: the card game ends and the result screen ends the battle; the evening's
    // script goes on past its wait and ends.
    {"card_end", "spam cross every=20 until nobattle timeout=1200\n"},
    // The calendar goes on to the late night after the evening's event: its slot process takes
    // the hero to the dormitory's field, where the pad is his.
    {"night", "wait log=!!!!!!!!sinya timeout=600\n"
              "wait field=f7_1 timeout=1800\n"
              "wait control timeout=1800\n"
              "assert date=4/7\n"
              "assert time=7\n"
              "assert task=CalenderDraw\n"
              "assert nobattle\n"
              "sleep 30\n"},
};

// The suit whose card face pixel q is: the suit's own colour, or lifted evenly by the card game's
// light (up to 80 levels, the same on all three channels, clamped at full); -1 for none.
int face_suit(Rgb q) {
  for (int suit = 0; suit < 4; ++suit) {
    const Rgb c = shuffle_suit_colour(suit);
    // The lift is read on the face colour's darkest channel, the one that cannot have been clamped.
    const int low = std::min({int(c.r), int(c.g), int(c.b)});
    const int d = (low == c.r ? int(q.r) : low == c.g ? int(q.g) : int(q.b)) - low;
    if (d < 0 || d > 80) continue;
    auto lifted = [d](int have, int base) { return std::abs(have - std::min(255, base + d)) <= 3; };
    if (lifted(q.r, c.r) && lifted(q.g, c.g) && lifted(q.b, c.b)) return suit;
  }
  return -1;
}

// The pixels of suit card faces of `suit` (-1: of any suit) inside a rectangle.
int face_pixels(const Picture& p, int suit, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const int s = face_suit(p.at(x, y));
      n += s >= 0 && (suit < 0 || s == suit);
    }
  return n;
}

// The card faces on a picture: the 4-connected areas of one suit's face colour of at least
// `least` pixels, each by its suit.
std::vector<int> card_faces(const Picture& p, int least) {
  std::vector<int> label(size_t(640) * 448, -2);
  std::vector<int> faces;
  for (int y = 0; y < 448; ++y)
    for (int x = 0; x < 640; ++x) {
      if (label[size_t(y) * 640 + size_t(x)] != -2) continue;
      const int suit = face_suit(p.at(x, y));
      label[size_t(y) * 640 + size_t(x)] = suit;
      if (suit < 0) continue;
      int size = 0;
      std::vector<std::pair<int, int>> todo = {{x, y}};
      while (!todo.empty()) {
        const auto [cx, cy] = todo.back();
        todo.pop_back();
        ++size;
        const int next[4][2] = {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
        for (const auto& n : next) {
          if (n[0] < 0 || n[0] >= 640 || n[1] < 0 || n[1] >= 448) continue;
          int& l = label[size_t(n[1]) * 640 + size_t(n[0])];
          if (l != -2 || face_suit(p.at(n[0], n[1])) != suit) continue;
          l = suit;
          todo.push_back({n[0], n[1]});
        }
      }
      if (size >= least) faces.push_back(suit);
    }
  return faces;
}

// Whether the program printed `line` (the output is long: a failure names the line, not the output).
bool printed(const RunResult& r, const std::string& line) { return r.out.find(line) != std::string::npos; }

void expect_the_shuffle_stages(const RunResult& r, const RoadFrames& road) {
  // The evening's event, the card game's round and the return to the calendar, as the program
  // printed them.
  EXPECT_TRUE(printed(r, "!!!!!!!yoru seq\n## EXEC EVENT = 2 ##\n")) << "!!!!!!!yoru seq\n## EXEC EVENT = 2 ##\n";
  EXPECT_TRUE(printed(r, "procedure start <evening_battle>")) << "procedure start <evening_battle>";
  EXPECT_TRUE(printed(r, "sfl_root: start create shuffle command\n")) << "sfl_root: start create shuffle command\n";
  EXPECT_TRUE(printed(r, "evening_battleend <evening_battle>")) << "evening_battleend <evening_battle>";
  EXPECT_TRUE(printed(r, "!!!!!!!!sinya seq")) << "!!!!!!!!sinya seq";
  EXPECT_FALSE(printed(r, "SFL_MODE_LAST_SEL"));
  // No Semblan draw and no shining card in this card rank row's first round: every card is a
  // suit card (the set-up prints its kind for each).
  const size_t num = r.out.find("card num ");
  ASSERT_NE(num, std::string::npos);
  const int cards = std::atoi(r.out.c_str() + num + 9);
  int sarcana = 0;
  for (size_t at = r.out.find("card type "); at != std::string::npos; at = r.out.find("card type ", at + 1))
    sarcana += r.out.compare(at, 17, "card type sarcana") == 0 ? 1 : -100;
  EXPECT_EQ(sarcana, cards);
  ASSERT_TRUE(cards >= 1 && cards <= 6) << cards;

  // The round laid out: as many suit card faces as the set-up dealt cards.
  std::vector<int> suits;
  if (const Picture* p = road.shot("card_round")) {
    suits = card_faces(*p, 1500);
    EXPECT_EQ(int(suits.size()), cards);
  }
  // The shuffle: the cards face down, their backs (common image 7) showing, no face.
  if (const Picture* p = road.shot("card_shuffle")) {
    const Rgb back = shuffle_common_colour(7);
    int backs = 0;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 640; ++x) {
        const Rgb q = p->at(x, y);
        const int d = int(q.r) - back.r;
        backs += d >= 0 && d <= 80 && std::abs(q.g - (back.g + d)) <= 3 && std::abs(q.b - std::min(255, back.b + d)) <= 3;
      }
    EXPECT_GT(backs, 1500 * cards);
    EXPECT_LT(face_pixels(*p, -1, 0, 0, 640, 448), 40);
  }
  // The pick: the picked card, a dealt suit's, turned up over the middle of the screen above the
  // message window, which shows the suit card's message.
  if (const Picture* p = road.shot("card_message")) {
    int best = -1, most = 0;
    for (int s = 0; s < 4; ++s) {
      const int n = face_pixels(*p, s, 200, 40, 440, kMesWindowTop);
      if (n > most) best = s, most = n;
    }
    EXPECT_GT(most, 4000);
    EXPECT_NE(std::find(suits.begin(), suits.end(), best), suits.end()) << best;
    const auto rows = text_rows(*p, kMesWindowLeft, kMesWindowTop, kMesWindowRight, kMesWindowBottom, kTextPitch);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].second, shuffle_message(0));
  }
  // The reward's message: one of the reward's records.
  if (const Picture* p = road.shot("card_reward")) {
    const auto rows = text_rows(*p, kMesWindowLeft, kMesWindowTop, kMesWindowRight, kMesWindowBottom, kTextPitch);
    ASSERT_FALSE(rows.empty());
    const std::string& t = rows[0].second;
    const int record = t.size() == 10 ? std::atoi(t.c_str() + 7) : -1;
    EXPECT_TRUE(record >= 9 && record <= 44 && t == shuffle_message(record)) << t;
  }
  // Back with the calendar: the dormitory's floor, lit as the town's is, under the hero.
  if (const Picture* p = road.shot("night")) {
    const Rgb floor = {uint8_t(std::min(255, 2 * kNightFloorColour.r)), uint8_t(std::min(255, 2 * kNightFloorColour.g)),
                       uint8_t(std::min(255, 2 * kNightFloorColour.b))};
    int n = 0;
    for (int y = 300; y < 448; ++y)
      for (int x = 0; x < 640; ++x) {
        const Rgb c = p->at(x, y);
        n += std::abs(c.r - floor.r) <= 4 && std::abs(c.g - floor.g) <= 4 && std::abs(c.b - floor.b) <= 4;
      }
    EXPECT_GT(n, 640 * 148 * 9 / 10);
  }
}

}  // namespace

// The card game from its calendar event back to the calendar, in one run: the play-through's road
// to the town field, then kShuffleStages. One contact sheet of every stage's frame.
TEST(TestGameShuffle, TheEveningsEventPlaysABattleAndACardGameRoundAndTheCalendarGoesOnToTheNight) {
  TempDir dir;
  const std::string iso = dir.file("game.iso");
  const RunResult made = make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string script = dir.write("shuffle.txt", script_through("field", kShuffleStages, std::size(kShuffleStages)));
  const RunResult r = run_game(dir, iso, script, "1", {"QZPC_TRAP_CONTINUE"}, 240000);
  expect_clean_run(r, "test_game_shuffle.log");
  RoadFrames road;
  road.png_prefix = "test_game_shuffle_";
  for (const Stage& st : kStages) {
    road.add(dir, st.name, st.name);
    if (std::strcmp(st.name, "field") == 0) break;
  }
  for (const Stage& st : kShuffleStages) road.add(dir, st.name, st.name);
  expect_the_shuffle_stages(r, road);
  write_contact_sheet("test_game_shuffle_contact_sheet.png", road.pictures);
}
