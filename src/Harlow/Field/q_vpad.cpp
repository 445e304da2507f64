// The per-field environment, hit and map files and the rotated hit quad.
#include "Harlow/Field/q_vpad.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_devtools.h"
#include "Harlow/Field/q_fldrc.h"
#include "Harlow/Field/q_fldrc_draw.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

// Environment offsets.
constexpr uint32_t kEnvVersion = 0x04, kEnvFilter = 0x08, kEnvColour = 0x0C, kEnvFogOn = 0x0F, kEnvFogPlane = 0x10,
                   kEnvFarClip = 0x14, kEnvNearClip = 0x18, kEnvAmbient = 0x1C, kEnvDirectional = 0x2C,
                   kEnvMatrix = 0x40, kEnvNpcLight = 0x80, kEnvWorldSurface = 0x130, kEnvCharLight = 0x13C,
                   kEnvCharSurface = 0x1F0, kEnvOverride = 0x1FC, kEnvOverrideOn = 0x1FF;
// Hit offsets: the eight counts in record order (areas, 14, 15, 16, 17, 21, 18, 19) and the
// version that brings each.
struct HbnCount {
  uint32_t offset, fromVersion;
  // Types 13 and 21 have 32-byte area records; the other types have 20-byte piece records.
  int32_t type;
};
// Q_VPad_CheckHbn and Q_VPad_ForEachHbnRecord both walk this table, and the records lie in the
// file group after group in the same order. Type 21 therefore has to stay ahead of 18 and 19:
// moving an entry would shift the read position of the groups after it.
constexpr HbnCount kHbnCounts[8] = {{0x08, 0x10000, 13}, {0x10, 0x10000, 14}, {0x18, 0x10000, 15},
                                    {0x20, 0x10000, 16}, {0x28, 0x10001, 17}, {0x30, 0x10002, 21},
                                    {0x38, 0x10003, 18}, {0x40, 0x10003, 19}};
constexpr uint32_t kHbnVersion = 0x04;
constexpr uint32_t kHbnIdMask = 0x3FF;

FldEnvCalls sCalls = {FldRc_ScaleSurfaceProps,
                      [](GuestAddress model, const float* scale) {
                        if (const GuestAddress clump = qz_guest_ptr<MdlModel>(model)->clump)
                          FldRc_ScaleClumpSurfaceProps(clump, scale);
                      },
                      Q_SceneDraw_ShowDebugText};

// Copies the bytes out, so the offset need not be aligned. There is no bounds check here: callers
// compare the file size with what the version needs before they read the fields.
uint32_t u32_at(const uint8_t* p, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}
uint16_t u16_at(const uint8_t* p, uint32_t at) {
  uint16_t v;
  std::memcpy(&v, p + at, 2);
  return v;
}
float f32_at(const uint8_t* p, uint32_t at) {
  float v;
  std::memcpy(&v, p + at, 4);
  return v;
}

SgCamera* main_camera() { return static_cast<SgCamera*>(kwlnGetMainCamera()); }

// The ids an environment or hit file of the scene is named by: boss floors 51 to 58 use the
// environment of their room block (major - 30, 0).
void env_ids(int32_t altMinor, int32_t* major, int32_t* minor) {
  const SceneInfo* s = MT_Scene_GetScene();
  *major = s ? s->major : -1;
  *minor = altMinor;
  // Major 53 with altMinor 2 gives 23 and 0, so the file is f023_000. Without a scene major is -1,
  // which stays out of the range.
  if (*major >= 51 && *major <= 58) {
    *major -= 30;
    *minor = 0;
  }
}

void copy_light_block(int type, const uint8_t* from) {
  if (SceneRes* r = MT_Scene_GetResListHead(type))
    std::memcpy(reinterpret_cast<uint8_t*>(r) + kSceneLightSetOffset, from, kFldEnvLightBlockSize);
}

void set_colour_words(GuestAddress at, const uint8_t* rgb) {
  for (int i = 0; i < 3; ++i) qz_guest_write32(at + 4 * i, rgb[i]);
  qz_guest_write32(at + 12, 0);
}

// kFldPacMarker means that the pack is loaded and is not the address of a request, so it has to
// become null before anything dereferences it.
HCdvdRequest* cdvd_at(GuestAddress a) { return a && a != kFldPacMarker ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }

}  // namespace

