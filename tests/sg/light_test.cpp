// Lights: creation by both bodies, the colour and cone setters, the console arc cosine of the
// cone, the light chunk read and written back, its broken forms, and the module's close.
#include <cmath>
#include <string>

#include "sg_objects_fixture.h"

namespace {

using namespace sgtest;

// Lives at namespace scope and so outlasts a single test: SetUp clears it, and the close test
// clears it again for each pair of entry points.
int destructed = 0;
// Stands in for a plug-in's destructor and counts its calls. It is registered with the signature
// "ppii", which has to match its parameters: one pointer and two integers in, a pointer out.
void* count_destruct(void* object, int32_t, int32_t) {
  ++destructed;
  return object;
}
// A plug-in stream reader that reports failure by returning null, whatever its chunk holds.
void* fail_read(SgStream*, int32_t, void*, int32_t, int32_t) { return nullptr; }

class Lights : public Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    destructed = 0;
  }
  static SgpLight* L(void* p) { return static_cast<SgpLight*>(p); }
  // Copies exactly two bytes, because the counter is 16 bits wide and the bytes after it belong to
  // something else.
  static void set_light_frame_counter(uint16_t v) { std::memcpy(qz_g2h(kSgLightFrameCounter), &v, 2); }
};

TEST_F(Lights, BothCreateBodiesGiveTheCreationValues) {
  open_modules();
  // With the counter at 0 the expected lightFrame is one less in 16 bits, which wraps to 0xFFFF.
  set_light_frame_counter(0);
  using Create = void* (*)(int32_t);
  // The two bodies have different return types, so a captureless lambda wraps the first and lets
  // both sit in one array of plain function pointers.
  const Create bodies[] = {[](int32_t t) -> void* { return qzsg_SgpLightCreate(t); }, qzsg_func_003c3d20};
  GuestAddress syncs[2];
  for (int i = 0; i < 2; ++i) {
    SgpLight* l = L(bodies[i](0x81));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->type, 3);
    EXPECT_EQ(l->lightType, 0x81);
    EXPECT_EQ(l->flags, 3);
    EXPECT_EQ(l->privateFlags, 1);
    EXPECT_EQ(l->frame, 0u);
    EXPECT_EQ(l->radius, 0.0f);
    for (float c : l->colour) EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(l->minusCosCone, 0.0f);
    // Both links hold the guest address of the list head itself, at offset 44 of the light: that
    // is an empty ring, not a null list.
    EXPECT_EQ(l->sectorList[0], qz_h2g(l) + 44);
    EXPECT_EQ(l->sectorList[1], qz_h2g(l) + 44);
    EXPECT_EQ(l->worldLink[0], 0u);
    EXPECT_EQ(l->lightFrame, 0xFFFF);
    // The sync callback does nothing but give the light back, as frame synchronisation calls it.
    auto* sync = qz_fn_call_target<void*(void*)>(l->sync, qz_fn_sig_parse("pp"));
    EXPECT_EQ(sync(l), l);
    syncs[i] = l->sync;
  }
  // Each body installs a sync callback of its own, so the addresses differ although both callbacks
  // behave alike.
  EXPECT_NE(syncs[0], syncs[1]);
  EXPECT_EQ(used_lights(), 2);
  // The ordinary case of the same rule: counter 7 gives lightFrame 6, so a new light never starts
  // out equal to the current counter.
  set_light_frame_counter(7);
  EXPECT_EQ(qzsg_SgpLightCreate(2)->lightFrame, 6);
}

