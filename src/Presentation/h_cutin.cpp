// The cut-in player "H_CutInPlayer": loads a cut-in archive, reads the TMX textures it names one
// at a time on the file worker, takes the frame script from its first entry, creates the
// "H_CutInDraw" task over it, starts the cut-in's sound cues and plays one frame per update until
// the last, optionally holding at a hold frame until released.
#include <cstring>

#include "Camp/camp_menu.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_snd.h"
#include "Kernel/hsfd_async.h"
#include "Kernel/main.h"
#include "Presentation/cutin.h"
#include "Presentation/uttmx.h"
#include "platform/guestlib/memstr.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"
#include "sg/sg_texture.h"

// Plays a cut-in as a task whose state field moves one step per update. A creator fills a work
// record with a key, a path and an archive owner flag; H_Maestro_UpdateCutInPlayerTask then
// fetches the archive, alternates between asking for a texture and polling for it, and stops in
// the loaded state. The caller polls func_001114b0 and calls func_00111530 to go on, after which a
// child draw task is created, awaited and advanced frame by frame. The setters only write to the
// work record, which the update passes on to the draw task. func_00110e70 gives back what the
// player still holds.
GuestAddress sCutinPackNames[kCutinPackNameCount + 1] = {};

// The first four values of a row are compared with the player's key; the last two become the third
// and fourth arguments of the cue call.
const int8_t sMaestroStreamCues[kMaestroStreamCueCount][6] = {
    {2, 1, 2, 4, 6, 2}, {2, 1, 2, 5, 6, 2}, {2, 2, 1, 0, 6, 2}, {2, 2, 2, 1, 6, 1}, {2, 2, 2, 0, 6, 2},
    {2, 2, 2, 1, 6, 2}, {2, 2, 2, 2, 6, 1}, {2, 2, 3, 0, 6, 2}, {2, 2, 3, 1, 6, 1}, {2, 2, 4, 0, 6, 2},
    {2, 2, 4, 1, 6, 1}, {2, 2, 6, 0, 6, 2}, {2, 2, 6, 1, 6, 1}, {2, 2, 12, 0, 6, 2}, {2, 2, 12, 1, 6, 1},
    {2, 3, 2, 0, 6, 1}, {2, 3, 2, 1, 6, 2}, {2, 3, 2, 2, 6, 2}, {2, 3, 2, 3, 6, 1}, {2, 3, 3, 0, 6, 1},
    {2, 3, 4, 0, 6, 1}, {2, 3, 6, 0, 6, 1}, {2, 3, 12, 0, 6, 1}, {2, 4, 12, 0, 6, 0}, {2, 4, 12, 1, 6, 0},
    {2, 4, 12, 2, 6, 0}, {2, 4, 12, 3, 6, 0}, {3, 2, 1, 0, 6, 2}, {3, 2, 1, 1, 6, 1}, {3, 2, 2, 0, 6, 2},
    {3, 2, 2, 1, 6, 2}, {3, 2, 2, 2, 6, 1}, {3, 2, 12, 0, 6, 2}, {3, 2, 12, 1, 6, 1}, {3, 3, 1, 0, 6, 1},
    {3, 3, 1, 1, 6, 2}, {3, 3, 1, 2, 6, 2}, {3, 3, 2, 0, 6, 1}, {3, 3, 2, 1, 6, 2}, {3, 3, 2, 2, 6, 2},
    {3, 3, 12, 0, 6, 1}, {3, 4, 12, 0, 6, 0}, {3, 4, 12, 1, 6, 0}, {3, 4, 12, 2, 6, 0}, {3, 4, 12, 3, 6, 0},
    {4, 2, 1, 0, 6, 2}, {4, 2, 1, 1, 6, 1}, {4, 2, 2, 0, 6, 2}, {4, 2, 2, 1, 6, 2}, {4, 2, 2, 2, 6, 1},
    {4, 2, 2, 3, 6, 2}, {4, 2, 2, 4, 6, 2}, {4, 2, 2, 5, 6, 1}, {4, 3, 1, 0, 6, 1}, {4, 3, 2, 0, 6, 1},
    {4, 3, 2, 1, 6, 2}, {4, 3, 2, 2, 6, 2}, {4, 4, 2, 0, 6, 0}, {4, 4, 2, 1, 6, 0}, {4, 4, 2, 2, 6, 0},
    {4, 4, 2, 3, 6, 0}, {5, 1, 2, 0, 6, 1}, {5, 1, 2, 1, 6, 2}, {5, 2, 1, 0, 6, 2}, {5, 2, 1, 1, 6, 1},
    {5, 2, 2, 0, 6, 2}, {5, 2, 2, 1, 6, 2}, {5, 2, 2, 2, 6, 1}, {5, 3, 1, 0, 6, 1}, {5, 3, 2, 0, 6, 1},
    {5, 3, 2, 1, 6, 2}, {5, 3, 2, 2, 6, 2}, {5, 3, 2, 3, 6, 2}, {5, 4, 1, 0, 6, 0}, {5, 4, 1, 1, 6, 0},
    {5, 4, 1, 2, 6, 0}, {5, 4, 1, 3, 6, 0}, {5, 4, 2, 0, 6, 1}, {5, 4, 2, 1, 6, 2}, {6, 2, 1, 0, 6, 2},
    {6, 2, 1, 0, 6, 2}, {6, 2, 2, 0, 6, 2}, {6, 2, 2, 1, 6, 2}, {6, 2, 2, 2, 6, 1}, {6, 3, 1, 0, 6, 1},
    {6, 3, 2, 0, 6, 1}, {6, 3, 2, 1, 6, 2}, {6, 3, 2, 2, 6, 2}, {6, 4, 1, 0, 6, 0}, {6, 4, 1, 1, 6, 0},
    {6, 4, 1, 2, 6, 0}, {6, 4, 1, 3, 6, 0}, {6, 4, 2, 0, 6, 0}, {6, 4, 2, 1, 6, 0}, {6, 4, 2, 2, 6, 0},
    {6, 4, 2, 3, 6, 0}, {6, 4, 2, 4, 6, 0}, {6, 4, 2, 5, 6, 0}, {7, 1, 1, 0, 6, 1}, {7, 1, 1, 1, 6, 2},
    {7, 1, 1, 2, 6, 2}, {7, 2, 1, 0, 6, 2}, {7, 2, 1, 0, 6, 1}, {7, 2, 2, 0, 6, 2}, {7, 2, 2, 1, 6, 2},
    {7, 2, 2, 2, 6, 1}, {7, 3, 1, 0, 6, 1}, {7, 3, 2, 0, 6, 1}, {7, 3, 2, 1, 6, 2}, {7, 3, 2, 2, 6, 2},
    {7, 3, 2, 3, 6, 2}, {7, 3, 2, 4, 6, 2}, {7, 3, 2, 5, 6, 2}, {7, 3, 2, 6, 6, 1}, {7, 3, 2, 7, 6, 2},
    {7, 4, 1, 0, 6, 2}, {7, 4, 2, 0, 6, 0}, {7, 4, 2, 1, 6, 0}, {7, 4, 2, 2, 6, 0}, {7, 4, 2, 3, 6, 0},
    {7, 4, 2, 4, 6, 0}, {7, 4, 2, 5, 6, 0}, {8, 2, 1, 0, 6, 2}, {8, 2, 1, 1, 6, 1}, {8, 2, 2, 0, 6, 2},
    {8, 2, 2, 1, 6, 2}, {8, 2, 2, 2, 6, 1}, {8, 3, 1, 0, 6, 1}, {8, 3, 2, 0, 6, 1}, {8, 3, 2, 1, 6, 2},
    {8, 3, 2, 2, 6, 2}, {8, 4, 2, 0, 6, 0}, {8, 4, 2, 1, 6, 0}, {8, 4, 2, 2, 6, 0}, {8, 4, 2, 3, 6, 0},
    {9, 2, 1, 0, 6, 2}, {9, 2, 1, 1, 6, 1}, {9, 2, 2, 0, 6, 2}, {9, 2, 2, 1, 6, 2}, {9, 2, 2, 2, 6, 1},
    {9, 3, 1, 0, 6, 1}, {9, 3, 2, 0, 6, 1}, {9, 3, 2, 1, 6, 2}, {9, 3, 2, 2, 6, 2}, {9, 4, 2, 0, 6, 0},
    {9, 4, 2, 1, 6, 0}, {10, 2, 10, 0, 6, 2}, {10, 2, 10, 1, 6, 1}, {10, 2, 11, 0, 6, 2}, {10, 2, 11, 1, 6, 1},
    {10, 3, 10, 0, 6, 1}, {10, 3, 11, 0, 6, 1}, {10, 4, 10, 0, 6, 0}, {10, 4, 10, 1, 6, 0}, {11, 2, 10, 0, 6, 2},
    {11, 2, 10, 1, 6, 2}, {11, 2, 10, 2, 6, 1}, {11, 3, 10, 0, 6, 1}, {11, 3, 10, 1, 6, 2}, {11, 3, 10, 2, 6, 2},
    {11, 4, 10, 0, 6, 0}, {14, 2, 10, 0, 6, 1}, {14, 2, 10, 1, 6, 2}, {15, 4, 10, 0, 6, 2}, {17, 1, 10, 0, 6, 2},
    {17, 2, 10, 0, 6, 2}, {17, 2, 10, 1, 6, 2}, {17, 2, 10, 2, 6, 1}, {17, 3, 10, 0, 6, 2}, {17, 3, 10, 1, 6, 2},
    {18, 2, 10, 0, 6, 2}, {18, 2, 10, 1, 6, 2}, {18, 2, 10, 2, 6, 1}, {18, 3, 10, 0, 6, 1}, {19, 2, 10, 0, 6, 2},
    {19, 2, 10, 1, 6, 2}, {19, 2, 10, 2, 6, 1}, {19, 2, 10, 3, 6, 1}, {19, 3, 10, 0, 6, 1}, {19, 3, 10, 1, 6, 2},
    {19, 3, 10, 2, 6, 2}, {19, 4, 10, 0, 6, 0}, {19, 4, 10, 1, 6, 0}, {20, 2, 10, 0, 6, 1}, {20, 3, 10, 0, 6, 1},
    {29, 2, 10, 0, 6, 2}, {29, 2, 10, 1, 6, 2}, {29, 2, 10, 2, 6, 1}, {29, 2, 10, 3, 6, 1}, {29, 2, 10, 4, 6, 2},
    {29, 2, 10, 5, 6, 2}, {29, 4, 10, 0, 6, 0}, {29, 4, 10, 1, 6, 0}, {29, 4, 10, 2, 6, 0}
};

