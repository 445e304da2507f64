// Model file names and weapon attachment: game code over the console's path tables.
#include "Graphics/Model/mdl_file.h"

#include <cstdio>
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_cue.h"
#include "Graphics/Model/mdl_model.h"
#include "Kernel/process.h"
#include "platform/guestlib/printf.h"

namespace {

// Fills the leading "%s" of the path formats, both in put and in attach.
constexpr char kRoot[] = "model/";

uint16_t read16(GuestAddress a) {
  uint16_t v;
  std::memcpy(&v, qz_g2h(a), 2);
  return v;
}

// Mend: the console formats into the 256-byte buffer unbounded; a long table string would run
// past it. Every path here is cut at the buffer's size.
template <typename... A>
int32_t put(char* out, const char* fmt, A... args) {
  // The constant 1 lets the path functions return put(...) directly; it says nothing about whether
  // the file exists or the path was cut.
  qzpf_snprintf(out, kMdlPathSize, fmt, 0, kRoot, args...);
  return 1;
}

bool scenario() { return mdl_calls().scenario_mode() != 0; }
bool flag(int32_t f) { return mdl_calls().get_flag(f) != 0; }
int32_t held_weapon() { return mdl_calls().held_weapon(); }
// The item equipped in equipment slot 1 (body) or 0 (weapon) of a character.
int32_t item(int32_t character, int32_t slot) { return mdl_calls().equipment_item(character, slot); }

struct Costume {
  int32_t item;
  int32_t suffix;  // the N of "_cN"
};
// Costume rows of characters 2 to 9 by body item, tested in this order.
constexpr Costume kC2[] = {{1082, 0}, {1112, 1}, {1113, 2}, {1117, 3}, {1122, 4}, {1054, 5}};
constexpr Costume kC3[] = {{1085, 0}, {1126, 3}, {1124, 4}};
constexpr Costume kC4[] = {{1084, 0}, {1114, 1}, {1115, 2}, {1118, 3}, {1123, 4}, {1054, 5}};
constexpr Costume kC5[] = {{1088, 0}, {1108, 1}, {1109, 2}, {1120, 4}, {1038, 5}};
constexpr Costume kC7[] = {{1083, 0}, {1110, 1}, {1111, 2}, {1121, 4}, {1038, 5}};
constexpr Costume kC8[] = {{1086, 1}, {1116, 2}, {1125, 4}, {1038, 5}};
// Used for character 1 outside scenario mode, where the file name also carries the held weapon
// type.
constexpr Costume kC1Weapon[] = {{1081, 0}, {1106, 1}, {1107, 2}, {1119, 4}, {1038, 5}};
constexpr Costume kC1Scenario[] = {{1126, 3}, {1124, 4}, {1085, 0}};  // "bc003_cNa"

template <size_t N>
const Costume* find(const Costume (&rows)[N], int32_t e) {
  for (const Costume& r : rows)
    if (r.item == e) return &r;
  return nullptr;
}

// A matching body item wins over scenario mode. For character 2, item 1112 gives
// "model/player/bc002_c1.RMD"; with no matching row the result is bc002f.RMD in scenario mode and
// bc002.RMD otherwise.
template <size_t N>
int32_t costume_path(char* out, uint16_t id, const Costume (&rows)[N]) {
  if (const Costume* r = find(rows, item(id, 1))) return put(out, "%splayer/bc%03X_c%d.RMD", unsigned(id), r->suffix);
  if (scenario()) return put(out, "%splayer/bc%03Xf.RMD", unsigned(id));
  return put(out, "%splayer/bc%03X.RMD", unsigned(id));
}

int32_t player_path(uint16_t id, char* out) {
  switch (id) {
    case 1: {
      const int32_t e = item(1, 1);
      // In scenario mode the held weapon plays no part: three body items select bc003 files, and
      // for the rest flag 752 chooses between the two bc001f names.
      if (scenario()) {
        if (const Costume* r = find(kC1Scenario, e)) return put(out, "%splayer/bc003_c%da.RMD", r->suffix);
        return put(out, flag(752) ? "%splayer/bc001f.RMD" : "%splayer/bc001f_c9.RMD");
      }
      const int32_t w = held_weapon();
      // Either flag selects the weapon-form names even with empty hands, giving "wp0". With weapon
      // type 3 and body item 1106 the name is bc001_wp3_c1.RMD.
      if (w != 0 || flag(21) || flag(4880)) {
        if (const Costume* r = find(kC1Weapon, e))
          return put(out, "%splayer/bc%03X_wp%X_c%d.RMD", 1u, unsigned(w), r->suffix);
        return put(out, "%splayer/bc%03X_wp%X.RMD", 1u, unsigned(w));
      }
      return put(out, "%splayer/bc001_wp0_c9.RMD");
    }
    case 2: return costume_path(out, id, kC2);
    case 3: return costume_path(out, id, kC3);
    case 4: return costume_path(out, id, kC4);
    case 5: return costume_path(out, id, kC5);
    case 7: return costume_path(out, id, kC7);
    case 8: return costume_path(out, id, kC8);
    case 9:
      // Scenario mode is tested before the body item here, the reverse of costume_path, so item
      // 1038 has no effect in scenario mode.
      if (scenario()) return put(out, "%splayer/bc009f.RMD");
      if (item(9, 1) == 1038) return put(out, "%splayer/bc009_c5.RMD");
      return put(out, "%splayer/bc009.RMD");
    // The id is printed in hexadecimal: character 10 becomes bc00A.RMD.
    default: return put(out, "%splayer/bc%03X.RMD", unsigned(id));
  }
}

// Types without a built-in rule name their models through the 0x69AE80 table.
int32_t table_path(uint16_t type, uint16_t id, char* out) {
  // Each type has an 8-byte row whose first word is the address of a list of string addresses,
  // indexed by model id.
  const GuestAddress names = qz_guest_read32(kMdlNameTables + 8u * type);
  // Mend: the console indexes the table unchecked; a missing table, a row outside guest memory or
  // a bad string address gives an empty path (which does not load) and one report.
  GuestAddress name = 0;
  if (names && qz_guest_range_ok(names + 4u * id, 4)) name = qz_guest_read32(names + 4u * id);
  if (!name || !qz_guest_range_ok(name, 1)) {
    static bool said = false;
    if (!said) std::fprintf(stderr, "qzmdl: no model name for type %u id %u\n", unsigned(type), unsigned(id));
    said = true;
    // The return value is still 1, so the empty string is the caller's only sign that no name was
    // found.
    out[0] = '\0';
    return 1;
  }
  const char* s = qz_guest_ptr<const char>(name);
  // The length is bounded before copying, and a string that fills the whole buffer loses its last
  // byte to the terminator.
  const size_t n = strnlen(s, kMdlPathSize);
  char copy[kMdlPathSize];
  std::memcpy(copy, s, n < kMdlPathSize ? n : kMdlPathSize - 1);
  copy[n < kMdlPathSize ? n : kMdlPathSize - 1] = '\0';
  return put(out, "%s%s", copy);
}

// Step 3 of the npc rules: the hero's weapon-in-hand npc model.
uint16_t hero_weapon_npc() {
  // Indexed by held weapon type: type 3 gives npc 1204, while types 5 and 7 share 46.
  constexpr uint16_t kByWeapon[8] = {1201, 1202, 1203, 1204, 1205, 46, 1206, 46};
  uint16_t n;
  if (scenario()) {
    n = 145;
  } else {
    int32_t w = held_weapon();
    // Any of bits 3 to 7 marks a type outside the table, so 8 falls back to entry 0, npc 1201. The
    // mask on the index below keeps it within 0 to 7 even if higher bits are set.
    if (w & 0xF8) {
      Q_Assert("mdlFile", 444);
      w = 0;  // Mend: the console indexes past the eight constants; such a type takes the first.
    }
    n = kByWeapon[w & 7];
  }
  qzpf_printf("60002 = buki model yomikae modelno=%d\n", 0, int(n));
  return n;
}

// Does no range check; a caller must pass an index below kMdlCharacterNpcCount, as the npc
// resolver does.
uint16_t character_npc(int32_t c) { return read16(kMdlCharacterNpcs + 2u * uint32_t(c)); }

// Attachment through the parent's slots: a loaded twin is copied by type and id, otherwise the
// explicit path is read (null path: the type's own rule).
void attach(GuestAddress model, uint16_t slot, uint16_t type, int32_t w, const char* fmt) {
  const int16_t id = static_cast<int16_t>(w);
  MdlCalls& c = mdl_calls();
  // The search comes first so that an already loaded model is reused even when an explicit path
  // was given.
  if (!fmt || mdlSearch(type, id, 0)) {
    c.attach_by_id(model, slot, type, id, 0);
    return;
  }
  char path[kMdlPathSize];
  // The cast to 16 bits keeps a negative id from printing as eight hexadecimal digits.
  qzpf_snprintf(path, sizeof path, fmt, 0, kRoot, unsigned(uint16_t(w)));
  c.attach_path(model, slot, type, id, path, 0);
}

// Both hands of characters 3 and 7 (and of character 1 with a two-handed weapon).
void attach_pair(GuestAddress model, uint16_t right, uint16_t type, int32_t w, bool held_form) {
  attach(model, right, type, w, held_form ? "%sweapon/wp%03X_R_h.RMD" : "%sweapon/wp%03X_R.RMD");
  attach(model, right + 1, type, w + 1000, held_form ? "%sweapon/wp%03X_L_h.RMD" : "%sweapon/wp%03X_L.RMD");
}

}  // namespace

