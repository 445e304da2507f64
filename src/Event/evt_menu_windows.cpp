// The editor's value windows: debug list boxes of named entries opened for one purpose each (the
// window kind), the window page (26) that reads their values back into the page values every
// frame with its preview and closes them on Cross or Circle, its commit that writes the values,
// and the pad position and rotation editors that two of the windows host.
#include <cstring>

#include "Event/evt_light.h"
#include "Event/evt_menu.h"
#include "Event/evt_menu_page.h"
#include "Event/evt_viewer.h"
#include "Event/mt_misc.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/q_devtools.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Scene/mt_scene.h"
#include "Scene/resrc_mng.h"
#include "Scene/scene_calls.h"
#include "sg/sg.h"
#include "platform/guestlib/gport.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "sg/sg_math.h"

using namespace evt_pad;
using namespace evt_menu;

namespace {

// One row of a window. open_box turns it into a descriptor that holds the guest address of the
// name, so the name must outlive the table; the openers pass string literals. Rows are addressed
// later by their position in the opener's list, so reordering them means changing the opener,
// read_back and the commit together.
struct Entry {
  const char* name;
  uint32_t kind;  // kLbox*
  int32_t minimum, maximum;
  uint32_t hex;
  bool debugCallback;
};
// The light window uses all eight places, so a window with more rows needs a larger value here;
// open_box drops the rows beyond it.
constexpr int32_t kMaxEntries = 8;
// An opener's descriptor table, filled on its first use.
struct Descriptors {
  // Set once the table is built. Each opener keeps its own static Descriptors, so later openings
  // reuse the table and ignore the entries passed with them. Names and ranges therefore can't vary
  // from one opening to the next.
  bool filled = false;
  int32_t count = 0;
  HrlLboxDescriptor table[kMaxEntries] = {};
};

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }

// Builds the descriptor table if needed, creates the list box and hands the table to it. A zero
// parent falls back to the viewer task. It returns null when the box can't be created, and the
// openers carry on regardless because set_int, set_float and g accept null.
KwlnTask* open_box(EvtWork* w, GuestAddress parent, int32_t x, int32_t y, Descriptors& d,
                   std::initializer_list<Entry> entries) {
  if (!d.filled) {
    for (const Entry& e : entries) {
      if (d.count >= kMaxEntries) break;
      HrlLboxDescriptor& t = d.table[d.count++];
      t = {};
      t.name = qz_h2g(e.name);
      t.kind = e.kind;
      t.minimum = e.minimum;
      t.maximum = e.maximum;
      t.hex = e.hex;
      // The descriptor holds a guest address, so the host function is translated first; 0 stands
      // for no callback.
      t.callback = e.debugCallback ? qz_fn_h2g(reinterpret_cast<const void*>(evtMenuWindowDebugCallback)) : 0;
    }
    d.filled = true;
  }
  KwlnTask* box = sdkLboxCreate(task_at(parent ? parent : w->viewerTask), x, y);
  if (!box) return nullptr;
  sdkLboxAddDescriptors(box, d.table, d.count);
  sdkLboxSetRequest(box, 1);
  return box;
}
// A failed creation becomes guest address 0, which is what the opener then returns.
GuestAddress g(KwlnTask* t) { return t ? qz_h2g(t) : 0; }
// Does nothing when the box is null or has no value for this row, so openers can seed their rows
// without checking that creation succeeded.
void set_int(KwlnTask* box, int32_t id, int32_t v) {
  if (int32_t* p = box ? sdkLboxGetValuePtr(box, id) : nullptr) *p = v;
}
void set_float(KwlnTask* box, int32_t id, float v) {
  if (float* p = box ? sdkLboxGetFloatValuePtr(box, id) : nullptr) *p = v;
}
// A missing box or row reads as 0 and not as the last value seen.
int32_t get_int(KwlnTask* box, int32_t id) {
  const int32_t* p = box ? sdkLboxGetValuePtr(box, id) : nullptr;
  return p ? *p : 0;
}
float get_float(KwlnTask* box, int32_t id) {
  const float* p = box ? sdkLboxGetFloatValuePtr(box, id) : nullptr;
  return p ? *p : 0.0f;
}
// Page values are int32_t slots, so a float travels through them as its bit pattern: 1.0f is
// stored as 0x3F800000, not as 1. as_float is the inverse. The copy through memcpy avoids reading
// one type through a pointer to another.
int32_t bits(float f) {
  int32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}