namespace {

const CutInPlayerServices kOwn = {H_Cdvd_Request,   H_Cdvd_IsFileLoaded, H_Cdvd_ArchiveEntryName,
                                  H_Cdvd_ArchiveGetFile, H_Cdvd_Destroy, hsfdAsyncRequest,
                                  hsfdAsyncTakeResult, qzsg_SgTextureDestroy, h_campSemblanCreateDispCtlFreeTask,
                                  sdkSndStartStream};
// One table serves every player, so a change while a player is loading sends its later calls,
// including the clean-up, to the new table.
const CutInPlayerServices* sServices = &kOwn;
const CutInPlayerServices& s() { return *sServices; }

// ---- The list of cut-ins under "cutin/shape/" ----
// Per character the codes of its archives; "3a00-3a09" stands for the run of codes.
struct PackCodes {
  int character;
  // Each code must be exactly four characters, because fill_pack_names copies four without looking
  // for a space. In a run only the last two characters change, and they must be decimal digits.
  const char* codes;
};
constexpr PackCodes kPackCodes[] = {
    {1, "1100 1101 1201 1c00 3101"},
    {2, "1101 1102 1104 1105 1201 1204 1205 2101 2107 2200 2201 2202 2207 3200 3201 3202 3203 4c00 4c01 4c02 4c03"},
    {3, "2200 2201 2202 4c00 4c01 4c02 4c03"},
    {4, "3101 1104 1105 1204 1205 2101 2200 2201 2202 2203 2204 2205 3200 4200 4201 4202 4203"},
    {5, "1101 1102 1104 1105 1200 1201 1204 1205 2101 2104 2105 2200 2201 2202 3200 3201 3202 3203 4100 4101 4102 "
        "4103 4200 4201"},
    {6, "1101 1104 1105 1201 1204 1205 2101 2200 2201 2202 3101 3200 3201 3202 4200 4201 4202 4203 4204 4205"},
    {7, "1100 1101 1102 1104 1105 1204 1205 2101 2200 2201 2202 3200 3201 3202 3203 3204 3205 3206 3207 4100 4200 "
        "4201 4202 4203 4204 4205"},
    {8, "2200 2201 2202 4200 4201 4202 4203"},
    {9, "1104 1105 1204 1205 2101 2200 2201 2202 3200 3201 3202 4200 4201"},
    {10, "2a00 2a01 4a00 4a01"},
    {11, "1a04 1a05 2a00 2a01 2a02 3a00 3a01 4a00"},
    {14, "2a00 2a01"},
    {17, "1a00 2a00 2a01 2a02 3a00 3a01"},
    {18, "2a00 2a01 2a02 3a00"},
    {19, "2a00 2a01 2a02 2a03 3a00 3a01 3a02 4a00 4a01"},
    {20, "2a00 3a00"},
    {29, "2a00 2a01 2a02 2a03 2a04 2a05 4a00 4a01 4a02"},
    {40, "3a00-3a09 3b00-3b06 3b08 3b09"},
    {41, "3a00-3a09 3b00-3b06 3b08 3b09"},
    {98, "0000"},
    {99, "0000"},
};
// "c" + 2 digits + "_" + 4 code characters + ".cpk" and the terminator fit 16 bytes.
constexpr size_t kPackNameBytes = 16;
// sCutinPackNames holds addresses into this text, so it has to stay in place as long as the list
// is searched. The extra row is for the empty string that ends the list.
char sPackNameText[kCutinPackNameCount + 1][kPackNameBytes];

// Walks each code string once. For "3a00-3a09" the code is "3a00" and p stops at the '-'; p[3] and
// p[4] are '0' and '9', so last is 9 and v runs from 0 to 9, giving ten names from 3a00 to 3a09.
void fill_pack_names() {
  int n = 0;
  auto add = [&n](int character, const char* code) {
    // Names beyond the capacity are dropped, so n never passes kCutinPackNameCount and the closing
    // empty string still has its row.
    if (n >= kCutinPackNameCount) return;
    qzpf_snprintf(sPackNameText[n], kPackNameBytes, "c%02d_%s.cpk", 0, character, code);
    sCutinPackNames[n] = qz_h2g(sPackNameText[n]);
    ++n;
  };
  for (const PackCodes& c : kPackCodes) {
    for (const char* p = c.codes; *p;) {
      while (*p == ' ') ++p;
      // Spaces at the end of a string lead to the terminator here; without this exit the next line
      // would copy characters from beyond it.
      if (!*p) break;
      char code[5] = {p[0], p[1], p[2], p[3], 0};
      p += 4;
      if (*p == '-') {  // a run: the last two digits count up to the run's end
        const int last = (p[3] - '0') * 10 + (p[4] - '0');
        for (int v = (code[2] - '0') * 10 + (code[3] - '0'); v <= last; ++v) {
          code[2] = char('0' + v / 10), code[3] = char('0' + v % 10);
          add(c.character, code);
        }
        // Skips the '-' and the four characters of the run's last code.
        p += 5;
      } else {
        add(c.character, code);
      }
    }
  }
  sPackNameText[n][0] = 0;
  sCutinPackNames[n] = qz_h2g(sPackNameText[n]);
}

// The unit's static-data initialiser, run once the guest memory exists.
void qz_ginit_1() { fill_pack_names(); }
void qz_gireg_1() { qz_guest_on_init(qz_ginit_1); }
// Constructing this object only registers the initialiser. The names cannot be filled in at that
// moment, since qz_h2g needs guest memory to give an address.
struct Registration {
  Registration() { qz_gireg_1(); }
} const registration;

constexpr uint32_t kBasePriority = 4207, kDrawPriority = 5286, kWorkHint = 0x40000;
constexpr const char* kTaskName = "H_CutInPlayer";
// The third key value is written in hexadecimal and the others in decimal: the key 10, 2, 10, 0
// becomes "c10_2a00.cpk".
constexpr const char* kNameForm = "c%02d_%d%x%02d.cpk";
constexpr const char* kShapeDir = "cutin/shape/";
constexpr const char* kFallback = "cutin/shape/c01_1100.cpk";
// The battle cut-in directory, a string of the game's data.
constexpr const char* kBattleDir = "battle/cutin/";
constexpr int kPackSearchLimit = 10000;
constexpr int kFrameScanEntries = 1000;
constexpr uint8_t kClampBoth = 0x33;
// The archive header's name field (its last four bytes hold the size).
constexpr size_t kEntryNameBytes = 252;

// Gives null for a null task and for one whose work data has been cleared, so the public functions
// can simply do nothing in those cases.
CutInPlayerWork* work_of(KwlnTask* task) {
  return task ? static_cast<CutInPlayerWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
HCdvdRequest* request_at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }

void format_key(char* out, size_t size, const char* prefix, const int16_t* key) {
  char name[64];
  qzpf_snprintf(name, sizeof name, kNameForm, 0, int32_t(key[0]), int32_t(key[1]), int32_t(key[2]),
                int32_t(key[3]));
  qzpf_snprintf(out, size, "%s%s", 0, prefix, name);
}

// The work record and task of a new player; the caller fills in the path.
CutInPlayerWork* create(KwlnTask* parent, const uint16_t* key, bool fixed, uint32_t priority, KwlnTask** out) {
  *out = nullptr;
  // The zeroed record matters: func_00110e70 tells by non-zero fields whether there is a read, an
  // archive or a texture to give back, and it may run before any of them is set.
  auto* w = static_cast<CutInPlayerWork*>(kwln::sg_calloc(1, sizeof(CutInPlayerWork), kWorkHint));
  if (!w) return nullptr;
  // With a fixed priority the task gets exactly the caller's value; otherwise it is chosen
  // automatically from kBasePriority. Once created, the task owns the record, and func_00110e70
  // frees it.
  KwlnTask* task = fixed ? kwlnTaskCreate(parent, kTaskName, priority, H_Maestro_UpdateCutInPlayerTask,
                                          func_00110e70, w)
                         : kwlnTaskCreateWithAutoPriority(parent, kBasePriority, kTaskName,
                                                          H_Maestro_UpdateCutInPlayerTask, func_00110e70, w);
  if (!task) {
    kwln::sg_free(w);  // Mend: the record is not left behind when no task takes it.
    return nullptr;
  }
  // A null key counts as four zeros, which gives the name "c00_0000.cpk".
  for (int i = 0; i < 4; ++i) w->key[i] = int16_t(key ? key[i] : 0);
  // The priority is kept because step_start gives the draw task the same one.
  if (fixed) {
    w->fixedPriority = 1;
    w->priority = int32_t(priority);
  }
  *out = task;
  return w;
}

// A battle cut-in: the path under the battle directory, no list check.
KwlnTask* create_battle(KwlnTask* parent, const uint16_t* key, bool fixed, uint32_t priority,
                        HCdvdRequest* archive, bool owns) {
  KwlnTask* task;
  CutInPlayerWork* w = create(parent, key, fixed, priority, &task);
  if (!w) return nullptr;
  format_key(w->path, sizeof w->path, kBattleDir, w->key);
  qzpf_snprintf(w->texturePrefix, sizeof w->texturePrefix, "%s", 0, kBattleDir);
  w->ownsArchive = owns ? 1 : 0;
  // A borrowed archive stays the caller's: the player never destroys it, so it must remain valid
  // until the player has ended.
  if (!owns) w->archive = archive ? qz_h2g(archive) : 0;
  return task;
}

// A linear search that ends at the empty string; func_00524128 returns 0 for equal names. The
// order of the list has no effect on the result.
bool pack_listed(const char* name) {
  for (int i = 0; i < kPackSearchLimit; ++i) {
    // Mend: the search stops at the list's last word rather than read past it.
    if (i > kCutinPackNameCount) return false;
    const GuestAddress a = sCutinPackNames[i];
    const char* entry = a ? static_cast<const char*>(qz_g2h(a)) : "";
    if (entry[0] == 0) return false;
    if (func_00524128(name, entry) == 0) return true;
  }
  return false;
}

// Entry 0 of the archive is the script, so texture n comes from entry n + 1. When no further name
// is found, the same call goes on to read the script and ends the loading.
void step_next_texture(CutInPlayerWork* w) {
  HCdvdRequest* archive = request_at(w->archive);
  if (archive && archive->state == kCdvdFailed) archive = nullptr;  // (the mend of state 1)
  // Mend: the texture slots hold 40; entries past them are not read.
  const void* name = archive && w->textureCount < kCutInTextures ? s().entry_name(archive, w->textureCount + 1)
                                                                 : nullptr;
  if (name) {
    // Mend: the entry's name is disc data: it is read within its header field.
    char entry[kEntryNameBytes + 1] = {};
    std::memcpy(entry, name, strnlen(static_cast<const char*>(name), kEntryNameBytes));
    char path[kCutInPathBytes];
    qzpf_snprintf(path, sizeof path, "%s%s", 0, w->texturePrefix, entry);
    qzpf_printf("%s\n", 0, path);
    w->textureRequest =
        s().async_request(kHsfdAsyncReadTexture, path, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                          "h_cutin", 1286);
    // Mend: a refused read (a full queue, a name too long) leaves the slot empty and goes on.
    if (!w->textureRequest) {
      // The count still goes up, so slot and entry numbers stay in step. The state is unchanged,
      // and the next update tries the following entry.
      ++w->textureCount;
      return;
    }
    w->state = kCutInPlayerTexture;
    return;
  }
  uint32_t size = 0;
  const void* data = archive ? s().entry_file(archive, 0, &size) : nullptr;
  // Mend: an archive without a script (missing, failed or too short) plays as an empty cut-in.
  if (data && size >= kCutInScriptHeaderSize && uttmxReadableBytes(qz_h2g(data)) >= kCutInScriptHeaderSize) {
    // The header is copied, which lets func_00111520 change the hold frame without writing into
    // the archive.
    std::memcpy(&w->header, data, kCutInScriptHeaderSize);
    // The script is used where it lies in the archive's data, not copied, so the archive has to
    // outlive the playing.
    w->script = qz_h2g(data) + kCutInScriptHeaderSize;
    w->frameCount = cutinFrameCount(w->script);
  } else {
    std::memset(&w->header, 0, sizeof w->header);
    w->script = 0;
    w->frameCount = 0;
  }
  w->state = kCutInPlayerLoaded;
}

// Polls the pending read. The count and the state change only when the read is done, so until then
// each update writes to the same slot.
void step_texture(CutInPlayerWork* w) {
  int32_t done = 0;
  const GuestAddress texture = s().take_result(w->textureRequest, &done, nullptr);
  w->textures[w->textureCount] = texture;
  if (!done) return;
  // A finished job must not be left here, or func_00110e70 would treat it as a read still under
  // way.
  w->textureRequest = 0;
  // Mend: a read that produced no texture leaves nothing to set.
  if (texture) {
    SgTexture* t = qz_guest_ptr<SgTexture>(texture);
    // Only bits 8 to 15 are replaced: 0x1106 becomes 0x3306, and the filter bits below keep their
    // value.
    t->filterAddressing = (t->filterAddressing & ~0xFF00u) | (uint32_t(kClampBoth) << 8);
  }
  ++w->textureCount;
  w->state = kCutInPlayerNextTexture;
}

void step_start(KwlnTask* task, CutInPlayerWork* w) {
  w->frameCounter = 0;
  // The draw task is created as a child of the player, with the caller's priority if one was fixed
  // and kDrawPriority otherwise.
  KwlnTask* draw = uttmxCreateCutInDrawTask(task, w->fixedPriority == 1 ? uint32_t(w->priority) : kDrawPriority,
                                            w->script, w->header.layerCount);
  // Choice: a draw task that cannot be created is tried again on the next update.
  if (!draw) return;
  w->drawTask = qz_h2g(draw);
  auto* d = static_cast<CutInDrawWork*>(kwlnTaskGetWorkData(draw));
  // The additive flag is handed over only here, so a call of func_00111570 after this step no
  // longer reaches the draw task. The position is copied again later.
  d->additive = w->additive;
  d->x = w->x, d->y = w->y;
  func_001105d0(draw, 0, w->textures[0]);
  func_001105d0(draw, 1, w->textures[1]);
  // The header holds three colour offsets; kCutInHeaderOffsetLayers gives the layer that each one
  // applies to.
  for (int c = 0; c < 3; ++c)
    uttmxSetCutInColorOffset(draw, kCutInHeaderOffsetLayers[c], w->header.red[c], w->header.green[c],
                             w->header.blue[c]);
  w->state = kCutInPlayerWaitDraw;
}

// Called on every playing update, so a position set through func_00111580 takes effect while the
// cut-in runs.
void copy_position(CutInPlayerWork* w) {
  if (auto* d = static_cast<CutInDrawWork*>(kwlnTaskGetWorkData(task_at(w->drawTask)))) d->x = w->x, d->y = w->y;
}

}  // namespace

