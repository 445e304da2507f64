// The message manager: the handle pool, message objects and their variable slots, flags and
// states, the window type change, the manager's two tasks and its script commands.
#include "Text/itfMesMng.h"

#include <cstdio>
#include <cstring>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Script/scrTraceCode.h"
#include "Text/fm_gsl_cont.h"
#include "Text/fr_text_list.h"
#include "Text/itf_mes_bmd.h"
#include "Text/itf_mes_parts.h"
#include "Text/fr_font_draw.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

// Owns the pool of message window handles and the objects behind them. Setup empties the pool and
// registers two tasks: one advances frames, text row, choice and marker for the current object of
// each used handle, the other draws it. Initialising checks and relocates an image, creates an
// object for it and stores it in place 0 of a pool entry, whose index is the handle. Script
// commands look up that handle and change object state, which the tasks then carry forward over
// later calls. Variable slots own heap blocks that are freed when replaced or when the object
// goes.
constexpr const char* kSource = "itfMesManager";

MesHandleEntry* entry_of(int32_t handle) {
  // Does no range check; the handle must already be known to lie in the table.
  return qz_guest_ptr<MesHandleEntry>(kMesEntries + static_cast<uint32_t>(handle) * sizeof(MesHandleEntry));
}
ItfMesObject* obj(GuestAddress a) { return a ? qz_guest_ptr<ItfMesObject>(a) : nullptr; }
GuestAddress addr(const ItfMesObject* o) { return o ? qz_h2g(o) : 0; }

// Message objects and variable texts: the engine's allocator while event flag 5156 is set,
// otherwise the game heap; both are given back with H_Free.
void* allocate(uint32_t bytes) {
  if (datGetFlag(kMesEventFlagEngineMemory)) return kwln::sg_malloc(bytes, kFrAllocHint);
  return H_Malloc(bytes);
}

// The current object of a handle, reported when there is none. Mend: a handle outside 0..63 is
// refused as well (the console read whatever lay at entry h).
ItfMesObject* checked(int32_t handle, int line) {
  ItfMesObject* o = itfMesMngObject(handle);
  // Reports the caller's line rather than this one, so the message points to the function that was
  // given the bad handle.
  if (!o) Q_Assert(kSource, line);
  return o;
}

uint16_t& manager_flags() { return *qz_guest_ptr<uint16_t>(kMesManagerFlags); }

void free_slot(ItfMesObject* o, int32_t slot) {
  if (o->slotBlock[slot]) H_Free(qz_g2h(o->slotBlock[slot]));
  // Both words are cleared because slotText holds the address of the block just freed.
  o->slotBlock[slot] = 0;
  o->slotText[slot] = 0;
}

bool slot_ok(int32_t slot, int line) {
  if (slot >= 0 && slot < kMesSlotCount) return true;
  Q_Assert(kSource, line);  // mend: the slot is then left alone (the console wrote into the object)
  return false;
}

// Frame geometry of a window type: offsets x, y, far x, far y and the grey level.
struct TypeFrame {
  int32_t x, y, farX, farY, grey;
};
TypeFrame type_frame(int32_t type) {
  switch (type) {
    case 2: return {-1552, -128, 7344, 648, 128};
    case 4: return {0, 0, 0, 0, 0};
    case 5: return {0, 0, 9600, 1600, 0};
    // These are the same values that itfMesObjectCreate writes for a new object, so a change here
    // has to be made there too.
    default: return {-912, -128, 6704, 648, 128};
  }
}

// Marker offsets by bounce step. Entry 0 is skipped, as itfMesUpdateMarker raises the step before
// it reads the table.
constexpr int16_t kBounce[6] = {0, -32, -12, 6, -4, 0};

}  // namespace

ItfMesObject* itfMesMngObject(int32_t handle) {
  if (handle < 0 || handle >= kMesHandleCount) return nullptr;
  // A free entry has current 0, so an unused handle gives null just as one out of range does.
  return obj(entry_of(handle)->current);
}