float as_float(int32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Windows whose descriptors are console executable data: this build's named defaults.
constexpr Entry kConsoleEntry{"PAD EDIT", kLboxText, 0, 0, 0, false};
// Only kinds 8, 9, 10 and 12 have a text here. Other indices give a null description, and 12 is
// the highest valid one.
void note_console_descriptors(int32_t kind) {
  static const char* const kWhat[13] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        "the pad position window's descriptor (window kind 8)",
                                        "the camera key window's descriptor (window kind 9)",
                                        "the unit pick window's descriptors (window kind 10)", nullptr,
                                        "the pad rotation window's descriptor (window kind 12)"};
  qzpc_unknown_place(kWhat[kind], kind == 10 ? "an integer VALUE and a text UNIT" : "a text entry PAD EDIT");
}

// The pad editors' point and angles and the unit pick's state, in memory the platform allocates.
struct WindowState {
  // These two arrays are shared by the position and rotation windows, so opening either one
  // overwrites what the other was editing.
  float editPosition[3];
  float editRotation[3];
  uint16_t pickIds[30];
  int32_t pickCount;
  int32_t pickSelected;
  // Guest address of the VALUE row's integer inside the pick window's box, or 0 when there is
  // none. The commit reads the number through it, since kind 10 doesn't copy its rows into the
  // page values.
  GuestAddress pickValueField;
  GuestAddress pickWindow;
};
// The block is allocated and zeroed on first use and then kept. It lives in guest memory because
// the accessors below hand out guest addresses of its fields.
WindowState& state() {
  static GuestAddress block = 0;
  if (!block) {
    block = qz_gport_alloc(sizeof(WindowState), 16);
    std::memset(qz_g2h(block), 0, sizeof(WindowState));
  }
  return *qz_guest_ptr<WindowState>(block);
}

KwlnTask* open_window(EvtWork* w) { return task_at(w->openWindow); }

}  // namespace

// ---- Openers ----

GuestAddress evtMenuOpenBustupWindow(EvtWork* w, GuestAddress parent) {
  static Descriptors d;
  KwlnTask* box = open_box(w, parent, 16, 64, d,
                           {{"X", kLboxInt, -1024, 1024, 0, true},
                            {"Y", kLboxInt, -1024, 1024, 0, true},
                            {"BUPNO", kLboxInt, 0, 100, 0, false},
                            {"FUKU", kLboxInt, 0, 15, 1, false},
                            {"HYOUJOU", kLboxInt, 0, 100, 0, false}});
  // The page values must already hold the five starting numbers, in row order. The commit later
  // stores them as consecutive halfwords at 12, 14, 16, 18 and 20.
  for (int i = 0; i < 5; ++i) set_int(box, i, w->pageValues[i]);
  w->intValue = 0;
  return g(box);
}

// This opener leaves intValue alone, unlike most of the others. The kind has to be set elsewhere:
// read_back and the commit choose their case by it, and kind 2 is the case that writes four values
// to the cut record.
GuestAddress evtMenuOpenFieldNoWindow(EvtWork* w) {
  static Descriptors d;
  KwlnTask* box = open_box(w, 0, 240, 128, d,
                           {{"FIELD MAJOR NO", kLboxInt, 0, 255, 0, false},
                            {"FIELD MINOR NO", kLboxInt, 0, 255, 0, false},
                            {"FBN         NO", kLboxInt, 0, 255, 0, false},
                            {"ENV         NO", kLboxInt, 0, 10000, 0, false}});
  for (int i = 0; i < 4; ++i) set_int(box, i, w->pageValues[i]);
  return g(box);
}

GuestAddress evtMenuOpenPcControlWindow(EvtWork* w) {
  static Descriptors d;
  KwlnTask* box = open_box(w, 0, 240, 128, d, {{"PC CONTROL?", kLboxToggle, 0, 1, 0, false}});
  // Seeded from the cut record and not from the page values. Kind 3 is the case that writes this
  // byte back, and it isn't set here.
  set_int(box, 0, w->cutRecord[24]);
  return g(box);
}

GuestAddress evtMenuOpenLightWindow(EvtWork* w) {
  static Descriptors d;
  KwlnTask* box = open_box(w, 0, 200, 320, d,
                           {{"AMB R", kLboxFloat, 0, 1, 0, false},
                            {"AMB G", kLboxFloat, 0, 1, 0, false},
                            {"AMB B", kLboxFloat, 0, 1, 0, false},
                            {"DIR R", kLboxFloat, 0, 1, 0, false},
                            {"DIR G", kLboxFloat, 0, 1, 0, false},
                            {"DIR B", kLboxFloat, 0, 1, 0, false},
                            {"DIR Y", kLboxInt, 0, 359, 0, false},
                            {"DIR X", kLboxInt, 0, 359, 0, false}});
  for (int i = 0; i < 6; ++i) set_float(box, i, as_float(w->pageValues[i]));
  // Both angles are kept as float bits but shown as whole numbers, so the cast drops any fraction:
  // 45.7 appears as 45, and read_back then stores 45.0.
  set_int(box, 6, static_cast<int32_t>(as_float(w->pageValues[6])));
  set_int(box, 7, static_cast<int32_t>(as_float(w->pageValues[7])));
  return g(box);
}

