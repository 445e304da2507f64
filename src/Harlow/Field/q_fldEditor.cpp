// The field editor: the editor records of the field's NPCs and positions, their FBN save, the
// editor's menu task and the NPC editor ("create Npc" and "create Npc list").
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/q_devtools.h"
#include "Harlow/Field/q_fldEdit.h"
#include "Harlow/Field/q_fldFBN.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_sector_marker.h"
#include "Harlow/Field/q_shadow.h"
#include "Harlow/Field/q_support_icon.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_pad.h"
#include "Scene/mt_scene.h"
#include "platform/os/files.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

// Keeps two linked lists of records, one for NPCs and one for position points, that mirror the
// scene's resources, lets the pad edit them through list boxes and writes them out as one FBN
// image. The main task builds the records when it is created, then runs a state machine whose menu
// starts a sub task and waits until that task is gone. The NPC tasks gather values in their own
// work block and put them into a record and its scene resource through commit. The list heads sit
// at fixed guest addresses, so all the tasks share the same records. Scene and model calls go
// through the table returned here by reference, so its entries can be replaced.
FldEditCalls& fld_edit_calls() {
  static FldEditCalls calls{MT_Scene_CreateResModelNpc, MT_Scene_CreateResType08, MT_Scene_DestroyRes,
                            MT_Scene_SetResPlacement,   mdlCreateAndResolvePath,  mdlCreateFromPath,
                            mdlStreamRead,              mdlDestroy,               Q_Support_CreateSetFreeCameraProcTask};
  return calls;
}