void cutinUsePlayerServices(const CutInPlayerServices* services) { sServices = services ? services : &kOwn; }

// Counts the frame ends before the layer end and returns one less: three frame ends and then a
// layer end give 2. A script that starts with the layer end gives -1. If no layer end is found
// within the limits, the full count is returned.
int32_t cutinFrameCount(GuestAddress script) {
  int32_t frames = 0;
  // Mend: the walk stops where the script's memory region ends, as at the end of the 1,000 entries.
  const uint32_t readable = uttmxReadableBytes(script);
  for (int i = 0; i < kFrameScanEntries; ++i) {
    // The division counts whole entries only, so a partial entry at the end of the region is not
    // read.
    if (readable / sizeof(CutInScriptEntry) <= uint32_t(i)) break;
    const GuestAddress a = script + uint32_t(i) * sizeof(CutInScriptEntry);
    const uint8_t command = *qz_guest_ptr<const uint8_t>(a + offsetof(CutInScriptEntry, command));
    if (command == kCutInLayerEnd) return frames - 1;
    if (command == kCutInFrameEnd) ++frames;
  }
  return frames;
}

// Looks the name up before anything is requested. An unlisted cut-in is replaced by the fallback
// archive, but the key stays as asked, and so do the sound cues chosen from it.
KwlnTask* func_00110f80(KwlnTask* parent, const uint16_t* key) {
  KwlnTask* task;
  CutInPlayerWork* w = create(parent, key, false, 0, &task);
  if (!w) return nullptr;
  char name[64];
  qzpf_snprintf(name, sizeof name, kNameForm, 0, int32_t(w->key[0]), int32_t(w->key[1]), int32_t(w->key[2]),
                int32_t(w->key[3]));
  qzpf_printf("*** REQ CUTIN %s\n", 0, name);
  qzpf_snprintf(w->texturePrefix, sizeof w->texturePrefix, "%s", 0, kShapeDir);
  w->ownsArchive = 1;
  if (pack_listed(name)) {
    format_key(w->path, sizeof w->path, kShapeDir, w->key);
  } else {
    func_005225a8("No hit cutin data\n");
    qzpf_snprintf(w->path, sizeof w->path, "%s", 0, kFallback);
  }
  return task;
}