GuestAddress evtMenuOpenEffectCreateWindow(EvtWork* w) {
  static Descriptors d;
  KwlnTask* box = open_box(w, 0, 170, 300, d,
                           {{"BANK   NO", kLboxInt, 0, 16, 0, false},
                            {"EFFECT NO", kLboxInt, 0, 8, 0, false},
                            {"DRAW  2D?", kLboxToggle, 0, 1, 0, false}});
  for (int i = 0; i < 3; ++i) set_int(box, i, w->pageValues[i]);
  w->intValue = 6;
  return g(box);
}

GuestAddress evtMenuOpenEffectMoveWindow(EvtWork* w) {
  static Descriptors d;
  KwlnTask* box =
      open_box(w, 0, 170, 300, d, {{"BANK   NO", kLboxInt, 0, 16, 0, false}, {"LENGTH ", kLboxInt, 0, 5000, 0, false}});
  for (int i = 0; i < 2; ++i) set_int(box, i, w->pageValues[i]);
  w->intValue = 7;
  return g(box);
}

GuestAddress evtMenuOpenUseCounterWindow(EvtWork* w) {
  static Descriptors d;
  KwlnTask* box = open_box(w, 0, 240, 128, d, {{"USE COUNTER NO", kLboxInt, 0, 8, 0, false}});
  // Byte 25 of the cut record is both the seed here and the target of the commit for kind 11.
  set_int(box, 0, w->cutRecord[25]);
  w->intValue = 11;
  return g(box);
}

// The starting values come from the caller; read_back copies the rows into the page values on the
// page's next frame, which is where the commit looks for them.
GuestAddress evtMenuOpenPadActWindow(EvtWork* w, int32_t a, int32_t b, int32_t c, int32_t e) {
  static Descriptors d;
  KwlnTask* box = open_box(w, 0, 190, 256, d,
                           {{"ZIKAN    ", kLboxInt, 0, 3000, 0, false},
                            {"TUYOSA   ", kLboxInt, 0, 255, 0, false},
                            {"ON ZIKAN ", kLboxInt, 0, 1000, 0, false},
                            {"OFF ZIKAN", kLboxInt, 0, 1000, 0, false}});
  const int32_t v[4] = {a, b, c, e};
  for (int i = 0; i < 4; ++i) set_int(box, i, v[i]);
  w->intValue = 13;
  return g(box);
}

GuestAddress evtMenuOpenUnitAlphaWindow(EvtWork* w, int32_t length, int32_t alpha, int32_t special) {
  static Descriptors d;
  KwlnTask* box = open_box(w, 0, 190, 256, d,
                           {{"LENGTH       ", kLboxInt, 0, 3000, 0, false},
                            {"ALPHA        ", kLboxInt, 0, 255, 0, false},
                            {"TOKUSHU ALPHA", kLboxToggle, 0, 1, 0, false}});
  set_int(box, 0, length), set_int(box, 1, alpha), set_int(box, 2, special);
  w->intValue = 14;
  return g(box);
}

GuestAddress evtMenuOpenEffectAlphaWindow(EvtWork* w, int32_t bank, int32_t length, int32_t alpha) {
  static Descriptors d;
  KwlnTask* box = open_box(w, 0, 190, 256, d,
                           {{"BANKNO   ", kLboxInt, 0, 16, 0, false},
                            {"LENGTH   ", kLboxInt, 0, 3000, 0, false},
                            {"ALPHA    ", kLboxInt, 0, 255, 0, false}});
  set_int(box, 0, bank), set_int(box, 1, length), set_int(box, 2, alpha);
  w->intValue = 15;
  return g(box);
}

// The rows have different types, so each needs its own setter. read_back mirrors this by keeping
// the length as an integer and the scale as float bits.
GuestAddress evtMenuOpenUnitScaleWindow(EvtWork* w, int32_t length, float scale) {
  static Descriptors d;
  KwlnTask* box =
      open_box(w, 0, 190, 256, d, {{"LENGTH   ", kLboxInt, 0, 3000, 0, false}, {"SCALE VAL", kLboxFloat, 0, 100, 0, false}});
  set_int(box, 0, length);
  set_float(box, 1, scale);
  w->intValue = 16;
  return g(box);
}