TEST_F(Lights, ColourSetsTheGreyFlagOnlyForEqualComponents) {
  open_modules();
  SgpLight* l = qzsg_SgpLightCreate(2);
  struct Case {
    float c[4];
    uint8_t grey;
  };
  // Only red, green and blue are compared: alpha 0.3 beside three zeros still counts as grey. The
  // comparison is by float value, so 0.0 and -0.0 are equal, while the memcmp below demands that
  // the sign bit is stored unchanged.
  const Case cases[] = {{{0.5f, 0.5f, 0.5f, 1.0f}, 1}, {{0.5f, 0.5f, 0.4f, 1.0f}, 0}, {{0.2f, 0.5f, 0.5f, 0.0f}, 0},
                        {{0.0f, -0.0f, 0.0f, 0.3f}, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(qzsg_SgpLightSetColor(l, c.c), l);
    EXPECT_EQ(l->privateFlags, c.grey);
    EXPECT_EQ(std::memcmp(l->colour, c.c, 16), 0);
  }
  EXPECT_EQ(qzsg_SgpLightSetFlags(l, 1), l);
  EXPECT_EQ(l->flags, 1);
}

TEST_F(Lights, ConeAngleOutsideZeroToHalfPiIsRefused) {
  open_modules();
  SgpLight* l = qzsg_SgpLightCreate(0x81);
  EXPECT_EQ(qzsg_SgpLightSetConeAngle(l, 0.0f), l);
  // The field holds the negated cosine, so angle 0 is stored as -1 and pi/2 as about 0.
  EXPECT_EQ(l->minusCosCone, -1.0f);
  EXPECT_EQ(qzsg_SgpLightSetConeAngle(l, 1.6f), nullptr);
  EXPECT_EQ(qzsg_SgpLightSetConeAngle(l, -0.001f), nullptr);
  // A refused angle returns null and leaves the earlier value in place.
  EXPECT_EQ(l->minusCosCone, -1.0f);
  EXPECT_EQ(qzsg_SgpLightSetConeAngle(l, from_bits(0x3FC90FDB)), l);  // pi/2 itself is allowed
  // The float nearest to pi/2 is not pi/2 exactly, so its cosine need not be exactly zero.
  EXPECT_NEAR(l->minusCosCone, 0.0f, 1e-6f);
  // The very next float above the limit is already refused, which pins the comparison to the last
  // bit.
  EXPECT_EQ(qzsg_SgpLightSetConeAngle(l, from_bits(0x3FC90FDC)), nullptr);
  // What is set comes back within the precision of the two console routines.
  for (float a : {0.1f, 0.4f, 0.785f, 1.0f, 1.3f, 1.55f}) {
    qzsg_SgpLightSetConeAngle(l, a);
    EXPECT_NEAR(qzsg_SgpLightGetConeAngle(l), a, 2e-6f) << a;
  }
}

TEST_F(Lights, ConeArcCosineEndsAndClamps) {
  open_modules();
  SgpLight* l = qzsg_SgpLightCreate(0x81);
  struct Case {
    float stored;
    uint32_t angle;
  };
  // The getter returns the arc cosine of the negated field: -1 gives 0, 0 gives pi/2, 1 gives pi.
  // Values beyond one, such as 2 and -2, are clamped to those ends. The last two rows are tiny
  // values of either sign, 2^-59 and -2^-57, which must give the same bits as zero.
  const Case cases[] = {{-1.0f, 0x00000000}, {0.0f, 0x3FC90FDB}, {1.0f, 0x40490FDB}, {2.0f, 0x40490FDB},
                        {-2.0f, 0x00000000}, {from_bits(0x22000000), 0x3FC90FDB}, {from_bits(0xA3000000), 0x3FC90FDB}};
  for (const Case& c : cases) {
    // Written straight into the field, because the setter takes only 0 to pi/2 and could never
    // store a value above about zero.
    l->minusCosCone = c.stored;
    EXPECT_EQ(bits(qzsg_SgpLightGetConeAngle(l)), c.angle) << c.stored;
  }
}

TEST_F(Lights, ConeArcCosineFollowsTheRationalApproximationInEveryBranch) {
  // Within two units in the last place of the true arc cosine, in all three branches.
  for (float x : {-0.999f, -0.9f, -0.6f, -0.5f, -0.49f, -0.3f, -0.01f, 0.01f, 0.25f, 0.49f, 0.5f, 0.7f, 0.95f, 0.9999f}) {
    const float got = sg_light_acos(x);
    const float want = static_cast<float>(std::acos(static_cast<double>(x)));
    // Both angles are positive floats, so the difference of their bit patterns counts the
    // representable steps between them. Widening to 64 bits first keeps a negative difference from
    // wrapping as unsigned.
    EXPECT_LE(std::abs(static_cast<int64_t>(bits(got)) - static_cast<int64_t>(bits(want))), 2) << x;
  }
}

TEST_F(Lights, RadiusMarksTheFrameOnlyWhenThereIsOne) {
  open_modules();
  SgpLight* l = qzsg_SgpLightCreate(0x80);
  // No frame is attached yet, so this call must get by without one to mark.
  EXPECT_EQ(qzsg_SgpLightSetRadius(l, 3.5f), l);
  EXPECT_EQ(l->radius, 3.5f);
  auto* f = static_cast<SgFrame*>(qzsg_SgFrameCreate());
  qzsg__sgObjectHasFrameSetFrame(l, f);
  // Attaching may leave the frame dirty. Synchronising clears that, so the dirt seen after the
  // next radius call can come only from that call.
  qzsg__sgFrameSyncDirty();
  ASSERT_EQ(qzsg_SgFrameDirty(f), 0u);
  qzsg_SgpLightSetRadius(l, 4.0f);
  EXPECT_NE(qzsg_SgFrameDirty(f), 0u);
  // Destroy detaches it from the frame.
  qzsg_SgpLightDestroy(l);
  // The frame's object list points back at its own head, at offset 144, so it is empty again.
  EXPECT_EQ(f->objectsNext, qz_h2g(f) + 144);
  EXPECT_EQ(used_lights(), 0);
}

TEST_F(Lights, ChunkReadTakesTypeFlagsAndColourAndKeepsAlphaOne) {
  open_modules();
  // The last word packs two fields: 0x810003 has the type 0x81 in its upper 16 bits and the flags
  // 3 in its lower 16.
  SgpLight* l = qzsg_SgpLightStreamRead(read_stream(light_body(2.5f, 0.25f, 0.25f, 0.25f, -0.5f, 0x810003)));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->lightType, 0x81);
  EXPECT_EQ(l->flags, 3);
  EXPECT_EQ(l->privateFlags, 1);
  EXPECT_EQ(l->radius, 2.5f);
  EXPECT_EQ(l->colour[0], 0.25f);
  // The chunk has no alpha, so the reader has to supply 1 itself.
  EXPECT_EQ(l->colour[3], 1.0f);
  EXPECT_EQ(l->minusCosCone, -0.5f);
  SgpLight* m = qzsg_SgpLightStreamRead(read_stream(light_body(0, 1.0f, 0.5f, 0.5f, 0, 0x10001)));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->lightType, 1);
  EXPECT_EQ(m->flags, 1);
  // Red 1.0 differs from green and blue 0.5, so the reader leaves the grey flag clear, just as the
  // colour setter would.
  EXPECT_EQ(m->privateFlags, 0);
  // The guest-form readers give the same light by guest address.
  const GuestAddress g = qzsg_func_003c3ae0(qz_h2g(read_stream(light_body(1, 1, 1, 1, 0, 0x20002))));
  ASSERT_NE(g, 0u);
  EXPECT_EQ(qz_guest_ptr<SgpLight>(g)->lightType, 2);
  EXPECT_NE(func_00494580(qz_h2g(read_stream(light_body(1, 1, 1, 1, 0, 0x20002)))), 0u);
}