// Decides by type alone; the id is ignored. Other types keep their plain model path when a pack
// path is asked for.
int32_t mdlFileIsTypePac(uint16_t type, uint16_t) { return type == kMdlTypePlayer || type == kMdlTypeEnemy; }

// Tells whether a player model's pack name takes the extra "a". Ids below 2 and table entries of
// -1 never do; for the others scenario mode or the flag named by the table is enough.
int32_t FUN_0031e420(uint16_t type, int16_t id) {
  if (type != kMdlTypePlayer || id < 2) return 0;
  const int32_t f = static_cast<int32_t>(qz_guest_read32(kMdlCostumeFlags + 4u * uint32_t(id)));
  if (f == -1) return 0;
  return scenario() || flag(f);
}

int32_t mdlFileFormatModelPath(uint16_t type, uint16_t id, char* out) {
  switch (type) {
    case kMdlTypePlayer: return player_path(id, out);
    case kMdlTypeEnemy: return put(out, "%senemy/em%03X.RMD", unsigned(id));
    case kMdlTypeSemblan: return put(out, "%ssemblan/ps%03X.RMD", unsigned(id));
    case kMdlTypeNpc: mdlFileResolveNpcModelPath(out, id); return 1;
    case kMdlTypeWeapon: return put(out, "%sweapon/wp%03X.RMD", unsigned(id));
    case kMdlTypeSymbol: return put(out, "%ssymbol/es%03X.RMD", unsigned(id));
    // The id packs two numbers, printed in decimal: 0x0A0B gives fc_10_11.RMD.
    case kMdlTypeFieldObject: return put(out, "%sfield/fc_%02d_%02d.RMD", int(id >> 8), int(id & 0xFF));
    case kMdlTypeHeldWeapon: return put(out, "%sweapon/wp%03X_h.RMD", unsigned(id));
    case kMdlTypeFacility: return put(out, "%sfacilityp/fp%03X.RMD", unsigned(id));
    default:
      // Types 0, 4 and 6 (and, as a mend, any type past the table: no path).
      if (type >= kMdlTypeCount) {
        out[0] = '\0';
        return 1;
      }
      return table_path(type, id, out);
  }
}