GuestAddress evtMenuOpenSpuFileWindow(EvtWork* w, int32_t flag) {
  static Descriptors d;
  KwlnTask* box = open_box(w, 0, 190, 256, d, {{"EVENT SPUFILE LOAD", kLboxToggle, 0, 1, 0, false}});
  set_int(box, 0, flag);
  w->intValue = 17;
  return g(box);
}

// Both pointers must give three floats, which are copied, so the caller's arrays needn't outlive
// the call. For this kind read_back runs the pad editor instead of reading rows.
GuestAddress FUN_00386130(EvtWork* w, const float* position, const float* rotation) {
  static Descriptors d;
  note_console_descriptors(8);
  KwlnTask* box = open_box(w, 0, 170, 300, d, {kConsoleEntry});
  w->intValue = 8;
  std::memcpy(state().editPosition, position, 12);
  std::memcpy(state().editRotation, rotation, 12);
  return g(box);
}

GuestAddress FUN_00386230(EvtWork* w, const float* position, const float* rotation) {
  static Descriptors d;
  note_console_descriptors(12);
  KwlnTask* box = open_box(w, 0, 170, 300, d, {kConsoleEntry});
  w->intValue = 12;
  std::memcpy(state().editPosition, position, 12);
  std::memcpy(state().editRotation, rotation, 12);
  return g(box);
}

// Nothing is seeded here. camera_key_edit takes its position, two angles and field of view from
// the first six page values, so those must be in place before the page first runs.
GuestAddress FUN_00386310(EvtWork* w) {
  static Descriptors d;
  note_console_descriptors(9);
  KwlnTask* box = open_box(w, 0, 16, 96, d, {kConsoleEntry});
  w->intValue = 9;
  return g(box);
}

// Besides opening the box, this takes a snapshot of the selectable ids, NPC models first and then
// character models, up to 30 in total. Resources added while the window is open don't join the
// list.
GuestAddress evtMenuOpenUnitPickWindow(EvtWork* w, int32_t resId, int32_t value) {
  static Descriptors d;
  note_console_descriptors(10);
  KwlnTask* box = open_box(w, 0, 16, 96, d, {{"VALUE", kLboxInt, 0, 65535, 0, false}, {"UNIT", kLboxText, 0, 0, 0, false}});
  WindowState& s = state();
  s.pickWindow = g(box);
  w->intValue = 10;
  int32_t* field = box ? sdkLboxGetValuePtr(box, 0) : nullptr;
  s.pickValueField = field ? qz_h2g(field) : 0;
  if (field) *field = value;
  s.pickCount = 0;
  for (uint32_t type : {uint32_t{kResModelNpc}, uint32_t{kResModelChar}})
    for (SceneRes* r = MT_Scene_GetResListHead(type); r && s.pickCount < 30; r = scene_res_at(r->next))
      s.pickIds[s.pickCount++] = r->resID;
  // Selection starts at the first id and moves to resId if that is in the list. An id of 0, or one
  // not found, leaves it at 0, so the commit would then store the first unit.
  s.pickSelected = 0;
  if (resId != 0)
    for (int32_t i = 0; i < s.pickCount; ++i)
      if (s.pickIds[i] == resId) {
        s.pickSelected = i;
        break;
      }
  return g(box);
}

// Gives out the addresses of the live arrays, not copies, so a caller sees the edits as they
// happen and can change them.
void FUN_00386110(GuestAddress* position, GuestAddress* rotation) {
  *position = qz_h2g(state().editPosition);
  *rotation = qz_h2g(state().editRotation);
}
void FUN_00386210(GuestAddress* position, GuestAddress* rotation) { FUN_00386110(position, rotation); }
// The value field may come back as 0, when the pick box has no VALUE integer; the other three
// addresses point into the state block.
void FUN_00386390(GuestAddress* ids, GuestAddress* count, GuestAddress* selected, GuestAddress* valueField) {
  WindowState& s = state();
  *ids = qz_h2g(s.pickIds);
  *count = qz_h2g(&s.pickCount);
  *selected = qz_h2g(&s.pickSelected);
  *valueField = s.pickValueField;
}

// ---- The pad editors ----

