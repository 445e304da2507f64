// Atomic drawing on real GL: atomics and world sectors made with the engine's create calls drawn
// under a fixed camera, pixels against bytes worked out here; the instancing cache's rebuilds,
// ring and vertex-array pool; programs and their uniform uploads through a spy table; the alpha
// test, alpha-fail passes, destination-alpha test and fog; context loss; and a test scene.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "atomic_gl_fixture.h"
#include "gl_spy.h"
#include "png_read.h"
#include "platform/gl/context.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/im2d.h"
#include "platform/gl/programs.h"
#include "platform/settings/qzpng.h"
#include "sg/sg_stream.h"
#include "temp_dir.h"
#include "test_picture.h"

namespace {

class AtomicDraw : public AtomicGl {
 protected:
  // Records the GL calls of one draw (the programs and entries it needs already exist).
  std::vector<gl_spy::Call> spy_draw(void* object, int want = 1) {
    gl_spy::take();
    gl_spy::install();
    EXPECT_EQ(qzgl_atomic_draw(object), want);
    auto calls = gl_spy::take();
    restore_gl();
    // What the spied calls recorded as uploaded or bound never reached GL: start afresh.
    qzgl_atomic_context_lost_for_tests();
    return calls;
  }
  static int count(const std::vector<gl_spy::Call>& calls, const std::string& name) {
    int n = 0;
    for (const auto& c : calls) n += c.name == name;
    return n;
  }
  static std::vector<uint8_t> rgba(const std::vector<uint8_t>& px, uint32_t x, uint32_t y) {
    const uint8_t* p = at(px, x, y);
    return {p[0], p[1], p[2], p[3]};
  }
};

// A model in the console's native form (its vertices only in the console's own packets) draws
// nothing; the first one drawn says so once, naming the file its native data was read from. A
// model that is merely empty says nothing.
TEST_F(AtomicDraw, ANativeFormModelDrawsNothingAndTheFirstSaysSoOnceNamingItsFile) {
  qzgl_native_said_reset_for_test();
  static GuestAddress image;
  image = block(64);
  const SgStreamNamer kept =
      sg_set_stream_namer([](GuestAddress at) -> const char* { return at - image < 64 ? "VOL:\\FIELD\\F001.RMD" : nullptr; });
  SgpGeometry* native = qzsg_SgpGeometryCreate(4, 2, kSgGeometryPrelit | kSgGeometryNative);
  ASSERT_NE(native, nullptr);
  const SgMemory m{image, 64};
  void* s = qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m);
  ASSERT_NE(s, nullptr);
  qzsg_readGeometryNative(static_cast<SgStream*>(s), 64, native, 0, 0);
  qzsg_SgStreamClose(s, nullptr);
  sg_set_stream_namer(kept);
  EXPECT_STREQ(sg_native_source(qz_h2g(native)), "VOL:\\FIELD\\F001.RMD");

  SgpGeometry* empty = qzsg_SgpGeometryCreate(0, 0, kSgGeometryPrelit);
  ASSERT_NE(empty, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzgl_atomic_draw(atomic(empty)), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("native"), std::string::npos);

  const std::string line =
      "qzgl: VOL:\\FIELD\\F001.RMD: a model in the console's native geometry form, which this renderer does not "
      "draw; it draws nothing\n";
  SgpAtomic* a = atomic(native);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzgl_atomic_draw(a), 0);
  EXPECT_EQ(qzgl_atomic_draw(a), 0);
  EXPECT_EQ(qzgl_atomic_draw(atomic(native)), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(err.find("native"), err.rfind("native")) << "one line: " << err;
  // Without a name from its stream the line says so.
  qzgl_native_said_reset_for_test();
  sg_native_forget(qz_h2g(native));
  testing::internal::CaptureStderr();
  EXPECT_EQ(qzgl_atomic_draw(a), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("qzgl: a file whose name is not known: a model in the console's"),
            std::string::npos);
  qzgl_native_said_reset_for_test();
}

