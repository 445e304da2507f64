// Battle unit models: the display options, show and hide, the weapon packets, the colour blend and
// fade, the model packet's load and registration, and the resource packets. Units, model records
// and the game data's values are planted; the model layer, the scene, the disc and the animation
// calls are recording stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_model.h"
#include "platform/runtime/registry.h"

namespace {

// The records lie at least 0x1000 bytes apart, so clearing 1100 bytes of one in SetUp cannot reach
// the next. The weapon test puts three weapons 0x100 apart from kWeapon, and the last byte it
// checks, 0x200 + 216 = 728, is still inside that cleared span.
constexpr GuestAddress kUnit = 0x1E10000, kModel = 0x1E20000, kFound = 0x1E21000, kClone = 0x1E22000,
                       kArchiveModel = 0x1E23000, kWeapon = 0x1E24000, kRequest = 0x1E30000, kEnemyRows = 0x1E40000;

std::vector<std::string> made;
uint16_t look = 0;
GuestAddress found = 0;
bool file_loaded = false;
int32_t stream_ready = 1;
int32_t semblan_kind = 0;
int32_t polls = 0;
std::vector<GuestAddress> out_requests;  // the file requests made and not yet given back

// Takes one entry off the list for one return. The early exit is needed because erasing the end
// iterator is undefined, and ADD_FAILURE lets the test carry on to its other checks.
void give_back(HCdvdRequest* r) {
  const auto it = std::find(out_requests.begin(), out_requests.end(), qz_h2g(r));
  if (it == out_requests.end()) {
    ADD_FAILURE() << "a request given back twice or never made";
    return;
  }
  out_requests.erase(it);
}

void note(const std::string& s) { made.push_back(s); }
// Upper-case digits without a prefix, so kModel shows up in the expected lists as 1E20000.
std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%X", v);
  return b;
}

