// Shop screen tests: a recording stand-in of the sprite layer, a planted sprite pack whose entry e
// is frame e of one set at offset (0, 0) (so a drawn frame names the entry), the executable's
// number format planted, and a shop opened over the current scene with the program's calls but
// a recording sound.
#pragma once
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Presentation/spr_set.h"
#include "Text/nm_sequence.h"
#include "fcl_fixture.h"
#include "platform/runtime/registry.h"
#include "sg_test_arena.h"

namespace shoptest {

inline std::vector<CampD8Sprite> gDrawn;
inline std::vector<int32_t> gCues;
// The descriptors a test planted, with the bytes they held before: restored at its end, so that a
// later test (or a later binding pass) never meets this test's bodies in the game's slots.
inline std::vector<std::pair<GuestAddress, std::vector<uint8_t>>> gPlanted;
constexpr GuestAddress kPackSet = 0x01C00010, kSharedBase = 0x01D00000;
constexpr int kPackEntries = 256;

inline GuestAddress make_sprite(GuestAddress, GuestAddress set, int32_t frame) {
  auto* sp = static_cast<CampD8Sprite*>(sgtest::arena_calloc(1, sizeof(CampD8Sprite), 0));
  sp->set = set;
  sp->frame = frame;
  return qz_h2g(sp);
}
inline void set_sprite(GuestAddress s, int32_t) { gDrawn.push_back(*qz_guest_ptr<CampD8Sprite>(s)); }
inline void submit(GuestAddress) {}
inline GuestAddress from_image(GuestAddress) { return kPackSet; }
inline void destroy_set(GuestAddress) {}
inline GuestAddress shared(int32_t i) { return kSharedBase + 16 * static_cast<GuestAddress>(i); }
inline void* find(const char*, uint32_t* size) {
  static uint8_t bytes[16];
  *size = sizeof bytes;
  return bytes;
}
inline int gs(int32_t, uint32_t) { return 1; }
inline const FclDrawServices kLayer = {make_sprite, set_sprite, submit, from_image, destroy_set, shared, find, gs};

// A drawn pack sprite: entry (its frame), place and alpha.
struct Sprite {
  int32_t entry, x, y, alpha;
  bool operator==(const Sprite&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Sprite& s) {
  return o << "{" << s.entry << " @" << s.x << "," << s.y << " a" << s.alpha << "}";
}
inline std::vector<Sprite> pack_sprites() {
  std::vector<Sprite> out;
  for (const CampD8Sprite& s : gDrawn)
    if (s.set == kPackSet)
      out.push_back({s.frame, static_cast<int32_t>(s.x), static_cast<int32_t>(s.y), 255 - s.fade});
  return out;
}
// The number glyphs drawn: their codes (10 = group mark) and the first glyph's place.
struct Number {
  std::string codes;
  int32_t x = 0, y = 0;
  uint32_t fade = 0;
};
inline std::vector<Number> numbers(int32_t code_base = 0) {
  std::vector<Number> out;
  bool in = false;
  for (const CampD8Sprite& s : gDrawn) {
    if (s.set < kSharedBase) {
      in = false;
      continue;
    }
    // A new number starts after a pack sprite or on another line.
    if (!in || static_cast<int32_t>(s.y) != out.back().y) out.push_back({"", static_cast<int32_t>(s.x), static_cast<int32_t>(s.y), s.fade});
    in = true;
    const int32_t c = s.frame - code_base;
    out.back().codes += c == 10 ? ',' : static_cast<char>('0' + c);
  }
  return out;
}

// The planted pack made current (a shop's release destroys the current pack).
inline void plant_pack() {
  auto* entries = static_cast<FclSpriteEntry*>(sgtest::arena_calloc(kPackEntries, sizeof(FclSpriteEntry), 0));
  for (int i = 0; i < kPackEntries; ++i) entries[i] = {0, static_cast<int16_t>(i), 0, 0};
  auto* names = static_cast<GuestAddress*>(sgtest::arena_calloc(1, 4, 0));
  names[0] = qz_h2g("test.spr");
  auto* desc = static_cast<FclSpritePackDesc*>(sgtest::arena_calloc(1, sizeof(FclSpritePackDesc), 0));
  *desc = {qz_h2g(names), 1, qz_h2g(entries), kPackEntries};
  fclSpritePackInit(qz_h2g(desc), 0);
  FUN_0040e390();
}

class Screen : public fcltest::Guest {
 protected:
  FclShopCalls calls_{};
  void SetUp() override {
    Guest::SetUp();
    gDrawn.clear();
    gCues.clear();
    fclDrawUseServices(&kLayer);
    plant_pack();
    std::strcpy(qz_guest_ptr<char>(0x7CD7C8), "%d");
    qz_guest_write32(kFclShopContextWord, 0);
    fclShopUseCalls(nullptr);
    calls_ = fclShopCalls();
    calls_.sound = [](int32_t, int32_t, int32_t, int32_t cue) { gCues.push_back(cue); };
    calls_.scene_destroy = [] {};  // no 3D room in these tests
    fclShopUseCalls(&calls_);
  }
  void TearDown() override {
    fclShopDestroy();
    for (auto it = gPlanted.rbegin(); it != gPlanted.rend(); ++it)
      std::memcpy(qz_g2h(it->first), it->second.data(), it->second.size());
    gPlanted.clear();
    fclSpritePackDestroy();
    fclShopUseCalls(nullptr);
    fclDrawUseServices(nullptr);
    Guest::TearDown();
  }
  static void plant_pack() { shoptest::plant_pack(); }
  static GuestAddress open(int32_t type) {
    if (!qz_guest_read32(kFclCurrentPackWord)) plant_pack();
    const GuestAddress seq = fclShopCreateContext(type);
    EXPECT_NE(seq, 0u);
    return seq;
  }
  static FclShopContext& shop() { return *fclShopRecord(); }
  // Plants a node kind's descriptor with the given bodies (null: none), as the binding does with the game's.
  static void plant_kind(GuestAddress d, const void* init, const char* init_sig, const void* destroy,
                         const char* destroy_sig, const void* update, const char* update_sig, const void* draw,
                         const char* draw_sig, uint32_t work_size, const char* name) {
    bool saved = false;
    for (const auto& p : gPlanted) saved = saved || p.first == d;
    if (!saved) {
      const auto* at = static_cast<const uint8_t*>(qz_g2h(d));
      gPlanted.emplace_back(d, std::vector<uint8_t>(at, at + kNmSeqTemplateSize));
    }
    std::memset(qz_g2h(d), 0, kNmSeqTemplateSize);
    const auto fn = [](const void* body, const char* sig) { return body ? qz_fn_h2g_sig(body, sig) : 0u; };
    qz_guest_write32(d + kNmSeqTplCreate, fn(init, init_sig));
    qz_guest_write32(d + kNmSeqTplDestroy, fn(destroy, destroy_sig));
    qz_guest_write32(d + kNmSeqTplUpdate, fn(update, update_sig));
    qz_guest_write32(d + kNmSeqTplDraw, fn(draw, draw_sig));
    qz_guest_write32(d + kNmSeqTplWorkSize, work_size);
    std::strcpy(qz_guest_ptr<char>(d + kNmSeqTplName), name);
  }
};

}  // namespace shoptest
