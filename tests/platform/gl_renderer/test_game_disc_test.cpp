// The project's synthetic game disc (make_test_disc) and the program run on it, in its own
// process, through the logos and the title screen to the title menu, whose frame is checked by
// pixels against the places and colours the disc's pictures and the title menu's layout give.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdint>
#include <string>
#include <vector>

#include "png_read.h"
#include "png_write.h"
#include "run_program.h"
#include "temp_dir.h"
#include "test_game_disc.h"

namespace {

using ::testing::HasSubstr;

RunResult make_disc(const std::string& path) { return run_program(MAKE_TEST_DISC_EXE, {path}, {}, {}, {"", 60000}); }

TEST(TestGameDisc, TheBuilderWritesTheSameImageOnEveryRun) {
  TempDir dir;
  const RunResult a = make_disc(dir.file("a.iso")), b = make_disc(dir.file("b.iso"));
  ASSERT_EQ(a.exit_code, 0) << a.err;
  ASSERT_EQ(b.exit_code, 0) << b.err;
  const std::string first = read_file(dir.file("a.iso"));
  EXPECT_GT(first.size(), 0u);
  EXPECT_EQ(first.size() % 2048, 0u);
  EXPECT_TRUE(first == read_file(dir.file("b.iso")));
  EXPECT_THAT(a.out, HasSubstr("make_test_disc: " + dir.file("a.iso") + ": " + std::to_string(first.size()) + " bytes"));
  // Without its one argument it says how it is used.
  const RunResult bare = run_program(MAKE_TEST_DISC_EXE, {});
  EXPECT_EQ(bare.exit_code, 2);
  EXPECT_THAT(bare.err, HasSubstr("usage: make_test_disc OUT.iso"));
}

// The player's way to the main list: the first logo, captured once its 20-frame fade-in is over
// (it shows for 75 frames, and the next presses wait until the capture is taken); start until the story list is up, the main story, then the main list
// with its cursor on its first item; once its items have faded to their states (16 frames) and
// its header in (8), the frame is captured and the run ends.
constexpr const char* kToTitleMenu =
    "wait title=1 stable=40 timeout=3000\n"
    "shot logo_0\n"
    "wait title=1 stable=45 timeout=300\n"
    "spam start every=30 until title=17 timeout=3000\n"
    "wait title=17 title_ready stable=3 timeout=900\n"
    "press cross\n"
    "wait title=9 title_ready title_cursor=0 stable=40 timeout=900\n"
    "shot title_menu\n"
    "exit 0\n";

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  Rgb at(int x, int y) const {
    const uint8_t* p = &rgba[(size_t(y) * width + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
  }
};

bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
std::string text(Rgb c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// The pixels inside a rectangle (its two-pixel edge left out, where filtering and the edge rule
// may differ) that are not `want`.
int differing(const Picture& p, int x, int y, int w, int h, Rgb want, Rgb* first) {
  int n = 0;
  for (int yy = y + 2; yy < y + h - 2; ++yy)
    for (int xx = x + 2; xx < x + w - 2; ++xx)
      if (!same(p.at(xx, yy), want)) {
        if (n++ == 0) *first = p.at(xx, yy);
      }
  return n;
}

// The first logo, then the main list, its cursor on Load: Load shows its selected image, New game, Configuration and
// the story-list item their unselected images, each at its place (base x 20; y 298, 323, 346,
// 371; the frame's size), and the chosen story's header above the list.
TEST(TestGameDisc, TheProgramDrawsTheLogoAndTheTitleMenusItemsWithTheCursorOnTheFirst) {
  TempDir dir;
  const std::string iso = dir.file("game.iso");
  const RunResult made = make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string script = dir.write("to_title_menu.txt", kToTitleMenu);
  const std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", dir.path()},           {"XDG_DATA_HOME", dir.file("data")},
      {"QZPC_ISO", iso},              {"QZPC_SAVE_DIR", dir.file("save")},
      {"QZPC_VIRTUAL_CLOCK", "1"},    {"QZPC_RESOLUTION", "native:1"},
      {"QZPC_INPUT_SCRIPT", script},  {"QZPC_CAPTURE_PNG", dir.file("frame_%u.png")},
      {"QZPC_DIAG", "0"}};
  const RunResult r = run_program(VANTREL_EXE, {}, env, {}, {"", 240000});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The stages, by what the program prints: every step of the script passed in its order (the
  // logo, the story list, the main list with its cursor on Load), both frames were captured and
  // the script ended the run.
  size_t at = 0;
  for (int line = 1; line <= 8; ++line) {
    const size_t next = r.err.find("[input_script] line " + std::to_string(line) + " ok ", at);
    EXPECT_NE(next, std::string::npos) << "line " << line << "\n" << r.err;
    if (next != std::string::npos) at = next;
  }
  for (const char* shot : {"shot_logo_0.png", "shot_title_menu.png"})
    EXPECT_THAT(r.err, ::testing::ContainsRegex(std::string("qzgl: captured frame [0-9]+ \\(640x448\\) to .*") + shot))
        << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] exit 0 at flip=")) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("CRASH"))) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("TIMEOUT"))) << r.err;

  // The first logo fills the screen with texels (0, 0) to (40, 28) of its 64 x 32 picture, 16
  // pixels each: the block (texels 16 to 47 and 8 to 23) from x 256 and y 128 to 384. Half a
  // texel (8 pixels) at the block's edges and at the screen's top and left is filtered.
  Picture logo;
  ASSERT_TRUE(read_rgba_png(dir.file("shot_logo_0.png"), &logo.width, &logo.height, &logo.rgba)) << r.err;
  EXPECT_TRUE(write_rgba_png("test_game_disc_logo_0.png", logo.rgba.data(), logo.width, logo.height));
  ASSERT_EQ(logo.width, 640u);
  ASSERT_EQ(logo.height, 448u);
  Rgb other{};
  EXPECT_EQ(differing(logo, 6, 6, 238, 442, logo_field_colour(0), &other), 0) << text(other);
  EXPECT_EQ(differing(logo, 270, 6, 372, 110, logo_field_colour(0), &other), 0) << text(other);
  EXPECT_EQ(differing(logo, 270, 394, 372, 56, logo_field_colour(0), &other), 0) << text(other);
  EXPECT_EQ(differing(logo, 262, 134, 380, 244, logo_block_colour(0), &other), 0) << text(other);

  Picture p;
  ASSERT_TRUE(read_rgba_png(dir.file("shot_title_menu.png"), &p.width, &p.height, &p.rgba)) << r.err;
  // A person's look at the frame.
  EXPECT_TRUE(write_rgba_png("test_game_disc_title_menu.png", p.rgba.data(), p.width, p.height));
  ASSERT_EQ(p.width, 640u);
  ASSERT_EQ(p.height, 448u);

  struct Item {
    const char* what;
    int frame, y;
  };
  const Item items[] = {{"Load, selected", 0, 298},
                        {"New game, unselected", 7, 323},
                        {"Configuration, unselected", 8, 346},
                        {"Story list, unselected", 27, 371}};
  for (const Item& it : items) {
    SCOPED_TRACE(it.what);
    const TitleFrameSize s = title_frame_size(it.frame);
    Rgb first{};
    EXPECT_EQ(differing(p, 20, it.y, s.w, s.h, title_frame_colour(it.frame), &first), 0)
        << "want " << text(title_frame_colour(it.frame)) << ", first other " << text(first);
  }
  // Right of the list the background shows, in none of the items' colours.
  for (const Item& it : items) {
    const Rgb beside = p.at(20 + title_frame_size(it.frame).w + 20, it.y + 10);
    for (int f : {0, 2, 4, 25, 6, 7, 8, 27}) EXPECT_FALSE(same(beside, title_frame_colour(f))) << text(beside);
  }
  // The main story's header.
  Rgb first{};
  const TitleFrameSize h = title_frame_size(34);
  EXPECT_EQ(differing(p, 323, 115, h.w, h.h, title_frame_colour(34), &first), 0) << "first other " << text(first);
}

}  // namespace