int32_t mdlFileResolvePackPath(uint16_t type, uint16_t id, char* out) {
  mdlFileFormatModelPath(type, id, out);
  if (!mdlFileIsTypePac(type, id)) return 1;
  // The work is done on a copy because put overwrites out while still reading the tail of the
  // name.
  char name[kMdlPathSize];
  std::snprintf(name, sizeof name, "%s", out);
  char* dot = std::strrchr(name, '.');
  if (dot && std::strcmp(dot, ".RMD") == 0) {
    const bool letter = FUN_0031e420(type, static_cast<int16_t>(id)) != 0;
    std::snprintf(dot, sizeof name - size_t(dot - name), letter ? "a.pac" : ".pac");
  }
  // The tail keeps its leading slash, which is why the format below has none between "pack" and
  // the name.
  const char* tail = name;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\') tail = p;
  return put(out, "%spack%s", tail);
}

int32_t mdlFileFormatNpcModelPath(char* out, uint16_t npc) {
  uint16_t n = npc;
  // Rows are three 16-bit words: flag, npc, replacement. The first row whose flag is set and whose
  // npc matches wins, and the replacement is not looked up again.
  for (uint32_t r = 0; r < kMdlNpcSubstituteCount; ++r) {
    const GuestAddress row = kMdlNpcSubstitutes + 6u * r;
    if (mdl_calls().get_flag(read16(row)) == 1 && read16(row + 2) == n) {
      n = read16(row + 4);
      break;
    }
  }
  for (uint32_t i = 0; i < kMdlSeasonalNpcCount; ++i) {
    const uint16_t entry = read16(kMdlSeasonalNpcs + 2u * i);
    // The search stops at the first entry above n, so the table must stay in ascending order; a
    // smaller number placed after a larger one could be missed.
    if (entry < n) continue;
    if (entry == n) {
      const int32_t day = mdl_calls().days_since_apr5();
      // Both limits are inclusive. Counting April 5 as day 0, days 57 to 178 run from June 1 to
      // September 30; the rest of the year uses the "b" file.
      return put(out, day >= 57 && day <= 178 ? "%snpc/n%05da.RMD" : "%snpc/n%05db.RMD", int(n));
    }
    break;
  }
  return put(out, "%snpc/n%05d.RMD", int(n));
}

