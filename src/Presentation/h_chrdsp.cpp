// Bust-up portraits: the slots' requests, their background loads of the portrait archive, and the
// per-update drawing of the picture with its eye and mouth bands.
#include "Presentation/h_chrdsp.h"

#include <cstdio>
#include <cstring>

#include "Calendar/calendar.h"
#include "Camp/camp_menu.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/hsfd_async.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "platform/guestlib/gport.h"
#include "platform/guestlib/memstr.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg_texture.h"

GuestAddress sBustupTextureNames[kBustupTextureNameCount + 1] = {};

namespace {

const ChrdspServices kOwn = {H_Cdvd_Request,    H_Cdvd_IsFileLoaded,  H_Cdvd_ArchiveEntryName,
                             H_Cdvd_Destroy,    hsfdAsyncRequest,     hsfdAsyncTakeResult,
                             qzsg_SgTextureDestroy, h_campSemblanCreateDispCtlFreeTask, jqws_active};
const ChrdspServices* sServices = &kOwn;

// ---- The list of portraits that exist ----
// Per character the codes of its pictures; "11a/b" stands for 11a and 11b.
struct BustupCodes {
  int character;
  const char* codes;
};
constexpr BustupCodes kBustupCodes[] = {
    {1, "11a/b 21a/b 31 61 81 91 a1 c1"},
    {2, "11a/b 12a/b 13a/b 14a/b 15a/b 17a/b 18a/b 21a/b 22a/b 23a/b 24a/b 25a/b 26a/b 27a/b 31 32 33 34 37 41 42 43 "
        "44 47 51 52 53 54 57 61 62 63 64 67 91 92 93 94 97 c1 c2 c3 c4 c5 c7 c8 a1 a2"},
    {3, "11a/b 12a/b 13a/b 14a/b 31 32 33 34 41 42 43 44 51 52 53 54 61 62 63 64 a1 a2 a3 a4 a8 b1 b2 b3 b4 c1 c2 c3 "
        "c4 c8 81 82 83 84 85 91 92 93 94 95"},
    {4, "11a/b 12a/b 13a/b 14a/b 17a/b 21a/b 22a/b 23a/b 24a/b 27a/b 31 32 33 34 37 41 42 43 44 47 51 52 53 54 57 61 "
        "62 63 64 67 91 92 93 94 97 c1 c2 c3 c4 c7 a1 a2 a3 a4 b1 b2 b3 b4"},
    {5, "10a/b 11a/b 12a/b 13a/b 14a/b 15a/b 16a/b 17a/b 18a/b 19a/b 21a/b 22a/b 23a/b 24a/b 25a/b 26a/b 27a/b 31 32 "
        "33 34 35 37 61 62 63 64 65 67 c0 c1 c2 c3 c4 c5 c6 c7 c8 c9"},
    {6, "11a/b 12a/b 13a/b 14a/b 15a/b 17a/b 18a/b 21a/b 22a/b 23a/b 24a/b 25a/b 27a/b 28a/b 31 32 34 35 37 41 42 44 "
        "45 47 51 52 54 55 57 61 62 64 65 67 91 92 94 95 97 c1 c2 c3 c4 c5 c7 c8 d1 d2 d3 d4 d5"},
    {7, "10a/b 11a/b 12a/b 13a/b 14a/b 15a/b 18a/b 21a/b 22a/b 23a/b 24a/b 28a/b 31 32 33 34 61 62 63 64 69 71 72 73 "
        "74 75 c0 c1 c2 c3 c4 c5 c8 a1 a2 a3 a4"},
    {8, "11a/b 12a/b 13a/b 14a/b 21a/b 22a/b 23a/b 24a/b c1 c2 c3 c4"},
    {9, "11a a1 a3 a6 c1 c3 c6"},
    {10, "a1 a2 a3 a4 c1 c2 c3 c4"},
    {11, "a1 a2 a3 a4 a7 a8"},
    {12, "a1 a2 a4"},
    {13, "31 32 33 34 41 42 43 44 a1 a2 a4 a7"},
    {14, "a1"},
    {15, "a1"},
    {16, "a1 a2 a3"},
    {17, "a1 a2 a3 a5"},
    {18, "a1 a3 a4"},
    {19, "a1 a2 a3 a4 a5 b1 b2 b3 b4"},
    {20, "a1 a3 a4 a5 b1 b3 b4"},
    {21, "a1 a2"},
    {22, "11a/b 12a/b 13a/b 14a/b a1 a2 a3 a4"},
    {23, "11a/b 12a/b 13a/b 14a/b a1 a2 a3 a4"},
    {24, "11a/b 12a/b 13a/b 14a/b"},
    {25, "11a/b 12a/b 13a/b 14a/b 17a/b a1 a2 a3 a4 a7"},
    {26, "a1 a2 a3"},
    {27, "a1 a2 a4"},
    {28, "a1 a2 a4"},
    {29, "a1 a2 a3 a4 a5 a6 a7 a8"},
    {30, "71 72 73 74 81 82 83 84 91 92 93 94 a1 a2 a3 a4"},
    {31, "11a/b 12a/b 13a/b 14a/b 17a/b 71 72 73 74 77 a1 a2 a3 a4 a7"},
    {32, "a1 a2 a3 a4"},
    {33, "a1"},
    {34, "11a/b 12a/b 13a/b 14a/b a1 a2 a3 a4"},
    {37, "a1 a2"},
    {38, "11a/b 12a/b 13a/b 14a/b"},
    {39, "a1 a2 a4"},
    {42, "a1 a2 a3"},
    {43, "a1"},
    {44, "a1 a3 a4"},
    {46, "a1"},
    {48, "a1"},
    {49, "a1"},
    {50, "a1"},
};

// The names' text: "i_bust_" + 2 digits + "_" + at most 3 code characters + ".tmx" and the
// terminator fit 20 bytes; one more slot holds the empty string that ends the list.
constexpr size_t kNameBytes = 20;
char sBustupNameText[kBustupTextureNameCount + 1][kNameBytes];

void fill_bustup_names() {
  int n = 0;
  auto add = [&n](int character, const char* code, size_t length, const char* suffix) {
    if (n >= kBustupTextureNameCount) return;
    std::snprintf(sBustupNameText[n], kNameBytes, "i_bust_%02d_%.*s%s.tmx", character, int(length), code, suffix);
    sBustupTextureNames[n] = qz_h2g(sBustupNameText[n]);
    ++n;
  };
  for (const BustupCodes& c : kBustupCodes) {
    for (const char* p = c.codes; *p;) {
      while (*p == ' ') ++p;
      const char* end = p;
      while (*end && *end != ' ') ++end;
      const size_t length = size_t(end - p);
      if (length > 2 && std::strncmp(end - 2, "/b", 2) == 0) {
        add(c.character, p, length - 3, "a");
        add(c.character, p, length - 3, "b");
      } else if (length) {
        add(c.character, p, length, "");
      }
      p = end;
    }
  }
  sBustupNameText[n][0] = 0;
  sBustupTextureNames[n] = qz_h2g(sBustupNameText[n]);
}

// The unit's static-data initialiser, run once the guest memory exists.
void qz_ginit_1() { fill_bustup_names(); }
void qz_gireg_1() { qz_guest_on_init(qz_ginit_1); }

struct Registration {
  Registration() { qz_gireg_1(); }
} const registration;

// The slots lie in guest memory, where the renderer takes the picture's vertices from.
GuestAddress sSlotBlock = 0;
// Choice: the bands' vertices, which the console kept on its stack, lie in one guest block of ours
// (the renderer takes vertices from guest memory only).
GuestAddress sBandBlock = 0;

constexpr uint32_t kRsTexture = 1, kRsAddressing = 2, kRsZTest = 6, kRsShading = 7, kRsZWrite = 8, kRsFilter = 9,
                   kRsSrcBlend = 10, kRsDstBlend = 11, kRsVertexAlpha = 12;
constexpr const char* kDummyArchive = "bustup/bust_dummy.bin";
constexpr int kNameSearchLimit = 5000;
constexpr uint8_t kClampBoth = 0x33;
constexpr int32_t kBlinkCountdowns[6] = {3, 100, 2, 2, 2, 80};
// The archive header's name field (its last four bytes hold the size).
constexpr size_t kEntryNameBytes = 252;

float fadd(float a, float b) { return qzpc_ee_add(a, b); }
float fsub(float a, float b) { return qzpc_ee_sub(a, b); }
float fdiv(float a, float b) { return qzpc_ee_div(a, b); }

HCdvdRequest* request_at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }
GuestAddress address_of(HCdvdRequest* r) { return r ? qz_h2g(r) : 0; }

