// The scene's outgoing calls: the modules' own functions, replaceable as one table.
#include "Scene/scene_calls.h"

#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl.h"
#include "Harlow/Field/field.h"
#include "Kernel/admini.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_snd.h"
#include "Script/scrScriptProcess.h"
#include "platform/settings/video.h"
#include "sg/sg.h"
#include "sg/sg_engine.h"

namespace {

void* file_request(const char* path, int32_t archive) { return H_Cdvd_Request(path, archive); }
void file_read_sync(void* request) { H_Cdvd_ReadSync(static_cast<HCdvdRequest*>(request)); }

const SceneCalls kModuleCalls = {
    mdlDestroy,
    mdlGetMatrix,
    mdlGetClumpFrame,
    mdlTranslate,
    mdlRotate,
    mdlScale,
    mdlAnimEntryIsPlaceholder,
    mdlAnimSetSpeed,
    mdlAnimSet,
    mdlAnim00318770,
    mdlGetColor,
    mdlSetColor,
    mdlSetSpecialTransparency,
    mdlClearSpecialTransparency,
    FUN_0034fcd0,
    FUN_0034fcf0,
    FUN_0034fd10,
    FUN_0034fd30,
    func_0034fd70,
    FUN_0034ff70,
    mdlEffectSetChildPositionVec,
    mdlEffectSetMatrixPose,
    mdlEffectBuildObjectMatrix,
    mdlEffectGetPackedColor,
    mdlEffectSetPackedColor,
    mdlEffectSeqStart,
    mdlEffectSeqStop,
    effMiscRandFloat,
    Q_Field_Get,
    Q_Fldrc_RequestFldPac,
    Q_Fldrc_QueueFieldResources,
    Q_Fldrc_CreateFilterTask,
    Q_Fldrc_Init,
    Q_Scene_InitCharLight,
    Q_Scene_InitNpcLight,
    FldRc_Destroy,
    Q_FldDungeon_GetCurrentFloor,
    Q_Data_ReleasePackData,
    Q_Data_ReleaseNmScript,
    Q_Data_ReleaseNsScript,
    Q_FldEvent_ReleaseTableData,
    Q_FldFrame_CreateCtlTask,
    Q_FldShadow_CreateRenderTexTask,
    Q_FldShadow_SetRenderTexMode,
    Vpad_BuildRotatedQuad,
    Q_FldFrame_IsPointInTriangle,
    Q_View_SetFov,
    qzsg_SgMatrixCreate,
    qzsg_SgMatrixDestroy,
    qzsg_SgMatrixInvert,
    qzsg_SgMatrixMultiply,
    qzsg_SgMatrixRotate,
    qzsg_SgMatrixTranslate,
    qzsg_SgMatrixUpdate,
    qzsg_SgV3dLength,
    qzsg_SgV3dNormalize,
    qzsg_SgV3dTransformVector,
    qzsg_SgFrameGetLTM,
    qzsg_func_003e99a0,
    qzsg_SgFreeListPurgeAllFreeLists,
    qzsg_SgFrameSetIdentity,
    qzsg_SgFrameTransform,
    adminiGetNowSeqId,
    H_Cdvd_FileExists,
    file_request,
    file_read_sync,
    H_Cdvd_CacheFindFile,
    sdkSndStartStream,
    jqws_scene_fov,
    scrGetIntPara,
};

const SceneCalls* sCalls = &kModuleCalls;

}  // namespace

const SceneCalls& scene_calls() { return *sCalls; }
const SceneCalls& scene_default_calls() { return kModuleCalls; }
void MT_Scene_UseCalls(const SceneCalls* calls) { sCalls = calls ? calls : &kModuleCalls; }
