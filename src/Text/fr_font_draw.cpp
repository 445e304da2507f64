// Text lists on the screen: drawing with the reveal and the end waits, fading and release, one-call
// text, the font manager and its "fontMan" task, and the start-up of the text system.
#include "Text/fr_font_draw.h"

#include <climits>
#include <cstring>

#include "Event/Fcl/fcl.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Presentation/presentation.h"
#include "Text/fm_gsl_cont.h"
#include "Text/fr_font_raster.h"
#include "Text/itfMesMng.h"
#include "Text/text.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr int32_t kVoiceChannel = 2;
constexpr const char* kFontSource = "frFont.c";

// Called through voice_playing; frFontUseVoiceQuery puts H_Snd_IsChannelPlaying back when given
// null, so no caller has to test the pointer.
int32_t (*sVoicePlaying)(int32_t) = H_Snd_IsChannelPlaying;
bool voice_playing() { return sVoicePlaying(kVoiceChannel) != 0; }

const FrStartServices kOwnStart = {fclBankManagerCreate, fclBankManagerUpdateTask, fclMiscCreateMsgAssistTask,
                                   func_00112370};
const FrStartServices* sStart = &kOwnStart;

uint16_t font_flags() { return *qz_guest_ptr<uint16_t>(kFrFontFlags); }
// Replaces only the two build bits and keeps the other font flags. The state is not masked, so it
// must lie in 0 to 3.
void set_build_state(uint16_t state) {
  auto* f = qz_guest_ptr<uint16_t>(kFrFontFlags);
  *f = static_cast<uint16_t>((*f & ~kFrFlagBuildState) | state);
}
uint32_t intensity(const FrGlyphNode* n) { return n->colour & 0xFF; }
void set_intensity(FrGlyphNode* n, uint32_t v) { n->colour = (n->colour & ~0xFFu) | (v & 0xFF); }
// Copies the four stored bytes as a float, with no numeric conversion.
float depth_of(const FrTextList* l) {
  float d;
  std::memcpy(&d, &l->depth, 4);
  return d;
}
void add_to(GuestAddress counter, int32_t by) {
  qz_guest_write32(counter, qz_guest_read32(counter) + static_cast<uint32_t>(by));
}
// A float truncated toward zero as the console's conversion gives it (saturating).
int32_t truncate(float f) {
  // 2147483648.0f is the first float above the int32 range; casting it or anything larger would be
  // undefined, so the limits are tested before the cast.
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

// A pending wait count goes down by one; whether one was pending.
bool count_down(FrTextList* l) {
  // Zero and negative counts are not pending and stay unchanged, so a count of -1 survives any
  // number of calls.
  if (l->waitCount <= 0) return false;
  --l->waitCount;
  return true;
}

void set_draw_states() {
  kwln::set_render_states({{6, 1}, {7, 2}, {9, 2}, {12, 1}, {10, 5}, {11, 6}, {2, 4}, {14, 0}});
  SgpGsRenderStateSet(2, 0x44);
  SgpGsRenderStateSet(3, 0x5100D);
}

}  // namespace

void frFontUseVoiceQuery(int32_t (*playing)(int32_t)) { sVoicePlaying = playing ? playing : H_Snd_IsChannelPlaying; }
void frFontUseStartServices(const FrStartServices* services) { sStart = services ? services : &kOwnStart; }

