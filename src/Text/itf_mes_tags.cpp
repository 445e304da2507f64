// The message tag handlers: builder settings, insertions, control, reveal pauses, voices,
// game-state changes, choice conditions and actions. Every handler reads its arguments at the
// builder's read position and returns non-zero to stop the walk.
#include <cstdio>
#include <cstring>

#include "Calendar/calendar.h"
#include "Calendar/comu_table.h"
#include "Battle/dat_calc.h"
#include "Event/Fcl/fcl.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Presentation/presentation.h"
#include "platform/settings/jq_platform.h"
#include "Main/g_data_comu.h"
#include "Scene/mt_scene_func.h"
#include "Text/fm_gsl_cont.h"
#include "Text/fr_font.h"
#include "Text/fr_tag_handlers.h"
#include "Text/fr_text_list.h"
#include "Text/itf_mes_services.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

// ---- The subsystems' own services ----
uint32_t weapon_word1(int32_t item) {
  // A null record gives 0, and itfMesInsertItemWithIcon then shows icon 0x83C8, because no bit of
  // the word is set.
  const DatWeaponRecord* w = datGetWeaponRecord(item);
  if (!w) return 0;
  uint32_t v;
  // Copies bytes 4 to 7 of the record with memcpy, so the read depends neither on the record's
  // declared fields nor on alignment.
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(w) + 4, 4);
  return v;
}
int32_t pending_link_event() {
  int16_t link = 0;
  // The call fills `link`, but only whether it returned a pointer counts here; the value is
  // dropped.
  return FUN_00172c50(&link) != nullptr;
}
int32_t skill_attribute(int32_t skill) { return datCalcGetSkillAttribute(nullptr, skill); }

// Filled by position, so the order has to follow the fields of ItfMesServices exactly. Neighbours
// such as the academic, charm and courage getters share one signature, and swapping them would
// still compile.
const ItfMesServices kOwn = {
    datGetFlag, datSetFlag, datGetScenarioMode, datSemblanGetFamilyName, datSemblanGetGivenName, datGetItemName,
    datGetItemCategory, weapon_word1, datAddItemCount, datGetAcademicPoint, datGetCharmPoint, datGetCouragePoint,
    datSemblanGetStatWithEquipmentByPcId, datGetPhysicalCondition, pending_link_event, datGetActiveSocialLink,
    datAddSocialLinkExp, datSetSocialLinkReversedFlag, FUN_00172200, func_0016e190, func_0017c7f0, FUN_0017c860,
    clndGetCurrentMonth, clndGetCurrentDay, clndGetCurrentWeekDay, comuGetLinkTitle, skill_attribute,
    MT_Scene_SetNpcModelIconById, MT_Scene_SetResMotionSlot, fclBankManager003cf160, fclBankManager003cf520,
    fclBankManagerIsBusy, fclBankManager003cf440, H_Snd_PlayFile, func_0010a2e0, func_00109f60, sdkSndStartStream, campD8MakeSprite, campD8SetSprite,
    campD8SubmitSprite, FUN_003c9000, FUN_0040d5b0, jqws_active};
// Never null: it starts at kOwn and itfMesUseServices puts kOwn back for a null argument, so sv()
// dereferences it without a check.
const ItfMesServices* sServices = &kOwn;
const ItfMesServices& sv() { return *sServices; }

// ---- Console data the handlers read ----
constexpr GuestAddress kClubNames = 0x6A25C0;     // 7 text pointers
// An entry takes 16 bytes, and FUN_003ae360 lets through entries 0..7 and variants 0..3 only.
constexpr GuestAddress kVariantTexts = 0x6A24D0;  // entries of 4 text pointers
constexpr GuestAddress kNumberFormat = 0x7CD524;  // one integer argument
constexpr GuestAddress kLabelBuffer = 0x95ABF0;   // 128 bytes
constexpr uint32_t kLabelBytes = 128;
constexpr GuestAddress kTagWordA = 0x7CE628, kTagWordB = 0x7CE62C;
constexpr int32_t kFlagVoices = 388, kFlagVoiceSync = 389;
constexpr int32_t kVoiceChannel = 2;
// A flag number is the base of its section plus an index: section 2 with index 5 gives 3072 + 5 =
// 3077. flag_of and itfMesCmdHideChoiceIf both rely on this.
constexpr int32_t kSectionBase[5] = {0, 1024, 3072, 4096, 5120};
// Two-byte glyph codes indexed by the weekday service's value, 0 to 6.
constexpr uint16_t kWeekdayGlyphs[7] = {0x83E4, 0x83E3, 0x85E5, 0x8BB7, 0x85E6, 0x85DD, 0x87F8};
constexpr uint16_t kGlyphItemIcon = 0x83D5, kGlyphSpace = 0x83F7;

