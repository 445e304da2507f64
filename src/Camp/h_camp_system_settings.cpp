// The program's settings rows inside the configuration page: the merged list of the game's seven
// options, the settings page's rows and the exit row with its eight-row window; their input, which
// goes before the page's own; their drawing in the game's look (labels squeezed word by word, the
// help line in a box) and the settings screen's sound cues. What the rows are and do is the
// settings layer's.
#include <cstring>

#include "Camp/h_camp_system.h"
#include "Kernel/h_pad.h"
#include "Kernel/main.h"
#include "Presentation/camp_resources.h"
#include "Presentation/mix_transition.h"
#include "Text/fr_font.h"
#include "platform/runtime/ee_float.h"
#include "platform/settings/settings_screen.h"

namespace {

using W = CampSystemWork;

// The merged root list puts these seven option rows first. kWindow is the number of rows on screen
// at once, and kClosing is the page state that jqcfgInput sets to leave.
constexpr int32_t kOptionRows = 7, kWindow = 8, kClosing = 9;
constexpr int32_t kCueCursor = 0, kCueCancel = 2;

const CampSystemServices& sv() { return h_campSystemServices(); }
const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
void cue(int32_t n) { sv().cue(0, 0, 0, n); }
float f(int32_t v) { return static_cast<float>(v); }
float add(float a, int32_t b) { return qzpc_ee_add(a, f(b)); }
// The sum and the difference are taken in two steps on purpose. Folding them into one offset of b
// - c could round differently.
float add_sub(float a, int32_t b, int32_t c) { return qzpc_ee_sub(qzpc_ee_add(a, f(b)), f(c)); }
// Fade 0 gives alpha 255 and fade 255 gives 0. The result is ORed into a colour, so the colour's
// low byte must be zero.
uint32_t alpha(int32_t fade) { return static_cast<uint8_t>(255 - fade); }

// Slots 0 and 1 hold the current cursor and top row. Slots 2 and 3 keep the root page's pair while
// a sub-page is open.
int32_t& cursor() { return sJQCfg[0]; }
int32_t& top() { return sJQCfg[1]; }

// The merged list's length: the options, the settings rows and the exit row on the root page,
// the page's rows on a sub-page.
int32_t total() { return jqcfg_view() == 0 ? jqcfg_count() + kOptionRows + 1 : jqcfg_count(); }
// The settings row under merged index i, or -1 (an option row, the exit row, outside the list).
int32_t settings_row(int32_t i) {
  // With 12 settings rows the root list has 20 entries: index 7 gives row 0, 18 gives row 11, and
  // 19 is the exit row and gives -1.
  const int32_t n = total();
  if (i < 0 || i >= n) return -1;
  if (jqcfg_view() != 0) return i;
  return i < kOptionRows || i == n - 1 ? -1 : i - kOptionRows;
}
void clamp_cursor() {
  const int32_t n = total();
  if (cursor() >= n) cursor() = n < 2 ? 0 : n - 1;
}

}  // namespace

void jqcfgSound() {
  // A negative number means no cue is waiting.
  const int cue_number = jqcfg_take_sound();
  if (cue_number >= 0) sv().cue(0, 0, 0, cue_number);
}