// The player requests the battle archive itself and destroys it at the end.
KwlnTask* func_00111150(KwlnTask* parent, const uint16_t* key) {
  return create_battle(parent, key, false, 0, nullptr, true);
}

// Plays from an archive the caller already has; the path then serves only for the log lines.
KwlnTask* func_00111260(KwlnTask* parent, const uint16_t* key, HCdvdRequest* archive) {
  return create_battle(parent, key, false, 0, archive, false);
}

// As func_00111260, but the given priority is used unchanged for both the player and its draw
// task.
KwlnTask* func_00111380(KwlnTask* parent, uint32_t priority, const uint16_t* key, HCdvdRequest* archive) {
  return create_battle(parent, key, true, priority, archive, false);
}

// Handles one state per call, so each change of state takes at least one update. It returns 0 to
// keep the task running and kKwlnTaskEnd when the last frame is reached.
GuestAddress H_Maestro_UpdateCutInPlayerTask(KwlnTask* task) {
  CutInPlayerWork* w = work_of(task);
  if (!w) return 0;
  switch (w->state) {
    case kCutInPlayerCreated:
      if (w->ownsArchive == 1) {
        HCdvdRequest* r = s().request(w->path, 1);
        w->archive = r ? qz_h2g(r) : 0;
      }
      w->state = kCutInPlayerArchive;
      break;
    case kCutInPlayerArchive: {
      HCdvdRequest* r = request_at(w->archive);
      // Mend: an archive that could not be requested or failed to read is not waited for (the
      // player would wait for ever); it has no entries.
      const bool failed = !r || r->state == kCdvdFailed;
      // Only an owned archive is waited for. A borrowed one is taken as loaded, so the caller must
      // hand it over in that condition.
      if (w->ownsArchive == 1 && !failed && !s().is_loaded(r)) break;
      w->state = kCutInPlayerNextTexture;
      w->textureCount = 0;
      break;
    }
    case kCutInPlayerNextTexture: step_next_texture(w); break;
    case kCutInPlayerTexture: step_texture(w); break;
    case kCutInPlayerStarting: step_start(task, w); break;
    case kCutInPlayerWaitDraw: {
      KwlnTask* draw = task_at(w->drawTask);
      if (!uttmxIsCutInLoaded(draw)) break;
      // The scan goes on after a match, so each matching row starts a cue: the key 7, 2, 1, 0 has
      // two rows and makes two calls, ending in 2 and in 1.
      for (const auto& row : sMaestroStreamCues)
        if (row[0] == w->key[0] && row[1] == w->key[1] && row[2] == w->key[2] && row[3] == w->key[3])
          s().cue(0, 1, row[4], row[5]);
      uttmxStartCutIn(draw);
      // Brings over a position that was set after step_start made its copy, before the first
      // playing update.
      copy_position(w);
      w->state = kCutInPlayerPlaying;
      break;
    }
    case kCutInPlayerPlaying: {
      copy_position(w);
      // Compared before the counter goes up: with a hold frame of 3, three updates advance and the
      // fourth holds. Zero means no hold, and a value at or past the frame count has no effect
      // because the player ends first. The position is still copied during a hold.
      if (w->released == 0 && w->header.holdFrame != 0 && w->header.holdFrame == w->frameCounter) {
        w->held = 1;
        break;
      }
      ++w->frameCounter;
      KwlnTask* draw = task_at(w->drawTask);
      const auto* d = static_cast<const CutInDrawWork*>(kwlnTaskGetWorkData(draw));
      // A layer that meets its end only stops the moving for this update.
      if (d && d->state == kCutInDrawPlaying && d->layerCount > 0) uttmxAdvanceCutInFrame(draw);
      // Choice: "reached" is at or past, so a script of no frames ends at its first frame.
      if (w->frameCounter >= w->frameCount) return kKwlnTaskEnd;
      break;
    }
    default: break;  // 3, 5 and any other value: nothing
  }
  return 0;
}