namespace {

// Takes six floats, start point then end point, and returns 1 when it has written a hit to out.
// evtMenuUsePadRaycast replaces it.
int32_t (*sPadRaycast)(const float* segment, float* out) = Q_FldFrame_Raycast;

// One frame of moving and turning the edited point with the pad. Steps are per frame: 5 units and
// 2 of angle, or 25 and 10 with Triangle held. Only the state block changes here; the commit
// copies it to the selected child.
void pad_position_editor(EvtWork* w) {
  WindowState& s = state();
  const HPadRecord& p = pad();
  const bool fast = (p.held & kTriangle) != 0;
  const float speed = fast ? 25.0f : 5.0f, turn = fast ? 10.0f : 2.0f;
  FUN_003625e0(w);
  float forward[3] = {}, right[3] = {};
  FUN_0038a7c0(forward, right);
  // Moves the point along a direction vector. With forward = (0.6, 0, 0.8) and a speed of 5, x
  // grows by 3 and z by 4.
  auto move = [&](const float* v, float by) {
    for (int i = 0; i < 3; ++i) s.editPosition[i] = qzpc_ee_add(s.editPosition[i], v[i] * by);
  };
  if (p.held & kUp) move(forward, speed);
  else if (p.held & kDown) move(forward, -speed);
  // The signs are reversed against the name: Right moves along the negative of the vector
  // FUN_0038a7c0 puts in right. This pair is tested apart from Up and Down, so both moves add up
  // on a diagonal.
  if (p.held & kRight) move(right, -speed);
  else if (p.held & kLeft) move(right, speed);
  // Height changes at half the speed, 2.5 or 12.5 per frame. L1 wins when L2 is held too.
  if (p.held & kL1) s.editPosition[1] = qzpc_ee_add(s.editPosition[1], qzpc_ee_div(speed, 2.0f));
  else if (p.held & kL2) s.editPosition[1] = qzpc_ee_sub(s.editPosition[1], qzpc_ee_div(speed, 2.0f));
  if (p.held & kR1) s.editRotation[1] = qzpc_ee_sub(s.editRotation[1], turn);
  else if (p.held & kR2) s.editRotation[1] = qzpc_ee_add(s.editRotation[1], turn);
  // Select saves the point and angles to the stored pair and Start loads them back. Select is
  // tested first, so pressing both saves.
  if (p.repeat & kSelect) {
    std::memcpy(evt_menu_stored_position(), s.editPosition, 12);
    std::memcpy(evt_menu_stored_rotation(), s.editRotation, 12);
  } else if (p.repeat & kStart) {
    std::memcpy(s.editPosition, evt_menu_stored_position(), 12);
    std::memcpy(s.editRotation, evt_menu_stored_rotation(), 12);
  }
  if (p.pressed & kL3) {
    func_005225a8("pad l3 nyuuryoku\n");
    const EvtNode* n = evt_node_at(w->editNode);
    const EvtChild* k = evtMenuGetSelectedChild(w);
    // Applies to unit nodes, or to a node of kind 37 whose selected child has 0 in byte 8 and 1 in
    // byte 11. The child is checked for null before its bytes are read.
    if (n && (kind_in(n->kind, {kEvtKindUnit, kEvtKindPackUnit}) || (n->kind == 37 && k && k->body[8] == 0 && k->body[11] == 1)))
      FUN_00362f20(w);
  }
  // Square drops the point onto what lies beneath it. The segment runs from the point to 1000
  // lower in y, so y = 120 is tested down to -880.
  if (p.held & kSquare) {
    const float* q = s.editPosition;
    const float segment[6] = {q[0], q[1], q[2], q[0], qzpc_ee_sub(q[1], 1000.0f), q[2]};
    float hit[3];
    // hit is uninitialised until the ray cast reports success, so it is copied only on a result of
    // 1; otherwise the point stays where it was.
    if (sPadRaycast(segment, hit) == 1) std::memcpy(s.editPosition, hit, 12);
  }
  // Wrapped before the matrix is built, so the preview and the commit work from the same angles.
  MT_Scene_WrapAngles(s.editRotation);
  SgMatrix m;
  MT_Scene_BuildResMatrix(&m, s.editPosition, s.editRotation);
  mtMiscRequestDebugAxes(100.0f, w, &m);
}

}  // namespace

// A null argument restores the default ray cast, so the pointer is never null when the editor
// calls it.
void evtMenuUsePadRaycast(int32_t (*raycast)(const float* segment, float* out)) {
  sPadRaycast = raycast ? raycast : Q_FldFrame_Raycast;
}