TEST_F(AtomicDraw, AFilledAtomicShowsItsColourInTheConsolesSteps) {
  struct Case {
    uint8_t prelit, material;  // lit geometry with normals: the prelit byte as it is
  };
  const Case cases[] = {{255, 255}, {77, 255}, {200, 100}, {10, 250}, {128, 128}};
  for (const Case& c : cases) {
    frame();
    Quad q;
    q.rgba[0] = q.rgba[1] = q.rgba[2] = c.prelit;
    q.rgba[3] = 255;
    q.material = 0;
    SgpMaterial* m = material(c.material, c.material, c.material, 255);
    ASSERT_EQ(qzgl_atomic_draw(atomic({q}, {m}, kSgGeometryPrelit | kSgGeometryNormals | 0x20)), 1);
    const uint8_t want = quantised_byte(double(c.prelit) / 255.0 * double(c.material) / 255.0);
    const auto px = centre();
    EXPECT_EQ(px[0], want) << int(c.prelit) << " x " << int(c.material);
    EXPECT_EQ(px[2], want);
  }
  // 1.0 stays 1.0; 0.3 (77 / 255) becomes 38 / 128.
  EXPECT_EQ(quantised_byte(1.0), 255);
  EXPECT_EQ(quantised_byte(77.0 / 255.0), uint8_t(std::floor(38.0 / 128.0 * 255.0 + 1.0 / 512.0)));
}

TEST_F(AtomicDraw, TheLastBucketDrawsWhiteAndUntextured) {
  Quad left, right;
  left.x0 = 0.4f, left.x1 = 4;  // x is mirrored: positive x lands on the left
  right.x0 = -4, right.x1 = -0.4f;
  left.material = 0;
  right.material = -1;
  SgpMaterial* red = material(255, 0, 0, 255);
  ASSERT_EQ(qzgl_atomic_draw(atomic({left, right}, {red})), 1);
  const auto px = read();
  // Prelit 128 is full intensity once rescaled.
  EXPECT_EQ(rgba(px, kW / 4, kH / 2), (std::vector<uint8_t>{255, 0, 0, quantised_byte(128.0 / 255.0)}));
  const auto w = rgba(px, 3 * kW / 4, kH / 2);
  EXPECT_EQ(w[0], 255);
  EXPECT_EQ(w[1], 255);
  EXPECT_EQ(w[2], 255);
}

TEST_F(AtomicDraw, AlphaOneHalfIsSixtyFourForTheEqualTest) {
  // 254 / 255 x 128 / 255 x 128 = 63.9975, within 1/256 of 64.
  for (int ref : {64, 63}) {
    frame();
    Quad q;
    q.rgba[0] = q.rgba[1] = q.rgba[2] = 128;
    q.rgba[3] = 254;
    q.material = 0;
    SgpGsRenderStateSet(3, test_word(4, ref, 0));
    ASSERT_EQ(qzgl_atomic_draw(atomic({q}, {material(255, 255, 255, 128)})), 1);
    EXPECT_EQ(centre()[0], ref == 64 ? 255 : 0) << ref;
  }
}

TEST_F(AtomicDraw, AlphaFailPassesAreCulledWhenTheyCanProduceNothing) {
  Quad q;
  q.rgba[3] = 128;
  SgpAtomic* a = atomic({q});
  // Greater than 64 with the frame-buffer-only fail mode: vertex alpha 128 always passes.
  SgpGsRenderStateSet(3, test_word(6, 64, 1));
  ASSERT_EQ(qzgl_atomic_draw(a), 1);  // builds the program and the entry
  const int culled = qzgl_gl_feature("QZPC_PASSCULL");
  auto calls = spy_draw(a);
  EXPECT_EQ(count(calls, "DrawElements"), culled ? 1 : 2);
  EXPECT_EQ(centre()[0], 255);
  // Never, colour without alpha: only the inverted pass, with the alpha channel masked.
  frame(0, 0, 0, 0.5f);
  SgpGsRenderStateSet(3, test_word(0, 64, 3));
  ASSERT_EQ(qzgl_atomic_draw(a), 1);
  const auto px = centre();
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[3], 127);  // the destination alpha stays
  calls = spy_draw(a);
  ASSERT_EQ(count(calls, "DrawElements"), culled ? 1 : 2);
  bool masked = false;
  for (const auto& c : calls) {
    if (c.name == "ColorMask" && c.a.size() == 4 && c.a[3] == 0) masked = true;
    if (c.name == "DrawElements" && masked) break;
  }
  EXPECT_TRUE(masked);
  // Without culling both passes draw (a fresh process decides the switch; here the equal test,
  // which is never culled).
  SgpGsRenderStateSet(3, test_word(4, 64, 1));
  ASSERT_EQ(qzgl_atomic_draw(a), 1);
  EXPECT_EQ(count(spy_draw(a), "DrawElements"), 2);
}