void itfMesMngSetup() {
  qz_guest_write32(kMesLiveHandles, 0);
  qz_guest_write32(kMesFrameCounter, 0);
  manager_flags() = 0;
  fmGslContPoolInit(kMesPool, kMesEntries, kMesHandleCount, sizeof(MesHandleEntry));
  // The entries are cleared before the tasks are registered, so neither task can find a stale
  // object. Clearing current is also what makes lookups of unused handles fail.
  for (int32_t h = 0; h < kMesHandleCount; ++h) {
    MesHandleEntry* e = entry_of(h);
    e->current = e->currentCopy = 0;
    std::memset(e->places, 0, sizeof e->places);
  }
  zebkInitProcess("CalcMsgMng", 4207, 0, 0, itfMesMngCalcTask, itfMesMngShutdown, nullptr);
  // Both tasks are given the same shutdown function. It works through the used list, so a further
  // run on an empty pool does nothing.
  kwlnTaskInit("DrawMsgMng", 7359, itfMesMngDrawTask, itfMesMngShutdown, nullptr);
  qzpf_printf("[%s] init mes manage\n", 0, kSource);
}

int32_t itfMesMngInitializeLoaded(void* messageImage) {
  return itfMesMngInitialize(messageImage, itfMesImageBytes(messageImage));
}

namespace {
// The refusal of a window's image: the file holding it by name, else its address.
void refuse_image(GuestAddress image) {
  uint32_t left = 0;
  if (const HCdvdCacheEntry* e = image ? H_Cdvd_CacheHolding(image, &left) : nullptr)
    std::fprintf(stderr, "jqpc: message window: %.128s: not a sound message file; no window\n", e->name);
  else
    std::fprintf(stderr, "jqpc: message window: image at 0x%X is not a sound message file; no window\n", image);
}
}  // namespace

GuestAddress itfMesObjectCreate(GuestAddress image, uint32_t size) {
  // Mend: the image is bound through the sized check before any of it is relocated or read (the
  // console trusted a file's stream, pointers and font word).
  if (itfMesRecordFixupSized(image, size) != 0) {
    Q_Assert(kSource, __LINE__);
    refuse_image(image);
    return 0;
  }
  auto* o = static_cast<ItfMesObject*>(allocate(sizeof(ItfMesObject)));
  if (!o) return 0;
  // Everything starts at zero, so the lines below set only what needs another value.
  std::memset(o, 0, sizeof *o);
  o->labelX = 656;
  o->labelY = 2632;
  o->speaker = kBmdNoSpeaker;
  o->textX = 864;
  o->textY = 2840;
  o->nextSpeed = 0xFF;
  o->choiceX = 3824;
  o->choiceY = 3904;
  // Sets both cursors to -1, since the zero left by the clear would mean the first row.
  itfMesChoiceReset(addr(o));
  o->frameX = -912;
  o->frameY = -128;
  o->frameFarX = 6704;
  o->frameFarY = 648;
  o->frameRed = o->frameGreen = o->frameBlue = o->frameAlpha = 128;
  o->markerX = 568;
  o->markerY = 395;
  // Binding: the image is relocated once (above); "MSG1" images carry a message font.
  o->image = image;
  // Must follow the relocation, because the font word is still an offset until then.
  o->font = itfMesRecordFont(image);
  return addr(o);
}

void itfMesObjectFree(GuestAddress object) {
  ItfMesObject* o = obj(object);
  if (!o) return;
  // Text lists and slots are given up here, but frame panels are not: itfMesMngFreeHandle releases
  // those of the current object beforehand.
  for (GuestAddress* list : {&o->pageList, &o->labelList, &o->choiceList}) {
    frFontListReleaseWhenFaded(*list);
    *list = 0;
  }
  o->record = 0;
  o->rowState = 0;
  o->pageIndex = o->pageCount = o->lineCount = 0;
  o->speaker = kBmdNoSpeaker;
  itfMesChoiceReset(object);
  // The slot blocks are reachable only through the object, so they have to go before it does.
  itfMesFreeSlots(object);
  o->flags = 0;
  H_Free(o);
}

void itfMesClearSlots(GuestAddress slots) { std::memset(qz_g2h(slots), 0, kMesSlotCount * sizeof(GuestAddress)); }
void itfMesFreeSlots(GuestAddress object) {
  ItfMesObject* o = obj(object);
  for (GuestAddress block : o->slotBlock)
    if (block) H_Free(qz_g2h(block));
  itfMesClearSlots(object + offsetof(ItfMesObject, slotBlock));
  itfMesClearSlots(object + offsetof(ItfMesObject, slotText));
}

