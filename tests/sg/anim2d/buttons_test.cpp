// Maestro buttons: the buttons section, the transition slot rule, the appearance reset, the
// cursor, mouse-button and by-id passes, and the default message handler.
#include <set>

#include "maestro_fixture.h"
#include "platform/runtime/registry.h"

namespace anim2dtest {
namespace {

// The pick test seen by the cursor pass: every region asked, and the regions that answer inside.
struct Pick {
  // Both containers are static because the spy is a plain function without a fixture pointer. They
  // outlive a test, so SetUp has to empty them.
  static std::vector<GuestAddress>& asked() { static std::vector<GuestAddress> v; return v; }
  static std::set<GuestAddress>& hits() { static std::set<GuestAddress> s; return s; }
  static int spy(GuestAddress region, GuestAddress) {
    asked().push_back(region);
    return hits().count(region) ? 1 : 0;
  }
};

// The order gives the numbers: kPlay 0, kPost 7, kById 11. A number is both the type word of a
// message and the index of the handler's entry in the dispatch table, so entries can't be moved or
// inserted.
enum : int32_t { kPlay, kStop, kNext, kPrevious, kGoIndex, kGoLabel, kNothing, kPost, kNothing2, kCursor, kMouse, kById };

// A button's object: child 0 a hit area of `regions` plain children, then `states` plain children.
struct ButtonObject {
  GuestAddress object = 0, hit = 0;
  GuestAddress region(int i) const { return FUN_004ae900(hit, i); }
  GuestAddress state(int i) const { return FUN_004ae900(object, i); }  // 1, 2, 3
  bool shown(int i) const { return FUN_004ae010(state(i)) != 0; }
};

class Buttons : public Maestro {
 protected:
  void SetUp() override {
    Maestro::SetUp();
    plant_dispatch();
    // The spy takes the place of the pick test at its guest address, so a test decides which
    // regions are hit without any geometry. TearDown registers the real function again, or later
    // tests would still meet the spy.
    qz_fn_register_sig(0x4AE1F0, reinterpret_cast<const void*>(&Pick::spy), "iii");
    Pick::asked().clear();
    Pick::hits().clear();
  }
  void TearDown() override {
    qz_fn_register_sig(0x4AE1F0, reinterpret_cast<const void*>(&func_004ae1f0), "iii");
    Maestro::TearDown();
  }
  // Builds a scene from finished objects. The child list holds their addresses, which
  // kSgt2dChildRefs marks, and childCount has to agree with that list before the closing call on
  // the scene.
  static GuestAddress scene_of(const std::vector<GuestAddress>& children) {
    const GuestAddress s = object(kSgt2dScene);
    SgSList* refs = qzsg__sgSListCreate(4, kObjectScratchHint);
    for (GuestAddress c : children) *static_cast<GuestAddress*>(qzsg__sgSListGetNewEntry(refs, kObjectScratchHint)) = c;
    Sgt2dObject* o = t2d_object(s);
    o->scene.children = qz_h2g(refs);
    o->scene.childCount = int32_t(children.size());
    o->flags |= kSgt2dChildRefs;
    EXPECT_EQ(func_004ae790(s), s);
    return s;
  }
  static ButtonObject button_object(int regions, int states) {
    std::vector<GuestAddress> r, c;
    for (int i = 0; i < regions; ++i) r.push_back(object(kSgt2dPlain));
    c.push_back(scene_of(r));
    for (int i = 0; i < states; ++i) c.push_back(object(kSgt2dPlain));
    const GuestAddress o = scene_of(c);
    // The hit area is looked up as child 0 of the finished object, so the address is the one the
    // scene itself reports.
    return {o, FUN_004ae900(o, 0)};
  }
  // A maestro whose list k holds one message of type k + 1 (lists 0 to 13), one node over a scene
  // of the given button objects, an animation of `cues` cues at cue 0, and a frame entry per cue
  // listing `listed` (button indices).
  GuestAddress world(const std::vector<ButtonObject>& objects, const std::vector<AnmButton>& buttons,
                     const std::vector<int32_t>& listed, int cues = 1, int32_t slots = 4) {
    std::vector<int32_t> starts;
    std::vector<AnmMessage> messages;
    // Each list takes two entries, the message and a zero type that ends it, so list 3 starts at
    // entry 6 and holds type 4. Types start at 1 because a 0 would end the list at once.
    for (int k = 0; k < 14; ++k) {
      starts.push_back(int32_t(messages.size()));
      messages.push_back({k + 1});
      messages.push_back({0});
    }
    const GuestAddress m = with_tables(starts, messages);
    std::vector<GuestAddress> objs;
    for (const ButtonObject& b : objects) objs.push_back(b.object);
    maestro_at(m)->scene = scene_of(objs);
    add_nodes(m, {{-1, 0}});
    EXPECT_EQ(section(func_004b3160, m, AnmMaestroTables::buttons_section(buttons, slots)), m);
    // Within the node the animation lies at +4 and the binding at +32. The binding is made before
    // the stream is read, because the reader checks records against the limits of what is bound.
    const GuestAddress node = FUN_004b4a60(m, 0);
    EXPECT_EQ(func_004b2ad0(node + 32, maestro_at(m)->scene), node + 32);
    AnmAnimation a;
    for (int k = 0; k < cues; ++k) a.cue(float(k));
    std::vector<uint8_t> bytes = a.build();
    EXPECT_EQ(func_004b1290(node + 4, qz_h2g(read_stream(bytes))), node + 4);
    // The button passes look at a node through its previous cue, so without this step no listed
    // button would be reached. With `cues` 0 there is no cue to step to, which one test relies on.
    func_004b1500(qz_guest_ptr<Sgt2dAnim>(node + 4), node + 32, 1);  // previous cue: cue 0
    const GuestAddress table = func_004b6040();
    node_of(m, 0)->frameTable = table;
    const GuestAddress entries = qz_guest_ptr<Sgt2dFrameTable>(table)->entries;
    // Makes one entry per cue up front, since the loop below fills them by index and does not
    // append.
    EXPECT_NE(func_004c1f70(entries, cues, 0x301A9), 0u);
    for (int k = 0; k < cues; ++k) {
      SgSList* idx = qzsg__sgSListCreate(4, 0x301A9);
      for (int32_t b : listed) *static_cast<int32_t*>(qzsg__sgSListGetNewEntry(idx, 0x301A9)) = b;
      *static_cast<Sgt2dFrameEntry*>(qzsg__sgSListGetEntry(qz_guest_ptr<SgSList>(entries), k)) =
          Sgt2dFrameEntry{0, 0, qz_h2g(idx), -1};
    }
    return m;
  }
  static Sgt2dButton* button(GuestAddress m, int i) { return qz_guest_ptr<Sgt2dButton>(FUN_004b34d0(m, i)); }
  // The lists posted since the last call (each list's message type is its number + 1).
  static std::vector<int32_t> posted(GuestAddress m) {
    Seen::handled().clear();
    EXPECT_EQ(func_004b3cc0(m), m);
    std::vector<int32_t> lists;
    for (int32_t t : Seen::handled()) lists.push_back(t - 1);
    return lists;
  }
  // The passes take guest addresses, so the message has to live in the arena and not on the stack.
  // It stays allocated until TearDownMessages, which the test calls itself once it is done with
  // the messages.
  GuestAddress message(int32_t type, int32_t target = 0, int32_t a = 0, int32_t b = 0) {
    auto* e = static_cast<Sgt2dMessage*>(arena_alloc(16, 0));
    *e = Sgt2dMessage{type, target, a, b};
    msgs_.push_back(e);
    return qz_h2g(e);
  }
  // The point handed over is the maestro's own cursor pair, so a test moves the cursor by setting
  // cursorX and cursorY first. With the spy in place the position doesn't matter, only the hits
  // do.
  static void cursor(GuestAddress m) { func_004b5380(m, m + offsetof(Sgt2dMaestro, cursorX)); }
  static void mouse(GuestAddress m, int32_t v) {
    Sgt2dMessage e{kMouse, 0, v, 0};
    void* at = arena_alloc(16, 0);
    std::memcpy(at, &e, 16);
    EXPECT_EQ(func_004b56d0(m, qz_h2g(at)), qz_h2g(at));
    arena_free(at);
  }
  void TearDownMessages() {
    for (void* e : msgs_) arena_free(e);
    msgs_.clear();
  }
  std::vector<void*> msgs_;
};

// ---- The slot rule over the whole table ----

TEST(ButtonSlots, EveryTransitionEntryFindsTheSlotTheRuleGives) {
  // Masks of the 16 entries, and per mask the slot for a button having every transition bit and
  // for one having only 0x1000 and 0x200 among the upper bits (worked out by hand).
  struct Case {
    int entry;
    uint32_t mask;
    int32_t all, sparse;
  };
  // An entry's number is old state times 4 plus new state, where inside counts 2 and down counts
  // 1. Entering is 0 to 2, entry 2; pressing while inside is 2 to 3, entry 11; leaving while down
  // is 3 to 1, entry 13.
  const Case cases[] = {{0, 0, -1, -1},       {1, 0, -1, -1},      {2, 0x10, 0, -1},    {3, 0, -1, -1},
                        {4, 0x400, 6, 0},     {5, 0, -1, -1},      {6, 0, -1, -1},      {7, 0xA00, 7, 0},
                        {8, 0x20, 1, -1},     {9, 0, -1, -1},      {10, 0, -1, -1},     {11, 0x40, 2, -1},
                        {12, 0, -1, -1},      {13, 0x1100, 8, 1},  {14, 0x80, 3, -1},   {15, 0, -1, -1}};
  // Bits 4 to 12 are the nine transition bits and bit 0 marks a live button. Bit 0 takes no slot,
  // so it must not shift the count.
  const uint32_t all = 0x1FF0 | 1, sparse = 0x1000 | 0x200 | 1;
  for (const Case& c : cases) {
    EXPECT_EQ(kSgt2dButtonTransitions[c.entry].mask, c.mask) << c.entry;
    EXPECT_EQ(sgt2d_button_slot(all, c.mask), c.all) << c.entry;
    EXPECT_EQ(sgt2d_button_slot(sparse, c.mask), c.sparse) << c.entry;
  }
  // A mask without a bit at or above bit 4 has no slot.
  EXPECT_EQ(sgt2d_button_slot(all, 0xF), -1);
}

// ---- The section ----

TEST_F(Buttons, SectionsOfEveryShape) {
  const GuestAddress m = create();
  // count 0: 12 bytes, nothing appended.
  EXPECT_EQ(section(func_004b3160, m, AnmMaestroTables::buttons_section({}, 4)), m);
  EXPECT_EQ(count(maestro_at(m)->buttons), 0);
  // slots 0: 12 bytes per button, every list -1.
  EXPECT_EQ(section(func_004b3160, m, AnmMaestroTables::buttons_section({{7, 2, 0x13}, {8, 3, 0x5}}, 0)), m);
  ASSERT_EQ(count(maestro_at(m)->buttons), 2);
  EXPECT_EQ(button(m, 1)->id, 8);
  EXPECT_EQ(button(m, 1)->objectIndex, 3);
  EXPECT_EQ(button(m, 1)->flags, 5u);
  EXPECT_EQ(button(m, 1)->state, 0u);
  for (int32_t l : button(m, 0)->messageLists) EXPECT_EQ(l, -1);
  // slots 40: 32 words kept, 8 skipped; the next section still parses.
  std::vector<int32_t> lists;
  // The values run from 100 to 139, so the last one kept, index 31, is 131. The list starts follow
  // in the same stream and parse only if the reader steps over the eight words it doesn't keep.
  for (int i = 0; i < 40; ++i) lists.push_back(100 + i);
  ChunkBuilder b;
  AnmMaestroTables::write_buttons(b, {{9, 0, 1, lists}}, 40);
  AnmMaestroTables::write_list_starts(b, {5, 6});
  const std::vector<uint8_t> bytes = b.build();
  void* raw = arena_alloc(uint32_t(bytes.size()), 0);
  std::memcpy(raw, bytes.data(), bytes.size());
  const SgMemory mem{qz_h2g(raw), uint32_t(bytes.size())};
  auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &mem));
  EXPECT_EQ(func_004b3160(m, qz_h2g(s)), m);
  EXPECT_EQ(func_004b3900(m, qz_h2g(s)), m);
  qzsg_SgStreamClose(s, nullptr);
  // The stream reads straight from this memory, so it is freed after the close. The button joins
  // the two already there, which makes three.
  arena_free(raw);
  ASSERT_EQ(count(maestro_at(m)->buttons), 3);
  EXPECT_EQ(button(m, 2)->messageLists[31], 131);
  EXPECT_EQ(button(m, 2)->id, 9);
  EXPECT_EQ(count(maestro_at(m)->messageListStarts), 2);
  // Negative slots, a count the stream cannot hold, a cut button: refused.
  EXPECT_EQ(section(func_004b3160, m, AnmMaestroTables::buttons_section({{1, 0, 1}}, -1)), 0u);
  EXPECT_EQ(section(func_004b3160, m, AnmMaestroTables::buttons_section({{1, 0, 1}}, 1, 0x7FFFFFFF)), 0u);
  EXPECT_EQ(section(func_004b3160, m, AnmMaestroTables::buttons_section({{1, 0, 1}}, 1, 2)), 0u);
  // 0x40000000 slots of four bytes are 2^32 bytes, which wraps to 0 in 32 bits. A size check done
  // in 32 bits would take the button for 12 bytes, so the slot count has to be refused before it
  // is multiplied that way.
  EXPECT_EQ(section(func_004b3160, m, AnmMaestroTables::buttons_section({}, 0x40000000, 1)), 0u);
  Sgt2dMaestroDestroy(m);
}

