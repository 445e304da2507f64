// The models' table of outside calls, filled with the program's own functions.
#include "Graphics/Model/mdl_calls.h"

#include "Battle/btl_boss.h"
#include "Battle/dat_calc.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_reader.h"
#include "Harlow/Field/q_clump.h"
#include "Kernel/hsfd_async.h"
#include "sg/sg.h"
#include "sg/sg_clump.h"
#include "sg/sg_engine.h"
#include "sg/sg_im3d.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_pi_texdict.h"
#include "Harlow/Field/field.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "Presentation/presentation.h"
#include "platform/gl/gs_render_state.h"
#include "sg/sg_matfx.h"
#include "sg/sg_pds_lookup.h"
#include "sg/sg_skin.h"
#include "sg/sg_anim.h"
#include "sg/sg_uvanim.h"

// Hands out the one table of function pointers through which the model code reaches other modules,
// such as disc, sound, effects and the engine. The table is a function-local static, so the first
// call fills it and later calls return the same object. The initialiser is positional: an entry
// lands in the MdlCalls member at the same position, so a member added or moved in the struct
// needs the same change here. Neighbours with equal signatures, such as tree_step and
// tree_restart, can be swapped without a compile error. Small lambdas adapt functions whose
// arguments differ from the member's.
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
                        AfPackCreateSized,  // the payload's length bounds the binder's reads
                        AfPackRelease,
                        AfPackRefreshEndpoints,
                        AfPackMarkDirty,
                        AfPackSetColor,
                        func_001ee220,
                        mdlGetHelperMatrix,
                        H_Cdvd_Request,
                        H_Cdvd_IsFileLoaded,
                        H_Cdvd_ArchiveGetFile,
                        H_Cdvd_Destroy,
                        H_Snd_LoadBankFromMemory,
                        H_Snd_IsBankSlotReady,
                        H_Snd_IsChannelPlaying,
                        func_0010a240,
                        sdkSndStartStream,
                        H_Snd_StopSeCue,
                        func_002f6c50,
                        func_002f8810,
                        datCalcRand,
                        [] { return datCalcGetHeldWeaponType(datGetUnit(1)); },
                        datGetScenarioMode,
                        datGetFlag,
                        func_0048a2c0,
                        func_0048a3d0,
                        func_0048a480,
                        func_0048a3f0,
                        func_00468dc0,
                        func_0046a890,
                        SgpMatFXMaterialGetEffects,
                        func_004b97b0,
                        func_004b97d0,
                        func_004b96f0,
                        func_004b9370,
                        func_004b77f0,
                        func_004b78b0,
                        func_004b92d0,
                        func_004b9350,
                        func_004b6dd0,
                        func_004b6ec0,
                        func_004b6eb0,
                        qzsg_func_003d5e40,
                        func_004b7240,
                        func_00468ea0,
                        func_004699b0,
                        uttmxCreateRasterFromTmx,
                        datGetDaysSinceApr5,
                        datGetPartyId,
                        [](int32_t c, int32_t slot) { return datGetEquipmentId(c, datGetEquipmentIdx(c, slot)); },
                        func_00319490,
                        func_003192a0,
                        mdl003196d0,
                        qzsg_SgpClumpStreamRead,
                        qzsg_SgTexDictionaryStreamRead,
                        qzsg_SgTexDictionaryDestroy,
                        func_004b6a40,
                        SgtPITexDictionaryStreamRead,
                        func_004b79d0,
                        func_004b7760,
                        Q_Scene_AppendTextureToList,
                        Q_Scene_DestroyTextureList,
                        hsfdAsyncRequest,
                        hsfdAsyncTakeResult,
                        H_Cdvd_ReadSync,
                        qzsg_SgpClumpDestroy,
                        func_00491cc0,
                        Q_Clump_CreateBuckets,
                        Q_Clump_FreeState,
                        Q_Clump_UpdateObjects,
                        [](GuestAddress h, int32_t node, uint32_t flags) {
                          // The member takes three arguments and func_00466480 four, so the lambda
                          // supplies -1 as the last one. The explicit cast is there because the
                          // table passes the flags unsigned and the function takes them signed.
                          // The lambda must stay without captures: only then does it convert to
                          // the plain function pointer that the member holds.
                          return func_00466480(h, node, static_cast<int32_t>(flags), -1);  // the default size
                        },
                        AfPackReleaseByOwner,
                        mdlAnimSet,
                        Q_Clump_FindIntUsrDataFrame,
                        Q_Clump_CountIntUsrData,
                        func_00321fe0,
                        qzsg_SgIm3DTransform,
                        qzsg_SgIm3DRenderLine,
                        qzsg_SgIm3DEnd,
                        kwln::im2d_render_primitive};
  return calls;
}
