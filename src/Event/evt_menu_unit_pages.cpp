// The unit placement pages (position change, rotation change, direct move) and the Bezier path
// editor that builds and shapes a key's path: a working copy of the key's path block grown by
// straight segments along its end tangent and moved point by point or whole with the pads.
#include <cstring>

#include "Event/evt_light.h"
#include "Event/evt_menu.h"
#include "Event/evt_menu_page.h"
#include "Event/evt_service.h"
#include "Event/evt_viewer.h"
#include "Event/mt_misc.h"
#include "Harlow/Field/fld_collision.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "Scene/mt_scene_func.h"
#include "Scene/resrc_mng.h"
#include "platform/guestlib/gport.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

using namespace evt_pad;
using namespace evt_menu;

namespace {

// The path editor's state: data of the console executable whose place is not known, kept in
// memory the platform allocates (the path drawing reads the buffer by guest address).
struct PathEditor {
  // The working copy: the pads change this block, and the key's own block stays as it was until
  // evtMenuBezierEditCommit copies it back.
  EvtPathBlock edit;
  // Snapshot of the whole path, taken with Triangle+Select and put back with Triangle+Start.
  // Loading another path does not clear it.
  EvtPathBlock backup;
  // Placement from which the first segment grows when the path is still empty: the position
  // becomes point 0 and the rotation gives the direction.
  float startPosition[3];
  float startRotation[3];
  // Index of the selected control point. A path of n segments has 3n + 1 points, so two segments
  // give indices 0 to 6.
  int32_t selected;
  // One remembered point, separate from the whole-path backup, and also reachable through
  // evt_menu_stored_position and evt_menu_stored_rotation.
  float storedPosition[3];
  float storedRotation[3];
};
// Allocated on first use and kept from then on; an address of 0 means not yet allocated. The block
// is zeroed once, so the path, backup and stored point start empty.
PathEditor& editor() {
  static GuestAddress block = 0;
  if (!block) {
    block = qz_gport_alloc(sizeof(PathEditor), 16);
    std::memset(qz_g2h(block), 0, sizeof(PathEditor));
  }
  return *qz_guest_ptr<PathEditor>(block);
}

float* point(EvtPathBlock& p, int32_t i) { return p.points[i]; }
// p + d * 200.0 * f, each component multiplied in that order, then added.
void along(float* out, const float* p, const float* d, float f) {
  for (int i = 0; i < 3; ++i) out[i] = qzpc_ee_add(p[i], d[i] * 200.0f * f);
}
void move_by(float* p, const float* v, float scale) {
  for (int i = 0; i < 3; ++i) p[i] = qzpc_ee_add(p[i], v[i] * scale);
}



// The value is formatted into a local buffer first and then passed on through "%s", so a percent
// sign in the result is not read as a format again. x and y are in cells of 12 units, and the
// value starts 12 cells right of its label. Text beyond 127 characters is cut.
void label_value(const EvtWork* w, int32_t x, int32_t y, bool cursor, const char* label, const char* format, ...) {
  char text[128];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  cell_text(w, 12 * x, 12 * y, 0, "%s", label);
  cell_text(w, 12 * x + 144, 12 * y, cursor ? 4 : 0, "%s", text);
}

// Cursor row of the position change page, kept in the scratch record instead of in pageRow.
int32_t& pos_row(EvtWork* w) { return evt_menu_scratch(w).word3; }

}  // namespace

// ---- The Bezier path editor ----

void evtMenuLoadPathEditor(const EvtPathBlock* path, const float* position, const float* rotation) {
  // Copies the path in and selects its first point. The position and rotation matter only if the
  // path has no segments when one is appended.
  PathEditor& e = editor();
  e.selected = 0;
  std::memcpy(&e.edit, path, sizeof e.edit);
  std::memcpy(e.startPosition, position, sizeof e.startPosition);
  std::memcpy(e.startRotation, rotation, sizeof e.startRotation);
}