// The lambdas capture nothing: whatever they answer or remember sits in the variables above, so a
// test steers them by assigning those, even after the table has been installed.
BtlUnitModelCalls recording() {
  BtlUnitModelCalls c{};
  c.shadow_on = [](GuestAddress m) { note("shadow on " + hex(m)); };
  c.shadow_off = [](GuestAddress m) { note("shadow off " + hex(m)); };
  c.special_on = [](void* m) { note("special on " + hex(qz_h2g(m))); };
  c.special_off = [](void* m) { note("special off " + hex(qz_h2g(m))); };
  c.look_flags = [](void*) { return look; };
  c.set_look_flags = [](void*, uint16_t f) {
    look = f;
    note("look " + hex(f));
  };
  c.look_blend = [](void*, float f) { note("blend " + std::to_string(f)); };
  c.look_angles = [](void*, float a, float b) { note("angles " + std::to_string(int(a)) + " " + std::to_string(int(b))); };
  c.look_clear = [](void*) { note("look clear"); };
  c.look_target_off = [](void*) { note("target off"); };
  c.res_visible = [](uint32_t res, int32_t on) { note("visible " + std::to_string(res) + " " + std::to_string(on)); };
  // Slot 1 counts as still loading and the other slots as loaded, which the weapon packet test
  // relies on.
  c.attached_loaded = [](GuestAddress, uint16_t slot) { return int32_t{slot != 1}; };
  c.clear_pool_flags = [](BtlEffectPool* p) { note("clear pool " + hex(qz_h2g(p))); };
  c.destroy_model = [](void* m) { note("destroy model " + hex(qz_h2g(m))); };
  c.search = [](uint16_t type, int16_t id, uint16_t) {
    note("search " + std::to_string(type) + " " + std::to_string(id));
    return found;
  };
  c.clone = [](GuestAddress m) {
    note("clone " + hex(m));
    return kClone;
  };
  c.pack_path = [](uint16_t type, uint16_t id, char* out) {
    std::snprintf(out, 128, "model/%u/%u.pak", type, id);
    return 0;
  };
  // The same address is handed out for each request, so two open requests would be two equal
  // entries in the list, and each return removes one of them.
  c.request = [](const char* path, int32_t) {
    note(std::string("request ") + path);
    out_requests.push_back(kRequest);
    return qz_guest_ptr<HCdvdRequest>(kRequest);
  };
  c.is_loaded = [](HCdvdRequest*) { return int32_t{file_loaded}; };
  // The two ways of giving a request back share the bookkeeping but log different words, so a test
  // can tell a plain drop from the release that waits for a model's reads.
  c.drop_request = [](HCdvdRequest* r) {
    note("drop " + hex(qz_h2g(r)));
    give_back(r);
    return 0;
  };
  c.release_file = [](HCdvdRequest* r) {
    note("release once unread " + hex(qz_h2g(r)));
    give_back(r);
  };
  c.from_archive = [](uint16_t type, int16_t id, HCdvdRequest*, uint32_t) {
    note("from archive " + std::to_string(type) + " " + std::to_string(id));
    return kArchiveModel;
  };
  c.attach_weapons = [](GuestAddress m) {
    note("weapons " + hex(m));
    return 0;
  };
  c.stream_read = [](GuestAddress) { return stream_ready; };
  c.semblan_kind = [](int32_t) { return semblan_kind; };
  c.res_semblan = [](uint32_t id, void*) {
    note("res semblan " + std::to_string(id));
    return 0x21u;
  };
  c.res_char = [](uint32_t id, void*) {
    note("res char " + std::to_string(id));
    return 0x11u;
  };
  c.effect_layer = [](GuestAddress, int16_t l) { note("layer " + std::to_string(l)); };
  // An enemy's character resource is expected to be registered under this number, seen as "res
  // char 300", while a party unit uses its charId.
  c.free_char_res = [] { return 300; };
  c.directional_only = [](uint32_t res, int32_t on) { note("directional " + std::to_string(res) + " " + std::to_string(on)); };
  c.high_cut = [](GuestAddress) { return 1; };
  c.add_obstacle = [](GuestAddress u, GuestAddress out) {
    note("obstacle " + hex(u) + " " + hex(out));
    return 0.0f;
  };
  c.idle_from_status = [](GuestAddress, int32_t blend) { note("idle " + std::to_string(blend)); };
  c.animate = [](GuestAddress, int32_t anim, int32_t, float speed, int32_t mode) {
    note("animate " + std::to_string(anim) + " " + std::to_string(speed) + " " + std::to_string(mode));
  };
  c.random_frame = [](GuestAddress) { note("random frame"); };
  c.destroy_res = [](uint32_t res) { note("destroy res " + std::to_string(res)); };
  c.reload_cues = [](GuestAddress m) {
    note("reload " + hex(m));
    return 0;
  };
  // The increment comes first, so the first poll answers 0 and the second answers 1. A test that
  // counts frames has to set polls back to 0 beforehand.
  c.cue_poll = [](MdlCueBlock*) { return int32_t{++polls >= 2}; };
  return c;
}

// Wipes and refills the one unit at kUnit. Earlier pointers to it stay usable, but their fields
// start over, packetCount included. The base colour begins as opaque white.
BtlUnit* put_unit(uint8_t side = kBtlSideParty) {
  auto* u = qz_guest_ptr<BtlUnit>(kUnit);
  std::memset(u, 0, sizeof *u);
  u->side = side;
  u->charId = 5;
  u->scale = 1.0f;
  std::memset(u->baseColor, 0xFF, 4);
  return u;
}
// Resets the unit as well, so options, modelRes and similar fields must be set after this call.
// The model record itself is not touched, and bytes planted there carry over within a test.
BtlUnit* with_model(GuestAddress model = kModel) {
  BtlUnit* u = put_unit();
  u->state = kBtlUnitStateModel;
  u->model = model;
  return u;
}
uint8_t& byte_at(GuestAddress a) { return *qz_guest_ptr<uint8_t>(a); }
float float_at(GuestAddress a) {
  float f;
  std::memcpy(&f, qz_g2h(a), 4);
  return f;
}
void put_float(GuestAddress a, float f) { std::memcpy(qz_g2h(a), &f, 4); }

