// The system page's look: the six-entry menu over its scrolling picture, and the old-documents
// page with the found documents' titles, the selected one's text and the scroll bar.
#include "Camp/h_camp_system.h"
#include "Main/dat.h"
#include "Presentation/camp_resources.h"
#include "Presentation/mix_transition.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Draws two animated menu pages, one element per transition slot. Each update function steps its
// active slots, hands the ones the step accepts to the matching draw function with the slot index
// as element number, and then tells the caller whether the active slots have reached their end
// frame. A draw function places sprites and text relative to the slot's position and uses its
// depth and fade. Drawing goes through the service table from sv(). The scrolling menu picture is
// the one element that also writes back to its slot.
const CampSystemServices& sv() { return h_campSystemServices(); }
float f(int32_t v) { return static_cast<float>(v); }
float add(float a, int32_t b) { return qzpc_ee_add(a, f(b)); }
// The low byte is opacity, the inverse of fade: fade 0 gives 0xFFFFFFFF and fade 255 gives
// 0xFFFFFF00. The cast to 8 bits keeps an out-of-range fade from spilling into the colour bytes.
uint32_t white(int32_t fade) { return 0xFFFFFF00u | static_cast<uint8_t>(255 - fade); }
// Texts stand at the integer parts of their coordinates.
float whole(float v) { return f(qzpc_ee_ftoi(v)); }

constexpr int32_t kFontSize = 1, kTextFlags = 16, kStyleLit = 6, kStylePlain = 10;
constexpr int32_t kDocumentLines = 7, kRows = 8;

const char* document_text(int32_t document, int32_t line) {
  const GuestAddress table = sv().document_table();
  if (!table || document < 0 || document > 63) return nullptr;
  const GuestAddress text = qz_guest_read32(table + 4u * static_cast<uint32_t>(kDocumentLines * document + line));
  return text ? qz_guest_ptr<const char>(text) : nullptr;
}
void text(const char* t, float x, float y, float z, int32_t fade, int32_t style, int32_t width) {
  if (t) sv().text(whole(x), whole(y), z, white(fade), style, kFontSize, t, kTextFlags, width);
}

// Inactive slots are passed over, so a page with no active slot counts as finished.
bool finished(const MixTransition* slots, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (slots[i].active && slots[i].counter != slots[i].endFrame) return false;
  return true;
}

}  // namespace

int32_t h_campSystemDrawMenuRecord(MixTransition* slot, GuestAddress* sets, int32_t element, void* picture,
                                   int32_t cursor) {
  if (!slot || !sets) return 0;
  const float x = slot->pos.x, y = slot->pos.y, z = slot->depth;
  const int32_t fade = slot->fadeLevel;
  const GuestAddress a = sets[0], b = sets[1];
  auto sprite = [&](GuestAddress set, int32_t frame, float px, float py) { sv().sprite(set, frame, px, py, fade, z); };
  switch (element) {
    case 0: {
      // Mend: without a delivered picture (a failed load) no quad is drawn.
      if (picture) {
        const GuestAddress texture = qz_h2g(picture);
        const float left = qzpc_ee_sub(x, 50.0f);
        sv().quad(z, white(fade), left, y, 460, 921, texture);
        // The second copy stands 1000 below the first, the same distance as the wrap below, so the
        // jump lands on an identical view.
        sv().quad(z, white(fade), left, add(y, 1000), 460, 921, texture);
      }
      // The scroll is kept in the slot's target, not its current position, and moves one unit per
      // draw even without a picture. At -1001 it wraps to -1.
      slot->to.y = qzpc_ee_sub(slot->to.y, 1.0f);
      if (slot->to.y < -1000.0f) slot->to.y = add(slot->to.y, 1000);
      break;
    }
    case 1:
      for (int32_t i = 0; i < 6; ++i) sprite(a, 14, x, add(y, 33 * i));
      break;
    case 2:
      sprite(a, 13, x, y);
      break;
    case 3: {
      const bool second = datGetScenarioMode() != 0;
      for (int32_t i = 0; i < 6; ++i) {
        const float py = add(y, 33 * i);
        // Lit frames are 0 to 5 and plain ones 6 to 11. The cursor test comes first, so a row that
        // the nonzero scenario mode dims still shows lit when selected.
        if (i == cursor) sprite(a, i, x, py);
        else if (second && i < 4) sv().dimmed(a, 6 + i, x, py, 128, fade, z);
        else sprite(a, 6 + i, x, py);
      }
      break;
    }
    case 4:
      sv().turned(a, 25, x, add(y, 200), fade, z);
      break;
    case 5:
      sv().turned(a, 15, x, add(y, 200), fade, z);
      break;
    case 6:
      // Frames 0 and 1 of this set belong to element 7, so cursor 0 takes frame 2 and cursor 5
      // takes frame 7.
      sprite(b, cursor + 2, x, y);
      break;
    case 7: {
      sprite(b, 0, x, y);
      sprite(b, 1, add(x, 16), y);
      const GuestAddress keys = h_sbnefect2GetCampResource(12);
      sprite(keys, 0, add(x, 102), add(y, 30));
      sprite(keys, 1, add(x, 169), add(y, 30));
      break;
    }
    default:
      break;
  }
  return 0;
}