int32_t mdlFileResolveNpcModelPath(char* out, uint16_t npc) {
  uint16_t n = npc;
  // Numbers 60000 to 60399 stand for whoever fills a role: the first hundred is character 1, the
  // next three are party places 0 to 2. So 60102 asks for party place 0, and if character 1 is
  // there it takes the weapon-in-hand model.
  if (npc >= 60000 && npc <= 60399) {
    const int32_t range = (npc - 60000) / 100;
    if (range == 0) {
      n = npc == 60002 ? hero_weapon_npc() : character_npc(1);
    } else {
      const int32_t c = mdl_calls().party_id(range - 1);
      // An empty party place gets its own model file and skips the substitution and seasonal
      // steps.
      if (c == 0) return put(out, "%snpc/kara.RMD");
      if (c == 1 && npc % 100 == 2) {
        n = hero_weapon_npc();
      } else if (c == 9 && scenario()) {
        n = 998;
      } else if (c < 0 || uint32_t(c) >= kMdlCharacterNpcCount) {
        // Mend: the console reads past the eleven-entry table; such a character shows the empty
        // form instead.
        Q_Assert("mdlFile", 423);
        std::fprintf(stderr, "qzmdl: party character %d has no npc model\n", int(c));
        return put(out, "%snpc/kara.RMD");
      } else {
        n = character_npc(c);
      }
    }
  }
  // Numbers resolved above still pass through the flag substitutes and the seasonal list, just
  // like ordinary ones.
  return mdlFileFormatNpcModelPath(out, n);
}

int32_t mdlFileDecodePcModelId(int32_t type, int32_t id, int32_t* character, int32_t* costume) {
  // On a 0 return neither output is written, so callers must check the result before using them.
  // For example, 60302 yields the character in party place 2 and costume 2.
  if (type != kMdlTypeNpc || id < 60000 || id > 60399) return 0;
  const int32_t range = (id - 60000) / 100;
  *character = range == 0 ? 1 : mdl_calls().party_id(range - 1);
  *costume = (id & 0xFFFF) % 100;
  return 1;
}