FldEnvCalls& fld_env_calls() { return sCalls; }

// ---- Environment ----

uint32_t fld_env_extent(uint32_t version) {
  // Each version adds a block further on, so the extent is the end of the last block read: version
  // 0x10000 stops at 0x80 + 176 = 0x130, and 0x10002 at 0x13C + 176 = 0x1EC. Versions above
  // 0x10004 are treated like 0x10004.
  if (version >= 0x10004) return 0x200;
  if (version == 0x10003) return kEnvCharSurface + 12;
  if (version == 0x10002) return kEnvCharLight + kFldEnvLightBlockSize;
  if (version == 0x10001) return kEnvWorldSurface + 12;
  return kEnvNpcLight + kFldEnvLightBlockSize;
}

GuestAddress Q_Fldrc_RequestEnv(int32_t altMinor) {
  if (!MT_Scene_GetScene() || MT_Scene_GetScene()->major == -1) return 0;
  if (fld_pac_loaded()) return kFldPacMarker;
  int32_t major, minor;
  env_ids(altMinor, &major, &minor);
  char path[64];
  std::snprintf(path, sizeof path, kFldEnvPathPattern, major, minor);
  return fld_request_if_present(path);
}

int32_t Q_Fldrc_ApplyEnv(GuestAddress request, int32_t altMinor) {
  int32_t major, minor;
  // Works the ids out afresh, so altMinor and the scene must be the same as when the file was
  // requested, or the member name will be that of another file.
  env_ids(altMinor, &major, &minor);
  char member[64];
  std::snprintf(member, sizeof member, "field/pack/f%03d_%03d.ENV", major, minor);
  return fld_take_file(
      request, member, [](const void* data, uint32_t size, void*) { fldrc_apply_field_config(data, size); }, nullptr);
}

