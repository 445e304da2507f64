// The field's screen filter and the "field filter" task.
#include "Harlow/Field/q_fldFilter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Harlow/Field/field.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_memory.h"

namespace {

// Colours and draws a full-screen grid of quads from a table of colour entries, fading from one
// entry to another over a number of frames. Start-up fills the table and sets the quads' positions
// and depth; a begin call then picks the current and target entries, and each draw call advances
// the fraction, mixes the corner colours and submits the quads. All of this works on one set of
// statics, so there is one filter however many tasks exist. The task holds its own copy of the
// settings and passes them on through the setters.
constexpr uint32_t kAllocHint = 0x40000;
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kStateTexture = 1, kStateDepthTest = 6, kStateShadeMode = 7, kStateDepthWrite = 8,
                   kStateVertexAlpha = 12;
constexpr uint32_t kShadeGouraud = 2;
constexpr float kQuadWidth = 80.0f, kQuadHeight = 64.0f;

FldFilterState sState = {0, 0, 0, 0.0f, 0.0f, 255, 0};
FldFilterCalls sCalls = {SgpGsRenderStateSet};

FldFilterEntry* entry(int32_t i) {
  return sState.table ? qz_guest_ptr<FldFilterEntry>(sState.table + sizeof(FldFilterEntry) * uint32_t(i)) : nullptr;
}
bool valid(int32_t i) { return i >= 0 && i < kFldFilterEntries; }

// Allocates the zeroed table on first use and returns at once afterwards. A failed allocation
// leaves the address 0, so the next call tries again.
bool ensure_table() {
  if (sState.table) return true;
  void* t = sg_calloc(1, kFldFilterTableSize, kAllocHint);
  if (!t) {
    std::fprintf(stderr, "jqpc: field: no memory for the screen filter table; no filter is drawn\n");
    return false;
  }
  sState.table = qz_h2g(t);
  return true;
}

SgIm2DVertex* quads() {
  return kwln::im2d_vertex_block(&sState.quads, 4 * kFldFilterQuads);
}

// One channel during a transition: trunc(target x f + current x (1 - f)), console rules.
int32_t blend(uint8_t target, uint8_t current, float f) {
  // With target 200, current 100 and f 0.25 this gives 50 + 75 = 125.
  return qzpc_ee_ftoi(qzpc_ee_add(float(target) * f, float(current) * qzpc_ee_sub(1.0f, f)));
}

}  // namespace

FldFilterState& fld_filter_state() { return sState; }
FldFilterCalls& fld_filter_calls() { return sCalls; }

void fld_filter_install(const void* data, uint32_t size) {
  if (!ensure_table()) return;
  // Mend: the copy took 74,752 bytes whatever the file held; a short file is copied as far as it
  // goes and the rest of the table is zero.
  const uint32_t n = std::min(size, kFldFilterTableSize);
  if (size != kFldFilterTableSize)
    std::fprintf(stderr, "jqpc: field: %s holds %u bytes, not %u; %u are used\n", kFldFilterFile, size,
                 kFldFilterTableSize, n);
  auto* t = static_cast<uint8_t*>(qz_g2h(sState.table));
  std::memcpy(t, data, n);
  std::memset(t + n, 0, kFldFilterTableSize - n);
}

void Q_FldFilter_Init() {
  if (!ensure_table()) return;
  if (!H_Cdvd_FileExists(kFldFilterFile)) {
    std::fprintf(stderr, "jqpc: field: %s is missing; no screen filter is drawn\n", kFldFilterFile);
  } else if (HCdvdRequest* r = H_Cdvd_Request(kFldFilterFile, 0)) {
    H_Cdvd_ReadSync(r);
    // The bytes are copied into the table before the request is destroyed, so the filter keeps no
    // pointer to the request's data.
    if (r->state == kCdvdDone && r->data)
      fld_filter_install(qz_g2h(r->data), r->size);
    else
      std::fprintf(stderr, "jqpc: field: %s could not be read; no screen filter is drawn\n", kFldFilterFile);
    H_Cdvd_Destroy(r);
  }
  Q_FldFilter_InitQuads(static_cast<SgCamera*>(kwlnGetMainCamera()));
}

