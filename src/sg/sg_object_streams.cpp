// Camera, frame-list, texture and texture-dictionary chunks.
#include "sg/sg_object_streams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sg/sg.h"
#include "sg/sg_base.h"
#include "sg/sg_engine.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"
#include "sg/sg_plugin.h"

namespace {

// Converts cameras, frame lists, textures and texture dictionaries to and from nested stream
// chunks. A writer first computes the length, because the chunk header goes out before its
// content, then writes a struct chunk, the object's parts and the extension with the plug-ins'
// data. The size functions must therefore count just what the writers emit. The object readers
// start at the struct, behind the object's own header, build the object, let the plug-ins read
// into it and undo their work on failure. Frame, texture and dictionary reads create their objects
// through the table of sg_object_services, so a changed entry there changes what they build.
constexpr uint32_t kListHint = 0x4000E, kReadListHint = 0x3000E;
constexpr uint32_t kFrameRecordSize = 56;
constexpr uint32_t kHeader = kSgChunkHeaderSize;

SgPluginRegistry* reg(GuestAddress a) { return qz_guest_ptr<SgPluginRegistry>(a); }
// Fields of untyped objects are reached by byte offset; the copy avoids any demand on alignment or
// type.
uint32_t word(const void* object, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(object) + offset, 4);
  return v;
}
void set_word(void* object, uint32_t offset, uint32_t v) { std::memcpy(static_cast<uint8_t*>(object) + offset, &v, 4); }
void* frame_at(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }
GuestAddress* entries(const SgFrameList* list) { return qz_guest_ptr<GuestAddress>(list->frames); }
SgMatrix* modelling(void* frame) { return reinterpret_cast<SgMatrix*>(static_cast<uint8_t*>(frame) + kSgFrameMatrix); }

bool write_header(SgStream* s, uint32_t type, uint32_t length) {
  return qzsg__sgStreamWriteVersionedChunkHeader(s, type, length, kSgLibraryVersion, kSgLibraryBuild) != nullptr;
}
// Reads up to `size` bytes of a struct of `length` bytes into `out` (zeroed first) and skips the rest.
bool read_struct(SgStream* s, void* out, uint32_t size, uint32_t length) {
  std::memset(out, 0, size);
  // A 12-byte struct read into a 4-byte record takes 4 bytes and skips 8; a 2-byte struct fills 2
  // bytes and leaves the other two zero.
  const uint32_t take = std::min(size, length);
  if (qzsg_SgStreamRead(s, out, take) != take) return false;
  return length <= take || qzsg_SgStreamSkip(s, length - take) != nullptr;
}
// The next chunk of the type without a version check (the chunk-info readers).
bool find_any_version(SgStream* s, uint32_t wanted, uint32_t* length) {
  for (;;) {
    uint32_t type, len, version;
    if (!qzsg_SgStreamReadChunkHeader(s, &type, &len, &version, nullptr)) return false;
    if (type == wanted) {
      *length = len;
      return true;
    }
    // Skipping the whole content puts the stream at the next chunk header. The search ends with
    // false when no further header can be read.
    if (!qzsg_SgStreamSkip(s, len)) return false;
  }
}
// Counts the plug-ins' data without the extension's chunk header, which callers add as kHeader.
uint32_t plugin_size(GuestAddress registry, const void* object) {
  return static_cast<uint32_t>(qzsg__sgPluginRegistryGetSize(reg(registry), object));
}
bool write_extension(GuestAddress registry, SgStream* s, const void* object) {
  return qzsg__sgPluginRegistryWriteDataChunks(reg(registry), s, object) != nullptr;
}
bool read_extension(GuestAddress registry, SgStream* s, void* object) {
  return qzsg__sgPluginRegistryReadDataChunks(reg(registry), s, object) != nullptr;
}

// ---- Default services: subsystem 8's entries ----
void* frame_create() { return qzsg_SgFrameCreate(); }
void* texture_read(const char* name, const char* mask) { return qzsg_SgTextureRead(name, mask); }
int32_t texture_destroy(void* t) { return qzsg_SgTextureDestroy(t); }