int32_t fldrc_apply_field_config(const void* image, uint32_t size) {
  const auto* p = static_cast<const uint8_t*>(image);
  // Mend: the file's size is checked against what its version reads, and versions below
  // 0x10000 are not taken as valid (the console read any file as far as its version said).
  if (!p || size < kFldEnvHeaderSize) {
    std::fprintf(stderr, "jqpc: field: environment file of %u bytes is too short; not applied\n", size);
    return 0;
  }
  const uint32_t version = u32_at(p, kEnvVersion);
  if (version < kFldEnvVersion0) {
    std::fprintf(stderr, "jqpc: field: environment file version 0x%X is not known; not applied\n", version);
    return 0;
  }
  // The refusals all come before the first setter, so a refused file changes nothing. Past this
  // check the reads below stay within the image, because the later blocks are gated by the same
  // version steps.
  if (size < fld_env_extent(version)) {
    std::fprintf(stderr, "jqpc: field: environment file of %u bytes is shorter than its version 0x%X reads; not applied\n",
                 size, version);
    return 0;
  }
  Q_Scene_SetFilterIndex(p[kEnvFilter]);
  Q_Scene_SetFilterType(p[kEnvFilter + 1]);
  Q_Scene_SetFilterDuration(p[kEnvFilter + 2]);
  Q_Scene_SetFilterAlpha(p[kEnvFilter + 3]);

  const uint8_t* rgb = p + kEnvColour;
  qz_guest_write32(kFldFogOnWord, p[kEnvFogOn] == 1 ? 1 : 0);
  // One colour serves four places: the current and base fog colour and the current and base clear
  // colour. The two clear colours may be replaced further down.
  set_colour_words(kFldFogColour, rgb);
  set_colour_words(kFldBaseFogColour, rgb);
  kwlnSetClearColor(rgb[0], rgb[1], rgb[2], 0);
  kwlnSetFieldBaseClearColor(rgb[0], rgb[1], rgb[2], 0);

  SgCamera* camera = main_camera();
  if (camera) {
    qzsg_SgCameraSetFarClipPlane(camera, f32_at(p, kEnvFarClip));
    camera->fogPlane = f32_at(p, kEnvFogPlane);
  }
  if (version >= kFldEnvVersion4) {
    // A near plane of exactly 50 is raised to 100, other values above 1 are taken as they are, and
    // values of 1 or less leave the camera's plane unchanged.
    const float nearClip = f32_at(p, kEnvNearClip);
    if (camera && nearClip == 50.0f)
      qzsg_SgCameraSetNearClipPlane(camera, 100.0f);
    else if (camera && nearClip > 1.0f)
      qzsg_SgCameraSetNearClipPlane(camera, nearClip);
    // Has to run after the colour block above, since it overwrites both clear colours; the fog
    // keeps the first colour.
    if (p[kEnvOverrideOn] == 0xFF) {
      const uint8_t* o = p + kEnvOverride;
      kwlnSetClearColor(o[0], o[1], o[2], 0);
      kwlnSetFieldBaseClearColor(o[0], o[1], o[2], 0);
    }
  }

  // The field light records live in the field resource (type 12); dungeon floors have none.
  if (float* ambient = Q_Scene_GetFldAmbLightColor()) std::memcpy(ambient, p + kEnvAmbient, 16);
  if (float* directional = Q_Scene_GetFldDirLightColor()) std::memcpy(directional, p + kEnvDirectional, 16);
  if (SgMatrix* matrix = Q_Scene_GetFldDirLightMat()) std::memcpy(matrix, p + kEnvMatrix, sizeof(SgMatrix));
  copy_light_block(kResLightNpc, p + kEnvNpcLight);

  FldState* f = fld_state();
  // The version tests add up: a 0x10003 file also gets the world surface and character light
  // blocks of the versions before it.
  if (version >= 0x10001) {
    for (int32_t i = 0; i < f->worldCount && i < 32; ++i) {
      FldRc* rc = fldrc_at(f->worlds[i]);
      if (!rc) continue;
      std::memcpy(rc->surfaceA, p + kEnvWorldSurface, 12);
      sCalls.scale_world_surface(f->worlds[i], rc->surfaceA);
    }
  }
  if (version >= 0x10002) copy_light_block(kResLightChar, p + kEnvCharLight);
  if (version >= 0x10003) {
    float scale[3];
    std::memcpy(scale, p + kEnvCharSurface, 12);
    for (int32_t i = 0; i < f->worldCount && i < 32; ++i)
      if (FldRc* rc = fldrc_at(f->worlds[i])) std::memcpy(rc->surfaceB, scale, 12);
    // Models are scaled for both lists, characters and NPCs, and an entry whose model word is 0 is
    // passed over. The loop over the worlds above only stores the scale.
    for (int type : {kResModelChar, kResModelNpc})
      for (SceneRes* r = MT_Scene_GetResListHead(type); r; r = scene_res_at(r->next))
        if (const GuestAddress model = res_word(r, scene_res::kModelCharNpc)) sCalls.scale_model_surface(model, scale);
  }
  if (version < kFldEnvVersion4) sCalls.show_debug_text(0, 0, 376, kFldOldEnvText);
  return 1;
}

// ---- Hit files ----

uint32_t fld_hbn_header_size(uint32_t version) {
  // The header is 8 bytes plus 8 for each count the version has: four counts make 40, five 48, six
  // 56 and eight 72. A version above 0x10003 is read as 0x10003.
  if (version >= 0x10003) return 72;
  if (version == 0x10002) return 56;
  if (version == 0x10001) return 48;
  return 40;
}

GuestAddress Q_VPad_RequestHbn(int32_t first, int32_t second) {
  if (fld_pac_loaded()) return kFldPacMarker;
  char path[64];
  std::snprintf(path, sizeof path, "field/data/f%03d_%03d.HBN", first, second);
  return fld_request_if_present(path);
}

int32_t Q_VPad_ReadHbn(GuestAddress request, GuestAddress* outImage, int32_t first, int32_t second) {
  char member[64];
  std::snprintf(member, sizeof member, "field/pack/f%03d_%03d.HBN", first, second);
  struct Out {
    GuestAddress* image;
    const char* name;
  } out{outImage, member};
  return fld_take_file(
      request, member,
      [](const void* data, uint32_t size, void* context) {
        auto* o = static_cast<Out*>(context);
        // The image is copied to a block of its own only when the check passes; otherwise
        // *outImage keeps the value it had.
        if (Q_VPad_CheckHbn(data, size, o->name)) *o->image = fld_copy_to_block(data, size);
      },
      &out);
}