namespace {

// Only the angles change here; the position given at opening just places the preview axes. Select
// clears the first two angles and leaves the third.
void pad_rotation_editor(EvtWork* w) {
  WindowState& s = state();
  const HPadRecord& p = pad();
  FUN_003625e0(w);
  if (p.held & kRight) s.editRotation[1] = qzpc_ee_sub(s.editRotation[1], 2.0f);
  else if (p.held & kLeft) s.editRotation[1] = qzpc_ee_add(s.editRotation[1], 2.0f);
  if (p.held & kUp) s.editRotation[0] = qzpc_ee_add(s.editRotation[0], 2.0f);
  else if (p.held & kDown) s.editRotation[0] = qzpc_ee_sub(s.editRotation[0], 2.0f);
  if (p.held & kSelect) s.editRotation[0] = s.editRotation[1] = 0.0f;
  MT_Scene_WrapAngles(s.editRotation);
  SgMatrix m;
  MT_Scene_BuildResMatrix(&m, s.editPosition, s.editRotation);
  mtMiscRequestDebugAxes(100.0f, w, &m);
}

void light_preview(EvtWork* w) {
  const int32_t* v = w->pageValues;
  const float ambient[4] = {as_float(v[0]), as_float(v[1]), as_float(v[2]), 0.0f};
  const float directional[4] = {as_float(v[3]), as_float(v[4]), as_float(v[5]), 0.0f};
  // The order is swapped: the DIR X row, page value 7, comes first and DIR Y, page value 6,
  // second. The commit keeps the same order when it writes block[4] and block[5].
  const float angle0 = as_float(v[7]), angle1 = as_float(v[6]);
  const GuestAddress list = evt_menu_scratch(w).lightList;
  // Without a light list the colours aren't applied, but the axes are still drawn from the angles.
  if (list) FUN_0038b550(qz_guest_ptr<EvtLightEditList>(list), ambient, directional, angle0, angle1);
  SgMatrix m;
  FUN_0038b600(&m, angle0, angle1);
  // The light's axes stand 40 units ahead of the main camera, along its view.
  if (void* camera = kwlnGetMainCamera()) {
    // The camera's frame is a guest address read from the object. If the camera, frame or matrix
    // is absent, m keeps the position it got from FUN_0038b600.
    const GuestAddress frame = qz_guest_read32(qz_h2g(camera) + kSgObjectFrame);
    if (const SgMatrix* ltm = frame ? scene_calls().frame_get_ltm(qz_g2h(frame)) : nullptr) {
      // Adds 40 times the camera's view direction to its position: x = 10 with at.x = 0.5 gives
      // 30.
      const SgV3d at{qzpc_ee_add(ltm->pos.x, 40.0f * ltm->at.x), qzpc_ee_add(ltm->pos.y, 40.0f * ltm->at.y),
                     qzpc_ee_add(ltm->pos.z, 40.0f * ltm->at.z)};
      m.pos = at;
    }
  }
  mtMiscRequestDebugAxes(10.0f, w, &m);
  FUN_003625e0(w);
}

// The page values lead: they are written to the debug camera, evtMenuUpdateDebugCamera runs, and
// the result is copied back. Reading back is what keeps that call's changes, because the next
// frame overwrites the camera from the page values again.
void camera_key_edit(EvtWork* w) {
  SceneRes* cam = MT_Scene_GetRes(kEvtDebugCameraRes);
  if (!cam) return;
  float* v = reinterpret_cast<float*>(w->pageValues);
  std::memcpy(cam->pos, v, 12);
  cam->rot[0] = v[3], cam->rot[1] = v[4];
  res_float(cam, scene_res::kCameraFov) = v[5];
  evtMenuUpdateDebugCamera(w);
  std::memcpy(v, cam->pos, 12);
  v[3] = cam->rot[0], v[4] = cam->rot[1];
  v[5] = res_float(cam, scene_res::kCameraFov);
}

void unit_pick(EvtWork* w) {
  WindowState& s = state();
  FUN_003625e0(w);
  // The unit is looked up by id every frame, since a resource from the snapshot may no longer
  // exist; in that case nothing is marked.
  if (s.pickCount > 0 && s.pickSelected >= 0 && s.pickSelected < s.pickCount)
    if (SceneRes* r = MT_Scene_GetRes(s.pickIds[s.pickSelected])) FUN_00396270(45.0f, w, r->pos);
  KwlnTask* box = task_at(s.pickWindow);
  // Left and Right change the unit only while row 1, UNIT, is selected, so they don't disturb it
  // on the VALUE row. The count test also keeps the wrap below from giving -1 on an empty list.
  if (!box || !kwlnTaskExists(box) || sdkLboxGetSelectedId(box) != 1 || s.pickCount == 0) return;
  const uint16_t rep = pad().repeat;
  // Wraps at both ends: with three units, Right from 2 goes to 0 and Left from 0 goes to 2.
  if (rep & kRight) s.pickSelected = s.pickSelected + 1 >= s.pickCount ? 0 : s.pickSelected + 1;
  else if (rep & kLeft) s.pickSelected = s.pickSelected <= 0 ? s.pickCount - 1 : s.pickSelected - 1;
}

// The entries read back into the page values while the window is open.
void read_back(EvtWork* w, KwlnTask* box) {
  int32_t* v = w->pageValues;
  // The row kinds read through get_int and get_float, so a null box gives zeros. Kinds 8, 9, 10
  // and 12 don't use the box argument and run their editors instead.
  switch (w->intValue) {
    case 0: for (int i = 0; i < 5; ++i) v[i] = get_int(box, i); mtMiscRequestDebugQuad(w, v[0], v[1]); break;
    case 2: case 13: for (int i = 0; i < 4; ++i) v[i] = get_int(box, i); break;
    case 3: case 11: case 17: v[0] = get_int(box, 0); break;
    case 4:
      for (int i = 0; i < 6; ++i) v[i] = bits(get_float(box, i));
      // The angle rows are integers, but the preview and the commit read these slots with
      // as_float, so they are converted to float before their bits are stored: 90 becomes the bits
      // of 90.0f.
      v[6] = bits(static_cast<float>(get_int(box, 6)));
      v[7] = bits(static_cast<float>(get_int(box, 7)));
      light_preview(w);
      break;
    case 6: case 14: case 15: for (int i = 0; i < 3; ++i) v[i] = get_int(box, i); break;
    case 7: for (int i = 0; i < 2; ++i) v[i] = get_int(box, i); break;
    case 16: v[0] = get_int(box, 0), v[1] = bits(get_float(box, 1)); break;
    case 8: pad_position_editor(w); break;
    case 9: camera_key_edit(w); break;
    case 10: unit_pick(w); break;
    case 12: pad_rotation_editor(w); break;
    default: break;
  }
}

// The task may already have gone, so its existence is checked before it is destroyed. The handle
// is cleared either way, which makes a second call harmless.
void close_window(EvtWork* w) {
  if (KwlnTask* t = open_window(w); t && kwlnTaskExists(t)) kwlnTaskDestroyWithHierarchy(t);
  w->openWindow = 0;
}

}  // namespace