uint16_t arg(const FrTextBuilder* b, int32_t k) { return frTagArgument(b, k); }
// Keeps the low byte only, for builder fields that are one byte wide: an argument of 0x0102 reads
// as 2.
uint8_t lo(const FrTextBuilder* b, int32_t k) { return static_cast<uint8_t>(arg(b, k) & 0xFF); }
// Reads the 16 bits as signed, so 0xFFFF is -1; the pause handlers turn such a value into 0.
int32_t signed_arg(const FrTextBuilder* b, int32_t k) { return static_cast<int16_t>(arg(b, k)); }

// Bits are only added. The handlers report to whoever reads the word through these bits and never
// clear one themselves, so results of several tags in one walk add up.
void set_text_flags(uint32_t bits) { qz_guest_write32(kFrTextFlags, qz_guest_read32(kFrTextFlags) | bits); }
uint16_t font_flags() { return *qz_guest_ptr<uint16_t>(kFrFontFlags); }

void reject(const char* what, int32_t value) { std::fprintf(stderr, "jqpc: text: %s %d ignored\n", what, value); }

// Gives 0 both for a slot out of range and for an empty one, so callers need a single test before
// they use it.
GuestAddress text_slot(int32_t slot) {
  if (slot < 0 || slot >= kFrTextSlotCount) return 0;
  return qz_guest_read32(kFrTextSlots + 4 * static_cast<uint32_t>(slot));
}

// Inserting a text: the pending list and position are made, then the text joins the current list.
void insert_guest(GuestAddress text, FrTextBuilder* b) {
  frFontFlushPendingLayout(b);
  frFontLayoutText(text, b);
}
// A text of another subsystem, at most `cap` - 1 bytes of it ("%s" into a buffer of `cap`). Linux
// adaptation: a text outside guest memory goes through an engine block for the layout.
void insert_host(const char* text, FrTextBuilder* b, uint32_t cap = 48) {
  if (!text) return;  // a null text inserts nothing
  // With the default cap of 48 at most 47 bytes are taken, which leaves room for the closing 0.
  // The source needs no terminator within that range.
  const size_t n = strnlen(text, cap - 1);
  auto* block = static_cast<char*>(kwln::sg_malloc(static_cast<uint32_t>(n) + 1, kFrAllocHint));
  if (!block) return;
  std::memcpy(block, text, n);
  block[n] = 0;
  insert_guest(qz_h2g(block), b);
  // The block lasts only for the layout call, so it must not be freed before insert_guest returns.
  kwln::sg_free(block);
}
void insert_glyph(uint16_t code, FrTextBuilder* b) {
  // High byte first, as the text stores a two-byte glyph: 0x83D5 becomes the bytes 83 D5, then the
  // closing 0.
  const char t[3] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF), 0};
  insert_host(t, b);
}
void insert_slot(int32_t slot, FrTextBuilder* b) {
  frFontFlushPendingLayout(b);
  frFontLayoutSlotText(slot, b);
}
void insert_number(int32_t value, FrTextBuilder* b) {
  // Room for seven characters and the closing 0; a longer result is cut by the buffer size passed
  // along.
  char text[8];
  qzpf_snprintf(text, sizeof text, qz_guest_ptr<char>(kNumberFormat), 0, value);
  insert_host(text, b, sizeof text);
}

// A reveal pause on the current list.
void pause(FrTextBuilder* b, int32_t head, int32_t count) {
  if (!b->list) return;  // nothing laid out yet: nowhere to hold the pause
  FrTextList* l = frList(b->list);
  // A mark left on this list by FUN_003ad360 makes the pause a held one, so the mark tag has to
  // come before the pause tag. The wait fields are overwritten: a second pause on the same list
  // replaces the first.
  if (l->mark != 0) l->held = 1;
  l->waitCode = static_cast<uint32_t>(head);
  l->waitCount = count;
}

int32_t flag_of(int32_t section, int32_t index, const char* what) {
  // Mend: a section outside 0..4 is ignored (the console indexed past the five bases).
  if (section < 0 || section > 4) {
    reject(what, section);
    return -1;
  }
  // Never negative for a valid section, so callers can take -1 as "ignored" and test f >= 0 before
  // they touch the data store.
  return kSectionBase[section] + index;
}

// Read from the data store at each tag, so a changed setting counts from the next voice or pause
// tag on.
bool voices_on() { return sv().getFlag(kFlagVoices) != 0; }

}  // namespace

const ItfMesServices& itfMesServices() { return *sServices; }
// Keeps the pointer and does not copy the table, so a table passed in has to outlive its use.
void itfMesUseServices(const ItfMesServices* services) { sServices = services ? services : &kOwn; }