// The slot of a slot number; null outside 0..2.
// Mend: other numbers name no slot (the console wrote past the three).
ChrdspSlot* slot_of(int16_t slot) { return H_Chrdsp_Slot(slot); }

bool in_summer() { return clndIsDateInRange(6, 1, 9, 30) != 0; }
bool substitute(const ChrdspSlot* s) { return datGetScenarioMode() != 0 && s->character == 9; }

// One of the name forms by the scenario and season rules; forms[0..2] are the no-suffix, summer
// and winter forms of the character, forms[3..5] those of the substitute.
void format_by_rules(char* out, size_t size, const ChrdspSlot* s, const char* const (&forms)[6]) {
  const bool sub = substitute(s);
  const int season = s->outfit > 2 ? 0 : in_summer() ? 1 : 2;
  const char* fmt = forms[(sub ? 3 : 0) + season];
  if (sub)
    qzpf_snprintf(out, size, fmt, 0, int32_t(s->outfit), int32_t(s->expression));
  else
    qzpf_snprintf(out, size, fmt, 0, int32_t(s->character), int32_t(s->outfit), int32_t(s->expression));
}

constexpr const char* kPictureForms[6] = {"i_bust_%02d_%x%1d.tmx", "i_bust_%02d_%x%1da.tmx", "i_bust_%02d_%x%1db.tmx",
                                          "i_bust_29_%x%1d.tmx",   "i_bust_29_%x%1da.tmx",   "i_bust_29_%x%1db.tmx"};