// Raises one glyph's intensity, the low byte of its colour, when the glyph before it and the waits
// allow, and returns a sideways shake in 1/16 pixel. Nodes must be stepped in list order, since
// each one is gated by its predecessor's intensity.
int32_t frFontStepNodeIntensity(GuestAddress list, GuestAddress node, int32_t threshold, int32_t speed) {
  FrTextList* l = frList(list);
  FrGlyphNode* n = frNode(node);
  uint32_t p = 255;
  uint8_t e = 0;
  // A list's first glyph is gated by the last glyph of the list before it. With no such glyph p
  // stays 255 and the threshold cannot hold it back.
  if (n->prev) {
    p = intensity(frNode(n->prev));
  } else if (l->prev && frList(l->prev)->last) {
    const FrGlyphNode* before = frNode(frList(l->prev)->last);
    p = intensity(before);
    e = before->effect;
  }
  const uint8_t t = static_cast<uint8_t>(threshold);
  bool go = true;
  // With a threshold of 100, a code of 0x80 or more starts once its predecessor reaches 100, a
  // lower code at 120. A threshold of 0 lets all glyphs rise together.
  if (t != 0) go = p >= (n->code >= 0x80 ? t : static_cast<uint8_t>(t + 20));
  // e is set only across a list boundary: when the effect changes there, the earlier text must be
  // fully shown first.
  if (e != 0 && e != n->effect) go = p == 255;
  // The wait of the previous list is served here, by the first glyph of the next one; a nonzero
  // skipWaits in this list passes over it.
  if (node == l->first && l->prev && l->skipWaits == 0) {
    FrTextList* before = frList(l->prev);
    if (before->waitCode == kFrWaitFrames) {
      if (before->waitCount > 0) {
        go = false;
        // Frames are counted only after the previous text is fully shown. The call that takes the
        // count from 1 to 0 still holds the glyph, which starts on the next call.
        if (p == 255) --before->waitCount;
      }
    } else if (before->waitCode == kFrWaitVoice || before->waitCode == kFrWaitVoiceSync) {
      // A count of -1 waits for the voice to end; a positive count goes down once per call whether
      // or not the voice plays.
      if (before->waitCount == -1) {
        go = go && !voice_playing();
      } else if (count_down(before)) {
        go = false;
      }
    }
  }
  // A held mark is dropped once the last glyph is full and either held is set or the wait count is
  // spent or 0xFFFF.
  if (l->mark == kFrMarkHeld && l->last && intensity(frNode(l->last)) == 255) {
    if (l->held != 0 || l->waitCount <= 0 || l->waitCount == 0xFFFF) l->mark = 0;
  }
  if (go) {
    int32_t inc = 255;
    if (speed != 255) {
      // Wider glyphs rise more slowly, which keeps the pace even per pixel. Speed 10 with advance
      // 20 and spacing 0 gives 320 / 20 = 16 a call, so 16 calls from 0 to 255.
      const float q = qzpc_ee_div(static_cast<float>(speed * 32), static_cast<float>(l->spacing + n->advance));
      inc = truncate(q);
      if (inc > 255) inc = 255;
      if (inc < 0) inc = 0;  // mend: a list narrower than its spacing would have dimmed its glyphs
    }
    // Clamped before storing, because set_intensity keeps only eight bits and 256 would turn into
    // 0.
    uint32_t v = intensity(n) + static_cast<uint32_t>(inc);
    set_intensity(n, v > 255 ? 255 : v);
  }
  if (intensity(n) == 255 || n->effect != 1) return 0;
  // For framesVisible 0 to 4 this gives 32, 0, -32, 16, -16, that is 2, 0, -2, 1 and -1 pixels,
  // and then repeats.
  return 32 - 16 * ((2 * n->framesVisible) % 5);
}

// Draws the whole chain from its head, whichever of its lists is passed. The result is the summed
// count once everything is shown and the final wait is over, and 0 until then.
int32_t frFontDrawListEx(GuestAddress list, int32_t mode) {
  if (!(font_flags() & kFrFlagKeepStates)) set_draw_states();
  if (!list) return 0;
  bool done = true;
  int32_t total = 0;
  for (GuestAddress a = frList(list)->head; a; a = frList(a)->next) {
    FrTextList* l = frList(a);
    int32_t x = l->x;
    const int32_t y = l->y, spacing = l->spacing;
    for (GuestAddress g = l->first; g; g = frNode(g)->next) {
      // A nonzero low byte of mode skips the stepping, so glyphs are drawn at the intensity they
      // already have. Otherwise the step comes first and this frame shows its result.
      const int32_t shake = (mode & 0xFF) ? 0 : frFontStepNodeIntensity(a, g, l->threshold & 0xFF, l->speed);
      FrGlyphNode* n = frNode(g);
      frFontRasterDrawGlyph(x + shake + n->xOffset, n->yOffset + y, depth_of(l), n, n->palette, n->drawWidth,
                            n->drawHeight, n->colour);
      if (intensity(n) != 0) ++n->framesVisible;
      if (intensity(n) != 255) done = false;
      // Advance and spacing are pixels while x is in 1/16 pixel: 20 + 1 moves x by 336.
      x += 16 * (n->advance + spacing);
    }
    // Only the last list's wait is handled here; earlier ones are used up in
    // frFontStepNodeIntensity by the list that follows.
    if (!l->next && l->skipWaits == 0) {
      switch (l->waitCode) {
        case kFrWaitFrames:
          // The order of the test matters: the count starts to fall only when all glyphs are full.
          // The kFrWaitCount case below counts during the reveal as well.
          if (done && count_down(l)) done = false;
          break;
        case kFrWaitCount:
          if (count_down(l)) done = false;
          break;
        case kFrWaitVoice:
        case kFrWaitVoiceSync:
          // While the voice plays the count is not touched, so a positive count is extra delay
          // after the voice ends.
          if (voice_playing() || count_down(l)) done = false;
          break;
        default:
          break;
      }
    }
    total += l->count;
  }
  const int32_t hold = static_cast<int32_t>(qz_guest_read32(kFrDrawHold));
  // The glyphs are already drawn; the hold only delays the report. A hold of 2 makes two calls
  // return 0.
  if (hold > 0) {
    qz_guest_write32(kFrDrawHold, static_cast<uint32_t>(hold - 1));
    return 0;
  }
  return done ? total : 0;
}
int32_t frFontDrawList(GuestAddress list) { return frFontDrawListEx(list, 0); }
int32_t frFontDrawListMode(GuestAddress list, int32_t mode) { return frFontDrawListEx(list, mode); }

