// The stratum presentation on its road: a village script built with the script assembler runs as
// procedure 0 through the real interpreter and fills the configuration list with commands 364 to
// 368 and 379; the presentation loads (archive members, sprite sets, thirteen images in order),
// lays out the stack over the rippling background and plays the arrival to its end, or opens the
// destination menu, takes a choice from a scripted pad and starts the chosen entry's destination
// procedure, whose floor change (command 120) reaches the sequence administrator. The files,
// sprite sets and textures are stand-ins; the draws are recorded and painted into a contact sheet
// (images as filled rectangles, sprites as small marker squares) checked by pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "fresh_process.h"
#include "Harlow/Field/q_sequence.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/admini.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Main/Battle/Panel/op_title.h"
#include "Main/dat.h"
#include "Pennick/w_misc.h"
#include "Pennick/w_misc_disp.h"
#include "Pennick/w_stparts_stage.h"
#include "Presentation/spr_set.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "png_write.h"
#include "script_builder.h"
#include "script_command.h"
#include "sg/sg.h"
#include "sg/sg_memory.h"
#include "sg/sg_raster.h"
#include "test_picture.h"

namespace field_test {
namespace {

namespace sc = script_command;

struct Spr {
  GuestAddress set;
  int32_t frame;
  float x, y;
  int fade;
  float depth;
  uint16_t scale;
};
struct Quad {
  float x, y;
  int32_t w, h;
  uint32_t rgba;
  GuestAddress texture;
};
struct Seen {
  std::vector<std::string> log;
  std::vector<Spr> sprites;  // one-frame sprites of the last pass
  std::vector<Quad> quads;   // image quads of the last pass
  int meshes = 0;
  std::vector<std::string> images;  // texture requests in order
  std::vector<GuestAddress> textures;
  std::vector<int> taken;          // image indices in the order they were taken
  std::vector<int> members;
  std::vector<int> cues, voices;
  std::vector<int> flags;
  GuestAddress sets[3] = {};
  int32_t boxRect[4] = {};
  float boxX = 0, boxY = 0;
  std::vector<uint8_t> script;
  bool fadeDone = true;
  int slowImage = -1, slowPolls = 0;  // an image that is not done for slowPolls takes
};
Seen& seen() {
  static Seen s;
  return s;
}

// The configuration script: procedure 0 fills the list, procedure k + 1 changes to row k's floor.
std::vector<uint8_t> village_script() {
  ScriptBuilder s;
  auto cmd = [&](int16_t n, std::vector<int16_t> args) {
    for (size_t i = args.size(); i-- > 0;) s.push_short(args[i]);  // parameter 0 on top
    s.comm(n);
  };
  s.proc("fill");
  cmd(364, {4});
  cmd(365, {1, 0, 9});
  cmd(365, {2, 0, 9});
  cmd(365, {3, 0, 9});
  cmd(365, {4, 1, 9});
  cmd(366, {1, 1});
  cmd(366, {1, 5});
  cmd(366, {0, 7});  // adds nothing
  cmd(366, {2, 25});
  cmd(366, {2, 36});
  cmd(366, {3, 72});
  cmd(367, {2, 25});
  cmd(368, {3});
  cmd(379, {0});
  s.end();
  for (int k = 0; k < kStratumCfgEntries; ++k) {
    s.proc("dest" + std::to_string(k));
    cmd(120, {static_cast<int16_t>(sStratumCfgEntryTable[k].floor)});
    s.end();
  }
  return s.build();
}

GuestAddress zeroed_block(uint32_t n) { return qz_h2g(sg_calloc(1, n, 0)); }

HCdvdRequest* request(const char* path, int32_t archive) {
  seen().log.push_back(std::string("request ") + path + " " + std::to_string(archive));
  auto* r = static_cast<HCdvdRequest*>(sg_calloc(1, sizeof(HCdvdRequest), 0));
  std::snprintf(r->name, sizeof r->name, "%s", path);
  if (std::string(path) == kStratumScriptFile) {
    const std::vector<uint8_t>& img = seen().script;
    r->data = zeroed_block(static_cast<uint32_t>(img.size()));
    std::memcpy(qz_g2h(r->data), img.data(), img.size());
    r->size = r->size2 = static_cast<uint32_t>(img.size());
  }
  return r;
}
int32_t destroy_request(HCdvdRequest* r) {
  seen().log.push_back(std::string("drop ") + r->name);
  sg_free(r);
  return 0;
}
void* member(HCdvdRequest*, int32_t index, uint32_t* size) {
  seen().members.push_back(index);
  *size = 64;
  return sg_calloc(1, 64, 0);
}
GuestAddress make_set(GuestAddress) {
  const GuestAddress s = zeroed_block(sizeof(SprSet));
  for (GuestAddress& slot : seen().sets)
    if (!slot) {
      slot = s;
      break;
    }
  return s;
}
GuestAddress texture_request(const char* path, const char* source, int32_t) {
  EXPECT_STREQ(source, kStratumSource);
  seen().images.push_back(path);
  return 0x100 + static_cast<GuestAddress>(seen().images.size());
}
GuestAddress texture_take(GuestAddress handle, int32_t* done) {
  const int i = static_cast<int>(handle - 0x101);
  seen().taken.push_back(i);
  if (i == seen().slowImage && seen().slowPolls > 0) {
    --seen().slowPolls;
    *done = 0;
    return 0;
  }
  *done = 1;
  const GuestAddress raster = zeroed_block(sizeof(SgRaster));
  qz_guest_ptr<SgRaster>(raster)->width = 256;
  qz_guest_ptr<SgRaster>(raster)->height = i == 11 || i == 12 ? 448 : 128;
  if (i >= 11) qz_guest_ptr<SgRaster>(raster)->width = i == 11 ? 640 : 256;
  const GuestAddress t = zeroed_block(16);
  qz_guest_write32(t, raster);
  seen().textures.push_back(t);
  return t;
}

StratumStageCalls stage_calls() {
  StratumStageCalls c = stratum_stage_default_calls();
  c.request = request;
  c.is_loaded = [](HCdvdRequest*) { return 1; };
  c.destroy_request = destroy_request;
  c.archive_member = member;
  c.make_set = make_set;
  c.set_loaded = [](GuestAddress) { return 1; };
  c.field_res_visible = [](int32_t v, int32_t o) {
    seen().log.push_back("field res " + std::to_string(v) + " " + std::to_string(o));
  };
  c.texture_request = texture_request;
  c.texture_take = texture_take;
  c.sprite_once = [](int32_t, GuestAddress set, int32_t frame, float x, float y, uint16_t scale, uint8_t fade, uint8_t r,
                     uint8_t g, uint8_t b, float depth) {
    EXPECT_EQ(r & g & b, 255);
    seen().sprites.push_back({set, frame, x, y, fade, depth, scale});
  };
  c.quad = [](float, uint32_t rgba, float x, float y, int32_t w, int32_t h, GuestAddress t) {
    seen().quads.push_back({x, y, w, h, rgba, t});
  };
  c.draw_mesh = [](OpTitleMesh*) {
    ++seen().meshes;
    return 1;
  };
  c.render_state = [](uint32_t, uint32_t) {};
  c.gs_state = [](int32_t, uint32_t) { return 0; };
  c.widescreen = [] { return 0; };
  c.box_rect = [](KwlnTask* box, float x, float y, const int32_t* r) {
    W_Misc_SetBoxfillRect(box, x, y, r);
    std::memcpy(seen().boxRect, r, 16);
    seen().boxX = x;
    seen().boxY = y;
  };
  c.voice = [](int32_t, int32_t clip, int32_t channel) { seen().voices.push_back(clip * 10 + channel); };
  c.cue = [](int32_t, int32_t, int32_t, int32_t n) { seen().cues.push_back(n); };
  c.texture_destroy = [](GuestAddress) {};
  return c;
}

StratumCalls proc_calls() {
  StratumCalls c = stratum_calls();
  c.set_flag = [](int32_t flag, int32_t v) {
    if (flag == kStratumFlag) seen().flags.push_back(v);
  };
  c.fade_out = [] {
    seen().log.push_back("fade out");
    return 1;
  };
  c.fade_in = [] {
    seen().log.push_back("fade in");
    return 1;
  };
  c.fade_type = [](int16_t t) { seen().log.push_back("fade type " + std::to_string(t)); };
  c.fade_out_done = [] { return seen().fadeDone ? 1 : 0; };
  return c;
}

// ---- The contact sheet ----
constexpr int kW = 640, kH = 448;
struct Canvas {
  std::vector<uint8_t> px = std::vector<uint8_t>(kW * kH * 4, 0);
  void fill(int x0, int y0, int w, int h, uint32_t rgb, int alpha) {
    for (int y = y0 < 0 ? 0 : y0; y < y0 + h && y < kH; ++y)
      for (int x = x0 < 0 ? 0 : x0; x < x0 + w && x < kW; ++x) {
        uint8_t* p = &px[(y * kW + x) * 4];
        for (int i = 0; i < 3; ++i) {
          const int c = (rgb >> (16 - 8 * i)) & 0xFF;
          p[i] = static_cast<uint8_t>((c * alpha + p[i] * (255 - alpha)) / 255);
        }
        p[3] = 255;
      }
  }
  uint32_t at(int x, int y) const {
    const uint8_t* p = &px[(y * kW + x) * 4];
    return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  }
};
uint32_t tile_colour(int i) {
  const uint32_t c[13] = {0x3060C0, 0x30A060, 0xC09030, 0xA040A0, 0x40A0A0, 0xC05050,
                          0x8080F0, 0x80F080, 0xF0D080, 0xF080F0, 0x80F0F0, 0x202848, 0xD0D0E0};
  return c[i];
}
uint32_t frame_colour(int frame) { return (0x808080u ^ (static_cast<uint32_t>(frame) * 0x2F6B13u & 0x7F7F7Fu)) | 0x404040u; }

// The background: each mesh cell takes the colour of a checker of the texture at its corner's
// texture coordinates, so that the ripple shows as bent rings.
void paint_background(Canvas& cv, const StratumPartsWork* w) {
  const auto* m = qz_guest_ptr<OpTitleMesh>(w->titleMesh);
  const auto* v = qz_guest_ptr<SgIm2DVertex>(m->vertices);
  for (int i = 0; i < m->vertexCount; ++i) {
    const int cx = static_cast<int>(v[i].x), cy = static_cast<int>(v[i].y);
    const int checker = (static_cast<int>(v[i].u * 16) + static_cast<int>(v[i].v * 12)) & 1;
    cv.fill(cx, cy, 27, 28, checker ? 0x283860 : 0x182040, 255);
  }
}
void paint(Canvas& cv, const StratumPartsWork* w, bool images, bool sprites) {
  paint_background(cv, w);
  if (images)
    for (const Quad& q : seen().quads) {
      int idx = 0;
      for (size_t i = 0; i < seen().textures.size(); ++i)
        if (seen().textures[i] == q.texture) idx = static_cast<int>(i);
      cv.fill(static_cast<int>(q.x), static_cast<int>(q.y), q.w, q.h, tile_colour(seen().taken[idx]), q.rgba & 0xFF);
    }
  if (!sprites) return;
  if (w->box) cv.fill(static_cast<int>(seen().boxX), static_cast<int>(seen().boxY), seen().boxRect[2], seen().boxRect[3], 0x006AC3, 255);
  for (GuestAddress a = sprSpriteListHead(); a; a = qz_guest_ptr<CampD8Sprite>(a)->next) {
    const auto* s = qz_guest_ptr<CampD8Sprite>(a);
    if (s->fade < 255) cv.fill(static_cast<int>(s->x), static_cast<int>(s->y), 10, 10, frame_colour(s->frame), 255 - s->fade);
  }
  for (const Spr& s : seen().sprites)
    if (s.fade < 255) cv.fill(static_cast<int>(s.x), static_cast<int>(s.y), 8, 8, frame_colour(s.frame), 255 - s.fade);
}

class StratumRoad : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    seen() = Seen{};
    seen().script = village_script();
    std::memset(qz_g2h(kScrListCount), 0, 12);
    qz_guest_write32(kScrCurrentScript, 0);
    qz_guest_write32(kScrTraceSwitch, 0);
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
    std::memset(qz_g2h(kwln::kWorkPads), 0, kwln::kPadArraySize);
    std::memset(qz_g2h(kScrGlobalArea), 0, 2 * kScrGlobalCount * 4);
    qz_guest_write32(kStratumTaskWord, 0);
    qz_guest_write32(kStratumCfgWord, 0);
    const float pi = 3.14159274f;
    std::memcpy(qz_g2h(0x7CAF38), &pi, 4);
    sprResetLists();
    qz_guest_write32(kScrCommandCount, 502);
    sc::bind_script_commands({120, 362, 364, 365, 366, 367, 368, 379, 471});
    for (auto [n, argc] : {std::pair<uint32_t, uint32_t>{120, 1}, {364, 1}, {365, 3}, {366, 2}, {367, 2}, {368, 1}, {379, 1}})
      qz_guest_write32(sc::slot(n) + 4, argc);
    stage_ = stage_calls();
    proc_ = proc_calls();
    W_StParts_UseStageCalls(&stage_);
    W_StParts_UseStratumCalls(&proc_);
    run([&] { admini_ = adminiCreateTask(); });
    ASSERT_NE(admini_, nullptr);
    admini_->flags |= kKwlnTaskPaused;  // the floor change stays requested for the test to read
  }
  void TearDown() override {
    W_StParts_UseStageCalls(nullptr);
    W_StParts_UseStratumCalls(nullptr);
    W_StParts_FreeStratumCfg();
    sprResetLists();
    FieldUnits::TearDown();
  }
  KwlnTask* task() const { return qz_guest_ptr<KwlnTask>(qz_guest_read32(kStratumTaskWord)); }
  StratumPartsWork* work() const { return stratum_parts(task()); }
  // One update pass; the one-frame draws of the pass are what `seen` holds after it.
  void frame() {
    seen().sprites.clear();
    seen().quads.clear();
    pass();
  }
  // Passes until the state is reached (at most `limit`); false when it is not.
  bool until_state(uint8_t state, int limit = 400) {
    for (int i = 0; i < limit; ++i) {
      if (qz_guest_read32(kStratumTaskWord) && work()->state == state) return true;
      frame();
    }
    return false;
  }
  void start(uint32_t command) {
    testing::internal::CaptureStdout();
    sc::Result r{};
    run([&] { r = sc::run(command, {}); });
    EXPECT_EQ(r.done, 1);
  }
  void expect_list_filled() {
    const StratumCfg* l = stratum_cfg();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->shown, 4);
    EXPECT_EQ((std::vector<int>{l->states[0], l->states[1], l->states[2], l->states[3], l->states[4], l->states[5]}),
              (std::vector<int>{0, 0, 0, 1, 2, 2}));
    ASSERT_EQ(l->entryCount, 5);
    const int want[5][2] = {{1, 1}, {1, 5}, {2, 25}, {2, 36}, {3, 72}};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(l->entries[i].stratum, want[i][0]) << i;
      EXPECT_EQ(l->entries[i].floor, want[i][1]) << i;
    }
    EXPECT_EQ(l->markerTarget, 3);
    EXPECT_EQ(l->variant, 0);
  }
  StratumStageCalls stage_;
  StratumCalls proc_;
  KwlnTask* admini_ = nullptr;
};