// Destroys the dictionary, which drops the one reference it holds of each of its textures.
// Mended: the textures are not released a second time beside it, which freed a texture held
// elsewhere while it was still referenced.
void destroy_dictionary(void* dictionary) { sg_object_services().dictionaryDestroy(dictionary); }

// Builds the word a texture is streamed as: the low 16 bits come from the texture, and bit 16 is
// set when its raster's format byte lacks 0x10. A stored 0x1106 over such a raster becomes
// 0x11106. Without a raster, bit 16 stays clear.
uint32_t texture_word(const void* texture) {
  uint32_t w = word(texture, kSgTextureFilter) & 0xFFFF;
  if (const GuestAddress raster = word(texture, 0)) {
    if (!(*static_cast<const uint8_t*>(qz_g2h(raster + kSgRasterFormat)) & 0x10)) w |= 0x10000;
  }
  return w;
}

// The device's native size of a texture (standard function 25), or false.
bool native_size(const void* texture, uint32_t* size) {
  uint32_t n = 0;
  if (!sg_standard_function(kSgStdNativeTextureSize, &n, const_cast<void*>(texture), 0)) return false;
  *size = n;
  return true;
}

// State of the sizing walk. The total starts with the dictionary's struct chunk, its header and
// four bytes of content. Failure is kept in ok, since the caller does not look at what the walk
// itself returns.
struct SizeWalk {
  uint32_t total = 16;
  bool ok = true;
};
void* add_texture_size(void* texture, void* data) {
  auto* walk = static_cast<SizeWalk*>(data);
  uint32_t n;
  if (!native_size(texture, &n)) {
    walk->ok = false;
    return nullptr;
  }
  // Two headers per texture: one for its native chunk and one for the extension inside it.
  walk->total += n + kHeader + plugin_size(kSgTextureRegistry, texture) + kHeader;
  return texture;
}
void* count_texture(void* texture, void* data) {
  ++*static_cast<uint32_t*>(data);
  return texture;
}
struct WriteWalk {
  SgStream* stream;
  bool ok = true;
};
// Writes one texture as header, native data and extension. The steps are chained, so the first one
// that fails stops the rest and clears ok for the caller to test after the walk.
void* write_texture(void* texture, void* data) {
  auto* walk = static_cast<WriteWalk*>(data);
  uint32_t n;
  bool ok = native_size(texture, &n);
  // The same sum as in the sizing walk less one header, as a chunk's length does not count its own
  // header.
  const uint32_t length = ok ? n + plugin_size(kSgTextureRegistry, texture) + kHeader : 0;
  ok = ok && write_header(walk->stream, kSgChunkNativeTexture, length) &&
       sg_standard_function(kSgStdNativeTextureWrite, walk->stream, texture, static_cast<int32_t>(length)) &&
       write_extension(kSgTextureRegistry, walk->stream, texture);
  if (!ok) {
    walk->ok = false;
    return nullptr;
  }
  return texture;
}

// The frame module works on typed records; the streams hold frames as plain pointers.
void* frame_add_child(void* parent, void* child) {
  return qzsg_SgFrameAddChild(static_cast<SgFrame*>(parent), static_cast<SgFrame*>(child));
}
void* frame_add_child_no_update(void* parent, void* child) {
  return qzsg_SgFrameAddChildNoUpdate(static_cast<SgFrame*>(parent), static_cast<SgFrame*>(child));
}
int32_t frame_destroy_hierarchy(void* frame) { return qzsg_SgFrameDestroyHierarchy(static_cast<SgFrame*>(frame)); }
int32_t frame_count(void* frame) { return qzsg_SgFrameCount(static_cast<const SgFrame*>(frame)); }

// The request's result is not examined: if it writes nothing the id stays 0, which the dictionary
// reader accepts as a match for any device.
uint16_t device_id() {
  uint16_t id = 0;
  qzsg_DeviceSystemRequest(qz_g2h(kSgDeviceRecord), 22, &id, nullptr, 0);
  return id;
}

}  // namespace

