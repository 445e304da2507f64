// Authoring: the checks of the raster and the source, the power-of-two block from the port heap
// (filled through the guest library's copy and fill, which the content tracking sees), the upload
// and the all-or-nothing undo.
#include "platform/gl/authored_raster.h"

#include <cstdio>

#include "platform/gl/context.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/raster_table.h"
#include "platform/gl/raster_upload.h"
#include "platform/gl/renderer_services.h"
#include "platform/gl/texture_dump.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/memstr.h"
#include "platform/qzcontent_source.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_raster.h"

namespace {

// Puts a replacement picture into a texture raster in one step that either completes or is undone.
// Both authoring entry points run through author(), which makes its checks first, attaches the
// content record, gets a block from the port heap, copies the rows into it and uploads it as the
// texture. The mode decides where the block comes from: Create resizes the one the new raster
// already has, Update allocates one for a raster without storage. The pitch and rows that success
// leaves in the content record are what the shadow query hands out later.
enum class Mode { Create, Update };

// Mended: the engine create sets the do-not-allocate bit from create flag 0x80, so the flags
// 0x584 leave a raster without a block, which create mode refuses; the create asks for type 4,
// format 8888 without that flag (0x504), so that it gets the block create mode resizes.
constexpr int32_t kAuthoredCreateFlags = 0x504;

// Doubles from 1 until v is reached, so 640 gives 1024 and 512 stays 512. It needs v to be at
// least 1, which author() has checked before it calls.
uint64_t pow2_at_least(int64_t v) {
  uint64_t p = 1;
  while (p < uint64_t(v)) p <<= 1;
  return p;
}

int author(SgRaster* r, const uint8_t* px, int32_t w, int32_t h, const QzContentSource* source, Mode mode) {
  // 1.
  QzContentSource authored;
  if (!r || !px || !qz_guest_asset_buffer_contains(r, sizeof(SgRaster)) ||
      !qz_content_source_authored(&authored, source))
    return -1;
  // 2.
  QzglRasterRecord* rec = qzgl_raster_find(r);
  // The record has to be untouched: with no texture, no content and origin 0 on entry, the undo in
  // step 11 can simply set them back to null and 0.
  if (!rec || rec->texture || rec->borrowed || rec->frame_index || rec->content || rec->content_origin != 0)
    return -1;
  // 3.
  const bool no_storage = (r->flags & kSgRasterNoStorage) != 0;
  if (mode == Mode::Update && (rec->pixels || !no_storage)) return -1;
  if (mode == Mode::Create && (!rec->pixels || no_storage)) return -1;
  // 4.
  if ((r->type & 7) != kQzglRasterTexture || r->format != 5 || r->palette || r->pixels || r->depth != 32 ||
      r->offsetX || r->offsetY)
    return -1;
  if (r->parent != 0 && r->parent != qz_h2g(r)) return -1;
  // The upper limit keeps a tight row of w * 4 bytes within 31 bits: 0x1FFFFFFF * 4 is 0x7FFFFFFC.
  if (w < 1 || h < 1 || w != r->width || w > 0x1FFFFFFF || h != r->height) return -1;
  // 5.
  if (!qzgl_device_ready()) return -1;
  // A 640 by 480 picture gets a 1024 by 512 block with a pitch of 4096, 2097152 bytes in all. The
  // texture limit is tested against these rounded sizes because they are what is uploaded.
  const uint64_t W2 = pow2_at_least(w), H2 = pow2_at_least(h);
  GLint max_size = 0;
  qzgl_glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  if (max_size <= 0 || uint64_t(max_size) < W2 || uint64_t(max_size) < H2) return -1;
  // Leaves W2 at 2^28 at most, so the pitch is at most 2^30 and fits the int32_t it is cast to
  // below.
  if (W2 >= (uint64_t(1) << 29)) return -1;
  const uint64_t pitch = W2 * 4;
  if (pitch * H2 > 0xFFFFFFFFu) return -1;
  const uint32_t bytes = uint32_t(pitch * H2);
  // 6.
  if (qz_content_raster_set(&rec->content, &authored) != 0) return -1;
  // From here on a failure has something to undo, so it runs on to step 11 instead of returning.
  rec->content_origin = uint8_t(authored.origin);
  auto* content = static_cast<QzContentRecord*>(rec->content);
  // 7.
  uint8_t* block;
  if (mode == Mode::Create) {
    block = static_cast<uint8_t*>(qzpc_heap_realloc(rec->pixels, bytes));
    // Mended: the resize may move the block, so the record takes it at once; a later failure
    // would otherwise leave the record on the freed block.
    if (block) {
      rec->pixels = block;
      rec->block_bytes = bytes;
    }
  } else {
    // Update keeps the new block in the local until the upload has worked, so the undo frees it in
    // this mode only; in Create the record already holds it.
    block = static_cast<uint8_t*>(qzpc_heap_malloc(bytes));
  }
  // Tells a GL failure from a failed allocation, since only the first is reported in step 11.
  bool uploaded = false;
  uint32_t gl_error = 0;
  if (block) {
    // 8.
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = block + uint64_t(y) * pitch;
      func_00521250(row, px + uint64_t(y) * uint64_t(w) * 4, uint32_t(w) * 4);
      // For w = 640, 2560 bytes are copied and the remaining 1536 of the 4096 are zeroed.
      if (pitch > uint64_t(w) * 4) func_00521408(row + uint64_t(w) * 4, 0, uint32_t(pitch - uint64_t(w) * 4));
    }
    if (H2 > uint64_t(h)) func_00521408(block + uint64_t(h) * pitch, 0, uint32_t((H2 - h) * pitch));
    // 9.
    qzgl_raster_upload_rgba(rec, int32_t(W2), int32_t(H2), block);
    uploaded = true;
    gl_error = qzgl_glGetError();
    // 10.
    if (gl_error == GL_NO_ERROR && rec->texture) {
      rec->pixels = block;
      rec->block_bytes = bytes;
      rec->mipmap_k = 0;
      rec->mipmap_l = 0;
      content->authored_pitch = int32_t(pitch);
      content->authored_rows = int32_t(H2);
      // The strides are the block's while the saved width and height are the picture's, so the
      // padding counts only in the former.
      r->stride = int32_t(pitch);
      r->savedStride = int32_t(pitch);
      r->savedWidth = w;
      r->savedHeight = h;
      r->flags &= uint8_t(~kSgRasterNoStorage);
      if (qz_content_sources_enabled()) qz_content_source_mark(block, bytes, &content->source);
      return 0;
    }
  }
  // 11.
  if (uploaded) qz_content_raster_upload_error(&content->source, gl_error);
  if (rec->texture) {
    qzgl_im2d_flush();
    qzgl_glDeleteTextures(1, &rec->texture);
    rec->texture = 0;
  }
  if (mode == Mode::Update && block) qzpc_heap_free(block);
  qz_content_raster_free(rec->content);
  rec->content = nullptr;
  rec->content_origin = 0;
  return -1;
}

}  // namespace