TEST_F(Buttons, ResetShowsTheIdleChildAndLeavesNonLiveButtonsAlone) {
  const ButtonObject o = button_object(1, 2);
  const GuestAddress m = world({o, button_object(1, 2)}, {{1, 0, 0x1 | 0x2 | 0x8}, {2, 1, 0x2 | 0x8}}, {0, 1});
  const GuestAddress other = FUN_004ae900(maestro_at(m)->scene, 1);
  // Sets the opposite of the idle look, child 1 hidden and child 2 shown, on both objects. A reset
  // that does nothing is then visible on the live button, and one that does too much on the other.
  for (int i = 1; i <= 2; ++i) {
    func_004adfd0(o.state(i), i == 2);
    func_004adfd0(FUN_004ae900(other, i), i == 2);
  }
  func_004b3610(FUN_004b34d0(m, 0), maestro_at(m)->scene);
  func_004b3610(FUN_004b34d0(m, 1), maestro_at(m)->scene);
  EXPECT_TRUE(o.shown(1));
  EXPECT_FALSE(o.shown(2));  // the hover child is child 2
  EXPECT_FALSE(FUN_004ae010(FUN_004ae900(other, 1)));  // not live: untouched
  EXPECT_TRUE(FUN_004ae010(FUN_004ae900(other, 2)));
  Sgt2dMaestroDestroy(m);
}