TEST_F(AtomicDraw, TheDestinationAlphaTestKeepsOnlySetPixelsInModeTwo) {
  Quad q;
  q.rgba[0] = q.rgba[1] = q.rgba[2] = 128;
  q.rgba[3] = 128;
  SgpAtomic* a = atomic({q});
  struct Case {
    int mode;
    float dest_alpha;
    bool drawn;
  };
  const Case cases[] = {{2, 1.0f, true}, {2, 254.0f / 255.0f, false}, {1, 254.0f / 255.0f, true}, {1, 1.0f, false}};
  for (const Case& c : cases) {
    frame(0, 0, 0, c.dest_alpha);
    SgpGsRenderStateSet(3, c.mode == 2 ? 0xC000u : 0x4000u);
    ASSERT_EQ(qzgl_atomic_draw(a), 1);
    EXPECT_EQ(centre()[0], c.drawn ? 255 : 0) << c.mode << " " << c.dest_alpha;
  }
}

TEST_F(AtomicDraw, TheDestinationAlphaCopyCoversTheAtomicsRectangleOrTheWholeTarget) {
  // A small quad in front of the camera, and a triangle turned 45 degrees about y whose vertices
  // all lie at depth 1.41 but whose bounding box reaches behind the camera.
  Quad q;
  q.x0 = -1, q.x1 = 1, q.y0 = -1, q.y1 = 1;
  SgpAtomic* small = atomic({q});
  SgpGeometry* g = geometry({Quad{}});
  auto* pos = qz_guest_ptr<float>(sg_geometry_morph_target(g, 0)->verts);
  const float corners[4][3] = {{-5, -1, 7}, {5, -1, -3}, {5, 1, -3}, {-5, 1, 7}};
  std::memcpy(pos, corners, sizeof corners);
  SgpAtomic* turned = atomic(g);
  SgFrame* f = qz_guest_ptr<SgFrame>(turned->frame);
  f->ltm.right = {0.70710678f, 0, 0.70710678f};
  f->ltm.at = {-0.70710678f, 0, 0.70710678f};
  SgpGsRenderStateSet(3, 0xC000);  // destination-alpha test, mode 2
  const bool rect = qzgl_gl_feature("QZPC_DATE_RECT");
  struct Case {
    SgpAtomic* atomic;
    bool whole;
  };
  for (const Case& c : {Case{small, !rect}, Case{turned, true}}) {
    frame(0, 0, 0, 1);
    ASSERT_EQ(qzgl_atomic_draw(c.atomic), 1);
    EXPECT_EQ(centre()[0], 255);
    const auto calls = spy_draw(c.atomic);
    int copies = 0;
    for (const auto& call : calls) {
      if (call.name != "CopyTexSubImage2D") continue;
      ++copies;
      const bool whole = call.a[2] == 0 && call.a[3] == 0 && call.a[6] == kW && call.a[7] == kH;
      EXPECT_EQ(whole, c.whole) << call.a[2] << " " << call.a[3] << " " << call.a[6] << " " << call.a[7];
      if (!c.whole) {
        // The quad spans x, y in -0.2..0.2 of the view: pixels 25.6..38.4, widened by 2 and 3.
        EXPECT_EQ(call.a[2], 23u);
        EXPECT_EQ(call.a[6], 42u - 23u);
      }
    }
    EXPECT_EQ(copies, 1);
  }
}