// The end test of frFontDrawListEx without drawing and without looking at intensities. Frame and
// voice counts are only read, but a kFrWaitCount count does go down, so calling both in one frame
// takes two from it.
int32_t FUN_003b1710(GuestAddress list) {
  if (!list) return 0;
  bool done = true;
  int32_t total = 0;
  for (GuestAddress a = frList(list)->head; a; a = frList(a)->next) {
    FrTextList* l = frList(a);
    total += l->count;
    if (l->next || l->skipWaits != 0) continue;
    switch (l->waitCode) {
      case kFrWaitFrames:
        if (l->waitCount > 0) done = false;
        break;
      case kFrWaitVoice:
      case kFrWaitVoiceSync:
        if (voice_playing() || l->waitCount > 0) done = false;
        break;
      case kFrWaitCount:
        if (count_down(l)) done = false;
        break;
      default:
        break;
    }
  }
  return done ? total : 0;
}

// Walks backward through prev, so the chain's last list must be passed to reach them all. A full
// glyph of effect 2 needs 32 calls to reach 0 and moves 2 pixels in each, 64 in total.
int32_t frFontFadeNodes(GuestAddress list) {
  int32_t changed = 0;
  for (GuestAddress a = list; a; a = frList(a)->prev) {
    for (GuestAddress g = frList(a)->first; g; g = frNode(g)->next) {
      FrGlyphNode* n = frNode(g);
      if (n->effect != 2 || intensity(n) == 0) continue;
      set_intensity(n, intensity(n) > 8 ? intensity(n) - 8 : 0);
      n->yOffset += 16;
      changed = 1;
    }
  }
  return changed;
}

// Gives back the passed list and those before it, not those after. The next and prev links are
// read before each push, since a node handed to the ring is no longer the caller's to read.
int32_t frFontListRelease(GuestAddress list) {
  const GuestAddress nodes = qz_guest_read32(kFrNodeRing), lists = qz_guest_read32(kFrListRing);
  for (GuestAddress a = list; a;) {
    FrTextList* l = frList(a);
    const GuestAddress before = l->prev;
    for (GuestAddress g = l->first; g;) {
      FrGlyphNode* n = frNode(g);
      const GuestAddress next = n->next;
      if (n->keepRecord == 0) {
        frFontReleaseGlyphRecord(n->record);
        n->record = 0;  // a node released twice gives its record back once
      }
      // Mend: only a node the ring takes back counts as returned (a second release changes nothing).
      if (nodes && fmGslContPushNode(g, nodes)) add_to(kFrNodesInUse, -1);
      g = next;
    }
    if (lists && fmGslContPushNode(a, lists)) add_to(kFrListsInUse, -1);
    a = before;
  }
  return 0;
}

// Returns the same list while a glyph still fades and 0 once it is released, so the caller can
// store the result over its handle.
GuestAddress frFontListReleaseWhenFaded(GuestAddress list) {
  if (!list) return 0;
  if (frFontFadeNodes(list)) return list;
  frFontListRelease(list);
  return 0;
}
GuestAddress frFontListReleaseWhenFadedAlt(GuestAddress list) { return frFontListReleaseWhenFaded(list); }