TEST_F(Buttons, AButtonWhoseObjectOrChildrenAreMissingIsLeftOut) {
  // objectIndex 5 of a one-child scene; three state bits over one state child.
  const ButtonObject o = button_object(1, 1);
  const GuestAddress m = world({o}, {{1, 5, 0x1F, {0, 1}}, {2, 0, 0x1F, {2, 3}}}, {0, 1});
  func_004b3610(FUN_004b34d0(m, 0), maestro_at(m)->scene);
  func_004b3610(FUN_004b34d0(m, 1), maestro_at(m)->scene);
  // The region would answer inside if it were asked, so the empty list of asked regions shows that
  // the button is dropped before the pick test and not by a miss.
  Pick::hits().insert(o.region(0));
  maestro_at(m)->cursorX = maestro_at(m)->cursorY = 0.5f;
  cursor(m);
  EXPECT_TRUE(Pick::asked().empty());
  EXPECT_TRUE(posted(m).empty());
  Sgt2dMaestroDestroy(m);
}

// ---- Cursor and mouse-button passes ----

TEST_F(Buttons, The5FButtonPostsAndShowsAlongEnterPressAndRelease) {
  // 0x5F is live (0x1), three looks (0x2, 0x4, 0x8) and the transitions 0x10 and 0x40. The looks
  // take children in bit order: 1 idle, 2 pressed, 3 hover. The transitions take slots in bit
  // order: 0x10 gets list 3 and 0x40 gets list 5.
  const ButtonObject o = button_object(1, 3);
  const GuestAddress m = world({o}, {{4, 0, 0x5F, {3, 5}}}, {0});
  func_004b3610(FUN_004b34d0(m, 0), maestro_at(m)->scene);
  EXPECT_TRUE(o.shown(1));
  EXPECT_FALSE(o.shown(2));
  EXPECT_FALSE(o.shown(3));
  Pick::hits().insert(o.region(0));
  cursor(m);  // 0 -> 2, mask 0x10: messageLists[0]
  EXPECT_EQ(posted(m), (std::vector<int32_t>{3}));
  // The stored state has inside in bit 0 and down in bit 1, the reverse of the numbers used for
  // the transition table: table state 2 is stored as 1, while 3 is the same in both.
  EXPECT_EQ(button(m, 0)->state, 1u);
  EXPECT_FALSE(o.shown(1));
  EXPECT_TRUE(o.shown(3));
  mouse(m, 1);  // 2 -> 3, mask 0x40: messageLists[1]
  EXPECT_EQ(posted(m), (std::vector<int32_t>{5}));
  EXPECT_FALSE(o.shown(1));
  EXPECT_TRUE(o.shown(2));
  EXPECT_FALSE(o.shown(3));
  EXPECT_EQ(button(m, 0)->state, 3u);
  // The look follows the state even when no message is posted, so the hover child comes back here
  // without a list.
  mouse(m, 0);  // 3 -> 2, mask 0x80: the button lacks it
  EXPECT_TRUE(posted(m).empty());
  EXPECT_TRUE(o.shown(3));
  EXPECT_FALSE(o.shown(2));
  EXPECT_EQ(maestro_at(m)->currentNode, -1);
  Sgt2dMaestroDestroy(m);
}

