// Camp sprite resources: the camp font sets, the camp resource slots and the set-up task that
// fills them from the camp archive.
#include "Presentation/camp_resources.h"

#include <cstdio>

#include "Camp/camp_menu.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "Presentation/spr_set.h"
#include "Text/text.h"
#include "platform/runtime/bindings.h"

namespace {

const CampResServices kOwn = {H_Cdvd_Request,   H_Cdvd_ReadSync,          H_Cdvd_IsFileLoaded,
                              H_Cdvd_ArchiveGetFile, H_Cdvd_Destroy,      datGetScenarioMode,
                              nmMesWindowOpenCurrent, nmMesWindowUpdateCurrentAndRelease, fclDestroyMessage};
const CampResServices* sServices = &kOwn;

constexpr const char* kFontFiles[kCampFontSets] = {"camp/font/i_font01a.spr", "camp/font/i_font02a.spr",
                                                   "camp/font/i_font02b.spr"};
// The sets of files already in memory complete on their second step; this many passes leave room
// to spare before start-up goes on without a set that cannot load.
constexpr int kFontLoadPasses = 16;

GuestAddress shared_word(int32_t slot) { return kCampSharedSprSets + 4 * static_cast<GuestAddress>(slot); }
GuestAddress resource_word(int32_t slot) { return kCampResources + 4 * static_cast<GuestAddress>(slot); }
bool resource_slot(int32_t slot) { return slot >= 0 && slot < kCampResourceSlots; }

HCdvdRequest* request_at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }
CampSprSetupWork* work_of(KwlnTask* task) {
  return task ? static_cast<CampSprSetupWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}

bool all_fonts_loaded() {
  for (int i = 0; i < kCampFontSets; ++i)
    if (const GuestAddress set = qz_guest_read32(shared_word(i)); !H_Maestro_00111f30(set) || spr_set_file_failed(set)) return false;
  return true;
}

}  // namespace

void campResUseServices(const CampResServices* services) { sServices = services ? services : &kOwn; }

void H_Maestro_LoadCampFontSprites() {
  HCdvdRequest* requests[kCampFontSets];
  for (int i = 0; i < kCampFontSets; ++i) requests[i] = sServices->request(kFontFiles[i], 0);
  for (HCdvdRequest* r : requests) sServices->read_sync(r);
  for (int i = 0; i < kCampFontSets; ++i) qz_guest_write32(shared_word(i), func_00112370(kFontFiles[i]));
  // Choice: the wait is bounded; a font file that cannot be read leaves its set unloaded (it draws
  // nothing) and start-up goes on with a line on standard error.
  for (int pass = 0; pass < kFontLoadPasses && !all_fonts_loaded(); ++pass) func_001120c0();
  for (int i = 0; i < kCampFontSets; ++i)
    if (const GuestAddress set = qz_guest_read32(shared_word(i)); !H_Maestro_00111f30(set) || spr_set_file_failed(set))
      fprintf(stderr, "jqpc: camp font %s could not be loaded; its sprite set stays empty\n", kFontFiles[i]);
  for (HCdvdRequest* r : requests) sServices->destroy_request(r);
}

GuestAddress H_Maestro_001120a0(int32_t index) {
  // Mend: an index outside the shared words reads nothing.
  if (index < 0 || index >= kCampSharedSprSlots) return 0;
  return qz_guest_read32(shared_word(index));
}
QZ_NATIVE(0x1120A0, H_Maestro_001120a0, "ii");

void h_sbnefect2ClearCampResources() {
  for (int32_t i = 0; i < kCampResourceSlots; ++i) qz_guest_write32(resource_word(i), 0);
}

// Mend: slots outside 0..13 are refused (they would read or write the neighbouring words).
GuestAddress h_sbnefect2GetCampResource(int32_t slot) {
  return resource_slot(slot) ? qz_guest_read32(resource_word(slot)) : 0;
}
void h_sbnefect2SetCampResource(int32_t slot, GuestAddress set) {
  if (resource_slot(slot)) qz_guest_write32(resource_word(slot), set);
}

