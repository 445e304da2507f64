// The movie playback task: waits for the fade-out, closes the 2D toolkits and the scene to free
// memory, creates a movie player with its work memory and a 640-wide raster, copies each decoded
// frame into a buffer of its own and draws it as a screen strip with optional fades and a pad
// skip; the release gives everything back. The script commands CALL_MOVIE and MOVIE_SYNC drive
// the idle form.
#include "Kernel/h_sfdply.h"

#include <cstdio>
#include <cstring>

#include "Harlow/Field/field.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/admini.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_fade.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"
#include "Script/scrTraceCode.h"
#include "platform/guestlib/memstr.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/settings/jq_platform.h"
#include "platform/sound/sound.h"
#include "sg/2d/sgt2d.h"
#include "sg/sg_engine.h"

GuestAddress sSfdFrameImage;
int32_t sSfdFrameColumns;
int32_t sSfdFrameRows;
GuestAddress sSfdPlayTask;

namespace {

constexpr uint32_t kAllocHint = 0x40000;
constexpr int32_t kRasterFlags = 0x584;
constexpr uint16_t kRasterFullHeight = 5, kRasterLetterbox = 6;
// Pressed-this-frame word of the pad record that tasks see.
constexpr GuestAddress kPadPressed = kwln::kPads + 14;
constexpr uint16_t kPadStart = 0x0800, kPadAnyButton = 0x09FF;

int32_t uv_dictionary_count(void* schema) {
  const GuestAddress list = qz_guest_read32(qz_h2g(schema) + kSgUvAnimSchemaList);
  return list ? qzsg__sgSListGetNumEntries(qz_g2h(list)) : 0;
}

constexpr SfdPlayServices kServices = {
    func_0057c680,       func_0057d5d8,        func_0057e378,        func_0057e530,
    func_0057ee50,       func_00581840,        func_0057db58,        func_00584338,
    H_Cdvd_StartPlayback, gsUploadRasterTiles,  qzsg_SgRasterCreate,  qzsg_SgRasterDestroy,
    qzsg_SgCameraBeginUpdate, qzsg_SgCameraEndUpdate, func_004aa550, func_004aa5c0,
    func_004b6350,       func_004b6500,        qzsg_func_003d5fb0,   qzsg_func_003d6010,
    uv_dictionary_count, MT_Scene_Destroy,     Q_FldUnit_ResetPcModelSlots, adminiForcePassedCheck,
    jqws_active,         H_Fade_IsFadeOutDone, H_Fade_SetType,       H_Fade_SetCustomColor,
    datSetFlag,          scrGetIntPara,
};
const SfdPlayServices* sServices = &kServices;

// A frame too large for the frame copy is reported once per movie.
bool sOversizeReported = false;

SfdPlayWork* work_of(KwlnTask* task) { return static_cast<SfdPlayWork*>(kwlnTaskGetWorkData(task)); }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
void* object_at(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }
GuestAddress guest_of(const void* p) { return p ? qz_h2g(p) : 0; }
const SfdMovieEntry& entry_of(int16_t movieId) {
  return *qz_guest_ptr<SfdMovieEntry>(kSfdMovieTable + static_cast<GuestAddress>(movieId) * sizeof(SfdMovieEntry));
}
void* schema() { return qz_g2h(kSgUvAnimSchema); }

void reopen_toolkits(SfdPlayWork* w) {
  if (w->toolkitsClosed != 1) return;
  w->toolkitsClosed = 0;
  sServices->open_2d(kwlnGetMainCamera());
  sServices->open_anim();
  sServices->uv_list_create(schema());
}

// Release steps 1 to 4: the player, the work memory, the frame copy and the raster.
void release_resources(SfdPlayWork* w) {
  if (w->player) {
    if (w->audioFlag) sServices->stop_audio(w->player);
    sServices->close(w->player);
    w->player = 0;
  }
  if (w->workBuffer) kwln::sg_free(qz_g2h(w->workBuffer));
  w->workBuffer = 0;
  if (w->frameCopy) kwln::sg_free(qz_g2h(w->frameCopy));
  w->frameCopy = 0;
  sSfdFrameImage = 0;
  if (w->raster) sServices->raster_destroy(qz_g2h(w->raster));
  w->raster = 0;
}

// The end of a movie: a one-shot task ends, the idle task releases and goes idle.
GuestAddress end_movie(SfdPlayWork* w) {
  if (w->oneShot) return kKwlnTaskEnd;
  H_SfdPlay_Release(w);
  return 0;
}

uint32_t power_of_two_above(int32_t n) {
  uint32_t p = 16;
  while (static_cast<int64_t>(p) < static_cast<int64_t>(n) + 1) p <<= 1;
  return p;
}

void set_up_vertices(SfdPlayWork* w, const SfdMovieEntry& e) {
  const auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera());
  float width = 0.0f, height = 0.0f, near_clip = 1.0f;
  if (camera) {
    std::memcpy(&near_clip, camera + kSgCameraNearClip, sizeof near_clip);
    GuestAddress raster;
    std::memcpy(&raster, camera + kSgCameraRaster, sizeof raster);
    if (raster) {
      width = static_cast<float>(static_cast<int32_t>(qz_guest_read32(raster + kSgRasterWidth)));
      height = static_cast<float>(static_cast<int32_t>(qz_guest_read32(raster + kSgRasterHeight)));
    }
  }
  const bool wide = sServices->widescreen() != 0;
  float left, right, top, bottom;
  if (e.rasterType == kRasterFullHeight) {
    left = wide ? 80.0f : 0.0f;
    right = wide ? 558.75f : width;
    top = wide ? 0.125f : 0.0f;
    bottom = wide ? 448.0f : height;
  } else {
    left = wide ? 31.0f : 0.0f;
    right = wide ? 609.25f : width;
    top = wide ? 0.125f : 40.0f;
    bottom = wide ? 450.0f : qzpc_ee_sub(height, 40.0f);
  }
  // Mend: the texel spans are taken over the movie raster's own size, where the console's were over
  // power-of-two sizes of the movie's: the drawing takes u and v over a raster's width and height
  // and the picture lies at the raster's corner, so the console's coordinates showed a 640-wide
  // movie over 400 columns of the screen's 640, or a 320-wide one with black beside it.
  float pw = static_cast<float>(power_of_two_above(e.width));
  float ph = static_cast<float>(power_of_two_above(e.height));
  const int32_t rw = w->raster ? static_cast<int32_t>(qz_guest_read32(w->raster + kSgRasterWidth)) : 0;
  const int32_t rh = w->raster ? static_cast<int32_t>(qz_guest_read32(w->raster + kSgRasterHeight)) : 0;
  if (rw > 0 && rh > 0) pw = static_cast<float>(rw), ph = static_cast<float>(rh);
  const float u = qzpc_ee_div(static_cast<float>(wide ? e.width : e.width + 1), pw);
  const float v = qzpc_ee_div(static_cast<float>(e.height + 1), ph);
  const float xs[4] = {left, left, right, right}, ys[4] = {top, bottom, top, bottom};
  const float us[4] = {0.0f, 0.0f, u, u}, vs[4] = {0.0f, v, 0.0f, v};
  const float z = kwln::near_screen_z(), recip_z = qzpc_ee_div(1.0f, near_clip);
  for (int i = 0; i < 4; ++i) {
    SgIm2DVertex& vx = w->vertices[i];
    vx = {};
    vx.x = xs[i];
    vx.y = ys[i];
    vx.z = z;
    vx.u = us[i];
    vx.v = vs[i];
    vx.recipZ = recip_z;
    vx.r = vx.g = vx.b = 255.0f;
    vx.a = e.fadeFlag ? 0.0f : 255.0f;
  }
}