namespace {

// The one-call draw with an optional letter spacing (INT32_MIN: the list's own) and width scale.
int32_t draw_text(float fx, float fy, float depth, uint32_t colour, int32_t palette, int32_t slot, const char* text,
                  int32_t flags, int32_t spacing) {
  if (!text) return 0;
  // Palette 10 selects palette 5 at 85 percent alpha: 255 becomes 216.
  if (palette == 10) {
    palette = 5;
    const uint32_t alpha = static_cast<uint32_t>(truncate(static_cast<float>(colour & 0xFF) * 0.85f));
    colour = (colour & ~0xFFu) | (alpha & 0xFF);
  }
  // Linux adaptation: a caller's text outside guest memory (a host buffer) is copied into an
  // engine block for the list builder, which reads guest text.
  GuestAddress g = 0, copy = 0;
  if (!qz_h2g_in_guest(text, &g)) {
    const size_t n = std::strlen(text) + 1;
    void* block = kwln::sg_malloc(static_cast<uint32_t>(n), kFrAllocHint);
    if (!block) return 0;
    std::memcpy(block, text, n);
    g = copy = qz_h2g(block);
  }
  set_build_state(1);
  const GuestAddress list =
      frFontCreateTextList(g, static_cast<uint8_t>(slot), static_cast<uint8_t>(palette), 0, 0);
  set_build_state(2);
  // The text is needed only for the build; freeing the copy ahead of the null test covers both
  // exits.
  if (copy) kwln::sg_free(qz_g2h(copy));
  // Mend: with the slot not loaded there is no list: nothing is drawn (the console used list 0).
  if (!list) return 0;
  FrTextList* l = frList(list);
  // A new spacing changes the total width, so the stored width is measured again.
  if (spacing != INT32_MIN) {
    l->spacing = static_cast<int8_t>(spacing);
    l->width = frFontNodeWidth(list);
  }
  // Without one of these three flags the width is not measured and the function returns 0.
  const int32_t w = (flags & (kFrTextLeftWidth | kFrTextRight | kFrTextCentre)) ? frFontNodeWidth(list) : 0;
  int32_t x = truncate(fx), y = truncate(fy);
  const int32_t size = *qz_guest_ptr<uint8_t>(kFrSlotSize + static_cast<GuestAddress>(slot));
  // Above wins when both flags are set. Raised lifts by 0.3 of the size: y 100 with size 24 gives
  // 92.8, cut to 92.
  if (flags & kFrTextAbove) y -= size;
  else if (flags & kFrTextRaised) y = truncate(qzpc_ee_sub(static_cast<float>(y), 0.3f * static_cast<float>(size)));
  if (flags & kFrTextCentre) x -= w >> 1;
  else if (flags & kFrTextRight) x -= w;
  l->x = 16 * x;
  l->y = 8 * y;
  frFontSetListDepth(list, depth);
  frFontSetListColor(list, colour);
  // Mode 1 skips the reveal, so the text shows at once with the alpha of its colour; the list
  // lives only within this call.
  frFontDrawListEx(list, 1);
  frFontListRelease(list);
  return w;
}

}  // namespace

int32_t frFontDrawText(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot, const char* text,
                       int32_t flags) {
  return draw_text(x, y, depth, colour, palette, slot, text, flags, INT32_MIN);
}
int32_t frFontDrawTextSpaced(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot,
                             const char* text, int32_t flags, int32_t spacing) {
  return draw_text(x, y, depth, colour, palette, slot, text, flags, spacing);
}
int32_t frFontDrawTextWidthScaled(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot,
                                  const char* text, int32_t flags, int32_t scale) {
  // The scale is a shared word that frFontComputeGlyphMetrics reads, so it must be set before the
  // list is built and cleared afterwards, or later text would be scaled too. 64 halves the width;
  // 0 means no scaling.
  qz_guest_write32(kFrWidthScale, static_cast<uint32_t>(scale));
  const int32_t w = draw_text(x, y, depth, colour, palette, slot, text, flags, INT32_MIN);
  qz_guest_write32(kFrWidthScale, 0);
  return w;
}

void FUN_003aff50() {
  for (int i = 0; i < 6; ++i) qzpf_printf("load clut data for font :%s\n", 0, kFontSource);
}