// ---- Builder settings ----
int32_t itfMesCmdSetPalette(int32_t, FrTextBuilder* b) { b->palette = lo(b, 0); return 0; }
// These setters change only the builder, so they act on what is laid out after the tag; text
// already in a list keeps its look.
int32_t itfMesCmdSetFontSlot(int32_t, FrTextBuilder* b) { b->slot = lo(b, 0); return 0; }
int32_t itfMesCmdSetRevealSpeed(int32_t, FrTextBuilder* b) { b->speed = lo(b, 0); return 0; }
int32_t itfMesCmdSetGlyphEffect(int32_t, FrTextBuilder* b) { b->effect = lo(b, 0); return 0; }
int32_t FUN_003acb10(int32_t, FrTextBuilder* b) {
  b->speed = lo(b, 0);
  // Keeps all 16 bits and their sign, unlike the speed, which is cut to a byte.
  b->threshold = static_cast<int16_t>(arg(b, 1));
  return 0;
}
int32_t itfMesCmdSetDefaultRevealSpeed(int32_t, FrTextBuilder* b) {
  // The same two fields that FUN_003acb10 takes from its arguments, here with fixed values.
  b->speed = 20;
  b->threshold = 32;
  return 0;
}

// ---- Insertions ----
int32_t itfMesCmdInsertVariable(int32_t, FrTextBuilder* b) {
  // An empty slot inserts nothing, and the walk goes on with the text after the tag.
  if (text_slot(arg(b, 0))) insert_slot(lo(b, 0), b);
  return 0;
}
int32_t itfMesCmdInsertHeroFamilyName(int32_t, FrTextBuilder* b) { insert_host(sv().familyName(1), b); return 0; }
int32_t itfMesCmdInsertHeroGivenName(int32_t, FrTextBuilder* b) { insert_host(sv().givenName(1), b); return 0; }
int32_t itfMesCmdInsertHeroFullName(int32_t, FrTextBuilder* b) {
  // In scenario mode 0 the given name and a space glyph come before the family name; in the other
  // modes the family name stands alone.
  if (sv().scenarioMode() == 0) {
    insert_host(sv().givenName(1), b);
    insert_glyph(kGlyphSpace, b);
  }
  insert_host(sv().familyName(1), b);
  return 0;
}

namespace {
// Palette 3 around an inserted value.
template <class Fn>
void in_palette3(FrTextBuilder* b, Fn&& fn) {
  // Saved and put back so that the text after the insertion keeps the palette it had. Everything
  // to be coloured has to be laid out inside fn.
  const uint8_t saved = b->palette;
  b->palette = 3;
  fn();
  b->palette = saved;
}
}  // namespace

void itfMesInsertItemWithIcon(int32_t item, int32_t form, FrTextBuilder* b) {
  in_palette3(b, [&] {
    uint16_t icon = kGlyphItemIcon;
    switch (sv().itemCategory(item)) {
      case 0: {
        const uint32_t w = sv().weaponWord1(item);
        // Bits 8 to 15 win when one of them is set, otherwise the low byte is used; the lowest set
        // bit then picks the icon. A word of 0x0400 gives bits 0x04, so i = 2 and icon 0x83CA.
        // With no bit set the icon stays 0x83C8.
        const uint8_t bits = ((w >> 8) & 0xFF) ? static_cast<uint8_t>(w >> 8) : static_cast<uint8_t>(w);
        icon = 0x83C8;
        for (int i = 0; i < 8; ++i)
          if (bits & (1u << i)) { icon = static_cast<uint16_t>(0x83C8 + i); break; }
        break;
      }
      case 1: icon = 0x83D1; break;
      case 2: icon = 0x83D2; break;
      case 3: icon = 0x83D3; break;
      default: icon = 0x83D5; break;
    }
    insert_glyph(icon, b);
    insert_host(sv().itemName(item, form), b);
  });
}