// The start step: the player, its memory, the playback and the raster. Returns whether the movie
// goes on.
bool start_movie(SfdPlayWork* w) {
  const SfdMovieEntry& e = entry_of(w->movieId);
  func_005225a8("##### MOVIE START #####\n");
  sServices->set_flag(kSfdFlagPlaying, 1);
  sOversizeReported = false;
  w->audioFlag = e.audioFlag;
  std::memset(&w->params, 0, sizeof w->params);
  const int32_t work_size = sServices->work_size(&w->params);
  const uint32_t params[12] = {1, 5000000, static_cast<uint32_t>(e.width), static_cast<uint32_t>(e.height), 2, 1,
                               0, static_cast<uint32_t>(work_size), 17, 2, 0, 0};
  std::memcpy(w->params.words, params, sizeof params);

  sServices->set_flag(kSfdFlagQuietAlloc, 1);
  w->workBuffer = guest_of(kwln::sg_malloc(static_cast<uint32_t>(work_size) + 64, kAllocHint));
  w->frameCopy = guest_of(kwln::sg_calloc(1, kSfdFrameCopySize, kAllocHint));
  sServices->set_flag(kSfdFlagQuietAlloc, 0);
  if (!w->workBuffer || !w->frameCopy) return false;

  w->params.words[kSfdParamWork] = w->workBuffer;
  const uint32_t player = sServices->create(&w->params);
  if (!player) {
    // Mend: without a player the movie ends here, instead of frame sync and playback on player 0.
    fprintf(stderr, "H_SfdPlay: no movie player for movie %d\n", w->movieId);
    return false;
  }
  sServices->set_sync(player, 0);
  w->player = player;
  sServices->start_playback(player, static_cast<const char*>(object_at(e.name)), w->audioFlag ? 1 : 0);

  sServices->set_flag(kSfdFlagQuietAlloc, 1);
  void* raster = nullptr;
  if (e.rasterType == kRasterFullHeight) raster = sServices->raster_create(640, 448, 32, kRasterFlags);
  else if (e.rasterType == kRasterLetterbox) raster = sServices->raster_create(640, 368, 32, kRasterFlags);
  sServices->set_flag(kSfdFlagQuietAlloc, 0);
  w->raster = guest_of(raster);
  if (!raster) return false;

  set_up_vertices(w, e);
  w->state = kSfdFadeIn;
  return true;
}