// Segment i uses points 3i to 3i + 3, so neighbouring segments share an end point and each new one
// adds three points. The direction comes from the start rotation for the first segment and from
// the curve's end for later ones.
void evtMenuAppendBezierSegment() {
  EvtPathBlock& p = editor().edit;
  const int32_t n = p.segments;
  // Eight segments, 25 points, is the most this will build; a further request is ignored.
  if (n > 7) return;
  SgV3d d{};
  if (n == 0) {
    // An empty path has no end to continue from, so point 0 is set here before the common code
    // below reads it as the end point.
    std::memcpy(point(p, 0), editor().startPosition, 12);
    SgMatrix m;
    MT_Scene_BuildResMatrix(&m, editor().startPosition, editor().startRotation);
    qzsg_SgV3dNormalize(&d, &m.at);
    qzpf_printf("add bezier %d  setidx=%x\n", 0, 0, 4);
  } else {
    float x[4], y[4], z[4];
    // The last segment's four control points, split by axis for the evaluator: with n = 2 these
    // are points 3 to 6.
    for (int j = 0; j < 4; ++j) x[j] = p.points[3 * n - 3 + j][0], y[j] = p.points[3 * n - 3 + j][1], z[j] = p.points[3 * n - 3 + j][2];
    float a[3], b[3];
    // The end tangent is approximated by the chord between t = 0.95 and t = 1.0, then normalised
    // so that the new segment's length does not depend on the old one's.
    MT_Scene_EvalCubicBezier(0.95f, x, y, z, &a[0], &a[1], &a[2]);
    MT_Scene_EvalCubicBezier(1.0f, x, y, z, &b[0], &b[1], &b[2]);
    const SgV3d diff{qzpc_ee_sub(b[0], a[0]), qzpc_ee_sub(b[1], a[1]), qzpc_ee_sub(b[2], a[2])};
    qzsg_SgV3dNormalize(&d, &diff);
    qzpf_printf("bez x=%f y=%f z=%f\n", 0, static_cast<double>(d.x), static_cast<double>(d.y), static_cast<double>(d.z));
  }
  const float dir[3] = {d.x, d.y, d.z};
  const float* end = point(p, 3 * n);
  // The new points lie on a straight line at 66, 132 and 200 units from the old end, so the path
  // continues smoothly until they are moved.
  along(point(p, 3 * n + 1), end, dir, 0.33f);
  along(point(p, 3 * n + 2), end, dir, 0.66f);
  along(point(p, 3 * n + 3), end, dir, 1.0f);
  // n still holds the old count, on which the indices above are based; the count is raised once
  // the three points are filled in.
  p.segments = static_cast<uint8_t>(n + 1);
}

const EvtPathBlock* evt_menu_path_edit_buffer() { return &editor().edit; }
float* evt_menu_stored_position() { return editor().storedPosition; }
float* evt_menu_stored_rotation() { return editor().storedRotation; }

int32_t evtMenuBezierEditDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "BEZIER EDIT"); }
void evtMenuBezierEditDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  if (row == 0) cell_text(w, 12 * x, 12 * y, 0, "BEZIER MAX    %d", editor().edit.segments);
}

