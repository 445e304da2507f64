// FBN placement files and the NPC models they place.
#include "Harlow/Field/q_fldFBN.h"

#include <cstdio>
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_manager.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_devtools.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_sector_marker.h"
#include "Harlow/Field/q_shadow.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/h_cdvd.h"
#include "Scene/mt_scene.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

// Passed as the last argument of both sg_calloc calls in FbnCreateModels.
constexpr uint32_t kAllocHint = 0x40000;
constexpr const char* kOldVersionText = "CAUTION!! READ OLD VER FBN DATA";

// The table is filled by position, so its order must follow the members of FldFbnCalls.
// fld_fbn_calls hands it out by reference, and a replaced entry takes effect from the next call
// made through it.
FldFbnCalls sCalls = {mdlCreateAndResolvePath,
                      mdlStreamRead,
                      Q_Data_ChkFldBaseMdlStream,
                      mdlClone,
                      mdlUpdate,
                      mdlAnimSet,
                      MT_Scene_CreateResType08,
                      MT_Scene_CreateResModelNpc,
                      MT_Scene_GetRes,
                      SceneDraw_SetResVisibleChecked,
                      MT_Scene_SetResPlacement,
                      Q_FldFrame_CtlSetSphereCollisRadius,
                      Q_FldShadow_SetRingRadius,
                      Q_Support_CreateFieldIconDrawTask,
                      Q_Support_SetFieldIconModel,
                      Q_Support_SetFieldIconVisible};

// The image the model-list step accepted: the placement reads records only of this image, and
// no more of them than it counted.
GuestAddress sImage = 0;
uint32_t sNpcRecords = 0;

// The list lives in the field state, not in this unit, so it lasts between the polls of the start
// and placement steps.
FbnModelList* list() { return reinterpret_cast<FbnModelList*>(fld_state()->npcModels); }
template <class T>
T& field(GuestAddress record, uint32_t offset) {
  // There is no range check: the caller makes sure the record is whole, and T must have the width
  // stored at that offset.
  return *qz_guest_ptr<T>(record + offset);
}

bool pac_loaded() {
  auto* pac = static_cast<HCdvdRequest*>(Q_Fldrc_GetFldPacCdvd());
  return pac && H_Cdvd_IsFileLoaded(pac);
}

void free_block(GuestAddress a) {
  if (a) sg_free(qz_g2h(a));
}

// Frees the two arrays but not the models whose addresses they hold. Resetting the list afterwards
// keeps the freed addresses from being used or freed again.
void free_arrays() {
  FbnModelList* l = list();
  free_block(l->models);
  free_block(l->entries);
  *l = FbnModelList{};
}

SgMatrix matrix_of(const float* m) {
  SgMatrix out;
  // Copies the raw floats of a record into a proper matrix object, so m must have sizeof(SgMatrix)
  // bytes behind it.
  std::memcpy(&out, m, sizeof out);
  return out;
}
// Slot 1 is the yaw; place_one relies on that order when it turns the copy of the base model.
void angles_of(const SgMatrix& m, float* out) {
  out[0] = QDraw_MatrixPitchDeg(&m);
  out[1] = QDraw_MatrixYawDeg(&m);
  out[2] = QDraw_MatrixRollDeg(&m);
}

// The first placeholder record whose resource id is (index & 0x3FF) | 0xC00, or -1.
int32_t find_placeholder(const FbnNpcRecord* records, uint32_t count, uint16_t index) {
  // Only the low ten bits of the index count: 0x0005 and 0x1405 both search for 0xC05.
  const uint16_t id = static_cast<uint16_t>((index & 0x3FF) | 0xC00);
  for (uint32_t j = 0; j < count; ++j) {
    const FbnNpcRecord& r = records[j];
    // The whole resId is compared, so a record with the same low ten bits but other high bits does
    // not match. Matched records are not marked as taken: two substitutions with one index get the
    // same record.
    if (r.modelMajor == kFbnPlaceholderMajor && r.modelMinor == kFbnPlaceholderMinor && r.resId == id)
      return static_cast<int32_t>(j);
  }
  return -1;
}

// Fills two parallel arrays: models[i] and entries[i] describe the same NPC, and n is both the
// next free slot and the final count.
struct Builder {
  GuestAddress* models;
  FbnNpcEntry* entries;
  uint32_t capacity;
  uint32_t n = 0;