TEST_F(AtomicDraw, EngineLightingAndTheViewerLightShadeGeometryWithNormals) {
  // Normals (0, 0, -1) face the camera. Engine lighting: prelit black + ambient 0.2 + a light of
  // 0.5 along +z (full on) = 0.7, in the console's steps: 89 / 128.
  SgpLight* amb = light(2, 0.2f, 0.2f, 0.2f);
  SgpLight* sun = light(1, 0.5f, 0.5f, 0.5f, true, {0, 0, 1});
  set_lights(amb, sun, nullptr);
  Quad q;
  q.rgba[0] = q.rgba[1] = q.rgba[2] = 0;
  q.rgba[3] = 255;
  ASSERT_EQ(qzgl_atomic_draw(atomic({q}, {}, kSgGeometryPrelit | kSgGeometryNormals | 0x20)), 1);
  EXPECT_NEAR(centre()[0], quantised_byte(0.7), 1);
  // The viewer light scales the fragment by 0.35 + 0.65 x (n . (-0.398, 0.597, -0.697)).
  set_lights(nullptr, nullptr, nullptr);
  frame();
  Quad white;
  ASSERT_EQ(qzgl_atomic_set_viewer_light(1), 1);
  ASSERT_EQ(qzgl_atomic_draw(atomic({white}, {}, kSgGeometryPrelit | kSgGeometryNormals)), 1);
  qzgl_atomic_set_viewer_light(0);
  EXPECT_NEAR(centre()[0], std::floor((0.35 + 0.65 * 0.697) * 255.0 + 1.0 / 512.0), 1);
  // Without normals the viewer light plays no part.
  frame();
  qzgl_atomic_set_viewer_light(1);
  ASSERT_EQ(qzgl_atomic_draw(atomic({white})), 1);
  qzgl_atomic_set_viewer_light(0);
  EXPECT_EQ(centre()[0], 255);
}

TEST_F(AtomicDraw, FogInsideTheFogStartDarkensByTheConsolesShift) {
  for (uint32_t fc : {0x000000u, 0x808080u, 0x204060u}) {
    frame();
    Quad q;
    q.rgba[0] = q.rgba[1] = q.rgba[2] = 128;  // 1.0
    q.rgba[3] = 128;
    func_004d6b90(14, 1);
    func_004d6b90(15, fc);
    ASSERT_EQ(qzgl_atomic_draw(atomic({q})), 1);  // w 5 below the fog plane 10: factor 1
    const auto px = centre();
    for (int ch = 0; ch < 3; ++ch) {
      const double fc8 = double((fc >> (16 - 8 * ch)) & 0xFF);
      const double out = (fc8 + std::floor((255.0 - fc8) * 255.0 / 256.0) + 1.0 / 128.0) / 255.0;
      EXPECT_EQ(px[size_t(ch)], uint8_t(std::floor(out * 255.0 + 1.0 / 512.0))) << std::hex << fc << " " << ch;
    }
  }
}

TEST_F(AtomicDraw, ProgramKeysFollowTheUniformArray) {
  auto* t = qz_guest_ptr<SgTexture>(block(sizeof(SgTexture)));
  SgRaster* r = make(4, 4, 0x0504);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(fill(r, std::vector<uint8_t>(64, 0xFF)), 1);
  t->raster = qz_h2g(r);
  t->refCount = 1;
  t->filterAddressing = qzgl_sampler_word(1, 1, 1);
  SgpMaterial* m = material(255, 255, 255, 255);
  m->texture = qz_h2g(t);
  Quad q;
  q.material = 0;
  SgpGsRenderStateSet(3, test_word(5, 0, 0));
  func_004d6b90(14, 1);
  ASSERT_EQ(qzgl_atomic_draw(atomic({q}, {m}, kSgGeometryPrelit, true)), 1);
  const bool variants = qzgl_atomic_variants_on();
  // Texture + alpha test + fog, no destination alpha, no panel UV.
  EXPECT_EQ(qzgl_atomic_variant(), variants ? 84 : 128);
  EXPECT_EQ(qzgl_atomic_program_key(), variants ? 84 : 128);
  // Panel UV is on only for an x above 1.0.
  for (const auto& [x, variant] : {std::pair{1.0f, 84}, std::pair{4.0f / 3.0f, 86}}) {
    sD[kDModelUv][0] = x;
    EXPECT_EQ(qzgl_atomic_variant(), variants ? variant : 128) << x;
  }
  sD[kDModelUv][0] = 0.0f;
  // The same skinned with a 64-bone palette: the skinned program builds and is current.
  sSkinBucket = 2;
  d_flush();
  sSkinBucket = 0;
  EXPECT_EQ(qzgl_atomic_program_key(), variants ? 342 : 128 + 258);
  EXPECT_NE(qzgl_atomic_program_name(qzgl_atomic_program_key()), 0u);
}