TEST_F(Lights, WriterOutputIsTheBuildersChunkAndReadsBack) {
  open_modules();
  SgpLight* l = qzsg_SgpLightCreate(0x81);
  const float colour[4] = {0.1f, 0.2f, 0.3f, 0.5f};
  qzsg_SgpLightSetColor(l, colour);
  qzsg_SgpLightSetRadius(l, 9.0f);
  qzsg_SgpLightSetConeAngle(l, 0.5f);
  qzsg_SgpLightSetFlags(l, 2);
  // 48 is 12 for the struct header, 24 for its six words and 12 for the empty extension's header.
  // The light chunk's own header is not counted.
  EXPECT_EQ(qzsg_SgpLightStreamGetSize(l), 48u);
  EXPECT_EQ(qzsg_func_003c3980(l), 48u);
  SgStream* w = writer();
  ASSERT_EQ(qzsg_SgpLightStreamWrite(l, w), l);
  const std::vector<uint8_t> out = bytes_of(w);
  ChunkBuilder want;
  // Alpha 0.5 is not written. The cone value is taken from the light, so the comparison does not
  // depend on how the cosine was rounded.
  want.begin(18).begin(1).f32(9.0f).f32(0.1f).f32(0.2f).f32(0.3f).f32(l->minusCosCone).u32(0x810002).end().begin(3).end().end();
  EXPECT_EQ(out, want.build());
  // The reader expects the stream to stand behind the light chunk's header, so those 12 bytes are
  // dropped.
  SgStream* r = read_stream(std::vector<uint8_t>(out.begin() + 12, out.end()));
  SgpLight* back = qzsg_SgpLightStreamRead(r);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::memcmp(&back->radius, &l->radius, 16), 0);  // radius, red, green, blue
  EXPECT_EQ(back->minusCosCone, l->minusCosCone);
  EXPECT_EQ(back->colour[3], 1.0f);
  EXPECT_EQ(back->flags, 2);
  EXPECT_EQ(back->lightType, 0x81);
}