// Draws the page and requests the path display even when another page is above it, but reads the
// pads only while page 28 is on top. All edits go to the working copy.
int32_t evtMenuBezierEditPage(int32_t x, int32_t y, EvtWork* w) {
  if (!MT_Scene_GetResManager()) return -1;
  PathEditor& e = editor();
  draw_value_page(w, x, y, 240, 48, 4, evtMenuBezierEditDrawTitle, evtMenuBezierEditDrawRow);
  mtMiscRequestDebugPath(w, &e.edit, e.selected);
  if (!on_top(w, 28)) return 0;
  FUN_003625e0(w);
  float forward[3] = {}, right[3] = {};
  FUN_0038a7c0(forward, right);
  const HPadRecord& p = pad();
  const uint16_t held = p.held, t = p.pressed, rep = p.repeat;
  // The segment count before this frame's buttons; appending or removing a segment below does not
  // change n.
  const int32_t n = e.edit.segments;
  int32_t& k = e.selected;
  // With Triangle held the buttons act on the whole path; without it they act on the selected
  // point.
  if (held & kTriangle) {
    if (t & kR1) {
      evtMenuAppendBezierSegment();
    } else if (t & kR2) {
      // Removing a segment just lowers the count, stopping at 0. The selection is then pulled back
      // to the new end: point 6 of two segments becomes point 3 of one.
      e.edit.segments = static_cast<uint8_t>(n > 0 ? n - 1 : 0);
      if (k > 3 * e.edit.segments) k = 3 * e.edit.segments;
    } else if (t & kSquare) {
      // Levels the path by giving its points the height of the selected one.
      for (int32_t i = 0; i <= 3 * n; ++i) e.edit.points[i][1] = e.edit.points[k][1];
    }
    // Moves all 3n + 1 points by the same offset, which keeps the path's shape. With no segments
    // this is point 0 alone.
    auto all = [&](const float* v, float scale) {
      for (int32_t i = 0; i <= 3 * n; ++i) move_by(e.edit.points[i], v, scale);
    };
    // Held buttons move the path each frame, and the two axes are tested separately so that
    // diagonal movement works. Right takes the negative scale and Left the positive one, matching
    // the single-point branch below.
    if (held & kUp) all(forward, 5.0f);
    else if (held & kDown) all(forward, -5.0f);
    if (held & kRight) all(right, -5.0f);
    else if (held & kLeft) all(right, 5.0f);
    const float up[3] = {0.0f, 1.0f, 0.0f};
    // Height follows the repeat bits, so it changes in steps of 5 and not on each frame the button
    // is down.
    if (rep & kL1) all(up, 5.0f);
    else if (rep & kL2) all(up, -5.0f);
    if (rep & kSelect) e.backup = e.edit;
    else if (rep & kStart) e.edit = e.backup;
  } else {
    // Steps through points 0 to 3n and wraps at both ends: with two segments, R1 on point 6
    // returns to point 0.
    if (rep & kR1) k = k >= 3 * n ? 0 : k + 1;
    else if (rep & kR2) k = k <= 0 ? 3 * n : k - 1;
    float* pt = e.edit.points[k];
    if (held & kUp) move_by(pt, forward, 5.0f);
    else if (held & kDown) move_by(pt, forward, -5.0f);
    if (held & kRight) move_by(pt, right, -5.0f);
    else if (held & kLeft) move_by(pt, right, 5.0f);
    if (held & kSquare) {
      // Casts a ray from the point to 1000 units below it and moves the point to the hit. Without
      // a hit the point stays where it is. While Square is held, L1 and L2 have no effect.
      const float segment[6] = {pt[0], pt[1], pt[2], pt[0], qzpc_ee_sub(pt[1], 1000.0f), pt[2]};
      float hit[3];
      if (Q_FldFrame_Raycast(segment, hit) == 1) std::memcpy(pt, hit, sizeof hit);
    } else if (rep & kL1) {
      pt[1] = qzpc_ee_add(pt[1], 5.0f);
    } else if (rep & kL2) {
      pt[1] = qzpc_ee_sub(pt[1], 5.0f);
    }
    // A path point has no rotation of its own, so the stored rotation is cleared along with
    // storing the position.
    if (rep & kSelect) {
      std::memcpy(e.storedPosition, pt, 12);
      std::memset(e.storedRotation, 0, 12);
    } else if (rep & kStart) {
      std::memcpy(pt, e.storedPosition, 12);
    }
  }
  return confirm_or_back();
}

int32_t evtMenuBezierEditCommit(int32_t, int32_t, EvtWork* w) {
  // The key's block must already exist, since this does not create one; evtMenuDirectMoveCommit
  // makes it before opening the editor. The page closes whether or not anything was copied.
  if (EvtChild* k = evtMenuGetSelectedChild(w))
    if (k->pathBlock) std::memcpy(qz_g2h(k->pathBlock), &editor().edit, kEvtPathBlockBytes);
  evtMenuPopPage(w);
  return 0;
}

// ---- Page 27: direct move ----

int32_t evtMenuDirectMoveDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "DIRECT MOVE"); }

