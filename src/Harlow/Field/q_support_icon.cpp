// The support module's field icons, party panel, area name, mini-map field rule and free camera.
#include "Harlow/Field/q_support_icon.h"

#include <cstdio>
#include <cstring>

#include "Battle/btl_main.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_sector_marker.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Kernel/main.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Presentation/presentation.h"
#include "Scene/mt_scene.h"
#include "Script/scrScriptProcess.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

// Draws and drives small field presentation pieces. Start-up reads the icon textures into one
// shared array; an icon task, once made visible, places its 32-pixel square each pass, from a
// model or from a position its caller projected, and draws a base and an animated overlay. The
// panel services compare party rows with current levels and pick names from fixed tables by floor
// or field. The free camera is a separate task that edits the main matrix of a camera's frame from
// the pad. Drawing, panel and level calls go through a replaceable table, so a caller can
// substitute them without touching the logic.
const char* const kFldIconTextureNames[kFldIconTextureCount] = {
    "field/icon/i_f_icon01", "field/icon/i_f_icon02", "field/icon/i_f_icon03",
    "field/icon/i_f_icon04", "field/icon/i_f_icon05", "field/icon/i_f_icon06",
    "field/icon/i_f_icon07", "field/icon/i_f_icon01a", "field/icon/i_f_icon01b"};