KwlnTask* h_sbnefect2CreateCampSprSetupFileTask(KwlnTask* parent, int32_t message_flag) {
  if (qz_guest_read32(kCampSprSetupTask) != 0) return nullptr;
  auto* w = static_cast<CampSprSetupWork*>(kwln::sg_calloc(1, sizeof(CampSprSetupWork), kSprAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, kCampSprSetupTaskName, kCampSprSetupPriority,
                                  h_sbnefect2UpdateCampSprSetupFileTask, h_sbnefect2DestroyCampSprSetupFileTask, w);
  if (!task) {
    kwln::sg_free(w);  // Mend: the work record of a task that could not be made is given back.
    return nullptr;
  }
  qz_guest_write32(kCampSprSetupTask, qz_h2g(task));
  const char* archive = sServices->scenario_mode() != 0 ? "camp/camp_all2.pak" : "camp/camp_all.pak";
  HCdvdRequest* r = sServices->request(archive, 1);
  w->archive = r ? qz_h2g(r) : 0;
  w->messageFlag = message_flag;
  if (message_flag != 0) sServices->message_open(qz_g2h(kCampMessageImage));
  return task;
}

GuestAddress h_sbnefect2UpdateCampSprSetupFileTask(KwlnTask* task) {
  if (CampSprSetupWork* w = work_of(task)) {
    switch (w->state) {
      case kCampSetupWaitArchive: {
        HCdvdRequest* r = request_at(w->archive);
        if (!r || cdvd::loaded_or_stop(r, sServices->is_loaded(r)) != 1) break;
        for (int32_t i = 0; i < kCampResourceSlots; ++i) {
          uint32_t size = 0;
          void* member = sServices->archive_get_file(r, i, &size);
          // Mend: an archive with fewer members leaves the missing slots empty.
          w->sets[i] = member ? func_00112420(qz_h2g(member)) : 0;
        }
        MixTransition* slots = h_sbnmixefcAllocTransitions(kCampTransitionCount);
        w->transitions = slots ? qz_h2g(slots) : 0;
        qz_guest_write32(kCampTransitionSlots, w->transitions);
        w->state = kCampSetupWaitSets;
        break;
      }
      case kCampSetupWaitSets: {
        bool loaded = true;
        for (GuestAddress s : w->sets)
          if (s && !H_Maestro_00111f30(s)) loaded = false;
        if (!loaded) break;
        for (int32_t i = 0; i < kCampResourceSlots; ++i) qz_guest_write32(resource_word(i), w->sets[i]);
        w->state = kCampSetupDone;
        break;
      }
      default:
        break;
    }
  }
  sServices->message_update();
  return 0;
}

void h_sbnefect2DestroyCampSprSetupFileTask(KwlnTask* task) {
  if (CampSprSetupWork* w = work_of(task)) {
    for (GuestAddress& s : w->sets) {
      if (s) func_001124b0(s);
      s = 0;
    }
    if (HCdvdRequest* r = request_at(w->archive)) sServices->destroy_request(r);
    w->archive = 0;
    if (w->transitions) {
      kwln::sg_free(qz_g2h(w->transitions));
      qz_guest_write32(kCampTransitionSlots, 0);
    }
    w->transitions = 0;
    h_sbnefect2ClearCampResources();
    const bool message = w->messageFlag != 0;
    kwln::sg_free(w);
    if (message) sServices->message_destroy();
  } else {
    h_sbnefect2ClearCampResources();
  }
  qz_guest_write32(kCampSprSetupTask, 0);
}

QZ_HOSTFN(h_sbnefect2UpdateCampSprSetupFileTask, "ip");
QZ_HOSTFN(h_sbnefect2DestroyCampSprSetupFileTask, "vp");