void frFontInitManager(int32_t height, int32_t count) {
  qz_guest_write32(kFrGlyphRecords, 0);
  qz_guest_write32(kFrNodesInUse, 0);
  qz_guest_write32(kFrListsInUse, 0);
  // Marks the slots empty before frFontLoadDefaultFont, which prints an abort line if slot 0 still
  // looks loaded.
  for (int s = 0; s < kFrSlotCount; ++s) frFontSlot(s)->compressed = 0;
  const int32_t area = height & ~15;
  int32_t b = 0;
  // b is the base 2 logarithm of the area, rounded down. A height of 256 gives b = 8, so 1024 rows
  // and a shift of 10, and 1 << 10 is again 1024.
  for (int32_t v = area; v > 1; v >>= 1) ++b;
  qz_guest_write32(kFrAreaWords, 512);
  qz_guest_write32(kFrAreaWords + 4, 9);
  qz_guest_write32(kFrAreaRows, static_cast<uint32_t>(4 << b));
  qz_guest_write32(kFrAreaShift, static_cast<uint32_t>(b + 2));
  qz_guest_write32(kFrAreaEight, 8);
  // Cells are 32 x 32, and the 16 side bytes of each hold exactly one FrGlyphRecord. A height of
  // 256 makes 16 rows.
  fmGslContCacheInit(0, 16, height / 16, 32, 32, 16);
  // Lists share one ring of nodes, four for each list on average, so a long text can take more
  // than four.
  qz_guest_write32(kFrNodeRing, fmGslContAllocNodes(static_cast<int32_t>(sizeof(FrGlyphNode)), 4 * count));
  qz_guest_write32(kFrListRing, fmGslContAllocNodes(static_cast<int32_t>(sizeof(FrTextList)), count));
  frFontLoadDefaultFont();
  FUN_003aff50();
  for (int32_t s = 0; s < kFrTextSlotCount; ++s) frFontSetTextSlot(s, 0);
  qzpf_printf("clear texarea  :%s\n", 0, kFontSource);
  qz_guest_write32(kFrAreaHeight, static_cast<uint32_t>(area));
  frFontRasterCreateCache(count);
}

// Releases the chain left in kFrDeferredRelease and clears the word, so that the next run does not
// release it again.
GuestAddress frFontUpdateFontManTask(KwlnTask*) {
  // The process query answers 0 here: entry 0 is the current process's.
  if (const GuestAddress chain = qz_guest_read32(kFrDeferredRelease)) frFontListRelease(chain);
  qz_guest_write32(kFrDeferredRelease, 0);
  frFontRasterEvictExpired();
  return 0;
}

void frFontTaskDestroy(KwlnTask*) {
  frFontReleaseSlots();
  // Pending chains go first, because frFontListRelease pushes into the two rings and gives back
  // glyph records; the rings and the cell cache are destroyed only after that.
  for (GuestAddress w = kFrDeferredRelease; w < kFrDeferredRelease + 8; w += 4) {
    if (const GuestAddress chain = qz_guest_read32(w)) frFontListRelease(chain);
    qz_guest_write32(w, 0);
  }
  for (GuestAddress ring : {kFrNodeRing, kFrListRing}) {
    if (const GuestAddress r = qz_guest_read32(ring)) fmGslContFreeNode(r);
    qz_guest_write32(ring, 0);
  }
  fmGslContCacheDestroy();
  frFontRasterDestroyCache();
}

void func_003b4ee0() {
  nmMesWindowInitCurrent();
  const GuestAddress bank = sStart->bankManagerCreate();
  KwlnTask* bankTask = kwlnTaskInit("fclBank", 6320, sStart->bankManagerUpdate, nullptr, bank ? qz_g2h(bank) : nullptr);
  // The first word of the bank receives its task's address, or 0 if the task was not made.
  if (bank) qz_guest_write32(bank, bankTask ? qz_h2g(bankTask) : 0);
  // Must come before the fontMan task is made, as that task works on the words and rings set up
  // here.
  frFontInitManager(256, 256);
  kwlnTaskInit("fontMan", 4196, frFontUpdateFontManTask, frFontTaskDestroy, nullptr);
  itfMesMngSetup();
  sStart->createMsgAssistTask();
  // The file is read before spriteSetCreate is given the same name; a failed request skips the
  // read but not the creation.
  if (HCdvdRequest* r = H_Cdvd_Request(kMesWindowSpriteFile, 0)) H_Cdvd_ReadSync(r);
  qz_guest_write32(kMesWindowSprites, sStart->spriteSetCreate(kMesWindowSpriteFile));
}

QZ_NATIVE(0x3B4EE0, func_003b4ee0, "v");
QZ_HOSTFN(frFontUpdateFontManTask, "ip");
QZ_HOSTFN(frFontTaskDestroy, "vp");