namespace {

constexpr uint32_t kAllocHint = 0x40000;
constexpr uint32_t kStateTextureRaster = 1, kStateDepthTest = 6, kStateShadeMode = 7, kStateDepthWrite = 8,
                   kStateTextureFilter = 9, kStateVertexAlpha = 12, kStateFog = 14;
constexpr uint32_t kShadeGouraud = 2, kFilterLinear = 2;
constexpr int32_t kGsAlpha = 2, kGsTest = 3;
constexpr uint32_t kGsAlphaBlend = 0x44, kGsTestDefault = 0x717FB;
constexpr float kScreenW = 640.0f, kScreenH = 448.0f;
constexpr uint32_t kFieldScriptKind = 10;

// Guest addresses in the order of kFldIconTextureNames; 0 marks a texture that was not read, and
// texture_raster turns that into raster 0.
GuestAddress sTextures[kFldIconTextureCount];

// The entries follow the field order of FldSupportIconCalls, so a new member must be added at the
// same place in both. The lambdas fix arguments that the icon code does not choose, such as the
// triangle strip primitive.
const FldSupportIconCalls kDefaultCalls = {
    kwln::set_render_state,
    kwln::get_render_state,
    SgpGsRenderStateSet,
    [](SgIm2DVertex* v, int32_t count) { kwln::im2d_render_primitive(kSgPrimTriStrip, v, count); },
    qzsg_SgCameraBeginUpdate,
    qzsg_SgCameraEndUpdate,
    kwln::near_screen_z,
    kwln::far_screen_z,
    mdlGetHelperPosition,
    [](const char* name) { return qzsg_SgTextureRead(name, nullptr); },
    h_sbnmixefcSetPartyPanelMode,
    h_sbnmixefcSetAreaPanelLabel,
    Q_FldDungeon_GetCurrentFloor,
    func_001a01c0,
    datGetScenarioMode,
    datUnitIsGenusDefeated,
    datGetLevel,
    datSemblanGetLevelByPcId,
    [](GuestAddress image, uint32_t size, int32_t procedure) {
      // A script address of 0 is passed on as a null pointer instead of being translated.
      return scrCreateTaskFromScriptMemory(kFieldScriptKind, image ? qz_g2h(image) : nullptr, size, procedure);
    },
};
// Holds a valid table at every moment, since Q_Support_UseIconCalls swaps null for the defaults;
// c() can therefore dereference it without a check.
const FldSupportIconCalls* sCalls = &kDefaultCalls;
const FldSupportIconCalls& c() { return *sCalls; }

FldIconWork* icon_work(KwlnTask* task) {
  return task ? static_cast<FldIconWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
SgCamera* main_camera() { return static_cast<SgCamera*>(kwlnGetMainCamera()); }

// The default of -1 for both numbers stands for no current scene and matches none of the field
// rules below.
struct Field {
  int32_t major = -1, minor = -1;
  bool is(int32_t a, int32_t b) const { return major == a && minor == b; }
};
Field field() {
  const SceneInfo* s = MT_Scene_GetScene();
  return s ? Field{s->major, s->minor} : Field{};
}

GuestAddress texture_raster(int index) {
  const GuestAddress t = sTextures[index];
  // The first word of the texture structure is its raster address, which is what the render state
  // takes.
  return t ? *qz_guest_ptr<GuestAddress>(t) : 0;
}

void set_quad(SgIm2DVertex* q, float x0, float y0, float x1, float y1, float depth, float recip, float alpha) {
  // The corners run top left, top right, bottom left, bottom right, so four vertices form two
  // triangles as a strip. Reordering them would fold the square, and the uv rows must keep the
  // same order.
  const float xy[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int k = 0; k < 4; ++k) {
    q[k] = SgIm2DVertex{};
    q[k].x = xy[k][0];
    q[k].y = xy[k][1];
    q[k].z = depth;
    q[k].u = uv[k][0];
    q[k].v = uv[k][1];
    q[k].recipZ = recip;
    q[k].r = q[k].g = q[k].b = 255.0f;
    q[k].a = alpha;
  }
}

// The overlay's counter step and inset or fade by kind; an unknown kind leaves it empty.
void build_overlay(FldIconWork* w, float depth, float recip) {
  const float x = w->x, y = w->y;
  // Shrinks the square by g pixels on each side while its centre stays put. With g = 4 the
  // 32-pixel overlay covers x + 4 to x + 28, which is 24 pixels wide.
  auto inset = [&](int32_t g) {
    const float d = float(g);
    set_quad(w->overlay, qzpc_ee_add(x, d), qzpc_ee_add(y, d), qzpc_ee_sub(qzpc_ee_add(x, kFldIconSize), d),
             qzpc_ee_sub(qzpc_ee_add(y, kFldIconSize), d), depth, recip, 255.0f);
  };
  switch (w->kind) {
    case 1:
      // A nine-pass cycle: the counter is stepped before use and halved as an integer, so from a
      // fresh task the insets run 0, 1, 1, 2, 2, 3, 3, 4 and then 0 when the counter wraps.
      if (++w->counter >= 9) w->counter = 0;
      inset(w->counter / 2);
      break;
    case 2:
    case 4:
      // A five-pass cycle using the counter directly: insets 1, 2, 3, 4, then 0.
      if (++w->counter >= 5) w->counter = 0;
      inset(w->counter);
      break;
    case 0:
    case 3:
    case 5:
      // The counter runs downward and only its low byte becomes the alpha. From 0 the first pass
      // gives -10, or 246, then 236 and so on to 6 on pass 25; pass 26 gives -260, whose low byte
      // is 252, so the fade starts over.
      w->counter -= 10;
      set_quad(w->overlay, x, y, qzpc_ee_add(x, kFldIconSize), qzpc_ee_add(y, kFldIconSize), depth, recip,
               float(w->counter & 0xFF));
      break;
    default:
      // Clears what an earlier pass may have left, because the update still submits these four
      // vertices.
      std::memset(w->overlay, 0, sizeof w->overlay);
      break;
  }
}

int base_texture(int32_t kind) { return kind == 4 ? 7 : kind == 5 ? 8 : 0; }
// Gives -1 when kind + 1 falls outside the texture array, so the caller can bind raster 0 instead
// of indexing past the end. Kind 5 uses texture 6.
int overlay_texture(int32_t kind) { return kind + 1 >= 0 && kind + 1 < kFldIconTextureCount ? kind + 1 : -1; }

}  // namespace

GuestAddress* fld_icon_textures() { return sTextures; }
const FldSupportIconCalls& fld_support_icon_calls() { return *sCalls; }
const FldSupportIconCalls& fld_support_icon_default_calls() { return kDefaultCalls; }
// Only the pointer is kept, so a replacement table must outlive its use; pass null before it goes
// away.
void Q_Support_UseIconCalls(const FldSupportIconCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }

// ---- Field icons ----

void Q_Support_LoadFieldIconTextures() {
  // Departure: a disc without the archive (or no disc) is said once and leaves the textures 0,
  // as the other start-up loaders do, rather than queueing a request that cannot end.
  if (!H_Cdvd_FileExists(kFldIconArchive)) {
    std::fprintf(stderr, "jqpc: field: %s is missing; no field icons are drawn\n", kFldIconArchive);
    // Clearing the array drops addresses from an earlier load, so a missing archive cannot leave
    // old textures in use.
    for (GuestAddress& t : sTextures) t = 0;
    return;
  }
  HCdvdRequest* r = H_Cdvd_Request(kFldIconArchive, 1);
  if (!r) {
    std::fprintf(stderr, "jqpc: field: %s could not be requested; no field icons are drawn\n", kFldIconArchive);
    return;
  }
  // Waits for the read to finish here, so the textures can be looked up straight afterwards.
  H_Cdvd_ReadSync(r);
  // Departure: a failed read is said on standard error; the reads below then find nothing.
  if (r->state != kCdvdDone)
    std::fprintf(stderr, "jqpc: field: %s could not be read; no field icons are drawn\n", kFldIconArchive);
  // Must come before the request is destroyed, while the archive's contents can still be found by
  // name.
  fld_icon_read_textures();
  H_Cdvd_Destroy(r);
}

void fld_icon_read_textures() {
  for (int i = 0; i < kFldIconTextureCount; ++i) {
    void* t = c().texture_read(kFldIconTextureNames[i]);
    // Each slot is overwritten, including with 0 on failure, so a second call leaves no address
    // from the first.
    sTextures[i] = t ? qz_h2g(t) : 0;
  }
}

KwlnTask* Q_Support_CreateFieldIconDrawTask(KwlnTask* parent, int32_t kind, uint32_t priority) {
  auto* w = static_cast<FldIconWork*>(sg_calloc(1, sizeof(FldIconWork), kAllocHint));
  if (!w) return nullptr;
  w->kind = kind;
  // The priority alone decides who opens the camera update: a task at 4184 does it itself, while
  // one at another priority relies on running inside an update already begun. Changing the
  // constant or a caller's priority changes both.
  w->ownCamera = priority == kFldIconOwnCameraPriority ? 1 : 0;
  // The work came zeroed, so a new icon is hidden and has no model until the setters are called.
  // From here the destroy callback frees the work.
  KwlnTask* task = kwlnTaskCreate(parent, "field icon draw", priority, Q_Support_UpdateFieldIconTask,
                                  Q_Support_DestroyFieldIconTask, w);
  if (!task) sg_free(w);  // no task to own the work
  return task;
}

void Q_Support_SetFieldIconVisible(KwlnTask* task, int32_t visible) {
  if (FldIconWork* w = icon_work(task)) w->visible = visible;
}
void Q_Support_SetFieldIconModel(KwlnTask* task, GuestAddress model) {
  // A non-zero model makes the update recompute the position each pass; 0 hands placement back to
  // the caller's projections.
  if (FldIconWork* w = icon_work(task)) w->model = model;
}

float Q_Support_ProjectFieldIconDepth(KwlnTask* task, const float* position) {
  FldIconWork* w = icon_work(task);
  const SgCamera* camera = main_camera();
  if (!w || !camera || !position) return 0.0f;
  const SgV3d in{position[0], position[1], position[2]};
  SgV3d p;
  qzsg_SgV3dTransformPoint(&p, &in, &camera->viewMatrix);
  // Dividing by view depth gives a screen fraction from 0 to 1, and 16 is half the icon size, so
  // the point ends up at the icon's centre. A fraction of 0.5 gives x = 320 - 16 = 304, and in y
  // 224 - 16 = 208.
  w->x = qzpc_ee_sub(qzpc_ee_div(p.x, p.z) * kScreenW, 16.0f);
  w->y = qzpc_ee_sub(qzpc_ee_div(p.y, p.z) * kScreenH, 16.0f);
  // This is the view depth; for an icon with a model the update later replaces it with the screen
  // depth.
  w->z = p.z;
  return p.z;
}
void Q_Support_ProjectFieldIcon(KwlnTask* task, const float* position) {
  Q_Support_ProjectFieldIconDepth(task, position);
}

GuestAddress Q_Support_UpdateFieldIconTask(KwlnTask* task) {
  FldIconWork* w = icon_work(task);
  SgCamera* camera = main_camera();
  // A hidden icon returns before its counter moves, so the animation resumes where it stopped.
  if (!w || !w->visible || !camera) return 0;
  float depth = camera->nearPlane, recip = 0.0f;
  if (!w->model) {
    // Without a model the stored corner is used as it is and the square lies on the near plane,
    // with a matching reciprocal depth.
    recip = depth != 0.0f ? qzpc_ee_div(1.0f, depth) : 0.0f;
  } else {
    float anchor[3];
    // The preferred anchor is helper 2 of the model, raised by 30. When the model does not supply
    // it, the model's own origin is raised by 120 instead.
    if (c().helper_position(w->model, 2, anchor)) {
      anchor[1] = qzpc_ee_add(anchor[1], 30.0f);
    } else {
      const SgMatrix* m = mdlGetMatrix(qz_g2h(w->model));
      if (!m) return 0;
      anchor[0] = m->pos.x;
      anchor[1] = qzpc_ee_add(m->pos.y, 120.0f);
      anchor[2] = m->pos.z;
    }
    const float z = Q_Support_ProjectFieldIconDepth(task, anchor);
    const float nearZ = camera->nearPlane, farZ = camera->farPlane;
    const float zn = c().near_screen_z(), zf = c().far_screen_z();
    // Mend: a view depth or plane pair of 0 divided by zero; the icon is not drawn then.
    if (z == 0.0f || qzpc_ee_sub(nearZ, farZ) == 0.0f) return 0;
    // Maps view depth to screen depth: z equal to the near plane gives zn and z equal to the far
    // plane gives zf, with a reciprocal curve between. With near 10, far 1010 and z 20, the factor
    // is 0.5 * -990 / -1000 = 0.495, so the result is already about halfway to zf.
    float s = qzpc_ee_add(zf, qzpc_ee_div(qzpc_ee_div(nearZ, z) * qzpc_ee_sub(z, farZ) * qzpc_ee_sub(zn, zf),
                                          qzpc_ee_sub(nearZ, farZ)));
    if (s < 0.0f) s = 0.0f;
    w->z = s;
    depth = s;
    // Uses the view depth rather than the screen depth s, since the reciprocal belongs to the
    // perspective division.
    recip = qzpc_ee_div(1.0f, z);
  }
  // The limits allow one icon size beyond the left and top edges, so a partly visible icon is
  // still drawn. This test comes before build_overlay, so an icon off the screen does not advance
  // its animation.
  if (w->x < -kFldIconSize || w->x > kScreenW || w->y < -kFldIconSize || w->y > kScreenH) return 0;
  set_quad(w->base, w->x, w->y, qzpc_ee_add(w->x, kFldIconSize), qzpc_ee_add(w->y, kFldIconSize), depth, recip,
           255.0f);
  build_overlay(w, depth, recip);

  uint32_t fog = 0;
  if (w->ownCamera) {
    if (!c().camera_begin(camera)) return 0;  // a camera that cannot begin its update draws nothing
    // Fog is read after the camera update has begun and put back before it ends, so only this icon
    // is drawn without it. A task that does not open the camera leaves fog as it finds it.
    fog = c().state_get(kStateFog);
    c().state_set(kStateFog, 0);
  }
  c().state_set(kStateDepthTest, 1);
  // Icons drawn in their own camera update write depth; those drawn inside another update only
  // test against it.
  c().state_set(kStateDepthWrite, w->ownCamera ? 1 : 0);
  c().state_set(kStateShadeMode, kShadeGouraud);
  c().state_set(kStateVertexAlpha, 1);
  c().state_set(kStateTextureFilter, kFilterLinear);
  c().gs_state(kGsAlpha, kGsAlphaBlend);
  c().gs_state(kGsTest, kGsTestDefault);
  c().state_set(kStateTextureRaster, texture_raster(base_texture(w->kind)));
  // The base goes first so that the blended overlay lands on top of it.
  c().draw_strip(w->base, 4);
  const int overlay = overlay_texture(w->kind);
  c().state_set(kStateTextureRaster, overlay >= 0 ? texture_raster(overlay) : 0);
  c().draw_strip(w->overlay, 4);
  if (w->ownCamera) {
    c().state_set(kStateFog, fog);
    c().camera_end(camera);
  }
  return 0;
}

void Q_Support_DestroyFieldIconTask(KwlnTask* task) {
  if (void* w = kwlnTaskGetWorkData(task)) sg_free(w);
  // Clearing the pointer makes a later setter or projection on this task find no work and do
  // nothing.
  kwlnTaskSetWorkData(task, nullptr);
}

// ---- Party panel ----

int32_t Q_Support_FieldHasPartyPanel() {
  const Field f = field();
  // Listed fields answer 1 at once. A listed major with another minor breaks out instead of
  // returning 0, because flag 3111 or the tower test can still grant the panel.
  switch (f.major) {
    case 4:
      if (f.minor == 10) return 1;
      break;
    case 21:
    case 24:
    case 27:
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
    case 47:
      if (f.minor == 50) return 1;
      break;
    case 22:
    case 23:
      if (f.minor == 50 || f.minor == 51) return 1;
      break;
    case 26:
      if (f.minor >= 50 && f.minor <= 53) return 1;
      break;
    case 39:
      if (f.minor == 1 || f.minor == 3) return 1;
      break;
    default:
      break;
  }
  if (datGetFlag(3111)) return 1;
  return c().tower_field() && f.major != 33 ? 1 : 0;
}

void Q_Support_RefreshPartyPanel() {
  KwlnTask* panel = task_at(fld_state()->partyPanelTask);
  if (!panel) return;
  for (int32_t m = 0; m < kFldPartyRowCount; ++m) {
    FldUnit* row = fld_party_row(m);
    // A row takes part only while it has both a unit group and a scene resource.
    if (!row || !row->genus || !row->sceneRes) continue;
    const int32_t ch = row->charId;
    int32_t mode = 0;
    // Defeat is tested first and leaves the stored levels alone, so a rise that happened meanwhile
    // is reported by a later refresh, once the unit is no longer defeated.
    if (c().defeated(row->genus)) {
      mode = 2;
    } else if (ch == 1) {
      // Character 1 takes the semblan level over without announcing it; mode 3 depends on its own
      // level in heroLevel instead.
      row->level = c().semblan_level(ch);
      const int32_t level = c().level(ch);
      if (row->heroLevel < level) {
        row->heroLevel = level;
        mode = 3;
      }
    } else {
      const int32_t level = c().semblan_level(ch);
      if (row->level < level) {
        // Storing the new level makes mode 3 appear for one refresh per rise. From 4 to 6, for
        // example, gives a single mode 3 and one run of script procedure 8.
        row->level = level;
        mode = 3;
        c().script_task(row->scriptImage, row->scriptSize, 8);
      }
    }
    // Mode 0 is sent as well, which replaces a mode 2 or 3 from the refresh before.
    c().panel_mode(panel, ch, mode);
  }
}

// ---- Area name ----

namespace {
constexpr char kThebel2F[] = "Thebel 2F";
constexpr char kArqaUnknownF[] = "Arqa ???F";

// Names have a fixed stride of 26 bytes, so entry 72 starts 1872 bytes into the table. The index
// is not limited here; callers must pass one that exists.
GuestAddress area_name(uint32_t index) { return kFldAreaNames + index * kFldAreaNameSize; }
}  // namespace

GuestAddress Q_Support_GetCurrentAreaName() {
  const int32_t floor = c().floor();
  switch (floor) {
    case 0: {
      const Field f = field();
      uint32_t index = 0;
      // Mend: a major outside the table of minor tables, or a negative minor, read outside it;
      // it gives index 0.
      if (f.major >= 0 && f.major < kFldAreaMajors && f.minor >= 0) {
        // The lookup takes two steps. For major 6 and minor 3, the word at offset 24 gives the
        // table for that major, and the halfword at offset 6 in it is the name index. A table
        // address of 0 keeps index 0.
        const GuestAddress table = qz_guest_read32(kFldAreaMinorTables + 4 * uint32_t(f.major));
        if (table) index = *qz_guest_ptr<uint16_t>(table + 2 * uint32_t(f.minor));
      }
      return area_name(index);
    }
    case 400: return qz_h2g(kThebel2F);
    case 401: return qz_h2g(kArqaUnknownF);
    case 402: return area_name(72);
    case 403: return area_name(73);
    default: {
      // Mend: a negative floor number read before the table; it names floor 0's entry.
      const uint32_t n = floor < 0 ? 0 : uint32_t(floor);
      const GuestAddress table = c().scenario_mode() ? kFldFloorNamesEpilogue : kFldFloorNamesMain;
      // Floor numbers index the chosen table directly, so floor 5 is 130 bytes in.
      return table + n * kFldAreaNameSize;
    }
  }
}

void Q_Support_ShowAreaName(int32_t index) {
  KwlnTask* panel = task_at(fld_state()->areaPanelTask);
  if (!panel) return;
  // Mend: a negative index other than -1 named a name before the table; it shows the current one.
  const GuestAddress name = index < 0 ? Q_Support_GetCurrentAreaName() : area_name(uint32_t(index));
  c().area_label(panel, static_cast<const char*>(qz_g2h(name)));
}

int32_t func_001ddd30() {
  const Field f = field();
  // The exclusions come before the tower test because a field listed here must give 0 even when
  // that test would say yes.
  if (f.major == 33 || f.is(31, 1) || f.is(35, 1) || f.is(37, 1) || f.is(32, 2)) return 0;
  return c().tower_field() ? 1 : 0;
}

// ---- The free camera ----

namespace {

constexpr int32_t kDeadZone = 48;
constexpr float kTurnStep = 0.0125f, kMoveStep = -0.1f, kShoulderMove = 10.0f;

// The stick axis's offset from its centre, 0 inside the dead zone (offsets of 48 or less).
int32_t axis(uint8_t v) {
  const int32_t d = int32_t(v) - 128;
  // Offsets outside the dead zone are not rescaled: 176 gives 0 and 177 gives 49, so movement
  // starts at a definite speed.
  return d > kDeadZone || d < -kDeadZone ? d : 0;
}

SgFrame* camera_frame(const FldFreeCameraWork* w) {
  if (!w->camera) return nullptr;
  const GuestAddress f = qz_guest_ptr<SgCamera>(w->camera)->frame;
  return f ? qz_guest_ptr<SgFrame>(f) : nullptr;
}

// Turns the frame about its own position.
void rotate_in_place(SgFrame* frame, const SgV3d& axisV, float angle, int32_t combine) {
  // The position is set aside and zeroed first, because a rotation combined with a matrix that
  // still has a translation would swing the camera around the world origin.
  const SgV3d pos = frame->modelling.pos;
  const SgV3d origin{0.0f, 0.0f, 0.0f};
  frame->modelling.pos = origin;
  qzsg_SgFrameRotate(frame, &axisV, angle, combine);
  qzsg_SgFrameTranslate(frame, &pos, 2);
}

// The three angles are the field's yaw, pitch and roll of the matrix (choice: the Part names no
// rule for them).
void print_matrix(const SgMatrix* m) {
  const SgV3d rows[4] = {m->right, m->up, m->at, m->pos};
  for (const SgV3d& r : rows) std::printf("%f %f %f\n", double(r.x), double(r.y), double(r.z));
  std::printf("\n");
  std::printf("%f %f %f\n", double(QDraw_MatrixYawDeg(m)), double(QDraw_MatrixPitchDeg(m)),
              double(QDraw_MatrixRollDeg(m)));
}

SgV3d scaled(const SgV3d& v, float s) { return SgV3d{v.x * s, v.y * s, v.z * s}; }
SgV3d sum(const SgV3d& a, const SgV3d& b) {
  return SgV3d{qzpc_ee_add(a.x, b.x), qzpc_ee_add(a.y, b.y), qzpc_ee_add(a.z, b.z)};
}

}  // namespace

KwlnTask* Q_Support_CreateSetFreeCameraProcTask(KwlnTask* parent, void* camera) {
  auto* w = static_cast<FldFreeCameraWork*>(sg_calloc(1, sizeof(FldFreeCameraWork), kAllocHint));
  if (!w) return nullptr;
  w->camera = camera ? qz_h2g(camera) : 0;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, 10, "set free camera proc", Q_Support_UpdateFreeCameraTask,
                                                  [](KwlnTask* t) {
                                                    if (void* work = kwlnTaskGetWorkData(t)) sg_free(work);
                                                    kwlnTaskSetWorkData(t, nullptr);
                                                  },
                                                  w);
  if (!task) sg_free(w);  // no task to own the work
  return task;
}