// Rows 0 to 5 show the page value of the same index, which is why v[row] serves both rows 3 and 4.
// Settings that do not apply to the chosen type show an X.
void evtMenuDirectMoveDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  int32_t* v = w->pageValues;
  const bool c = row == w->pageRow, placed = v[0] == 2;
  constexpr const char* kX = "   X   ";
  switch (row) {
    case 0: label_value(w, x, y, c, "HOKANTYPE  ", "%s", pick({"POS", "BEZIER", "DIRECT"}, v[0])); break;
    case 1: label_value(w, x, y, c, "MOVETYPE   ", "%s", placed ? kX : pick({"SPEED", "LENGTH"}, v[1])); break;
    case 2:
      // v[2] has two readings: a plain number when MOVETYPE is LENGTH, or a speed index shown one
      // higher, so that 0 reads SPEED1 and 99 reads SPEED100.
      if (placed) label_value(w, x, y, c, "SPEED     ", "%s", kX);
      else if (v[1] != 0) label_value(w, x, y, c, "SPEED     ", "%d", v[2]);
      else label_value(w, x, y, c, "SPEED     ", "SPEED%d", v[2] + 1);
      break;
    case 3: case 4:
      // Drawing also repairs the value: anything from 2 up becomes 0 in the page values, and so in
      // what a later commit stores.
      if (v[row] >= 2) v[row] = 0;
      label_value(w, x, y, c, row == 3 ? "LOOP      " : "MUSI STOP ", "%s", placed ? kX : v[row] ? "ON" : "OFF");
      break;
    case 5:
      if (v[5] >= 2) v[5] = 0;
      // The sense is reversed here: 0 means ON. The setting applies to POS alone, so the other
      // types show the X.
      label_value(w, x, y, c, "AUTO ROT", "%s", v[0] != 0 ? kX : v[5] == 0 ? "ON" : "OFF");
      break;
    case 6: {
      // This row reads the key directly, not the page values: byte 44 is the on flag and bytes 45
      // to 47 are the three numbers.
      const EvtChild* k = evtMenuGetSelectedChild(w);
      if (placed) label_value(w, x, y, c, "ASIOTO", "   X");
      else if (k && k->body[44]) label_value(w, x, y, c, "ASIOTO", "TRUE ch%d %d %d", s8(k, 45), s8(k, 46), s8(k, 47));
      else label_value(w, x, y, c, "ASIOTO", "FALSE");
      break;
    }
    case 7: cell_text(w, 12 * x, 12 * y, c ? 4 : 0, "            EDIT POS"); break;
    default: break;
  }
}

int32_t evtMenuDirectMovePage(int32_t x, int32_t y, EvtWork* w) {
  if (!MT_Scene_GetResManager()) return -1;
  draw_value_page(w, x, y, 312, 132, 11, evtMenuDirectMoveDrawTitle, evtMenuDirectMoveDrawRow);
  if (!on_top(w, 27)) return 0;
  const HPadRecord& p = pad();
  const uint16_t rep = p.repeat;
  if (rep & kUp) w->pageRow = w->pageRow <= 0 ? 7 : w->pageRow - 1;
  if (rep & kDown) w->pageRow = w->pageRow >= 7 ? 0 : w->pageRow + 1;
  int32_t* v = w->pageValues;
  // The two-way settings flip on either direction, so Left and Right need no separate handling.
  const bool side = (rep & (kLeft | kRight)) != 0;
  switch (w->pageRow) {
    case 0:
      if (rep & kRight) v[0] = v[0] > 1 ? 0 : v[0] + 1;
      else if (rep & kLeft) v[0] = v[0] <= 0 ? 2 : v[0] - 1;
      break;
    case 1:
      // Switching between speed and length changes what v[2] means, so the old number is dropped
      // and it restarts at 0.
      if (v[0] != 2 && side) v[1] = v[1] ? 0 : 1, v[2] = 0;
      break;
    case 2:
      if (v[0] == 2) break;
      if (v[1] != 0) {
        // A length moves by 1 with Left and Right or by 10 with L1 and R1; the speed index below
        // moves by 1 and wraps within 0 to 99.
        v[2] += (rep & kRight) ? 1 : (rep & kR1) ? 10 : (rep & kLeft) ? -1 : (rep & kL1) ? -10 : 0;
      } else if (rep & kRight) {
        v[2] = v[2] > 98 ? 0 : v[2] + 1;
      } else if (rep & kLeft) {
        v[2] = v[2] <= 0 ? 99 : v[2] - 1;
      }
      break;
    case 3: case 4:
      if (v[0] != 2 && side) v[w->pageRow] = v[w->pageRow] == 0 ? 1 : 0;
      break;
    case 5:
      if (v[0] == 0 && side) v[5] = v[5] == 0 ? 1 : 0;
      break;
    default: break;
  }
  return confirm_or_back();
}