TEST_F(Buttons, LeavingWhileDownUsesTheSlotOfTheHighestBitItHas) {
  // Entry 13 (3 -> 1) raises 0x1100; the button has 0x10 and 0x1000: slot 1.
  const ButtonObject o = button_object(1, 1);
  const GuestAddress m = world({o}, {{1, 0, 0x1 | 0x2 | 0x10 | 0x1000, {2, 7}}}, {0});
  Pick::hits().insert(o.region(0));
  cursor(m);
  mouse(m, 1);
  // Discards list 2, posted on entering through 0x10 in slot 0, so that the check below sees just
  // what leaving posts.
  posted(m);
  Pick::hits().clear();
  cursor(m);
  EXPECT_EQ(posted(m), (std::vector<int32_t>{7}));
  EXPECT_TRUE(o.shown(1));
  // Stored state 2 is down without inside: leaving the region doesn't release the mouse button.
  EXPECT_EQ(button(m, 0)->state, 2u);
  Sgt2dMaestroDestroy(m);
}

TEST_F(Buttons, TheFirstHitRegionEndsTheTesting) {
  const ButtonObject o = button_object(3, 0);
  const GuestAddress m = world({o}, {{1, 0, 0x11, {4}}}, {0});
  Pick::hits().insert(o.region(1));
  cursor(m);
  // Region 2 is never asked, because region 1 has already settled that the cursor is inside.
  EXPECT_EQ(Pick::asked(), (std::vector<GuestAddress>{o.region(0), o.region(1)}));
  EXPECT_EQ(posted(m), (std::vector<int32_t>{4}));
  Sgt2dMaestroDestroy(m);
}