GuestAddress Q_Support_UpdateFreeCameraTask(KwlnTask* task) {
  auto* w = static_cast<FldFreeCameraWork*>(kwlnTaskGetWorkData(task));
  if (!w) return 0;
  // Ending takes two passes: one sets state 2 and the next destroys the task. The function returns
  // at once, since the task's destroy callback frees w.
  if (w->state == 2) {
    kwlnTaskDestroyWithHierarchy(task);
    return 0;
  }
  SgFrame* frame = camera_frame(w);
  // Mend: a camera without a frame has nothing to turn; the tool ends.
  if (!frame) {
    w->state = 2;
    return 0;
  }
  if (w->state == 0) {
    // The first pass only records the starting matrix; pad input is read from the second pass on.
    w->saved = frame->modelling;
    w->state = 1;
    return 0;
  }
  const auto* pad = qz_guest_ptr<HPadRecord>(kwln::kPads);
  // A reference to the live matrix. The turn axis and the move are copied out of it before
  // rotate_in_place changes it.
  const SgMatrix& m = frame->modelling;
  const int32_t lx = axis(pad->leftX), ly = axis(pad->leftY), rx = axis(pad->rightX), ry = axis(pad->rightY);
  // Choice: the stick's up axis is the world's (0, 1, 0), as the d-pad's absolute turns use.
  SgV3d turnAxis{0.0f, 1.0f, 0.0f};
  float angle = 0.0f;
  SgV3d move{0.0f, 0.0f, 0.0f};
  const bool turning = lx != 0 || ly != 0;
  // Angles are in degrees, as the quarter turns below show. A full offset of -128 turns by 1.6
  // degrees per pass.
  if (lx != 0) angle = float(-lx) * kTurnStep;
  if (ly != 0) {
    angle = qzpc_ee_add(angle, float(-ly) * kTurnStep);
    turnAxis = m.right;
  }
  const bool moving = rx != 0 || ry != 0;
  // The right stick moves along the frame's own axes, with the sign reversed: an offset of -100
  // moves 10 units along at.
  if (ry != 0) move = sum(move, scaled(m.at, float(ry) * kMoveStep));
  if (rx != 0) move = sum(move, scaled(m.right, float(rx) * kMoveStep));
  const uint16_t held = pad->held;
  bool shoulder = false;
  // Shoulder buttons count only while the right stick is centred. Holding one from each pair adds
  // up to no height change, but still sets shoulder and so keeps the d-pad and face buttons out.
  if (!moving) {
    if (held & (kPadR2 | kPadL1)) move.y = qzpc_ee_sub(move.y, kShoulderMove), shoulder = true;
    if (held & (kPadL2 | kPadR1)) move.y = qzpc_ee_add(move.y, kShoulderMove), shoulder = true;
  }
  // Choice: the d-pad and face buttons count only while neither stick nor shoulder moves the camera.
  if (!turning && !moving && !shoulder) {
    const uint16_t pressed = pad->pressed;
    // -1 means no direction was pressed; 0 cannot serve, because it is the yaw for up.
    float yaw = -1.0f;
    if (pressed & kPadUp) yaw = 0.0f;
    else if (pressed & kPadDown) yaw = 180.0f;
    else if (pressed & kPadLeft) yaw = 90.0f;
    else if (pressed & kPadRight) yaw = 270.0f;
    if (yaw >= 0.0f) {
      rotate_in_place(frame, SgV3d{0.0f, 1.0f, 0.0f}, yaw, 0);
    } else if (pressed & kPadCircle) {
      w->state = 2;
    } else if (pressed & kPadCross) {
      print_matrix(&frame->modelling);
    }
    return 0;
  }
  // The turn is applied before the move, but the move was built from the axes as they stood before
  // the turn.
  if (turning) rotate_in_place(frame, turnAxis, angle, 2);
  if (moving || shoulder) qzsg_SgFrameTranslate(frame, &move, 2);
  return 0;
}
