// Widescreen placement of 2D drawing: canvas transforms, the layout force and log, the vertex
// warps and the model scale.
#include "platform/gl/widescreen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gl/aspect.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/renderer_services.h"
#include "platform/gl/texture_bind.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/registry.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg.h"

namespace {

// In the order of QzglLayout, as the parser uses the index as the layout. It takes the first name
// that matches as a prefix, so a name must not begin with an earlier one.
const char* const kLayoutNames[8] = {"CENTER", "LEFT", "RIGHT", "FILL", "ZOOM", "OPEN", "TV", "PARTY"};

// Layout state: nothing in this program changes it; the batch flush saves and restores it.
int32_t sLayout = kLayoutCenter;
int32_t sLayoutKey = 0;
int32_t sLayoutCommand = 0;
// Nonzero makes qzgl_layout_model_scale shrink models by the aspect.
int32_t sModelFit = 0;
// Below 1 means no movie placement; 2 stretches and other values from 1 up scale uniformly.
int32_t sMovieFit = -1;
int32_t sLastLayout = kLayoutCenter;
struct StackEntry {
  int32_t layout, model_fit;
  uint32_t key;
};
StackEntry sStack[64];
int32_t sStackDepth = 0;

QzglLayoutForce sForce[32];
int sForceCount = -1;  // -1: not read yet

int sLogFlip = -1;  // -1 not read, 0 off, else N
// Open-addressed set of the draws already logged; 0 marks a free slot.
uint64_t sLogTable[1024];
bool sLogFull = false;

struct Box {
  float x0, y0, x1, y1;
};
// A null or empty draw gives an all-zero box, so callers that test an edge against 0 must check
// count as well.
Box bounds(const SgIm2DVertex* v, int32_t count) {
  Box b{0, 0, 0, 0};
  if (count <= 0 || !v) return b;
  b = {v[0].x, v[0].y, v[0].x, v[0].y};
  for (int32_t i = 1; i < count; ++i) {
    b.x0 = std::fmin(b.x0, v[i].x);
    b.x1 = std::fmax(b.x1, v[i].x);
    b.y0 = std::fmin(b.y0, v[i].y);
    b.y1 = std::fmax(b.y1, v[i].y);
  }
  return b;
}

void set4(float* o, float a, float b, float c, float d) {
  o[0] = a;
  o[1] = b;
  o[2] = c;
  o[3] = d;
}

// The TV layout's offset (0 when the formula does not move left).
float tv_offset(float a, float s) {
  // Rises to 1 at an aspect of 4/3, then falls to 0 at about 1.75; fmax below cuts off the
  // negative rest.
  const float w = a <= 4.0f / 3.0f ? (a - 1.0f) * 3.0f : (a - 4.0f / 3.0f) / -0.41666663f + 1.0f;
  const float k = s / 320.0f;
  // At a = 4/3, s is 0.75 and w is 1: the first term is about -0.053, the second about -0.043, and
  // the smaller one, -0.053, is the offset.
  const float t = std::fmin(std::fmax(0.0f, w) * k * -22.6f,
                            k * -8.0f + s * 0.6157812f + (1.0f - s) - s * 0.98125005f);
  return t < 0 ? t : 0.0f;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_sep(char c) { return c == ',' || c == ';'; }

// The copy only grows and is reused, so the result holds until the next call with the same vector.
// An empty draw returns the input itself; a null result for a non-null input means the allocation
// failed.
const SgIm2DVertex* warp_copy(const SgIm2DVertex* v, int32_t count, std::vector<SgIm2DVertex>& copy) {
  if (!v || count <= 0) return v;
  try {
    if (copy.size() < size_t(count)) copy.resize(size_t(count));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  std::memcpy(copy.data(), v, sizeof(SgIm2DVertex) * size_t(count));
  return copy.data();
}

}  // namespace

const char* qzgl_layout_name(int32_t layout) {
  return layout >= 0 && layout < 8 ? kLayoutNames[layout] : "?";
}

// 0.0015625 is 1/640, so a width of 1280 gives 1/1280 - 1/640 = -0.00078125, and 640 gives
// practically no shift.
float qzgl_solid_offset(uint32_t native_width) {
  static uint32_t cached_width = 0;
  static float cached = 0;
  if (native_width != cached_width) {
    cached_width = native_width;
    cached = 1.0f / float(native_width ? native_width : 1) - 0.0015625f;
  }
  return cached;
}

// The first case that applies decides: movie fit, then no change at aspect 1 or on another target,
// then filling, then the 4:3 placements. The canvas starts as identity, so early returns leave it
// usable; clip is written only when the result is 1.
int qzgl_canvas_place(const QzglCanvasQuery& q, const SgIm2DVertex* v, int32_t count, float canvas[4],
                      float clip[4], int32_t* last) {
  const float a = q.aspect;
  int32_t layout = q.layout;
  // The widescreen mode wins even over a forced layout, because q.layout has already been through
  // the force table.
  if (a != 1.0f && q.widescreen) layout = kLayoutFill;
  set4(canvas, 1, 1, 0, 0);
  const Box box = bounds(v, count);
  if (q.movie_fit >= 1 && q.native_target) {
    // The vertices' box fitted to the frame: stretched (fit 2) or uniformly with the aspect.
    const float bx0 = box.x0 / 320.0f - 1.0f, bx1 = box.x1 / 320.0f - 1.0f;
    // Screen y runs down and NDC y up, so the lower NDC edge comes from the box's larger y.
    const float by0 = 1.0f - box.y1 / 224.0f, by1 = 1.0f - box.y0 / 224.0f;
    // An empty or flat box keeps the identity canvas, which avoids dividing by zero.
    if (bx1 > bx0 && by1 > by0) {
      float sx = 2.0f / (bx1 - bx0), sy = 2.0f / (by1 - by0);
      if (q.movie_fit != 2) {
        // At a = 4/3 a full 640x448 box has sx = sy = 1, so k is 1 and x shrinks to 0.75, leaving
        // side bars. A 640x336 box has sy = 1.333, so k is 1.333 and the canvas becomes 1 by
        // 1.333, filling the frame.
        const float k = std::fmin(sx * a, sy);
        sx = k / a;
        sy = k;
      }
      // The offset brings the centre of the scaled box to the centre of the frame.
      set4(canvas, sx, sy, -(bx0 + bx1) * 0.5f * sx, -(by0 + by1) * 0.5f * sy);
    }
    *last = layout;
    return 0;
  }
  if (!q.native_target || a == 1.0f) {
    *last = layout;
    return 0;
  }
  // A wide frame narrows x, a tall one shortens y: a = 4/3 gives s = 0.75 and vy = 1.
  const float s = a > 1.0f ? 1.0f / a : 1.0f;
  const float vy = a > 1.0f ? 1.0f : a;
  bool fill = false;
  // Zoom keeps the proportions by enlarging one axis past the frame: at a = 4/3, y is scaled by
  // 1.333 and top and bottom run over.
  if (layout == kLayoutZoom) {
    if (a > 1.0f) set4(canvas, 1, a, 0, 0);
    else set4(canvas, 1.0f / a, 1, 0, 0);
    fill = true;
  } else if (q.frame_raster || (!q.textured && count > 0 && box.x0 <= 0 && box.x1 >= 640) ||
             layout == kLayoutFill) {
    // Draws from a frame raster, and solid draws reaching from x 0 to 640, cover the whole frame
    // whatever their layout; held to 4:3 they would leave the sides uncovered.
    fill = true;
  }
  if (fill) {
    *last = kLayoutFill;
    if (!q.textured && !q.override_on) canvas[2] = qzgl_solid_offset(q.native_width);
    return 0;
  }
  float offset = 0;
  // At a = 4/3, LEFT shifts by -0.25 and covers NDC x from -1 to 0.5, RIGHT shifts by 0.25 and
  // covers -0.5 to 1. Layouts not listed stay centred.
  switch (layout) {
    case kLayoutLeft: offset = s - 1.0f; break;
    case kLayoutRight:
    case kLayoutParty: offset = 1.0f - s; break;
    case kLayoutTv: offset = tv_offset(a, s); break;
    default: break;
  }
  set4(canvas, s, vy, offset, 0);
  *last = layout;
  // OPEN gets the 4:3 scale but no clip, so its drawing may run into the side areas.
  if (layout == kLayoutOpen) return 0;
  // The clip is the full NDC square after the canvas transform.
  set4(clip, offset - s, -vy, offset + s, vy);
  return 1;
}

int im2d_canvas(const SgIm2DVertex* vertices, int32_t count, uint32_t virtual_w, uint32_t virtual_h,
                float canvas_out[4], float clip_out[4]) {
  const uint32_t raster = qzgl_render_state(1);
  QzglCanvasQuery q{};
  q.aspect = qzgl_aspect_width;
  // The force replaces the layout for this query only; sLayout keeps its value.
  q.layout = layout_force(uint32_t(sLayoutKey), sLayout);
  q.widescreen = q.aspect != 1.0f && jqws_active();
  q.native_target = virtual_w == 640 && virtual_h == 448;
  q.textured = raster != 0;
  q.frame_raster = raster && qzgl_raster_is_frame(raster);
  q.override_on = qzgl_target_override_active();
  q.native_width = qzgl_aspect_native_width;
  q.movie_fit = sMovieFit;
  if (q.native_target && q.aspect != 1.0f && !q.widescreen && count > 0 && !sModelFit &&
      (q.layout == kLayoutCenter || q.layout == kLayoutLeft))
    qzgl_layout_element(const_cast<SgIm2DVertex*>(vertices), count);
  return qzgl_canvas_place(q, vertices, count, canvas_out, clip_out, &sLastLayout);
}

int32_t qzgl_layout_last() { return sLastLayout; }

// Reads entries such as "1a2b=LEFT;30=TV". A malformed entry ends the parse, but the pairs before
// it are kept and counted; null text gives 0.
int qzgl_layout_force_parse(const char* text, QzglLayoutForce out[32]) {
  int n = 0;
  const char* p = text ? text : "";
  while (n < 32) {
    while (is_sep(*p)) ++p;
    if (!*p) break;
    uint32_t key = 0;
    const char* k = p;
    while (is_hex(*p)) {
      const char c = *p++;
      // Setting bit 0x20 lowers the letter, so A and a both give 10. Past eight digits the leading
      // ones are shifted out.
      key = key << 4 | uint32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    if (p == k || *p != '=') break;
    ++p;
    int32_t layout = -1;
    for (int32_t i = 0; i < 8; ++i) {
      const size_t len = std::strlen(kLayoutNames[i]);
      if (std::strncmp(p, kLayoutNames[i], len) == 0) {
        layout = i;
        p += len;
        break;
      }
    }
    if (layout < 0) break;
    // The rest of the entry up to the next separator is skipped, so "10=LEFTX" counts as LEFT.
    out[n++] = {key, layout};
    while (*p && !is_sep(*p)) ++p;
  }
  return n;
}

int32_t layout_force(uint32_t key, int32_t layout) {
  // Even an empty result sets the count to 0 or more, so the environment is not read again until a
  // reset. Of duplicate keys, the first wins.
  if (sForceCount < 0) sForceCount = qzgl_layout_force_parse(std::getenv("QZPC_LAYOUT_FORCE"), sForce);
  for (int i = 0; i < sForceCount; ++i)
    if (sForce[i].key == key) return sForce[i].layout;
  return layout;
}

void qzgl_layout_switches_reset() {
  sForceCount = -1;
  sLogFlip = -1;
  std::memset(sLogTable, 0, sizeof sLogTable);
  // Must be cleared together with the table, or new draws would still be dropped as if it were
  // full.
  sLogFull = false;
}

void layout_log(int32_t layout, int32_t clip, const SgIm2DVertex* vertices, int32_t count, uint32_t raster) {
  if (sLogFlip < 0) {
    const char* v = std::getenv("QZPC_LAYOUT_LOG");
    if (!v) sLogFlip = 0;
    else {
      // Only an unset variable turns the log off: "0" and text without a leading digit both give
      // 1.
      const long n = (*v >= '0' && *v <= '9') ? std::strtol(v, nullptr, 10) : 1;
      sLogFlip = n <= 0 ? 1 : int(n > 0x7FFFFFFF ? 0x7FFFFFFF : n);
    }
  }
  if (!sLogFlip || qzgl_aspect_width == 1.0f) return;
  const uint32_t flip = qzpc_flip_count();
  const Box box = bounds(vertices, count);
  bool dedup = true;
  // With N of 2 or more, distinct draws are logged once before flip N, every draw is logged during
  // flip N, and nothing after it. With 1, distinct draws are logged once with no end.
  if (sLogFlip >= 2) {
    if (flip > uint32_t(sLogFlip)) return;
    dedup = flip < uint32_t(sLogFlip);
  }
  if (dedup) {
    if (sLogFull) return;
    // Draws that agree in key, the low bytes of command and layout, and these four flags count as
    // the same, even if their boxes differ.
    const uint64_t desc = uint64_t(uint32_t(sLayoutKey)) | uint64_t(uint32_t(sLayoutCommand) & 0xFF) << 32 |
                          uint64_t(uint32_t(layout) & 0xFF) << 40 | uint64_t(clip != 0) << 48 |
                          uint64_t(raster != 0) << 49 | uint64_t(count > 0 && box.x0 < 0) << 50 |
                          uint64_t((box.x1 > 640.0f) != (box.x1 - box.x0 >= 639.0f)) << 51;
    // The odd multiplier gives different descriptions different values, so two kinds of draw are
    // not confused. The 1 added keeps an all-zero description from looking like a free slot.
    const uint64_t h = desc * 0x9E3779B97F4A7C15ull + 1;
    // The top 10 bits give a slot from 0 to 1023.
    uint32_t slot = uint32_t(h >> 54);
    for (uint32_t probes = 0;; ++probes) {
      // Every slot has been tried, so the table is full: this draw and later unseen ones are
      // dropped, though the full listing of flip N still works.
      if (probes == 1024) {
        sLogFull = true;
        return;
      }
      if (sLogTable[slot] == h) return;
      if (!sLogTable[slot]) {
        sLogTable[slot] = h;
        break;
      }
      slot = (slot + 1) & 1023;
    }
  }
  char keys[64] = "";
  int shown = 0;
  // Innermost keys first, at most four. Each takes 10 characters, so 40 at most fit in the buffer.
  for (int32_t i = sStackDepth - 1; i >= 0 && shown < 4; --i) {
    if (!sStack[i].key) continue;
    const size_t used = std::strlen(keys);
    std::snprintf(keys + used, sizeof keys - used, " <%08x", sStack[i].key);
    ++shown;
  }
  std::fprintf(stderr, "qzgl: layoutlog flip %u key %08x cmd %u%s layout %s clip %d %s bbox (%.0f,%.0f)-(%.0f,%.0f) x%d\n",
               flip, uint32_t(sLayoutKey), uint32_t(sLayoutCommand), keys, qzgl_layout_name(layout), clip,
               raster ? "textured" : "solid", double(box.x0), double(box.y0), double(box.x1), double(box.y1),
               int(count));
}

// Moves the left part by -27 and the right part by 27, with a linear ramp between, so there is no
// step at 72 or 567; x = 319.5 stays put. In y the shift of -4 fades to 0 between 58 and 363.
void qzgl_tv_warp(float* x, float* y) {
  const float px = *x, py = *y;
  *x = px <= 72.0f ? px - 27.0f : px >= 567.0f ? px + 27.0f : (px - 72.0f) * 54.0f / 495.0f + px - 27.0f;
  *y = py <= 58.0f ? py - 4.0f : py >= 363.0f ? py : (py - 58.0f) * 4.0f / 305.0f + py - 4.0f;
}

int32_t qzgl_party_slot(const SgIm2DVertex* vertices, int32_t count) {
  const Box box = bounds(vertices, count);
  const float slot = std::floor(((box.y0 + box.y1) * 0.5f - 83.5f) / 85.0f + 0.5f);
  return slot < 1.0f ? 0 : slot >= 3.0f ? 3 : int32_t(slot);
}

// Enlarges by 1.3 around the slot's own origin, so rows end up 96.5 apart rather than 85 * 1.3 =
// 110.5. For slot 2, y = 198 goes to 199.
void qzgl_party_warp(int32_t slot, float* x, float* y) {
  *x = (*x - 589.0f) * 1.3f + 636.0f;
  *y = (*y - 28.0f - 85.0f * float(slot)) * 1.3f + 6.0f + 96.5f * float(slot);
}

const SgIm2DVertex* tv_warp_vertices(const SgIm2DVertex* vertices, int32_t count) {
  static std::vector<SgIm2DVertex> copy;
  SgIm2DVertex* out = const_cast<SgIm2DVertex*>(warp_copy(vertices, count, copy));
  // Without a copy the draw goes out unwarped. Otherwise the result lasts until the next call of
  // this function.
  if (!out) return vertices;
  for (int32_t i = 0; i < count; ++i) qzgl_tv_warp(&out[i].x, &out[i].y);
  return out;
}

const SgIm2DVertex* party_warp_vertices(const SgIm2DVertex* vertices, int32_t count) {
  static std::vector<SgIm2DVertex> copy;
  SgIm2DVertex* out = const_cast<SgIm2DVertex*>(warp_copy(vertices, count, copy));
  if (!out) return vertices;
  // Taken once from the whole unwarped draw, so all its vertices move with the same row.
  const int32_t slot = qzgl_party_slot(vertices, count);
  for (int32_t i = 0; i < count; ++i) qzgl_party_warp(slot, &out[i].x, &out[i].y);
  return out;
}

// The values must follow the field order of QzglLayoutState. The last layout, the key stack and
// the force table are not part of the saved state.
QzglLayoutState qzgl_layout_state_save() {
  return {sLayout, sLayoutKey, sLayoutCommand, sModelFit, sMovieFit};
}

void qzgl_layout_state_restore(const QzglLayoutState& s) {
  sLayout = s.layout;
  sLayoutKey = s.key;
  sLayoutCommand = s.command;
  sModelFit = s.model_fit;
  sMovieFit = s.movie_fit;
}

float qzgl_layout_model_scale() {
  if (!sModelFit) return 1.0f;
  static float cached_aspect = 0, cached = 1.0f;
  const float a = qzgl_aspect_width;
  // The cache starts at aspect 0, so the first real aspect is computed. Wide frames give 1 / a,
  // 0.75 at 4/3; others give 1.
  if (a != cached_aspect) {
    cached_aspect = a;
    cached = a > 1.0f ? 1.0f / a : 1.0f;
  }
  return cached;
}

// No material-name rules exist here: a model fit is never in force.
int32_t qzgl_layout_model_material(const void*) { return 0; }

void qzgl_layout_begin(uint32_t) {
  if (qzgl_aspect_width != 1.0f && jqws_active())
    jq_note_no_counterpart("qzgl widescreen layout rules (Brightfold draw callbacks, queues and elements)");
}
int qzgl_layout_push(int32_t, uint32_t) { return 1; }
void qzgl_layout_queue_begin(uint32_t) {}
void qzgl_layout_node_begin(uint32_t) {}
void qzgl_layout_end() {}
void qzgl_layout_element(SgIm2DVertex*, int32_t) {}
void qzgl_layout_span(int32_t, int32_t) {}
int32_t qzgl_layout_party_slot() { return 0; }
float qzgl_layout_party_y(float y) { return y; }
void qzgl_hud_hidden_set(int32_t) {}
int qzgl_title_photo_draw(const void*) { return 1; }
