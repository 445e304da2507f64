// Image files: the image search path, the scratch buffer in which candidate names are built,
// the registry of image formats keyed by extension, reads (also masked), writes and the lookup
// of which format's file exists for a name.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_engine.h"
#include "sg/sg_fs.h"
#include "sg/sg_image.h"

namespace {

char* text(GuestAddress a) { return a ? static_cast<char*>(qz_g2h(a)) : nullptr; }
SgImageFormat* format_at(GuestAddress a) { return a ? qz_guest_ptr<SgImageFormat>(a) : nullptr; }

// The extension key of a registration: "." and at most 18 characters, NUL-terminated in 20 bytes.
void make_key(char* out, const char* extension) {
  // The zero fill matters because registration copies all 20 bytes of the key. With "png" the key
  // becomes ".png" followed by zeros. A longer extension is cut after 18 characters, which fill
  // bytes 1 to 18 and leave byte 19 for the terminator.
  std::memset(out, 0, 20);
  out[0] = '.';
  std::strncpy(out + 1, extension, 18);
  out[19] = 0;
}

// Compares exactly with the all-lower and the all-upper key, dot included, so ".png" and ".PNG"
// match but ".Png" does not. The newest registration comes first in the list.
SgImageFormat* find_format(const char* extension) {
  for (SgImageFormat* f = format_at(sg_image_globals()->formats); f; f = format_at(f->next))
    if (!std::strcmp(f->lowerExtension, extension) || !std::strcmp(f->upperExtension, extension)) return f;
  return nullptr;
}

// Walks the search path: builds each candidate name in the scratch buffer and calls the step,
// which returns true to go on. Returns false when the scratch buffer could not grow.
template <class Step>
bool walk_path(const char* name, uint32_t room, Step step) {
  // The room argument is the byte count needed beyond the directory and the name: at least 1 for
  // the terminator, plus whatever the step appends in place.
  const char* path = text(sg_image_globals()->searchPath);
  const uint32_t n = static_cast<uint32_t>(std::strlen(name));
  // An absolute name, or an empty or unset path, gives a single candidate, the name itself, and
  // the step's answer no longer matters.
  if (qzsg__rwpathisabsolute(name) || !path || !*path) {
    char* buffer = ImageGetScratchMem(room + n);
    if (!buffer) return false;
    std::memcpy(buffer, name, n + 1);
    step(buffer);
    return true;
  }
  // No separator is inserted, so each entry must end with its own: path "a/;b/" and name "x.png"
  // give "a/x.png" and then "b/x.png". An empty entry, such as the one after a trailing ';', tries
  // the bare name.
  for (const char* p = path;;) {
    const char* end = std::strchr(p, ';');
    const uint32_t len = static_cast<uint32_t>(end ? end - p : std::strlen(p));
    // Fetched anew for each candidate, because a longer entry can make the buffer grow and move. A
    // step must not keep the candidate pointer.
    char* buffer = ImageGetScratchMem(room + len + n);
    if (!buffer) return false;
    std::memcpy(buffer, p, len);
    std::memcpy(buffer + len, name, n + 1);
    // True means only that the walk ended, not that a file was found; callers learn that from the
    // variable their step captures.
    if (!step(buffer) || !end) return true;
    p = end + 1;
  }
}

void* call_read(GuestAddress fn, const char* name) {
  return qz_fn_call_target<void*(const char*)>(fn, qz_fn_sig_parse("pp"))(name);
}

}  // namespace

// Keeps its own copy of the path in a buffer that grows but never shrinks here. The return value
// is the caller's pointer, not the copy; on a failed allocation it is null, and the old path and
// capacity stay in force.
const char* qzsg_SgImageSetPath(const char* path) {
  SgImageGlobals* m = sg_image_globals();
  const uint32_t need = static_cast<uint32_t>(std::strlen(path)) + 1;
  if (static_cast<uint32_t>(m->searchPathCapacity) < need) {
    void* grown = sg_realloc(text(m->searchPath), need, kSgImagePathHint);
    if (!grown) {
      sg_error(kSgCorePlugin, kSgErrNoMemory);
      return nullptr;
    }
    m->searchPath = qz_h2g(grown);
    m->searchPathCapacity = static_cast<int32_t>(need);
  }
  // memmove, since the argument may be the stored buffer itself, as when a caller passes back what
  // qzsg_SgImageGetPath returned.
  std::memmove(text(m->searchPath), path, need);
  return path;
}

const char* qzsg_SgImageGetPath() { return text(sg_image_globals()->searchPath); }
QZ_NATIVE(0x4CC6B0, qzsg_SgImageGetPath, "p");

// Exchanges buffer and capacity as a pair, because the capacity decides when qzsg_SgImageSetPath
// reallocates. The buffer handed in may later go to sg_realloc, so it must be 0 or come from that
// allocator. The caller then holds the old buffer.
GuestAddress qzsg__sgImageSwapPath(GuestAddress* path, int32_t* capacity) {
  SgImageGlobals* m = sg_image_globals();
  const GuestAddress old = m->searchPath;
  const int32_t oldCapacity = m->searchPathCapacity;
  m->searchPath = *path;
  m->searchPathCapacity = *capacity;
  *path = old;
  *capacity = oldCapacity;
  return old;
}