uint32_t itfMesImageBytes(const void* messageImage) {
  GuestAddress image = 0;
  // A result of 0 says the image has no usable guest address; itfMesMngInitialize then refuses it
  // for being smaller than a header.
  if (!messageImage || !qz_h2g_in_guest(messageImage, &image) || image >= kGuestRamEnd) return 0;
  // Mend: a copy in an engine block (a member copied out of its file) is bound by the block, not
  // by the end of guest RAM, so that its relocations stay inside it.
  if (const uint32_t block = H_ChkMem_SgBlockBytes(messageImage)) return H_Cdvd_CacheBytesFrom(image, block);
  return H_Cdvd_CacheBytesFrom(image, kGuestRamEnd - image);  // in no loaded file nor block: guest RAM bounds it
}


int32_t itfMesMngInitialize(void* messageImage, uint32_t size) {
  GuestAddress image = 0;
  const bool host = messageImage && !qz_h2g_in_guest(messageImage, &image);
  // Mend: an image without a message magic is refused (the console bound and relocated it anyway).
  // The magic is read only from an image of at least a header.
  if (!messageImage || host || size < kBmdHeaderSize || !qz_guest_range_ok(image, size) ||
      !itfMesMngCheckBmdMagic(image)) {
    Q_Assert(kSource, __LINE__);
    if (host)
      std::fprintf(stderr, "jqpc: message window: the image at host address %p lies outside guest memory; no window\n",
                   messageImage);
    else
      refuse_image(image);
    return -1;
  }
  // The entry is taken before the object is created, so each failure after this point has to give
  // it back.
  const GuestAddress e = fmGslContPoolAlloc(kMesPool);
  // Mend: the 65th live handle is refused with -1 (the console's result was undefined).
  if (!e) {
    Q_Assert(kSource, __LINE__);
    return -1;
  }
  auto* entry = qz_guest_ptr<MesHandleEntry>(e);
  const GuestAddress o = itfMesObjectCreate(image, size);
  if (!o) {  // no memory for the object, or a refused image: the entry goes back
    fmGslContPoolUnlink(e, kMesPool);
    return -1;
  }
  // Both words of place 0 receive the same address, and so do current and its copy. Only the first
  // word of a place is treated as owning the object when the handle is freed.
  entry->places[0][0] = entry->places[0][1] = o;
  entry->current = entry->currentCopy = o;
  // Counts only handles that were fully set up; itfMesMngFreeHandle takes one off again.
  qz_guest_write32(kMesLiveHandles, qz_guest_read32(kMesLiveHandles) + 1);
  qzpf_printf("itfMesMngInitialize() type=%d\n", 0, static_cast<int32_t>(obj(o)->windowType));
  return entry->index;
}

void itfMesMngFreeHandle(int32_t handle) {
  if (handle < 0 || handle >= kMesHandleCount) return;
  MesHandleEntry* e = entry_of(handle);
  // The handle must be in use, because the unlink and the count below happen without a test.
  // itfMesMngDestroyHandle makes that test first. The panels are released while the current object
  // still exists.
  if (e->current) itfMesReleaseFrames(e->current);
  e->current = e->currentCopy = 0;
  for (auto& place : e->places) {
    // place[1] repeats the address in place[0], so freeing it as well would free the object twice.
    if (place[0]) itfMesObjectFree(place[0]);
    place[0] = place[1] = 0;
  }
  fmGslContPoolUnlink(qz_h2g(e), kMesPool);
  qz_guest_write32(kMesLiveHandles, qz_guest_read32(kMesLiveHandles) - 1);
}

void itfMesMngDestroyHandle(int32_t handle) {
  if (itfMesMngObject(handle)) itfMesMngFreeHandle(handle);
}

void itfMesMngShutdown(KwlnTask*) {
  auto* pool = qz_guest_ptr<FmPool>(kMesPool);
  while (pool->usedHead) {
    const int32_t h = qz_guest_ptr<MesHandleEntry>(pool->usedHead)->index;
    // Remembers the head so that the loop can tell whether freeing the handle really shortened the
    // list; otherwise it could run forever.
    const GuestAddress before = pool->usedHead;
    itfMesMngFreeHandle(h);
    if (pool->usedHead == before) break;  // an entry that would not leave the list
  }
}