void Q_FldFilter_InitQuads(SgCamera* camera) {
  SgIm2DVertex* v = quads();
  if (!v) return;
  // Without a camera yet the depth words stay 0 until a later call gives one.
  const float z = camera ? camera->nearPlane : 0.0f;
  const float recip = camera && z != 0.0f ? qzpc_ee_div(1.0f, z) : 0.0f;
  for (int32_t r = 0; r < kFldFilterRows - 1; ++r)
    for (int32_t c = 0; c < kFldFilterColumns - 1; ++c) {
      // Quads run row by row, eight to a row with four vertices each: r 2, c 3 is quad 19,
      // starting at vertex 76. The draw uses the same formula, so the two must change together.
      SgIm2DVertex* q = v + 4 * (r * (kFldFilterColumns - 1) + c);
      const float x0 = kQuadWidth * float(c), y0 = kQuadHeight * float(r);
      const float x1 = x0 + kQuadWidth, y1 = y0 + kQuadHeight;
      // Top left, top right, bottom left, bottom right is the order in which a triangle strip
      // covers the rectangle. The corner list in the draw follows it, so that each colour lands on
      // its own corner.
      const float xy[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
      for (int k = 0; k < 4; ++k) {
        q[k] = SgIm2DVertex{};
        q[k].x = xy[k][0];
        q[k].y = xy[k][1];
        q[k].z = z;
        q[k].recipZ = recip;
      }
    }
}

void fldFilterBeginTransition(int32_t index, int32_t mode, int32_t duration) {
  // Mend: an index from an environment file or a script past the table's 256 entries wrote
  // outside it; it is ignored.
  if (!valid(index)) {
    std::fprintf(stderr, "jqpc: field: screen filter %d is not in the table; ignored\n", index);
    return;
  }
  if (duration != 0) {
    sState.fraction = 0.0f;
    // The fade starts from the previous target's full colours, even if the fade towards it had not
    // finished. This must come before target is overwritten below.
    sState.current = sState.target;
    sState.duration = float(duration);
  } else {
    sState.fraction = 1.0f;
    sState.current = index;
    sState.duration = 1.0f;
  }
  sState.target = index;
  // The mode is written into the table entry itself and replaces the one read from the file.
  if (FldFilterEntry* e = entry(index)) e->mode = mode;
}

void Q_FldFilter_SetAlpha(int32_t alpha) { sState.alpha = alpha; }

void Q_FldFilter_Main() {
  // Entry 0 means no filter: a change to it stops the drawing at once, whatever the duration.
  if (sState.target == 0) return;
  FldFilterEntry* target = entry(sState.target);
  FldFilterEntry* current = valid(sState.current) ? entry(sState.current) : target;
  SgIm2DVertex* v = quads();
  if (!target || !v) return;
  if (sState.fraction < 1.0f) {
    // One step per draw call: a duration of 4 gives 0.25, 0.5, 0.75 and 1, so the first frame is
    // already one step in.
    sState.fraction = qzpc_ee_add(sState.fraction, qzpc_ee_div(1.0f, sState.duration));
    if (sState.fraction > 1.0f) {
      // A sum of exactly 1 does not get here and leaves current on the old entry. That does not
      // show, because at 1 the colours come straight from the target.
      sState.fraction = 1.0f;
      sState.current = sState.target;
    }
  }
  kwln::set_render_states({{kStateDepthTest, 0},
                           {kStateDepthWrite, 0},
                           {kStateShadeMode, kShadeGouraud},
                           {kStateTexture, 0},
                           {kStateVertexAlpha, 1}});
  sCalls.gs_state(kGsTest, kFldFilterTest);
  if (target->mode >= 0 && target->mode <= 3) sCalls.gs_state(kGsBlend, kFldFilterBlend[target->mode]);
  const float f = sState.fraction;
  for (int32_t r = 0; r < kFldFilterRows - 1; ++r)
    for (int32_t c = 0; c < kFldFilterColumns - 1; ++c) {
      SgIm2DVertex* q = v + 4 * (r * (kFldFilterColumns - 1) + c);
      const int32_t corner[4][2] = {{r, c}, {r, c + 1}, {r + 1, c}, {r + 1, c + 1}};
      for (int k = 0; k < 4; ++k) {
        const uint8_t* t = target->colour[corner[k][0]][corner[k][1]];
        const uint8_t* o = current->colour[corner[k][0]][corner[k][1]];
        int32_t ch[4];
        for (int i = 0; i < 4; ++i) {
          ch[i] = f < 1.0f ? blend(t[i], o[i], f) : t[i];
          // Scales all four channels, the entry's own alpha included: 128 with an alpha of 200
          // becomes 25600 / 255 = 100.
          if (sState.alpha != 255) ch[i] = ((ch[i] * sState.alpha) / 255) & 0xFF;
        }
        q[k].r = float(ch[0]);
        q[k].g = float(ch[1]);
        q[k].b = float(ch[2]);
        q[k].a = float(ch[3]);
      }
      kwln::im2d_render_primitive(kSgPrimTriStrip, q, 4);
    }
  // Only the blend and test words are put back; the five states set before them stay as they are
  // for whatever draws next.
  sCalls.gs_state(kGsBlend, kFldFilterRestoreBlend);
  sCalls.gs_state(kGsTest, kFldFilterRestoreTest);
}

// ---- The "field filter" task ----

namespace {
FldFilterTaskWork* work_of(GuestAddress task) {
  return task ? static_cast<FldFilterTaskWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(task))) : nullptr;
}
// Stores one setting and starts a transition with the current index, type and duration.
void store_and_begin(GuestAddress task, uint32_t FldFilterTaskWork::*setting, int32_t value) {
  FldFilterTaskWork* w = work_of(task);
  if (!w) return;
  w->*setting = uint32_t(value);
  fldFilterBeginTransition(int32_t(w->index), int32_t(w->type), int32_t(w->duration));
}
}  // namespace

