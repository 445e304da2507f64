// The model file reader over builder-made files, with recording engine readers and worker.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Graphics/Model/mdl_anim.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "Graphics/Model/mdl_mat_anim.h"
#include "Graphics/Model/mdl_reader.h"
#include "Graphics/Model/mdl_setup.h"
#include "chunk_builder.h"
#include "model_fixture.h"
#include "rmd_builder.h"
#include "sg/sg_stream.h"

namespace mdltest {
namespace {

struct ReadLog {
  std::vector<std::string> calls;
  uint32_t next = 0x10;
};
ReadLog& rl() {
  static ReadLog l;
  return l;
}
// A distinct fake engine object per call.
GuestAddress fake(const char* what) {
  rl().calls.push_back(what);
  return qz_h2g(sgtest::arena_alloc(16, 0));
}

class Reader : public Models {
 protected:
  void SetUp() override {
    Models::SetUp();
    rl() = ReadLog{};
    MdlCalls& c = mdl_calls();
    c.clump_read = [](void*) -> void* { return qz_g2h(fake("clump")); };
    c.texdict_read = [](void*) -> void* { return qz_g2h(fake("texdict")); };
    c.texdict_destroy = [](void*) -> int32_t { return 1; };
    c.anim_read = [](GuestAddress) { return fake("anim"); };
    c.pi_texdict_read = [](GuestAddress) -> GuestAddress { return 0; };
    c.uv_dict_read = [](GuestAddress, GuestAddress) { return fake("uv"); };
    c.uv_dict_current = [](GuestAddress, GuestAddress d) {
      rl().calls.push_back("current");
      return d;
    };
    c.texture_append = [](GuestAddress, GuestAddress) {};
    c.async_request = [](int32_t kind, const char*, const char*, int32_t, void*, void*, int32_t, const char*, void*,
                         void*, const char* file, int32_t) -> GuestAddress {
      EXPECT_STREQ(file, "Graphics/Model/mdlManager");
      return fake(("request " + std::to_string(kind)).c_str());
    };
  }
  // A model whose load stream reads the file image; sync selects flag 0x4000.
  GuestAddress read(const std::vector<uint8_t>& file, bool sync = true, std::string* err = nullptr) {
    const GuestAddress m = mdlInit(kMdlTypeEnemy, 1);
    if (sync) mdl_at(m)->flags |= kMdlFlagSyncLoad;
    const GuestAddress image = block(uint32_t(file.size()) + 1);
    std::memcpy(qz_g2h(image), file.data(), file.size());
    const GuestAddress l = block(sizeof(MdlLoadStream));
    std::memset(qz_g2h(l), 0, sizeof(MdlLoadStream));
    MdlLoadStream* ls = qz_guest_ptr<MdlLoadStream>(l);
    ls->image = image;
    ls->image_size = uint32_t(file.size());
    const SgMemory mem{image, uint32_t(file.size())};
    ls->stream = qz_h2g(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &mem));
    mdl_at(m)->load_stream = l;
    testing::internal::CaptureStderr();
    EXPECT_EQ(mdlStreamParseChunks(m), 1);
    const std::string e = testing::internal::GetCapturedStderr();
    if (err) *err = e;
    return m;
  }
  static MdlLoadStream* load(GuestAddress m) { return qz_guest_ptr<MdlLoadStream>(mdl_at(m)->load_stream); }
  static MdlAnimTable* table(GuestAddress m, int s = 0) {
    const GuestAddress t = mdl_at(m)->slots[s].table;
    return t ? qz_guest_ptr<MdlAnimTable>(t) : nullptr;
  }
  static MdlAnimEntry* entry(GuestAddress m, int s, int id) {
    return qz_guest_ptr<MdlAnimEntry>(table(m, s)->entries + 80u * uint32_t(id));
  }
  static std::vector<uint16_t> helpers_of(GuestAddress list) {
    std::vector<uint16_t> out;
    for (GuestAddress n = list ? qz_guest_read32(list) : 0; n; n = qz_guest_ptr<MdlEffectNode>(n)->next)
      out.push_back(qz_guest_ptr<MdlEffectNode>(n)->helper);
    return out;
  }
};

TEST_F(Reader, TablesSlotsEntriesAndPlaceholders) {
  rmd::Builder b;
  b.placeholder().next_entry().anim().next_entry().entry(2.0f, 16).next_slot().count(3).next_entry(2).placeholder();
  const GuestAddress m = read(b.build());
  ASSERT_NE(table(m), nullptr);
  EXPECT_EQ(table(m)->count, 32);  // no count chunk before slot 0's table
  EXPECT_EQ(entry(m, 0, 0)->animation, kMdlPlaceholderMark);
  EXPECT_TRUE(mdl_anim_entry(&mdl_at(m)->slots[0], 0) != nullptr);  // a placeholder counts as an entry
  EXPECT_FALSE(mdl_anim_entry_plays(entry(m, 0, 0)));
  EXPECT_NE(entry(m, 0, 1)->animation, 0u);
  EXPECT_EQ(entry(m, 0, 2)->base.right.x, 2.0f);
  ASSERT_NE(table(m, 1), nullptr);
  EXPECT_EQ(table(m, 1)->count, 3);
  EXPECT_EQ(entry(m, 1, 2)->animation, kMdlPlaceholderMark);
  EXPECT_EQ(load(m)->counts[1], 3);
  EXPECT_EQ(load(m)->counts[0], 32);
}

// An entry record sets the base matrix only: the animation word and the flags after it are the
// animation chunk's (the destroy frees that word), whatever the record's last 16 bytes hold.
TEST_F(Reader, AnEntryRecordSetsOnlyTheBaseMatrix) {
  std::vector<uint8_t> hostile(80, 0);
  const float m[16] = {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1};
  std::memcpy(hostile.data(), m, 64);
  const uint32_t words[4] = {0x00123450, 1, 0xFFFFFFFF, 7};  // an animation to free, the alias flag
  std::memcpy(hostile.data() + 64, words, 16);
  rmd::Builder b;
  b.anim().entry(2.0f, 16).next_entry().raw(0xF0F00005, hostile);
  const GuestAddress model = read(b.build());
  ASSERT_NE(table(model), nullptr);
  EXPECT_EQ(entry(model, 0, 0)->base.right.x, 2.0f);
  EXPECT_NE(entry(model, 0, 0)->animation, 0u);  // the animation chunk's, kept
  EXPECT_EQ(entry(model, 0, 1)->base.up.y, 3.0f);
  EXPECT_EQ(entry(model, 0, 1)->animation, 0u);
  EXPECT_EQ(entry(model, 0, 1)->flags, 0u);
}

TEST_F(Reader, EffectDataAndUvDictionariesBeforeAndAfterTheClump) {
  rmd::Builder b;
  b.effect(10, 12, 8).uv_dict().clump().clump().next_entry(2).effect(7, 7, 4).uv_dict();
  const GuestAddress m = read(b.build());
  EXPECT_EQ(helpers_of(mdl_at(m)->effects), (std::vector<uint16_t>{12, 11, 10}));
  const MdlAnimResourceSet* r = qz_guest_ptr<MdlAnimResourceSet>(mdl_at(m)->slots[0].resources);
  EXPECT_EQ(helpers_of(qz_guest_read32(r->lists + 8)), (std::vector<uint16_t>{7}));
  // Ids first + 1 to last share the first's data.
  const GuestAddress first = qz_guest_read32(mdl_at(m)->effects);
  const GuestAddress second = qz_guest_ptr<MdlEffectNode>(first)->next;
  EXPECT_EQ(qz_guest_ptr<MdlEffectNode>(first)->data, qz_guest_ptr<MdlEffectNode>(second)->data);
  // One clump read; the first UV dictionary is model-wide and current, the second entry 2's.
  EXPECT_EQ(rl().calls, (std::vector<std::string>{"uv", "current", "clump", "uv"}));
  const MdlUvAnimTable* t = qz_guest_ptr<MdlUvAnimTable>(reinterpret_cast<MdlUvAnimSlot*>(mdl_at(m)->uv_slot)->table);
  EXPECT_NE(t->dictionary, 0u);
  EXPECT_NE(qz_guest_ptr<MdlUvAnimEntry>(t->entries + 16)->dictionary, 0u);
  EXPECT_EQ(qz_guest_ptr<MdlUvAnimEntry>(t->entries)->dictionary, 0u);
}

TEST_F(Reader, AsynchronousRequestsAliasesAndDeferredChunks) {
  rmd::Builder b;
  b.tex_dict().uv_dict().placeholder().clump().next_entry().uv_dict().alias(0).mat_anim(0, {1, 2}).mat_anim(1, {3});
  const GuestAddress m = read(b.build(), false);
  MdlLoadStream* l = load(m);
  EXPECT_EQ(rl().calls, (std::vector<std::string>{"request 8", "request 7", "request 7"}));
  EXPECT_NE(l->tex_request, 0u);
  EXPECT_NE(l->uv_request, 0u);
  EXPECT_NE(l->clump_stream, 0u);
  EXPECT_EQ(mdl_at(m)->clump, 0u);
  EXPECT_NE(qz_guest_read32(l->uv_requests + 4), 0u);
  uint16_t source;
  std::memcpy(&source, qz_g2h(l->alias_maps[0] + 2), 2);
  EXPECT_EQ(source, 0);
  std::memcpy(&source, qz_g2h(l->alias_maps[0]), 2);
  EXPECT_EQ(source, 0xFFFF);
  ASSERT_NE(l->deferred, 0u);
  const MdlDeferredChunk* d = qz_guest_ptr<MdlDeferredChunk>(l->deferred);  // newest first
  EXPECT_EQ(d->type, 0xF0F00081u);
  EXPECT_EQ(d->entry, 1);
  EXPECT_EQ(qz_guest_ptr<MdlDeferredChunk>(d->next)->type, 0xF0F00080u);
}

TEST_F(Reader, SynchronousAliasSharesAnimationAndLists) {
  rmd::Builder b;
  b.clump().anim().effect(3, 3, 4).shared(8).next_entry().placeholder().alias(0);
  const GuestAddress m = read(b.build());
  EXPECT_EQ(entry(m, 0, 1)->animation, entry(m, 0, 0)->animation);
  EXPECT_EQ(entry(m, 0, 1)->flags & 1, 1u);
  const MdlAnimResourceSet* r = qz_guest_ptr<MdlAnimResourceSet>(mdl_at(m)->slots[0].resources);
  EXPECT_EQ(helpers_of(qz_guest_read32(r->lists + 4)), (std::vector<uint16_t>{3}));
  EXPECT_NE(qz_guest_read32(r->wrappers + 4), 0u);
}

// An alias takes copies of its source's list and wrapper in place of its entry's own, which are
// released: the release of the slot leaves as many blocks live as without the entry's own data. An
// entry aliased to itself keeps its data and leaves as many as without the alias.
TEST_F(Reader, AnAliasReleasesItsEntrysOwnListAndWrapper) {
  auto left_after_release = [&](bool own, bool self_alias) {
    const int before = sgtest::arena_live_with_hint(kMdlHint);
    rmd::Builder b;
    b.clump().anim().effect(3, 3, 4).shared(8).next_entry().placeholder();
    if (own) b.effect(5, 5, 4).shared(8);
    b.alias(0).next_entry().placeholder().effect(6, 6, 4).shared(8);
    if (self_alias) b.alias(2);
    const GuestAddress m = read(b.build());
    const MdlAnimResourceSet* r = qz_guest_ptr<MdlAnimResourceSet>(mdl_at(m)->slots[0].resources);
    EXPECT_EQ(helpers_of(qz_guest_read32(r->lists + 4)), (std::vector<uint16_t>{3}));
    EXPECT_EQ(helpers_of(qz_guest_read32(r->lists + 8)), (std::vector<uint16_t>{6}));
    EXPECT_NE(qz_guest_read32(r->wrappers + 8), 0u);
    func_003132c0(&mdl_at(m)->slots[0]);
    return sgtest::arena_live_with_hint(kMdlHint) - before;
  };
  EXPECT_EQ(left_after_release(true, false), left_after_release(false, false)) << "the entry's own data";
  EXPECT_EQ(left_after_release(false, true), left_after_release(false, false)) << "an alias to itself";
}

// An alias releases what its entry held of its own (an animation, a material-animation list, a UV
// dictionary) before it takes its source's, and an entry aliased to itself keeps its own: each
// release leaves as many blocks live as a model whose entry held nothing.
TEST_F(Reader, AnAliasReleasesItsEntrysOwnAnimationListAndDictionary) {
  release_into_arena();
  struct Kind {
    const char* name;
    std::function<void(rmd::Builder&)> add;
    std::function<void(GuestAddress)> release;
  } kinds[] = {
      {"animation", [](rmd::Builder& b) { b.anim(); },
       [](GuestAddress m) { func_003132c0(&mdl_at(m)->slots[0]); }},
      {"material-animation list", [](rmd::Builder& b) { b.mat_anim(0, {1, 2}); },
       [](GuestAddress m) { mdlReleaseAnimEntryTable(mdl_at(m)->mat_anim_table); }},
      {"UV dictionary", [](rmd::Builder& b) { b.uv_dict(); },
       [](GuestAddress m) {
         mdlReleaseBlendTrack(reinterpret_cast<MdlUvAnimSlot*>(mdl_at(m)->uv_slot)->table);
       }},
  };
  for (const Kind& k : kinds) {
    auto left_after_release = [&](bool own, bool self_alias) {
      const int before = sgtest::arena().live;
      rmd::Builder b;
      b.clump().placeholder();
      k.add(b);
      b.next_entry().placeholder();
      if (own || self_alias) k.add(b);
      b.alias(self_alias ? 1 : 0);
      const GuestAddress m = read(b.build());
      k.release(m);
      return sgtest::arena().live - before;
    };
    const int none = left_after_release(false, false);
    EXPECT_EQ(left_after_release(true, false), none) << k.name << ": the entry's own";
    EXPECT_EQ(left_after_release(false, true), none) << k.name << ": an alias to itself";
  }
}

// The material-animation and UV tables are the model's, shared by the slots' aliases. Each case
// ends with every list and dictionary still held alive and released exactly once with the tables:
// - a chain: slot 0 aliases entry 1 to entry 0, slot 1 then entry 0 to entry 2, so entry 0's own
//   data, which entry 1 borrows, is given up (it was released and entry 1 read freed memory);
// - a pair: slot 0 aliases entry 1 to entry 0, slot 1 entry 0 to entry 1, which already holds
//   entry 0's own data (both were marked borrowed and neither released it).
TEST_F(Reader, AliasesAcrossSlotsKeepWhatIsBorrowedAndReleaseEverythingOnce) {
  mdl_calls().clump_read = [](void*) -> void* { return qz_g2h(clump({})); };  // material animation walks it
  mdl_calls().dict_destroy = [](GuestAddress d) -> int32_t {
    sgtest::arena_free(qz_g2h(d));
    return 1;
  };
  // A list that becomes a node: two transparency keys over "skin".
  ChunkBuilder payload;
  payload.u32(2).f32(10.0f).u32(8).u32(4).u32(0).bytes({'s', 'k', 'i', 'n'}).f32(0).f32(0).f32(10).f32(0.5f);
  const std::vector<uint8_t> keys = payload.build();
  struct Case {
    const char* name;
    std::function<void(rmd::Builder&)> slot1;
  } cases[] = {
      {"chain", [](rmd::Builder& b) { b.placeholder().alias(2); }},
      {"pair", [](rmd::Builder& b) { b.placeholder().alias(1); }},
  };
  for (const Case& c : cases) {
    rmd::Builder b;
    b.clump().placeholder().mat_anim(0, keys).uv_dict().next_entry().placeholder().alias(0);
    b.next_entry().placeholder().mat_anim(0, keys).uv_dict().next_slot();
    c.slot1(b);
    const uint32_t bad_before = sgtest::arena().bad_frees;
    const GuestAddress m = read(b.build());
    const MdlMatAnimEntry* mat =
        qz_guest_ptr<MdlMatAnimEntry>(qz_guest_ptr<MdlMatAnimTable>(mdl_at(m)->mat_anim_table)->entries);
    const GuestAddress uv_table = reinterpret_cast<MdlUvAnimSlot*>(mdl_at(m)->uv_slot)->table;
    const MdlUvAnimEntry* uv = qz_guest_ptr<MdlUvAnimEntry>(qz_guest_ptr<MdlUvAnimTable>(uv_table)->entries);
    std::vector<GuestAddress> held;
    for (int i = 0; i < 3; ++i) {
      for (GuestAddress a : {mat[i].list, uv[i].dictionary}) {
        ASSERT_NE(a, 0u) << c.name << ": entry " << i;
        EXPECT_EQ(sgtest::arena_header(qz_g2h(a))[1], sgtest::kLive) << c.name << ": entry " << i << " holds freed data";
        held.push_back(a);
      }
    }
    // The material animation an entry plays reads its list.
    EXPECT_EQ(qz_guest_ptr<MdlMatAnimNode>(qz_guest_read32(mat[1].list))->tracks[0].duration, 10.0f) << c.name;
    mdlReleaseAnimEntryTable(mdl_at(m)->mat_anim_table);
    mdlReleaseBlendTrack(uv_table);
    EXPECT_EQ(sgtest::arena().bad_frees, bad_before) << c.name << ": released twice";
    for (GuestAddress a : held) EXPECT_EQ(sgtest::arena_header(qz_g2h(a))[1], sgtest::kDead) << c.name << ": kept";
  }
}

// Data an entry reads of its own after an alias, or over data of its own, is its own: released
// with the model, once, as is what it replaces (the animation and the UV dictionaries read after
// an alias stayed marked borrowed; a placeholder mark, or a second dictionary of an entry or of
// the model, replaced what was there without releasing it).
TEST_F(Reader, DataReadOverAnAliasOrOverDataOfItsOwnIsReleasedWithTheModel) {
  release_into_arena();
  const auto release_all = [](GuestAddress m) {
    func_003132c0(&mdl_at(m)->slots[0]);
    if (const GuestAddress t = reinterpret_cast<MdlUvAnimSlot*>(mdl_at(m)->uv_slot)->table) mdlReleaseBlendTrack(t);
  };
  struct Case {
    const char* name;
    std::function<void(rmd::Builder&)> make;
  } cases[] = {
      {"an animation after an alias", [](rmd::Builder& b) { b.clump().anim().next_entry().placeholder().alias(0).anim(); }},
      {"a placeholder over an animation", [](rmd::Builder& b) { b.clump().anim().placeholder(); }},
      {"a UV dictionary after an alias",
       [](rmd::Builder& b) { b.clump().placeholder().uv_dict().next_entry().placeholder().alias(0).uv_dict(); }},
      {"a second UV dictionary of an entry", [](rmd::Builder& b) { b.clump().placeholder().uv_dict().uv_dict(); }},
      {"a second model-wide UV dictionary", [](rmd::Builder& b) { b.uv_dict().uv_dict().clump().placeholder(); }},
  };
  for (const Case& c : cases) {
    const int before = sgtest::arena().live;
    const uint32_t bad_before = sgtest::arena().bad_frees;
    rmd::Builder b;
    c.make(b);
    release_all(read(b.build()));
    // What stays is the model record, its load stream, the file image, the stream and the clump.
    rmd::Builder bare;
    bare.clump().placeholder();
    const int after = sgtest::arena().live;
    release_all(read(bare.build()));
    EXPECT_EQ(after - before, sgtest::arena().live - after) << c.name;
    EXPECT_EQ(sgtest::arena().bad_frees, bad_before) << c.name;
  }
}

// Each hostile chunk is refused with one line and writes nothing; a good chunk after it is read.
TEST_F(Reader, HostileChunksAreRefused) {
  struct Case {
    const char* name;
    std::function<void(rmd::Builder&)> make;
    std::function<bool(GuestAddress)> untouched;
    int count = 32;
  } cases[] = {
      {"entry id past the count", [](rmd::Builder& b) { b.count(2).next_entry(5).entry(3.0f); },
       [](GuestAddress m) { return table(m) == nullptr || table(m)->count == 2; }, 2},
      {"entry payload over 80", [](rmd::Builder& b) { b.entry(3.0f, 100); },
       [](GuestAddress m) { return entry(m, 0, 0)->base.right.x == 1.0f; }},
      {"scale over 696", [](rmd::Builder& b) { b.scale(4000); }, [](GuestAddress) { return true; }},
      {"helper count past the chunk", [](rmd::Builder& b) { b.helpers({rmd::Helper{}}, 40); },
       [](GuestAddress m) { return mdl_at(m)->helpers == 0; }},
      {"effect header past the chunk", [](rmd::Builder& b) { b.effect(1, 1, 4, 0, 0, 1000).count(4); },
       [](GuestAddress m) { return helpers_of(mdl_at(m)->effects).empty(); }, 4},
      {"alias without a table", [](rmd::Builder& b) { b.alias(0); },
       [](GuestAddress m) { return (entry(m, 0, 0)->flags & 1) == 0; }},
      {"alias source past the count", [](rmd::Builder& b) { b.count(2).placeholder().next_entry().alias(900); },
       [](GuestAddress m) { return (entry(m, 0, 1)->flags & 1) == 0; }, 2},
      {"count 0", [](rmd::Builder& b) { b.count(0); }, [](GuestAddress) { return true; }},
      {"count 65535", [](rmd::Builder& b) { b.count(65535); }, [](GuestAddress) { return true; }},
      {"length past the file", [](rmd::Builder& b) { b.raw(0xF0F00005, {1, 2, 3}, ChunkBuilder::claimed(5000)); },
       [](GuestAddress m) { return table(m) == nullptr; }},
  };
  for (const Case& c : cases) {
    rmd::Builder b;
    c.make(b);
    b.placeholder();
    std::string err;
    const GuestAddress m = read(b.build(), true, &err);
    EXPECT_NE(err.find("qzmdl: model file chunk"), std::string::npos) << c.name;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << c.name << ": one line";
    EXPECT_TRUE(c.untouched(m)) << c.name;
    // The placeholder after the bad chunk is read into a table of the count in force.
    const int want = std::string(c.name) == "length past the file" ? 0 : c.count;
    EXPECT_EQ(table(m) ? int(table(m)->count) : 0, want) << c.name;
  }
}

TEST_F(Reader, HelperPointsAndContainers) {
  rmd::Builder b;
  rmd::Helper h1, h2;
  h2.id = 501;
  h2.node = 7;
  b.begin_container().helpers({h1, h2}).end_container().end().placeholder();
  const GuestAddress m = read(b.build());
  ASSERT_NE(mdl_at(m)->helpers, 0u);
  const MdlHelperTable* t = qz_guest_ptr<MdlHelperTable>(mdl_at(m)->helpers);
  EXPECT_EQ(t->count, 2);
  EXPECT_EQ(t->refs, 1);
  EXPECT_EQ(qz_guest_ptr<MdlHelperPoint>(t->points + 80)->helper, 501u);
  EXPECT_EQ(qz_guest_ptr<MdlHelperPoint>(t->points + 80)->node, 7u);
  EXPECT_EQ(table(m), nullptr);  // reading stopped at the end chunk
}

}  // namespace
}  // namespace mdltest