// A packet's callbacks are stored as guest addresses and take the payload, not the packet. The
// signature string has to agree with the int32_t(void*) type named beside it.
int32_t call(GuestAddress fn, BtlPacket* p) {
  return qz_fn_call_target<int32_t(void*)>(fn, qz_fn_sig_parse("ip"))(qz_g2h(p->payload));
}

struct BtlUnitModel : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    engine_standin::install();
    // The table is static because the model code is given its address and uses it after SetUp has
    // returned; a local one would be gone by the time a test runs.
    static const BtlUnitModelCalls c = recording();
    btlUnitModelUseCalls(&c);
    made.clear();
    look = 0;
    found = 0;
    file_loaded = false;
    stream_ready = 1;
    semblan_kind = 0;
    polls = 0;
    out_requests.clear();
    // 1100 bytes cover the highest model offset the tests read, 1022, so flags left by an earlier
    // test cannot leak in.
    for (GuestAddress m : {kModel, kFound, kClone, kArchiveModel, kWeapon}) std::memset(qz_g2h(m), 0, 1100);
    put_float(kBtlModelShadowValue, 0.75f);
    put_float(kBtlModelColourScale, 1.0f / 255.0f);
  }
  void TearDown() override { btlUnitModelUseCalls(nullptr); }
};

TEST_F(BtlUnitModel, DisplayOptionsSwitchTheModelsStateAndNeedAModel) {
  // This unit's state lacks the model bit, so both options must leave the log empty.
  put_unit();
  FUN_00287b20(kUnit, kBtlDisplayFullShadow);
  FUN_00287b20(kUnit, kBtlDisplayLookAt);
  EXPECT_TRUE(made.empty());

  BtlUnit* u = with_model();
  FUN_00287b20(kUnit, kBtlDisplayFullShadow);
  EXPECT_EQ(float_at(kModel + 924), 0.75f);
  EXPECT_EQ(float_at(kModel + 928), 0.75f);
  EXPECT_EQ(float_at(kModel + 932), 1.0f);
  // Starting from all ones shows exactly which bits go: 0xFF to 0xE2 clears 0x1D, and the other
  // bits must survive.
  byte_at(kModel + 904) = 0xFF;
  FUN_00287cf0(kUnit, kBtlDisplayFullShadow);
  EXPECT_EQ(byte_at(kModel + 904), 0xE2);
  // From 0x0801 the logged words are 0x1801, 0x3801 and 0x3001, then 0x1001 and 0x1 on the way
  // back. The planted 0x1 is unrelated and has to last through all of them.
  look = 0x0801;
  FUN_00287b20(kUnit, kBtlDisplayLookAt);
  // Any non-zero mode would do here; it makes the reset to 0 by the switch-off visible.
  u->lookAtMode = 3;
  FUN_00287cf0(kUnit, kBtlDisplayLookAt);
  EXPECT_EQ(u->lookAtMode, 0);
  FUN_00287b20(kUnit, kBtlDisplaySpecial);
  FUN_00287cf0(kUnit, kBtlDisplaySpecial);
  FUN_00287b20(kUnit, kBtlDisplayUpdate);
  EXPECT_EQ(byte_at(kModel + 1022), 0x10);
  FUN_00287cf0(kUnit, kBtlDisplayUpdate);
  EXPECT_EQ(byte_at(kModel + 1022), 0x00);
  FUN_00287b20(kUnit, 6);  // other kinds do nothing
  EXPECT_EQ(made, (std::vector<std::string>{"shadow on 1E20000", "shadow off 1E20000", "look 1801", "look 3801",
                                            "look 3001", "blend 0.200000", "angles 70 80", "look clear",
                                            "target off", "look 1001", "look 1", "special on 1E20000",
                                            "special off 1E20000"}));
}