KwlnTask* Q_Fldrc_CreateFilterTask(KwlnTask* parent) {
  auto* w = static_cast<FldFilterTaskWork*>(sg_calloc(1, sizeof(FldFilterTaskWork), kAllocHint));
  if (!w) return nullptr;
  w->type = 1;
  // This is only the task's copy: the filter's own alpha does not change until the alpha setter is
  // called.
  w->alpha = 200;
  KwlnTask* task = kwlnTaskCreate(parent, "field filter", kFldFilterTaskPriority, Q_Fldrc_UpdateFilterTask,
                                  Q_Fldrc_DestroyFilterTask, w);
  if (!task) sg_free(w);  // no task to own the work
  return task;
}

GuestAddress Q_Fldrc_UpdateFilterTask(KwlnTask*) {
  Q_FldFilter_Main();
  return 0;
}

void Q_Fldrc_DestroyFilterTask(KwlnTask* task) {
  if (void* w = kwlnTaskGetWorkData(task)) sg_free(w);
  kwlnTaskSetWorkData(task, nullptr);
}

void Q_Fldrc_SetFilterIndex(GuestAddress task, int32_t value) {
  store_and_begin(task, &FldFilterTaskWork::index, value);
}
void Q_Fldrc_SetFilterType(GuestAddress task, int32_t value) {
  store_and_begin(task, &FldFilterTaskWork::type, value);
}
void Q_Fldrc_SetFilterDuration(GuestAddress task, int32_t value) {
  store_and_begin(task, &FldFilterTaskWork::duration, value);
}
// Unlike the other three setters, this one starts no transition, so it can be used during a fade
// without restarting it.
void Q_Fldrc_SetFilterAlpha(GuestAddress task, int32_t value) {
  if (FldFilterTaskWork* w = work_of(task)) {
    w->alpha = uint32_t(value);
    Q_FldFilter_SetAlpha(value);
  }
}