void itfMesMngSelectPlace(int32_t handle, int32_t place) {
  if (handle < 0 || handle >= kMesHandleCount || place < 0 || place > 3) {
    Q_Assert(kSource, __LINE__);
    return;
  }
  MesHandleEntry* e = entry_of(handle);
  const GuestAddress next = e->places[place][0];
  // The new object takes over flags and frame state, so the window keeps its look when the place
  // changes. Selecting an empty place sets current to 0; lookups then give null and the tasks pass
  // the handle over.
  if (next && e->current && e->current != next) {
    ItfMesObject* to = obj(next);
    const ItfMesObject* from = obj(e->current);
    to->flags = from->flags;
    std::memcpy(reinterpret_cast<uint8_t*>(to) + kMesFramePartOffset,
                reinterpret_cast<const uint8_t*>(from) + kMesFramePartOffset, kMesFramePartBytes);
  }
  e->current = e->currentCopy = next;
}

// ---- Variables ----

void itfMesObjectSetString(GuestAddress object, int32_t slot, const char* text, int32_t length) {
  ItfMesObject* o = obj(object);
  if (!o || !text || !slot_ok(slot, __LINE__)) return;
  // The old block is freed before the new text is read, so `text` must not point into this slot.
  // If the allocation fails, the slot stays empty.
  free_slot(o, slot);
  uint32_t bytes;
  uint32_t copy;
  if (length <= 0) {
    copy = static_cast<uint32_t>(std::strlen(text)) + 1;
    // Rounds up to the next multiple of four that holds the text and its terminator: "abc" takes 4
    // bytes, "abcd" takes 8.
    bytes = ((copy - 1) & ~3u) + 4;
  } else {
    copy = static_cast<uint32_t>(length);
    // With an explicit length no terminator is copied, so room is left for at least two zero
    // bytes, which the clear below supplies: 6 bytes of text take 8, 7 take 12.
    bytes = (copy + 5) & ~3u;
  }
  auto* block = static_cast<char*>(allocate(bytes));
  if (!block) return;
  std::memset(block, 0, bytes);
  std::memcpy(block, text, copy);
  o->slotBlock[slot] = o->slotText[slot] = qz_h2g(block);
}

void itfMesObjectSetNumber(GuestAddress object, int32_t slot, int32_t value) {
  ItfMesObject* o = obj(object);
  if (!o || !slot_ok(slot, __LINE__)) return;
  free_slot(o, slot);
  auto* block = static_cast<int32_t*>(allocate(4));
  if (!block) return;
  // The slot then addresses a raw four-byte integer, not characters, and its reader has to know
  // which kind it holds.
  std::memcpy(block, &value, 4);
  o->slotBlock[slot] = o->slotText[slot] = qz_h2g(block);
}

void itfMesMngSetVariableText(int32_t handle, int32_t slot, const char* text) {
  if (ItfMesObject* o = checked(handle, __LINE__)) itfMesObjectSetString(addr(o), slot, text, 0);
}
void itfMesMngSetVariableValue(int32_t handle, int32_t slot, int32_t value) {
  if (ItfMesObject* o = checked(handle, __LINE__)) itfMesObjectSetNumber(addr(o), slot, value);
}
GuestAddress itfMesMngGetVariableText(int32_t handle, int32_t slot) {
  ItfMesObject* o = checked(handle, __LINE__);
  if (!o || !slot_ok(slot, __LINE__)) return 0;
  // Gives 0 for a slot that was never set or whose allocation failed.
  return o->slotText[slot];
}

GuestAddress FUN_003a6c10(int32_t value, GuestAddress output) {
  auto* out = qz_guest_ptr<uint8_t>(output);
  char digits[12];
  // Writes each digit as the pair 0x80, 0x90 + digit, so 42 becomes 80 94 80 92. Negative values
  // are written as 0. Ten digits and the two closing zeros need 22 bytes of output.
  const int n = std::snprintf(digits, sizeof digits, "%u", static_cast<uint32_t>(value < 0 ? 0 : value));
  uint32_t k = 0;
  for (int i = 0; i < n && i < 10; ++i) {
    out[k++] = 0x80;
    out[k++] = static_cast<uint8_t>(0x90 + (digits[i] - '0'));
  }
  out[k] = out[k + 1] = 0;
  // Returns the address of the closing zeros, so a caller can append more text there.
  return output + k;
}