TEST_F(AtomicDraw, UnchangedUniformsAreNotUploadedAgain) {
  SgpAtomic* a = atomic({Quad{}});
  ASSERT_EQ(qzgl_atomic_draw(a), 1);
  auto calls = spy_draw(a);
  EXPECT_EQ(count(calls, "Uniform4fv"), 0);  // all 384 bytes equal the program's copy
  EXPECT_EQ(count(calls, "DrawElements"), 1);
  EXPECT_EQ(count(calls, "BufferData"), 0);  // the cached entry
  // A moved frame changes the clip matrix: one upload.
  ASSERT_EQ(qzgl_atomic_draw(a), 1);
  static_cast<SgFrame*>(qz_g2h(a->frame))->ltm.pos = {0.5f, 0, 0};
  calls = spy_draw(a);
  EXPECT_EQ(count(calls, "Uniform4fv"), 1);
}

// Other drawing paths (the 2D batches, immediate 3D, movies, the present) make their own programs
// current between atomic draws. An atomic drawn next under the same key must still draw with its
// own program and give it the new uniforms: a field drawn for the first frame after a battle
// otherwise kept the battle's last colours and clip matrix in its program while the program's
// copy said they were sent.
TEST_F(AtomicDraw, AnotherProgramMadeCurrentBetweenDrawsDoesNotTakeTheAtomicsUniforms) {
  const char* vertex = "layout(location = 0) in vec3 aPos;\nvoid main() { gl_Position = vec4(aPos, 1.0); }\n";
  const char* fragment = "out vec4 oColour;\nvoid main() { oColour = vec4(0.0, 0.0, 1.0, 1.0); }\n";
  const uint32_t other = qzgl_gl_build_program(vertex, fragment, "another path's");
  ASSERT_NE(other, 0u);
  Quad q;
  q.rgba[0] = q.rgba[1] = q.rgba[2] = q.rgba[3] = 255;
  q.material = 0;
  SgpMaterial* m = material(255, 255, 255, 255);
  SgpAtomic* a = atomic({q}, {m}, kSgGeometryPrelit | kSgGeometryNormals | 0x20);
  frame();
  ASSERT_EQ(qzgl_atomic_draw(a), 1);
  EXPECT_EQ(centre()[0], 255);
  const int key = qzgl_atomic_program_key();
  // Another path's program current, then the atomic again under the same key in a new colour.
  qzgl_glUseProgram(other);
  m->colour[0] = m->colour[1] = m->colour[2] = 100;
  const uint8_t want = quantised_byte(100.0 / 255.0);
  frame();
  ASSERT_EQ(qzgl_atomic_draw(a), 1);
  EXPECT_EQ(qzgl_atomic_program_key(), key);
  EXPECT_EQ(centre(), (std::vector<uint8_t>{want, want, want, 255})) << "drawn with its own program";
  // Another key's program selected (the skinned one of a 64-bone palette) and the atomic's own
  // again, its colour unchanged: its program holds what its copy says it was sent.
  sSkinBucket = 2;
  d_flush();
  sSkinBucket = 0;
  EXPECT_NE(qzgl_atomic_program_key(), key);
  frame();
  ASSERT_EQ(qzgl_atomic_draw(a), 1);
  EXPECT_EQ(qzgl_atomic_program_key(), key);
  EXPECT_EQ(centre(), (std::vector<uint8_t>{want, want, want, 255})) << "the program's uniforms";
  qzgl_glDeleteProgram(other);
}