TEST_F(Buttons, MouseValueIsKeptAndSetsDownOnLiveListedButtonsOnly) {
  const GuestAddress m = world({button_object(1, 0), button_object(1, 0), button_object(1, 0)},
                               {{1, 0, 0x1}, {2, 1, 0x0}, {3, 2, 0x1}}, {0, 1});
  // Down means any nonzero value, so 5 sets the same state bit as 1 would, while the maestro keeps
  // the value itself.
  mouse(m, 5);
  EXPECT_EQ(maestro_at(m)->mouseButton, 5);
  EXPECT_EQ(button(m, 0)->state, 2u);
  EXPECT_EQ(button(m, 1)->state, 0u);  // not live
  EXPECT_EQ(button(m, 2)->state, 0u);  // not listed
  mouse(m, 0);
  EXPECT_EQ(button(m, 0)->state, 0u);
  Sgt2dMaestroDestroy(m);
}

TEST_F(Buttons, ANodeWithoutAPreviousCueContributesNoButton) {
  const ButtonObject o = button_object(1, 0);
  // With no cues the node has no previous cue and no frame entry, so neither pass finds the listed
  // button, although it is live and its region would be hit.
  const GuestAddress m = world({o}, {{1, 0, 0x11, {4}}}, {0}, 0);
  Pick::hits().insert(o.region(0));
  cursor(m);
  mouse(m, 1);
  EXPECT_TRUE(Pick::asked().empty());
  EXPECT_EQ(button(m, 0)->state, 0u);
  EXPECT_TRUE(posted(m).empty());
  Sgt2dMaestroDestroy(m);
}