// Can run in any state, so each resource is checked before it is given back. Textures already read
// are destroyed even when another read is still pending.
void func_00110e70(KwlnTask* task) {
  CutInPlayerWork* w = work_of(task);
  if (!w) return;
  if (w->textureRequest) {
    // The worker may still write the read's texture: a task of the pause menu waits for it.
    s().free_later(w->textureRequest, w->ownsArchive == 1 ? request_at(w->archive) : nullptr);
    w->textureRequest = 0;
    // The waiting task has taken over an owned archive, so the player must let go of it. A
    // borrowed one was not passed on and is only forgotten here.
    w->archive = 0;
  } else if (w->ownsArchive == 1 && w->archive) {
    s().destroy_request(request_at(w->archive));
    w->archive = 0;
  }
  for (GuestAddress& t : w->textures) {
    if (t) s().texture_destroy(qz_g2h(t));
    t = 0;
  }
  qzpf_printf("*** CUTIN RELEASE %s\n", 0, w->path);
  // Cleared before the record is freed, so that the task no longer leads to released memory.
  kwlnTaskSetWorkData(task, nullptr);
  kwln::sg_free(w);
}

// Answers 1 only between the end of loading and the call of func_00111530; once the player has
// been started it answers 0 again.
int32_t func_001114b0(KwlnTask* player) {
  CutInPlayerWork* w = work_of(player);
  if (!w || w->state != kCutInPlayerLoaded) return 0;
  qzpf_printf("*** CUTIN READ END %s\n", 0, w->path);
  return 1;
}