TEST_F(AtomicDraw, ALockedGeometryGetsANewEntryAndItsLockFlagsCleared) {
  SgpAtomic* a = atomic({Quad{}});
  SgpGeometry* g = qz_guest_ptr<SgpGeometry>(a->geometry);
  g->lockedSinceLastInst = uint16_t(kSgGeometryLockAll);  // as after an edit
  ASSERT_EQ(qzgl_atomic_draw(a), 1);
  EXPECT_EQ(g->lockedSinceLastInst, 0);
  const int next = qzgl_cache_next();
  ASSERT_EQ(qzgl_atomic_draw(a), 1);
  EXPECT_EQ(qzgl_cache_next(), next);  // a hit
  ASSERT_NE(qzsg_SgpGeometryLock(g, kSgGeometryLockPolygons), nullptr);
  EXPECT_NE(g->lockedSinceLastInst, 0);
  ASSERT_EQ(qzgl_atomic_draw(a), 1);
  EXPECT_EQ(qzgl_cache_next(), (next + 1) % kQzglCacheSlots);
  EXPECT_EQ(g->lockedSinceLastInst, 0);
}

TEST_F(AtomicDraw, TheRingWrapsAfter512GeometriesAndRecyclesVertexArrays) {
  std::vector<SgpAtomic*> atoms;
  for (int i = 0; i < kQzglCacheSlots + 1; ++i) atoms.push_back(atomic({Quad{}}));
  const int start = qzgl_cache_next();
  ASSERT_EQ(start, 0);
  for (int i = 0; i < kQzglCacheSlots; ++i) ASSERT_EQ(qzgl_atomic_draw(atoms[size_t(i)]), 1);
  const QzglAtomicEntry& first = qzgl_cache_slots()[0];
  EXPECT_EQ(first.object, atoms[0]->geometry);
  const uint32_t vao = first.vao;
  ASSERT_EQ(qzgl_atomic_draw(atoms[0]), 1);  // slot 0 drawn again in this frame
  ASSERT_EQ(qzgl_atomic_draw(atoms.back()), 1);
  EXPECT_EQ(qzgl_cache_slots()[0].object, atoms.back()->geometry);
  EXPECT_EQ(qzgl_cache_next(), 1);
  if (qzgl_atomic_vao_on()) {
    EXPECT_EQ(qzgl_cache_slots()[0].vao, vao);  // the evicted entry's vertex array, from the pool
    EXPECT_EQ(qzgl_cache_vao_pool_size(), 0);
  }
  // The first geometry misses now and takes slot 1.
  ASSERT_EQ(qzgl_atomic_draw(atoms[0]), 1);
  EXPECT_EQ(qzgl_cache_slots()[1].object, atoms[0]->geometry);
}

TEST_F(AtomicDraw, AGeometryOf4097MaterialsIsNotDrawn) {
  std::vector<SgpMaterial*> ms;
  for (int i = 0; i < kQzglMaxBuckets + 1; ++i) ms.push_back(material(1, 1, 1, 1));
  EXPECT_EQ(qzgl_atomic_draw(atomic({Quad{}}, ms)), 0);
  ms.pop_back();
  EXPECT_EQ(qzgl_atomic_draw(atomic({Quad{}}, ms)), 1);
}

TEST_F(AtomicDraw, WrongObjectsAndDrawsOutsideAnUpdateArePrintedAndRefused) {
  testing::internal::CaptureStderr();
  uint8_t world[64] = {7};
  EXPECT_EQ(qzgl_atomic_draw(world), 0);
  func_004d8e80(nullptr, camera_, 0);
  EXPECT_EQ(qzgl_atomic_draw(atomic({Quad{}})), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("qzgl_atomic: node input is object type 7, not an atomic\n"), std::string::npos) << err;
  EXPECT_NE(err.find("qzgl_atomic: atomic drawn outside a camera update\n"), std::string::npos) << err;
  ASSERT_EQ(func_004d84c0(nullptr, camera_, 0), 1);
  EXPECT_EQ(centre()[0], 0);
}

