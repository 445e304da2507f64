// The font module: its lists and dictionary, font records, the search path, lookup by name,
// string widths and the show forwarder.
#include <cassert>
#include <cstring>
#include <vector>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_text.h"
#include "sg/sg.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_image.h"
#include "sg/sg_object_streams.h"

namespace {

// Keeps the loaded fonts in a linked list of named entries held in the shared toolkit state, and
// measures and shows strings with them. A lookup walks that list and calls the installed reader
// only on a miss, then adds the new font at the head. Fonts and entries come from two free lists,
// so set-up must run before any font is made, and teardown must release the fonts before it
// destroys those lists. Showing a string goes through a function stored in the font itself.
constexpr uint32_t kFontListHint = 0x40199, kEntryListHint = 0x40190, kPathBufferHint = 0x1040190;
constexpr uint32_t kFontHint = 0x30199, kSmallHint = 0x30190;
constexpr uint32_t kInitialPathSize = 81;

Font2d* font_at(GuestAddress a) { return a ? qz_guest_ptr<Font2d>(a) : nullptr; }
void* list_at(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }

}  // namespace

using t2dfont::glyph_of;
using t2dfont::str_compare;
using t2dfont::str_copy;
using t2dfont::str_length;

// Returns 0 at the first failed allocation and leaves what was already made in the state. A failed
// texture dictionary is not an error: its handles become 0 and set-up goes on.
int func_004a9330() {
  Toolkit2dState& s = t2d();
  void* fonts = qzsg_SgFreeListCreateAndPreallocateSpace(
      sizeof(Font2d), static_cast<int32_t>(qz_guest_read32(kFontEntriesPerBlockWord)), 4,
      static_cast<int32_t>(qz_guest_read32(kFontPreallocBlocksWord)), &s.fontFreeListHeader, kFontListHint);
  if (!fonts) return 0;
  s.fontFreeList = qz_h2g(fonts);
  void* entries = qzsg_SgFreeListCreateAndPreallocateSpace(
      sizeof(Font2dEntry), static_cast<int32_t>(qz_guest_read32(kFontEntryEntriesPerBlockWord)), 4,
      static_cast<int32_t>(qz_guest_read32(kFontEntryPreallocBlocksWord)), &s.fontEntryFreeListHeader, kEntryListHint);
  if (!entries) return 0;
  s.fontEntryFreeList = qz_h2g(entries);
  s.fontPath = sg_malloc_guest(kInitialPathSize, kPathBufferHint);
  if (!s.fontPath) return 0;
  // The size must be set before the default path is copied, because the path setter compares
  // against it to decide whether to grow the buffer.
  s.fontPathSize = kInitialPathSize;
  func_004a9490(kDefaultFontPath);
  for (uint16_t k = 0; k < 64; ++k) {
    // Two triangles for each group of four vertices, sharing the edge from 4k to 4k + 3: k = 1
    // gives 4, 6, 7 and 4, 7, 5. The highest index is 255.
    const uint16_t q[6] = {uint16_t(4 * k), uint16_t(4 * k + 2), uint16_t(4 * k + 3),
                           uint16_t(4 * k), uint16_t(4 * k + 3), uint16_t(4 * k + 1)};
    std::memcpy(&s.quadIndices[6 * k], q, sizeof q);
  }
  s.fontEntries = 0;
  void* dictionary = qzsg_SgTexDictionaryCreate();
  s.fontTexDictionary = s.fontReadTexDictionary = dictionary ? qz_h2g(dictionary) : 0;
  s.fontCodes = 0;
  s.fontCodeCapacity = 0;
  FUN_004a9550(kFontReader);
  return 1;
}
QZ_NATIVE(0x4A9330, func_004a9330, "i");