// The page values are stored first, and then the cursor row decides what follows: row 7 opens an
// editor for the position or path, row 6 opens page 46, and other rows close the page. Pages
// opened from here are pushed on top, so this one remains beneath them.
int32_t evtMenuDirectMoveCommit(int32_t, int32_t, EvtWork* w) {
  EvtNode* n = evt_node_at(w->editNode);
  EvtChild* k = evtMenuGetSelectedChild(w);
  if (!k || !n) {
    evtMenuPopPage(w);
    return 0;
  }
  const int32_t* v = w->pageValues;
  set8(k, 12, v[0]), set8(k, 13, v[1]), set16(k, 14, v[2]), set8(k, 28, v[3]), set8(k, 29, v[4]), set8(k, 30, v[5]);
  // BEZIER needs a block for the path editor to load from and commit to, so it is made as soon as
  // that type is stored.
  if (k->body[12] == 1 && !k->pathBlock) evtChildEnsurePathBlock(k);
  if (w->pageRow == 7) {
    float position[3], rotation[3] = {0.0f, 0.0f, 0.0f};
    std::memcpy(position, k->body + 16, 12);
    switch (k->body[12]) {
      // DIRECT keeps two rotation angles in the key, at 32 and 36; they are loaded before falling
      // into the shared placement code. POS enters below with a zero rotation.
      case 2:
        std::memcpy(&rotation[0], k->body + 32, 4);
        std::memcpy(&rotation[1], k->body + 36, 4);
        [[fallthrough]];
      case 0:
        w->openWindow = FUN_00386130(w, position, rotation);
        evtMenuPushPage(26, 0, 0, w);
        break;
      case 1:
        // Without both the node's resource and a path block no page is pushed, and this page stays
        // open. The resource's placement is the starting point for an empty path.
        if (SceneRes* r = MT_Scene_GetRes(n->resId); r && k->pathBlock) {
          evtMenuLoadPathEditor(qz_guest_ptr<EvtPathBlock>(k->pathBlock), r->pos, r->rot);
          evtMenuPushPage(28, 12, 28, w);
        }
        break;
      default: break;
    }
  } else if (w->pageRow == 6 && v[0] != 2) {
    w->pageRow = 0;
    // Page 46 gets its four values in slots 8 to 11, which leaves slots 0 to 5 of this page
    // untouched beneath it. pageRow is shared, hence the reset to 0 first.
    for (int i = 0; i < 4; ++i) w->pageValues[8 + i] = s8(k, 44 + i);
    evtMenuPushPage(46, 12, 24, w);
  } else {
    evtMenuPopPage(w);
  }
  return 0;
}

// ---- Page 23: position change ----

int32_t evtMenuPosChangeDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "POS CHANGE MENU"); }

// intValue packs three fields: type in the low byte, speed index in the next, and resource ID in
// the upper half. For example, 0x04050402 is PATH, SPEED5 and resource 0x405.
void evtMenuPosChangeDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  const uint32_t word = static_cast<uint32_t>(w->intValue);
  const bool c = row == pos_row(w);
  switch (row) {
    case 0: label_value(w, x, y, c, "CHANGE TYPE", "%s", pick({"DIRECT", "MOVE", "PATH"}, static_cast<int8_t>(word))); break;
    case 1: label_value(w, x, y, c, "SPEED ", "SPEED%d", static_cast<int8_t>(word >> 8) + 1); break;
    case 2:
      // Any nonzero upper half makes the word at least 0x10000; an ID of 0 means no target.
      if (word >= 0x10000) label_value(w, x, y, c, "ResID ", "0x%x", word >> 16);
      else label_value(w, x, y, c, "ResID ", "------");
      break;
    default: break;
  }
}