GuestAddress prepare(SfdPlayWork* w) {
  if (!sServices->fade_out_done()) return 0;
  ++w->step;
  switch (w->step) {
    case 1:
      sServices->close_anim();
      sServices->close_2d();
      w->toolkitsClosed = 1;
      sServices->reset_pc_model_slots();
      sServices->admini_force_passed();
      break;
    case 3:
      sServices->scene_destroy();
      break;
    case 6:
      if (sServices->uv_dictionary_count(schema()) != 0) Q_Assert("h_sfdply.c", 384);
      sServices->uv_list_destroy(schema());
      break;
    case 10:
      if (!start_movie(w)) return end_movie(w);
      break;
    default:
      break;
  }
  return 0;
}

bool skipped(int16_t movieId) {
  const uint16_t pressed = static_cast<uint16_t>(qz_guest_read32(kPadPressed) & 0xFFFF);
  switch (movieId) {
    case 32: case 33: case 42: return false;
    case 1: case 35: return (pressed & kPadAnyButton) != 0;
    default: return (pressed & kPadStart) != 0;
  }
}

void set_fade_colour(int16_t movieId) {
  switch (movieId) {
    case 10: case 15: case 23:
      sServices->fade_set_type(8);
      sServices->fade_set_color(15, 31, 40);
      break;
    case 24: case 28: case 41:
      sServices->fade_set_type(8);
      sServices->fade_set_color(255, 255, 255);
      break;
    default:
      break;
  }
}

