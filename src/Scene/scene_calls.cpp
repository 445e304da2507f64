// The scene's outgoing calls: the modules' own functions, replaceable as one table.
#include "Scene/scene_calls.h"

#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl.h"
#include "Harlow/Field/field.h"
#include "Kernel/admini.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_snd.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "platform/settings/video.h"
#include "sg/sg.h"
#include "sg/sg_engine.h"

namespace {

// Fills the scene's call table with the modules' functions and keeps the pointer that decides
// which table is in force. Scene code fetches the table with scene_calls() and calls through its
// members, so MT_Scene_UseCalls redirects the whole set at once. Small adapters stand where a
// module's parameter types differ from the table's: they copy float triples into engine vectors
// and back, or cast an untyped file request to its real type.
void* file_request(const char* path, int32_t archive) { return H_Cdvd_Request(path, archive); }
void file_read_sync(void* request) { H_Cdvd_ReadSync(static_cast<HCdvdRequest*>(request)); }

// The scene keeps its vectors as three floats; the engine's maths takes vector records.
SgV3d v3(const float* p) { return SgV3d{p[0], p[1], p[2]}; }
void put(float* out, const SgV3d& v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }
SgMatrix* matrix_rotate(SgMatrix* m, const float* axis, float angle, int32_t combine) {
  const SgV3d a = v3(axis);
  return qzsg_SgMatrixRotate(m, &a, angle, combine);
}
SgMatrix* matrix_translate(SgMatrix* m, const float* vector, int32_t combine) {
  const SgV3d t = v3(vector);
  return qzsg_SgMatrixTranslate(m, &t, combine);
}
float v3d_length(const float* vector) {
  const SgV3d v = v3(vector);
  return qzsg_SgV3dLength(&v);
}
// The input is copied into v before put() writes the result, so out and in may be the same array.
// The engine's return value is passed on unchanged.
float v3d_normalize(float* out, const float* in) {
  const SgV3d v = v3(in);
  SgV3d n{};
  const float length = qzsg_SgV3dNormalize(&n, &v);
  put(out, n);
  return length;
}
float* v3d_transform_vector(float* out, const float* vector, const SgMatrix* matrix) {
  const SgV3d v = v3(vector);
  SgV3d t{};
  qzsg_SgV3dTransformVector(&t, &v, matrix);
  put(out, t);
  return out;
}

// The entries are matched to the members of SceneCalls by position alone. Neighbours of the same
// type can be swapped without a compile error: eff_restart and eff_step, for example, both take
// one void pointer and return nothing.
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
    matrix_rotate,
    matrix_translate,
    qzsg_SgMatrixUpdate,
    v3d_length,
    v3d_normalize,
    v3d_transform_vector,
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

// Never null, because MT_Scene_UseCalls replaces null with the default table; scene_calls() relies
// on this when it dereferences the pointer.
const SceneCalls* sCalls = &kModuleCalls;

}  // namespace

const SceneCalls& scene_calls() { return *sCalls; }
const SceneCalls& scene_default_calls() { return kModuleCalls; }
// Only the pointer is stored, so a replacement table must stay alive until another one is set.
void MT_Scene_UseCalls(const SceneCalls* calls) { sCalls = calls ? calls : &kModuleCalls; }