TEST_F(BtlUnitModel, SceneHidingIsRefusedOffTheFieldAndForAnimation18AndKeepsAHiddenUnitHidden) {
  struct Case {
    const char* what;
    uint32_t options;
    uint16_t res, anim;
    bool hides;
  } cases[] = {{"on the field", kBtlUnitOptOnField, 3, 0, true},
               {"not on the field", 0, 3, 0, false},
               {"playing animation 18", kBtlUnitOptOnField, 3, 18, false},
               {"no scene resource", kBtlUnitOptOnField, 0, 0, false},
               {"already hidden", kBtlUnitOptOnField | kBtlUnitOptSceneHidden, 3, 0, false}};
  // Each refused case breaks one condition of the first, so a failure names the check that went
  // wrong. The unit is rebuilt every round because the call changes its options.
  for (const Case& c : cases) {
    made.clear();
    BtlUnit* u = with_model();
    u->options = c.options;
    u->modelRes = c.res;
    u->animId = c.anim;
    FUN_00287b20(kUnit, kBtlDisplaySceneHide);
    EXPECT_EQ(made, c.hides ? std::vector<std::string>{"visible 3 0"} : std::vector<std::string>{}) << c.what;
    // The bit is expected when this call hid the unit or when it was set beforehand: the already
    // hidden case makes no scene call but keeps its bit.
    EXPECT_EQ((u->options & kBtlUnitOptSceneHidden) != 0, c.hides || (c.options & kBtlUnitOptSceneHidden)) << c.what;
  }
  // Off: shown again unless the unit is hidden, and the bit goes either way.
  for (bool hidden : {false, true}) {
    made.clear();
    BtlUnit* u = with_model();
    u->modelRes = 3;
    // With the scene bit alone, switching off shows resource 3 again. With the hidden bit added
    // there is no scene call, yet the scene bit is still removed.
    u->options = kBtlUnitOptSceneHidden | (hidden ? kBtlUnitOptModelHidden : 0);
    FUN_00287cf0(kUnit, kBtlDisplaySceneHide);
    EXPECT_EQ(made, hidden ? std::vector<std::string>{} : std::vector<std::string>{"visible 3 1"});
    EXPECT_EQ(u->options & kBtlUnitOptSceneHidden, 0u);
  }
}

TEST_F(BtlUnitModel, ShowingAndHidingGoThroughTheSceneResourceOrTheNoResourceBit) {
  BtlUnit* u = put_unit();
  u->options = kBtlUnitOptModelHidden;
  btlUnitShowModel(kUnit);
  // Comparing the whole word also proves that the hidden bit was taken away, since the two bits
  // replace each other.
  EXPECT_EQ(u->options, kBtlUnitOptShownNoRes);  // no resource: the bit stands in
  btlUnitHideModel(kUnit);
  EXPECT_EQ(u->options, kBtlUnitOptModelHidden);
  EXPECT_TRUE(made.empty());
  u = with_model();
  u->modelRes = 9;
  // Both leftovers are planted so that showing has to clear them. The scene call is expected
  // twice, so the number of calls is checked as well as the result.
  u->options = kBtlUnitOptSceneHidden | kBtlUnitOptShownNoRes;
  btlUnitShowModel(kUnit);
  EXPECT_EQ(u->options, 0u);
  EXPECT_EQ(made, (std::vector<std::string>{"visible 9 1", "visible 9 1"}));
  made.clear();
  BtlPacket* p = btlUnitCreateHidePacket(kUnit);
  EXPECT_EQ(p->kindId, kBtlPacketUnitHide);
  // Init takes a hold on the unit through packetCount and destroy gives it back. Calling one
  // without the other would leave the count wrong.
  call(p->init, p);
  EXPECT_EQ(u->packetCount, 1);
  EXPECT_EQ(call(p->update, p), 1);
  call(p->destroy, p);
  EXPECT_EQ(u->packetCount, 0);
  EXPECT_EQ(u->options, kBtlUnitOptModelHidden);
  EXPECT_EQ(made, std::vector<std::string>{"visible 9 0"});
}