  // Mend: substitutions could add more entries than the arrays (one per record) hold; the
  // arrays are never overrun, and a match past their end is dropped with one line.
  bool room(uint16_t index) {
    if (n < capacity) return true;
    std::fprintf(stderr, "jqpc: field: no room for the NPC substitution of resource %u; it is not placed\n",
                 unsigned(index & 0x3FF));
    return false;
  }
  // Does not check the capacity itself. The pass over the file's records adds at most one entry
  // per record, and substitute asks room first. A model address of 0 still takes a slot, so the
  // placement can report it.
  void add(GuestAddress model, int32_t kind, GuestAddress source, int32_t record, int32_t slot) {
    models[n] = model;
    entries[n] = FbnNpcEntry{};
    entries[n].sourceKind = kind;
    entries[n].source = source;
    entries[n].recordIndex = record;
    entries[n].linkSlot = slot;
    ++n;
  }
  // A talk-group entry or a social-link character standing in for a placeholder record.
  void substitute(const FbnNpcRecord* records, uint32_t count, uint16_t index, uint16_t major, uint16_t minor,
                  int32_t kind, GuestAddress source, int32_t slot) {
    if (count == 0) return;
    const int32_t j = find_placeholder(records, count, index);
    // room is asked last, so its message appears only for a match that has a model; a major and
    // minor of 0 together mean there is none.
    if (j < 0 || (major == 0 && minor == 0) || !room(index)) return;
    // Q_FldFBN_StartNpcModels clears this word, so after the start step it tells whether at least
    // one placeholder was replaced.
    qz_guest_write32(kFbnSubstitutedWord, 1);
    add(sCalls.model_create(major, static_cast<int16_t>(minor), 0), kind, source, j, slot);
  }
};

void create_points(GuestAddress image, const FbnHeader& h) {
  // The position records follow the last NPC record directly: with 3 NPCs they start 3 x 112 = 336
  // bytes after the header. acceptable has already shown that these sums stay within the file.
  const GuestAddress first = image + sizeof(FbnHeader) + kFbnNpcStride * h.npcCount;
  for (uint32_t i = 0; i < h.posCount; ++i) {
    const FbnPosRecord* p = qz_guest_ptr<FbnPosRecord>(first + kFbnPosStride * i);
    const uint32_t id = sCalls.create_point(p->resIndex & 0x3FF);
    const SgMatrix m = matrix_of(p->matrix);
    float rotation[3];
    angles_of(m, rotation);
    sCalls.place(id, &m.pos.x, rotation);
  }
}

// Mend: the counts were taken unchecked (36 x count could wrap and records could lie past the
// file), and the placement strides by the header's record size where the model list uses 112: a
// file whose record size is not 112 or whose records run past its end is refused.
bool acceptable(GuestAddress image, uint32_t size, FbnHeader* out) {
  // Checked before the copy below, which reads a full header.
  if (size < sizeof(FbnHeader)) {
    std::fprintf(stderr, "jqpc: field: the FBN file holds %u bytes, less than its header; no NPCs placed\n", size);
    return false;
  }
  std::memcpy(out, qz_g2h(image), sizeof *out);
  if (out->npcRecordSize != kFbnNpcStride) {
    std::fprintf(stderr, "jqpc: field: the FBN file's NPC record size is %u, not %u; no NPCs placed\n",
                 out->npcRecordSize, kFbnNpcStride);
    return false;
  }
  // Summed in 64 bits because the counts come from the file: 40,000,000 NPC records need
  // 4,480,000,000 bytes, which 32 bits would wrap to 185,032,704.
  const uint64_t need = sizeof(FbnHeader) + uint64_t(kFbnNpcStride) * out->npcCount +
                        uint64_t(kFbnPosStride) * out->posCount;
  if (need > size) {
    std::fprintf(stderr,
                 "jqpc: field: the FBN file's %u NPC and %u position records need %llu bytes, it holds %u; no NPCs "
                 "placed\n",
                 out->npcCount, out->posCount, static_cast<unsigned long long>(need), size);
    return false;
  }
  return true;
}

}  // namespace

FldFbnCalls& fld_fbn_calls() { return sCalls; }

// Returns the pack marker when the pack is loaded, 0 when there is no such file or request, and
// otherwise the address of a running request. The result goes to the start step and then to the
// placement, which destroys a real request.
GuestAddress Q_FldFBN_RequestFbn(int32_t major, int32_t minor, int32_t variant) {
  if (pac_loaded()) return kFldPacMarker;
  char path[64];
  // Major 12, minor 1 and variant 0 give field/data/f012_001_000.FBN.
  std::snprintf(path, sizeof path, "field/data/f%03d_%03d_%03d.FBN", major & 0xFFFF, minor, variant);
  if (!H_Cdvd_FileExists(path)) return 0;
  HCdvdRequest* r = H_Cdvd_Request(path, 0);
  return r ? qz_h2g(r) : 0;
}