// ---- Page 26 ----

int32_t FUN_00373700(int32_t, int32_t, EvtWork* w) {
  if (!on_top(w, 26)) return 0;
  KwlnTask* box = open_window(w);
  // Runs before the buttons are tested, so the frame that confirms also carries the latest values.
  read_back(w, box && kwlnTaskExists(box) ? box : nullptr);
  const uint16_t t = pad().pressed;
  // Circle is tested before Cross, so pressing both cancels. It returns -1 here, against 1 for
  // Cross and 0 while the window stays open.
  if ((t & kCircle) && w->openWindow) {
    close_window(w);
    // The calls for kinds 9 and 4 are made here because the commit, which makes the same calls, is
    // the confirming path. Kind 8 has no such call in the commit, so both buttons make it on this
    // page.
    if (w->intValue == 9) FUN_0038a620(w, 2);
    if (w->intValue == 8) FUN_0038a0c0(w, 1);
    if (w->intValue == 4)
      if (const GuestAddress list = evt_menu_scratch(w).lightList) FUN_0038b140(qz_guest_ptr<EvtLightEditList>(list));
    return -1;
  }
  if ((t & kCross) && w->openWindow) {
    if (w->intValue == 8) FUN_0038a0c0(w, 1);
    close_window(w);
    return 1;
  }
  return 0;
}
QZ_NATIVE(0x373700, FUN_00373700, "iiip");