TEST_F(BtlUnitModel, WeaponPacketsSkipUnusedSlotsAndWeaponsStillLoading) {
  with_model();
  for (int i = 0; i < 3; ++i) {
    // Slot records are 12 bytes apart: the in-use byte at 948 and the weapon's address at 952.
    // Slot 0 is in use and loaded, slot 1 is in use but still loading, and slot 2 has an address
    // but is not in use.
    byte_at(kModel + 948 + 12 * i) = i == 2 ? 0 : 1;  // slot 2 not in use
    qz_guest_write32(kModel + 952 + 12 * i, kWeapon + 0x100 * i);
  }
  BtlPacket* hide = btlUnitCreateHideWeaponsPacket(kUnit);
  EXPECT_EQ(call(hide->update, hide), 1);
  EXPECT_EQ(byte_at(kWeapon + 216), 0x2);
  EXPECT_EQ(byte_at(kWeapon + 0x100 + 216), 0x0);  // slot 1 has not loaded
  EXPECT_EQ(byte_at(kWeapon + 0x200 + 216), 0x0);
  // Hiding left 0x2 in the byte, so this makes it 0x43. Showing must clear just the 0x2 and leave
  // 0x41.
  byte_at(kWeapon + 216) |= 0x41;
  BtlPacket* show = btlUnitCreateShowWeaponsPacket(kUnit);
  EXPECT_EQ(show->kindId, kBtlPacketUnitShowWeapons);
  EXPECT_EQ(call(show->update, show), 1);
  EXPECT_EQ(byte_at(kWeapon + 216), 0x41);
}

TEST_F(BtlUnitModel, TheColourBlendWorksPerChannelAndTruncates) {
  const uint8_t from[4] = {0, 255, 100, 10}, to[4] = {255, 0, 200, 250};
  // With the scale 1 / 255 (0x3B808081) every byte n comes back as n at t = 0 and t = 1 under the
  // truncating products (255 x scale is exactly 1.0); t = 0.5 gives 127.5 -> 127 and, for 10 -> 250,
  // 0.0196... + 0.4901... times 255 -> 130.
  EXPECT_EQ(btlUnitBlendPacketColor(from, to, 0.0f), 0x0A64FF00u);
  EXPECT_EQ(btlUnitBlendPacketColor(from, to, 1.0f), 0xFAC800FFu);
  const uint32_t half = btlUnitBlendPacketColor(from, to, 0.5f);
  EXPECT_EQ(half & 0xFF, 127u);
  EXPECT_EQ((half >> 8) & 0xFF, 127u);
  EXPECT_EQ((half >> 24) & 0xFF, 130u);
}

TEST_F(BtlUnitModel, AColourFadeInModeOneBlendsAlphaFirstThenTheColour) {
  BtlUnit* u = put_unit();
  const uint8_t start[4] = {0, 0, 0, 0};
  std::memcpy(u->baseColor, start, 4);
  u->modelRes = 4;
  // Packed with red lowest, the target is red 255 and alpha 255. Alpha takes 4 frames over
  // counters 0 to 4, then the colour takes 8 over counters 5 to 13. The start was set to
  // transparent black so that both channels have to move.
  BtlPacket* p = btlUnitCreateColorFadePacket(kUnit, 0xFF0000FFu, 4, 8, 1, 0);
  EXPECT_EQ(p->kindId, kBtlPacketUnitColorFade);
  call(p->init, p);
  int updates = 0;
  std::vector<int> alphas, reds;
  // The limit of 40 ends the loop if the packet never finishes. Values are stored before the
  // break, so a vector index equals the packet's counter, and the finishing update is not counted
  // in updates.
  for (; updates < 40; ++updates) {
    const int32_t done = call(p->update, p);
    alphas.push_back(u->baseColor[3]);
    reds.push_back(u->baseColor[0]);
    if (done) break;
  }
  EXPECT_EQ(updates + 1, 14);  // counters 0 to 13
  // 255 x 3 / 4 is 191.25, which truncates to 191.
  EXPECT_EQ(alphas[3], 191);   // 3 / 4 of the way
  EXPECT_EQ(alphas[4], 255);   // the target at counter 4
  for (int c = 0; c <= 5; ++c) EXPECT_EQ(reds[c], 0) << c;
  EXPECT_EQ(reds[9], 127);  // (9 - 5) / 8
  EXPECT_EQ(reds[13], 255);
  EXPECT_EQ(made.front(), "visible 4 1");  // shown on the first update
  EXPECT_NE(u->state & kBtlUnitStateDirty, 0u);

  // Option 0x4 without 0x8 starts from transparent black whatever the base colour.
  std::memset(u->baseColor, 0x80, 4);
  BtlPacket* q = btlUnitCreateColorFadePacket(kUnit, 0xFFFFFFFFu, 2, 2, 3, 0x4);
  call(q->init, q);
  // The first update is at counter 0, where nothing has blended yet, so it writes the start colour
  // itself: zeros here instead of the planted 0x80.
  EXPECT_EQ(call(q->update, q), 0);
  EXPECT_EQ(std::vector<int>(u->baseColor, u->baseColor + 4), (std::vector<int>{0, 0, 0, 0}));
  // Option 0x2 (opaque start alpha) wins over 0x1.
  std::memset(u->baseColor, 0x80, 4);
  BtlPacket* r = btlUnitCreateColorFadePacket(kUnit, 0x00000000u, 2, 2, 3, 0x3);
  call(r->init, r);
  call(r->update, r);
  EXPECT_EQ(u->baseColor[3], 255);
  // Just the start alpha is replaced; red still comes from the unit's base colour.
  EXPECT_EQ(u->baseColor[0], 0x80);
}

