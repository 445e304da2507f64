// FBN placement files: the NPCs and named positions of one field variant, with placeholder NPCs
// filled from the field pack's talk groups and the active social-link characters. The field
// initialisation requests the file, starts the NPC models and places them once every model has
// arrived.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct SceneRes;
struct SgMatrix;

// ---- The file (little-endian) ----
struct FbnHeader {
  uint32_t magic;  // 0x12345678 as the field editor writes it; not read
  uint32_t version;
  uint32_t npcCount;
  uint32_t npcRecordSize;
  uint32_t posCount;
  uint32_t posRecordSize;  // not read
};
static_assert(sizeof(FbnHeader) == 24);
constexpr uint32_t kFbnMagic = 0x12345678, kFbnVersion = 0x10001, kFbnOldVersionMax = 0x10000;

struct FbnNpcRecord {
  uint32_t editorModel;  // not read
  uint16_t modelMajor, modelMinor;
  uint16_t resId;  // type 3; the low 10 bits are the index
  uint8_t kind;
  uint8_t lightBits;  // bit 0: separate light
  float radius;       // collision radius and the base-model copy's scale
  uint32_t link;
  uint8_t unused20[12];
  float matrix[16];  // engine layout; the position row at offset 80
  uint8_t shadowType;  // read only above the old versions
  uint8_t isVirtual;
  uint8_t unused98[2];
  float ringRadius;
  uint8_t editorLinks[8];  // not read
};
static_assert(sizeof(FbnNpcRecord) == 112 && offsetof(FbnNpcRecord, radius) == 12 &&
              offsetof(FbnNpcRecord, matrix) == 32 && offsetof(FbnNpcRecord, shadowType) == 96 &&
              offsetof(FbnNpcRecord, ringRadius) == 100);

struct FbnPosRecord {
  uint8_t unused0[16];
  float matrix[16];  // the position row at offset 64
  uint16_t resIndex;  // a type-8 resource; the low 10 bits are used
  uint8_t unused82[14];
};
static_assert(sizeof(FbnPosRecord) == 96 && offsetof(FbnPosRecord, matrix) == 16 &&
              offsetof(FbnPosRecord, resIndex) == 80);

constexpr uint32_t kFbnNpcStride = 112, kFbnPosStride = 96;
constexpr uint16_t kFbnPlaceholderMajor = 4, kFbnPlaceholderMinor = 0xFFFF;

// One NPC the placement will create (engine memory, zeroed).
struct FbnNpcEntry {
  int32_t sourceKind;  // kFbnFrom*
  GuestAddress source;  // the talk-group entry or the social-link record
  int32_t recordIndex;
  uint32_t unused12;
  int32_t linkSlot;
  uint32_t unused20;
  GuestAddress buffer0;  // released by func_001b8cf0
  uint32_t unused28;
  GuestAddress buffer1;
};
static_assert(sizeof(FbnNpcEntry) == 36 && offsetof(FbnNpcEntry, buffer0) == 24 &&
              offsetof(FbnNpcEntry, buffer1) == 32);
constexpr int32_t kFbnFromFile = 0, kFbnFromTalkGroup = 1, kFbnFromSocialLink = 2;

// The load-time list in FldState (its npcModels words): count, model array, entry array.
struct FbnModelList {
  uint32_t count;
  GuestAddress models;
  GuestAddress entries;
};

static_assert(sizeof(FbnModelList) == 12);

// The substituted-NPC word: 1 when a talk group or a social-link character gave a model.
constexpr GuestAddress kFbnSubstitutedWord = 0x7CE2C0;

// Talk-group entries and social-link character records, as the placement reads them.
constexpr uint32_t kTalkResIndex = 0, kTalkMajor = 2, kTalkMinor = 4, kTalkAnim = 6, kTalkFlag = 16, kTalkScale = 20;
constexpr uint32_t kComuResIndex = 0, kComuModelMajor = 100, kComuModelMinor = 102, kComuAnim = 104,
                   kComuLink = 116;
constexpr uint32_t kComuNoLink = 0xFF;

// The NPC resource's words that the placement writes (type 3, 544 bytes). The field events read
// the talk kind (the source kind), its talk or social record and the icon task at the offsets
// they give; the words only the placement and the field editor use sit in the record's tail.
namespace fbn_res {
constexpr uint32_t kSourceKind = 500;  // i32: 0 none, 1 talk group (field NPC), 2 social link
constexpr uint32_t kTalkEntry = 504;   // kind 1: the talk-group entry
constexpr uint32_t kLinkRecord = 508;  // kind 2: the social-link record
constexpr uint32_t kIconTask = 528;
constexpr uint32_t kKind = 532;        // u16
constexpr uint32_t kVirtual = 534;     // u8
constexpr uint32_t kLink = 536;        // u32
constexpr uint32_t kBaseCopy = 540;    // the field base model's copy
}  // namespace fbn_res
static_assert(fbn_res::kBaseCopy + 4 <= 544, "the NPC resource record is 544 bytes");
constexpr uint32_t kFbnResSeparateLight = 0x80000000u;
constexpr int32_t kFbnOldShadowType = 3;
constexpr uint32_t kFbnIconPriority = 4184;

// ---- Interfaces ----
// The request of "field/data/f%03d_%03d_%03d.FBN", the pack marker while the field's .pac is
// loaded, or 0 when the file does not exist.
GuestAddress Q_FldFBN_RequestFbn(int32_t major, int32_t minor, int32_t variant);
// 1 when done (the image output set when there is a file), 0 while the disc request loads.
int32_t Q_FldFBN_StartNpcModels(GuestAddress request, GuestAddress* imageOut, int32_t major, int32_t minor,
                                int32_t variant);
// 1 when done, 0 while models are still loading.
int32_t Q_FldFBN_PlaceNpcModels(GuestAddress request, GuestAddress packImage);
// The model-list step over a file image of `size` bytes (the size bounds every record read).
void FbnCreateModels(GuestAddress image, uint32_t size);

// ---- Of the party support, not built yet (trap bodies in this folder's pending.cpp) ----
void Q_Support_SetFieldIconModel(KwlnTask* task, GuestAddress model);
void Q_Support_SetFieldIconVisible(KwlnTask* task, int32_t on);

// What the placement calls of the models, the scene and the units (tests put stand-ins here).
struct FldFbnCalls {
  GuestAddress (*model_create)(uint16_t type, int16_t id, uint32_t flags);
  int32_t (*model_ready)(GuestAddress model);
  int32_t (*base_ready)();
  GuestAddress (*model_clone)(GuestAddress model);
  void (*model_update)(void* model);
  void (*anim_set)(void* model, int32_t group, int32_t motion, int32_t blend, int32_t loop);
  uint32_t (*create_point)(uint32_t index);
  uint32_t (*create_npc)(uint32_t index, int32_t shadow, void* model);
  SceneRes* (*resource)(uint32_t resId);
  SceneRes* (*set_visible)(uint32_t resId, int32_t on);
  void (*place)(uint32_t resId, const float* position, const float* rotation);
  void (*ctl_radius)(KwlnTask* task, float radius);
  void* (*ring_radius)(KwlnTask* task, float radius);
  KwlnTask* (*icon_create)(KwlnTask* parent, int32_t state, uint32_t priority);
  void (*icon_model)(KwlnTask* task, GuestAddress model);
  void (*icon_visible)(KwlnTask* task, int32_t on);
};
FldFbnCalls& fld_fbn_calls();