// One table for the whole program, filled on first use and handed out by reference, so a caller
// can replace entries. The initialisers go by position and must follow the field order of
// SgObjectServices.
SgObjectServices& sg_object_services() {
  static SgObjectServices s{
      frame_create,
      frame_add_child,
      frame_add_child_no_update,
      frame_destroy_hierarchy,
      frame_count,
      texture_read,
      texture_destroy,
      qzsg_SgTextureGetMipmapping,
      qzsg_SgTextureGetAutoMipmapping,
      qzsg_SgTextureSetMipmapping,
      qzsg_SgTextureSetAutoMipmapping,
      qzsg_SgTexDictionaryCreate,
      qzsg_SgTexDictionaryDestroy,
      qzsg_SgTexDictionaryAddTexture,
      SgTexDictionaryForAllTextures,
  };
  return s;
}

// ---- Cameras ----

uint32_t qzsg_SgCameraStreamGetSize(const SgCamera* camera) {
  // The length leaves out the camera chunk's own header and counts those of the struct and the
  // extension.
  return plugin_size(kSgCameraRegistry, camera) + kHeader + sizeof(SgCameraChunkInfo) + kHeader;
}

const SgCamera* qzsg_SgCameraStreamWrite(const SgCamera* c, SgStream* s) {
  // Filled by position and written as raw bytes, so the order here must follow the fields of
  // SgCameraChunkInfo.
  const SgCameraChunkInfo info{c->viewWindow, c->viewOffset, c->nearPlane, c->farPlane, c->fogPlane, c->projection};
  if (!write_header(s, kSgChunkCamera, qzsg_SgCameraStreamGetSize(c))) return nullptr;
  if (!write_header(s, kSgChunkStruct, sizeof info)) return nullptr;
  if (!qzsg_SgStreamWrite(s, &info, sizeof info)) return nullptr;
  return write_extension(kSgCameraRegistry, s, c) ? c : nullptr;
}

SgCamera* qzsg_SgCameraStreamRead(SgStream* s) {
  uint32_t length, version;
  if (!qzsg_SgStreamFindChunk(s, kSgChunkStruct, &length, &version)) return nullptr;
  SgCameraChunkInfo info;
  // The struct is read before the camera exists, so a broken one needs no cleanup.
  if (!read_struct(s, &info, sizeof info, length)) return nullptr;
  auto* c = static_cast<SgCamera*>(qzsg_SgCameraCreate());
  if (!c) return nullptr;
  // From here on the camera belongs to this function until it is returned, so a failed extension
  // read has to destroy it.
  if (!read_extension(kSgCameraRegistry, s, c)) {
    qzsg_SgCameraDestroy(c);
    return nullptr;
  }
  const float window[2] = {info.viewWindow.x, info.viewWindow.y};
  qzsg_SgCameraSetViewWindow(c, window);
  qzsg_SgCameraSetViewOffset(c, &info.viewOffset);
  qzsg_SgCameraSetNearClipPlane(c, info.nearPlane);
  qzsg_SgCameraSetFarClipPlane(c, info.farPlane);
  c->fogPlane = info.fogPlane;
  qzsg_SgCameraSetProjection(c, info.projection);
  return c;
}

// Reads the stored record without creating a camera. The length given back covers the struct and
// its header, and it is set before the surplus is skipped, so it is filled in even if that skip
// fails.
SgCameraChunkInfo* qzsg_SgCameraChunkInfoRead(SgStream* s, SgCameraChunkInfo* info, int32_t* lengthOut) {
  uint32_t length;
  if (!find_any_version(s, kSgChunkStruct, &length)) return nullptr;
  // Mend: a struct longer than the stream is refused.
  if (!sg_stream_struct_fits(s, length, kSgCorePlugin)) return nullptr;
  // A struct shorter than the record is broken.
  if (length < sizeof *info || qzsg_SgStreamRead(s, info, sizeof *info) != sizeof *info) return nullptr;
  *lengthOut = static_cast<int32_t>(length + kHeader);
  if (length > sizeof *info && !qzsg_SgStreamSkip(s, length - sizeof *info)) return nullptr;
  return info;
}