constexpr const char* kArchiveForms[6] = {"bustup/i_b_%02d%x%1d.bin", "bustup/i_b_%02d%x%1da.bin",
                                          "bustup/i_b_%02d%x%1db.bin", "bustup/i_b_29%x%1d.bin",
                                          "bustup/i_b_29%x%1da.bin",   "bustup/i_b_29%x%1db.bin"};

// Where the picture name stands in the list: 1 found, 0 at the end of the list, -1 neither within
// the search limit.
int find_name(const char* name) {
  for (int i = 0; i < kNameSearchLimit; ++i) {
    // Mend: the search stops at the list's last word rather than read past it.
    if (i > kBustupTextureNameCount) return -1;
    const GuestAddress a = sBustupTextureNames[i];
    const char* entry = a ? static_cast<const char*>(qz_g2h(a)) : "";
    if (entry[0] == 0) return 0;
    if (func_00524128(name, entry) == 0) return 1;
  }
  return -1;
}

int32_t eye_band_offset(const ChrdspSlot* s) {
  switch (s->character) {
    case 5: return s->expression >= 4 && s->expression <= 6 ? 101 : 111;
    case 6: return 116;
    case 8: return 130;
    case 9: return 122;
    case 10: return 149;
    case 12: return 134;
    case 13: return 119;
    case 15: return 189;
    case 27: return 136;
    case 30: return 100;
    case 39: return 81;
    case 42: return 76;
    case 48: return 97;
    default: return 111;
  }
}

void blink_phase_change(ChrdspSlot* s, int32_t shown) {
  s->blinkShown = shown;
  s->blinkStep = s->blinkStep >= 5 ? 0 : s->blinkStep + 1;
  s->blinkCountdown = kBlinkCountdowns[s->blinkStep];
}

GuestAddress raster_of(GuestAddress texture) { return texture ? qz_guest_ptr<SgTexture>(texture)->raster : 0; }

// The common fields of four strip vertices: corners (left, top, right, bottom), texture corners,
// screen z, reciprocal z and the slot's colour.
void fill_strip(SgIm2DVertex* v, const ChrdspSlot* s, float left, float top, float right, float bottom, float z,
                float recip_z) {
  const float xy[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int j = 0; j < 4; ++j) {
    v[j] = {};
    v[j].x = xy[j][0];
    v[j].y = xy[j][1];
    v[j].z = z;
    v[j].u = uv[j][0];
    v[j].v = uv[j][1];
    v[j].recipZ = recip_z;
    v[j].r = float(s->red);
    v[j].g = float(s->green);
    v[j].b = float(s->blue);
    v[j].a = float(s->alpha);
  }
}

void draw_strip(SgIm2DVertex* v, GuestAddress texture) {
  kwln::set_render_state(kRsTexture, raster_of(texture));
  kwln::im2d_render_primitive(kSgPrimTriStrip, v, 4);
}

