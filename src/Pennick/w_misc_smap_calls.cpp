// The mini-map pieces' neighbours as the program has them.
#include "Harlow/Field/q_fldrcInit.h"
#include "Kernel/h_cdvd.h"
#include "Pennick/w_misc_smap.h"
#include "Pennick/w_stparts_dirp.h"
#include "Presentation/spr_set.h"
#include "sg/sg.h"
#include "sg/sg_lifecycle.h"

namespace {

GuestAddress read_texture(const char* name) {
  // Before the engine has started (a run without a drawing device) its texture module holds no
  // read callback, so nothing is read.
  if (qz_guest_read32(kSgEngineStatusWord) != kSgEngineStarted) return 0;
  void* t = qzsg_SgTextureRead(name, nullptr);
  return t ? qz_h2g(t) : 0;
}

const SmapCalls kDefaultCalls = {
    H_Cdvd_FileExists,
    H_Cdvd_Request,
    H_Cdvd_ReadSync,
    H_Cdvd_Destroy,
    func_00112370,
    func_001120c0,
    H_Maestro_00111f30,
    read_texture,
    W_Misc_CreateTmxDispProcTask,
    W_Misc_SetTmxDispHidden,
    func_00423fe0,
    W_StParts_CreateSmapSymbolDirpTask,
    Q_FldDungeon_GetCellMarkerPos,
};
const SmapCalls* sCalls = &kDefaultCalls;

}  // namespace

const SmapCalls& smap_calls() { return *sCalls; }
const SmapCalls& smap_default_calls() { return kDefaultCalls; }
void W_Misc_UseSmapCalls(const SmapCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
