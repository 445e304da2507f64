// The chunk-info readers over struct chunks whose length word claims more than the stream holds.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "chunk_builder.h"
#include "sg/sg_clump.h"
#include "sg/sg_geometry.h"
#include "sg/sg_light.h"
#include "sg/sg_math.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_world.h"
#include "sg_fixture.h"

using namespace sgtest;

namespace {

// One reader into a record of its own type: whether it succeeded, and its bytes read.
using Run = std::function<bool(SgStream*, int32_t*)>;
template <class Info, class Reader>
Run reader(Reader read) {
  return [read](SgStream* s, int32_t* bytes) {
    Info info{};
    return read(s, &info, bytes) == &info;
  };
}

struct Reader {
  const char* name;
  Run run;
  uint32_t record;  // bytes of the struct a sound chunk holds
};

const std::vector<Reader>& readers() {
  static const std::vector<Reader> all = {
      {"clump", reader<SgpClumpChunkInfo>(qzsg__sgpClumpChunkInfoRead), 12},
      {"geometry", reader<SgpGeometryChunkInfo>(qzsg__sgpGeometryChunkInfoRead), 16},
      {"light", reader<SgpLightChunkInfo>(qzsg__sgpLightChunkInfoRead), 24},
      {"camera", reader<SgCameraChunkInfo>(qzsg_SgCameraChunkInfoRead), 32},
      {"texture", reader<SgTextureChunkInfo>(qzsg__sgTextureChunkInfoRead), 4},
      {"world", reader<SgpWorldChunkInfo>(qzsg__sgpWorldChunkInfoRead), 64},
      {"world sector", reader<SgpWorldSectorChunkInfo>(qzsg__sgpWorldSectorChunkInfoRead), 44},
      {"plane sector", reader<SgpPlaneSectorChunkInfo>(qzsg__sgpPlaneSectorChunkInfoRead), 24},
  };
  return all;
}

class ChunkInfoReaders : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_streams();
  }
  // A struct chunk with `record` bytes of body, a few bytes after it, and the given length word.
  static std::vector<uint8_t> stream(uint32_t record, ChunkKnobs knobs = {}) {
    ChunkBuilder b;
    b.chunk(kSgChunkStruct, std::vector<uint8_t>(record, 0x11), knobs).bytes({1, 2, 3, 4});
    return b.build();
  }
};

TEST_F(ChunkInfoReaders, ASoundStructIsReadWhole) {
  for (const Reader& r : readers()) {
    SCOPED_TRACE(r.name);
    int32_t bytes = INT32_MIN;
    EXPECT_TRUE(r.run(read_stream(stream(r.record)), &bytes));
    EXPECT_EQ(bytes, static_cast<int32_t>(r.record + ChunkBuilder::kHeader));
    // A length that ends exactly at the stream's end still fits.
    bytes = INT32_MIN;
    EXPECT_TRUE(r.run(read_stream(stream(r.record, ChunkBuilder::off_by(4))), &bytes));
    EXPECT_EQ(bytes, static_cast<int32_t>(r.record + 4 + ChunkBuilder::kHeader));
  }
}

TEST_F(ChunkInfoReaders, AStructLongerThanTheStreamIsRefused) {
  const struct {
    const char* what;
    ChunkKnobs knobs;
  } cases[] = {
      {"one byte past the end", ChunkBuilder::off_by(5)},
      {"far past the end", ChunkBuilder::claimed(0x2B000000u)},
      {"bytes read past 2 GiB", ChunkBuilder::claimed(0x7FFFFFF8u)},
      {"bytes read that wrap", ChunkBuilder::claimed(0xFFFFFFF8u)},
  };
  for (const Reader& r : readers()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(r.name) + ": " + c.what);
      take_error();
      int32_t bytes = INT32_MIN;
      EXPECT_FALSE(r.run(read_stream(stream(r.record, c.knobs)), &bytes));
      EXPECT_EQ(bytes, INT32_MIN);
      // The read error is a common one: it is kept without a plug-in id.
      EXPECT_TRUE(error_is(take_error(), 0, static_cast<uint32_t>(kSgErrRead)));
    }
  }
}

}  // namespace