// A call before loading has finished is ignored and not remembered, so wait for func_001114b0 to
// return 1 first.
void func_00111530(KwlnTask* player) {
  CutInPlayerWork* w = work_of(player);
  if (w && w->state == kCutInPlayerLoaded) w->state = kCutInPlayerStarting;
}

void func_00111580(KwlnTask* player, float x, float y) {
  if (CutInPlayerWork* w = work_of(player)) w->x = x, w->y = y;
}

void func_00111570(KwlnTask* player, int32_t additive) {
  if (CutInPlayerWork* w = work_of(player)) w->additive = additive;
}

// Call this once the player is loaded: reading the script header overwrites the whole header,
// including a hold frame set earlier.
void func_00111520(KwlnTask* player, int32_t frame) {
  if (CutInPlayerWork* w = work_of(player)) w->header.holdFrame = int16_t(frame);
}

// The release is lasting, as nothing here resets it. Given before the hold frame is reached, it
// makes the cut-in play through without stopping.
void func_00111500(KwlnTask* player) {
  if (CutInPlayerWork* w = work_of(player)) w->held = 0, w->released = 1;
}

// Only the draw task's flag changes; the player keeps counting frames and ends as usual.
void func_001115b0(KwlnTask* player) {
  CutInPlayerWork* w = work_of(player);
  if (auto* d = w ? static_cast<CutInDrawWork*>(kwlnTaskGetWorkData(task_at(w->drawTask))) : nullptr) d->hidden = 1;
}

// Does nothing until step_start has created the draw task.
void func_001115e0(KwlnTask* player) {
  CutInPlayerWork* w = work_of(player);
  if (w && w->drawTask) uttmxDrawCutInFrame(task_at(w->drawTask));
}

QZ_HOSTFN(H_Maestro_UpdateCutInPlayerTask, "ip");
QZ_HOSTFN(func_00110e70, "vp");