TEST_F(BtlUnitModel, AModelPacketRequestsLoadsRegistersAndAppliesItsFlags) {
  BtlUnit* u = put_unit();
  u->idleAnimId = 3;
  u->idleSpeed = 1.0f;
  u->idleMode = 2;
  // Flag 0x1 is the one left out of this low group; the Semblan test covers it.
  const int32_t flags = 0x10 | 0x4 | 0x8 | 0x2 | 0x100 | 0x40 | 0x20;
  BtlPacket* p = btlUnitCreateModelPacket(kUnit, 12, flags);
  EXPECT_EQ(p->kindId, kBtlPacketUnitModel);
  EXPECT_EQ(p->flags & kBtlPacketCancellable, 0);
  call(p->init, p);
  EXPECT_EQ(u->packetCount, 1);
  EXPECT_EQ(made, std::vector<std::string>{"search 1 12"});  // flag 0x10: no request yet
  made.clear();
  EXPECT_EQ(call(p->update, p), 0);
  // The search is repeated on the first update, so a model that turned up since init could still
  // be copied instead of requested.
  EXPECT_EQ(made, (std::vector<std::string>{"search 1 12", "request model/1/12.pak"}));
  EXPECT_EQ(u->state, kBtlUnitStateLoading);
  made.clear();
  EXPECT_EQ(call(p->update, p), 0);  // not loaded
  // The file is in but the model's stream is not: this update makes the model from the archive,
  // and the packet must go on waiting, now for the stream.
  file_loaded = true;
  stream_ready = 0;
  EXPECT_EQ(call(p->update, p), 0);
  EXPECT_EQ(u->model, kArchiveModel);
  EXPECT_EQ(call(p->update, p), 0);  // the stream is not ready
  stream_ready = 1;
  // Planted so that a byte cleared on completion can be told from one that was zero all along; the
  // byte at 937 must end as 0.
  byte_at(kArchiveModel + 936) = byte_at(kArchiveModel + 937) = byte_at(kArchiveModel + 938) = 7;
  made.clear();
  EXPECT_EQ(call(p->update, p), 1);
  // The order is part of the check: the resource is registered before it is set up, the animation
  // follows, and the file request is dropped last, once the model is ready.
  EXPECT_EQ(made, (std::vector<std::string>{"res char 5", "directional 17 1", "layer 1", "shadow on 1E23000",
                                            "obstacle 1E10000 0", "idle 0", "animate 3 1.000000 2", "random frame",
                                            "drop 1E30000"}));
  EXPECT_EQ(u->modelRes, 0x11);
  EXPECT_EQ(u->state, kBtlUnitStateModel);
  EXPECT_EQ(byte_at(kArchiveModel + 217), 0x4);  // high-cut armour
  EXPECT_EQ(byte_at(kArchiveModel + 1022), 0x10);
  EXPECT_EQ(byte_at(kArchiveModel + 937), 0);
  // put_unit set this alpha to 255, so 0 here is the packet's doing.
  EXPECT_EQ(u->baseColor[3], 0);
  call(p->destroy, p);
  EXPECT_EQ(u->packetCount, 0);
}