// One buffer serves all callers: the next call may move it, and the next user overwrites it. It is
// reallocated only when the request exceeds the capacity, and a failure leaves the old buffer in
// place.
char* ImageGetScratchMem(uint32_t size) {
  SgImageGlobals* m = sg_image_globals();
  if (static_cast<uint32_t>(m->scratchCapacity) < size) {
    void* grown = m->scratch ? sg_realloc(text(m->scratch), size, kSgImageScratchHint)
                             : sg_malloc(size, kSgImageScratchHint);
    if (!grown) {
      sg_error(kSgCorePlugin, kSgErrNoMemory);
      return nullptr;
    }
    m->scratch = qz_h2g(grown);
    m->scratchCapacity = static_cast<int32_t>(size);
  }
  return text(m->scratch);
}

// Registering a known extension again updates its entry, and a handler of 0 leaves the present one
// alone, so reader and writer can be registered in separate calls. The key is lowered before the
// comparison, so "PNG" and "png" share one entry.
int qzsg_SgImageRegisterImageFormat(const char* extension, GuestAddress read, GuestAddress write) {
  char key[20];
  make_key(key, extension);
  qzsg_StrLwr(key);
  SgImageGlobals* m = sg_image_globals();
  for (SgImageFormat* f = format_at(m->formats); f; f = format_at(f->next)) {
    if (std::strcmp(f->lowerExtension, key)) continue;
    if (read) f->read = read;
    if (write) f->write = write;
    return 1;
  }
  // Mend: with the module not open (the engine's start failed) there is no format list to take from.
  if (!m->formatFreeList) return 0;
  auto* f = static_cast<SgImageFormat*>(
      sg_free_list_entry_alloc(qz_g2h(m->formatFreeList), 0x30406));
  if (!f) return 0;
  std::memcpy(f->lowerExtension, key, 20);
  make_key(f->upperExtension, extension);
  qzsg_StrUpr(f->upperExtension);
  f->read = read;
  f->write = write;
  // New entries go to the head of the list, so lookups meet them before older ones.
  f->next = m->formats;
  m->formats = qz_h2g(f);
  return 1;
}

// The extension is sought only in the last path component, so that a dot in a directory name is
// not mistaken for one: "c:/dir.v2/pic" is narrowed to "/pic", which has no dot, and the result is
// null.
void* qzsg_SgImageRead(const char* name) {
  const char* base = name;
  if (const char* c = std::strrchr(base, ':')) base = c + 1;
  if (const char* c = std::strrchr(base, '/')) base = c;
  if (const char* c = std::strrchr(base, '\\')) base = c;
  const char* dot = std::strrchr(base, '.');
  if (!dot) return nullptr;
  SgImageFormat* f = find_format(dot);
  if (!f || !f->read) return nullptr;
  const GuestAddress read = f->read;
  void* image = nullptr;
  walk_path(name, 5, [&](const char* candidate) {
    // A missing file and a file its reader rejects both send the walk on to the next directory;
    // only a loaded image stops it.
    if (!func_004c06c0(candidate)) return true;
    image = call_read(read, candidate);
    return image == nullptr;
  });
  return image;
}

// Without a mask name this is a plain read. If the mask cannot be read or applied, the image is
// destroyed and null returned, so the caller does not receive an unmasked image by mistake.
void* qzsg_SgImageReadMaskedImage(const char* name, const char* mask) {
  void* image = qzsg_SgImageRead(name);
  if (!image || !mask || !*mask) return image;
  auto* m = static_cast<SgImage*>(qzsg_SgImageRead(mask));
  if (!m) {
    qzsg_SgImageDestroy(image);
    return nullptr;
  }
  qzsg_SgImageMakeMask(m);
  if (!qzsg_SgImageApplyMask(static_cast<SgImage*>(image), m)) {
    qzsg_SgImageDestroy(image);
    image = nullptr;
  }
  qzsg_SgImageDestroy(m);  // Mended: the mask image is freed on the failing path too.
  return image;
}

// The search path plays no part here; the writer gets the name as given. A matching format without
// a writer is passed over, and 0 is returned when none has one.
int32_t qzsg_SgImageWrite(void* image, const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (!dot) return 0;
  for (SgImageFormat* f = format_at(sg_image_globals()->formats); f; f = format_at(f->next))
    if ((!std::strcmp(f->lowerExtension, dot) || !std::strcmp(f->upperExtension, dot)) && f->write)
      return qz_fn_call_target<int32_t(void*, const char*)>(f->write, qz_fn_sig_parse("ipp"))(image, name);
  return 0;
}

// Takes a name without extension and returns the matching key from the format's own record, not a
// copy. Every format is tried in one directory before the next, so path order outranks format
// order.
const char* qzsg_SgImageFindFileType(const char* name) {
  const char* found = nullptr;
  // A key takes up to 19 characters and its terminator, hence 20 bytes of room.
  walk_path(name, 20, [&](char* candidate) {
    const size_t n = std::strlen(candidate);
    for (SgImageFormat* f = format_at(sg_image_globals()->formats); f; f = format_at(f->next)) {
      // Writing at n, the end of the bare candidate, replaces the extension tried before.
      std::strcpy(candidate + n, f->lowerExtension);
      if (func_004c06c0(candidate)) {
        found = f->lowerExtension;
        return false;
      }
      std::strcpy(candidate + n, f->upperExtension);
      if (func_004c06c0(candidate)) {
        found = f->upperExtension;
        return false;
      }
    }
    candidate[n] = 0;
    return true;
  });
  return found;
}