void jqcfgBoldText(const char* text, float x, float y, const MixTransition* record, uint32_t colour, int32_t flags,
                   int32_t width, int32_t max_chars) {
  if (!text || !record) return;
  const uint32_t n = static_cast<uint32_t>(std::strlen(text));
  if (n == 0) return;
  // The length counts spaces too. At width 120 and a limit of 17, a 20-character label is drawn at
  // 120 * 17 / 20 = 102, and the gap below shrinks with it.
  if (n > static_cast<uint32_t>(max_chars)) width = static_cast<int32_t>(static_cast<uint32_t>(width) * max_chars / n);
  colour |= alpha(record->fadeLevel);
  const int32_t gap = width * 11 / 128;
  // The words are packed one after another, each with its own terminator, and starts holds their
  // offsets. Stopping at 62 leaves room for the last terminator.
  char buffer[64];
  std::memset(buffer, 0, sizeof buffer);
  int32_t starts[6], words = 0, pos = 0;
  bool in_word = false;
  for (const char* p = text; *p && pos < 62; ++p) {
    // A run of spaces ends a word only once, so the drawn spacing comes from gap alone.
    if (*p == ' ') {
      if (in_word) buffer[pos++] = 0, in_word = false;
      continue;
    }
    if (!in_word) {
      // Six words fill starts; a seventh and whatever follows it are not drawn.
      if (words == 6) break;
      starts[words++] = pos;
      in_word = true;
    }
    buffer[pos++] = *p;
  }
  if (words == 0) return;
  buffer[pos < 63 ? pos : 63] = 0;
  const float ty = f(qzpc_ee_ftoi(y));
  int32_t w[6], sum = 0;
  for (int32_t i = 0; i < words; ++i) {
    // This pass places the words far off screen just to get their widths, because centring needs
    // the whole sum before the first visible word is placed.
    w[i] = sv().text(-3000.0f, ty, record->depth, colour, 6, 0, buffer + starts[i], 0x11, width);
    sum += i == 0 ? w[i] : gap + w[i];
  }
  int32_t at = qzpc_ee_ftoi(x);
  // Flag 8 makes x the centre of the text instead of its left edge. Values pass 24 and are
  // centred; labels pass 16 and are not.
  if (flags & 8) at -= sum >> 1;
  for (int32_t i = 0; i < words; ++i) {
    sv().text(f(at), ty, record->depth, colour, 6, 0, buffer + starts[i], 0x10, width);
    at += gap + w[i];
  }
}

void jqcfgHelpText(const char* text, float x, float y, const MixTransition* record) {
  if (!text || !record) return;
  int32_t n = static_cast<int32_t>(std::strlen(text));
  if (n == 0) return;
  // The height follows the character count: 21 for one line, and 16 more, the line step used
  // below, for each further line.
  const float height = n < 36 ? 21.0f : n <= 70 ? 37.0f : 53.0f;
  sv().rect(record->depth, 0x3A9BF600u | alpha(record->fadeLevel), qzpc_ee_sub(x, 7.0f), qzpc_ee_add(y, 3.0f), 342.0f,
            height);
  const char* p = text;
  for (int32_t line = 0; line < 3 && n > 0; ++line) {
    int32_t cut = n;
    if (n >= 36) {
      // A line takes 35 characters if a space follows them, otherwise it ends at the last space
      // before that. With that space at index 30 the line takes 30 characters; with no space the
      // word is split at 35.
      cut = 35;
      if (p[35] != ' ') {
        for (int32_t k = 34; k >= 1; --k)
          if (p[k] == ' ') {
            cut = k;
            break;
          }
      }
    }
    char buffer[40];
    std::memset(buffer, 0, sizeof buffer);
    // At most 35 bytes go into the zeroed 40, so the line stays terminated.
    std::memcpy(buffer, p, static_cast<size_t>(cut < 35 ? cut : 35));
    sv().plain_text(f(qzpc_ee_ftoi(x)), f(qzpc_ee_ftoi(qzpc_ee_add(y, f(16 * line)))), record->depth,
                    0xFFFFFF00u | alpha(record->fadeLevel), 8, 4, buffer, 0);
    p += cut, n -= cut;
    while (n > 0 && *p == ' ') ++p, --n;
  }
}