int32_t FUN_003ad640(int32_t, FrTextBuilder* b) {
  const int32_t slot = arg(b, 0);
  // The slot holds a finished text, so no category is known and the general item icon is used.
  if (text_slot(slot)) in_palette3(b, [&] { insert_glyph(kGlyphItemIcon, b); insert_slot(slot, b); });
  return 0;
}
int32_t FUN_003ad740(int32_t, FrTextBuilder* b) {
  // Here a slot points to a 32-bit number instead of a text. An empty or out-of-range slot counts
  // as 0.
  auto value = [](int32_t slot) {
    const GuestAddress t = text_slot(slot);
    return t ? static_cast<int32_t>(qz_guest_read32(t)) : 0;
  };
  // The arguments come in reverse: argument 0 names the slot with the form, argument 1 the slot
  // with the item number.
  itfMesInsertItemWithIcon(value(arg(b, 1)), value(arg(b, 0)), b);
  return 0;
}
int32_t FUN_003ad860(int32_t, FrTextBuilder* b) {
  const int32_t slot = arg(b, 0);
  if (text_slot(slot)) in_palette3(b, [&] { insert_slot(slot, b); });
  return 0;
}
// The same handler bound to a second tag.
int32_t FUN_003ad930(int32_t head, FrTextBuilder* b) { return FUN_003ad860(head, b); }
int32_t FUN_003ada00(int32_t, FrTextBuilder* b) {
  // The item number stands in the tag itself. Unlike FUN_003adb00, this one asks for form 0 and
  // shows the general icon whatever the item's category.
  const int32_t item = arg(b, 0);
  in_palette3(b, [&] { insert_glyph(kGlyphItemIcon, b); insert_host(sv().itemName(item, 0), b); });
  return 0;
}
int32_t FUN_003adb00(int32_t, FrTextBuilder* b) { itfMesInsertItemWithIcon(arg(b, 0), 2, b); return 0; }
int32_t itfMesCmdInsertCurrentMonth(int32_t, FrTextBuilder* b) { insert_number(sv().month(), b); return 0; }
int32_t itfMesCmdInsertCurrentDay(int32_t, FrTextBuilder* b) { insert_number(sv().day(), b); return 0; }
int32_t itfMesCmdInsertWeekday(int32_t, FrTextBuilder* b) {
  const int32_t d = sv().weekday();
  if (d < 0 || d > 6) { reject("weekday", d); return 0; }  // mend: no glyph past the table
  insert_glyph(kWeekdayGlyphs[d], b);
  return 0;
}
int32_t FUN_003aec20(int32_t, FrTextBuilder* b) {
  int32_t a = sv().skillAttribute(arg(b, 0));
  // Choice: attributes past the table take its last step (10), as 10..18 do.
  const int32_t step = a < 0 ? 0 : (a > 9 ? 10 : a);
  // The low byte is 0xA6 plus the step: attribute 4 gives 0x8DAA, attribute 12 is held at step 10
  // and gives 0x8DB0, and a negative one gives 0x8DA6.
  insert_glyph(static_cast<uint16_t>(0x8D00 | (0xA6 + step)), b);
  return 0;
}
int32_t itfMesCmdInsertLinkTitle(int32_t, FrTextBuilder* b) {
  int32_t link = arg(b, 0);
  // Link 0 in the tag means the active link; if there is none either, the assertion below reports
  // it.
  if (link == 0) link = sv().activeLink();
  if (link == 0) Q_Assert("frTagTable", __LINE__);
  insert_host(sv().linkTitle(link), b);
  return 0;
}
int32_t itfMesCmdInsertClubName(int32_t, FrTextBuilder* b) {
  const int32_t index = sv().clubIndex(arg(b, 0));
  // Mend: an index past the seven club names is ignored (the console read past the table).
  if (index < 0 || index > 6) { reject("club name", index); return 0; }
  if (const GuestAddress t = qz_guest_read32(kClubNames + 4 * static_cast<uint32_t>(index))) insert_guest(t, b);
  return 0;
}
int32_t FUN_003ae420(int32_t, FrTextBuilder* b) {
  // Arguments are unsigned 16-bit values, so only the upper limits need a test. This tag inserts
  // nothing: it stores the choice that FUN_003ae360 later reads back through variantOf.
  const int32_t entry = arg(b, 0), variant = lo(b, 1);
  // Mend: entries above 7 and variants above 3 are ignored (only reported on the console).
  if (entry > 7) { reject("variant text entry", entry); return 0; }
  if (variant > 3) { reject("variant", variant); return 0; }
  sv().chooseVariant(entry, variant);
  return 0;
}
int32_t FUN_003ae360(int32_t, FrTextBuilder* b) {
  const int32_t entry = arg(b, 0);
  if (entry > 7) { reject("variant text entry", entry); return 0; }  // mend as for 0x2D
  const int32_t variant = sv().variantOf(entry);
  if (variant < 0 || variant > 3) { reject("variant", variant); return 0; }
  // Entry 3 with variant 2 is read at offset 3 * 16 + 2 * 4 = 56. An empty table word inserts
  // nothing.
  const GuestAddress t = qz_guest_read32(kVariantTexts + 16 * static_cast<uint32_t>(entry) + 4 * static_cast<uint32_t>(variant));
  if (t) insert_guest(t, b);
  return 0;
}