// Polled until it returns 1; 0 means the read is still running. A return of 1 also covers a
// missing or failed file, which leaves nothing to place. Polling again after success would build
// the list and create the models anew.
int32_t Q_FldFBN_StartNpcModels(GuestAddress request, GuestAddress* imageOut, int32_t major, int32_t minor,
                                int32_t variant) {
  qz_guest_write32(kFbnSubstitutedWord, 0);
  if (!request) return 1;
  GuestAddress ignored = 0;
  if (!imageOut) imageOut = &ignored;
  *imageOut = 0;
  // The pack is already in memory, so there is nothing to wait for. Only this branch fills
  // imageOut; the placement needs that address as packImage, whereas a file read by itself is
  // reached through its request.
  if (request == kFldPacMarker) {
    char member[64];
    std::snprintf(member, sizeof member, "field/pack/f%03d_%03d_%03d.FBN", major & 0xFFFF, minor, variant);
    uint32_t size = 0;
    void* data = H_Cdvd_CacheFindFile(member, &size);
    if (!data) return 1;
    *imageOut = qz_h2g(data);
    FbnCreateModels(*imageOut, size);
    return 1;
  }
  HCdvdRequest* r = qz_guest_ptr<HCdvdRequest>(request);
  if (!cdvd::request_ended(r)) return 0;
  // Mend: a failed read ended nothing and the start polled for ever; it is done, with one line.
  if (r->state != kCdvdDone || !r->data) {
    std::fprintf(stderr, "jqpc: field: %s could not be read; no NPCs placed\n", r->name);
    return 1;
  }
  FbnCreateModels(r->data, r->size);
  return 1;
}

// Builds the list in three passes: the file's own NPCs, then talk-group entries, then social-link
// characters. The last two fill placeholder records that the first pass skips. A refused file or
// failed allocation leaves the list empty and creates no position points.
void FbnCreateModels(GuestAddress image, uint32_t size) {
  free_arrays();
  sImage = 0;
  sNpcRecords = 0;
  FbnHeader h;
  if (!image || !acceptable(image, size, &h)) return;
  FbnModelList* l = list();
  const uint32_t capacity = h.npcCount;
  // At least one element is requested, so a null result means lack of memory and not an empty
  // file.
  void* models = sg_calloc(capacity ? capacity : 1, 4, kAllocHint);
  void* entries = sg_calloc(capacity ? capacity : 1, sizeof(FbnNpcEntry), kAllocHint);
  if (!models || !entries) {
    sg_free(models);
    sg_free(entries);
    std::fprintf(stderr, "jqpc: field: no memory for the FBN file's %u NPCs; none placed\n", h.npcCount);
    return;
  }
  l->models = qz_h2g(models);
  l->entries = qz_h2g(entries);
  // Provisional: the count is lowered to the entries really added once all passes are done.
  l->count = h.npcCount;
  sImage = image;
  sNpcRecords = h.npcCount;
  const auto* records = qz_guest_ptr<FbnNpcRecord>(image + sizeof(FbnHeader));
  Builder b{static_cast<GuestAddress*>(models), static_cast<FbnNpcEntry*>(entries), capacity};
  for (uint32_t i = 0; i < h.npcCount; ++i) {
    const FbnNpcRecord& r = records[i];
    // Placeholders get no entry here. Of 5 records with 2 placeholders, 3 are added now and 2
    // slots stay free for substitutions.
    if (r.modelMajor == kFbnPlaceholderMajor && r.modelMinor == kFbnPlaceholderMinor) continue;
    b.add(sCalls.model_create(r.modelMajor, static_cast<int16_t>(r.modelMinor), 0), kFbnFromFile, 0,
          static_cast<int32_t>(i), 0);
  }
  FldDataCalls& data = fld_data_calls();
  if (const FldPackRecord* pack = Q_Data_FindCurrentPackRecord()) {
    int32_t group;
    // The group number is a 32-bit value at byte 12 of the pack record.
    std::memcpy(&group, reinterpret_cast<const uint8_t*>(pack) + 12, 4);
    if (uint8_t* first = Q_Data_GetNpcTalkGroup(group)) {
      // Mend: the walk had no end but the group's mark; it also stops at the end of the pack.
      const GuestAddress end = fld_state()->pack + qz_guest_read32(kFldPackImageSize);
      // The whole entry must fit before the end of the pack before its fields are read, so a
      // cut-off last entry is left alone.
      for (GuestAddress e = qz_h2g(first); e + kFldTalkGroupEntrySize <= end; e += kFldTalkGroupEntrySize) {
        const uint16_t index = field<uint16_t>(e, kTalkResIndex);
        if (index == kFldGroupEnd) break;
        const int32_t flag = field<int32_t>(e, kTalkFlag);
        // A flag of -1 makes the entry unconditional; otherwise the entry is dropped once its flag
        // is set.
        if (flag != -1 && data.flag(flag)) continue;
        b.substitute(records, h.npcCount, index, field<uint16_t>(e, kTalkMajor), field<uint16_t>(e, kTalkMinor),
                     kFbnFromTalkGroup, e, 0);
      }
    }
  }
  const int32_t links = static_cast<int32_t>(qz_guest_read32(kFldComuGroupCount));
  for (int32_t i = 0; i < links; ++i) {
    FldComuRecord* c = Q_Data_FindActiveComuRecord(i);
    if (!c) continue;
    const GuestAddress rec = qz_h2g(c);
    // The group index i goes into the entry as its link slot, which stays 0 for the other sources.
    b.substitute(records, h.npcCount, field<uint16_t>(rec, kComuResIndex), field<uint16_t>(rec, kComuModelMajor),
                 field<uint16_t>(rec, kComuModelMinor), kFbnFromSocialLink, rec, i);
  }
  // A placeholder that nothing replaced has no entry, so it is never placed.
  l->count = b.n;
  create_points(image, h);
}