int func_004a91f0() {
  Toolkit2dState& s = t2d();
  for (GuestAddress e = s.fontEntries; e;) {
    auto* entry = qz_guest_ptr<Font2dEntry>(e);
    // The link is read before the entry goes back to its free list.
    const GuestAddress next = entry->next;
    sg_free_guest(entry->name);
    func_004a96b0(entry->font);
    sg_free_list_entry_free(list_at(s.fontEntryFreeList), entry);
    e = next;
  }
  s.fontEntries = 0;
  if (s.fontTexDictionary) qzsg_SgTexDictionaryDestroy(qz_g2h(s.fontTexDictionary));
  s.fontTexDictionary = s.fontReadTexDictionary = 0;
  // Safe to destroy only now, as the loop above returned every entry and font to these lists.
  if (s.fontEntryFreeList) qzsg_SgFreeListDestroy(qz_guest_ptr<SgFreeList>(s.fontEntryFreeList));
  if (s.fontFreeList) qzsg_SgFreeListDestroy(qz_guest_ptr<SgFreeList>(s.fontFreeList));
  s.fontEntryFreeList = s.fontFreeList = 0;
  if (s.fontCodes) sg_free_guest(s.fontCodes);
  s.fontCodes = 0;
  if (s.fontPath) sg_free_guest(s.fontPath);
  s.fontPath = 0;
  s.fontPathSize = 0;
  return 1;
}
QZ_NATIVE(0x4A91F0, func_004a91f0, "i");

GuestAddress func_004a90f0() {
  if (!t2d().fontFreeList) return 0;
  auto* f = static_cast<Font2d*>(sg_free_list_entry_alloc(list_at(t2d().fontFreeList), kFontHint));
  if (!f) return 0;
  *f = Font2d{};
  f->outline = 1;
  f->height = 1.0f;
  void* glyphs = qzsg__sgSListCreate(sizeof(Font2dGlyph), kSmallHint);
  f->glyphs = glyphs ? qz_h2g(glyphs) : 0;
  f->showFn = kTextDrawer;
  // The reset above left zeros here, and 0 is a valid position in the glyph list, while -1 cannot
  // be one.
  for (int16_t& g : f->directMap) g = -1;
  return qz_h2g(f);
}
QZ_NATIVE(0x4A90F0, func_004a90f0, "i");

// Releases what the font owns (glyph paths, code map, textures) and then the record itself. It
// does not look for an entry that names the font, so the caller must drop or never create that
// entry.
int func_004a96b0(GuestAddress font) {
  Font2d* f = font_at(font);
  if (!f) return 0;
  if (f->glyphs) {
    auto* list = qz_guest_ptr<SgSList>(f->glyphs);
    // Bounded by both counts, so a glyph count above the number of filled entries does not read
    // past the list.
    for (int32_t i = 0; i < f->glyphCount && i < list->numElementsFilled; ++i) {
      auto* g = static_cast<Font2dGlyph*>(qzsg__sgSListGetEntry(list, i));
      if (g->path) {
        func_004ac390(qz_g2h(g->path));
        g->path = 0;
      }
    }
    qzsg__sgSListDestroy(list);
  }
  f->glyphs = 0;
  if (f->codeMap) sg_free_guest(f->codeMap);
  f->codeMap = 0;
  for (GuestAddress& t : f->textures) {
    if (t) qzsg_SgTextureDestroy(qz_g2h(t));
    t = 0;
  }
  sg_free_list_entry_free(list_at(t2d().fontFreeList), f);
  return 1;
}
QZ_NATIVE(0x4A96B0, func_004a96b0, "ii");

GuestAddress func_004a9490(GuestAddress path) {
  if (!path) return 0;
  Toolkit2dState& s = t2d();
  // The length includes the terminator: a path of 80 characters needs 81 bytes and fits the
  // initial buffer, one of 81 makes it grow. The buffer never shrinks here.
  const uint32_t n = str_length(path) + 1;
  if (n > s.fontPathSize) {
    void* grown = sg_realloc(list_at(s.fontPath), n, kPathBufferHint);
    // The old path and size stay in force when growing fails.
    if (!grown) return 0;
    s.fontPath = qz_h2g(grown);
    s.fontPathSize = n;
  }
  str_copy(s.fontPath, path);
  return path;
}
QZ_NATIVE(0x4A9490, func_004a9490, "ii");