// Each frame unpacks the word, changes the field under the cursor and packs it again, so intValue
// is the page's whole state apart from the cursor.
int32_t evtMenuPosChangePage(int32_t x, int32_t y, EvtWork* w) {
  draw_value_page(w, x, y, 240, 72, 6, evtMenuPosChangeDrawTitle, evtMenuPosChangeDrawRow);
  if (!on_top(w, 23)) return 0;
  const uint16_t rep = pad().repeat;
  if (rep & kUp) pos_row(w) = wrap(pos_row(w) - 1, 0, 2);
  if (rep & kDown) pos_row(w) = wrap(pos_row(w) + 1, 0, 2);
  FUN_003625e0(w);
  const uint32_t word = static_cast<uint32_t>(w->intValue);
  int32_t type = static_cast<int8_t>(word), speed = static_cast<int8_t>(word >> 8);
  uint32_t target = word >> 16;
  switch (pos_row(w)) {
    case 0:
      if (rep & kRight) type = type >= 2 ? 0 : type + 1;
      else if (rep & kLeft) type = type <= 0 ? 2 : type - 1;
      break;
    case 1:
      if (rep & kRight) speed = speed >= 99 ? 0 : speed + 1;
      else if (rep & kLeft) speed = speed <= 0 ? 99 : speed - 1;
      break;
    case 2: {
      SceneRes* r = target ? MT_Scene_GetRes(target) : nullptr;
      // No target sits between the ends of the list: Right from none takes the head, Left takes
      // the tail, and stepping past either end returns to none.
      if (rep & kRight) r = r ? scene_res_at(r->next) : MT_Scene_GetResListHead(kResPoint);
      else if (rep & kLeft) r = r ? scene_res_at(r->prev) : MT_Scene_GetResTail(kResPoint);
      // Runs without a button press too, so an ID that no longer finds a resource is reset to 0
      // while the cursor is on this row.
      target = r ? r->resID : 0;
      if (r) FUN_00396270(20.0f, w, r->pos);
      break;
    }
    default: break;
  }
  // The masks keep type and speed within their own bytes; a negative value would otherwise set
  // bits in the fields above.
  w->intValue = static_cast<int32_t>(target << 16 | (static_cast<uint32_t>(speed) & 0xFF) << 8 | (static_cast<uint32_t>(type) & 0xFF));
  return confirm_or_back();
}

int32_t evtMenuPosChangeCommit(int32_t, int32_t, EvtWork* w) {
  EvtChild* k = evtMenuGetSelectedChild(w);
  if (!evt_node_at(w->editNode) || !k) return 0;
  // The packed word goes into the key unchanged, so the key has the same layout as intValue.
  set32(k, 12, w->intValue);
  evtMenuPopPage(w);
  return 0;
}

// ---- Page 25: rotation change ----

namespace {
// The resource being turned, held by address in the scratch record; null when the address is 0.
SceneRes* rotated(EvtWork* w) {
  const GuestAddress a = evt_menu_scratch(w).resource;
  return a ? qz_guest_ptr<SceneRes>(a) : nullptr;
}
}  // namespace

int32_t evtMenuRotChangeDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "CHANGE ROT MENU"); }

void evtMenuRotChangeDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  const bool c = row == w->pageRow;
  switch (row) {
    case 0: label_value(w, x, y, c, "ROT Y", "%d", w->pageValues[0]); break;
    case 1: label_value(w, x, y, c, "ROT X", "%d", w->pageValues[1]); break;
    case 2: label_value(w, x, y, c, "ROT LENGTH", "%d", w->intValue); break;
    case 3: {
      const EvtNode* n = evt_node_at(w->editNode);
      const EvtChild* k = evtMenuGetSelectedChild(w);
      cell_text(w, 12 * x, 12 * y, 0, "ASIOTO  ");
      if (!n || !kind_in(n->kind, {kEvtKindUnit, kEvtKindPackUnit}))
        cell_text(w, 12 * x + 156, 12 * y, c ? 4 : 0, "  X");
      else if (k && k->body[32])
        cell_text(w, 12 * x + 144, 12 * y, c ? 4 : 0, "TRUE ch%d %d %d", s8(k, 33), s8(k, 34), s8(k, 35));
      else
        cell_text(w, 12 * x + 144, 12 * y, c ? 4 : 0, "FALSE");
      break;
    }
    default: break;
  }
}