// ---- Control ----
int32_t itfMesCmdEndMessage(int32_t, FrTextBuilder*) { set_text_flags(0x01); return 1; }
// Both bits at once, 0x01 for the end and 0x02 for hiding the label; the return value 1 stops the
// walk. itfMesCmdHideLabel sets only the second bit and lets the walk go on.
int32_t itfMesCmdEndMessageHideLabel(int32_t, FrTextBuilder*) { set_text_flags(0x03); return 1; }
int32_t itfMesCmdHideLabel(int32_t, FrTextBuilder*) { set_text_flags(0x02); return 0; }
int32_t FUN_003aca50(int32_t, FrTextBuilder* b) {
  // The line break is made unless font flag 0x0004 is set; with the flag the tag leaves no trace
  // in the layout.
  if (!(font_flags() & 0x0004)) frFontContextNewLine(b);
  return 0;
}
int32_t FUN_003acab0(int32_t, FrTextBuilder* b) {
  // Font flag 0x0008 turns this tag into an end of message and wins over 0x0020, which makes it a
  // line break. With neither set the tag does nothing.
  if (font_flags() & 0x0008) {
    set_text_flags(0x01);
    return 1;
  }
  if (font_flags() & 0x0020) frFontContextNewLine(b);
  return 0;
}
int32_t itfMesCmdSetLabelText(int32_t, FrTextBuilder* b) {
  const auto* t = qz_guest_ptr<uint8_t>(b->text);
  uint32_t end = static_cast<uint32_t>(b->readPos);  // the label starts after the tag's head
  const uint32_t start = end;
  // Walks whole units, so that a 0x0A byte inside a longer unit is not taken for the end of the
  // label.
  for (;;) {
    const uint8_t c = t[end];
    if (c == 0) break;
    if (c == 0x0A) { ++end; break; }
    uint32_t unit = 1;
    // The low four bits count byte pairs: 0xF3 is a unit of 6 bytes. 0xF0 gives length 0, which
    // would never move `end`, so the loop stops on it.
    if (c >= 0xF0) unit = 2 * (c & 15u);
    else if (c >= 0x80) unit = 2;
    bool cut = false;
    // Once a 0 is found `cut` stays true and the text is not read again, so the loop never looks
    // past the terminator.
    for (uint32_t k = 1; k < unit; ++k) cut = cut || t[end + k] == 0;
    if (cut || unit == 0) break;  // a unit cut by the text's end
    end += unit;
  }
  auto* label = qz_guest_ptr<uint8_t>(kLabelBuffer);
  // Clearing the whole buffer removes the rest of a longer earlier label and provides the closing
  // 0 for the copy below.
  std::memset(label, 0, kLabelBytes);
  // Mend: at most 127 bytes reach the 128-byte buffer (the console copied the whole label, into
  // the text-slot pointers behind it); the copy stops at a 0 and the 0x0A ends the label.
  for (uint32_t i = start, k = 0; i < end && k < kLabelBytes - 1 && t[i] != 0 && t[i] != 0x0A; ++i, ++k) label[k] = t[i];
  set_text_flags(0x10);
  // Moves past the whole label and its 0x0A, even when the copy was cut at 127 bytes, so no part
  // of the label shows up as message text.
  b->readPos = static_cast<int32_t>(end);
  return 0;
}

// ---- Reveal pauses ----
int32_t itfMesCmdWaitFrames(int32_t head, FrTextBuilder* b) { pause(b, head, arg(b, 0)); return 0; }
int32_t FUN_003ad1b0(int32_t head, FrTextBuilder* b) {
  // With voices on the tag's own count is used; with them off the pause is always 35.
  const int32_t n = voices_on() ? signed_arg(b, 0) : 35;
  pause(b, head, n < 0 ? 0 : n);
  return 0;
}
int32_t FUN_003af5a0(int32_t head, FrTextBuilder* b) {
  const int32_t n = signed_arg(b, 0);
  pause(b, head, n < 0 ? 0 : n);
  // The bit is set even when there is no list yet and pause() did nothing.
  set_text_flags(0x80);
  return 0;
}
int32_t FUN_003af660(int32_t head, FrTextBuilder* b) {
  // Without this flag the tag leaves neither a pause nor bit 0x40.
  if (!sv().getFlag(kFlagVoiceSync)) return 0;
  const int32_t n = signed_arg(b, 0);
  pause(b, head, n < 0 ? 0 : n);
  set_text_flags(0x40);
  return 0;
}
int32_t FUN_003ad360(int32_t head, FrTextBuilder* b) {
  // Only stored here; it takes effect when a later pause on the same list finds it non-zero.
  if (b->list) frList(b->list)->mark = static_cast<uint32_t>(head);
  return 0;
}
int32_t FUN_003ad380(int32_t, FrTextBuilder* b) {
  // Any argument other than 0 leaves the draw hold as it is.
  if (arg(b, 0) == 0) qz_guest_write32(kFrDrawHold, 20);
  return 0;
}

// ---- Voices ----
int32_t itfMesCmdPlayEventVoice(int32_t, FrTextBuilder* b) {
  if (!voices_on()) return 0;
  const int32_t m = arg(b, 0), t = arg(b, 1), o = arg(b, 2);
  char name[64] = "";
  // Up to 400 the text number names the folder directly: 12, 3, 7 gives
  // sound/voice_e012_003/012_00300007.adx. From 401 to 500 twenty texts share a folder: 450, 45, 7
  // gives sound/voice_e450_002/450_045_0007.adx.
  if (m <= 400) std::snprintf(name, sizeof name, "sound/voice_e%03d_%03d/%03d_%03d%05d.adx", m, t, m, t, o);
  else if (m <= 500) std::snprintf(name, sizeof name, "sound/voice_e%03d_%03d/%03d_%03d_%04d.adx", m, t / 20, m, t, o);
  sv().playFile(kVoiceChannel, name);
  return 0;
}
int32_t FUN_003acf80(int32_t, FrTextBuilder* b) {
  if (voices_on()) sv().playVoice(2, kVoiceChannel, arg(b, 0));
  return 0;
}
int32_t FUN_003ad030(int32_t, FrTextBuilder* b) {
  if (voices_on()) sv().playVoice(arg(b, 0), kVoiceChannel, arg(b, 1));
  return 0;
}
int32_t itfMesCmdPlayVoice(int32_t head, FrTextBuilder* b) {
  // Font flag 0x0100 silences this tag and itfMesCmdPlayVoiceBank. FUN_003acf80 and FUN_003ad030
  // are also bound as tags of their own, and those play whatever the flag says.
  return (font_flags() & 0x0100) ? 0 : FUN_003acf80(head, b);
}
int32_t itfMesCmdPlayVoiceBank(int32_t head, FrTextBuilder* b) {
  return (font_flags() & 0x0100) ? 0 : FUN_003ad030(head, b);
}