// A model packet ended early (cancelled, or torn down with the battle's packets) gives back its
// file request, through the models' release since a model made from the file may still read it;
// one that finished gave it back already. The request list is back where it began.
TEST_F(BtlUnitModel, AModelPacketEndedEarlyGivesBackItsFileRequest) {
  struct Case {
    const char* name;
    bool loaded, model_ready, finished;
  } cases[] = {{"the file still loading", false, false, false},
               {"the model made from the file, not ready", true, false, false},
               {"finished", true, true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    BtlUnit* u = put_unit();
    made.clear();
    out_requests.clear();
    file_loaded = k.loaded;
    stream_ready = k.model_ready;
    BtlPacket* p = btlUnitCreateModelPacket(kUnit, 12, 0);
    call(p->init, p);
    // Without flag 0x10 the request is already made in init, so even a packet that is never
    // updated has something to give back.
    ASSERT_EQ(out_requests.size(), 1u);
    // Three updates are enough for the finished case; the break keeps a finished packet from being
    // updated again. The other two cases run out the loop and are then torn down mid-way.
    for (int i = 0; i < 3; ++i)
      if (call(p->update, p)) break;
    // The unit has its model as soon as the file is loaded, whether or not the model is ready.
    EXPECT_EQ(u->model != 0, k.loaded);
    btlPacketTeardown(p);
    EXPECT_TRUE(out_requests.empty()) << "the request list is not back where it began";
    // A finished packet used the plain drop, so the release must not appear. If teardown returned
    // the request again, give_back would report it too.
    EXPECT_EQ(std::count(made.begin(), made.end(), "release once unread 1E30000"), k.finished ? 0 : 1);
    EXPECT_EQ(u->packetCount, 0);
  }
}

TEST_F(BtlUnitModel, ALoadedModelIsCopiedTheSameModelKeptAndEachSideRegistersItsWay) {
  // A loaded model of that type and id: the unit takes a copy at once.
  BtlUnit* u = put_unit(kBtlSideSemblan);
  found = kFound;
  BtlPacket* p = btlUnitCreateModelPacket(kUnit, 40, 0x4 | 0x1);
  call(p->init, p);
  // The copy is made inside init, without a file request, and the state carries the loading and
  // model bits together until the update registers it.
  EXPECT_EQ(u->model, kClone);
  EXPECT_EQ(u->state, kBtlUnitStateLoading | kBtlUnitStateModel);
  // A Semblan of kind 4 switches special transparency off and drops the packet's flag 0x1.
  semblan_kind = 4;
  // Planted so that the later 0 proves the bit was cleared although the packet was created with
  // flag 0x1.
  byte_at(kClone + 217) = 0x1;
  made.clear();
  EXPECT_EQ(call(p->update, p), 1);
  EXPECT_EQ(made, (std::vector<std::string>{"special off 1E22000", "res semblan 5", "layer 8"}));
  EXPECT_EQ(byte_at(kClone + 217), 0);
  EXPECT_EQ(u->modelRes, 0x21);

  // The unit already has the asked-for model: it stays, no second copy is made.
  found = 0;
  u = with_model();
  // The model record holds its type at 212 and its id at 214. With 1 and 12 it matches what the
  // packet asks for, so not even a search is made.
  qz_guest_ptr<int16_t>(kModel + 212)[0] = 1;
  qz_guest_ptr<int16_t>(kModel + 214)[0] = 12;
  made.clear();
  BtlPacket* same = btlUnitCreateModelPacket(kUnit, 12, 0);
  call(same->init, same);
  EXPECT_EQ(call(same->update, same), 1);
  EXPECT_EQ(u->model, kModel);
  EXPECT_TRUE(made.empty());
  // Another model: the old one is destroyed first.
  BtlPacket* other = btlUnitCreateModelPacket(kUnit, 13, 0);
  call(other->init, other);
  // The old model must go before the search, as the unit has room for one model address.
  EXPECT_EQ(made, (std::vector<std::string>{"destroy model 1E20000", "search 1 13", "request model/1/13.pak"}));

  // An enemy: a free character resource, directional light, and the enemy row's draw bits.
  u = put_unit(kBtlSideEnemy);
  // The table is reached through a pointer word, so that is planted first. Row 5 is filled because
  // both the character id and the asked-for model id are 5.
  qz_guest_write32(kBtlEnemyModelTableWord, kEnemyRows);
  const int16_t bits = 0x2 | 0x10;
  std::memcpy(qz_g2h(kEnemyRows + kBtlEnemyModelRowBytes * 5 + 24), &bits, 2);
  found = kFound;
  made.clear();
  BtlPacket* e = btlUnitCreateModelPacket(kUnit, 5, 0x4);
  call(e->init, e);
  EXPECT_EQ(call(e->update, e), 1);
  EXPECT_EQ(made, (std::vector<std::string>{"search 2 5", "clone 1E21000", "res char 300", "directional 17 1",
                                            "layer 1"}));
  // The row's bits are not copied as they are: 0x2 and 0x10 in the row come out as 0x2 and 0x8 in
  // the model's byte.
  EXPECT_EQ(byte_at(kClone + 217), 0x2 | 0x8);
}

TEST_F(BtlUnitModel, ResourcePacketsReleaseTheModelAndWaitForItsSoundData) {
  BtlUnit* u = with_model();
  u->modelRes = 6;
  u->options = kBtlUnitOptShownNoRes;
  BtlPacket* p = btlUnitCreateResReleasePacket(kUnit);
  EXPECT_EQ(p->flags & kBtlPacketCancellable, 0);
  EXPECT_EQ(call(p->update, p), 1);
  // With a scene resource, destroying the resource is enough; a separate model destroy in the log
  // would fail here. The second half, with modelRes 0, expects the model to be destroyed directly.
  EXPECT_EQ(made, std::vector<std::string>{"destroy res 6"});
  EXPECT_EQ(u->modelRes, 0);
  EXPECT_EQ(u->model, 0u);
  EXPECT_EQ(u->state, 0u);
  EXPECT_EQ(u->options, kBtlUnitOptModelHidden);
  u = with_model();
  made.clear();
  call(p->update, p);
  EXPECT_EQ(made, std::vector<std::string>{"destroy model 1E20000"});

  // Resource load: the sound data is reloaded when the owner word is empty, then polled.
  for (int16_t flags : {int16_t{0}, int16_t{0x10}}) {
    u = with_model();
    polls = 0;
    made.clear();
    BtlPacket* l = btlUnitCreateResourceLoadPacket(kUnit, 0, flags);
    call(l->init, l);
    EXPECT_EQ(u->packetCount, 1);
    EXPECT_EQ(made, flags ? std::vector<std::string>{} : std::vector<std::string>{"reload 1E20000"});
    int frames = 0;
    while (!call(l->update, l) && frames < 10) ++frames;
    EXPECT_EQ(frames, flags ? 2 : 1);  // without the init's start, the first update starts it
    call(l->destroy, l);
    EXPECT_EQ(u->packetCount, 0);
  }
}

TEST_F(BtlUnitModel, TheEffectFlagPacketClearsThePoolsFlags) {
  BtlUnit* u = put_unit();
  BtlPacket* p = btlUnitCreateClearEffectFlagsPacket(kUnit);
  EXPECT_EQ(call(p->update, p), 1);
  EXPECT_TRUE(made.empty());
  // Set after the packet was created, so the packet has to look up the pool when it updates. With
  // no pool the earlier call simply finished. The address is just logged, so nothing needs to be
  // planted there.
  u->effectPool = 0x1E50000;
  EXPECT_EQ(call(p->update, p), 1);
  EXPECT_EQ(made, std::vector<std::string>{"clear pool 1E50000"});
}

}  // namespace