TEST_F(Lights, BrokenChunksAreRefusedAndLeaveNoLight) {
  open_modules();
  // The first plug-in's data starts directly behind the light record, so its offset equals the
  // record's size.
  ASSERT_EQ(qzsg_SgpLightRegisterPlugin(4, 0x77, 0, 0, 0), static_cast<int32_t>(sizeof(SgpLight)));
  ASSERT_GE(qzsg_SgpLightRegisterPluginStream(0x77, fn(&fail_read, "ppipii"), 0, 0), 0);
  const std::vector<uint8_t> good = light_body(1, 1, 1, 1, 0, 0x10003);
  // A struct longer than the record: the record is filled from its start and the rest skipped.
  ChunkBuilder longer;
  longer.begin(1).f32(1).f32(0.5f).f32(0.5f).f32(0.5f).f32(0).u32(0x10003).u32(0xDEADBEEF).u32(0xDEADBEEF).end().begin(3).end();
  SgpLight* l = qzsg_SgpLightStreamRead(read_stream(longer.build()));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->flags, 3);
  EXPECT_EQ(l->colour[3], 1.0f);
  EXPECT_EQ(l->radius, 1.0f);
  // Must go before the cases run, because each of them expects no light at all in use.
  qzsg_SgpLightDestroy(l);
  ChunkBuilder badExtension;
  badExtension.begin(1).f32(1).f32(1).f32(1).f32(1).f32(0).u32(0x10003).end().begin(3).chunk(0x77, std::vector<uint8_t>(4)).end();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The cuts are counted from the struct's header: 20 bytes keep the header and only 8 of the 24
  // data bytes, while 36 keep the whole struct but nothing of the extension.
  const Case cases[] = {
      {"truncated struct", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"no extension", std::vector<uint8_t>(good.begin(), good.begin() + 36)},
      {"old version", light_body(1, 1, 1, 1, 0, 0x10003, ChunkBuilder::stamped(ChunkBuilder::stamp(0x34000, 0)))},
      {"struct past the end", light_body(1, 1, 1, 1, 0, 0x10003, ChunkBuilder::claimed(0x7FFFFFF0))},
      {"failing extension read", badExtension.build()},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qzsg_SgpLightStreamRead(read_stream(c.bytes)), nullptr) << c.what;
    // A light that was created before the failure has to be freed again, not just withheld from
    // the caller.
    EXPECT_EQ(used_lights(), 0) << c.what;
  }
}