// ---- By-id transitions ----

TEST_F(Buttons, ByIdReachesTheFirstButtonWithTheIdLiveOrNot) {
  // Both buttons have id 6, and the first lacks the live bit. If the search passed over it, mask
  // 0x40 would post list 3 from the second button; list 2 shows that the first was used.
  const GuestAddress m = world({button_object(1, 0), button_object(1, 0)},
                               {{6, 0, 0x40 | 0x10, {1, 2}}, {6, 1, 0x1 | 0x40, {3}}}, {0, 1});
  struct Case {
    int32_t id;
    uint32_t mask;
    GuestAddress result;  // 1: the message
    std::vector<int32_t> lists;
  };
  // An unknown id, an empty mask and a transition the button lacks all return the message and post
  // nothing. Only id -1 is refused with 0.
  const Case cases[] = {{6, 0x40, 1, {2}}, {6, 0x10, 1, {1}}, {6, 0x80, 1, {}}, {6, 0, 1, {}},
                        {9, 0x40, 1, {}},  {-1, 0x40, 0, {}}};
  for (const Case& c : cases) {
    const GuestAddress msg = message(kById, 0, c.id, int32_t(c.mask));
    EXPECT_EQ(func_004b59b0(m, msg), c.result ? msg : 0u) << c.id << " " << c.mask;
    EXPECT_EQ(posted(m), c.lists) << c.id << " " << c.mask;
  }
  EXPECT_EQ(func_004b59b0(m, message(kById, 3, 6, 0x40)), 0u);  // no node 3
  int32_t id = 0;
  const GuestAddress idAt = qz_h2g(arena_alloc(4, 0));
  // Looks up the id of a listed button by frame entry and position. Entry 0 lists two buttons, so
  // position 1 gives id 6 and position 2 is refused; entry 1 doesn't exist because the world has
  // one cue.
  EXPECT_EQ(func_004b62a0(m, node_of(m, 0)->frameTable, 0, 1, idAt), node_of(m, 0)->frameTable);
  std::memcpy(&id, qz_g2h(idAt), 4);
  EXPECT_EQ(id, 6);
  EXPECT_EQ(func_004b62a0(m, node_of(m, 0)->frameTable, 0, 2, idAt), 0u);
  EXPECT_EQ(func_004b62a0(m, node_of(m, 0)->frameTable, 1, 0, idAt), 0u);
  arena_free(qz_g2h(idAt));
  TearDownMessages();
  Sgt2dMaestroDestroy(m);
}