void draw_portrait(ChrdspSlot* s) {
  // Choice: a slot without a picture texture (an archive without entries, or a picture that could
  // not be read) draws nothing.
  if (!s->textures[0]) return;
  float q = 0.0f;  // Mend: without a main camera there is no near plane to divide by.
  if (const auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera())) {
    float near_clip;
    std::memcpy(&near_clip, camera + kSgCameraNearClip, 4);
    q = fdiv(1.0f, near_clip);
  }
  const float X = s->x;
  const float Y = s->character == 39 ? fadd(s->y, 48.0f) : s->y;
  const float z = fsub(kwln::near_screen_z(), s->depth);

  const float w = fdiv(s->widthScale * 512.0f, 2.0f);
  const float h = fdiv(s->heightScale * 512.0f, 2.0f);
  const float cx = fadd(X, 256.0f), cy = fadd(Y, 256.0f);
  const float left = fsub(cx, w), right = fsub(fadd(cx, w), 1.0f);
  for (auto& block : s->quad) fill_strip(block, s, left, fsub(cy, h), right, fsub(fadd(cy, h), 1.0f), z, q);
  draw_strip(s->quad[0], s->textures[0]);

  if (s->textureCount < 2 || s->alpha != 255) return;
  SgIm2DVertex* band = kwln::im2d_vertex_block(&sBandBlock, 4);
  const float g = fdiv(s->heightScale * 64.0f, 2.0f);
  if (s->middleLayer) {
    if (!s->blinkShown) {
      --s->blinkCountdown;
      if (s->blinkCountdown <= 0) blink_phase_change(s, 1);
    } else {
      const float K = float(eye_band_offset(s));
      const float by = fadd(Y, 32.0f);
      // Mend: a band whose texture could not be read is not drawn (it would bind no raster and
      // cover the eyes with a plain quad).
      if (band && s->textures[1]) {
        fill_strip(band, s, left, fadd(fsub(by, g), K), right, fadd(fsub(fadd(by, g), 1.0f), K), z, q);
        draw_strip(band, s->textures[1]);
      }
      --s->blinkCountdown;
      if (s->blinkCountdown <= 0) blink_phase_change(s, 0);
    }
  }
  if (s->textureCount >= 3 && s->topLayer && band && s->textures[2]) {
    const float mx = fadd(X, 255.0f);
    const float my = fadd(fadd(fadd(Y, 32.0f), 155.0f), 64.0f);
    fill_strip(band, s, fsub(mx, w), fsub(my, g), fsub(fadd(mx, w), 1.0f), fsub(fadd(my, g), 1.0f), z, q);
    draw_strip(band, s->textures[2]);
  }
}

// Loading: the archive, then its entries one texture read at a time.
void step_loading(ChrdspSlot* s) {
  HCdvdRequest* archive = request_at(s->archive);
  // Mend: an archive that could not be requested, or whose read failed, ends the load with no
  // textures (the slot would wait for it for ever, and its owner with it).
  const bool failed = !archive || archive->state == kCdvdFailed;
  if (!failed && !sServices->is_loaded(archive)) return;
  // Mend: the slot holds three textures; entries past the third are not read.
  const void* name = failed || s->textureCount >= kChrdspTextures ? nullptr
                                                                  : sServices->entry_name(archive, s->textureCount);
  if (!name) {
    if (archive) sServices->destroy_request(archive);
    s->archive = 0;
    s->state = kChrdspHidden;
    return;
  }
  // Mend: the entry's name is outside input: it is read within its header field.
  char entry[kEntryNameBytes + 1] = {};
  std::memcpy(entry, name, strnlen(static_cast<const char*>(name), kEntryNameBytes));
  qzpf_snprintf(s->path, sizeof s->path, "bustup/%s", 0, entry);
  s->textureRequest = sServices->async_request(kHsfdAsyncReadTexture, s->path, nullptr, 0, nullptr, nullptr, 0,
                                               nullptr, nullptr, nullptr, "h_chrdsp", 159);
  s->state = kChrdspReading;
}

void step_reading(ChrdspSlot* s) {
  int32_t done = 0;
  const GuestAddress texture = sServices->take_result(s->textureRequest, &done, nullptr);
  s->textures[s->textureCount] = texture;
  if (!done) return;
  // Mend: a read that produced no texture leaves nothing to set.
  if (texture) {
    SgTexture* t = qz_guest_ptr<SgTexture>(texture);
    t->filterAddressing = (t->filterAddressing & ~0xFF00u) | (uint32_t(kClampBoth) << 8);
  }
  s->textureRequest = 0;
  ++s->textureCount;
  s->state = kChrdspLoading;
}

}  // namespace

void chrdspUseServices(const ChrdspServices* services) { sServices = services ? services : &kOwn; }

ChrdspSlot* H_Chrdsp_Slot(int32_t slot) {
  if (slot < 0 || slot >= kChrdspSlots) return nullptr;
  if (!sSlotBlock) sSlotBlock = qz_gport_alloc(kChrdspSlots * sizeof(ChrdspSlot), 16);
  return sSlotBlock ? qz_guest_ptr<ChrdspSlot>(sSlotBlock) + slot : nullptr;
}