int32_t FUN_003674b0(int32_t, int32_t, EvtWork* w) {
  // Without an edit node there is no child and kind is -1, so the cases that write to a child do
  // nothing. Kinds 2, 3, 11 and 17 write to the cut record and need no node.
  EvtNode* n = evt_node_at(w->editNode);
  EvtChild* k = n ? evtMenuGetSelectedChild(w) : nullptr;
  const int32_t* v = w->pageValues;
  const int32_t kind = n ? n->kind : -1;
  const WindowState& s = state();
  switch (w->intValue) {
    case 0: if (k) for (int i = 0; i < 5; ++i) set16(k, 12 + 2 * i, v[i]); break;
    case 2:
      std::memcpy(w->cutRecord + 16, &v[0], 4);
      std::memcpy(w->cutRecord + 20, &v[1], 4);
      // The row's limit of 255 fits this byte, and the 10000 of the next value fits its signed
      // halfword. Raising a limit in the opener means checking the width here.
      w->cutRecord[26] = static_cast<uint8_t>(v[2]);
      {
        const auto e = static_cast<int16_t>(v[3]);
        std::memcpy(w->cutRecord + 28, &e, 2);
      }
      break;
    case 3: w->cutRecord[24] = static_cast<uint8_t>(v[0]); break;
    case 11: w->cutRecord[25] = static_cast<uint8_t>(v[0]); break;
    case 17: {
      const auto f = static_cast<int16_t>(v[0]);
      std::memcpy(w->cutRecord + 30, &f, 2);
      break;
    }
    case 4:
      if (k && k->extraBlock) {
        float* block = qz_guest_ptr<float>(k->extraBlock);
        // The colour groups change places: page values 0 to 2, the ambient colour, go to block[8]
        // to block[10], and 3 to 5, the directional colour, go to block[0] to block[2].
        for (int i = 0; i < 3; ++i) block[8 + i] = as_float(v[i]), block[i] = as_float(v[3 + i]);
        block[4] = as_float(v[7]);
        block[5] = as_float(v[6]);
      }
      if (const GuestAddress list = evt_menu_scratch(w).lightList) FUN_0038b140(qz_guest_ptr<EvtLightEditList>(list));
      break;
    // Written only while byte 8 of the child is 0; otherwise the values are dropped and the page
    // still closes.
    case 6: if (k && k->body[8] == 0) for (int i = 0; i < 3; ++i) set8(k, 9 + i, v[i]); break;
    case 7: if (k) set8(k, 9, v[0]), set16(k, 10, v[1]); break;
    case 8:
      if (!k) break;
      // For unit nodes byte 12 decides what is kept: 0 stores the position, 2 stores the position
      // and the first two angles, and other values store nothing. Kind 37 stores the position and
      // all three angles.
      if (kind_in(kind, {kEvtKindUnit, kEvtKindPackUnit}) && k->body[8] == 1) {
        if (k->body[12] == 2 || k->body[12] == 0) std::memcpy(k->body + 16, s.editPosition, 12);
        if (k->body[12] == 2) set_f32(k, 32, s.editRotation[0]), set_f32(k, 36, s.editRotation[1]);
      } else if (kind == 37) {
        std::memcpy(k->body + 12, s.editPosition, 12);
        std::memcpy(k->body + 24, s.editRotation, 12);
      }
      break;
    case 9:
      // 24 bytes are the six floats camera_key_edit maintains: position, two angles and field of
      // view.
      if (k) std::memcpy(k->body + 16, v, 24);
      FUN_0038a620(w, 2);
      break;
    case 10:
      if (k && kind == 33 && s.pickSelected >= 0 && s.pickSelected < s.pickCount) {
        // Stores the resource id and not its place in the list, which is rebuilt at each opening.
        set16(k, 12, s.pickIds[s.pickSelected]);
        set16(k, 14, s.pickValueField ? static_cast<int32_t>(qz_guest_read32(s.pickValueField)) : 0);
      }
      break;
    case 12:
      // Stores two angles and clears the word after them; the third angle isn't kept.
      if (k && kind_in(kind, {kEvtKindUnit, kEvtKindPackUnit}) && k->body[8] == 6)
        set_f32(k, 16, s.editRotation[0]), set_f32(k, 20, s.editRotation[1]), set32(k, 24, 0);
      break;
    case 13: if (k) for (int i = 0; i < 4; ++i) set16(k, 12 + 2 * i, v[i]); break;
    case 14: if (k && kind_in(kind, {kEvtKindUnit, kEvtKindPackUnit})) set16(k, 12, v[0]), set8(k, 16, v[1]), set8(k, 17, v[2]); break;
    case 15: if (k && kind == 37) set8(k, 9, v[0]), set16(k, 12, v[1]), set8(k, 10, v[2]); break;
    // The scale arrives as float bits, so it goes through as_float; a plain conversion would turn
    // 1.0 into 1065353216.0.
    case 16: if (k) set16(k, 12, v[0]), set_f32(k, 16, as_float(v[1])); break;
    default: break;
  }
  // Reached by every case, so the page is popped even when a check above kept anything from being
  // written.
  evtMenuPopPage(w);
  return 0;
}
QZ_NATIVE(0x3674B0, FUN_003674b0, "iiip");