// The edited angles stay in the page values and are shown as debug axes at the resource's
// position; they are not written into the resource's own rotation here.
int32_t evtMenuRotChangePage(int32_t x, int32_t y, EvtWork* w) {
  if (!MT_Scene_GetResManager()) return -1;
  draw_value_page(w, x, y, 324, 72, 6, evtMenuRotChangeDrawTitle, evtMenuRotChangeDrawRow);
  if (!on_top(w, 25)) return 0;
  const HPadRecord& p = pad();
  const uint16_t rep = p.repeat;
  if (rep & kUp) w->pageRow = wrap(w->pageRow - 1, 0, 3);
  if (rep & kDown) w->pageRow = wrap(w->pageRow + 1, 0, 3);
  FUN_003625e0(w);
  SceneRes* r = rotated(w);
  int32_t duration = 0;
  switch (w->pageRow) {
    case 0: case 1: {
      const int32_t step = (rep & kRight) ? 5 : (rep & kR1) ? 10 : (rep & kLeft) ? -5 : (rep & kL1) ? -10 : 0;
      w->pageValues[w->pageRow] += step;
      if (r) MT_Scene_WrapAngles(r->rot);
      break;
    }
    case 2: duration = (rep & kRight) ? 1 : (rep & kR1) ? 10 : (rep & kLeft) ? -1 : (rep & kL1) ? -10 : 0; break;
    default: break;
  }
  // The page lists Y before X, while the angle array wants X first, so the two slots are swapped
  // here and swapped back after wrapping. The write-back drops any fraction.
  float angles[3] = {static_cast<float>(w->pageValues[1]), static_cast<float>(w->pageValues[0]), 0.0f};
  MT_Scene_WrapAngles(angles);
  w->pageValues[1] = static_cast<int32_t>(angles[0]);
  w->pageValues[0] = static_cast<int32_t>(angles[1]);
  if (r) {
    SgMatrix m;
    MT_Scene_BuildResMatrix(&m, r->pos, angles);
    mtMiscRequestDebugAxes(150.0f, w, &m);
  }
  // duration is the change for this frame, 0 unless the cursor is on the length row; the limits
  // come from intMin and intMax.
  w->intValue = evtClampAdd(w->intValue, duration, w->intMin, w->intMax);
  if (r) {
    MT_Scene_ApplyResTransform(r, nullptr, nullptr, nullptr);  // its own placement
    // The bits of a resource ID above the low ten are its type, which selects 20 for a camera and
    // 50 for anything else.
    FUN_00396270((r->resID >> 10) == kResCamera ? 20.0f : 50.0f, w, r->pos);
  }
  if (p.pressed & kCross) return 1;
  // Backing out has work to do, so the buttons are tested here instead of through confirm_or_back:
  // the rotation saved in the scratch record is restored first, then applied to the resource.
  if (p.pressed & kCircle) {
    if (r) {
      std::memcpy(r->rot, evt_menu_scratch(w).angles, sizeof r->rot);
      MT_Scene_ApplyResTransform(r, nullptr, nullptr, nullptr);  // its own placement
    }
    return -1;
  }
  return 0;
}

// Stores the Y angle and the length. The X angle is not written to the key. For a node that is not
// a unit or pack unit the page closes with nothing stored.
int32_t evtMenuRotChangeCommit(int32_t, int32_t, EvtWork* w) {
  EvtNode* n = evt_node_at(w->editNode);
  EvtChild* k = evtMenuGetSelectedChild(w);
  if (!rotated(w) || !n || !k) return 0;
  if (!kind_in(n->kind, {kEvtKindUnit, kEvtKindPackUnit})) {
    Q_Assert("mt_evtMain", 6819);
    evtMenuPopPage(w);
    return 0;
  }
  // Opens page 46 on the key's bytes 32 to 35 and returns before the angle and length are stored;
  // those are written when this page is confirmed on another row.
  if (w->pageRow == 3) {
    w->pageRow = 0;
    for (int i = 0; i < 4; ++i) w->pageValues[8 + i] = s8(k, 32 + i);
    evtMenuPushPage(46, 12, 24, w);
    return 0;
  }
  set_f32(k, 12, static_cast<float>(w->pageValues[0]));
  set16(k, 28, w->intValue);
  evtMenuPopPage(w);
  return 0;
}

// ---- Page 24: control camera (bound in the page table; no page pushes it) ----

namespace {
// The next (or previous, or current) resource of a move type's target lists.
SceneRes* camera_target(uint32_t id, int32_t moveType, int32_t step) {
  // A step of 0 just looks up the current ID, giving null if it is 0 or not found. Move type 2,
  // PATH, has no target at all, and type 0 walks the point list.
  SceneRes* r = id ? MT_Scene_GetRes(id) : nullptr;
  if (moveType == 2) return nullptr;
  if (moveType == 0) {
    if (step > 0) return r ? scene_res_at(r->next) : MT_Scene_GetResListHead(kResPoint);
    if (step < 0) return r ? scene_res_at(r->prev) : MT_Scene_GetResTail(kResPoint);
    return r;
  }
  // The NPC models, then the character models, as one sequence.
  if (step == 0) return r;
  const uint32_t type = r ? (r->resID >> 10) : 0;
  if (step > 0) {
    // Starting from no target, the first NPC model is taken, or the first character model if there
    // are no NPCs.
    if (!r) return MT_Scene_GetResListHead(kResModelNpc) ? MT_Scene_GetResListHead(kResModelNpc) : MT_Scene_GetResListHead(kResModelChar);
    if (SceneRes* next = scene_res_at(r->next)) return next;
    // The last NPC model leads on to the first character model; after the last character model the
    // result is null, meaning no target.
    if (type == kResModelNpc) {
      func_005225a8("sentou model pointer\n");
      return MT_Scene_GetResListHead(kResModelChar);
    }
    return nullptr;
  }
  // The same sequence backwards: from no target it starts at the last character model, and the
  // first character model leads back to the last NPC.
  if (!r) return MT_Scene_GetResTail(kResModelChar) ? MT_Scene_GetResTail(kResModelChar) : MT_Scene_GetResTail(kResModelNpc);
  if (SceneRes* prev = scene_res_at(r->prev)) return prev;
  return type == kResModelChar ? MT_Scene_GetResTail(kResModelNpc) : nullptr;
}
}  // namespace