namespace {

constexpr uint32_t kStyle = 2;
constexpr uint32_t kIdentityFlags = 0x20003;  // orthonormal and identity
constexpr const char* kExistsMessage = "already exist resource ID";

// Address 0 becomes a null pointer, which is what ends the record loops and marks an empty task
// word.
template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
KwlnTask* task_at(GuestAddress a) { return at<KwlnTask>(a); }
// The reverse of at: a null pointer is stored as 0, so the two convert back and forth without a
// special case.
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
const HPadRecord* pad0() { return qz_guest_ptr<HPadRecord>(kwln::kPads); }
template <class T>
T* work(KwlnTask* task) {
  return static_cast<T*>(kwlnTaskGetWorkData(task));
}
// Takes the stored word by reference and zeroes it after destroying the task, so a second call on
// the same word does nothing. Pointers fetched from the word earlier are stale afterwards.
void end_task(GuestAddress& word) {
  if (KwlnTask* t = task_at(word)) kwlnTaskDestroyWithHierarchy(t);
  word = 0;
}

// ---- Descriptor tables of this unit ----
HrlLboxDescriptor sVpadMainMenuDescriptors[11];
HrlLboxDescriptor sVpadNpcCreateDescriptors[8];
HrlLboxDescriptor sVpadPosCreateDescriptors[2];

HrlLboxDescriptor plain(const char* name) { return {qz_h2g(name), kLboxPlain, 0, 0, 0, 0, 0, 0}; }
// The start value goes into the fourth field and the maximum into the sixth: integer("COLLIS
// RADIUS", 60, 300) starts at 60 and has 300 as its maximum.
HrlLboxDescriptor integer(const char* name, int32_t value, int32_t maximum) {
  return {qz_h2g(name), kLboxInt, 0, value, 0, maximum, 0, 0};
}

void qz_ginit_1() {
  // The place in this array is the entry id that menu_choice switches on: index 2 is
  // kMenuCreateNpc, 8 is kMenuSave, 10 is kMenuExit. The array and the enum must change together.
  const char* names[11] = {"CAMERA", "", "CREATE NPC", "LIST NPC", "CREATE POS", "LIST POS", "", "ALL CLEAR",
                           "SAVE",   "", "EXIT"};
  for (int i = 0; i < 11; ++i) sVpadMainMenuDescriptors[i] = plain(names[i]);
}
void qz_ginit_2() {
  // The editors read these entries by index (0 resource number, 1 and 2 model, 3 light, 4 to 6
  // radii and shadow, 7 create), so the order is fixed. The maximum 1023 equals kFldEditIndexMask,
  // the ten bits that hold the number inside a resource id.
  sVpadNpcCreateDescriptors[0] = integer("RESID", 0, 1023);
  sVpadNpcCreateDescriptors[1] = integer("MAJOR ID", 0, 11);
  sVpadNpcCreateDescriptors[2] = integer("MINOR ID", 0, 65535);
  sVpadNpcCreateDescriptors[3] = {qz_h2g("SEPARATE LIGHT"), kLboxToggle, 0, 0, 0, 0, 0, 0};
  sVpadNpcCreateDescriptors[4] = integer("COLLIS RADIUS", 60, 300);
  sVpadNpcCreateDescriptors[5] = integer("SHADOW TYPE", 3, 4);
  sVpadNpcCreateDescriptors[6] = integer("SHADOW RADIUS", 30, 300);
  sVpadNpcCreateDescriptors[7] = plain("CREATE!!");
}
void qz_ginit_3() {
  // The short form, used here for a virtual NPC: only the resource number is asked for, and entry
  // 1 is the create line.
  sVpadPosCreateDescriptors[0] = integer("RESID", 0, 1023);
  sVpadPosCreateDescriptors[1] = plain("CREATE!!");
}
void qz_gireg_1() { qz_guest_on_init(qz_ginit_1); }
void qz_gireg_2() { qz_guest_on_init(qz_ginit_2); }
void qz_gireg_3() { qz_guest_on_init(qz_ginit_3); }
// The constructor of the one static object hands the three table fills to qz_guest_on_init, since
// filling an entry converts its name with qz_h2g.
struct Registration {
  Registration() {
    qz_gireg_1();
    qz_gireg_2();
    qz_gireg_3();
  }
} const registration;

// ---- Records ----

GuestAddress& npc_head() { return *qz_guest_ptr<GuestAddress>(kFldEditNpcHead); }
GuestAddress& pos_head() { return *qz_guest_ptr<GuestAddress>(kFldEditPosHead); }

template <class Node>
Node* alloc_node(GuestAddress& head) {
  // Zeroed memory matters here: previous stays 0, which marks the new record as the head, and
  // fields that a caller leaves unset are saved as zero.
  auto* n = static_cast<Node*>(sg_calloc(1, sizeof(Node), kDevAllocHint));
  if (!n) return nullptr;
  n->next = head;
  // The new record goes in front. With A as the head, adding B gives head = B, B.next = A and
  // A.previous = B. An empty list has no old head to link back.
  if (Node* old = at<Node>(head)) old->previous = g(n);
  head = g(n);
  return n;
}
template <class Node>
void unlink_node(GuestAddress& head, Node* n) {
  // A record without a predecessor is taken to be the head, so n must belong to the list whose
  // head is passed in. The record is freed at the end and must not be used after the call.
  if (Node* p = at<Node>(n->previous)) p->next = n->next;
  else head = n->next;
  if (Node* x = at<Node>(n->next)) x->previous = n->previous;
  sg_free(n);
}
template <class Node>
Node* find_node(GuestAddress head, uint16_t id) {
  // The id is compared in full, base included: NPC number 5 is found as 0x0C05, not as 5. The
  // search starts at the newest record.
  for (Node* n = at<Node>(head); n; n = at<Node>(n->next))
    if (n->resId == id) return n;
  return nullptr;
}

// A missing resource gives a null task, so callers can pass the result of a failed lookup straight
// in.
KwlnTask* res_task(SceneRes* r, uint32_t offset) { return r ? static_cast<KwlnTask*>(res_object(r, offset)) : nullptr; }

void refresh(SgMatrix* m) {
  MatrixTolerances tolerances{};
  qzsg_SgEngineGetMatrixTolerances(&tolerances);
  qzsg_SgMatrixOptimize(m, &tolerances);
  qzsg_SgMatrixUpdate(m);
}

// ---- The save's file ----

// Creates every folder of `dir` that is missing.
bool make_dirs(const std::string& dir) {
  // Runs one step past the last character so that the full path is handled too. For "a/b" it tries
  // "a" at i = 1 and "a/b" at i = 3. Starting at 1 means the empty part before a leading slash is
  // not tried.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    const std::string part = dir.substr(0, i);
    if (qz_os_is_dir_nofollow(part.c_str())) continue;
    // EEXIST is let through, so a name that is already there but was not reported as a folder by
    // the check above, such as a link, does not stop the walk.
    if (qz_os_mkdir(part.c_str()) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Linux form of the console's one-call file write: the image goes to a temporary file that is
// committed to disk and then moved over the old file, so a crash mid-save leaves the old file.
bool write_durably(const char* name, const void* data, size_t size) {
  std::string dir = fld_edit_save_dir();
  if (!make_dirs(dir)) return false;
  // The temporary file lies beside the target, so the final move stays within one folder.
  const std::string path = dir + "/" + name, temp = path + ".tmp";
  qz_os_remove_utf8(temp.c_str());  // left by an earlier save that did not finish
  if (qz_os_write_new_file(temp.c_str(), data, size, true) != 0) return false;
  // Mend: a move whose folder commit failed has put the new file in place: the save is done.
  if (qz_os_replace_file_durable(temp.c_str(), path.c_str()) < 0) {
    // The move did not happen, so the finished temporary file is removed and the previous save is
    // left as it was.
    qz_os_remove_utf8(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Only the first head's address is returned. The position head is the next guest word (0x7CE2BC),
// so callers index the result with 0 for NPCs and 1 for positions.
GuestAddress* Q_VPad_GetFieldEditorNodes() { return qz_guest_ptr<GuestAddress>(kFldEditNpcHead); }
FldEditNpcNode* Q_VPad_AllocFieldResourceNode() { return alloc_node<FldEditNpcNode>(npc_head()); }
FldEditPosNode* Q_VPad_AllocFieldTaskNode() { return alloc_node<FldEditPosNode>(pos_head()); }
FldEditNpcNode* Q_VPad_FindFieldResourceNode(uint16_t id) { return find_node<FldEditNpcNode>(npc_head(), id); }
FldEditPosNode* Q_VPad_FindFieldTaskNode(uint16_t id) { return find_node<FldEditPosNode>(pos_head(), id); }

// The scene resource is destroyed only when the flag is exactly 1, and before the unlink, because
// the id is read from the record that the unlink frees.
void Q_VPad_FreeFieldResourceNode(FldEditNpcNode* node, int32_t destroyResource) {
  if (!node) return;
  if (destroyResource == 1) fld_edit_calls().destroy_res(node->resId);
  unlink_node(npc_head(), node);
}
// The marker goes whatever the flag says, since it belongs to the record and not to the scene. It
// must go before unlink_node frees the word that holds it.
void Q_VPad_FreeFieldTaskNode(FldEditPosNode* node, int32_t destroyResource) {
  if (!node) return;
  if (destroyResource == 1) fld_edit_calls().destroy_res(node->resId);
  if (KwlnTask* marker = task_at(node->marker)) kwlnTaskDestroyWithHierarchy(marker);
  unlink_node(pos_head(), node);
}
// Takes the head afresh on each turn. Freeing a record moves the head to the next one, so the loop
// ends when the head is 0 and never follows a link of a freed record.
void func_001e2930(int32_t destroyResource) {
  while (FldEditNpcNode* n = at<FldEditNpcNode>(npc_head())) Q_VPad_FreeFieldResourceNode(n, destroyResource);
}
void func_001e2b10(int32_t destroyResource) {
  while (FldEditPosNode* n = at<FldEditPosNode>(pos_head())) Q_VPad_FreeFieldTaskNode(n, destroyResource);
}

// Adds to the lists without clearing them, so they must be empty on entry or resources would be
// listed twice. Each record is put in front, which leaves the records in the reverse order of the
// scene's list. Failing to get a record ends the build and keeps those already made.
void Q_VPad_BuildFieldEditorNodes() {
  for (SceneRes* r = MT_Scene_GetResListHead(kResModelNpc); r; r = at<SceneRes>(r->next)) {
    FldEditNpcNode* n = Q_VPad_AllocFieldResourceNode();
    if (!n) return;
    void* model = res_object(r, scene_res::kModelCharNpc);
    KwlnTask* shadow = res_task(r, scene_res::kNpcShadowTask);
    n->model = g(model);
    // An NPC without a model keeps type 0, id 0 and an all-zero matrix from the allocation.
    if (const auto* m = static_cast<const MdlModel*>(model)) {
      n->modelType = m->type;
      n->modelId = static_cast<uint16_t>(m->id);
      // A copy taken at build time. Later movement of the model reaches the record only when
      // commit copies the matrix again.
      n->matrix = *mdlGetMatrix(model);
    }
    n->resId = r->resID;
    n->byteA = res_byte(r, fbn_res::kKind);
    // Only bit 0 is replaced; the other flag bits are carried through.
    n->flags = static_cast<uint8_t>((n->flags & ~1u) | ((r->flags & kFbnResSeparateLight) ? 1u : 0u));
    n->radius = Q_FldFrame_CtlGetSphereCollisRadius(res_task(r, scene_res::kNpcCtlTask));
    n->wordB = res_word(r, fbn_res::kLink);
    n->isVirtual = res_byte(r, fbn_res::kVirtual);
    n->shadowType = static_cast<uint8_t>(Q_FldShadow_GetRenderTexMode(shadow));
    n->ringRadius = Q_FldShadow_GetRingRadius(shadow);
  }
  for (SceneRes* r = MT_Scene_GetResListHead(kResPoint); r; r = at<SceneRes>(r->next)) {
    FldEditPosNode* n = Q_VPad_AllocFieldTaskNode();
    if (!n) return;
    n->resId = r->resID;
    // The marker gets no parent task, so it does not go away with the editor task.
    // Q_VPad_FreeFieldTaskNode has to destroy it.
    KwlnTask* marker = Q_Draw_CreatePositionTask(nullptr);
    n->marker = g(marker);
    // Without a marker the record still holds the resource id, but its matrix stays zero.
    if (!marker) continue;
    SgMatrix* m = Q_Draw_GetPositionMatrix(marker);
    m->right = SgV3d{1, 0, 0};
    m->up = SgV3d{0, 1, 0};
    m->at = SgV3d{0, 0, 1};
    m->pos = SgV3d{0, 0, 0};
    m->flags = kIdentityFlags;
    const SgV3d axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Turns about x, then y, then z, starting from identity. Rotations do not commute, so another
    // order would give a different heading for the same three angles.
    for (int i = 0; i < 3; ++i) qzsg_SgMatrixRotate(m, &axes[i], r->rot[i], CombinePostConcat);
    // The position is written after the turns so that they cannot change it.
    m->pos = SgV3d{r->pos[0], r->pos[1], r->pos[2]};
    refresh(m);
    // The save reads the record and not the marker, so the finished matrix has to be copied over.
    n->matrix = *m;
  }
}

const char* fld_edit_save_dir() {
  // Linux adaptation: the developer folder of the saves; the working directory by default.
  const char* dir = qz_host_getenv("QZPC_FIELD_EDIT_DIR");
  // A variable that is set but empty counts as not set.
  return dir && dir[0] ? dir : ".";
}

// Builds the whole file in one buffer and writes it in one go. It returns 0 without touching the
// disk when there is no usable scene or the substituted-field word is 1.
int32_t func_001e2bd0(const char* name) {
  const SceneInfo* scene = MT_Scene_GetScene();
  if (qz_guest_read32(kFbnSubstitutedWord) == 1 || !scene || scene->major == -1) return 0;
  uint32_t n = 0, m = 0;
  // The lists are walked once to count and again to copy, so they must not change in between: the
  // buffer is sized from these counts.
  for (auto* p = at<FldEditNpcNode>(npc_head()); p; p = at<FldEditNpcNode>(p->next)) ++n;
  for (auto* p = at<FldEditPosNode>(pos_head()); p; p = at<FldEditPosNode>(p->next)) ++m;
  // With 2 NPCs and 3 positions the size is 24 + 2 * 112 + 3 * 96 = 536 bytes.
  const uint32_t size = kFldEditHeaderSize + kFldEditNpcSize * n + kFldEditPosSize * m;
  auto* image = static_cast<uint8_t*>(sg_malloc(size, kDevAllocHint));
  if (!image) return 0;  // Mend: an image that cannot be had is a failed save, not a crash.
  // Six words, 24 bytes, which must match kFldEditHeaderSize: magic and version, then a count and
  // a record size for each of the two kinds.
  const uint32_t header[6] = {kFbnMagic, kFbnVersion, n, kFldEditNpcSize, m, kFldEditPosSize};
  std::memcpy(image, header, sizeof header);
  uint8_t* out = image + kFldEditHeaderSize;
  // Whole records are copied, link words and model address included, so the struct layout is the
  // file layout. Moving or resizing a field changes the format. NPCs must come before positions,
  // as in the header.
  for (auto* p = at<FldEditNpcNode>(npc_head()); p; p = at<FldEditNpcNode>(p->next), out += kFldEditNpcSize)
    std::memcpy(out, p, kFldEditNpcSize);
  for (auto* p = at<FldEditPosNode>(pos_head()); p; p = at<FldEditPosNode>(p->next), out += kFldEditPosSize)
    std::memcpy(out, p, kFldEditPosSize);
  // Mend: the result follows the write ("failed.." when it did not happen), not always 1.
  const bool written = write_durably(name, image, size);
  sg_free(image);
  return written ? 1 : 0;
}

// ---- Shared by the editors ----
namespace {

// A confirmation box at (300, 220) with the two answers.
KwlnTask* confirm_box(KwlnTask* parent, const char* no, const char* yes) {
  return fld_edit_two_entry_box(parent, 300, 220, no, yes);
}
// A game-data answer string (4 bytes a string).
std::string answer(GuestAddress text) {
  const auto* s = static_cast<const char*>(qz_g2h(text));
  // The two answers lie 4 bytes apart, so the length is capped at 4: a string that fills its slot
  // without a terminator does not run on into the next one.
  return std::string(s, strnlen(s, 4));
}

int32_t value(KwlnTask* box, int32_t id) { return fld_edit_value(box, id); }

}  // namespace

// The entries get ids 0 and 1 in the order they are added, so callers that pass no and yes test
// the selected id for 1. Returns null when the box cannot be made.
KwlnTask* fld_edit_two_entry_box(KwlnTask* parent, int32_t x, int32_t y, const char* first, const char* second) {
  KwlnTask* box = Q_SceneDraw_CreateHrlListBoxTask(parent, x, y, kStyle);
  if (!box) return nullptr;
  sdkLboxAddEntry(box, first);
  sdkLboxAddEntry(box, second);
  sdkLboxSetRequest(box, 1);
  return box;
}
// A result of 0 means either no such entry or a stored zero. Callers that keep record addresses in
// the entries can treat both as no record.
int32_t fld_edit_value(KwlnTask* box, int32_t id) {
  const int32_t* v = sdkLboxGetValuePtr(box, id);
  return v ? *v : 0;
}
// The list is filled but not given the pad; the caller sets the request once it knows the count is
// not 0.
int32_t fld_edit_list_box(KwlnTask* parent, GuestAddress head, GuestAddress& box,
                          void (*name)(GuestAddress, char*, size_t), GuestAddress (*next)(GuestAddress)) {
  KwlnTask* b = Q_SceneDraw_CreateHrlListBoxTask(parent, 32, 32, kStyle);
  box = g(b);
  if (!b) return -1;
  int32_t count = 0;
  for (GuestAddress n = head; n; n = next(n), ++count) {
    char text[256];
    name(n, text, sizeof text);
    const int32_t id = sdkLboxAddEntry(b, text);
    // Storing the record's address lets the caller go from the selected entry to its record
    // without a search. It holds only while the record exists, so the box must be rebuilt after a
    // deletion.
    if (int32_t* v = sdkLboxGetValuePtr(b, id)) *v = static_cast<int32_t>(n);
  }
  return count;
}

// ---- The field editor task ----
namespace {

enum : int32_t { kMenuCamera = 0, kMenuCreateNpc = 2, kMenuListNpc = 3, kMenuCreatePos = 4, kMenuListPos = 5,
                 kMenuAllClear = 7, kMenuSave = 8, kMenuExit = 10 };

// The caller picks x so that captions end at the same column, 12 units a character: "NPC" starts
// at 598, "NPC LIST" at 538 and "FREE CAMERA MODE" at 442, and each ends at 634.
void status_box(KwlnTask* task, FldEditorWork* w, const char* name, int32_t x) {
  KwlnTask* box = Q_SceneDraw_CreateHrlListBoxTask(task, x, 56, kStyle);
  w->statusBox = g(box);
  if (!box) return;
  func_001a3be0(box, 1);
  sdkLboxAddEntry(box, name);
  sdkLboxSetRequest(box, 1);
}

// Opens the confirmation and takes the pad away from the menu, so that one press does not drive
// both boxes. The state passed in names the question: 4 clear all, 5 exit, 7 save.
void ask(KwlnTask* task, FldEditorWork* w, uint32_t state) {
  w->dialogBox = g(confirm_box(task, answer(kFldEditNoText).c_str(), answer(kFldEditYesText).c_str()));
  sdkLboxSetRequest(task_at(w->menuBox), 0);
  w->state = state;
}

// Destroys the dialog, so the selected answer must be read before this is called.
void back_to_menu(FldEditorWork* w) {
  sdkLboxSetRequest(task_at(w->menuBox), 1);
  end_task(w->dialogBox);
  w->state = 2;
}

// Scene 12, 3 with number 7 gives "f012_003_007.FBN".
void save_name(char* out, size_t size, int32_t number) {
  const SceneInfo* s = MT_Scene_GetScene();
  std::snprintf(out, size, "f%03d_%03d_%03d.FBN", s ? s->major : -1, s ? s->minor : -1, number);
}

// Entries that start a sub task leave the switch and share the code at the end, which shows the
// caption and moves to state 3. The other entries set their own state and return.
void menu_choice(KwlnTask* task, FldEditorWork* w, int32_t id) {
  KwlnTask* sub = nullptr;
  const char* status = nullptr;
  int32_t x = 0;
  switch (id) {
    case kMenuCamera:
      sub = fld_edit_calls().free_camera(task, kwlnGetMainCamera());
      status = "FREE CAMERA MODE", x = 442;
      break;
    case kMenuCreateNpc: sub = Q_VPad_CreateCreateNpcTask(task), status = "NPC", x = 598; break;
    case kMenuListNpc: sub = Q_VPad_CreateCreateNpcListTask(task), status = "NPC LIST", x = 538; break;
    case kMenuCreatePos: sub = Q_FldPosEdit_CreateCreatePosTask(task), status = "POS", x = 598; break;
    case kMenuListPos: sub = Q_FldPosEdit_CreateCreateNpcListTask(task), status = "POS LIST", x = 538; break;
    case kMenuAllClear: ask(task, w, 4); return;
    case kMenuExit: ask(task, w, 5); return;
    case kMenuSave: {
      KwlnTask* box = Q_SceneDraw_CreateHrlListBoxTask(task, 64, 64, kStyle);
      w->dialogBox = g(box);
      if (box) {
        char name[256];
        std::snprintf(name, sizeof name, "SAVEFILE = ");
        // 11 is the length of "SAVEFILE = ", so the file name starts over the terminator of that
        // prefix.
        save_name(name + 11, sizeof name - 11, w->saveNumber);
        sdkLboxAddEntry(box, name);
        sdkLboxSetRequest(box, 1);
      }
      sdkLboxSetRequest(task_at(w->menuBox), 0);
      w->state = 6;
      return;
    }
    default: return;  // the empty lines
  }
  w->subTask = g(sub);
  status_box(task, w, status, x);
  sdkLboxSetRequest(task_at(w->menuBox), 0);
  w->state = 3;
}

void save_number_step(FldEditorWork* w, uint16_t repeat) {
  int32_t& n = w->saveNumber;
  // Steps of 1 wrap round: 255 goes to 0 and 0 to 255. Steps of 10 stop at the same two ends
  // instead of carrying the rest, so 250 + 10 gives 0 and 5 - 10 gives 255. The first matching
  // pair of buttons wins.
  if (repeat & (kPadUp | kPadLeft)) n = n + 1 >= 256 ? 0 : n + 1;
  else if (repeat & (kPadRight | kPadDown)) n = n - 1 < 0 ? 255 : n - 1;
  else if (repeat & (kPadR2 | kPadR1)) n = n + 10 >= 256 ? 0 : n + 10;
  else if (repeat & (kPadL2 | kPadL1)) n = n - 10 < 0 ? 255 : n - 10;
  else return;
  // The caption is rewritten inside the entry's own name buffer, which is taken to hold 256 bytes.
  if (char* name = sdkLboxGetEntryName(task_at(w->dialogBox), 0)) {
    std::snprintf(name, 256, "SAVEFILE = ");
    save_name(name + 11, 256 - 11, n);
  }
}

}  // namespace

KwlnTask* Q_VPad_CreateFieldEditorTask(KwlnTask* parent) {
  const SceneInfo* scene = MT_Scene_GetScene();
  // The editor needs a loaded field: no scene, no manager or a major number of -1 means no task.
  if (!scene || !scene->manager || scene->major == -1) return nullptr;
  auto* w = static_cast<FldEditorWork*>(sg_calloc(1, sizeof(FldEditorWork), kDevAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kFldEditorPriority, "field editor",
                                                  Q_VPad_UpdateFieldEditorTask, Q_VPad_DestroyFieldEditorTask, w);
  if (!task) {
    // The destroy callback belongs to a task that was never made, so the work block is freed by
    // hand.
    sg_free(w);
    return nullptr;
  }
  // The records are built only once the task exists, because its destroy callback is what frees
  // them.
  Q_VPad_BuildFieldEditorNodes();
  return task;
}

// States: 0 make the menu, 1 wait one update, 2 menu, 3 sub task running, 4 confirm clear, 5
// confirm exit, 6 choose the save number, 7 confirm the save. Returning 0 keeps the task running.
GuestAddress Q_VPad_UpdateFieldEditorTask(KwlnTask* task) {
  auto* w = work<FldEditorWork>(task);
  const uint16_t pressed = pad0()->pressed;
  const bool cross = pressed & kPadCross, circle = pressed & kPadCircle;
  KwlnTask* dialog = task_at(w->dialogBox);
  switch (w->state) {
    case 0: {
      KwlnTask* menu = Q_SceneDraw_CreateHrlListBoxTask(task, 32, 32, kStyle);
      if (!menu) return 0;  // tried again next update
      w->menuBox = g(menu);
      sdkLboxAddDescriptors(menu, sVpadMainMenuDescriptors, 11);
      sdkLboxSetRequest(menu, 1);
      const SceneInfo* s = MT_Scene_GetScene();
      w->saveNumber = s ? s->npcSet : 0;
      w->state = 1;
      return 0;
    }
    // The pad is not read for the menu in states 0 and 1, so a press from the frame that made the
    // menu does not choose an entry.
    case 1: w->state = 2; return 0;
    case 2:
      if (cross) menu_choice(task, w, sdkLboxGetSelectedId(task_at(w->menuBox)));
      else if (circle) ask(task, w, 5);
      return 0;
    case 3:
      // The sub task ends by itself, so its stored address may be stale. It is only tested for
      // existence, then dropped before the menu gets the pad back.
      if (kwlnTaskExists(task_at(w->subTask))) return 0;
      w->subTask = 0;
      sdkLboxSetRequest(task_at(w->menuBox), 1);
      end_task(w->statusBox);
      w->state = 2;
      return 0;
    case 4:
      if (cross && sdkLboxGetSelectedId(dialog) == 1) {
        // The argument 1 removes the NPCs and points from the scene as well as their records,
        // unlike the 0 used when the editor closes.
        func_001e2930(1);
        func_001e2b10(1);
        npc_head() = 0;
        pos_head() = 0;
      }
      if (cross || circle) back_to_menu(w);
      return 0;
    case 5:
      // No case handles 8, so the next update reaches the default and ends the task.
      if (cross && sdkLboxGetSelectedId(dialog) == 1) w->state = 8;
      else if (cross || circle) back_to_menu(w);
      return 0;
    case 6:
      save_number_step(w, pad0()->repeat);
      if (cross) {
        // The number box must go before ask, which overwrites dialogBox with the confirmation box.
        end_task(w->dialogBox);
        ask(task, w, 7);
      } else if (circle) {
        back_to_menu(w);
      }
      return 0;
    case 7:
      if (cross && sdkLboxGetSelectedId(dialog) == 1) {
        char name[64];
        save_name(name, sizeof name, w->saveNumber);
        Q_SceneDraw_ShowDebugText(g(task), 0, 400, func_001e2bd0(name) ? "saved.." : "failed..");
      }
      if (cross || circle) back_to_menu(w);
      return 0;
    default: return kKwlnTaskEnd;
  }
}
QZ_HOSTFN(Q_VPad_UpdateFieldEditorTask, "ip");

void Q_VPad_DestroyFieldEditorTask(KwlnTask* task) {
  // The argument 0 frees the records and markers but leaves the scene resources, so edited NPCs
  // and points stay in the field after the editor closes.
  func_001e2930(0);
  func_001e2b10(0);
  npc_head() = 0;
  pos_head() = 0;
  sg_free(kwlnTaskGetWorkData(task));
}
QZ_HOSTFN(Q_VPad_DestroyFieldEditorTask, "vp");

// ---- The NPC editor ----
namespace {

// Both NPC tasks share this work layout. The zeroed block starts them in state 0; it is freed here
// only when the task could not be made.
KwlnTask* npc_task(KwlnTask* parent, const char* name, KwlnTaskUpdateFn update, KwlnTaskDestroyFn destroy) {
  auto* w = static_cast<FldNpcEditWork*>(sg_calloc(1, sizeof(FldNpcEditWork), kDevAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kFldNpcEditPriority, name, update, destroy, w);
  if (!task) sg_free(w);
  return task;
}

// Entry ids equal the table indices, and the callers read values by those ids. The box takes the
// pad at once.
KwlnTask* value_box(KwlnTask* task, const HrlLboxDescriptor* table, int32_t count) {
  KwlnTask* box = Q_SceneDraw_CreateHrlListBoxTask(task, 32, 32, kStyle);
  if (!box) return nullptr;
  sdkLboxAddDescriptors(box, table, count);
  sdkLboxSetRequest(box, 1);
  return box;
}

KwlnTask* ctl_of(uint16_t resId) { return res_task(MT_Scene_GetRes(resId), scene_res::kNpcCtlTask); }

// Writes the work values to the record, then to the scene resource if it still exists, and last
// places the NPC from the record's matrix. A null record makes the whole call do nothing, the
// scene resource included.
void commit(FldEditNpcNode* n, const FldNpcEditWork* w, bool isNew) {
  if (!n) return;
  SceneRes* r = MT_Scene_GetRes(w->resId);
  n->model = w->model;
  n->resId = w->resId;
  n->modelType = static_cast<uint16_t>(w->modelType);
  n->modelId = static_cast<uint16_t>(w->modelId);
  n->radius = w->radius;
  n->flags = w->flags;
  n->byteA = w->byteA;
  n->wordB = w->wordB;
  if (r) {
    if (w->flags & 1) r->flags |= kFbnResSeparateLight;
    else r->flags &= ~kFbnResSeparateLight;
    *reinterpret_cast<uint16_t*>(&res_byte(r, fbn_res::kKind)) = w->byteA;
    res_word(r, fbn_res::kLink) = w->wordB;
  }
  // The list editor does not load isVirtual into its work block, so copying it for an existing
  // record would wipe the stored value.
  if (isNew) n->isVirtual = w->isVirtual;
  // The matrix is taken from the model at this moment, which brings in any move made by steering.
  // Without a model the record keeps its old matrix.
  if (void* model = at<void>(w->model)) n->matrix = *mdlGetMatrix(model);
  n->shadowType = w->shadowType;
  n->ringRadius = w->ringRadius;
  if (r) Q_FldShadow_SetRingRadius(res_task(r, scene_res::kNpcShadowTask), w->ringRadius);
  // The angles are worked out from the record's matrix in pitch, yaw, roll order, so the
  // resource's placement agrees with what will be saved.
  const float angles[3] = {QDraw_MatrixPitchDeg(&n->matrix), QDraw_MatrixYawDeg(&n->matrix),
                           QDraw_MatrixRollDeg(&n->matrix)};
  fld_edit_calls().place(n->resId, &n->matrix.pos.x, angles);
}

// The create test shared by both forms: refused while a record holds the resource id.
bool npc_exists(KwlnTask* task, uint16_t resid) {
  // The form gives a bare number while records hold full ids, so the low ten bits are kept and the
  // base added: 5 becomes 0x0C05, and 0x0C05 stays 0x0C05.
  if (!Q_VPad_FindFieldResourceNode(static_cast<uint16_t>((resid & kFldEditIndexMask) + kFldEditResNpcBase)))
    return false;
  Q_SceneDraw_ShowDebugText(g(task), 0, 180, kExistsMessage);
  return true;
}

// Gives up on a model that has not loaded: the wait ends with nothing created.
void abandon_model(FldNpcEditWork* w, const char* why) {
  std::fprintf(stderr, "qzpc: field editor: the NPC model %d/%d %s; nothing was created\n", w->modelType,
               w->modelId, why);
  if (void* model = at<void>(w->model)) fld_edit_calls().model_destroy(model);
  w->model = 0;
  end_task(w->box);
  // State 0 opens the static or virtual choice again, so the user can try another model without
  // leaving the editor.
  w->state = 0;
}

void place_npc(FldNpcEditWork* w) {
  const uint32_t id = fld_edit_calls().create_npc(w->resId, w->shadowType, at<void>(w->model));
  SceneRes* r = id ? MT_Scene_GetRes(id) : nullptr;
  if (!r) {  // Mend: an NPC resource that could not be made ends the wait with one line.
    abandon_model(w, "gave no scene resource");
    return;
  }
  // Until here resId holds the number from the form; from now on it is the full id that the scene
  // returned. commit and the cancel path in state 5 rely on the full form.
  w->resId = static_cast<uint16_t>(id);
  SceneDraw_SetResVisibleChecked(id, 1);
  KwlnTask* ctl = res_task(r, scene_res::kNpcCtlTask);
  w->controller = g(ctl);
  Q_FldFrame_CtlSetSphereCollisRadius(ctl, w->radius);
  Q_FldFrame_CtlSetFlags(ctl, CTL_SHOW_SPHERE);
  end_task(w->box);
  auto* camera = static_cast<SgCamera*>(kwlnGetMainCamera());
  if (camera && camera->frame) {
    const SgMatrix* m = qzsg_SgFrameGetLTM(qz_g2h(camera->frame));
    SgV3d at{};
    // Normalizing first makes the distance exactly 1000 units along the camera's view: a camera at
    // z = 200 looking along (0, 0, 1) puts the NPC at z = 1200. Without a camera the controller is
    // not moved.
    qzsg_SgV3dNormalize(&at, &m->at);
    const float p[3] = {qzpc_ee_add(m->pos.x, at.x * 1000.0f), qzpc_ee_add(m->pos.y, at.y * 1000.0f),
                        qzpc_ee_add(m->pos.z, at.z * 1000.0f)};
    Q_FldFrame_CtlSetPosition(ctl, p);
  }
  w->state = 5;
}

}  // namespace

KwlnTask* Q_VPad_CreateCreateNpcTask(KwlnTask* parent) {
  return npc_task(parent, "create Npc", Q_VPad_UpdateCreateNpcTask, Q_VPad_DestroyCreateNpcTask);
}
KwlnTask* Q_VPad_CreateCreateNpcListTask(KwlnTask* parent) {
  return npc_task(parent, "create Npc list", Q_VPad_UpdateCreateNpcListTask, Q_VPad_DestroyCreateNpcListTask);
}
// Only the work block is freed. Finished NPCs belong to the record list and outlive this task.
void Q_VPad_DestroyCreateNpcTask(KwlnTask* task) { sg_free(kwlnTaskGetWorkData(task)); }
QZ_HOSTFN(Q_VPad_DestroyCreateNpcTask, "vp");
void Q_VPad_DestroyCreateNpcListTask(KwlnTask* task) { sg_free(kwlnTaskGetWorkData(task)); }
QZ_HOSTFN(Q_VPad_DestroyCreateNpcListTask, "vp");

// States: 0 and 1 choose static or virtual, 2 and 3 are the two forms, 4 waits for the model, 5
// steers the new NPC, 6 ends. Finishing or cancelling an NPC goes back to 0 with the same work
// block.
GuestAddress Q_VPad_UpdateCreateNpcTask(KwlnTask* task) {
  auto* w = work<FldNpcEditWork>(task);
  const uint16_t pressed = pad0()->pressed;
  const bool cross = pressed & kPadCross, circle = pressed & kPadCircle;
  KwlnTask* box = task_at(w->box);
  switch (w->state) {
    case 0: {
      KwlnTask* b = Q_SceneDraw_CreateHrlListBoxTask(task, 290, 220, kStyle);
      if (!b) return 0;
      w->box = g(b);
      sdkLboxAddEntry(b, "STATIC");
      sdkLboxAddEntry(b, "VIRTUAL");
      sdkLboxSetRequest(b, 1);
      w->state = 1;
      return 0;
    }
    case 1:
      if (cross) {
        const int32_t id = sdkLboxGetSelectedId(box);
        if (id != 0 && id != 1) return 0;
        // The old box is destroyed before its word is reused for the form.
        end_task(w->box);
        w->box = id == 0 ? g(value_box(task, sVpadNpcCreateDescriptors, 8)) : g(value_box(task, sVpadPosCreateDescriptors, 2));
        w->state = id == 0 ? 2 : 3;
      } else if (circle) {
        w->state = 6;
      }
      return 0;
    case 2:
    case 3:
      // The create line is entry 7 of the static form and entry 1 of the virtual one. Cross on
      // another line does nothing here.
      if (cross && sdkLboxGetSelectedId(box) == (w->state == 2 ? 7 : 1)) {
        const auto resid = static_cast<uint16_t>(value(box, 0));
        if (w->state == 2) {
          w->modelType = static_cast<int16_t>(value(box, 1));
          // The form allows up to 65535 but the field is signed 16 bits: 65535 is held as -1, and
          // commit turns it back into 65535 for the record.
          w->modelId = static_cast<int16_t>(value(box, 2));
          w->radius = static_cast<float>(value(box, 4));
          w->ringRadius = static_cast<float>(value(box, 6));
          w->shadowType = static_cast<uint8_t>(value(box, 5));
          w->flags = static_cast<uint8_t>((w->flags & ~1u) | (value(box, 3) == 1 ? 1u : 0u));
          w->isVirtual = 0;
        } else {
          // Flags, byte A and word B stay those of the task's previous NPC (the work is not cleared).
          w->modelType = 4;
          w->modelId = -1;
          w->radius = 30.0f;
          w->shadowType = 3;
          w->isVirtual = 1;
          w->ringRadius = 60.0f;
        }
        w->resId = resid;
        // The state is not changed, so the form stays open and another number can be chosen.
        if (npc_exists(task, resid)) return 0;
        w->model = w->state == 2
                       ? fld_edit_calls().model_create(static_cast<uint16_t>(w->modelType), w->modelId, 0)
                       : fld_edit_calls().model_create_path(4, -1, "field/editor.RMD", 0);
        // The work block is reused for the next NPC, so the count of the previous wait must be
        // cleared.
        w->waitFrames = 0;
        w->state = 4;
      } else if (!cross && circle) {
        w->state = 6;
      }
      return 0;
    case 4:
      if (!w->model) {  // Mend: a model that could not be started is not waited for.
        abandon_model(w, "could not be made");
      } else if (fld_edit_calls().model_ready(w->model)) {
        place_npc(w);
      } else if (++w->waitFrames >= kFldEditModelWaitFrames) {
        // Mend: the load is waited for a bounded number of frames, not for ever.
        abandon_model(w, "did not load in time");
      }
      return 0;
    case 5: {
      KwlnTask* ctl = task_at(w->controller);
      // A result of 0 means steering used up this frame, so the buttons must not be read as accept
      // or cancel.
      if (!fld_edit_steer(nullptr, ctl)) return 0;
      if (circle) {
        // No record exists yet at this point, so cancelling only has to remove the scene resource.
        fld_edit_calls().destroy_res(w->resId);
        w->controller = 0;
        w->state = 0;
      } else if (cross) {
        // The record is made only on acceptance; until then the NPC is in neither the list nor a
        // save.
        commit(Q_VPad_AllocFieldResourceNode(), w, true);
        Q_FldFrame_CtlClearFlags(ctl, CTL_SHOW_SPHERE);
        if (void* model = at<void>(w->model)) qzsg_SgMatrixUpdate(mdlGetMatrix(model));
        w->state = 0;
      }
      return 0;
    }
    default: return kKwlnTaskEnd;
  }
}
QZ_HOSTFN(Q_VPad_UpdateCreateNpcTask, "ip");

// States: 0 build the list, 1 pick, 2 wait one update, 3 edit the values, 4 move, 5 confirm
// deletion, 6 end. Leaving the values or deleting goes back to 0, which rebuilds the list from the
// current records.
GuestAddress Q_VPad_UpdateCreateNpcListTask(KwlnTask* task) {
  auto* w = work<FldNpcEditWork>(task);
  const uint16_t pressed = pad0()->pressed;
  const bool cross = pressed & kPadCross, circle = pressed & kPadCircle;
  KwlnTask* box = task_at(w->box);
  switch (w->state) {
    case 0: {
      w->count = 0;
      const int32_t count = fld_edit_list_box(
          task, npc_head(), w->box,
          [](GuestAddress a, char* text, size_t size) {
            const auto* n = at<FldEditNpcNode>(a);
            // The base is masked off for display, so id 0x0C05 is shown as 0005.
            std::snprintf(text, size, "ResID=%04d Major=%d Minor=%03d", n->resId & kFldEditIndexMask, n->modelType,
                          n->modelId);
          },
          [](GuestAddress a) { return at<FldEditNpcNode>(a)->next; });
      if (count < 0) return 0;
      w->count = count;
      KwlnTask* b = task_at(w->box);
      // With no NPCs, or none left after a deletion, there is nothing to pick and the task ends.
      if (w->count == 0) {
        end_task(w->box);
        w->state = 6;
        return 0;
      }
      sdkLboxSetRequest(b, 1);
      w->state = 1;
      return 0;
    }
    case 1: {
      const int32_t selected = sdkLboxGetSelectedId(box);
      // The sphere is cleared on all listed NPCs and then set on the selected one in each update,
      // so it follows the cursor without remembering the last selection.
      for (int32_t i = 0; i < w->count; ++i)
        if (auto* n = at<FldEditNpcNode>(static_cast<GuestAddress>(value(box, i))))
          Q_FldFrame_CtlClearFlags(ctl_of(n->resId), CTL_SHOW_SPHERE);
      auto* picked = at<FldEditNpcNode>(static_cast<GuestAddress>(value(box, selected)));
      if (picked) Q_FldFrame_CtlSetFlags(ctl_of(picked->resId), CTL_SHOW_SPHERE);
      if (cross && picked) {
        end_task(w->box);
        w->model = picked->model;
        w->resId = picked->resId;
        w->modelType = static_cast<int16_t>(picked->modelType);
        w->modelId = static_cast<int16_t>(picked->modelId);
        w->radius = picked->radius;
        w->flags = picked->flags;
        w->byteA = picked->byteA;
        w->wordB = picked->wordB;
        w->shadowType = picked->shadowType;
        w->ringRadius = picked->ringRadius;
        SceneRes* r = MT_Scene_GetRes(w->resId);
        KwlnTask* ctl = res_task(r, scene_res::kNpcCtlTask);
        w->controller = g(ctl);
        Q_FldFrame_CtlSetFlags(ctl, CTL_SHOW_SPHERE);
        if (r) {
          if (w->flags & 1) r->flags |= kFbnResSeparateLight;
          else r->flags &= ~kFbnResSeparateLight;
        }
        KwlnTask* b = value_box(task, sVpadNpcCreateDescriptors, 8);
        w->box = g(b);
        if (b) {
          // The create form is reused without the number, model and create lines. Entries are
          // addressed by id and not by place, so 3 to 6 keep their meaning after the removals.
          sdkLboxRemoveEntry(b, 1);
          sdkLboxRemoveEntry(b, 2);
          sdkLboxRemoveEntry(b, 0);
          sdkLboxRemoveEntry(b, 7);
          // The table's start values, such as 60 for the radius, are replaced with the record's
          // own. State 3 reads all four back on each update and would otherwise overwrite them
          // with the defaults.
          if (int32_t* v = sdkLboxGetValuePtr(b, 4)) *v = qzpc_ee_ftoi(w->radius);
          if (int32_t* v = sdkLboxGetValuePtr(b, 6)) *v = qzpc_ee_ftoi(w->ringRadius);
          if (int32_t* v = sdkLboxGetValuePtr(b, 5)) *v = w->shadowType;
          if (int32_t* v = sdkLboxGetValuePtr(b, 3)) *v = w->flags & 1;
          // These two lines take ids 8 and 9, after the table's 0 to 7; state 3 tests for those
          // numbers.
          sdkLboxAddEntry(b, "MOVE NPC");
          sdkLboxAddEntry(b, "DELETE NPC");
        }
        w->state = 2;
      } else if (circle) {
        end_task(w->box);
        w->state = 6;
      }
      return 0;
    }
    case 2: w->state = 3; return 0;
    case 3: {
      KwlnTask* ctl = task_at(w->controller);
      // The values are read back in each update. The collision radius shows on the sphere at once,
      // while the shadow and light values wait in the work block until commit.
      w->radius = static_cast<float>(value(box, 4));
      Q_FldFrame_CtlSetSphereCollisRadius(ctl, w->radius);
      w->shadowType = static_cast<uint8_t>(value(box, 5));
      w->ringRadius = static_cast<float>(value(box, 6));
      w->flags = static_cast<uint8_t>((w->flags & ~1u) | (value(box, 3) == 1 ? 1u : 0u));
      if (cross) {
        const int32_t id = sdkLboxGetSelectedId(box);
        if (id == 9) {
          w->confirm = g(confirm_box(task, "NO", "YES"));
          // The value box gives up the pad but stays open, so refusing the deletion returns to it
          // with its values intact.
          sdkLboxSetRequest(box, 0);
          w->state = 5;
        } else if (id == 8) {
          sdkLboxSetRequest(box, 0);
          w->state = 4;
        }
      }
      // Mend: circle on the frame whose cross opened a box or started a move waits for the next frame,
      // so that no confirmation box is left open with the value box gone.
      if (circle && w->state == 3) {
        // Leaving with circle is what stores the edits; there is no way out of this state that
        // drops them. The record is looked up again by its full id.
        commit(Q_VPad_FindFieldResourceNode(w->resId), w, false);
        end_task(w->box);
        Q_FldFrame_CtlClearFlags(ctl, CTL_SHOW_SPHERE);
        w->state = 0;
      }
      return 0;
    }
    case 4:
      // Cross and circle both end the move and give the pad back to the value box. The new place
      // reaches the record at the next commit.
      if (fld_edit_steer(nullptr, task_at(w->controller)) && (cross || circle)) {
        sdkLboxSetRequest(box, 1);
        w->state = 3;
      }
      return 0;
    case 5:
      if (cross) {
        if (sdkLboxGetSelectedId(task_at(w->confirm)) == 1) {
          // The argument 1 removes the NPC from the scene along with its record. The controller
          // word is then cleared, as it pointed into that NPC.
          Q_VPad_FreeFieldResourceNode(Q_VPad_FindFieldResourceNode(w->resId), 1);
          end_task(w->box);
          w->controller = 0;
          w->state = 0;
        } else {
          sdkLboxSetRequest(box, 1);
          w->state = 3;
        }
        // Closed after either answer, and only once its selection has been read.
        end_task(w->confirm);
      }
      return 0;
    default: return kKwlnTaskEnd;
  }
}
QZ_HOSTFN(Q_VPad_UpdateCreateNpcListTask, "ip");