// ---- The default handler ----

TEST_F(Buttons, HandlerDrivesNodesThroughTheirCues) {
  const GuestAddress m = world({}, {}, {}, 3);
  ASSERT_EQ(section(func_004b2f10, m, AnmMaestroTables::labels_section({{{'e', 'n', 'd', 0}, 0, 2}})), m);
  Sgt2dAnimNode* n = node_of(m, 0);
  Sgt2dAnim* anim = &n->anim;
  // True means the handler returned the message, that is, accepted it. Accepting doesn't mean that
  // the node moved, so the cue and the flags are checked separately.
  auto run = [&](int32_t type, int32_t a = 0) {
    const GuestAddress msg = message(type, 0, a);
    return func_004b5b50(m, msg) == msg;
  };
  n->flags = kSgt2dNodePaused;
  EXPECT_TRUE(run(kPlay));
  EXPECT_EQ(n->flags, 0u);
  EXPECT_TRUE(run(kStop));
  EXPECT_EQ(n->flags, kSgt2dNodePaused);
  EXPECT_TRUE(run(kPrevious));  // at cue 0: nothing
  EXPECT_EQ(func_004b1a80(anim), 0);
  EXPECT_EQ(n->flags & kSgt2dNodeEntered, 0u);
  EXPECT_TRUE(run(kNext));  // a paused node still moves
  EXPECT_EQ(func_004b1a80(anim), 1);
  EXPECT_NE(n->flags & kSgt2dNodeEntered, 0u);
  // Cleared before a step so that the entered bit can only come from the message that follows.
  n->flags = 0;
  EXPECT_TRUE(run(kGoLabel, 0));
  EXPECT_EQ(func_004b1a80(anim), 2);
  n->flags = 0;
  EXPECT_TRUE(run(kNext));  // at the last cue: nothing
  EXPECT_EQ(func_004b1a80(anim), 2);
  EXPECT_EQ(n->flags, 0u);
  EXPECT_TRUE(run(kPrevious));
  EXPECT_EQ(func_004b1a80(anim), 1);
  n->flags = 0;
  EXPECT_TRUE(run(kGoLabel, 4));  // no such label
  EXPECT_EQ(func_004b1a80(anim), 1);
  EXPECT_EQ(n->flags, 0u);
  // The direct jump below starts from cue 1 as well, where the node stood before this message, so
  // the two results can be compared. The test ties the handler to that jump and doesn't fix which
  // cue it stops at.
  EXPECT_TRUE(run(kGoIndex, 9));  // beyond the last cue: where the jump stops, entered set
  const int32_t after = func_004b1a80(anim);
  Sgt2dAnimGotoKeyFrameListByIndex(anim, FUN_004b4a60(m, 0) + 32, 1);
  Sgt2dAnimGotoKeyFrameListByIndex(anim, FUN_004b4a60(m, 0) + 32, 9);
  EXPECT_EQ(func_004b1a80(anim), after);
  EXPECT_NE(n->flags & kSgt2dNodeEntered, 0u);
  TearDownMessages();
  Sgt2dMaestroDestroy(m);
}