void itfMesMngSetVariable(int32_t handle, int32_t slot, int32_t value, int32_t type) {
  ItfMesObject* o = checked(handle, __LINE__);
  if (!o || !slot_ok(slot, __LINE__)) return;
  const GuestAddress object = addr(o);
  auto table_entry = [&](GuestAddress word, uint32_t stride) {
    // The word holds the address of a table with fixed-size entries: with a stride of 19, value 2
    // starts 38 bytes in. A zero address leaves the slot as it was.
    const GuestAddress t = qz_guest_read32(word);
    if (t) itfMesObjectSetString(object, slot, qz_guest_ptr<char>(t + stride * static_cast<uint32_t>(value)), 0);
  };
  // Mend: a text buffer is read only up to its 1 KB end, terminated or not.
  auto buffer = [&](GuestAddress base) {
    const char* b = qz_guest_ptr<char>(base + kMesTextBufferBytes * static_cast<uint32_t>(value));
    const size_t n = strnlen(b, kMesTextBufferBytes);
    // Passing the length makes a completely filled buffer work as well: itfMesObjectSetString
    // copies exactly that many bytes and adds the zeros itself.
    itfMesObjectSetString(object, slot, n ? b : "", static_cast<int32_t>(n));
  };
  switch (type) {
    case 0: {
      char text[16];
      std::snprintf(text, sizeof text, "%d", value);
      itfMesObjectSetString(object, slot, text, 0);
      break;
    }
    case 3:
      itfMesObjectSetString(object, slot, datGetItemName(value, 2), 0);
      break;
    case 4: {
      // The longest text is a sign pair, ten digit pairs and a closing pair, 24 bytes in all. The
      // rest stays zero and ends the string for the length count.
      uint8_t text[32] = {};
      uint32_t k = 0;
      // From 1001 up, one fixed pair takes the place of the number; 1000 is still written out in
      // digits.
      if (value >= 1001) {
        text[k++] = 0x80;
        text[k++] = 0xB2;
      } else {
        if (value < 0) {
          text[k++] = 0x80;
          text[k++] = 0xA2;
        }
        // Negating as unsigned also handles the smallest int32, which has no positive signed
        // counterpart. For -5 the text becomes 80 A2 80 95 80 A6.
        const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        char digits[12];
        const int n = std::snprintf(digits, sizeof digits, "%u", magnitude);
        for (int i = 0; i < n && i < 10; ++i) {
          text[k++] = 0x80;
          text[k++] = static_cast<uint8_t>(0x90 + (digits[i] - '0'));
        }
        text[k++] = 0x80;
        text[k++] = 0xA6;
      }
      itfMesObjectSetString(object, slot, reinterpret_cast<const char*>(text), 0);
      break;
    }
    case 5: table_entry(kMesSkillNames, 19); break;
    case 6: buffer(kMesTextBuffers6); break;
    case 7: buffer(kMesTextBuffers7); break;
    case 8: table_entry(kMesArcanaNames, 21); break;
    case 16: table_entry(kMesNames16, 19); break;
    case 17: itfMesObjectSetNumber(object, slot, value); break;
    default: break;  // 9 (its table is not known) and the others leave the slot
  }
}

// ---- Records, flags and states ----

GuestAddress itfMesRecordEntry(const ItfMesObject* o, int32_t n) { return itfMesRecordEntryOf(o->image, n); }

