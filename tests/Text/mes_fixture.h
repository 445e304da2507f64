// Message-window tests: a builder font in style slots 0..2, the glyph and list rings, the message
// manager over a .bmd image from the test writer, recording doubles for every outside service
// (sound, data store, calendar, portraits, sprites), a spy in the panel draw table and pad words
// set frame by frame.
#pragma once
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Text/fr_font_draw.h"
#include "Text/itfMesMng.h"
#include "Text/itfPnl.h"
#include "Text/itf_mes_parts.h"
#include "Text/itf_mes_services.h"
#include "bmd_builder.h"
#include "font_fixture.h"
#include "platform/runtime/registry.h"

namespace mestest {

// What the doubles were asked and what they answer.
struct World {
  // Ids of the flags that are on. The query double answers 1 for a member and 0 otherwise, and
  // setting a flag to zero erases it, while setFlags keeps each call in order, repeats included.
  std::set<int32_t> flags;
  std::vector<std::pair<int32_t, int32_t>> setFlags;
  uint32_t scenario = 0;
  int32_t academic = 0, charm = 0, courage = 0, condition = 0, pendingEvent = 0, stat = 0;
  int32_t activeLink = 3, club = 0, variant = 0, month = 4, day = 9, weekday = 1;
  std::vector<std::pair<int32_t, int32_t>> linkExp, reversed, linkFlag, variantsChosen, portraits;
  std::vector<std::string> files;
  std::vector<std::tuple<int32_t, int32_t, int32_t>> voices;
  std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> cues;
  std::vector<int32_t> stops;
  int widescreen = 0;
  int32_t portraitsBusy = 0, portraitSteps = 0, portraitCloses = 0;
  struct Sprite {
    int32_t frame;
    float x, y;
    uint8_t transparency;
  };
  std::vector<Sprite> sprites;
  std::vector<std::pair<GuestAddress, int32_t>> panelDraws;
  struct Assist {
    int32_t x, y, alpha, slot, flag;
    float sx, sy;
  };
  std::vector<Assist> assist;
  struct Rect {
    int32_t x0, y0, x1, y1;
    uint32_t colour;
  };
  std::vector<Rect> rects;
};
inline World gW;
// One 64-byte record serves every sprite, so making a sprite overwrites the one before; its
// position and transparency have to be read before the next is made.
inline GuestAddress gSpriteRecord = 0;
inline std::map<GuestAddress, int32_t> gSpriteFrames;

// The lambdas fill the service struct by position, so their order has to follow its members.
// Neighbours with the same signature, such as those answering academic, charm and courage, would
// still compile if swapped and would return each other's values.
inline const ItfMesServices kDoubles = {
    [](int32_t f) { return int32_t(gW.flags.count(f)); },
    [](int32_t f, int32_t v) {
      gW.setFlags.emplace_back(f, v);
      if (v) gW.flags.insert(f); else gW.flags.erase(f);
    },
    [] { return gW.scenario; },
    [](int32_t) -> const char* { return "Family"; },
    [](int32_t) -> const char* { return "Given"; },
    [](int32_t, int32_t) -> const char* { return "Item"; },
    [](int32_t item) { return item / 1000; },
    [](int32_t) { return 0x0400u; },
    [](int32_t, int32_t, int32_t) { return 0; },
    [](int32_t) { return gW.academic; },
    [](int32_t) { return gW.charm; },
    [](int32_t) { return gW.courage; },
    [](int32_t, int32_t) { return gW.stat; },
    [](int32_t) { return gW.condition; },
    [] { return gW.pendingEvent; },
    [] { return gW.activeLink; },
    [](int32_t l, int32_t p) { gW.linkExp.emplace_back(l, p); },
    [](int32_t l, int32_t on) { gW.reversed.emplace_back(l, on); },
    [](int32_t l, int32_t on) { gW.linkFlag.emplace_back(l, on); },
    [](int32_t) { return gW.club; },
    [](int32_t e, int32_t v) { gW.variantsChosen.emplace_back(e, v); },
    [](int32_t) { return gW.variant; },
    [] { return gW.month; },
    [] { return gW.day; },
    [] { return gW.weekday; },
    [](int32_t) -> const char* { return "Title"; },
    [](int32_t) { return 0; },
    [](uint32_t, int32_t) { return 0; },
    [](uint32_t, int32_t, int32_t, int32_t, int32_t) {},
    [](int32_t id, int32_t mode) {
      gW.portraits.emplace_back(id, mode);
      return 1;
    },
    [] { ++gW.portraitCloses; },
    [] { return gW.portraitsBusy; },
    [] { ++gW.portraitSteps; },
    [](int32_t, const char* path) {
      gW.files.emplace_back(path);
      return 1;
    },
    [](int32_t bank, int32_t channel, int32_t voice) {
      gW.voices.emplace_back(bank, channel, voice);
      return 1;
    },
    [](int32_t channel, int32_t) {
      gW.stops.push_back(channel);
      return 1;
    },
    [](int32_t a, int32_t b, int32_t c, int32_t d) { gW.cues.emplace_back(a, b, c, d); },
    [](GuestAddress, GuestAddress, int32_t frame) {
      std::memset(qz_g2h(gSpriteRecord), 0, 64);
      gSpriteFrames[gSpriteRecord] = frame;
      return gSpriteRecord;
    },
    [](GuestAddress s, int32_t) {
      float x, y;
      std::memcpy(&x, qz_g2h(s + 16), 4);
      std::memcpy(&y, qz_g2h(s + 20), 4);
      // Position is read as floats at offsets 16 and 20 of the record and transparency as the byte
      // at 25. That byte runs against the panel's alpha: the half-open dialogue with alpha 127
      // gives 255 - 127 = 128.
      gW.sprites.push_back({gSpriteFrames[s], x, y, *qz_guest_ptr<uint8_t>(s + 25)});
    },
    [](GuestAddress) {},
    [](int32_t x, int32_t y, int32_t, int32_t alpha, int32_t slot, int32_t flag, float sx, float sy) {
      gW.assist.push_back({x, y, alpha, slot, flag, sx, sy});
    },
    [](int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) { gW.rects.push_back({x0, y0, x1, y1, colour}); },
    [] { return gW.widescreen; },
};

inline void panel_draw_spy(GuestAddress panel, int32_t mode) { gW.panelDraws.emplace_back(panel, mode); }

// One tag: lead 0xF0 + length, the command, then the arguments encoded (value + 1 per byte).
inline std::string tag(uint8_t command, std::vector<uint16_t> args = {}) {
  std::string t;
  // The length counts two-byte units, lead and command being the first: no arguments give 0xF1,
  // two give 0xF3 and six bytes in all. Fourteen arguments reach 0xFF, the largest lead a byte
  // holds.
  t += char(0xF1 + args.size());
  t += char(command);
  for (uint16_t a : args) {
    // Low byte first: 0 becomes 01 01 and 0x0102 becomes 03 02, so a zero argument puts no zero
    // byte in the text. A byte of 0xFF would wrap to zero.
    t += char((a & 0xFF) + 1);
    t += char((a >> 8) + 1);
  }
  return t;
}

// Every open() copies its image to this address, so a second image overwrites the first one's
// bytes. The heap's 1 MiB from 0x1800000 ends at 0x1900000, below it.
constexpr GuestAddress kImages = 0x1A00000;
constexpr GuestAddress kHeap = 0x1800000;
constexpr GuestAddress kEventFlags = 0x83A21C;
constexpr GuestAddress kFakeCode = 0x01C60000;

class Mes : public fonttest::Font {
 protected:
  void SetUp() override {
    Font::SetUp();
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    std::memset(qz_g2h(kEventFlags), 0, 0x2C0);
    std::memset(qz_g2h(kMesLiveHandles), 0, 0x20 + kMesHandleCount * sizeof(MesHandleEntry));
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadRecordSize);
    fontbuild::Spec s = fontbuild::pattern_spec(120, true);
    s.metricEntries.assign(120, {0, 18});
    font_ = fontbuild::build(s);
    for (int slot = 0; slot <= 2; ++slot) ASSERT_NE(bind(slot, font_), 0u);
    ASSERT_EQ(fmGslContCacheInit(0, 16, 16, 32, 32, 16), 1);
    frFontRasterCreateCache(256);
    // TearDown reads the ring addresses back from these two guest words to free the rings, so a
    // test must leave both words alone.
    qz_guest_write32(kFrNodeRing, fmGslContAllocNodes(int32_t(sizeof(FrGlyphNode)), kFrNodeRingSize));
    qz_guest_write32(kFrListRing, fmGslContAllocNodes(int32_t(sizeof(FrTextList)), kFrListRingSize));
    for (GuestAddress w : {kFrNodesInUse, kFrListsInUse, kFrDrawHold, kFrWidthScale, kFrHeightScale, kFrTextFlags,
                           kMesSkipLock})
      qz_guest_write32(w, 0);
    frFontSetLineSpacing(25);
    *qz_guest_ptr<uint16_t>(kFrFontFlags) = 0;
    std::memset(qz_g2h(kFrTextSlots), 0, 128);
    fonttest::install_drawing();
    fonttest::gDrawn.clear();
    gW = World{};
    itfMesUseServices(&kDoubles);
    frFontUseVoiceQuery([](int32_t) { return 0; });
    gSpriteRecord = qz_h2g(sgtest::arena_alloc(64, 0));
    // Console data planted by the tests: the tag handler table and the panel kind tables hold
    // code addresses of their own, which the patch table binds; the panel draw table holds the spy.
    for (GuestAddress w = kFrTagTable + 8; w < kFrTagTable + 4 * 0x4C; w += 4) qz_guest_write32(w, kFakeCode + w - 0x6A0000);
    // Each slot's fake address keeps the slot's own offset, so no two slots share one. Only the
    // listed kinds are written; 6, 7 and those from 9 on stay as they are.
    for (GuestAddress table : {kPnlGeometryTable, kPnlColourTable})
      for (int k : {0, 1, 2, 3, 4, 5, 8}) qz_guest_write32(table + 4 * k, kFakeCode + table + 4 * k - 0x6A0000);
    // The fake addresses have to be written before this call, which binds them. The draw table
    // gets the spy only afterwards; a test of the real drawing puts fake addresses there and
    // applies the patches again, as PanelDraw does.
    qzpc_apply_patches();
    const GuestAddress spy = qz_fn_h2g_sig(reinterpret_cast<const void*>(&panel_draw_spy), "vii");
    for (int k = 0; k < kPnlKindCount; ++k) qz_guest_write32(kPnlDrawTable + 4 * k, spy);
    H_Malloc_Init(qz_g2h(kHeap), 1024 * 1024);
    testing::internal::CaptureStdout();
    itfMesMngSetup();
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    // The manager goes first, while the doubles, the drawing and the caches still exist; the base
    // fixture goes last, after the rings have been freed through their guest words.
    itfMesMngShutdown(nullptr);
    itfMesUseServices(nullptr);
    frFontUseVoiceQuery(nullptr);
    fonttest::remove_drawing();
    frFontRasterDestroyCache();
    fmGslContCacheDestroy();
    for (GuestAddress ring : {kFrNodeRing, kFrListRing}) fmGslContFreeNode(qz_guest_read32(ring));
    Font::TearDown();
  }
  // A handle over a .bmd image of these records.
  static int32_t open(const bmdbuild::Spec& spec) {
    const bmdbuild::Image img = bmdbuild::build(spec);
    std::memcpy(qz_g2h(kImages), img.bytes.data(), img.bytes.size());
    testing::internal::CaptureStdout();
    const int32_t h = itfMesMngInitialize(qz_g2h(kImages), uint32_t(img.bytes.size()));
    testing::internal::GetCapturedStdout();
    return h;
  }
  static int32_t open_pages(std::vector<std::string> pages, uint16_t speaker = 0xFFFF) {
    bmdbuild::Spec spec;
    spec.records.push_back({0, speaker, std::move(pages)});
    return open(spec);
  }
  // One frame of pad words, then the calculation and the draw task.
  static void frame(uint16_t pressed = 0, uint16_t held = 0, uint16_t repeat = 0) {
    *qz_guest_ptr<uint16_t>(kwln::kPads + 0x0C) = held;
    *qz_guest_ptr<uint16_t>(kwln::kPads + 0x0E) = pressed;
    *qz_guest_ptr<uint16_t>(kwln::kPads + 0x12) = repeat;
    // The pad words are written before the calculation so that it sees this frame's input, and
    // drawing follows it. The three words are independent: a button newly pressed and held has to
    // be passed in both, and a plain frame() clears all three.
    itfMesMngCalcTask(nullptr);
    itfMesMngDrawTask(nullptr);
  }
  // Frames with the output captured; what they printed.
  template <class Fn>
  static std::string printed(Fn&& fn) {
    // googletest allows one stdout capture at a time, so printed() cannot be nested, and open(),
    // which captures too, cannot be called inside it.
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
  }
  // Glyph codes of a list chain, from its head.
  static std::vector<uint16_t> codes(GuestAddress list) {
    std::vector<uint16_t> v;
    // A null list gives an empty result. The walk starts from the chain's head, not from the list
    // passed in, so a list further down the chain still yields the codes from the start.
    if (!list) return v;
    for (GuestAddress a = frList(list)->head; a; a = frList(a)->next)
      for (GuestAddress n = frList(a)->first; n; n = frNode(n)->next) v.push_back(frNode(n)->code);
    return v;
  }
  // Each character widens to one 16-bit code, to compare with codes(). This suits 7-bit text,
  // since a signed char above 0x7F would be sign-extended.
  static std::vector<uint16_t> ascii(const std::string& s) { return {s.begin(), s.end()}; }
  fontbuild::Font font_;
};

}  // namespace mestest