// Returns 1 when the input was used here and 0 when it is left to the page, as with cross on an
// option row or the exit row.
int32_t jqcfgInput(W* w) {
  if (!w || !jqcfg_enabled()) return 0;
  const HPadRecord& pd = pad();
  const uint16_t trig = pd.pressed, rep = pd.repeat, atrig = pd.dirPressed, arep = pd.dirRepeat;
  auto held = [&](uint16_t bit) { return ((rep | arep) & bit) != 0; };
  auto fresh = [&](uint16_t bit) { return ((trig | atrig) & bit) != 0; };
  clamp_cursor();
  // During a capture the buttons belong to the settings layer, so no cursor move or page change
  // may happen here.
  if (jqcfg_capturing()) {
    jqcfgSound();
    return 1;
  }
  const bool back = jqcfg_take_back() != 0;
  const bool root = jqcfg_view() == 0;
  const int32_t row = settings_row(cursor());
  if (!root) {
    // When jqcfg_back reports nonzero, the root position saved on entry is restored. On zero the
    // input falls through to the handling below.
    if ((back || (trig & kPadCircle)) && jqcfg_back()) {
      cursor() = sJQCfg[2], top() = sJQCfg[3];
      jqcfgSound();
      return 1;
    }
  } else if (back || (row >= 0 && (trig & kPadCircle))) {
    cue(kCueCancel);
    w->state = kClosing;
    return 1;
  }
  int32_t result = 1;
  const int32_t n = total();
  auto act = [&](int32_t on) {
    // Cross wins over the directions and passes 0; left passes -1 and right 1.
    const int32_t direction = (trig & kPadCross) ? 0 : fresh(kPadLeft) ? -1 : 1;
    const int opened = jqcfg_activate(on, direction);
    jqcfgSound();
    return opened;
  };
  if (held(kPadUp)) {
    // Holding the button repeats the move but stops at the end of the list. Wrapping round needs a
    // fresh press, and the same holds for down.
    if (cursor() > 0) cue(kCueCursor), --cursor();
    else if (fresh(kPadUp)) cue(kCueCursor), cursor() = n - 1;
  } else if (held(kPadDown)) {
    if (cursor() == n - 1) {
      if (fresh(kPadDown)) cue(kCueCursor), cursor() = 0;
    } else {
      cue(kCueCursor), ++cursor();
    }
  } else if (!root && (fresh(kPadRight) || (trig & (kPadLeft | kPadCross | kPadL1 | kPadR1)) || (atrig & kPadLeft))) {
    // L1 and R1 move by seven, one less than the window, and stop at the ends: from 10 L1 goes to
    // 3, and from 15 of 20 R1 goes to 19.
    if (trig & kPadL1) cursor() = cursor() < 8 ? 0 : cursor() - 7;
    else if (trig & kPadR1) cursor() = cursor() + 7 >= n ? n - 1 : cursor() + 7;
    else act(row);
  } else if (root && row >= 0 && (fresh(kPadRight) || fresh(kPadLeft) || (trig & kPadCross))) {
    // A result of 2 means a sub-page has opened. The root position must be saved before both
    // values are reset, or going back would land on the first row.
    if (act(row) == 2) {
      sJQCfg[2] = cursor(), sJQCfg[3] = top();
      cursor() = top() = 0;
    }
  } else {
    result = 0;
  }
  // Activating a row or changing the page can change the list's length, so the cursor is limited
  // again before the window follows it.
  clamp_cursor();
  const int32_t m = total();
  if (cursor() < top()) top() = cursor();
  // With the cursor at 12 and the top at 3, the top becomes 5 and the window shows rows 5 to 12.
  if (cursor() > top() + 7) top() = cursor() - 7;
  const int32_t last_top = m < kWindow ? 0 : m - kWindow;
  if (top() > last_top) top() = last_top;
  if (top() < 0) top() = 0;
  // The page's own cursor gets 0 to 6 on an option row and 7 for any other root row. On a sub-page
  // it keeps its last value.
  if (jqcfg_view() == 0) w->configCursor = cursor() >= 0 && cursor() < kOptionRows ? cursor() : kOptionRows;
  return result;
}