TEST_F(AtomicDraw, AStripHeavySectorWithMoreTrianglesThanPolygonsDraws) {
  // A strip of 2 x 40 vertices across the view, one mesh, an announced polygon count of 1.
  std::vector<float> xyz;
  std::vector<uint8_t> prelit;
  std::vector<uint16_t> strip;
  for (int i = 0; i < 40; ++i)
    for (int row = 0; row < 2; ++row) {
      xyz.insert(xyz.end(), {-4.0f + 8.0f * float(i) / 39.0f, row ? 4.0f : -4.0f, 5.0f});
      prelit.insert(prelit.end(), {64, 32, 128, 128});
      strip.push_back(uint16_t(strip.size()));
    }
  SgpWorldSector* s = sector(xyz, prelit, 1, {{material(255, 255, 255, 255), strip}}, 1);
  QzglGeometryView v;
  ASSERT_TRUE(view_of_sector(&v, s));
  EXPECT_EQ(qzgl_view_triangles(v, nullptr), 78);
  ASSERT_EQ(qzgl_atomic_draw(s), 1);
  const auto px = centre();
  EXPECT_EQ(px[0], quantised_byte(128.0 / 255.0));
  EXPECT_EQ(px[1], quantised_byte(64.0 / 255.0));
  EXPECT_EQ(px[2], 255);
  // A freed world's sector replaced by another at the same addresses with a new mesh serial is
  // not drawn from the stale entry.
  const int next = qzgl_cache_next();
  qz_guest_ptr<SgpMeshHeader>(s->mesh)->serialNum = 8;
  ASSERT_EQ(qzgl_atomic_draw(s), 1);
  EXPECT_EQ(qzgl_cache_next(), (next + 1) % kQzglCacheSlots);
}

TEST_F(AtomicDraw, AModelCrossingTheNearPlaneIsCutNotLost) {
  // A floor from z 0.2 (behind the plane) to z 20 below the camera.
  Quad q;
  SgpGeometry* g = geometry({q});
  auto* pos = qz_guest_ptr<float>(sg_geometry_morph_target(g, 0)->verts);
  const float corners[4][3] = {{-4, -2, 0.2f}, {4, -2, 0.2f}, {4, -2, 20}, {-4, -2, 20}};
  std::memcpy(pos, corners, sizeof corners);
  SgpAtomic* a = atomic(g);
  ASSERT_EQ(qzgl_atomic_draw(a), 1);
  const auto px = read();
  // The part beyond the plane shows: below the centre, mid-way down.
  int covered = 0;
  for (uint32_t y = kH / 2 + 2; y < kH; ++y) covered += at(px, kW / 2, y)[0] == 255;
  EXPECT_GT(covered, 8);
  // The near-plane copy is kept on the entry for later cuts.
  bool kept = false;
  for (int i = 0; i < kQzglCacheSlots; ++i)
    if (qzgl_cache_slots()[i].object == a->geometry) kept = qzgl_cache_slots()[i].near_copy != nullptr;
  EXPECT_EQ(kept, qzgl_gl_feature("QZPC_NEAR_CACHE") == 1);
  // Drawn again (from the kept copy or rebuilt): the same picture.
  frame();
  ASSERT_EQ(qzgl_atomic_draw(a), 1);
  EXPECT_EQ(read(), px);
}

TEST_F(AtomicDraw, AfterAContextLossTheNextDrawRebuildsWithTheSamePixels) {
  if (!gl_test_context_loss_runs_here()) return;
  SgpAtomic* a = atomic({Quad{}});
  ASSERT_EQ(qzgl_atomic_draw(a), 1);
  const auto before = read();
  const uint32_t recoveries = qzgl_context_recoveries();
  gl_test_lose_context();
  ASSERT_EQ(qzgl_context_recoveries(), recoveries + 1);
  EXPECT_EQ(qzgl_cache_slots()[0].valid, 0);
  EXPECT_EQ(qzgl_atomic_program_key(), -1);
  ASSERT_EQ(func_004d84c0(nullptr, camera_, 0), 1);
  frame();
  ASSERT_EQ(qzgl_atomic_draw(a), 1);
  EXPECT_EQ(qzgl_cache_slots()[0].valid, 1);
  EXPECT_EQ(read(), before);
}