int32_t h_campSystemDrawOldDocumentRecord(MixTransition* slot, GuestAddress* sets, int32_t element,
                                          int32_t* documents, int32_t n, int32_t t, int32_t r) {
  if (!slot || !sets || !documents) return 0;
  const float x = slot->pos.x, y = slot->pos.y, z = slot->depth;
  const int32_t fade = slot->fadeLevel;
  const GuestAddress a = sets[0], b = sets[1];
  // The selected document is the first visible index plus the row inside the window; n is the
  // number of documents. Each use checks s against n, so an empty list draws no text.
  const int32_t s = t + r;
  auto sprite = [&](GuestAddress set, int32_t frame, float px, float py) { sv().sprite(set, frame, px, py, fade, z); };
  switch (element) {
    case 0:
      sprite(a, 27, x, y);
      break;
    case 1:
      sprite(a, 40, add(x, 236), add(y, -9));
      if (s < n) text(document_text(documents[s], 0), x, add(y, 2), z, fade, kStyleLit, 118);
      break;
    case 2:
      if (s < n)
        for (int32_t i = 0; i < 6; ++i)
          text(document_text(documents[s], 1 + i), x, add(y, 24 * i - 4), z, fade, kStylePlain, 120);
      break;
    case 3:
      sv().turned(a, 17, x, y, fade, z);
      break;
    case 4:
      // The row plates stand at fixed screen coordinates and take only fade and depth from the
      // slot, while the cursor bar moves with it.
      for (int32_t i = 0; i < kRows; ++i) sprite(a, 41, 341.0f, f(87 + 35 * i));
      sprite(a, 32, x, add(y, 35 * r));
      break;
    case 5:
      for (int32_t i = 0; i < kRows && t + i < n; ++i)
        text(document_text(documents[t + i], 0), x, add(y, 35 * i + 3), z, fade, i == r ? kStyleLit : kStylePlain,
             120);
      break;
    case 6:
      sprite(a, 33, x, y);
      // The thumb travels 64 pixels over the n - 8 possible top positions: with 18 documents and
      // top 5 it sits at 4 + 320 / 10 = 36. Lists of eight or fewer keep it at 4, which also
      // avoids dividing by zero.
      sprite(a, 34, x, add(y, n > kRows ? 4 + 64 * t / (n - kRows) : 4));
      break;
    case 99:
      sprite(b, 0, x, y);
      sprite(b, 12, add(x, 16), y);
      sprite(h_sbnefect2GetCampResource(12), 1, add(x, 530), add(y, 30));
      break;
    default:
      break;
  }
  return 0;
}

int32_t h_campSystemUpdateMenuRecords(MixTransition* slots, GuestAddress* sets, void* picture, int32_t cursor) {
  if (!slots) return 1;
  // Stepping comes before drawing, so the element appears at this frame's position, and completion
  // is judged on the counters after the step.
  for (int32_t k = 0; k < kCampSystemMenuSlots; ++k)
    if (slots[k].active && h_sbnmixefcStepTransition(&slots[k]))
      h_campSystemDrawMenuRecord(&slots[k], sets, k, picture, cursor);
  return finished(slots, kCampSystemMenuSlots);
}

int32_t h_campSystemUpdateOldDocumentRecords(MixTransition* slots, GuestAddress* sets, int32_t* documents,
                                             int32_t count, int32_t top, int32_t row) {
  if (!slots) return 1;
  for (int32_t k = 0; k < kCampSystemPageSlots; ++k)
    if (slots[k].active && h_sbnmixefcStepTransition(&slots[k]))
      h_campSystemDrawOldDocumentRecord(&slots[k], sets, k, documents, count, top, row);
  return finished(slots, kCampSystemPageSlots);
}

// The first signature letter stands for the result and the rest for the parameters in order, so a
// changed parameter list needs a changed string.
QZ_NATIVE(0x154970, h_campSystemDrawMenuRecord, "ippipi");
QZ_NATIVE_NOSIG(0x155070, h_campSystemDrawOldDocumentRecord);
QZ_NATIVE(0x154F70, h_campSystemUpdateMenuRecords, "ipppi");
QZ_NATIVE(0x155710, h_campSystemUpdateOldDocumentRecords, "ipppiii");