void put_sheet(const std::string& name, const std::vector<Canvas>& panels) {
  const int n = static_cast<int>(panels.size());
  std::vector<uint8_t> sheet(static_cast<size_t>(kW) * n * kH * 4);
  for (int p = 0; p < n; ++p)
    for (int y = 0; y < kH; ++y)
      std::memcpy(&sheet[(static_cast<size_t>(y) * kW * n + p * kW) * 4], &panels[p].px[y * kW * 4], kW * 4);
  EXPECT_TRUE(put_test_png(name + ".png", sheet.data(), kW * n, kH, true));
}

TEST_F(StratumRoad, ArrivalFillsTheListLoadsLaysOutPlaysAndEnds) {
  start(471);
  ASSERT_NE(qz_guest_read32(kStratumTaskWord), 0u);
  ASSERT_TRUE(until_state(kStratumViewPlace));
  testing::internal::GetCapturedStdout();
  expect_list_filled();
  EXPECT_EQ(stratum_cfg()->mode, kStratumArrival);
  EXPECT_EQ(seen().members, std::vector<int>{kStratumArrivalMember});
  const std::vector<std::string> images = {
      "stratum/tile1.tmx",  "stratum/tile2.tmx",  "stratum/tile3.tmx",  "stratum/tile4.tmx", "stratum/tile5.tmx",
      "stratum/tile6.tmx",  "stratum/tile1u.tmx", "stratum/tile2u.tmx", "stratum/tile3u.tmx", "stratum/tile4u.tmx",
      "stratum/tile5u.tmx", "stratum/bg1.tmx",    "stratum/f_tar1.tmx"};
  EXPECT_EQ(seen().images, images);
  EXPECT_EQ(seen().taken, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(work()->digitSprites, 0u) << "arrival mode makes no digit set";
  EXPECT_EQ(work()->mapCellSprites[0], 0u);

  // The stack view: three strata in state 0 give three slots; the arrival stack sits at x 286.
  ASSERT_TRUE(until_state(kStratumSetUp));
  EXPECT_EQ(work()->stackSlots, 3);
  EXPECT_EQ(work()->newStrata, 3);
  EXPECT_FLOAT_EQ(work()->tileAnchors[0][0], 414.0f);
  EXPECT_FLOAT_EQ(work()->tileAnchors[0][1], 64.0f + 97.0f + 128.0f);
  EXPECT_FLOAT_EQ(work()->tileAnchors[2][1], 64.0f + 97.0f);
  EXPECT_GT(seen().meshes, 0);
  const int32_t phase = work()->ripplePhase;
  frame();  // state 29: the box, the voice, the first variant
  EXPECT_EQ(work()->state, 31);
  EXPECT_EQ(seen().voices, std::vector<int>{7093});
  EXPECT_NE(work()->box, 0u);
  EXPECT_EQ(work()->ripplePhase, (phase + 1) % 180);

  ASSERT_TRUE(until_state(37));
  for (int i = 0; i < 12; ++i) frame();  // the mark has moved to stratum 3
  ASSERT_EQ(work()->state, 37);
  Canvas view, arrival;
  paint(view, work(), true, false);
  paint(arrival, work(), true, true);
  // Tile 1 fills (286, 225) to (542, 353) at full alpha; its row body (frame 29) sits at
  // (272, 32 x 3 + 223) and the mark (frame 28) on the target stratum 3 at (272, 96 - 128 + 163).
  EXPECT_EQ(view.at(520, 340), tile_colour(0));
  EXPECT_EQ(arrival.at(275, 96 + 223 + 2), frame_colour(29));
  bool mark = false;
  for (const Spr& s : seen().sprites) mark |= s.frame == 28 && s.x == 272.0f && s.y == 96.0f - 128.0f + 163.0f && s.fade == 0;
  EXPECT_TRUE(mark);

  // The slide-out, the closing fade and the end.
  ASSERT_TRUE(until_state(kStratumFadeWait));
  for (int i = 0; i < 3 && qz_guest_read32(kStratumTaskWord); ++i) frame();
  EXPECT_EQ(qz_guest_read32(kStratumTaskWord), 0u);
  EXPECT_EQ(seen().flags, (std::vector<int>{1, 0}));
  EXPECT_EQ(qz_guest_read32(kStratumCfgWord), 0u) << "the destroy frees the list";
  testing::internal::CaptureStdout();
  put_sheet("StratumRoad.ArrivalFillsTheListLoadsLaysOutPlaysAndEnds", {view, arrival});
  testing::internal::GetCapturedStdout();
}

TEST_F(StratumRoad, MenuTakesAChoiceAndHandsTheFloorToTheFloorChange) {
  start(362);
  ASSERT_TRUE(until_state(kStratumViewPlace));
  testing::internal::GetCapturedStdout();
  expect_list_filled();
  EXPECT_EQ(seen().members, (std::vector<int>{kStratumMenuMember, kStratumDigitMember}));
  EXPECT_NE(work()->mapCellSprites[0], 0u);
  EXPECT_EQ(work()->mapCellSprites[4], 0u) << "row 4 has no frame";
  {
    // The menu's 56 map cells as made: rows 4, 10, 27, 36, 39 and 51 have no frame and no sprite,
    // every other row its frame at its (x, y), depth 3, invisible.
    struct Cell {
      int16_t frame, x, y;
    };
    std::vector<Cell> cells = {{0, 0, 0},      {1, 31, 85},     {2, 84, 85},    {3, 182, 313},  {-1, 0, 0},
                               {5, 272, 146},  {6, 188, 130},   {7, 19, 134},   {8, 272, 146},  {9, 79, 153},
                               {-1, 0, 0},     {11, 296, 146},  {12, 296, 293}, {13, 296, 147}, {13, 296, 257}};
    for (int16_t f = 15; f <= 24; ++f) cells.push_back({f, 0, 0});
    cells.insert(cells.end(), {{25, 264, 134}, {26, 264, 134}, {-1, 0, 0},     {28, 320, 355}, {29, 320, 355},
                               {30, 321, 371}, {31, 320, 355}, {32, 336, 355}, {33, 340, 376}, {34, 336, 415},
                               {35, 336, 359}, {-1, 0, 0},     {37, 272, 146}, {38, 19, 134},  {-1, 0, 0}});
    for (int16_t f = 40; f <= 49; ++f) cells.push_back({f, 0, 0});
    cells.insert(cells.end(), {{50, 264, 134}, {-1, 0, 0}, {52, 39, 146}, {53, 39, 146}, {54, 216, 153}, {55, 39, 146}});
    ASSERT_EQ(cells.size(), 56u);
    for (size_t i = 0; i < cells.size(); ++i) {
      SCOPED_TRACE("map cell " + std::to_string(i));
      const GuestAddress a = work()->mapCellSprites[i];
      if (cells[i].frame < 0) {
        EXPECT_EQ(a, 0u);
        continue;
      }
      ASSERT_NE(a, 0u);
      const auto* sp = qz_guest_ptr<CampD8Sprite>(a);
      EXPECT_EQ(sp->frame, cells[i].frame);
      EXPECT_EQ(sp->x, static_cast<float>(cells[i].x));
      EXPECT_EQ(sp->y, static_cast<float>(cells[i].y));
      EXPECT_EQ(sp->depth, 3.0f);
      EXPECT_EQ(sp->fade, 255);
    }
  }
  ASSERT_TRUE(until_state(35));
  // The cursor starts on the current floor (2, 25), entry 2.
  EXPECT_EQ(work()->visibleRows, 5);
  EXPECT_EQ(work()->cursor, 2);
  EXPECT_EQ(work()->scrollOffset, 0);
  EXPECT_FLOAT_EQ(work()->tileAnchors[0][0], 64.0f + 128.0f + 286.0f) << "the menu stack sits 64 further right";
  frame();
  Canvas view, menu;
  paint(view, work(), true, false);
  paint(menu, work(), true, true);
  // The menu's stack: tile 1 at x 64 + 128 + 286 - 128 = 350, y 289 - 64 = 225, 256 x 128.
  EXPECT_EQ(view.at(560, 340), tile_colour(0));
  // Frame 3 rests at (182, 313 - 14 x (6 - 5)); the current row's (entry 2) party mark, frame 37,
  // at (272, 202 + 70 - 56).
  EXPECT_EQ(menu.at(185, 299 + 4), frame_colour(3));
  const auto* party = qz_guest_ptr<CampD8Sprite>(work()->partyRowMarks[0]);
  EXPECT_EQ(party->fade, 0);
  EXPECT_FLOAT_EQ(party->y, 216.0f);

  // The input script: Up (one step forward, to entry 3 = (2, 36)), then Cross.
  auto press = [&](uint16_t repeat, uint16_t dir) {
    auto* p = qz_guest_ptr<HPadRecord>(kwln::kWorkPads);  // the kernel copies them for each task
    p->repeat = repeat;
    p->dirRepeat = dir;
    frame();
    p->repeat = p->dirRepeat = 0;
  };
  press(0, 0x1000);
  EXPECT_EQ(work()->cursor, 3);
  EXPECT_EQ(seen().cues, std::vector<int>{0});
  press(0x40, 0);
  EXPECT_EQ(stratum_cfg()->currentStratum, 2);
  EXPECT_EQ(stratum_cfg()->currentFloor, 36);
  EXPECT_EQ(seen().cues, (std::vector<int>{0, 1}));
  ASSERT_TRUE(until_state(kStratumEndCount));
  testing::internal::CaptureStdout();
  for (int i = 0; i < 25 && qz_guest_read32(kStratumTaskWord); ++i) frame();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(qz_guest_read32(kStratumTaskWord), 0u);
  EXPECT_EQ(seen().flags, (std::vector<int>{1, 0}));
  // Row 5 of the destination table is (2, 36): procedure 6 changed the floor to 36.
  EXPECT_EQ(adminiGetNextSeqId(), kAdminiSeqDungeon);
  const auto* aw = static_cast<const AdminiWork*>(kwlnTaskGetWorkData(admini_));
  ASSERT_NE(aw->params, 0u);
  FldSeqDungeonParams d;
  std::memcpy(&d, qz_g2h(aw->params), sizeof d);
  EXPECT_EQ(d.floor, 36);
  testing::internal::CaptureStdout();
  put_sheet("StratumRoad.MenuTakesAChoiceAndHandsTheFloorToTheFloorChange", {view, menu});
  testing::internal::GetCapturedStdout();
}

// ---- The menu's pieces, on a presentation put straight into the menu ----

class StratumMenu : public StratumRoad {
 protected:
  // A presentation in state 35 over a list of the given floors (all of stratum 1 but the last
  // four, of strata 2 to 5), the party on `current`.
  void open(std::vector<int16_t> floors, int16_t current) {
    run([] { W_StParts_InitStratumCfg(); });
    StratumCfg* l = stratum_cfg();
    l->shown = 6;
    for (int k = 0; k < 6; ++k) l->states[k] = 0;
    for (size_t i = 0; i < floors.size(); ++i) {
      const uint8_t stratum = static_cast<uint8_t>(i + 4 >= floors.size() ? 2 + (i + 4 - floors.size()) : 1);
      l->entries[i] = {stratum, 0, floors[i]};
      if (floors[i] == current) l->currentStratum = stratum;
    }
    l->entryCount = static_cast<int8_t>(floors.size());
    l->currentFloor = current;
    KwlnTask* t = nullptr;
    run([&] { t = W_StParts_CreateStratumPartsProcTask(nullptr, 1, 0); });
    qz_guest_write32(kStratumTaskWord, qz_h2g(t));
    StratumPartsWork* w = work();
    w->state = kStratumViewLayout;
    frame();  // 27: the layout
    frame();  // 29: the menu's set-up
    ASSERT_EQ(w->state, 34);
    w->state = 35;
    seen().cues.clear();
  }
  void press(uint16_t repeat, uint16_t dir = 0) {
    auto* p = qz_guest_ptr<HPadRecord>(kwln::kWorkPads);
    p->repeat = repeat;
    p->dirRepeat = dir;
    frame();
    p->repeat = p->dirRepeat = 0;
  }
  std::pair<int, int> at() const { return {work()->cursor, work()->scrollOffset}; }
  void TearDown() override {
    if (KwlnTask* t = qz_guest_read32(kStratumTaskWord) ? task() : nullptr) run([&] { kwlnTaskDestroyWithHierarchy(t); });
    testing::internal::CaptureStdout();
    pass();
    testing::internal::GetCapturedStdout();
    StratumRoad::TearDown();
  }
};

constexpr uint16_t kUpDir = 0x1000, kDownDir = 0x4000, kCrossButton = 0x40, kCircleButton = 0x20, kL1Button = 0x04,
                   kR1Button = 0x08;

TEST_F(StratumMenu, CursorAndScrollFollowTheListLength) {
  open({3}, 3);  // one entry: Up and Down stay, with the cue
  EXPECT_EQ(at(), std::make_pair(0, 0));
  press(0, kUpDir);
  press(0, kDownDir);
  EXPECT_EQ(at(), std::make_pair(0, 0));
  EXPECT_EQ(seen().cues, (std::vector<int>{0, 0}));
}

TEST_F(StratumMenu, SevenEntriesScrollByOneAndWrap) {
  open({1, 2, 3, 4, 5, 6, 7}, 5);  // the search steps to entry 4 (floor 5): c 4, o 0
  EXPECT_EQ(at(), std::make_pair(4, 0));
  EXPECT_FLOAT_EQ(work()->scrollStep, 112.0f);
  const std::pair<int, int> ups[] = {{4, 1}, {5, 1}, {0, 0}};
  for (auto want : ups) {
    press(0, kUpDir);
    EXPECT_EQ(at(), want);
  }
  press(0, kDownDir);  // Down from the first entry jumps to the last
  EXPECT_EQ(at(), std::make_pair(5, 1));
  press(kR1Button);  // o 1 (< 6): to the top
  EXPECT_EQ(at(), std::make_pair(5, 0));
  press(kR1Button);  // at the top: the first entry
  EXPECT_EQ(at(), std::make_pair(0, 0));
  press(kL1Button);  // o = min(0 + 6, 1)
  EXPECT_EQ(at(), std::make_pair(0, 1));
  press(kL1Button);  // at the end: the last entry
  EXPECT_EQ(at(), std::make_pair(5, 1));
}

TEST_F(StratumMenu, TheSearchForTheCurrentFloorEndsAfterOnePass) {
  open({1, 2, 3, 4, 5, 6, 7, 8}, 99);  // no entry has floor 99
  EXPECT_EQ(at(), std::make_pair(0, 0));
}

TEST_F(StratumMenu, FloorNumbersTakeOneTwoOrThreePlaces) {
  open({7, 42, 123}, 7);  // rows 1 and 2 are neither the cursor's nor the party's
  frame();
  struct Case {
    int row;
    std::vector<std::pair<int, float>> digits;  // digit set frame, x offset from X
    float suffix;
  };
  const Case cases[] = {{1, {{11 + 4, -30}, {11 + 2, -10}}, 14}, {2, {{11 + 1, -40}, {11 + 2, -20}, {11 + 3, 0}}, 24}};
  for (const Case& c : cases) {
    const float X = 32.0f + 127.0f, Y = work()->menuRowPositions[c.row][1] - 3.0f + 10.0f;
    for (auto [frame, dx] : c.digits) {
      bool found = false;
      for (const Spr& s : seen().sprites)
        found |= s.set == work()->digitSprites && s.frame == frame && s.x == X + dx && s.y == Y;
      EXPECT_TRUE(found) << "row " << c.row << " frame " << frame;
    }
    bool suffix = false;
    for (const Spr& s : seen().sprites) suffix |= s.set == work()->mainSprites && s.frame == 26 && s.x == X + c.suffix && s.y == Y;
    EXPECT_TRUE(suffix) << c.row;
  }
  // The cursor row (the party's floor 7): main set 15 + 7 at X - 20 and suffix 25 at X + 4.
  const float Y0 = work()->menuRowPositions[0][1] + 7.0f;
  bool cursor = false;
  for (const Spr& s : seen().sprites) cursor |= s.set == work()->mainSprites && s.frame == 22 && s.x == 139.0f && s.y == Y0;
  EXPECT_TRUE(cursor);
}

TEST_F(StratumMenu, ConfirmingThePartysFloorFadesOutAtOnce) {
  open({1, 5, 10}, 5);
  seen().fadeDone = false;
  press(kCrossButton);
  EXPECT_EQ(work()->state, 43);
  EXPECT_EQ(seen().cues, std::vector<int>{1});
  seen().log.clear();
  frame();  // 43 and 44: the first confirmation frame starts the closing fade
  EXPECT_EQ(work()->state, 44);
  EXPECT_EQ(work()->leaving, 1);
  EXPECT_EQ(seen().log, (std::vector<std::string>{"fade out", "fade type 5"}));
  seen().fadeDone = true;
  frame();
  EXPECT_EQ(work()->state, kStratumFadeWait);
  for (int piece = 0; piece < 4; ++piece)
    EXPECT_EQ(qz_guest_ptr<CampD8Sprite>(work()->menuRowSprites[piece][1])->fade, 255) << "all sprites hidden";
  EXPECT_EQ(seen().log.back(), "fade in");
}

TEST_F(StratumMenu, CancelFadesOutShowsTheFieldAndEndsWithoutADestination) {
  open({1, 5, 10}, 5);
  seen().fadeDone = false;
  seen().log.clear();
  press(kCircleButton);
  EXPECT_EQ(seen().log, (std::vector<std::string>{"fade out", "fade type 5", "field res 1 0"}));
  EXPECT_EQ(seen().cues, std::vector<int>{2});
  press(0, kUpDir);  // leaving: no input
  EXPECT_EQ(at(), std::make_pair(1, 0));
  seen().fadeDone = true;
  frame();
  EXPECT_EQ(work()->state, kStratumFadeWait);
  for (int i = 0; i < 3 && qz_guest_read32(kStratumTaskWord); ++i) frame();
  EXPECT_EQ(qz_guest_read32(kStratumTaskWord), 0u);
  EXPECT_EQ(adminiGetNextSeqId(), -1) << "no destination procedure ran";
}

TEST_F(StratumMenu, AnInterpolatedUpdateDrawsTheTicksFrameAgainAndCountsNothing) {
  open({1, 5, 10}, 5);
  frame();
  const std::vector<Spr> tick = seen().sprites;
  const std::vector<Quad> quads = seen().quads;
  const int32_t phase = work()->ripplePhase;
  const int16_t pulse = work()->pulseCounters[0];
  const int meshes = seen().meshes;
  qz_dt_ticks = 0;
  frame();
  qz_dt_ticks = 1;
  ASSERT_EQ(seen().sprites.size(), tick.size());
  for (size_t i = 0; i < tick.size(); ++i) {
    EXPECT_EQ(seen().sprites[i].frame, tick[i].frame) << i;
    EXPECT_EQ(seen().sprites[i].x, tick[i].x) << i;
    EXPECT_EQ(seen().sprites[i].fade, tick[i].fade) << i;
  }
  EXPECT_EQ(seen().quads.size(), quads.size());
  EXPECT_EQ(seen().meshes, meshes + 1);
  EXPECT_EQ(work()->ripplePhase, phase);
  EXPECT_EQ(work()->pulseCounters[0], pulse);
  frame();
  EXPECT_EQ(work()->ripplePhase, (phase + 1) % 180);
}

// A stratum file that cannot be read ends the run in order with a line naming it, where its wait
// held the game for ever: the archive, then the configuration script.
TEST_F(StratumRoad, AFileThatCannotBeReadEndsTheRunNamingIt) {
  FreshProcess fresh;
  for (const char* file : {kStratumArchiveFile, kStratumScriptFile}) {
    SCOPED_TRACE(file);
    EXPECT_EXIT(
        {
          static std::string failing;
          failing = file;
          stage_.request = [](const char* path, int32_t archive) {
            HCdvdRequest* r = request(path, archive);
            if (failing == path) r->state = kCdvdFailed;
            return r;
          };
          stage_.is_loaded = [](HCdvdRequest* r) { return r && r->state != kCdvdFailed ? 1 : 0; };
          start(471);
          // The stop ends this process: its capture of standard output ends first, or the
          // capture's file stays behind in the system's temporary folder.
          testing::internal::GetCapturedStdout();
          for (int i = 0; i < 20; ++i) frame();
          fprintf(stderr, "the stratum went on waiting\n");
          _exit(1);
        },
        ::testing::ExitedWithCode(4), std::string("qzpc: stopped: the game cannot go on without ") + file);
  }
}

TEST_F(StratumRoad, TheBackgroundRipplesOutwardFromTheCentre) {
  KwlnTask* t = nullptr;
  run([&] { t = W_StParts_CreateStratumPartsProcTask(nullptr, 0, 0); });
  StratumPartsWork* w = stratum_parts(t);
  ASSERT_NE(w->titleMesh, 0u);
  const auto* m = qz_guest_ptr<OpTitleMesh>(w->titleMesh);
  struct Case {
    int32_t phase;
    float u, v;          // grid coordinates
    float tu, tv;        // texture coordinates worked out from the ring wave
  };
  // Centre: r = 0, r' = 20 sin(-2 pi phase); right edge: r = 320, a = pi / 2,
  // r' = 320 + 20 sin(2 pi (1.6 - phase)).
  const Case cases[] = {
      {0, 0.5f, 0.5f, 0.5f, 0.5f},
      {45, 0.5f, 0.5f, 0.5f, (224.0f - 20.0f) / 448.0f},
      {0, 1.0f, 0.5f, (320.0f + 320.0f - 20.0f * 0.587785f) / 640.0f, 0.5f},
      {90, 1.0f, 0.5f, (320.0f + 320.0f + 20.0f * 0.587785f) / 640.0f, 0.5f},
  };
  for (const Case& c : cases) {
    w->ripplePhase = c.phase;
    OpTitleMeshVertexArgs a{w->titleMesh, c.u, c.v, qz_h2g(w), 7};
    run([&] { FUN_0044a790(&a); });
    const SgIm2DVertex& v = qz_guest_ptr<SgIm2DVertex>(m->vertices)[7];
    EXPECT_FLOAT_EQ(v.x, 640.0f * c.u);
    EXPECT_FLOAT_EQ(v.y, 448.0f * c.v);
    EXPECT_NEAR(v.u, c.tu, 2e-4f) << c.phase << " " << c.u;
    EXPECT_NEAR(v.v, c.tv, 2e-4f) << c.phase << " " << c.u;
    EXPECT_EQ(v.a, 255.0f);
  }
  run([&] { kwlnTaskDestroyWithHierarchy(t); });
  pass();
}

TEST_F(StratumRoad, ImagesAreTakenStrictlyInLoadOrder) {
  seen().slowImage = 3;
  seen().slowPolls = 4;
  start(471);
  ASSERT_TRUE(until_state(kStratumViewPlace));
  testing::internal::GetCapturedStdout();
  // Image 3 is polled five times before image 4 is taken at all.
  EXPECT_EQ(seen().taken, (std::vector<int>{0, 1, 2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(std::count(seen().log.begin(), seen().log.end(), std::string("drop stratum/stratum_dat")), 1);
  testing::internal::CaptureStdout();
  run([&] { kwlnTaskDestroyWithHierarchy(task()); });
  pass();
  testing::internal::GetCapturedStdout();
}

TEST_F(StratumRoad, TheTileFadeRunsForShownStrataAndTheFirstStratumHasNoOverlay) {
  run([] { W_StParts_InitStratumCfg(); });
  KwlnTask* t = nullptr;
  run([&] { t = W_StParts_CreateStratumPartsProcTask(nullptr, 0, 0); });
  StratumCfg* l = stratum_cfg();
  l->states[0] = 0;
  l->states[1] = 1;
  stratum_parts(t)->tileTextures[0] = 0x1234;
  stratum_parts(t)->overlayTextures[0] = 0x5678;
  for (int i = 0; i < 3; ++i) {
    seen().quads.clear();
    EXPECT_EQ(FUN_0044a420(t, 0, 2), i < 2 ? 1 : 0) << i;
    ASSERT_EQ(seen().quads.size(), 1u);
    EXPECT_EQ(seen().quads[0].rgba, 0xFFFFFF00u | static_cast<uint32_t>(i * 255 / 2)) << i;
  }
  seen().quads.clear();
  l->states[0] = 1;  // stratum 1 through an overlay: it has none
  EXPECT_EQ(FUN_0044a420(t, 0, 2), 0);
  EXPECT_TRUE(seen().quads.empty());
  EXPECT_EQ(FUN_0044a420(t, 1, 2), 1);  // stratum 2's overlay, the first overlay image
  ASSERT_EQ(seen().quads.size(), 1u);
  EXPECT_EQ(seen().quads[0].texture, 0x5678u);
  l->states[2] = 2;
  EXPECT_EQ(FUN_0044a420(t, 2, 2), 0);
  run([&] { kwlnTaskDestroyWithHierarchy(t); });
  pass();
}

// The first bar slide: with no frames it draws frame 0 once at its end point; otherwise it counts
// its frames from the cleared counter, answering 1 while the counter was below them.
TEST_F(StratumRoad, TheBarSlideDrawsItsEndWithoutFramesAndCountsItsFrames) {
  run([] { W_StParts_InitStratumCfg(); });
  KwlnTask* t = nullptr;
  run([&] { t = W_StParts_CreateStratumPartsProcTask(nullptr, 0, 0); });
  ASSERT_NE(t, nullptr);
  seen().sprites.clear();
  EXPECT_EQ(FUN_00449fe0(t, -100, 0, 5, 7, 0), 0);
  ASSERT_EQ(seen().sprites.size(), 1u);
  EXPECT_EQ(seen().sprites[0].frame, 0);
  EXPECT_EQ(seen().sprites[0].x, 0.0f);
  EXPECT_EQ(seen().sprites[0].y, 7.0f);
  EXPECT_EQ(seen().sprites[0].fade, 0);
  EXPECT_EQ(seen().sprites[0].depth, 3.0f);
  W_StParts_ClearSpriteCounters(t);
  std::vector<int32_t> answers;
  for (int i = 0; i < 5; ++i) answers.push_back(FUN_00449fe0(t, -100, 0, 0, 0, 3));
  EXPECT_EQ(answers, (std::vector<int32_t>{1, 1, 1, 0, 0}));
  run([&] { kwlnTaskDestroyWithHierarchy(t); });
  pass();
}

}  // namespace
}  // namespace field_test