// ---- Game state ----
int32_t FUN_003ae750(int32_t, FrTextBuilder* b) { sv().addItemCount(1, arg(b, 0), arg(b, 1)); return 0; }
int32_t itfMesCmdSetFlag(int32_t, FrTextBuilder* b) {
  const int32_t f = flag_of(arg(b, 0), arg(b, 1), "flag section");
  if (f >= 0) sv().setFlag(f, 1);
  return 0;
}
int32_t itfMesCmdClearFlag(int32_t, FrTextBuilder* b) {
  const int32_t f = flag_of(arg(b, 0), arg(b, 1), "flag section");
  if (f >= 0) sv().setFlag(f, 0);
  return 0;
}
int32_t FUN_003adf70(int32_t, FrTextBuilder* b) { sv().addLinkExp(sv().activeLink(), arg(b, 0)); return 0; }
int32_t itfMesCmdAddSocialLinkExpWithSound(int32_t, FrTextBuilder* b) {
  const int32_t points = arg(b, 0);
  sv().addLinkExp(sv().activeLink(), points);
  // The cue number follows the points: 1..5 gives 0, 6..10 gives 1, 11..1000 gives 2, and anything
  // above gives 0 again. Zero points make no sound, though the points call is still made.
  if (points != 0) sv().startCue(0, 0, 4, points <= 5 ? 0 : points <= 10 ? 1 : points <= 1000 ? 2 : 0);
  return 0;
}
// These four read no arguments from the builder; what they change is the link that is active when
// the tag is walked.
int32_t FUN_003ae930() { sv().setLinkReversed(sv().activeLink(), 1); return 0; }
int32_t FUN_003ae970() { sv().setLinkReversed(sv().activeLink(), 0); return 0; }
int32_t FUN_003af520() { sv().setLinkFlag(sv().activeLink(), 1); return 0; }
int32_t FUN_003af560() { sv().setLinkFlag(sv().activeLink(), 0); return 0; }
int32_t itfMesCmdSetNpcModelIcon(int32_t, FrTextBuilder* b) { sv().setNpcIcon(arg(b, 0), lo(b, 1)); return 0; }
int32_t itfMesCmdSetResourceMotion(int32_t, FrTextBuilder* b) {
  sv().setResMotion(arg(b, 0), arg(b, 1), arg(b, 2), arg(b, 3), arg(b, 4));
  return 0;
}
int32_t FUN_003adb80(int32_t, FrTextBuilder* b) {
  // Packs three arguments into one id: 1, 2, 3 gives 0x010203. The second and third have to stay
  // below 0x100, or their bits run into the part above.
  const int32_t id = (arg(b, 0) << 16) | (arg(b, 1) << 8) | arg(b, 2);
  sv().requestPortrait(id, arg(b, 3) == 0 ? 0x300 : 0x200);
  return 0;
}
int32_t FUN_003add40(int32_t, FrTextBuilder* b) {
  sv().requestPortrait((arg(b, 0) << 16) | (arg(b, 1) << 8) | arg(b, 2), 0);
  return 0;
}
int32_t FUN_003add00() { sv().closePortraits(); return 0; }
int32_t FUN_003ad2a0(int32_t, FrTextBuilder* b) {
  qz_guest_write32(kTagWordA, arg(b, 0));
  qz_guest_write32(kTagWordB, arg(b, 1));
  // Raised after both words are written, so whoever sees the bit finds them filled.
  set_text_flags(0x08);
  return 0;
}