// Takes the player's current frame into the frame copy and steps the fades.
void take_frame(SfdPlayWork* w, const SfdMovieEntry& e) {
  SfdFrameInfo info{};
  sServices->get_frame(w->player, &info);
  if (!info.pixels) return;
  if (w->state == kSfdPlaying && e.fadeFlag && info.frameNumber >= e.fadeOutStart) {
    set_fade_colour(w->movieId);
    w->fadeOutCount = 0;
    w->state = kSfdFadeOut;
  }
  w->frameWidth = info.width;
  w->frameHeight = info.height;
  sSfdFrameColumns = info.columns;
  sSfdFrameRows = info.rows;
  // Mend: a frame larger than the frame copy is not copied (the last frame stays on screen).
  if (info.width < 0 || info.height < 0 || info.width > kSfdMaxFrameWidth || info.height > kSfdMaxFrameHeight) {
    if (!sOversizeReported)
      fprintf(stderr, "H_SfdPlay: movie %d frame of %d x %d is larger than 640 x 448; not shown\n", w->movieId,
              info.width, info.height);
    sOversizeReported = true;
  } else {
    func_00521250(qz_g2h(w->frameCopy), qz_g2h(info.pixels), static_cast<uint32_t>(info.width * info.height * 4));
    sSfdFrameImage = w->frameCopy;
  }
  uint8_t alpha;
  if (w->state == kSfdFadeOut) {
    ++w->fadeOutCount;
    if (e.fadeOutLength == 0) {
      alpha = 0;  // mend: a fade-out of 0 frames is immediate (it divided by zero)
      w->state = kSfdEnd;
    } else {
      alpha = static_cast<uint8_t>(255 - w->fadeOutCount * 255 / e.fadeOutLength);
      if (w->fadeOutCount >= e.fadeOutLength) w->state = kSfdEnd;
    }
  } else if (w->state == kSfdFadeIn && e.fadeInLength) {
    ++w->fadeInCount;
    alpha = static_cast<uint8_t>(w->fadeInCount * 255 / e.fadeInLength);
    if (w->fadeInCount == e.fadeInLength) w->state = kSfdPlaying;
  } else if (w->state == kSfdFadeIn) {
    alpha = 255;
  } else {
    return;  // playing (or ending): the vertices keep their alpha
  }
  for (SgIm2DVertex& v : w->vertices) {
    v.r = v.g = v.b = 255.0f;
    v.a = alpha;
  }
}

void draw(SfdPlayWork* w) {
  void* camera = kwlnGetMainCamera();
  if (!sServices->camera_begin(camera)) return;
  const uint32_t fog = kwln::get_render_state(14);
  kwln::set_render_state(14, 0);
  if (sSfdFrameImage) {
    sServices->upload(object_at(w->raster), sSfdFrameImage, sSfdFrameColumns, sSfdFrameRows);
    kwln::set_render_states({{20, 1}, {6, 0}, {7, 2}, {8, 0}, {10, 5}, {11, 9}, {9, 1}, {12, 1}, {2, 3}, {1, w->raster}});
    kwln::im2d_render_primitive(kSgPrimTriStrip, w->vertices, 4);
  }
  kwln::set_render_state(14, fog);
  sServices->camera_end(camera);
}

GuestAddress play(SfdPlayWork* w) {
  const SfdMovieEntry& e = entry_of(w->movieId);
  if (skipped(w->movieId)) w->state = kSfdEnd;
  take_frame(w, e);
  sServices->release_frame(w->player);
  const int32_t status = sServices->status(w->player);
  if (status == 3 || status == 4) {
    w->state = kSfdEnd;
    return 0;
  }
  draw(w);
  return 0;
}

KwlnTask* create_task(KwlnTask* parent, int16_t movieId, uint32_t oneShot) {
  auto* w = static_cast<SfdPlayWork*>(kwln::sg_calloc(1, sizeof(SfdPlayWork), kAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, "H_SfdPlay", kSfdTaskPriority, H_SfdPlay_UpdateTask, H_SfdPlay_DestroyTask, w);
  if (!task) {
    kwln::sg_free(w);
    return nullptr;
  }
  w->oneShot = oneShot;
  w->movieId = movieId;
  w->toolkitsClosed = 0;
  return task;
}

}  // namespace