namespace {

// Makes the scene resource for one entry, with position, radius and shadow from the file record
// and animation from the entry's source. An NPC straight from the file gets no animation call
// here.
void place_one(const FbnHeader& h, const FbnNpcRecord& r, const FbnNpcEntry& e, GuestAddress model) {
  void* m = model ? qz_g2h(model) : nullptr;
  // Files up to the old version limit get a fixed shadow type in place of the record's field.
  const int32_t shadow = h.version > kFbnOldVersionMax ? r.shadowType : kFbnOldShadowType;
  const uint32_t id = sCalls.create_npc(r.resId & 0x3FF, shadow, m);
  SceneRes* res = id ? sCalls.resource(id) : nullptr;
  // Mend: a refused resource (no manager, a duplicate id, no model) was written through as if it
  // existed; the NPC is left out with one line.
  if (!res) {
    std::fprintf(stderr, "jqpc: field: the NPC resource %u could not be made; it is not placed\n",
                 unsigned(r.resId & 0x3FF));
    return;
  }
  sCalls.set_visible(id, 1);
  const SgMatrix placed = matrix_of(r.matrix);
  SgMatrix* mm = mdlGetMatrix(m);
  // The model's own matrix is overwritten with the record's, and the resource then gets the same
  // position and rotation, so the two agree.
  std::memcpy(mm, &placed, sizeof placed);
  float rotation[3];
  angles_of(placed, rotation);
  sCalls.place(id, &placed.pos.x, rotation);
  qzsg_SgMatrixUpdate(mm);
  auto* ctl = static_cast<KwlnTask*>(res_object(res, scene_res::kNpcCtlTask));
  sCalls.ctl_radius(ctl, r.radius);
  sCalls.ring_radius(static_cast<KwlnTask*>(res_object(res, scene_res::kNpcShadowTask)), r.ringRadius);
  if (const GuestAddress base = qz_guest_read32(kFldBaseModel)) {
    const GuestAddress copy = sCalls.model_clone(base);
    res_word(res, fbn_res::kBaseCopy) = copy;
    if (copy) {
      void* c = qz_g2h(copy);
      const float axis[3] = {0.0f, 1.0f, 0.0f};
      const float scale[3] = {r.radius, r.radius, r.radius};
      // Only the yaw is used, so a tilted NPC does not tilt its base. The translation comes last:
      // scaling after it would multiply the position by the radius as well.
      mdlRotate(c, axis, rotation[1], CombinePostConcat);
      mdlScale(c, scale, CombinePostConcat);
      mdlTranslate(c, &placed.pos.x, CombinePostConcat);
      sCalls.model_update(c);
    }
  }
  if (r.lightBits & 1) res->flags |= kFbnResSeparateLight;
  else res->flags &= ~kFbnResSeparateLight;
  *reinterpret_cast<uint16_t*>(&res_byte(res, fbn_res::kKind)) = r.kind;
  res_word(res, fbn_res::kLink) = r.link;
  res_byte(res, fbn_res::kVirtual) = r.isVirtual;
  res_word(res, fbn_res::kSourceKind) = static_cast<uint32_t>(e.sourceKind);
  if (e.sourceKind == kFbnFromSocialLink) {
    res_word(res, fbn_res::kLinkRecord) = e.source;
    sCalls.anim_set(m, 0, field<uint16_t>(e.source, kComuAnim), 8, 1);
    const int32_t n = field<int32_t>(e.source, kComuLink);
    if (n != static_cast<int32_t>(kComuNoLink)) {
      const FldDataCalls& data = fld_data_calls();
      // The first flag wins when both are set. For n = 5, flag 0x905 gives state 2, else flag
      // 0x945 gives 1, and with neither the state is 3.
      const int32_t state = data.flag(0x900 + n) ? 2 : data.flag(0x940 + n) ? 1 : 3;
      KwlnTask* icon = sCalls.icon_create(ctl, state, kFbnIconPriority);
      res_word(res, fbn_res::kIconTask) = icon ? qz_h2g(icon) : 0;
      if (icon) {
        sCalls.icon_model(icon, model);
        sCalls.icon_visible(icon, 1);
      }
    }
  } else if (e.sourceKind == kFbnFromTalkGroup) {
    res_word(res, fbn_res::kTalkEntry) = e.source;
    const float s = field<float>(e.source, kTalkScale);
    // A scale of 0 means the entry sets none; applying it would collapse the model to a point.
    if (s != 0.0f) {
      const float scale[3] = {s, s, s};
      // Combined in front of the placement matrix, so the model grows about its own origin and its
      // position stays put.
      mdlScale(m, scale, CombinePreConcat);
    }
    sCalls.anim_set(m, 0, field<uint16_t>(e.source, kTalkAnim), 8, 1);
  }
}

}  // namespace