// ---- Choice conditions and actions ----
int32_t itfMesCmdHideChoiceIf(int32_t, FrTextBuilder* b) {
  // Conditions 0..7 hide the choice when a value of character 1 is below v, and 3..7 pick stat
  // 0..4. 8 and 9 test for an equal or different physical condition, 10 and 11 for no pending link
  // event or one. 12..16 hide on a set flag, 17..21 on a clear one: c = 14 with v = 5 hides when
  // flag 3072 + 5 is set.
  const int32_t c = arg(b, 0), v = arg(b, 1);
  bool hide = false;
  // Also keeps c - 17 within the five section bases used below.
  if (c > 21) return 0;
  if (c == 0) hide = sv().academic(1) < v;
  else if (c == 1) hide = sv().charm(1) < v;
  else if (c == 2) hide = sv().courage(1) < v;
  else if (c <= 7) hide = static_cast<uint8_t>(sv().statWithEquipment(1, c - 3)) < v;
  else if (c == 8) hide = sv().physicalCondition(1) == v;
  else if (c == 9) hide = sv().physicalCondition(1) != v;
  else if (c == 10) hide = sv().pendingLinkEvent() == 0;
  else if (c == 11) hide = sv().pendingLinkEvent() != 0;
  else if (c <= 16) hide = sv().getFlag(kSectionBase[c - 12] + v) != 0;
  else hide = sv().getFlag(kSectionBase[c - 17] + v) == 0;
  // A condition that does not hold leaves the bit alone, so it cannot undo an earlier tag's
  // hiding.
  if (hide) set_text_flags(0x20);
  return 0;
}
int32_t itfMesCmdChoiceAction(int32_t, FrTextBuilder* b) {
  // Without font flag 0x0080 the tag changes nothing, so the same text can be laid out for display
  // without carrying out its actions.
  if (!(font_flags() & 0x0080)) return 0;
  switch (arg(b, 0)) {
    case 0: {
      // Arguments 1 and 2 are section and index, argument 3 the value to store. The other actions
      // read argument 3 only.
      const int32_t f = flag_of(arg(b, 1), arg(b, 2), "flag section");
      if (f >= 0) sv().setFlag(f, arg(b, 3));
      break;
    }
    case 1: sv().setLinkReversed(sv().activeLink(), arg(b, 3)); break;
    case 2:
    case 3: sv().addLinkExp(sv().activeLink(), arg(b, 3)); break;
    default: break;
  }
  return 0;
}

// ---- Commands that do nothing ----
int32_t itfMesCmdNoop05(int32_t, FrTextBuilder*) { return 0; }
// Returning 0 lets the walk go on, so these tags are passed over without ending the message.
int32_t itfMesCmdNoop08(int32_t, FrTextBuilder*) { return 0; }
int32_t itfMesCmdNoop0d(int32_t, FrTextBuilder*) { return 0; }
int32_t itfMesCmdNoop0e(int32_t, FrTextBuilder*) { return 0; }
int32_t itfMesCmdNoop21() { return 0; }
int32_t itfMesCmdNoop23(int32_t, FrTextBuilder*) { return 0; }
int32_t itfMesCmdNoop25() { return 0; }
int32_t itfMesCmdNoop26() { return 0; }
int32_t itfMesCmdNoop27() { return 0; }
int32_t itfMesCmdNoop2a(int32_t, FrTextBuilder*) { return 0; }
int32_t itfMesCmdNoop2b(int32_t, FrTextBuilder*) { return 0; }
// Linux adaptation: bound with both arguments, as the builder they are called with is a host
// record that a pointer-only binding could not pass.
int32_t itfMesCmdNoop34(int32_t, FrTextBuilder*) { return 0; }
int32_t itfMesCmdNoop35(int32_t, FrTextBuilder*) { return 0; }
int32_t itfMesCmdNoop36(int32_t, FrTextBuilder*) { return 0; }