// Called once per element: 3 draws the cursor bar, 99 the frame and help, and the others one layer
// of every visible row.
int32_t h_campSystemDrawConfigSettingsRecord(MixTransition* slot, GuestAddress* sets, uint32_t element, int32_t,
                                             int32_t* values) {
  if (!slot || !sets || !values) return 0;
  const float x = slot->pos.x, y = slot->pos.y, z = slot->depth;
  const int32_t fade = slot->fadeLevel;
  const GuestAddress a = sets[0], b = sets[1];
  auto sprite = [&](GuestAddress set, int32_t frame, float px, float py) { sv().sprite(set, frame, px, py, fade, z); };
  const int32_t n = total(), c = cursor(), t = top();
  const bool root = jqcfg_view() == 0;
  if (element == 3) {
    if (c - t >= 0 && c - t < kWindow && c >= 0 && c < n) sprite(a, 153, x, add(y, 33 * (c - t)));
    return 0;
  }
  if (element == 99) {
    sprite(b, 0, x, y);
    sprite(b, 13, add_sub(x, 408, 392), y);
    const int32_t row = settings_row(c);
    if (c >= 0 && c < n) {
      // Options and the exit row have ready-made help pictures, frames 15 to 21 and 22; settings
      // rows get their help as text.
      if (root && c < kOptionRows) {
        sprite(b, 15 + c, add_sub(x, 47, 392), y);
      } else if (root && c == n - 1) {
        sprite(b, 22, add_sub(x, 47, 392), y);
      } else if (row >= 0) {
        char help[160];
        std::memset(help, 0, sizeof help);
        jqcfg_help(row, help, sizeof help);
        jqcfgHelpText(help, add_sub(x, 55, 392), qzpc_ee_sub(y, 2.0f), slot);
      }
    }
    const GuestAddress keys = h_sbnefect2GetCampResource(12);
    const float keyY = add_sub(y, 415, 385);
    sprite(keys, 0, add(x, 102), keyY);
    sprite(keys, 1, add_sub(x, 561, 392), keyY);
    return 0;
  }
  for (int32_t k = 0; k < kWindow; ++k) {
    const int32_t i = t + k;
    if (i < 0 || i >= n) continue;
    const float ry = add(y, 33 * k);
    const bool lit = i == c;
    const int32_t row = settings_row(i);
    if (row < 0 && root && i < kOptionRows) {
      // A game option row, drawn as the page draws it.
      switch (element) {
        case 4:
          // Row 2 depends on option 1: while that is 0, it gets frame 155 here and no value mark
          // in element 5.
          sprite(a, i == 2 && values[1] == 0 ? 155 : 154, x, ry);
          break;
        case 5:
          if (i == 2 && values[1] == 0) break;
          if (values[i] == 1) sprite(a, 156, x, ry);
          else if (values[i] == 0) sprite(a, 157, add_sub(x, 432, 388), ry);
          break;
        case 6: {
          static constexpr int32_t kFrame[7] = {135, 136, 137, 138, 139, 140, 142};
          static constexpr int32_t kLit[7] = {144, 145, 146, 147, 148, 149, 151};
          sprite(a, lit ? kLit[i] : kFrame[i], x, ry);
          // The sixth option's label is made of two sprites, which is why the tables skip 141 and
          // 150.
          if (i == 5) sprite(a, lit ? 150 : 141, add_sub(x, 230, 95), ry);
          break;
        }
        default:
          break;
      }
      continue;
    }
    // Option rows have already been dealt with, so a negative row can only be the exit row.
    if (row < 0) {
      // The exit row.
      if (element == 5) sprite(a, lit ? 166 : 165, x, ry);
      else if (element == 6) sprite(a, lit ? 152 : 143, x, ry);
      continue;
    }
    CfgRowView v;
    std::memset(&v, 0, sizeof v);
    if (jqcfg_row(row, &v) != 0) continue;
    // Both strings are cut at their last byte, because the text code below measures them with
    // strlen.
    v.label[sizeof v.label - 1] = 0, v.value[sizeof v.value - 1] = 0;
    const bool has_value = v.value[0] != 0;
    switch (element) {
      case 4:
        if (v.kind == kCfgToggle) sprite(a, 154, x, ry);
        else if (has_value) sv().rect(z, 0x0E8AEA00u | alpha(fade), add(x, 1), add(ry, 1), 117.0f, 30.0f);
        break;
      case 5:
        if (v.kind == kCfgToggle) {
          if (v.state) sprite(a, 156, x, ry);
          else sprite(a, 157, add(x, 44), ry);
        } else if (has_value) {
          // The height scale is shared state, so it is set for the value text only and put back to
          // 0 straight after.
          qz_guest_write32(kFrHeightScale, 108);
          jqcfgBoldText(v.value, add(x, 62), add(ry, 9), slot, 0xDCF2FF00u, 24, 112, 8);
          qz_guest_write32(kFrHeightScale, 0);
        } else if (v.kind == kCfgAction || v.kind == kCfgLink) {
          sprite(a, lit ? 166 : 165, x, ry);
        }
        break;
      case 6: {
        // The disabled colour is tested first, so a disabled row keeps it even under the cursor.
        const uint32_t colour = (v.flags & kCfgDisabled) ? 0x3A6FA800u : lit ? 0xDCF2FF00u : 0x0E8AE900u;
        jqcfgBoldText(v.label, add(x, 5), add(ry, 9), slot, colour, 16, 120, 17);
        break;
      }
      default:
        break;
    }
  }
  return 0;
}