int32_t FUN_0037b2e0(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "CONTROL CAMERA MENU"); }

// The packed word is in pageValues[1], with the type in the low byte and the resource ID in the
// upper half. The view length is separate, in pageValues[2].
void FUN_0037b350(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  const uint32_t word = static_cast<uint32_t>(w->pageValues[1]);
  const bool c = row == evt_menu_scratch(w).cameraRow;
  if (row == 0) label_value(w, x, y, c, "MOVE TYPE ", "%s", pick({"POS", "ACTIVE", "PATH"}, static_cast<int32_t>(word & 0xFF)));
  if (row == 1) {
    if (word >= 0x10000) label_value(w, x, y, c, "ResID ", "0x%x", word >> 16);
    else label_value(w, x, y, c, "ResID ", "------");
  }
  if (row == 2) label_value(w, x, y, c, "VIEW LENGTH", "%d", w->pageValues[2]);
}

int32_t FUN_0037b5d0(int32_t x, int32_t y, EvtWork* w) {
  if (!MT_Scene_GetResManager()) return -1;
  draw_value_page(w, x, y, 240, 84, 7, FUN_0037b2e0, FUN_0037b350);
  if (!on_top(w, 24)) return 0;
  const uint16_t rep = pad().repeat;
  int32_t& row = evt_menu_scratch(w).cameraRow;
  if (rep & kUp) row = wrap(row - 1, 0, 2);
  if (rep & kDown) row = wrap(row + 1, 0, 2);
  FUN_003625e0(w);
  const uint32_t word = static_cast<uint32_t>(w->pageValues[1]);
  int32_t type = static_cast<int32_t>(word & 0xFF);
  uint32_t target = word >> 16;
  const int32_t s = (rep & kRight) ? 1 : (rep & kLeft) ? -1 : 0;
  if (row == 0 && s) {
    type = wrap(type + s, 0, 2);
    // Each move type draws its targets from different lists, so an ID chosen under the old type is
    // dropped.
    target = 0;
  } else if (row == 1) {
    // Called even when s is 0, which resolves the current ID again; a target that cannot be found
    // becomes 0.
    SceneRes* r = camera_target(target, type, s);
    target = r ? r->resID : 0;
    if (r) FUN_00396270(20.0f, w, r->pos);
  } else if (row == 2) {
    const int32_t step = (rep & kRight) ? 1 : (rep & kLeft) ? -1 : (rep & kR1) ? 10 : (rep & kL1) ? -10 : 0;
    w->pageValues[2] = evtClampAdd(w->pageValues[2], step, 0, 2000);
  }
  // The second byte of the word is not edited on this page and is carried over as it was.
  w->pageValues[1] = static_cast<int32_t>(target << 16 | (word & 0xFF00) | (static_cast<uint32_t>(type) & 0xFF));
  return confirm_or_back();
}

// Writes the packed word at 12 and the view length at 16. The page is popped only once both are
// stored; without a node or key it stays open.
int32_t FUN_00367190(int32_t, int32_t, EvtWork* w) {
  EvtChild* k = evtMenuGetSelectedChild(w);
  if (!evt_node_at(w->editNode) || !k) return 0;
  set32(k, 12, w->pageValues[1]);
  set16(k, 16, w->pageValues[2]);
  evtMenuPopPage(w);
  return 0;
}
QZ_NATIVE(0x37B5D0, FUN_0037b5d0, "iiip");
QZ_NATIVE(0x367190, FUN_00367190, "iiip");
