// The models' table of outside calls, filled with the program's own functions.
#include "Graphics/Model/mdl_calls.h"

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
                        kwln::get_render_state};
  return calls;
}