// Puts battle weapons in slots 0 and 1. Character 6 and ids outside 1 to 10 get no weapon, yet
// both slots are still given their helpers at the end.
int32_t mdlFileAttachBtlCharWeapons(GuestAddress model) {
  const MdlModel* m = mdl_at(model);
  if (m->type != kMdlTypePlayer) return 0;
  const int32_t c = m->id;
  if (c != 6 && c >= 1 && c <= 10) {
    const int32_t w = item(c, 0);
    const int32_t h = c == 1 ? held_weapon() : 0;
    // Held types 3 and 7 need a model in each hand. Only type 3 uses the "_h" file names; type 7
    // shares the plain pair names with characters 3 and 7.
    if (c == 1 && (h == 3 || h == 7))
      attach_pair(model, 0, kMdlTypeHeldWeapon, w, h == 3);
    else if (c == 1)
      attach(model, 0, kMdlTypeHeldWeapon, w, nullptr);
    else if (c == 3 || c == 7)
      attach_pair(model, 0, kMdlTypeWeapon, w, false);
    else if (c == 9 && scenario())
      attach(model, 0, kMdlTypeWeapon, w, "%sweapon/wp%03X_f.RMD");
    else
      attach(model, 0, kMdlTypeWeapon, w, nullptr);
  }
  mdl_calls().attach_helper(model, 0, 500);
  mdl_calls().attach_helper(model, 1, 501);
  return 1;
}

// The field counterpart uses slots 3 and 4, and slot 4 gets its helper only if a left-hand weapon
// was attached. Character 1's pair goes in as kMdlTypeWeapon here, not kMdlTypeHeldWeapon as in
// battle.
void mdlFileAttachPcNpcWeapons(GuestAddress model, int32_t c) {
  if (c < 1 || c > 10 || c == 6) return;
  const int32_t w = item(c, 0);
  const int32_t h = c == 1 ? held_weapon() : 0;
  bool left = false;
  if (c == 1 && (h == 3 || h == 7)) {
    attach_pair(model, 3, kMdlTypeWeapon, w, h == 3);
    left = true;
  } else if (c == 1) {
    attach(model, 3, kMdlTypeHeldWeapon, w, nullptr);
  } else if (c == 3 || c == 7) {
    attach_pair(model, 3, kMdlTypeWeapon, w, false);
    left = true;
  } else if (c == 9 && scenario()) {
    attach(model, 3, kMdlTypeWeapon, w, "%sweapon/wp%03X_f.RMD");
  } else {
    attach(model, 3, kMdlTypeWeapon, w, nullptr);
  }
  mdl_calls().attach_helper(model, 3, 500);
  if (left) mdl_calls().attach_helper(model, 4, 501);
}

int32_t func_0031be80(GuestAddress model) {
  // The id field is signed 16-bit, so a number such as 60001 is stored as negative; the cast
  // restores it for the comparisons below.
  const uint16_t id = static_cast<uint16_t>(mdl_at(model)->id);
  struct Form {
    uint16_t npc;
    int32_t character;
  };
  // Fixed npc numbers that show a playable character; 497 and 998 both stand for character 9.
  constexpr Form kForms[] = {{46, 1}, {96, 2}, {146, 3}, {196, 4}, {246, 5}, {346, 6}, {396, 7}, {446, 8}, {497, 9}, {998, 9}};
  if (id == 0) return 1;
  for (const Form& f : kForms)
    if (f.npc == id) {
      // The result is 1 even for npc 346, whose character 6 is turned away by the callee without a
      // weapon.
      mdlFileAttachPcNpcWeapons(model, f.character);
      return 1;
    }
  if (id >= 60001 && id <= 60399) {
    // The first number of each hundred, such as 60100, gets no weapons. Otherwise the hundreds
    // select the character as in the path rules: 60203 means party place 1.
    if (id % 100 == 0) return 0;
    const int32_t range = (id - 60000) / 100;
    const int32_t c = range == 0 ? 1 : mdl_calls().party_id(range - 1);
    if (c == 0) return 0;
    mdlFileAttachPcNpcWeapons(model, c);
    return 1;
  }
  return 0;
}
