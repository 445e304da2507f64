// 2D text tests: the toolkit open with font files in a memory file system on the search path
// "mem:fonts/", the readers' formats and kind strings planted where the executable's data holds
// them, textures made by the test in the sizes a case names (their pixels a marker pattern the
// test draws), and a spy immediate 3D interface and render-state setter.
//
// The formats and kind strings are the test's own ("%s %s", "%d", "%d %d %d %d %d", "TEXTURE"
// and so on): they prove the readers' mechanism, not the game's file syntax.
#pragma once
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "font2d_formats.h"
#include "../../platform/guestlib/decimal_fixture.h"
#include "sg/2d/sgt2d_text.h"
#include "sg/sg_im3d.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"
#include "sg_memory_files.h"
#include "toolkit2d_fixture.h"

namespace t2dtest {

// ---- Textures: sizes and marker pixels by name ----
struct Page {
  int32_t width = 256, height = 128;
  std::set<std::pair<int32_t, int32_t>> markers;  // (x, y)
};
struct Textures {
  static std::map<std::string, Page>& pages() { static std::map<std::string, Page> p; return p; }
  static std::map<GuestAddress, Page>& by_raster() { static std::map<GuestAddress, Page> p; return p; }
  static std::vector<std::pair<std::string, std::string>>& reads() {
    static std::vector<std::pair<std::string, std::string>> r;
    return r;
  }
  static std::vector<GuestAddress>& images() { static std::vector<GuestAddress> i; return i; }
  static SgTexture* read(const char* name, const char* mask) {
    reads().emplace_back(name, mask ? mask : "<none>");
    if (!pages().count(name)) return nullptr;
    const Page& p = pages()[name];
    auto* raster = static_cast<SgRaster*>(qzsg_SgRasterCreate(p.width, p.height, 0, 0));
    if (!raster) return nullptr;
    by_raster()[qz_h2g(raster)] = p;
    return static_cast<SgTexture*>(qzsg_SgTextureCreate(raster));
  }
  static constexpr uint32_t kBackground = 0x11223344, kMarker = 0xFFFFFFFF;
  // The device's image-from-raster step: the page's pattern into the 32-bit image.
  static int32_t image_from_raster(void* image, void* raster, int32_t) {
    auto* im = static_cast<SgImage*>(image);
    images().push_back(qz_h2g(im));
    const Page& p = by_raster()[qz_h2g(raster)];
    auto* px = static_cast<uint8_t*>(qz_g2h(im->pixels));
    for (int32_t y = 0; y < im->height; ++y)
      for (int32_t x = 0; x < im->width; ++x) {
        const uint32_t v = p.markers.count({x, y}) ? kMarker : kBackground;
        std::memcpy(px + int64_t{y} * im->stride + 4 * x, &v, 4);
      }
    return 1;
  }
};

// ---- The spy immediate 3D interface and render-state setter ----
struct Draws {
  struct Draw {
    std::vector<uint8_t> vertices;  // 36 bytes each
    int32_t vertexCount = 0, indexCount = 0, type = 0;
  };
  static std::vector<Draw>& draws() { static std::vector<Draw> d; return d; }
  static std::vector<std::pair<int32_t, uint32_t>>& states() {
    static std::vector<std::pair<int32_t, uint32_t>> s;
    return s;
  }
  static int& ends() { static int e = 0; return e; }
  static bool& refuse() { static bool r = false; return r; }
  static int transform(const void* vertices, int32_t n, const void*) {
    if (refuse()) return 0;
    Draw d;
    const auto* p = static_cast<const uint8_t*>(vertices);
    d.vertices.assign(p, p + 36 * n);
    d.vertexCount = n;
    draws().push_back(d);
    return 1;
  }
  static void end() { ++ends(); }
  static int draw(int32_t type, const uint16_t*, int32_t n) {
    draws().back().type = type;
    draws().back().indexCount = n;
    return 1;
  }
  static int set_state(int32_t state, uint32_t value) {
    states().emplace_back(state, value);
    return 1;
  }
  static void reset() {
    draws().clear();
    states().clear();
    ends() = 0;
    refuse() = false;
  }
};

class TextToolkit : public Paths {
 protected:
  static constexpr int32_t kIm3DAt = 0x940;  // past the image module's 544 bytes at 0x700
  void SetUp() override {
    Paths::SetUp();
    if (HasFatalFailure()) return;
    // The guest library's scan (with its decimal conversion) reads the line formats.
    decimal_fixture::write_tables();
    qz_guest_write32(kGuestReentWord, decimal_fixture::kRecord);
    ASSERT_NE(sgtest::MemoryFiles::mount(), nullptr);
    plant_font2d_formats();
    func_004a9490(bytes("mem:fonts/"));
    Textures::pages().clear();
    Textures::by_raster().clear();
    Textures::reads().clear();
    Textures::images().clear();
    qzsg_SgTextureSetReadCallBack(&Textures::read);
    qz_guest_write32(kSgStandardFunctions + 4 * kSgStdImageFromRaster, fn(&Textures::image_from_raster, "ippi"));
    Draws::reset();
    saved_im3d_ = sg_im3d_services();
    sg_im3d_services() = SgIm3DServices{&Draws::transform, &Draws::end, &Draws::draw};
    ASSERT_NE(qzsg__sgIm3DOpen(globals(), kIm3DAt, 124), nullptr);
    qz_guest_write32(kSgDeviceRenderStateSetWord, fn(&Draws::set_state, "iii"));
  }
  void TearDown() override {
    qzsg__sgIm3DClose(globals(), kIm3DAt, 124);
    sg_im3d_services() = saved_im3d_;
    Paths::TearDown();
  }
  static void plant(GuestAddress at, const char* s) { std::strcpy(static_cast<char*>(qz_g2h(at)), s); }
  static GuestAddress bytes(const std::string& s) {
    const GuestAddress a = block(static_cast<uint32_t>(s.size()) + 2);
    std::memcpy(qz_g2h(a), s.data(), s.size());
    qz_guest_ptr<uint8_t>(a)[s.size()] = 0;
    qz_guest_ptr<uint8_t>(a)[s.size() + 1] = 0;
    return a;
  }
  static void file(const std::string& name, const std::string& text) { sgtest::MemoryFiles::files()[name] = text; }
  // Reads font `name` ("fonts/<name>.fnt" holds it).
  static GuestAddress read(const std::string& name) { return func_004a98a0(bytes(name)); }
  static Font2d* font(GuestAddress a) { return qz_guest_ptr<Font2d>(a); }
  static Font2dGlyph* glyph(GuestAddress f, int i) {
    return static_cast<Font2dGlyph*>(qzsg__sgSListGetEntry(qz_guest_ptr<SgSList>(font(f)->glyphs), i));
  }
  static int32_t list_count(GuestAddress f) { return qz_guest_ptr<SgSList>(font(f)->glyphs)->numElementsFilled; }
  static int paths_in_use() { return used(kToolkit2dState + offsetof(Toolkit2dState, pathFreeList)); }
  static int fonts_in_use() { return used(kToolkit2dState + offsetof(Toolkit2dState, fontFreeList)); }
  SgIm3DServices saved_im3d_{};
};

}  // namespace t2dtest