TEST_F(Lights, ChunkInfoReadsTheStructAndSkipsTheRest) {
  open_modules();
  ChunkBuilder b;
  // Seven words make the struct 28 bytes long, one word more than the info record takes.
  b.begin(1).f32(2).f32(0.5f).f32(0.25f).f32(0.125f).f32(-1).u32(0x800001).u32(5).end().chunk(7, std::vector<uint8_t>{9});
  SgStream* s = read_stream(b.build());
  SgpLightChunkInfo info;
  int32_t consumed = 0;
  ASSERT_EQ(qzsg__sgpLightChunkInfoRead(s, &info, &consumed), &info);
  // The count covers the whole struct, the unused word included, and its 12-byte header, so a
  // caller can subtract it from the enclosing length.
  EXPECT_EQ(consumed, 28 + 12);
  EXPECT_EQ(info.radius, 2.0f);
  EXPECT_EQ(info.blue, 0.125f);
  EXPECT_EQ(info.typeAndFlags, 0x800001u);
  uint32_t length, version;
  EXPECT_EQ(qzsg_SgStreamFindChunk(s, 7, &length, &version), 1);  // right after the struct
  EXPECT_EQ(qzsg__sgpLightChunkInfoRead(read_stream(light_body(0, 0, 0, 0, 0, 0)), &info, &consumed), &info);
  ChunkBuilder shorter;
  // 20 bytes are one word short of the 24 the record needs, and this reader does not fill the gap
  // with defaults.
  shorter.chunk(1, std::vector<uint8_t>(20));
  EXPECT_EQ(qzsg__sgpLightChunkInfoRead(read_stream(shorter.build()), &info, &consumed), nullptr);
}

TEST_F(Lights, CloseDestroysEveryLightLeftWithItsPlugins) {
  // The second pair aligns the records to 16 bytes.
  struct Pair {
    void* (*open)(void*, int32_t, int32_t);
    void* (*close)(void*, int32_t, int32_t);
    uint32_t entry;
  };
  for (const Pair& p : {Pair{qzsg__sgpLightOpen, qzsg__sgpLightClose, 72}, Pair{qzsg_func_003c3e90, qzsg_func_003c3e10, 80}}) {
    auto open = p.open;
    auto close = p.close;
    destructed = 0;
    *sg_light_registry() = SgPluginRegistry{sizeof(SgpLight), sizeof(SgpLight), 0, 0, 0, 0};
    ASSERT_GE(qzsg_func_003c3920(8, 0x42, 0, fn(&count_destruct, "ppii"), 0), 0);
    ASSERT_EQ(open(globals(), kLightOffset, 4), globals());
    EXPECT_EQ(qz_guest_read32(kSgLightOpenCount), 1u);
    EXPECT_EQ(qzsg_SgpLightGetPluginOffset(0x42), 64);
    // The 64-byte light and 8 bytes of plug-in data make 72, which the second pair rounds up to
    // 80.
    EXPECT_EQ(qz_guest_ptr<SgFreeList>(qz_guest_read32(kSgEngineGlobals + kLightOffset))->entrySize, p.entry);
    ASSERT_NE(qzsg_SgpLightCreate(1), nullptr);
    ASSERT_NE(qzsg_func_003c3d20(2), nullptr);
    SgpLight* gone = qzsg_SgpLightCreate(1);
    // One of the three lights is destroyed by hand, so the count goes to 1, and closing must add
    // exactly the two left over.
    qzsg_func_003c3cc0(gone);
    EXPECT_EQ(destructed, 1);
    close(globals(), kLightOffset, 4);
    EXPECT_EQ(destructed, 3);
    EXPECT_EQ(qz_guest_read32(kSgLightOpenCount), 0u);
    EXPECT_EQ(qz_guest_read32(kSgEngineGlobals + kLightOffset), 0u);
    // A registry too small for the record opens nothing, and no light can be made.
    sg_light_registry()->sizeOfStruct = 60;
    EXPECT_EQ(open(globals(), kLightOffset, 4), nullptr);
    EXPECT_EQ(qzsg_SgpLightCreate(1), nullptr);
  }
}

}  // namespace