int FUN_004a9550(GuestAddress reader) {
  t2d().fontReadFn = reader;
  return 1;
}
QZ_NATIVE(0x4A9550, FUN_004a9550, "ii");

// Returns the entry, not the font, or 0. A failed read leaves no entry, so asking for the same
// name again calls the reader again.
GuestAddress func_004a9a80(GuestAddress name) {
  Toolkit2dState& s = t2d();
  for (GuestAddress e = s.fontEntries; e; e = qz_guest_ptr<Font2dEntry>(e)->next)
    if (str_compare(qz_guest_ptr<Font2dEntry>(e)->name, name) == 0) return e;
  // The readers change the image search path: it is saved at its exact length and put back.
  const char* current = FUN_004cc6b0();
  const std::vector<char> saved = current ? std::vector<char>(current, current + std::strlen(current) + 1)
                                          : std::vector<char>{};
  const GuestAddress font = qz_fn_call_target<GuestAddress(GuestAddress)>(s.fontReadFn, qz_fn_sig_parse("ii"))(name);
  GuestAddress result = 0;
  if (font) {
    auto* entry = static_cast<Font2dEntry*>(sg_free_list_entry_alloc(list_at(s.fontEntryFreeList), kSmallHint));
    // The entry keeps its own copy of the name, which teardown frees, so the caller's string need
    // not outlive the call.
    const GuestAddress copy = entry ? sg_malloc_guest(str_length(name) + 1, kSmallHint) : 0;
    if (entry && copy) {
      str_copy(copy, name);
      *entry = Font2dEntry{copy, font, s.fontEntries};
      s.fontEntries = qz_h2g(entry);
      result = s.fontEntries;
    } else {
      // No room for the entry or its name: the font is not kept.
      if (entry) sg_free_list_entry_free(list_at(s.fontEntryFreeList), entry);
      func_004a96b0(font);
    }
  }
  // Reached whether or not the read succeeded, so a failed font does not leave the reader's image
  // path behind.
  if (current) qzsg_SgImageSetPath(saved.data());
  return result;
}
QZ_NATIVE(0x4A9A80, func_004a9a80, "ii");

// Sums advance plus spacing in units of height 1 and scales once at the end. Spacing is added
// after the last glyph too, and a code without a glyph adds nothing. Advances 0.5 and 0.6 with
// spacing 0.1 at height 20 give (0.6 + 0.7) * 20 = 26.
float func_004a9560(void* font, int32_t string, float height) {
  const auto* f = static_cast<const Font2d*>(font);
  t2dfont::Text text(f, static_cast<GuestAddress>(string));
  float total = 0.0f;
  for (uint32_t code; (code = text.next()) != 0;)
    if (const Font2dGlyph* g = glyph_of(f, code)) total = sgf::add(total, sgf::add(g->advance, f->spacing));
  return height * total;
}
QZ_NATIVE(0x4A9560, func_004a9560, "xpix");

// Calls the font's own drawer, which is kTextDrawer unless it was replaced after creation, and
// passes its result back. The font must not be 0, as its record is read without a check.
int FUN_004a9a70(GuestAddress font, GuestAddress string, GuestAddress position, GuestAddress brush, float height) {
  using Show = int(GuestAddress, GuestAddress, GuestAddress, GuestAddress, float);
  return qz_fn_call_target<Show>(font_at(font)->showFn, qz_fn_sig_parse("iiiiix"))(font, string, position, brush,
                                                                                   height);
}
QZ_NATIVE(0x4A9A70, FUN_004a9a70, "iiiiix");

// Reduces the flag test to exactly 1 or 0; here too the font must not be 0.
int FUN_004a9bd0(GuestAddress font) { return (font_at(font)->flags & kFont2dTwoByte) ? 1 : 0; }
QZ_NATIVE(0x4A9BD0, FUN_004a9bd0, "ii");