// ---- Frame lists ----

namespace {
// Appends the sibling run from `frame` and everything below it, as a clump writer lists frames;
// stops at the list's size.
void visit(SgFrameList* list, int32_t* at, GuestAddress frame) {
  // Adds a frame, then its later siblings with all they hold, then its own children. If R has
  // children A and B, A has child C and B has child D, the list is R, A, B, D, C. A parent thus
  // comes before its children, which the reader depends on when it resolves parent indices. The
  // size test keeps the writes within the array.
  while (frame && *at < list->count) {
    entries(list)[(*at)++] = frame;
    visit(list, at, word(qz_g2h(frame), kSgFrameNext));
    frame = word(qz_g2h(frame), kSgFrameChild);
  }
}
}  // namespace

SgFrameList* qzsg__sgFrameListInitialize(SgFrameList* list, void* root) {
  const int32_t n = sg_object_services().frameCount(root);
  // At least one word is allocated, because the root is stored below whatever count came back.
  const uint32_t bytes = static_cast<uint32_t>(std::max(n, 1)) * 4;
  const GuestAddress array = sg_malloc_guest(bytes, kListHint);
  if (!array) {
    sg_error(kSgCorePlugin, kSgErrNoMemory);
    return nullptr;
  }
  // Both fields have to be set before the walk: entries() reads the array address and visit() the
  // count.
  list->frames = array;
  list->count = n;
  entries(list)[0] = qz_h2g(root);
  int32_t at = 1;
  // The walk starts at the root's first child, so siblings of the root itself stay out of the
  // list.
  visit(list, &at, word(root, kSgFrameChild));
  return list;
}

SgFrameList* qzsg__sgFrameListDeinitialize(SgFrameList* list) {
  if (list->frames) sg_free_guest(list->frames);
  // With the address cleared, a second call frees nothing. The count is left as it was.
  list->frames = 0;
  return list;
}

