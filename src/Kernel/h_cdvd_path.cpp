// Game paths, volumes and directory tables: the request name of a game path, its open name and
// directory, the file layer's directory slots, and the existence check of a game file.
#include <cstdio>
#include <cstring>

#include "Kernel/h_cdvd.h"
#include "platform/disc/middleware_fs.h"
#include "platform/guestlib/printf.h"
#include "platform/sound/adxf.h"
#include "platform/runtime/bindings.h"

// Turns a game path into the upper-case "VOL:\..." request form, splits that into a file name and
// a directory, and looks the directory up in fixed tables that decide its prefix or its directory
// flag. The table and prefix words hold guest addresses of strings and stay 0 until the start-up
// initialisers have run. A split file name no longer carries its directory, so
// H_Cdvd_SelectDirectory has to come before the open, as in H_Cdvd_FileExists. Lookups compare
// exactly, which is why directories pass through H_Cdvd_NormalizePath first.
GuestAddress sCdvdVolumePrefix = 0;
GuestAddress sCdvdVolumePrefixB = 0;
GuestAddress sCdvdBattlePrefix = 0;
GuestAddress sCdvdBtlDirectories[kCdvdBattleDirs + 1] = {};
// Words behind the ones fill_table writes stay 0, which in_table also takes as the end of the
// table.
GuestAddress sBtlModelDirNames[28] = {};
GuestAddress sGameDirNames[kCdvdGameDirs + 1] = {};

