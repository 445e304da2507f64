// The opening's resources: the logo and title archive requests, their conversion into rasters and
// the title texture set once loaded, the getters and the release.
#include "Main/OpEd/op_res.h"

#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"

namespace {

constexpr const char* kSource = "src/Main/OpEd/op_res";
// Flag 1 of a request: 256 zero bytes follow the loaded data.
constexpr int32_t kRequestZeroTail = 1;

const OpResServices kOwn = {H_Cdvd_Request, H_Cdvd_IsFileLoaded, H_Cdvd_ArchiveGetFile, H_Cdvd_Destroy,
                            bp_tex_build_set, func_0021cc20,       bp_tex_create_tmx_raster, qzsg_SgRasterDestroy};
const OpResServices* sServices = &kOwn;

// The module global word of the bound part.
GuestAddress sWork = 0;

OpResWork* bound(int line) {
  if (!sWork) {
    Q_Assert(kSource, line);
    return nullptr;
  }
  return qz_guest_ptr<OpResWork>(sWork);
}

template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
template <class T>
GuestAddress addr(T* p) {
  return p ? qz_h2g(p) : 0;
}

// Member `index` of a loaded archive. The archives come from the disc: a member the image does not
// hold gives nothing (null), and the builders read no further than the member's size.
const void* member(GuestAddress request, int32_t index, uint32_t* size) {
  *size = 0;
  return sServices->archive_get_file(at<HCdvdRequest>(request), index, size);
}
GuestAddress raster_of(GuestAddress request, int32_t index) {
  uint32_t size;
  const void* m = member(request, index, &size);
  // Mend: a missing member leaves its raster slot empty rather than reading past the archive.
  return m ? addr(sServices->tmx_raster(m, size)) : 0;
}
GuestAddress set_of(GuestAddress request, int32_t index) {
  uint32_t size;
  const void* m = member(request, index, &size);
  return m ? addr(sServices->tex_set_build(m, size)) : 0;
}

void destroy_raster(GuestAddress* slot) {
  // Mend: an empty slot (missing member) is skipped, not handed to the engine.
  if (void* r = at<void>(*slot)) sServices->raster_destroy(r);
  *slot = 0;
}

void request(OpResWork* w, uint32_t bit, const char* path, GuestAddress* slot, int line) {
  if ((w->pending | w->loaded) & bit) Q_Assert(kSource, line);
  *slot = addr(sServices->request(path, kRequestZeroTail));
  w->pending |= bit;
}

void release(GuestAddress* request) {
  if (HCdvdRequest* r = at<HCdvdRequest>(*request)) sServices->destroy_request(r);
  *request = 0;
}

bool finished(OpResWork* w, uint32_t bit, GuestAddress request) {
  return (w->pending & bit) && cdvd::loaded_or_stop(at<HCdvdRequest>(request), sServices->is_loaded(at<HCdvdRequest>(request)));
}

}  // namespace

void opResUseServices(const OpResServices* services) { sServices = services ? services : &kOwn; }
OpResWork* opResWork() { return at<OpResWork>(sWork); }

void opResInit(OpResWork* part) {
  part->pending = 0;
  part->loaded = 0;
  // Mend: the resource words start empty too (the block is not zeroed), so that the root's
  // destroy of the title, which runs on every destruction, hands the engine no stale word when
  // the title never loaded.
  part->titleRequest = part->titleSet = part->logoRequest = 0;
  for (GuestAddress& r : part->titleRasters) r = 0;
  for (GuestAddress& r : part->logoRasters) r = 0;
  sWork = qz_h2g(part);
}

void opResShutdown() {
  OpResWork* w = bound(60);
  if (!w) return;
  if (w->loaded & kOpResTitle) opResDestroyTitle();
  if (w->loaded & kOpResLogo) opResDestroyLogo();
  sWork = 0;
}

void opResRequestTitle() {
  if (OpResWork* w = bound(80)) request(w, kOpResTitle, kOpResTitlePath, &w->titleRequest, 81);
}
uint32_t opResCheckRequestTitle() {
  OpResWork* w = bound(90);
  return w ? (w->pending & kOpResTitle) : 0;
}
void opResRequestLogo() {
  if (OpResWork* w = bound(100)) request(w, kOpResLogo, kOpResLogoPath, &w->logoRequest, 101);
}
uint32_t opResCheckRequestLogo() {
  OpResWork* w = bound(110);
  return w ? (w->pending & kOpResLogo) : 0;
}

// The getters do not test the loaded flags; an index outside the table gives nothing.
void* opResGetTitleRaster(int32_t n) {
  OpResWork* w = bound(120);
  // Mend: an index outside 0..13 gives null instead of a word past the table.
  return (w && n >= 0 && n < kOpResTitleRasters) ? at<void>(w->titleRasters[n]) : nullptr;
}
BpTexSet* opResGetTitleSprite(int32_t) {
  OpResWork* w = bound(130);
  return w ? at<BpTexSet>(w->titleSet) : nullptr;
}
void* opResGetLogoRaster(int32_t n) {
  OpResWork* w = bound(140);
  // Mend: an index outside 0..1 gives null instead of a word past the table.
  return (w && n >= 0 && n < kOpResLogoRasters) ? at<void>(w->logoRasters[n]) : nullptr;
}

void opResDestroyTitle() {
  OpResWork* w = bound(150);
  if (!w) return;
  for (GuestAddress& r : w->titleRasters) destroy_raster(&r);
  if (BpTexSet* s = at<BpTexSet>(w->titleSet)) sServices->tex_set_destroy(s);
  w->titleSet = 0;
  w->loaded &= ~kOpResTitle;
}

void opResDestroyLogo() {
  OpResWork* w = bound(160);
  if (!w) return;
  for (GuestAddress& r : w->logoRasters) destroy_raster(&r);
  w->loaded &= ~kOpResLogo;
}

void opResUpdate() {
  OpResWork* w = bound(170);
  if (!w) return;
  if (finished(w, kOpResTitle, w->titleRequest)) {
    w->titleSet = set_of(w->titleRequest, 0);
    for (int32_t i = 0; i < kOpResTitleRasters; ++i) w->titleRasters[i] = raster_of(w->titleRequest, 1 + i);
    w->loaded |= kOpResTitle;
    release(&w->titleRequest);
    w->pending &= ~kOpResTitle;
  }
  if (finished(w, kOpResLogo, w->logoRequest)) {
    for (int32_t i = 0; i < kOpResLogoRasters; ++i) w->logoRasters[i] = raster_of(w->logoRequest, i);
    w->loaded |= kOpResLogo;
    release(&w->logoRequest);
    w->pending &= ~kOpResLogo;
  }
}