// Table slots lie 4 bytes apart and follow the tag numbers, beginning here with tag 2:
// itfMesCmdNoop0d at 0x6A23A4 is 11 slots on, tag 0x0D. The string has to match the function:
// "iip" for an int result with an int and a pointer argument, "i" for an int result without
// arguments.
QZ_PATCH(0x6A2378, itfMesCmdSetPalette, "iip");
QZ_PATCH(0x6A237C, itfMesCmdInsertVariable, "iip");
QZ_PATCH(0x6A2380, itfMesCmdEndMessage, "iip");
QZ_PATCH(0x6A2384, itfMesCmdNoop05, "iip");
QZ_PATCH(0x6A2388, itfMesCmdSetFontSlot, "iip");
QZ_PATCH(0x6A238C, itfMesCmdSetRevealSpeed, "iip");
QZ_PATCH(0x6A2390, itfMesCmdNoop08, "iip");
QZ_PATCH(0x6A2394, itfMesCmdSetGlyphEffect, "iip");
QZ_PATCH(0x6A2398, itfMesCmdInsertHeroFamilyName, "iip");
QZ_PATCH(0x6A239C, itfMesCmdInsertHeroGivenName, "iip");
QZ_PATCH(0x6A23A0, itfMesCmdInsertHeroFullName, "iip");
QZ_PATCH(0x6A23A4, itfMesCmdNoop0d, "iip");
QZ_PATCH(0x6A23A8, itfMesCmdNoop0e, "iip");
QZ_PATCH(0x6A23AC, FUN_003aca50, "iip");
QZ_PATCH(0x6A23B0, itfMesCmdHideLabel, "iip");
QZ_PATCH(0x6A23B4, FUN_003acab0, "iip");
QZ_PATCH(0x6A23B8, FUN_003acb10, "iip");
QZ_PATCH(0x6A23BC, itfMesCmdPlayEventVoice, "iip");
QZ_PATCH(0x6A23C0, itfMesCmdWaitFrames, "iip");
QZ_PATCH(0x6A23C4, FUN_003ad1b0, "iip");
QZ_PATCH(0x6A23C8, FUN_003ad2a0, "iip");
QZ_PATCH(0x6A23CC, FUN_003ad360, "iip");
QZ_PATCH(0x6A23D0, FUN_003ad380, "iip");
QZ_PATCH(0x6A23D4, FUN_003ad640, "iip");
QZ_PATCH(0x6A23D8, FUN_003ad740, "iip");
QZ_PATCH(0x6A23DC, FUN_003ad860, "iip");
QZ_PATCH(0x6A23E0, FUN_003ad930, "iip");
QZ_PATCH(0x6A23E4, FUN_003ada00, "iip");
QZ_PATCH(0x6A23E8, FUN_003adb00, "iip");
QZ_PATCH(0x6A23EC, FUN_003adb80, "iip");
QZ_PATCH(0x6A23F0, FUN_003add00, "i");
QZ_PATCH(0x6A23F4, itfMesCmdNoop21, "i");
QZ_PATCH(0x6A23F8, FUN_003add40, "iip");
QZ_PATCH(0x6A23FC, itfMesCmdNoop23, "iip");
QZ_PATCH(0x6A2400, itfMesCmdSetNpcModelIcon, "iip");
QZ_PATCH(0x6A2404, itfMesCmdNoop25, "i");
QZ_PATCH(0x6A2408, itfMesCmdNoop26, "i");
QZ_PATCH(0x6A240C, itfMesCmdNoop27, "i");
QZ_PATCH(0x6A2410, FUN_003adf70, "iip");
QZ_PATCH(0x6A2414, itfMesCmdAddSocialLinkExpWithSound, "iip");
QZ_PATCH(0x6A2418, itfMesCmdNoop2a, "iip");
QZ_PATCH(0x6A241C, itfMesCmdNoop2b, "iip");
QZ_PATCH(0x6A2420, FUN_003ae360, "iip");
QZ_PATCH(0x6A2424, FUN_003ae420, "iip");
QZ_PATCH(0x6A2428, itfMesCmdInsertClubName, "iip");
QZ_PATCH(0x6A242C, itfMesCmdSetLabelText, "iip");
QZ_PATCH(0x6A2430, FUN_003ae750, "iip");
QZ_PATCH(0x6A2434, itfMesCmdEndMessageHideLabel, "iip");
QZ_PATCH(0x6A2438, itfMesCmdSetFlag, "iip");
QZ_PATCH(0x6A243C, itfMesCmdClearFlag, "iip");
QZ_PATCH(0x6A2440, itfMesCmdNoop34, "iip");
QZ_PATCH(0x6A2444, itfMesCmdNoop35, "iip");
QZ_PATCH(0x6A2448, itfMesCmdNoop36, "iip");
QZ_PATCH(0x6A244C, itfMesCmdInsertCurrentMonth, "iip");
QZ_PATCH(0x6A2450, itfMesCmdInsertCurrentDay, "iip");
QZ_PATCH(0x6A2454, FUN_003ae930, "i");
QZ_PATCH(0x6A2458, FUN_003ae970, "i");
QZ_PATCH(0x6A245C, itfMesCmdInsertWeekday, "iip");
QZ_PATCH(0x6A2460, itfMesCmdSetResourceMotion, "iip");
QZ_PATCH(0x6A2464, FUN_003aec20, "iip");
QZ_PATCH(0x6A2468, itfMesCmdInsertLinkTitle, "iip");
QZ_PATCH(0x6A246C, itfMesCmdSetDefaultRevealSpeed, "iip");
QZ_PATCH(0x6A2470, itfMesCmdHideChoiceIf, "iip");
QZ_PATCH(0x6A2474, itfMesCmdChoiceAction, "iip");
// The address jumps from 0x6A2474 to 0x6A2480, so the two slots between them are not bound here;
// the bindings below depend on that gap.
QZ_PATCH(0x6A2480, FUN_003af520, "i");
QZ_PATCH(0x6A2484, FUN_003af560, "i");
QZ_PATCH(0x6A2488, FUN_003af5a0, "iip");
QZ_PATCH(0x6A248C, FUN_003af660, "iip");
QZ_PATCH(0x6A2490, itfMesCmdPlayVoice, "iip");
QZ_PATCH(0x6A2494, itfMesCmdPlayVoiceBank, "iip");
QZ_PATCH(0x6A2498, FUN_003acf80, "iip");
QZ_PATCH(0x6A249C, FUN_003ad030, "iip");