uint32_t itfMesMngGetRecordKind(int32_t handle, int32_t n) {
  ItfMesObject* o = checked(handle, __LINE__);
  // The 0 returned for a bad handle or index equals kBmdMessageRecord, so a caller that must tell
  // them apart has to check the index first.
  if (!o || n < 0 || n >= itfMesRecordCount(o->image)) return 0;
  return qz_guest_ptr<BmdRecordEntry>(itfMesRecordEntry(o, n))->kind;
}
int32_t itfMesMngGetRecordCount(int32_t handle) {
  ItfMesObject* o = checked(handle, __LINE__);
  return o ? itfMesRecordCount(o->image) : 0;
}
void itfMesMngSetFlagBits(int32_t handle, uint32_t bits) {
  // Only the upper 16 bits can be changed from outside; the low half, with the frame states that
  // itfMesReleaseFrames clears, is masked out here and in the clearing function.
  if (ItfMesObject* o = checked(handle, __LINE__)) o->flags |= bits & 0xFFFF0000u;
}
void itfMesMngClearFlagBits(int32_t handle, uint32_t bits) {
  if (ItfMesObject* o = checked(handle, __LINE__)) o->flags &= ~(bits & 0xFFFF0000u);
}
uint32_t itfMesMngGetFlags(int32_t handle) {
  ItfMesObject* o = checked(handle, __LINE__);
  return o ? o->flags : 0;
}
int32_t itfMesMngGetRowState(int32_t handle) {
  ItfMesObject* o = checked(handle, __LINE__);
  return o ? o->rowState : 0;
}
void itfMesMngSetRowState(int32_t handle, int32_t value) {
  if (ItfMesObject* o = checked(handle, __LINE__)) o->rowState = static_cast<uint8_t>(value);
}

// ---- Window type ----

void itfMesBoxSetType(GuestAddress framePart, int32_t type, int32_t alpha) {
  // The caller must pass the address of eight consecutive int32 values, as they are written by
  // index and not through the object's fields.
  auto* w = qz_guest_ptr<int32_t>(framePart);  // frame offset x, y, far x, far y, red, green, blue, alpha
  const TypeFrame f = type_frame(type);
  w[0] = f.x;
  w[1] = f.y;
  w[2] = f.farX;
  w[3] = f.farY;
  w[4] = w[5] = w[6] = f.grey;
  w[7] = alpha > 0 ? alpha : 128;
}

void itfMesMngChangeWindowType(int32_t handle, int32_t type, int32_t alpha) {
  ItfMesObject* o = checked(handle, __LINE__);
  // The type is left alone while the window or label frame has any state set, so the geometry
  // cannot change under a frame in use.
  if (!o || (o->flags & (kMesFrameStates | kMesLabelFrameStates))) return;
  // Applies the same default as itfMesBoxSetType. If the two differed, the comparison below would
  // miss an unchanged window and rebuild its frame for nothing.
  const int32_t stored = alpha > 0 ? alpha : 128;
  if (o->windowType == type && o->frameAlpha == stored) return;
  o->windowType = static_cast<int16_t>(type);
  qzpf_printf("itfMesMngChangeWindowType() type=%d\n", 0, type);
  itfMesBoxSetType(addr(o) + offsetof(ItfMesObject, frameX), type, alpha);
  // The existing panel belongs to the former type's geometry, so it is dropped along with it.
  if (o->windowFrame) {
    itfPnlRelease(o->windowFrame);
    o->windowFrame = 0;
  }
}

void itfMesReleaseFrames(GuestAddress object) {
  ItfMesObject* o = obj(object);
  if (!o) return;
  for (GuestAddress* panel : {&o->labelFrame, &o->windowFrame, &o->choiceFrame}) {
    if (*panel) itfPnlRelease(*panel);
    *panel = 0;
  }
  // The flag bits go together with the panels, so no state is left that speaks of a frame already
  // released.
  o->flags &= ~0xF00u;
}

// ---- Tasks ----

void itfMesUpdateMarker(ItfMesObject* o) {
  if (!(o->markerBits & 3) || o->markerSettled) return;
  // After a restart at step 0, successive calls give the offsets -32, -12, 6, -4 and 0; the fifth
  // marks the marker as settled and later calls return early.
  if (o->markerStep < 5) ++o->markerStep;
  o->markerOffset = kBounce[o->markerStep];
  if (o->markerStep >= 5) o->markerSettled = 1;
}

template <class Fn>
void each_used(Fn&& fn) {
  for (GuestAddress e = qz_guest_ptr<FmPool>(kMesPool)->usedHead; e;) {
    auto* entry = qz_guest_ptr<MesHandleEntry>(e);
    // The next link is read before the callback runs, so the walk can go on even if the callback
    // takes the entry off the list.
    const GuestAddress next = entry->next;
    if (entry->current) fn(entry->current);
    e = next;
  }
}