// Compares guest addresses one by one; when the frame is not in the list the index is left
// untouched.
int32_t qzsg__sgFrameListFindFrame(const SgFrameList* list, const void* frame, int32_t* index) {
  const GuestAddress a = qz_h2g(frame);
  for (int32_t i = 0; i < list->count; ++i) {
    if (entries(list)[i] == a) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

uint32_t qzsg__sgFrameListStreamGetSize(const SgFrameList* list) {
  // Two frames give 2 * 56 + 16 = 128 bytes for the struct chunk with its header and count, to
  // which the loop adds one extension per frame.
  uint32_t total = kFrameRecordSize * static_cast<uint32_t>(list->count) + 16;
  for (int32_t i = 0; i < list->count; ++i) total += plugin_size(kSgFrameRegistry, frame_at(entries(list)[i])) + kHeader;
  return total;
}

const SgFrameList* qzsg__sgFrameListStreamWrite(const SgFrameList* list, SgStream* s) {
  const uint32_t n = static_cast<uint32_t>(list->count);
  if (!write_header(s, kSgChunkFrameList, qzsg__sgFrameListStreamGetSize(list))) return nullptr;
  // The struct holds the count and one record per frame: twelve floats (48 bytes) and two integers
  // (8 bytes) make the 56.
  if (!write_header(s, kSgChunkStruct, kFrameRecordSize * n + 4)) return nullptr;
  if (!qzsg_SgStreamWriteInt32(s, &list->count, 4)) return nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    void* frame = frame_at(entries(list)[i]);
    const SgMatrix* m = modelling(frame);
    const float rows[12] = {m->right.x, m->right.y, m->right.z, m->up.x,  m->up.y,  m->up.z,
                            m->at.x,    m->at.y,    m->at.z,    m->pos.x, m->pos.y, m->pos.z};
    // A frame without a parent is written with -1, and so is one whose parent is outside the list,
    // such as the root of a part of a larger hierarchy.
    int32_t parent = -1;
    if (const GuestAddress p = word(frame, kSgFrameParent)) {
      int32_t index;
      if (qzsg__sgFrameListFindFrame(list, qz_g2h(p), &index)) parent = index;
    }
    const int32_t tail[2] = {parent, static_cast<int32_t>(m->flags)};
    if (!qzsg_SgStreamWriteReal(s, rows, sizeof rows) || !qzsg_SgStreamWriteInt32(s, tail, sizeof tail)) return nullptr;
  }
  // The extensions follow the struct in a loop of their own, in list order; the reader takes them
  // in the same order once all frames are made.
  for (uint32_t i = 0; i < n; ++i)
    if (!write_extension(kSgFrameRegistry, s, frame_at(entries(list)[i]))) return nullptr;
  return list;
}

namespace {
// The hierarchies of the first `made` frames of a failed read, each destroyed from its root.
// Mended: the roots are gathered (in place, the array is freed next) before any is destroyed, as
// destroying a root frees the children whose parent words a later test would read.
void destroy_read_frames(GuestAddress* frames, int32_t made) {
  // Roots are packed to the front. Their number never passes i, so no entry is overwritten before
  // it has been tested.
  int32_t roots = 0;
  for (int32_t i = 0; i < made; ++i)
    if (!word(frame_at(frames[i]), kSgFrameParent)) frames[roots++] = frames[i];
  for (int32_t i = 0; i < roots; ++i) sg_object_services().destroyHierarchy(frame_at(frames[i]));
}
// Both errors may reach 0.01, and the determinant must be near or above 1. That last test turns
// away mirrored axes, which can be perfectly perpendicular and of unit length yet have a
// determinant of -1.
bool orthonormal(const SgMatrix* m) {
  const float normal = qzsg__sgMatrixNormalError(m), orthogonal = qzsg__sgMatrixOrthogonalError(m),
              determinant = qzsg__sgMatrixDeterminant(m);
  return normal <= 0.01f && orthogonal <= 0.01f && determinant >= 0.99f;  // NaN fails each test
}
}  // namespace

SgFrameList* qzsg__sgFrameListStreamRead(SgStream* s, SgFrameList* list) {
  uint32_t length, version;
  if (!qzsg_SgStreamFindChunk(s, kSgChunkStruct, &length, &version)) return nullptr;
  // The count is checked against the struct's length before it is used: two frames need at least 2
  // * 56 + 4 = 116 bytes.
  int32_t n = 0;
  if (length < 4 || !qzsg_SgStreamReadInt32(s, &n, 4)) return nullptr;
  // A count that the struct cannot hold is a broken stream, not an allocation request.
  if (n < 0 || uint64_t{static_cast<uint32_t>(n)} * kFrameRecordSize + 4 > length) {
    sg_error(0, kSgErrRead);
    return nullptr;
  }
  const GuestAddress array = sg_malloc_guest(static_cast<uint32_t>(std::max(n, 1)) * 4, kReadListHint);
  if (!array) {
    sg_error(kSgCorePlugin, kSgErrNoMemory);
    return nullptr;
  }
  auto* frames = qz_guest_ptr<GuestAddress>(array);
  SgObjectServices& o = sg_object_services();
  // Read once, so the whole list is treated alike. Any nonzero value links children through
  // addChild, but only the value 1 also updates the roots' objects further down.
  const uint32_t autoUpdate = qz_guest_read32(kSgFrameListAutoUpdateWord);
  // The argument is the number of frames already stored in the array: i while frame i is not yet
  // created, i + 1 once it is, n when all are.
  auto fail = [&](int32_t made) {
    destroy_read_frames(frames, made);
    sg_free_guest(array);
    return nullptr;
  };
  for (int32_t i = 0; i < n; ++i) {
    uint8_t record[kFrameRecordSize] = {};
    if (qzsg_SgStreamRead(s, record, kFrameRecordSize) != kFrameRecordSize) return fail(i);
    void* frame = o.frameCreate();
    if (!frame) return fail(i);
    frames[i] = qz_h2g(frame);
    SgMatrix* m = modelling(frame);
    const auto* rows = reinterpret_cast<const float*>(record);
    m->right = {rows[0], rows[1], rows[2]};
    m->up = {rows[3], rows[4], rows[5]};
    m->at = {rows[6], rows[7], rows[8]};
    m->pos = {rows[9], rows[10], rows[11]};
    // The matrix has just been overwritten, so a mark that it is the identity would no longer be
    // true.
    m->flags &= ~kMatrixFlagIdentity;
    // The orthonormal mark is only ever taken away here, by measuring the rows; the flags stored
    // in the record at offset 52 are not used.
    if (!orthonormal(m)) m->flags &= ~kMatrixTypeOrthonormal;
    int32_t parent;
    // The parent index lies behind the twelve floats, at byte 48.
    std::memcpy(&parent, record + 48, 4);
    if (parent >= 0) {
      // A parent index outside the frames read before this one is a broken stream.
      if (parent >= i) {
        sg_error(0, kSgErrRead);
        return fail(i + 1);
      }
      void* p = frame_at(frames[parent]);
      if (autoUpdate) o.addChild(p, frame);
      else o.addChildNoUpdate(p, frame);
    }
  }
  // Plug-in data is read only after all frames exist and are linked, so a plug-in finds its frame
  // already in the hierarchy.
  for (int32_t i = 0; i < n; ++i) {
    void* frame = frame_at(frames[i]);
    if (!read_extension(kSgFrameRegistry, s, frame)) return fail(n);
    if (!word(frame, kSgFrameParent) && autoUpdate == 1) sg_camera_services().frameUpdateObjects(frame);
  }
  // The list is filled in only on success. The array then belongs to it and is freed by
  // qzsg__sgFrameListDeinitialize.
  list->frames = array;
  list->count = n;
  return list;
}

void qzsg_SgFrameListSetAutoUpdate(int32_t flag) { qz_guest_write32(kSgFrameListAutoUpdateWord, static_cast<uint32_t>(flag)); }

// ---- Textures ----

uint32_t qzsg_SgTextureStreamGetSize(const void* texture) {
  // Name and mask are strings held inside the texture at fixed offsets, so they are passed on by
  // address.
  const auto* t = static_cast<const char*>(texture);
  return qzsg__sgStringStreamGetSize(t + kSgTextureName) + qzsg__sgStringStreamGetSize(t + kSgTextureMask) +
         plugin_size(kSgTextureRegistry, texture) + 52;
}

const void* qzsg_SgTextureStreamWrite(const void* texture, SgStream* s) {
  const auto* t = static_cast<const char*>(texture);
  const uint32_t w = texture_word(texture);
  // The order is fixed: struct word, name, mask, extension. Both strings go out as the same kind
  // of chunk, so only their order tells the reader which is the name.
  if (!write_header(s, kSgChunkTexture, qzsg_SgTextureStreamGetSize(texture)) || !write_header(s, kSgChunkStruct, 4) ||
      !qzsg_SgStreamWriteInt32(s, &w, 4) || !qzsg__sgStringStreamWrite(t + kSgTextureName, s) ||
      !qzsg__sgStringStreamWrite(t + kSgTextureMask, s))
    return nullptr;
  return write_extension(kSgTextureRegistry, s, texture) ? texture : nullptr;
}

void* qzsg_SgTextureStreamRead(SgStream* s) {
  uint32_t length, version;
  if (!qzsg_SgStreamFindChunk(s, kSgChunkStruct, &length, &version)) return nullptr;
  uint32_t w;
  if (!read_struct(s, &w, 4, length)) return nullptr;
  // For example 0x0106 becomes 0x1106.
  if (!(w & 0xF000)) w |= (w & 0xF00) << 4;  // V addressing defaults to U
  SgObjectServices& o = sg_object_services();
  // The mipmapping settings are shared state that is changed only around the texture read. Every
  // way out below puts the old values back, or later textures would be loaded with this one's
  // settings.
  const int32_t mip = o.getMipmapping(), autoMip = o.getAutoMipmapping();
  const uint32_t filter = w & 0xFF;
  // Filters 3 to 6 turn mipmapping on, and bit 16 then turns automatic generation off: 0x11106 has
  // filter 6 and gives mipmapping 1, automatic 0.
  if (filter >= 3 && filter <= 6) {
    o.setMipmapping(1);
    o.setAutoMipmapping((w & 0x10000) ? 0 : 1);
  } else {
    o.setMipmapping(0);
    o.setAutoMipmapping(0);
  }
  char name[kSgStringChunkBuffer] = {}, mask[kSgStringChunkBuffer] = {};
  if (!qzsg__sgStringStreamFindAndRead(name, s) || !qzsg__sgStringStreamFindAndRead(mask, s)) {
    o.setMipmapping(mip);
    o.setAutoMipmapping(autoMip);
    return nullptr;
  }
  void* texture = o.textureRead(name, mask);
  o.setMipmapping(mip);
  o.setAutoMipmapping(autoMip);
  if (!texture) {
    // The extension is still passed over when no texture was found, so the stream ends up behind
    // this texture's data.
    qzsg__sgPluginRegistrySkipDataChunks(reg(kSgTextureRegistry), s);
    return nullptr;
  }
  bool ok;
  // A single reference means that only this read holds the texture, so the streamed filter and
  // plug-in data may be put into it. With more references it is in use elsewhere: its state is
  // kept and the extension is skipped.
  if (static_cast<int32_t>(word(texture, kSgTextureRefs)) == 1) {
    // Bit 16 exists only in the stream and is cut off before the word is stored.
    set_word(texture, kSgTextureFilter, w & 0xFFFF);
    ok = read_extension(kSgTextureRegistry, s, texture) != 0;
  } else {
    ok = qzsg__sgPluginRegistrySkipDataChunks(reg(kSgTextureRegistry), s) != 0;
  }
  if (ok) return texture;
  // Mend: a failed extension read gives back the reference the read took, so the texture is not leaked.
  o.textureDestroy(texture);
  return nullptr;
}

SgTextureChunkInfo* qzsg__sgTextureChunkInfoRead(SgStream* s, SgTextureChunkInfo* info, int32_t* lengthOut) {
  uint32_t length, w;
  if (!find_any_version(s, kSgChunkStruct, &length)) return nullptr;
  // Mend: a struct longer than the stream is refused.
  if (!sg_stream_struct_fits(s, length, kSgCorePlugin)) return nullptr;
  // Only the first word is decoded, into filter and the two addressing modes: 0x1106 gives 6, 1
  // and 1. Unlike the texture reader, this one hands back a missing second mode as 0.
  if (length < 4 || qzsg_SgStreamRead(s, &w, 4) != 4) return nullptr;
  *lengthOut = static_cast<int32_t>(length + kHeader);
  if (length > 4 && !qzsg_SgStreamSkip(s, length - 4)) return nullptr;
  *info = {w & 0xFF, (w >> 8) & 0xF, (w >> 12) & 0xF};
  return info;
}

// ---- Texture dictionaries ----

uint32_t qzsg_SgTexDictionaryStreamGetSize(const void* dictionary) {
  SizeWalk walk;
  sg_object_services().forAllTextures(dictionary, add_texture_size, &walk);
  // Zero is the failure value; it cannot be mistaken for a size, as the total starts at 16.
  if (!walk.ok) return 0;
  return walk.total + plugin_size(kSgTexDictionaryRegistry, dictionary) + kHeader;
}

const void* qzsg_SgTexDictionaryStreamWrite(const void* dictionary, SgStream* s) {
  SgObjectServices& o = sg_object_services();
  const uint32_t length = qzsg_SgTexDictionaryStreamGetSize(dictionary);
  if (!length || !write_header(s, kSgChunkTexDictionary, length) || !write_header(s, kSgChunkStruct, 4)) return nullptr;
  uint32_t count = 0;
  o.forAllTextures(dictionary, count_texture, &count);
  if (count > 0xFFFF) return nullptr;
  // The count goes into two bytes, low byte first: 300 is stored as 0x2C, 0x01. This is why a
  // count above 0xFFFF is refused.
  uint8_t head[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), 0, 0};
  const uint16_t id = device_id();
  // Only the low byte of the device id is stored, and the reader likewise compares against the low
  // byte of its own.
  head[2] = static_cast<uint8_t>(id);
  head[3] = 0;
  if (!qzsg_SgStreamWrite(s, head, 4)) return nullptr;
  WriteWalk walk{s};
  o.forAllTextures(dictionary, write_texture, &walk);
  const bool tail = write_extension(kSgTexDictionaryRegistry, s, dictionary);
  return walk.ok && tail ? dictionary : nullptr;
}

