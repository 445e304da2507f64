// The models' table of outside calls, filled with the program's own functions.
#include "Graphics/Model/mdl_calls.h"

#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl.h"
#include "Harlow/Field/field.h"
#include "Kernel/main.h"
#include "platform/gl/gs_render_state.h"

MdlCalls& mdl_calls() {
  static MdlCalls calls{Q_Clump_MatUsrDataGetInt,
                        Q_Fldrc_SetMaterialColorUserData,
                        Q_Fldrc_EnsureMaterialColorBackup,
                        Q_Clump_RenderVisibleAtomics,
                        {func_001a7b50, func_001a7fc0, func_001a8140},
                        SgpGsRenderStateSet,
                        kwln::set_render_state,
                        kwln::get_render_state,
                        FUN_0034fcd0,
                        FUN_0034fcf0,
                        FUN_0034fd50,
                        FUN_0034fd30,
                        FUN_0034fd10,
                        FUN_0034ff70,
                        func_0034fd70,
                        mdlEffectSetMatrixPose,
                        mdlEffectSetPackedColor,
                        AfPackCreate,
                        AfPackRelease,
                        AfPackRefreshEndpoints,
                        AfPackMarkDirty,
                        AfPackSetColor,
                        func_001ee220,
                        mdlGetHelperMatrix};
  return calls;
}