GuestAddress itfMesMngCalcTask(KwlnTask*) {
  each_used([](GuestAddress o) {
    itfMesUpdateFrames(o);
    itfMesUpdateRow(o);
    itfMesUpdateChoice(o);
    // The marker comes last, so a cursor moved by the choice step starts its bounce in the same
    // pass.
    itfMesUpdateMarker(obj(o));
  });
  return 0;
}

GuestAddress itfMesMngDrawTask(KwlnTask*) {
  each_used([](GuestAddress o) { itfMesDraw(o); });
  // Counts passes of the draw task, whether or not there was an object to draw.
  qz_guest_write32(kMesFrameCounter, qz_guest_read32(kMesFrameCounter) + 1);
  return 0;
}

// ---- Script commands ----

int32_t itfMesCmdWindowShowMessage() {
  const int32_t h = scrGetMesHandleIdx();
  ItfMesObject* o = itfMesMngObject(h);
  if (!o) return 1;
  if (o->rowState == 0) {
    itfMesMngApplyWindowPreset(h, 4);
    // A successful request returns 0, which keeps the command waiting; a refused one ends it at
    // once.
    return itfMesMngRequestMessage(h, scrGetIntPara(0), 0) ? 0 : 1;
  }
  // Row states from 0x80 up count as finished. Going back to 0 lets the next show command start a
  // new message instead of ending on the old state.
  if (o->rowState >= 0x80) {
    o->rowState = 0;
    return 1;
  }
  return 0;
}

int32_t itfMesCmdWindowOpen() {
  const int32_t h = scrGetMesHandleIdx();
  if (ItfMesObject* o = itfMesMngObject(h)) {
    // Chooses type 4 with the default alpha and notes that a frame panel is used. The command ends
    // at once and does not wait for a frame to open.
    itfMesMngChangeWindowType(h, 4, 0);
    o->flags |= kMesUsesFramePanel;
  }
  return 1;
}

int32_t itfMesCmdWindowClose() {
  const int32_t h = scrGetMesHandleIdx();
  ItfMesObject* o = itfMesMngObject(h);
  if (!o) return 1;
  const uint32_t frame = o->flags & kMesFrameStates;
  // The close is requested only from the opening or open state, so calls made while the frame is
  // closing merely wait. The flags are read again below because the request may have changed them.
  if (frame == kMesFrameOpening || frame == kMesFrameOpen) itfMesMngCloseWindow(h);
  return (o->flags & kMesFrameStates) == 0 ? 1 : 0;
}

int32_t itfMesCmdWindowSetHiddenMask() {
  // The mask is read when a selection record is opened, so this has to run before the choose
  // command; clearing that choice resets it.
  if (ItfMesObject* o = itfMesMngObject(scrGetMesHandleIdx())) o->hiddenMask = static_cast<uint32_t>(scrGetIntPara(0));
  return 1;
}

int32_t itfMesCmdWindowSetValue() {
  const int32_t h = scrGetMesHandleIdx();
  if (h < 0) return 1;
  const int32_t slot = scrGetIntPara(0), value = scrGetIntPara(1), type = scrGetIntPara(2);
  qzpf_printf("CALL SET_MSG_VAR(INT,INT,INT) index=%d val=%d type=%d\n", 0, slot, value, type);
  itfMesMngSetVariable(h, slot, value, type);
  return 1;
}

QZ_HOSTFN(itfMesMngCalcTask, "ip");
QZ_HOSTFN(itfMesMngDrawTask, "ip");
QZ_HOSTFN(itfMesMngShutdown, "vp");
QZ_PATCH(0x7B92B0, itfMesCmdWindowShowMessage, "i");
QZ_PATCH(0x7B92B8, itfMesCmdWindowOpen, "i");
QZ_PATCH(0x7B92C0, itfMesCmdWindowClose, "i");
QZ_PATCH(0x7B92E0, itfMesCmdWindowSetHiddenMask, "i");
QZ_PATCH(0x7B9390, itfMesCmdWindowSetValue, "i");
