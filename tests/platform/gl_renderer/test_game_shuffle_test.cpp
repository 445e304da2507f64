// The card game's road on the synthetic disc, played by the program: the play-through's road to the
// town field after school, then the hit area that ends the free time, the evening's scheduled
// event (the social-link script's battle), the battle won, the card game's round (its lay-out, the
// shuffle, the pick of the shining card by the pad, the last selection's offer with result panel B
// and the ground's burst B, its choice list, the answer's spin and the picked card's message), the
// card game's end and the battle's, and the calendar going on to the late night in the dormitory's
// field.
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
    // Once the script has run, right moves the cursor four times to the last card, the round's
    // shining one, and cross picks it: the last-chance roll offers the last selection (the game
    // draws from its random generator every frame, and on the testing run's virtual clock the draws
    // are the same on every run; the wait of 3 frames puts the pick on a frame whose draw modulo 100
    // is below 10: a change to the draws before it needs the wait found again, QZPC_LOG_RNG=1 logs
    // each draw). The card is turned up without its message, result panel B and the ground's burst
    // B come in (the shot in the panel's steady frames), and the offer's question is asked.
    {"card_offer", "sleep 100\n"
                   "press right\nsleep 8\npress right\nsleep 8\npress right\nsleep 8\npress right\nsleep 8\n"
                   "sleep 3\n"
                   "press cross\n"
                   "wait log=request!! timeout=60\n"
                   "sleep 12\n"},
    // The burst once its 30 frames are over and all three band pairs sweep the edges.
    {"card_burst", "sleep 40\n"},
    // Cross ends the question's page and its choice list (the disc's record 8) opens for the
    // player, the cursor on its second choice (the card game sets no default).
    {"card_choice", "spam cross every=20 until choice_ready timeout=600\n"
                    "assert choice_cursor=1\n"
                    "sleep 10\n"},
    // Up moves the cursor to the first choice and cross answers with it: the cards spin again and
    // the one the spin leaves under the cursor is turned up with its message.
    {"card_message", "press up\n"
                     "wait choice_cursor=0 timeout=60\n"
                     "spam cross every=20 until log=SFL_MODE_LAST_SEL timeout=600\n"
                     "wait msg_ready timeout=300\n"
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

// The flip of the input script's step `step` (its "ok" line) that comes just before the step
// `next`; -1 when the run's log lacks them.
int flip_before(const RunResult& r, const std::string& step, const std::string& next) {
  const size_t at = r.err.find(": " + next + "\n");
  if (at == std::string::npos) return -1;
  const size_t line = r.err.rfind("[input_script] line ", at);
  if (line == std::string::npos) return -1;
  const size_t prev = line == 0 ? std::string::npos : r.err.rfind("[input_script] line ", line - 1);
  if (prev == std::string::npos) return -1;
  const size_t flip = r.err.find(" ok flip=", prev), name = r.err.find(": ", prev);
  if (flip > line || name > line || r.err.compare(name + 2, step.size() + 1, step + "\n") != 0) return -1;
  return std::atoi(r.err.c_str() + flip + 9);
}

// The frame number of the shot `name`'s capture; -1 when the log lacks it.
int shot_frame(const RunResult& r, const std::string& name) {
  const size_t at = r.err.find("/shot_" + name + ".png\n");
  if (at == std::string::npos) return -1;
  const size_t line = r.err.rfind("qzgl: captured frame ", at);
  return line == std::string::npos ? -1 : std::atoi(r.err.c_str() + line + 21);
}

// Burst B as the card table ground draws it `updates` ground updates after its start (its start's
// own update counted): the band counter and which band pairs show.
struct BurstModel {
  int updates;
  int counter() const { return (120 + updates) % 240; }
  bool pair_shows(int pair) const { return pair == 0 || (pair == 1 ? updates >= 1 : 120 + updates > 160); }
  // The left edge of band `pair` (0..2) on the top (true) or bottom edge.
  float band_x(int pair, bool top) const {
    const int phase = (counter() + (pair == 1 ? 160 : pair == 2 ? 80 : 0)) % 240;
    const float share = float(phase) / 240.0f;
    return top ? (1.0f - share) * 1659.0f - 503.0f : share * 1659.0f - 503.0f;
  }
};
constexpr float kStreakHalfWidth = 76.5f / 2, kBandWidth = 503, kBandHeight = 44, kGlowTop = 206;
constexpr float kStreakAlpha = 89.0f / 255, kGlowAlpha = 102.0f / 255;
float streak_column_x(int j) { return (float(j) + 0.5f) * 640.0f / 7.0f; }

// `under` with a layer of colour `c` blended over it at `alpha`.
Rgb blend(Rgb under, Rgb c, float alpha) {
  auto one = [alpha](int d, int s) { return uint8_t(std::lround(d + (s - d) * alpha)); };
  return {one(under.r, c.r), one(under.g, c.g), one(under.b, c.b)};
}
// Whether the bands' additive picture (green and blue full) lies on a pixel.
bool banded(Rgb c) { return c.g >= 250 && c.b >= 250; }

// The burst's frame checked against its model: the bands' rectangles on both edges (an added band
// turns green and blue full whatever lies under it), the seven streak columns (each pixel in a
// column is the ground beside it with one or two streaks blended over it) and the glow's top edge.
// The pixels the cards or the message window cover are left out. The model's picture (bands cyan,
// streak columns red, the glow blue beside them, the rest black) is written beside the frame.
void expect_burst(const Picture& p, const BurstModel& m, const std::string& reference_png) {
  // From its 30th update on the burst's layers are at their full alpha; from its 41st all three
  // band pairs show.
  ASSERT_TRUE(m.updates >= 41 && m.updates < 120) << m.updates;
  std::vector<uint8_t> ref(size_t(640) * 448 * 4, 0);
  auto put = [&ref](int x, int y, Rgb c) {
    uint8_t* q = &ref[(size_t(y) * 640 + size_t(x)) * 4];
    q[0] = c.r, q[1] = c.g, q[2] = c.b, q[3] = 255;
  };
  // Bands: 0 outside, 1 inside, -1 within a pixel of an edge.
  auto band_at = [&m](int x, bool top) {
    int v = 0;
    for (int pair = 0; pair < 3; ++pair) {
      if (!m.pair_shows(pair)) continue;
      const float x0 = m.band_x(pair, top), cx = float(x) + 0.5f;
      if (cx > x0 + 1 && cx < x0 + kBandWidth - 1) return 1;
      if (cx > x0 - 1 && cx < x0 + kBandWidth + 1) v = -1;
    }
    return v;
  };
  int band_pixels = 0, band_wrong = 0, banded_pixels = 0;
  for (int y = 0; y < 448; ++y) {
    const bool top = y < 224;
    const bool row_in = top ? y >= 1 && y < kBandHeight - 1 : y >= 448 - kBandHeight + 1 && y < 447;
    for (int x = 0; x < 640; ++x) {
      const int want = row_in ? band_at(x, top) : 0;
      if (want == 1) put(x, y, kShuffleBandBColour);
      if (!row_in || want < 0 || (y >= kMesWindowTop && y < kMesWindowBottom + 1)) continue;
      ++band_pixels;
      banded_pixels += want;
      band_wrong += banded(p.at(x, y)) != (want == 1);
    }
  }
  EXPECT_GT(banded_pixels, 640 * 20);
  EXPECT_EQ(band_wrong, 0) << "of " << band_pixels << " band-row pixels";

  // Streaks, in the rows between the top band and the cards (the picked card's columns left out).
  int samples = 0, matching = 0;
  for (int y = int(kBandHeight) + 2; y < 110; ++y)
    for (int j = 0; j < 7; ++j) {
      const float xc = streak_column_x(j);
      const int gap = int(std::lround(j < 6 ? xc + 320.0f / 7 : xc - 320.0f / 7));
      for (float dx : {-30.0f, 0.0f, 30.0f}) {
        const int x = int(std::lround(xc + dx));
        if ((x >= 200 && x < 440) || (gap >= 200 && gap < 440)) continue;
        const Rgb under = p.at(gap, y), one = blend(under, kShuffleStreakColour, kStreakAlpha),
                  two = blend(one, kShuffleStreakColour, kStreakAlpha);
        ++samples;
        matching += within(p.at(x, y), one, 4) || within(p.at(x, y), two, 4);
      }
    }
  for (int y = 0; y < 448; ++y)
    for (int j = 0; j < 7; ++j)
      for (int x = int(streak_column_x(j) - kStreakHalfWidth + 1); x < int(streak_column_x(j) + kStreakHalfWidth); ++x)
        if (ref[(size_t(y) * 640 + size_t(x)) * 4 + 3] == 0) put(x, y, kShuffleStreakColour);
  EXPECT_GT(samples, 500);
  EXPECT_EQ(matching, samples) << "streak samples";

  // The glow's top edge, beside the cards: the rows below it are the rows above it with the
  // glow blended over them.
  int edge_samples = 0, edge_matching = 0;
  for (int x = 0; x < 640; ++x) {
    if (x >= 40 && x < 500) continue;
    const Rgb above = p.at(x, int(kGlowTop) - 2), below = p.at(x, int(kGlowTop) + 1);
    ++edge_samples;
    edge_matching += within(below, blend(above, kShuffleGlowColour, kGlowAlpha), 4);
  }
  for (int y = int(kGlowTop); y < 448; ++y)
    for (int x = 0; x < 640; ++x)
      if (ref[(size_t(y) * 640 + size_t(x)) * 4 + 3] == 0) put(x, y, kShuffleGlowColour);
  EXPECT_EQ(edge_matching, edge_samples) << "glow edge samples";
  for (size_t i = 3; i < ref.size(); i += 4) ref[i] = 255;
  EXPECT_TRUE(write_rgba_png(reference_png, ref.data(), 640, 448));
}

// Result panel B in its steady frames (timer 15 to 21): its steady caption, effect raster 2's
// caption rectangle (510 by 89 pixels) centred on (320, 182) upright (the disc's executable gives
// the captions no angle), drawn over the cards in raster 2's colour.
void expect_result_panel_b(const Picture& p, int timer) {
  ASSERT_TRUE(timer >= 15 && timer <= 21) << timer;
  const Rgb caption = shuffle_base_colour(22);
  int wrong = 0;
  for (int y = 139; y < 226; ++y)
    for (int x = 66; x < 574; ++x) wrong += !within(p.at(x, y), caption, 2);
  EXPECT_EQ(wrong, 0) << "caption " << text(caption);
  // Beyond its edges the caption is not drawn.
  int beyond = 0;
  for (int y = 150; y < 215; ++y) beyond += within(p.at(62, y), caption, 2) + within(p.at(577, y), caption, 2);
  EXPECT_EQ(beyond, 0);
}

// The Semblan card's texture (the disc's "card/semblan/i_prc001.tmx") at texture coordinates (u, v).
Rgb semblan_texel(float u, float v) {
  const bool block = u >= 0.25f && u < 0.75f && v >= 0.25f && v < 0.75f;
  return block ? kShuffleSemblanBlockColour : kShuffleSemblanColour;
}

// The round's Semblan card (the row's first, upright) checked against a model built from its
// texture and the frame's: on the card's rectangle (found by the outer frame's colour) the frame's
// border shows its own colour; inside it the picture maps the texture over the whole card (its
// quad and its texture coordinates span the same share of the card) and the picture's glow adds
// the texture again, scaled by the glow's strength k - 1, seen through a window that narrows the
// texture around the card's middle by a factor s from 1 to 1.2 (both the glow's phase). k is read
// on the card's middle; a pixel is checked where neither the picture's nor the glow's texel
// changes within 3 pixels for any s. Returns the round's picture with the card's model drawn in
// place of the card, for a person to set beside it.
Picture expect_semblan_card(const Picture& p) {
  Picture model = p;
  const Rgb frame = shuffle_common_colour(1);
  int x0 = 640, x1 = -1, y0 = 448, y1 = -1;
  for (int y = 0; y < 448; ++y)
    for (int x = 0; x < 200; ++x)
      if (within(p.at(x, y), frame, 2))
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  EXPECT_GT(x1 - x0, 60) << "no Semblan card frame";
  EXPECT_GT(y1 - y0, 80) << "no Semblan card frame";
  if (x1 - x0 <= 60 || y1 - y0 <= 80) return model;
  const float w = float(x1 + 1 - x0), h = float(y1 + 1 - y0);
  const Rgb mid = p.at((x0 + x1) / 2, (y0 + y1) / 2);
  const float k = float(mid.g) / float(kShuffleSemblanBlockColour.g);
  EXPECT_TRUE(k >= 1.0f && k <= 2.0f) << k << " " << text(mid);
  const float wu0 = float(kShuffleFrameBorderX) / kShuffleCardWidth;
  const float wv0 = float(kShuffleFrameBorderY) / kShuffleCardHeight;
  const float du = 3 / w, dv = 3 / h;
  auto glow = [](float f, float s) { return 0.5f + (f - 0.5f) / s; };
  // The one texel colour around (u, v) for every s (with the glow's mapping), or false.
  auto steady = [&](float u, float v, bool glowing, Rgb* out) {
    bool first = true;
    for (float s : {1.0f, 1.05f, 1.1f, 1.15f, 1.2f}) {
      for (float eu : {-du, 0.0f, du})
        for (float ev : {-dv, 0.0f, dv}) {
          const Rgb t = glowing ? semblan_texel(glow(u + eu, s), glow(v + ev, s)) : semblan_texel(u + eu, v + ev);
          if (first) *out = t, first = false;
          else if (!within(t, *out, 0)) return false;
        }
      if (!glowing) break;
    }
    return true;
  };
  int frame_pixels = 0, frame_wrong = 0, picture_pixels = 0, picture_wrong = 0;
  for (int y = y0 + 1; y < y1; ++y)
    for (int x = x0 + 1; x < x1; ++x) {
      const float u = (float(x) + 0.5f - float(x0)) / w, v = (float(y) + 0.5f - float(y0)) / h;
      const bool in_window = u > wu0 && u < 1 - wu0 && v > wv0 && v < 1 - wv0;
      auto lift = [k](uint8_t a, uint8_t b) { return uint8_t(std::min(255L, std::lround(a + (k - 1) * b))); };
      const Rgb t = semblan_texel(u, v), g = semblan_texel(glow(u, 1.1f), glow(v, 1.1f));
      const Rgb m = in_window ? Rgb{lift(t.r, g.r), lift(t.g, g.g), lift(t.b, g.b)} : frame;
      uint8_t* q = &model.rgba[(size_t(y) * 640 + size_t(x)) * 4];
      q[0] = m.r, q[1] = m.g, q[2] = m.b;
      const bool near_edge = std::abs(u - wu0) < du || std::abs(u - (1 - wu0)) < du || std::abs(v - wv0) < dv ||
                             std::abs(v - (1 - wv0)) < dv;
      if (near_edge) continue;
      if (!in_window) {
        ++frame_pixels;
        frame_wrong += !within(p.at(x, y), frame, 2);
        continue;
      }
      Rgb pt, gt;
      if (!steady(u, v, false, &pt) || !steady(u, v, true, &gt)) continue;
      ++picture_pixels;
      picture_wrong += !within(p.at(x, y), {lift(pt.r, gt.r), lift(pt.g, gt.g), lift(pt.b, gt.b)}, 3);
    }
  EXPECT_GT(frame_pixels, 1000);
  EXPECT_EQ(frame_wrong, 0) << "of " << frame_pixels << " frame pixels";
  EXPECT_GT(picture_pixels, 1500);
  EXPECT_EQ(picture_wrong, 0) << "of " << picture_pixels << " picture pixels, k " << k;
  return model;
}

void expect_the_shuffle_stages(const RunResult& r, const RoadFrames& road, std::vector<Picture>* models) {
  // The evening's event, the card game's round and the return to the calendar, as the program
  // printed them.
  EXPECT_TRUE(printed(r, "!!!!!!!yoru seq\n## EXEC EVENT = 2 ##\n")) << "!!!!!!!yoru seq\n## EXEC EVENT = 2 ##\n";
  EXPECT_TRUE(printed(r, "procedure start <evening_battle>")) << "procedure start <evening_battle>";
  EXPECT_TRUE(printed(r, "sfl_root: start create shuffle command\n")) << "sfl_root: start create shuffle command\n";
  EXPECT_TRUE(printed(r, "evening_battleend <evening_battle>")) << "evening_battleend <evening_battle>";
  EXPECT_TRUE(printed(r, "!!!!!!!!sinya seq")) << "!!!!!!!!sinya seq";
  EXPECT_TRUE(printed(r, "+------------- SFL_MODE_LAST_SEL -------------+\n"))
      << "no last selection: the pick's last-chance roll was not below 10; if the random draws before "
         "the pick changed, find card_offer's wait again (QZPC_LOG_RNG=1 logs each draw)";
  // The card rank row's first round: the Semblan draw (the hero's own Semblan, the only one the
  // disc's card game deals) and suit cards for the rest (the set-up prints each card's kind).
  const size_t num = r.out.find("card num ");
  ASSERT_NE(num, std::string::npos);
  const int cards = std::atoi(r.out.c_str() + num + 9);
  int sarcana = 0, semblan = 0;
  for (size_t at = r.out.find("card type ", num); at != std::string::npos; at = r.out.find("card type ", at + 1)) {
    if (r.out.compare(at, 17, "card type sarcana") == 0) ++sarcana;
    else if (r.out.compare(at, 17, "card type semblan") == 0) ++semblan;
    else ADD_FAILURE() << r.out.substr(at, 20);
  }
  EXPECT_EQ(semblan, 1);
  EXPECT_EQ(sarcana, cards - 1);
  ASSERT_TRUE(cards >= 3 && cards <= 5) << cards;

  // The round laid out: a suit card face for every suit card but the shining one, whose face lies
  // under its shine.
  std::vector<int> suits;
  if (const Picture* p = road.shot("card_round")) {
    suits = card_faces(*p, 1500);
    EXPECT_EQ(int(suits.size()), cards - 2);
    Picture model = expect_semblan_card(*p);
    write_rgba_png("test_game_shuffle_card_round_semblan_reference.png", model.rgba.data(), model.width, model.height);
    models->push_back(std::move(model));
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
  // The pick of the shining card and the last selection's offer: result panel B over the cards
  // and the offer's question in the message window; then burst B once its first 30 frames are
  // over. The burst starts on the update after the pick's (the press's), a shot shows the updates
  // before its frame.
  const int press = flip_before(r, "press cross", "wait log=request!! timeout=60");
  ASSERT_GT(press, 0);
  if (const Picture* p = road.shot("card_offer")) {
    expect_result_panel_b(*p, shot_frame(r, "card_offer") - 1 - press);
    const auto rows = text_rows(*p, kMesWindowLeft, kMesWindowTop, kMesWindowRight, kMesWindowBottom, kTextPitch);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].second, shuffle_message(5));
  }
  if (const Picture* p = road.shot("card_burst"))
    expect_burst(*p, {shot_frame(r, "card_burst") - 1 - press}, "test_game_shuffle_card_burst_reference.png");
  // The answer spins the cards again: the one the spin leaves under the cursor, a suit card, is
  // shown with its message.
  // The offer's choice list, open for the player: its two choices above the message window.
  if (const Picture* p = road.shot("card_choice")) {
    std::vector<std::string> texts;
    for (const auto& row : text_rows(*p, 0, 200, 640, kMesWindowTop, kTextPitch)) texts.push_back(row.second);
    EXPECT_EQ(texts, (std::vector<std::string>{shuffle_choice(0), shuffle_choice(1)}));
  }
  if (const Picture* p = road.shot("card_message")) {
    const auto rows = text_rows(*p, kMesWindowLeft, kMesWindowTop, kMesWindowRight, kMesWindowBottom, kTextPitch);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].second, shuffle_message(0));
  }
  // Cross after it starts the reward, which applies the picked card: a Coin card (the suit this
  // round's set-up deals its suit cards). A Coin card's grant and its message come from the coin
  // reward rows, data of the console's executable that the disc cannot give and whose place is not
  // known: the program takes no rows, the card grants nothing (work code 0) and no reward message
  // follows, so the road has no stage for one.
  const size_t mode = r.out.find("+------------- SFL_MODE_LAST_SEL -------------+\n");
  const size_t reward = r.out.find("coin\nrank ", mode);
  ASSERT_NE(reward, std::string::npos) << "the reward applied no Coin card after the last selection";
  const size_t work = r.out.find('\n', reward + 10);
  EXPECT_EQ(r.out.compare(work, 8, "\nwork:0\n"), 0) << r.out.substr(reward, 40);
  EXPECT_THAT(r.err, HasSubstr("jqpc: the card game's coin reward rows (sflDataCoinRewardRows): its place in the "
                               "executable's data is not known; using no rows, a coin card grants nothing\n"));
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
  std::vector<Picture> models;
  expect_the_shuffle_stages(r, road, &models);
  // The round's Semblan card's model follows the stages' frames.
  for (Picture& m : models) road.pictures.push_back(std::move(m));
  write_contact_sheet("test_game_shuffle_contact_sheet.png", road.pictures);
}