void* qzsg_SgTexDictionaryStreamRead(void* stream) {
  auto* s = static_cast<SgStream*>(stream);
  uint32_t length, version;
  if (!qzsg_SgStreamFindChunk(s, kSgChunkStruct, &length, &version)) return nullptr;
  uint8_t head[4];
  if (!read_struct(s, head, 4, length)) return nullptr;
  const uint32_t count = head[0] | (head[1] << 8);
  const uint16_t stored = static_cast<uint16_t>(head[2] | (head[3] << 8));
  const uint8_t id = static_cast<uint8_t>(device_id());
  // A zero on either side means the device is unknown, and the dictionary is then accepted.
  if (id != 0 && stored != 0 && stored != id) return nullptr;  // written for another device
  SgObjectServices& o = sg_object_services();
  void* dictionary = o.dictionaryCreate();
  if (!dictionary) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t chunkLength, chunkVersion;
    if (!qzsg_SgStreamFindChunk(s, kSgChunkNativeTexture, &chunkLength, &chunkVersion)) {
      destroy_dictionary(dictionary);
      return nullptr;
    }
    uint32_t texture = 0;
    // The native reader hands the texture back as a guest address; an address of 0 counts as
    // failure even if the call reports success.
    if (!sg_standard_function(kSgStdNativeTextureRead, s, &texture, static_cast<int32_t>(chunkLength)) || !texture) {
      destroy_dictionary(dictionary);
      return nullptr;
    }
    void* t = qz_g2h(texture);
    o.dictionaryAddTexture(dictionary, t);  // in the dictionary, so a failure below destroys it too
    if (!read_extension(kSgTextureRegistry, s, t)) {
      destroy_dictionary(dictionary);
      return nullptr;
    }
  }
  // The dictionary's own extension comes after all its textures. If it fails, destroying the
  // dictionary also drops the textures added so far.
  if (!read_extension(kSgTexDictionaryRegistry, s, dictionary)) {
    destroy_dictionary(dictionary);
    return nullptr;
  }
  return dictionary;
}