// A lit, textured, fogged scene with a world sector and a model cut by the near plane; its bytes
// go to QZPC_TEST_ATOMIC_SCENE_RAW (compared across switches) and a PNG to look at.
TEST_F(AtomicDraw, TheTestScene) {
  frame(0.1f, 0.1f, 0.2f, 0);
  SgpLight* amb = light(2, 0.2f, 0.2f, 0.25f);
  SgpLight* sun = light(1, 0.7f, 0.6f, 0.4f, true, {0.3f, -0.5f, 0.8f});
  set_lights(amb, sun, nullptr);
  func_004d6b90(14, 1);
  func_004d6b90(15, 0x303048);
  camera_->fogPlane = 6;
  camera_->farPlane = 30;
  // The ground: a world sector strip receding from z 3 to 28.
  std::vector<float> xyz;
  std::vector<uint8_t> prelit;
  std::vector<uint16_t> strip;
  for (int i = 0; i < 12; ++i)
    for (int side = 0; side < 2; ++side) {
      xyz.insert(xyz.end(), {side ? 6.0f : -6.0f, -2.0f, 1.5f + 26.5f * float(i) / 11.0f});
      prelit.insert(prelit.end(), {uint8_t(40 + 7 * i), 90, 40, 128});
      strip.push_back(uint16_t(strip.size()));
    }
  ASSERT_EQ(qzgl_atomic_draw(sector(xyz, prelit, 1, {{material(255, 255, 255, 255), strip}}, 12)), 1);
  // A lit, textured box face (a checker raster) at middle distance.
  SgRaster* r = make(4, 4, 0x0504);
  ASSERT_NE(r, nullptr);
  std::vector<uint8_t> checker(64);
  for (int i = 0; i < 16; ++i) {
    const bool on = ((i & 1) ^ ((i >> 2) & 1)) != 0;
    const uint8_t px[4] = {uint8_t(on ? 250 : 60), uint8_t(on ? 200 : 60), uint8_t(on ? 80 : 160), 255};
    std::memcpy(&checker[size_t(4 * i)], px, 4);
  }
  ASSERT_EQ(fill(r, checker), 1);
  auto* t = qz_guest_ptr<SgTexture>(block(sizeof(SgTexture)));
  t->raster = qz_h2g(r);
  t->refCount = 1;
  t->filterAddressing = qzgl_sampler_word(1, 1, 1);
  SgpMaterial* m = material(255, 255, 255, 255);
  m->texture = qz_h2g(t);
  Quad face;
  face.x0 = -1.5f, face.x1 = 1.5f, face.y0 = -1.5f, face.y1 = 1.5f, face.z = 8;
  face.material = 0;
  face.rgba[0] = face.rgba[1] = face.rgba[2] = 20;
  face.rgba[3] = 255;
  SgpAtomic* box = atomic({face}, {m}, kSgGeometryPrelit | kSgGeometryNormals | 0x20, true);
  ASSERT_EQ(qzgl_atomic_draw(box), 1);
  // A pillar reaching past the near plane on the right.
  Quad pillar;
  SgpGeometry* pg = geometry({pillar});
  auto* pos = qz_guest_ptr<float>(sg_geometry_morph_target(pg, 0)->verts);
  const float corners[4][3] = {{-2.5f, -2, 0.3f}, {-2.5f, 2.5f, 0.3f}, {-2.5f, 2.5f, 9}, {-2.5f, -2, 9}};
  std::memcpy(pos, corners, sizeof corners);
  auto* col = qz_guest_ptr<uint8_t>(pg->preLitLum);
  const uint8_t pc[4][4] = {{128, 20, 20, 128}, {128, 20, 20, 128}, {20, 20, 128, 128}, {20, 20, 128, 128}};
  std::memcpy(col, pc, sizeof pc);
  ASSERT_EQ(qzgl_atomic_draw(atomic(pg)), 1);
  const auto px = read();
  // Something of each: the ground at the bottom, the face in the middle, the pillar on the right.
  EXPECT_NE(rgba(px, kW / 2, kH - 8), rgba(px, kW / 2, 2));
  EXPECT_NE(rgba(px, kW / 2, kH / 2), rgba(px, kW / 2, 2));
  EXPECT_NE(rgba(px, kW - 3, kH / 2), rgba(px, kW / 2, 2));
  if (const char* raw = getenv("QZPC_TEST_ATOMIC_SCENE_RAW")) {
    EXPECT_TRUE(replace_file(raw, {{px.data(), px.size()}})) << raw;
  }
  const char* png = getenv("QZPC_TEST_ATOMIC_SCENE_PNG");
  EXPECT_TRUE(put_test_png(png ? png : "atomic-scene.png", px.data(), kW, kH));
}

}  // namespace