TEST_F(Buttons, HandlerPostsMovesTheCursorAndRefuses) {
  const ButtonObject o = button_object(1, 0);
  const GuestAddress m = world({o}, {{2, 0, 0x11, {6}}}, {0});
  Sgt2dMaestro* mm = maestro_at(m);
  const GuestAddress post = message(kPost, 0, 3);
  EXPECT_EQ(func_004b5b50(m, post), post);
  EXPECT_EQ(posted(m), (std::vector<int32_t>{3}));
  for (int32_t t : {kNothing, kNothing2}) {
    const GuestAddress msg = message(t);
    EXPECT_EQ(func_004b5b50(m, msg), msg);
  }
  // The scales turn screen units into fractions: 320 / 640 and 224 / 448 are both 0.5. An aspect
  // of 1 leaves them unchanged.
  mm->cursorScaleX = qzpc_ee_div(1.0f, 640.0f);
  mm->cursorScaleY = qzpc_ee_div(1.0f, 448.0f);
  mm->cursorAspect = 1.0f;
  Pick::hits().insert(o.region(0));
  const GuestAddress move = message(kCursor, 0, 320, 224);
  EXPECT_EQ(func_004b5b50(m, move), move);
  EXPECT_EQ(mm->cursorX, 0.5f);
  EXPECT_EQ(mm->cursorY, 0.5f);
  EXPECT_EQ(posted(m), (std::vector<int32_t>{6}));  // the cursor pass ran
  const GuestAddress down = message(kMouse, 0, 1);
  EXPECT_EQ(func_004b5b50(m, down), down);
  EXPECT_EQ(mm->mouseButton, 1);
  const GuestAddress byId = message(kById, 0, 2, 0x10);
  EXPECT_EQ(func_004b5b50(m, byId), byId);
  // One posting for two messages: the press posts nothing because flags 0x11 lack 0x40, and the
  // by-id message raises 0x10, whose slot 0 holds list 6.
  EXPECT_EQ(posted(m), (std::vector<int32_t>{6}));
  // Refusals: type 12 (refuse action), 13 (planted refuse), 14, -1; a target outside the nodes.
  for (int32_t t : {12, 13, 14, -1}) EXPECT_EQ(func_004b5b50(m, message(t)), 0u) << t;
  // Cleared first, so a stop that reached node 0 in spite of target 99 would show as the paused
  // flag.
  node_of(m, 0)->flags = 0;
  EXPECT_EQ(func_004b5b50(m, message(kStop, 99)), 0u);
  EXPECT_EQ(node_of(m, 0)->flags, 0u);
  // A foreign dispatch word is refused.
  qz_guest_write32(kSgt2dHandlerDispatch + 4 * kPlay, 0x4B5B98);
  node_of(m, 0)->flags = kSgt2dNodePaused;
  EXPECT_EQ(func_004b5b50(m, message(kPlay)), 0u);
  // Asked again to show that a refusal leaves nothing behind that would let the second call
  // through.
  EXPECT_EQ(func_004b5b50(m, message(kPlay)), 0u);
  EXPECT_EQ(node_of(m, 0)->flags, kSgt2dNodePaused);
  TearDownMessages();
  Sgt2dMaestroDestroy(m);
}

TEST_F(Buttons, Type14StopsTheQueueUnderTheDefaultHandler) {
  const GuestAddress m = world({}, {}, {});
  maestro_at(m)->messageHandler = kSgt2dDefaultHandler;
  // A posted message takes its target from the node current when it is posted, so this has to be
  // set before the lists are posted.
  maestro_at(m)->currentNode = 0;  // the lists' messages take node 0
  ASSERT_EQ(func_004b39f0(m, 13), m);  // type 14
  ASSERT_EQ(func_004b39f0(m, 0), m);   // type 1: stop
  node_of(m, 0)->flags = 0;
  // List 13 was posted first, so its refused type 14 ends this run with 0 before the stop is
  // reached. The stop stays queued and pauses the node on the next run.
  EXPECT_EQ(func_004b3cc0(m), 0u);
  EXPECT_EQ(node_of(m, 0)->flags, 0u);
  EXPECT_EQ(func_004b3cc0(m), m);  // the rest waited
  EXPECT_EQ(node_of(m, 0)->flags, kSgt2dNodePaused);
  // A posted message whose target is no node (posted outside any node) is refused.
  maestro_at(m)->currentNode = -1;
  ASSERT_EQ(func_004b39f0(m, 0), m);
  node_of(m, 0)->flags = 0;
  EXPECT_EQ(func_004b3cc0(m), 0u);
  EXPECT_EQ(node_of(m, 0)->flags, 0u);
  Sgt2dMaestroDestroy(m);
}

}  // namespace
}  // namespace anim2dtest
