// Recording stand-ins for the pause menu cards' sprite, font and data services:
// every draw becomes one line of gOut, by value.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Main/dat_record.h"
#include "camp_fixture.h"

namespace camp_test {

using task_test::Names;

// The first two are card_resource results for n = 8 and n = 6. The font address lies outside that
// range, so a font passed where a sprite set belongs shows in the log.
constexpr GuestAddress kCardSet = 0x808, kArcanaSet = 0x806,
                       kFontSet = 0xF02;  // camp resources 0x800 + n
// One record answers for whatever member index the card asks about. Nothing here resets it, so a
// test that changes a field must put it back itself.
struct Member {
  int32_t level = 12, hp = 100, maxHp = 250, sp = 9, maxSp = 40, condition = 2;
  uint32_t bad = 0;
};
inline Member gMember;
inline int32_t gSemblanState = 0;
inline Names gOut;

// %g drops trailing zeros, so 12.0f is logged as "12" and 12.5f as "12.5".
inline std::string card_num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
// Any other address is logged by its resource number: 0x80D gives "R13".
inline std::string card_set_name(GuestAddress s) {
  return s == kCardSet     ? "card"
         : s == kArcanaSet ? "arcana"
         : s == kFontSet   ? "digit"
                           : "R" + std::to_string(s - 0x800);
}
inline GuestAddress card_resource(int32_t n) { return 0x800 + n; }
inline GuestAddress card_font(int32_t n) { return n == 2 ? kFontSet : 0; }
// The optional fields are appended only when they differ from the plain case (zero, or 1 for
// mode), so a plain sprite reads like "card 30 10,20 f0" and an unexpected extra breaks the
// comparison.
inline void card_sprite(const CampCardSprite& c) {
  EXPECT_EQ(c.depth, 100.0f);
  std::string s = card_set_name(c.set) + " " + std::to_string(c.frame) + " " + card_num(c.x) + "," + card_num(c.y) +
                  " f" + std::to_string(c.fade);
  if (c.dim) s += " d" + std::to_string(c.dim);
  if (c.scale) s += " s" + std::to_string(c.scale);
  if (c.mode != 1) s += " m" + std::to_string(c.mode);
  if (c.stretch) s += " w" + std::to_string(c.stretch);
  gOut.push_back(s);
}
// Frame 30 gets its own size, so a layout that measures the wrong frame gives different
// coordinates.
inline void card_frame_size(GuestAddress set, int32_t frame, float* w, float* h) {
  EXPECT_EQ(set, kCardSet);
  *w = frame == 30 ? 40.0f : 24.0f;
  *h = frame == 30 ? 30.0f : 18.0f;
}
inline void card_rect(float z, uint32_t colour, float x, float y, float w, float h) {
  EXPECT_EQ(z, 99.0f);
  EXPECT_EQ(colour, 0xFFFFFF00u);
  gOut.push_back("rect " + card_num(x) + "," + card_num(y) + " " + card_num(w) + "x" + card_num(h));
}
inline int32_t card_text(float x, float y, float z, uint32_t colour, int32_t palette, int32_t slot, const char* t,
                         int32_t flags, int32_t scale) {
  char b[96];
  std::snprintf(b, sizeof b, "text %s %s,%s z%s %08X %d %d %d %d", t, card_num(x).c_str(), card_num(y).c_str(),
                card_num(z).c_str(), colour, palette, slot, flags, scale);
  gOut.push_back(b);
  return 0;
}
inline void card_render_state(uint32_t s, uint32_t v) {
  gOut.push_back("rs " + std::to_string(s) + "=" + std::to_string(v));
}
// The value is logged in hexadecimal here, while card_render_state logs its value in decimal.
inline int card_gs_state(int32_t s, uint32_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "gs %d=%X", s, v);
  gOut.push_back(b);
  return 0;
}
inline int32_t card_level(int32_t) { return gMember.level; }
inline int32_t card_hp(int32_t) { return gMember.hp; }
inline int32_t card_max_hp(int32_t) { return gMember.maxHp; }
inline int32_t card_sp(int32_t) { return gMember.sp; }
inline int32_t card_max_sp(int32_t) { return gMember.maxSp; }
inline int32_t card_condition(int32_t) { return gMember.condition; }
inline uint32_t card_bad_status(int32_t) { return gMember.bad; }
inline const char* card_given_name(int32_t m) { return m == 1 ? "Ren" : "?"; }
// Only id 0x33 is known, here and in card_arcana; any other id shows up as "?" and arcana 0.
inline const char* card_semblan_name(int32_t id) { return id == 0x33 ? "Ilmar" : "?"; }
inline int32_t card_arcana(int32_t id) { return id == 0x33 ? 5 : 0; }
inline int32_t card_semblan_state(const DatSemblan*) { return gSemblanState; }
// The entries are matched by position. Many share the signature int32_t(int32_t), so two swapped
// entries would still compile and only the logged values would tell.
inline constexpr CampCardServices kRecording = {card_resource,     card_font,      card_sprite,       card_frame_size,
                                                card_rect,         card_text,      card_render_state, card_gs_state,
                                                card_level,        card_hp,        card_max_hp,       card_sp,
                                                card_max_sp,       card_condition, card_bad_status,   card_given_name,
                                                card_semblan_name, card_arcana,    card_semblan_state};

}  // namespace camp_test
