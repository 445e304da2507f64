// A load's texture list over the engine's texture module: a texture joins the current dictionary
// and the list once per name, and the list's release destroys the textures it still finds there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../sg/sg_fixture.h"
#include "Harlow/Field/q_scene.h"
#include "sg/sg_memory.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_texture.h"
#include "sg_object_modules.h"

namespace {

using namespace sgtest;

// Opens the engine with its object modules and gives each test an empty current dictionary and an
// empty texture list.
class SceneTextureList : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    ASSERT_TRUE(open_object_modules(true, false));
    current_ = static_cast<SgTexDictionary*>(qzsg_SgTexDictionaryCreate());
    ASSERT_NE(current_, nullptr);
    qzsg_SgTexDictionarySetCurrent(current_);
    // The list is a single zeroed guest word holding the address of the first node, so 0 means
    // empty.
    list_ = qz_h2g(sg_calloc(1, 4, 0x40000));
    ASSERT_NE(list_, 0u);
  }
  void TearDown() override {
    // The current dictionary is unset before it is destroyed, so the module does not keep pointing
    // at it.
    qzsg_SgTexDictionarySetCurrent(nullptr);
    qzsg_SgTexDictionaryDestroy(current_);
    close_object_modules(true, false);
    Engine::TearDown();
  }
  // Makes a texture that belongs to no dictionary yet, with the name and filter word the append
  // reads.
  static SgTexture* named(const char* name, uint32_t filter) {
    SgTexture* t = qzsg_SgTextureCreate(nullptr);
    qzsg_func_003ef470(t, name);
    t->filterAddressing = filter;
    return t;
  }
  std::vector<std::string> dictionary_names() const {
    std::vector<std::string> names;
    qzsg_SgTexDictionaryForAllTextures(
        current_,
        [](SgTexture* t, void* out) {
          static_cast<std::vector<std::string>*>(out)->push_back(t->name);
          return t;
        },
        &names);
    return names;
  }
  // Follows the guest addresses from node to node until 0, giving the names in list order.
  std::vector<std::string> list_names() const {
    std::vector<std::string> names;
    for (GuestAddress n = qz_guest_read32(list_); n; n = qz_guest_ptr<SceneTextureNode>(n)->next)
      names.push_back(qz_guest_ptr<SceneTextureNode>(n)->name);
    return names;
  }

  SgTexDictionary* current_ = nullptr;
  GuestAddress list_ = 0;
};

TEST_F(SceneTextureList, ATextureJoinsTheDictionaryAndTheListOncePerName) {
  SgTexture* a = named("wall_a", 0x1102);
  SgTexture* b = named("floor_b", 0x06);
  SgTexture* again = named("wall_a", 0x01);
  testing::internal::CaptureStdout();
  Q_Scene_AppendTextureToList(list_, qz_h2g(a));
  Q_Scene_AppendTextureToList(list_, qz_h2g(b));
  Q_Scene_AppendTextureToList(list_, qz_h2g(again));  // its name is held already: nothing changes
  const std::string out = testing::internal::GetCapturedStdout();
  // The mode printed is the low byte of the filter word: 0x1102 gives 2. The line is printed for
  // the refused texture too.
  EXPECT_EQ(out, "wall_a filter mode = 2\nfloor_b filter mode = 6\nwall_a filter mode = 1\n");
  EXPECT_EQ(list_names(), (std::vector<std::string>{"wall_a", "floor_b"}));
  EXPECT_EQ(dictionary_names().size(), 2u);
  EXPECT_EQ(qzsg_func_003ef650(current_, "wall_a"), a);
  EXPECT_EQ(again->dictionary, 0u);
  // The refused texture joined no dictionary, so the test still has to destroy it.
  qzsg_SgTextureDestroy(again);
}

// The list keeps names, and its release looks each one up in the current dictionary. A texture
// taken out in between is not found and keeps its references.
TEST_F(SceneTextureList, ReleaseDestroysWhatTheDictionaryStillHoldsAndSkipsWhatIsGone) {
  SgTexture* a = named("wall_a", 0);
  SgTexture* b = named("floor_b", 0);
  testing::internal::CaptureStdout();
  Q_Scene_AppendTextureToList(list_, qz_h2g(a));
  Q_Scene_AppendTextureToList(list_, qz_h2g(b));
  testing::internal::GetCapturedStdout();
  // Raises the count from 1 to 2, so that the texture outlives the release with 1.
  ++a->refCount;  // a material holds it too
  qzsg_SgTexDictionaryRemoveTexture(b);  // no longer in the current dictionary
  const int32_t bRefs = b->refCount;
  Q_Scene_DestroyTextureList(list_);
  EXPECT_EQ(qz_guest_read32(list_), 0u);
  EXPECT_EQ(a->refCount, 1);  // the list's reference dropped; the material's is left
  EXPECT_EQ(b->refCount, bRefs);
  Q_Scene_DestroyTextureList(list_);  // an empty list: nothing happens
  // Drops the last reference, which also takes the texture out of the dictionary, as the final
  // check shows.
  qzsg_SgTextureDestroy(a);
  qzsg_SgTextureDestroy(b);
  EXPECT_TRUE(dictionary_names().empty());
}

}  // namespace