// Polled until it returns 1. While a model or the base is not ready it returns 0 with nothing
// placed or freed, so it can simply be called again. When it finishes it has freed the arrays and
// destroyed a disc request, so the caller must drop that address.
int32_t Q_FldFBN_PlaceNpcModels(GuestAddress request, GuestAddress packImage) {
  if (!request) return 1;
  FbnModelList* l = list();
  const auto* models = l->models ? qz_guest_ptr<GuestAddress>(l->models) : nullptr;
  for (uint32_t i = 0; models && i < l->count; ++i)
    if (models[i] && !sCalls.model_ready(models[i])) return 0;
  if (!sCalls.base_ready()) return 0;
  const bool disc = request != kFldPacMarker;
  HCdvdRequest* r = disc ? qz_guest_ptr<HCdvdRequest>(request) : nullptr;
  // A read that did not end well counts as no image.
  const GuestAddress image = disc ? (r->state == kCdvdDone ? r->data : 0) : packImage;
  if (!image) {
    // Mend: the arrays were kept (and lost) when there was no image; they are freed.
    free_arrays();
    if (disc) H_Cdvd_Destroy(r);
    return 1;
  }
  // Records are read only from the image the model list accepted (a refused file has none).
  const bool accepted = image == sImage;
  FbnHeader h{};
  if (accepted) std::memcpy(&h, qz_g2h(image), sizeof h);
  const auto* entries = l->entries ? qz_guest_ptr<FbnNpcEntry>(l->entries) : nullptr;
  for (uint32_t i = 0; accepted && models && entries && i < l->count; ++i) {
    const FbnNpcEntry& e = entries[i];
    // Guards the address computed below: the index must name one of the records counted when the
    // file was accepted.
    if (e.recordIndex < 0 || static_cast<uint32_t>(e.recordIndex) >= sNpcRecords) continue;
    if (!models[i]) {
      // Mend: a model that could not be created has nothing to place; it is left out.
      std::fprintf(stderr, "jqpc: field: the model of FBN record %d could not be made; it is not placed\n",
                   e.recordIndex);
    } else {
      const auto* rec = qz_guest_ptr<FbnNpcRecord>(image + sizeof(FbnHeader) +
                                                   h.npcRecordSize * static_cast<uint32_t>(e.recordIndex));
      place_one(h, *rec, e, models[i]);
    }
    // Runs even when the model could not be made, and takes the address of the entry, so it has to
    // come before free_arrays.
    if (e.sourceKind == kFbnFromSocialLink) func_001b8cf0(l->entries + sizeof(FbnNpcEntry) * i);
  }
  free_arrays();
  // h stays zeroed for an image that was not accepted, so its version is tested only after that
  // check.
  if (accepted && h.version <= kFbnOldVersionMax) Q_SceneDraw_ShowDebugText(0, 0, 388, kOldVersionText);
  sImage = 0;
  sNpcRecords = 0;
  // Comes after the loop because the records lie in the request's data.
  if (disc) H_Cdvd_Destroy(r);
  return 1;
}