namespace {

// The strings behind the tables, in table order; each table ends with an empty string.
const char* const kBattleDirs[kCdvdBattleDirs + 1] = {
    "\\", "\\BATTLE\\", "\\BATTLE\\CUTIN\\", "\\BATTLE\\CUTIN\\C71_C80_L_L_1\\",
    "\\BATTLE\\CUTIN\\C82_L_L_1\\", "\\BATTLE\\CUTIN\\C90_L_L_1\\", "\\BATTLE\\CUTIN\\C93_L_L_1\\",
    "\\BATTLE\\CUTIN\\EPL\\", "\\BATTLE\\CUTIN\\MIXRAID\\", "\\BATTLE\\EFFECT\\", "\\BATTLE\\PANEL\\",
    "\\BATTLE\\RESULT\\", "\\BATTLE\\SHUFFLE\\", "\\MODEL\\", "\\MODEL\\FACILITYP\\", "\\MODEL\\FIELD\\",
    "\\MODEL\\NPC\\", "\\MODEL\\PACK\\", "\\MODEL\\SEMBLAN\\", "\\MODEL\\SYMBOL\\", "\\MODEL\\WEAPON\\",
    "\\SKILL\\", "\\SND_BENC\\", "\\SND_BENC\\BOSS\\", "\\SND_BENC\\PANEL\\", ""};

// Entries are matched with strcmp, so each one needs the form directory_path yields: upper case, a
// leading and a trailing '\\'. An empty string placed earlier would hide everything behind it.
const char* const kGameDirs[kCdvdGameDirs + 1] = {
    "\\", "\\BUSTUP\\", "\\CAMP\\", "\\CAMP\\COMMU\\", "\\CAMP\\COMMU\\TIM2_BUSTUP\\",
    "\\CAMP\\COMMU\\TIM2_LAEGE\\", "\\CAMP\\COMU\\", "\\CAMP\\FONT\\", "\\CAMP\\SEMBLAN\\",
    "\\CAMP\\STATUS\\", "\\CARD\\", "\\CARD\\MISC\\", "\\CARD\\SEMBLAN\\", "\\CARD\\SARCANA\\",
    "\\CUTIN\\", "\\CUTIN\\SHAPE\\", "\\EFFECT\\", "\\EVENT\\",
    "\\EVENT\\E010\\", "\\EVENT\\E040\\", "\\EVENT\\E050\\", "\\EVENT\\E060\\", "\\EVENT\\E070\\",
    "\\EVENT\\E080\\", "\\EVENT\\E090\\", "\\EVENT\\E100\\", "\\EVENT\\E110\\", "\\EVENT\\E120\\",
    "\\EVENT\\E130\\", "\\EVENT\\E140\\", "\\EVENT\\E150\\", "\\EVENT\\E160\\", "\\EVENT\\E170\\",
    "\\EVENT\\E180\\", "\\EVENT\\E190\\", "\\EVENT\\E200\\", "\\EVENT\\E210\\", "\\EVENT\\E220\\",
    "\\EVENT\\E230\\", "\\EVENT\\E240\\", "\\EVENT\\E250\\", "\\EVENT\\E260\\", "\\EVENT\\E270\\",
    "\\EVENT\\E280\\", "\\EVENT\\E290\\", "\\EVENT\\E300\\", "\\EVENT\\E310\\", "\\EVENT\\E320\\",
    "\\EVENT\\E330\\", "\\EVENT\\E340\\", "\\EVENT\\E400\\", "\\EVENT\\E410\\", "\\EVENT\\E420\\",
    "\\EVENT\\E430\\", "\\EVENT\\E440\\", "\\EVENT\\E460\\", "\\EVENT\\E500\\", "\\EVENT\\E510\\",
    "\\EVENT\\E520\\", "\\EVENT\\E530\\", "\\EVENT\\E540\\", "\\EVENT\\E560\\", "\\EVENT\\E570\\",
    "\\EVENT\\E580\\", "\\EVENT\\E590\\", "\\EVENT\\E600\\", "\\EVENT\\E610\\", "\\EVENT\\E620\\",
    "\\EVENT\\E630\\", "\\EVENT\\E640\\", "\\EVENT\\E650\\", "\\EVENT\\E660\\", "\\EVENT\\E670\\",
    "\\EVENT\\E680\\", "\\EVENT\\E690\\", "\\EVENT\\E700\\", "\\EVENT\\E730\\", "\\EVENT\\E740\\",
    "\\EVENT\\E750\\", "\\EVENT\\E760\\", "\\EVENT\\E770\\", "\\EVENT\\E800\\", "\\EVENT\\E810\\",
    "\\EVENT\\E820\\", "\\EVENT\\E830\\", "\\EVENT\\E840\\", "\\EVENT\\E850\\", "\\EVENT\\E860\\",
    "\\EVENT\\E900\\", "\\EVENT\\E910\\", "\\EVENT\\E990\\",
    "\\EVENT\\SYS\\", "\\FACILITY\\", "\\FIELD\\", "\\FIELD\\BTL_EFFECT\\", "\\FIELD\\EFFECT\\",
    "\\FIELD\\GRMD\\", "\\FIELD\\ICON\\", "\\FIELD\\MAP\\", "\\FIELD\\PACK\\", "\\FIELD\\RMD\\",
    "\\FIELD\\SCRIPT\\", "\\FIELD\\TABLE\\", "\\FONT\\", "\\FONT\\SIZE12\\", "\\FTP_IRX\\", "\\HELP\\",
    "\\ICON\\", "\\IRX_NEW\\", "\\LMAP\\", "\\OPED\\", "\\SCRIPT\\", "\\SCRIPT\\EVENT\\", "\\SFD\\",
    "\\SMAP\\", "\\SMAP\\SYMBOL\\", "\\SOUND\\", "\\SOUND\\SPU\\", "\\SOUND\\VOICE\\", "\\SOUND2\\",
    "\\SOUND2\\BATTLE\\", "\\SOUND2\\EVENT\\", "\\STRATUM\\", ""};

constexpr size_t kNameBytes = 256;
// With the terminator, H_Cdvd_NormalizePath writes at most 254 bytes, which fits a kNameBytes
// buffer.
constexpr size_t kNormaliseSourceMax = 253;
constexpr size_t kVolumePrefixLength = 4;  // "VOL:"

// Bounded by the string count and by the table size. The counts passed include the closing empty
// string, so the end mark in_table looks for is copied too.
template <size_t N>
void fill_table(GuestAddress (&table)[N], const char* const* strings, size_t count) {
  for (size_t i = 0; i < count && i < N; ++i) table[i] = qz_h2g(strings[i]);
}

// The unit's static-data initialisers, run once the guest memory exists.
void qz_ginit_1() { fill_table(sBtlModelDirNames, kBattleDirs, kCdvdBattleDirs + 1); }
void qz_ginit_2() { fill_table(sGameDirNames, kGameDirs, kCdvdGameDirs + 1); }
void qz_ginit_3() { sCdvdVolumePrefix = qz_h2g("VOL:"); }
void qz_ginit_4() { sCdvdVolumePrefixB = qz_h2g("VOL:"); }
void qz_ginit_5() { sCdvdBattlePrefix = qz_h2g("BTL:"); }
void qz_ginit_6() { fill_table(sCdvdBtlDirectories, kBattleDirs, kCdvdBattleDirs + 1); }

void qz_gireg_1() { qz_guest_on_init(qz_ginit_1); }
void qz_gireg_2() { qz_guest_on_init(qz_ginit_2); }
void qz_gireg_3() { qz_guest_on_init(qz_ginit_3); }
void qz_gireg_4() { qz_guest_on_init(qz_ginit_4); }
void qz_gireg_5() { qz_guest_on_init(qz_ginit_5); }
void qz_gireg_6() { qz_guest_on_init(qz_ginit_6); }

// Runs during static initialisation and only hands the initialisers to qz_guest_on_init. Until
// they have run, in_table finds nothing and the prefixes read as "".
struct Registration {
  Registration() {
    qz_gireg_1();
    qz_gireg_2();
    qz_gireg_3();
    qz_gireg_4();
    qz_gireg_5();
    qz_gireg_6();
  }
} const registration;

// The string behind a table word ("" for a word not written yet).
const char* guest_string(GuestAddress a) { return a ? static_cast<const char*>(qz_g2h(a)) : ""; }

// Whether `path` equals an entry of the table (entries up to the first empty one).
template <size_t N>
bool in_table(const GuestAddress (&table)[N], const char* path) {
  for (size_t i = 0; i < N; ++i) {
    const char* entry = guest_string(table[i]);
    // Tested before the comparison, so an empty path never matches the end mark.
    if (entry[0] == 0) return false;
    if (std::strcmp(entry, path) == 0) return true;
  }
  return false;
}

// Copies at most `max` characters of `source` into `out` (which has max + 1 bytes), terminated.
void copy_bounded(char* out, const char* source, size_t max) {
  const size_t n = strnlen(source, max);
  std::memcpy(out, source, n);
  out[n] = 0;
}

// Splits a request name at its last '\\': the directory (up to and including it) into `dir`
// (256 bytes); returns the file name behind it (the whole name when there is no '\\').
const char* split_name(const char* name, char* dir) {
  const char* slash = std::strrchr(name, '\\');
  if (!slash) {
    dir[0] = 0;
    return name;
  }
  const size_t n = static_cast<size_t>(slash - name) + 1;
  // The count includes the '\\' itself, since the table entries end in one: "VOL:\BATTLE\X.BIN"
  // gives "VOL:\BATTLE\" and "X.BIN".
  copy_bounded(dir, name, n < kNameBytes - 1 ? n : kNameBytes - 1);
  return slash + 1;
}

// The directory path of a directory in request form: normalised, the volume prefix skipped.
const char* directory_path(const char* dir, char (&buffer)[kNameBytes]) {
  std::memset(buffer, 0, sizeof buffer);
  const int32_t n = H_Cdvd_NormalizePath(dir, buffer);
  // "VOL:\BATTLE\" has 12 characters and yields "\BATTLE\". A result shorter than the prefix
  // yields the terminator, an empty path that no table matches. The pointer lies in the caller's
  // buffer and lives only as long as it does.
  return n >= static_cast<int32_t>(kVolumePrefixLength) ? buffer + kVolumePrefixLength : buffer + n;
}

}  // namespace