int32_t Q_VPad_CheckHbn(const void* image, uint32_t size, const char* name) {
  const auto* p = static_cast<const uint8_t*>(image);
  // Mend: the counts are checked against the file (in 64 bits, so no count can wrap the sum);
  // the console trusted them and read past the image.
  if (!p || size < kHbnVersion + 4) {
    std::fprintf(stderr, "jqpc: field: hit file %s of %u bytes is too short; not read\n", name, size);
    return 0;
  }
  const uint32_t version = u32_at(p, kHbnVersion);
  if (version < kFldHbnVersion0) {
    std::fprintf(stderr, "jqpc: field: hit file %s version 0x%X is not known; not read\n", name, version);
    return 0;
  }
  const uint32_t header = fld_hbn_header_size(version);
  if (size < header) {
    std::fprintf(stderr, "jqpc: field: hit file %s of %u bytes is shorter than its header; not read\n", name, size);
    return 0;
  }
  // Version 0x10000 with counts 2, 1, 0 and 0 needs 40 + 2 * 32 + 20 = 124 bytes. A longer file
  // passes too, as bytes after the last record are ignored.
  uint64_t total = header;
  for (const HbnCount& c : kHbnCounts) {
    if (version < c.fromVersion) continue;
    const uint64_t record = c.type == 13 || c.type == 21 ? kFldHbnAreaSize : kFldHbnPieceSize;
    total += record * u32_at(p, c.offset);
  }
  if (total > size) {
    std::fprintf(stderr, "jqpc: field: hit file %s names %llu bytes of records but holds %u; not read\n", name,
                 static_cast<unsigned long long>(total), size);
    return 0;
  }
  return 1;
}

// Reads as far as the counts say, so the image must have passed Q_VPad_CheckHbn first.
void Q_VPad_ForEachHbnRecord(const uint8_t* p, void (*visit)(const FldHbnRecord&, void*), void* data) {
  const uint32_t version = u32_at(p, kHbnVersion);
  uint32_t at = fld_hbn_header_size(version);
  for (const HbnCount& c : kHbnCounts) {
    if (version < c.fromVersion) continue;
    const uint32_t count = u32_at(p, c.offset);
    const bool area = c.type == 13 || c.type == 21;
    for (uint32_t i = 0; i < count; ++i) {
      // Zeroing gives 0 to the fields that this kind of record lacks. The record lives for one
      // pass of the loop, so a visitor that needs it later has to copy it.
      FldHbnRecord r{};
      r.type = c.type;
      r.id = u16_at(p, at) & kHbnIdMask;
      // An area record has its value at 2 and its attribute at 4, which moves the centre to 8 and
      // the sizes to 20. A piece has its centre at 4 and its value at 16.
      for (int k = 0; k < 3; ++k) r.centre[k] = f32_at(p, at + (area ? 8 : 4) + 4 * k);
      if (area) {
        r.value = u16_at(p, at + 2);
        r.attribute = u32_at(p, at + 4);
        r.width = f32_at(p, at + 20);
        r.depth = f32_at(p, at + 24);
        r.angle = f32_at(p, at + 28);
      } else {
        r.pieceValue = f32_at(p, at + 16);
      }
      visit(r, data);
      at += area ? kFldHbnAreaSize : kFldHbnPieceSize;
    }
  }
}