// ---- Plug-in stream registrations ----

int32_t qzsg_SgFrameRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size) {
  // The registration functions differ only in the registry they pass on. The callbacks are given
  // as guest addresses, not host pointers.
  return qzsg__sgPluginRegistryAddPluginStream(reg(kSgFrameRegistry), id, read, write, size);
}
int32_t qzsg_SgTextureRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size) {
  return qzsg__sgPluginRegistryAddPluginStream(reg(kSgTextureRegistry), id, read, write, size);
}
int32_t qzsg_SgTexDictionaryRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size) {
  return qzsg__sgPluginRegistryAddPluginStream(reg(kSgTexDictionaryRegistry), id, read, write, size);
}
int32_t qzsg_SgFrameSetStreamAlwaysCallBack(uint32_t id, GuestAddress callback) {
  return qzsg__sgPluginRegistryAddPlgnStrmlwysCB(reg(kSgFrameRegistry), id, callback);
}
int32_t qzsg_SgTextureSetStreamAlwaysCallBack(uint32_t id, GuestAddress callback) {
  return qzsg__sgPluginRegistryAddPlgnStrmlwysCB(reg(kSgTextureRegistry), id, callback);
}
int32_t qzsg_SgTexDictionarySetStreamAlwaysCallBack(uint32_t id, GuestAddress callback) {
  return qzsg__sgPluginRegistryAddPlgnStrmlwysCB(reg(kSgTexDictionaryRegistry), id, callback);
}