bool H_Cdvd_MakeRequestName(const char* path, char* out) {
  // A refused path leaves an empty string behind rather than old contents.
  out[0] = 0;
  if (!path) return false;
  // Counting one character past the limit is enough to tell a path that is too long from one that
  // just fits.
  const size_t n = strnlen(path, kCdvdPathMax + 1);
  if (n > kCdvdPathMax) {
    fprintf(stderr, "jqpc: cdvd: game path longer than %zu characters refused: %.64s...\n", kCdvdPathMax,
            path);
    return false;
  }
  // Copied without a terminator, which follows at o[n]; `out` therefore needs n + 6 bytes.
  // "a/b.bin" becomes "VOL:\A\B.BIN".
  std::memcpy(out, "VOL:\\", 5);
  char* o = out + 5;
  for (size_t i = 0; i < n; ++i) {
    const char c = path[i];
    o[i] = c == '/' ? '\\' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  o[n] = 0;
  return true;
}

// `destination` receives the whole request name, while the result points behind its "VOL:\": for
// "a/b" that is "A\B". A refused path gives null and an empty `destination`.
char* H_Cdvd_BuildPathUppercase(const char* path, char* destination) {
  if (!H_Cdvd_MakeRequestName(path, destination)) return nullptr;
  return destination + 5;
}
QZ_NATIVE(0x101010, H_Cdvd_BuildPathUppercase, "ppp");

// Copies character by character and resolves relative parts on the way; returns the output length
// without the terminator. Case and separators are kept as they are, so callers convert with
// H_Cdvd_MakeRequestName first.
int32_t H_Cdvd_NormalizePath(const char* source, char* destination) {
  size_t o = 0;
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  for (size_t i = 0; i < kNormaliseSourceMax && source[i] != 0;) {
    const char c = source[i];
    if (c == '.' && separator(source[i + 1])) {
      i += 2;  // "./" vanishes
      continue;
    }
    // source[i + 2] is read only once source[i + 1] has proved to be '.', so the look-ahead cannot
    // pass the terminator.
    if (c == '.' && source[i + 1] == '.' && separator(source[i + 2])) {
      i += 3;  // "../" takes the output back behind the separator before its last component
      if (o >= 3) {
        // The search starts at o - 2 to step over the separator that ends the output. For
        // "VOL:\A\B\..\C" the output is "VOL:\A\B\" with o = 9; the separator at 6 sets o to 7,
        // and the result is "VOL:\A\C". With no earlier separator, as in "VOL:\", nothing is taken
        // back, so the path cannot climb above its root.
        for (size_t k = o - 1; k-- > 0;) {
          if (separator(destination[k])) {
            o = k + 1;
            break;
          }
        }
      }
      continue;
    }
    destination[o++] = c;
    ++i;
  }
  destination[o] = 0;
  return static_cast<int32_t>(o);
}
QZ_NATIVE(0x1013F0, H_Cdvd_NormalizePath, "ipp");

// Gives "VOL:\SOUND\X.BIN" as file "VOL:X.BIN" and directory "VOL:\SOUND\". Both outputs need 256
// bytes. The result is the fixed prefix length, not a status.
int32_t H_Cdvd_SplitPath(const char* name, char* file_out, char* dir_out) {
  const char* file = name;
  dir_out[0] = 0;
  // A name of one character or none is not split: it becomes the file part and the directory stays
  // empty.
  if (strnlen(name, 2) > 1) file = split_name(name, dir_out);
  const char* prefix = guest_string(sCdvdVolumePrefix);
  const size_t p = strnlen(prefix, kVolumePrefixLength);
  std::memcpy(file_out, prefix, p);
  // Room is left for the prefix and the terminator, so a long file name is cut instead of
  // overrunning the 256 bytes.
  copy_bounded(file_out + p, file, kNameBytes - 1 - p);
  return static_cast<int32_t>(kVolumePrefixLength);
}
QZ_NATIVE(0x101100, H_Cdvd_SplitPath, "ippp");

// Unlike H_Cdvd_SplitPath, the prefix depends on the directory: "VOL:\BATTLE\X.BIN" opens as
// "BTL:X.BIN", "VOL:\SOUND\X.BIN" as "VOL:X.BIN". `dir_out` keeps the directory as written, since
// only the lookup uses the normalised copy.
int32_t H_Cdvd_BuildVolumePaths(const char* name, char* open_out, char* dir_out) {
  const char* file = split_name(name, dir_out);
  char buffer[kNameBytes];
  const char* path = directory_path(dir_out, buffer);
  const char* prefix = guest_string(in_table(sCdvdBtlDirectories, path) ? sCdvdBattlePrefix : sCdvdVolumePrefixB);
  const size_t p = strnlen(prefix, kVolumePrefixLength);
  std::memcpy(open_out, prefix, p);
  copy_bounded(open_out + p, file, kNameBytes - 1 - p);
  return 0;
}
QZ_NATIVE(0x101240, H_Cdvd_BuildVolumePaths, "ippp");

void H_Cdvd_SelectDirectory(const char* dir) {
  char buffer[kNameBytes];
  const char* path = directory_path(dir, buffer);
  // The order matters for the root "\", which stands in both tables: it is found here first and
  // gets flag 1.
  if (in_table(sBtlModelDirNames, path)) {
    qzpc_cdvd_set_dir(path, 1);
  } else if (in_table(sGameDirNames, path)) {
    qzpc_cdvd_set_dir(path, 0);
  } else {
    // An unknown directory is only reported; qzpc_cdvd_set_dir is not called and the caller gets
    // no sign of it.
    qzpf_printf(" SetDir Error [ %s ] \n", 0, path);
  }
}
QZ_NATIVE(0x101520, H_Cdvd_SelectDirectory, "vp");

// Tests by opening the file. The directory selected for the test is not put back afterwards, so a
// caller that relies on an earlier selection must select it again. A null or overlong path counts
// as missing.
int32_t H_Cdvd_FileExists(const char* path) {
  qzpf_printf(" Exist %s\n", 0, path);
  char name[kNameBytes], file[kNameBytes], dir[kNameBytes];
  AdxfFile* handle = nullptr;
  if (H_Cdvd_MakeRequestName(path, name)) {
    H_Cdvd_SplitPath(name, file, dir);
    // Must precede the open: `file` holds only the prefix and the bare name.
    H_Cdvd_SelectDirectory(dir);
    handle = func_0053c910(file, 0);
  }
  if (handle) {
    func_0053cdd0(handle);
    func_005225a8(" TRUE \n");
    return 1;
  }
  func_005225a8(" FALSE \n");
  return 0;
}
QZ_NATIVE(0x1008B0, H_Cdvd_FileExists, "ip");