void H_Chrdsp_Init() {
  for (int i = 0; i < kChrdspSlots; ++i) {
    ChrdspSlot* s = H_Chrdsp_Slot(i);
    if (!s) return;
    s->state = kChrdspFree;
    s->middleLayer = 0;
    s->topLayer = 0;
    for (GuestAddress& t : s->textures) t = 0;
  }
}

void H_Chrdsp_Main() {
  kwln::set_render_states({{kRsZTest, 1}, {kRsShading, 2}, {kRsZWrite, 1}, {kRsDstBlend, 6}, {kRsSrcBlend, 5},
                           {kRsFilter, 1}, {kRsVertexAlpha, 1}, {kRsAddressing, 4}});
  for (int i = 0; i < kChrdspSlots; ++i) H_Chrdsp_UpdateWork(i);
}

void H_Chrdsp_UpdateWork(int16_t slot) {
  ChrdspSlot* s = slot_of(slot);
  if (!s) return;
  switch (s->state) {
    case kChrdspLoading: step_loading(s); break;
    case kChrdspReading: step_reading(s); break;
    case kChrdspShown: draw_portrait(s); break;
    default: break;
  }
}

void H_Chrdsp_RequestBust(int16_t slot, int32_t character, int32_t outfit, int32_t expression) {
  qzpf_printf("!!! READ DISP2  %d\n", 0, int32_t(slot));
  ChrdspSlot* s = slot_of(slot);
  if (!s) return;
  s->textureCount = 0;
  s->character = int16_t(character);
  s->outfit = int16_t(outfit);
  s->expression = int16_t(expression);
  H_Chrdsp_Release(slot);

  char picture[64];
  format_by_rules(picture, sizeof picture, s, kPictureForms);
  switch (find_name(picture)) {
    case 1: format_by_rules(s->path, sizeof s->path, s, kArchiveForms); break;
    case 0: qzpf_snprintf(s->path, sizeof s->path, "%s", 0, kDummyArchive); break;
    default: qzpf_snprintf(s->path, sizeof s->path, "%s", 0, picture); break;
  }
  s->state = kChrdspLoading;
  s->archive = address_of(sServices->request(s->path, 1));
  s->red = s->green = s->blue = s->alpha = 255;
  s->widthScale = sServices->widescreen() ? 0.75f : 1.0f;
  s->heightScale = 1.0f;
  s->requestMark = 1;
}

void H_Chrdsp_Release(int16_t slot) {
  qzpf_printf("!!! RELEASE CHAR %d\n", 0, int32_t(slot));
  ChrdspSlot* s = slot_of(slot);
  if (!s) return;
  if (s->textureRequest) {
    // The worker may still write the read's texture: a task of the pause menu waits for it.
    sServices->free_later(s->textureRequest, request_at(s->archive));
    s->textureRequest = 0;
    s->archive = 0;
  } else {
    if (HCdvdRequest* r = request_at(s->archive)) sServices->destroy_request(r);
    s->archive = 0;
  }
  for (GuestAddress& t : s->textures) {
    if (t) sServices->texture_destroy(qz_g2h(t));
    t = 0;
  }
  s->state = kChrdspFree;
}

void func_00106f60(int16_t slot, int16_t value) {
  ChrdspSlot* s = slot_of(slot);
  if (!s) return;
  if (s->state == kChrdspHidden) s->state = kChrdspShown;
  s->showArg = value;
}
QZ_NATIVE(0x106F60, func_00106f60, "vii");

int32_t func_00106ff0(int16_t slot) {
  const ChrdspSlot* s = slot_of(slot);
  return s && s->state == kChrdspHidden ? 1 : 0;
}
QZ_NATIVE(0x106FF0, func_00106ff0, "ii");

void H_Chrdsp_SetAlpha(int16_t slot, uint8_t alpha) {
  if (ChrdspSlot* s = slot_of(slot)) s->alpha = alpha;
}

void H_Chrdsp_SetPosition(int16_t slot, float x, float y) {
  if (ChrdspSlot* s = slot_of(slot)) {
    s->x = x;
    s->y = y;
  }
}

void H_Chrdsp_SetDrawMiddleLayer(int16_t slot, int32_t flag) {
  ChrdspSlot* s = slot_of(slot);
  if (!s) return;
  s->middleLayer = flag;
  if (flag) {
    s->blinkShown = 1;
    s->blinkCountdown = 2;
    s->blinkStep = 0;
  }
}

void H_Chrdsp_SetDrawTopLayer(int16_t slot, int32_t flag) {
  if (ChrdspSlot* s = slot_of(slot)) s->topLayer = flag;
}