void Q_VPad_CreateHbnResources(GuestAddress image) {
  if (!image) return;
  const auto* p = qz_guest_ptr<uint8_t>(image);
  bool random = Q_Scene_IsRandomDungeonFloor() != 0;
  Q_VPad_ForEachHbnRecord(
      p,
      [](const FldHbnRecord& r, void* data) {
        const bool randomFloor = *static_cast<bool*>(data);
        // On a random dungeon floor the hit areas and the other pieces of the file are dropped;
        // only type 14 is created.
        if (randomFloor && r.type != 14) return;
        const float value = r.pieceValue;
        switch (r.type) {
          case 13:
            MT_Scene_CreateResFldHit(r.id, r.centre, r.width, r.depth, r.angle, static_cast<int32_t>(r.attribute));
            break;
          case 21: {
            // Creation gives back an id and not a pointer, so the resource is looked up again to
            // store the value. With id 0 or a failed lookup the store is skipped.
            const uint32_t id =
                MT_Scene_CreateResType21(r.id, r.centre, r.width, r.depth, r.angle, static_cast<int32_t>(r.attribute));
            if (SceneRes* res = id ? MT_Scene_GetRes(id) : nullptr) res_word(res, scene_res::kHitMaterial) = r.value;
            break;
          }
          case 14: MT_Scene_CreateResType14(r.id, r.centre, value); break;
          case 15: MT_Scene_CreateResType15(r.id, r.centre, value); break;
          case 16: MT_Scene_CreateResType16(r.id, r.centre, value); break;
          case 17: MT_Scene_CreateResType17(r.id, r.centre, value); break;
          case 18: MT_Scene_CreateResType18(r.id, r.centre, value); break;
          case 19: MT_Scene_CreateResType19(r.id, r.centre, value); break;
        }
      },
      &random);
  if (u32_at(p, kHbnVersion) < kFldHbnVersion3) sCalls.show_debug_text(0, 0, 388, kFldOldHitText);
}

// ---- Map files and requests ----

GuestAddress Q_VPad_RequestMap(int32_t first, int32_t second) {
  char path[64];
  // Unlike the environment and hit requests, this one does not ask whether the pack is loaded and
  // goes straight to the disc path.
  std::snprintf(path, sizeof path, "field/map/f%03d_%03d.MAP", first, second);
  return fld_request_if_present(path);
}

int32_t Q_VPad_CopyMapCells(const void* data, uint32_t size) {
  // Mend: the console copied 4,096 bytes from a map file of any size.
  if (!data || size < kFldMapHeaderSize + kFldMapCellBytes) {
    std::fprintf(stderr, "jqpc: field: map file of %u bytes is shorter than its %u-byte cell grid; not copied\n", size,
                 kFldMapHeaderSize + kFldMapCellBytes);
    return 0;
  }
  static_assert(sizeof(FldState::cells) == kFldMapCellBytes);
  std::memcpy(fld_state()->cells, static_cast<const uint8_t*>(data) + kFldMapHeaderSize, kFldMapCellBytes);
  return 1;
}

// A null or marker request has nothing to wait for and answers 1, so a caller that polls it goes
// on at once.
int32_t Q_VPad_IsRequestLoaded(GuestAddress request) {
  HCdvdRequest* r = cdvd_at(request);
  // Mend: a failed read counts as loaded (its reader finds no data) instead of a wait for ever.
  return !r || cdvd::request_ended(r) ? 1 : 0;
}

void Q_VPad_DestroyRequest(GuestAddress request) {
  if (HCdvdRequest* r = cdvd_at(request)) H_Cdvd_Destroy(r);
}

// ---- Rotated quad ----

void Vpad_BuildRotatedQuad(float* corners, const float* centre, float width, float depth, float angle) {
  const float hw = qzpc_ee_div(width, 2.0f), hd = qzpc_ee_div(depth, 2.0f);
  // The corners go -x -z, +x -z, -x +z, +x +z, which is strip order and not a walk around the
  // edge. Width 100 and depth 40 put them 50 out in x and 20 in z.
  const SgV3d local[4] = {{-hw, 0, -hd}, {hw, 0, -hd}, {-hw, 0, hd}, {hw, 0, hd}};
  SgMatrix m{};
  // Starts from the identity, so the matrix ends up holding nothing but the turn by angle.
  m.right[0] = m.up[1] = m.at[2] = 1.0f;
  m.flags = kMatrixTypeMask;
  const SgV3d up{0, 1, 0};
  qzsg_SgMatrixRotate(&m, &up, angle, 1);
  for (int i = 0; i < 4; ++i) {
    SgV3d turned;
    // The corner is turned about the origin and moved afterwards, so the quad turns about its own
    // centre. With angle 0 and a centre of (200, 0, 300) the first corner of that 100 by 40 quad
    // is (150, 0, 280).
    qzsg_SgV3dTransformVector(&turned, &local[i], &m);
    corners[3 * i + 0] = qzpc_ee_add(turned.x, centre[0]);
    corners[3 * i + 1] = qzpc_ee_add(turned.y, centre[1]);
    corners[3 * i + 2] = qzpc_ee_add(turned.z, centre[2]);
  }
}