void* qzgl_raster_create_authored(const uint8_t* rgba, int32_t width, int32_t height, const QzContentSource* source) {
  auto* r = static_cast<SgRaster*>(qzsg_SgRasterCreate(width, height, 32, kAuthoredCreateFlags));
  if (!r) return nullptr;
  if (author(r, rgba, width, height, source, Mode::Create) != 0) {
    qzsg_SgRasterDestroy(r);
    return nullptr;
  }
  return r;
}

int qzgl_raster_set_authored_rgba(void* raster, const uint8_t* rgba, int32_t width, int32_t height,
                                  const QzContentSource* source) {
  return author(static_cast<SgRaster*>(raster), rgba, width, height, source, Mode::Update);
}

// The outputs are zeroed before the first test, so a caller that gets null never reads stale
// sizes.
void* qzgl_raster_authored_shadow(const void* raster, int32_t* pitch, int32_t* rows) {
  if (pitch) *pitch = 0;
  if (rows) *rows = 0;
  if (!raster || !qz_guest_asset_buffer_contains(raster, sizeof(SgRaster))) return nullptr;
  const QzglRasterRecord* rec = qzgl_raster_find(raster);
  if (!rec || !rec->pixels || rec->borrowed || rec->frame_index || !rec->content) return nullptr;
  const auto* content = static_cast<const QzContentRecord*>(rec->content);
  if (content->authored_pitch <= 0 || content->authored_rows <= 0) return nullptr;
  if (pitch) *pitch = content->authored_pitch;
  if (rows) *rows = content->authored_rows;
  return rec->pixels;
}

QZ_HOSTFN(qzgl_raster_create_authored, "ppiip");
QZ_HOSTFN(qzgl_raster_set_authored_rgba, "ippiip");
QZ_HOSTFN(qzgl_raster_authored_shadow, "pppp");