void H_SfdPlay_UseServices(const SfdPlayServices* services) { sServices = services ? services : &kServices; }

KwlnTask* H_SfdPlay_CreateTask(KwlnTask* parent, int32_t movieId) {
  return create_task(parent, static_cast<int16_t>(movieId), 1);
}

KwlnTask* func_0010bce0(KwlnTask* parent, int32_t movieId) { return H_SfdPlay_CreateTask(parent, movieId); }
QZ_NATIVE(0x10BCE0, func_0010bce0, "ppi");

KwlnTask* H_SfdPlay_CreateTaskIdle(KwlnTask* parent) {
  KwlnTask* task = create_task(parent, kSfdIdleMovieId, 0);
  sSfdPlayTask = guest_of(task);
  return task;
}

GuestAddress H_SfdPlay_UpdateTask(KwlnTask* task) {
  SfdPlayWork* w = work_of(task);
  switch (w->state) {
    case kSfdIdle:
      reopen_toolkits(w);
      if (w->oneShot == 1) {
        w->fadeOutCount = w->fadeInCount = 0;
        w->state = kSfdPrepare;
      }
      return 0;
    case kSfdPrepare: return prepare(w);
    case kSfdFadeIn:
    case kSfdPlaying:
    case kSfdFadeOut: return play(w);
    case kSfdEnd:
      if (w->movieId == 24 || w->movieId == 28) {
        sServices->fade_set_type(8);
        sServices->fade_set_color(255, 255, 255);
      }
      return end_movie(w);
    default: return 0;
  }
}

QZ_HOSTFN(H_SfdPlay_UpdateTask, "ip");

void H_SfdPlay_DestroyTask(KwlnTask* task) {
  SfdPlayWork* w = work_of(task);
  if (!w) return;
  release_resources(w);
  sServices->set_flag(kSfdFlagPlaying, 0);
  if (w->oneShot == 0) sSfdPlayTask = 0;
  reopen_toolkits(w);
  kwln::sg_free(w);
}

QZ_HOSTFN(H_SfdPlay_DestroyTask, "vp");

void H_SfdPlay_Release(SfdPlayWork* w) {
  release_resources(w);
  sServices->set_flag(kSfdFlagPlaying, 0);
  w->step = 0;
  w->state = kSfdIdle;
}

int32_t H_SfdPlayCmd_CALL_MOVIE() {
  const int32_t movieId = sServices->int_param(0);
  // Mend: the id comes from a script file; one outside the movie table is refused rather than
  // read as a row from the data behind it.
  if (movieId < 0 || movieId >= kSfdMovieRows) {
    fprintf(stderr, "CALL_MOVIE: movie %d refused: the movie table has %d rows\n", movieId, kSfdMovieRows);
    return 1;
  }
  if (!sSfdPlayTask) H_SfdPlay_CreateTaskIdle(nullptr);
  KwlnTask* task = task_at(sSfdPlayTask);
  if (!task) {
    fprintf(stderr, "CALL_MOVIE: no movie task could be made; movie %d not played\n", movieId);
    return 1;
  }
  SfdPlayWork* w = work_of(task);
  // Mend: a movie asked for while another is on its way would leak the player, its buffers and
  // the raster; it is refused.
  if (w->state != kSfdIdle) {
    fprintf(stderr, "CALL_MOVIE: movie %d refused: movie %d is still playing\n", movieId, w->movieId);
    return 1;
  }
  w->movieId = static_cast<int16_t>(movieId);
  w->step = 0;
  w->fadeOutCount = w->fadeInCount = 0;
  w->state = kSfdPrepare;
  return 1;
}
QZ_PATCH(0x7BA000, H_SfdPlayCmd_CALL_MOVIE, "i");

int32_t H_SfdPlayCmd_MOVIE_SYNC() {
  KwlnTask* task = task_at(sSfdPlayTask);
  return !task || work_of(task)->state == kSfdIdle ? 1 : 0;
}
QZ_PATCH(0x7BA008, H_SfdPlayCmd_MOVIE_SYNC, "i");
