// The built-in settings template written on the first player run, and the default bindings.
#include "platform/settings/settings.h"

// Holds the default bindings, the names the settings file uses for buttons and keys, and the full
// text of a fresh settings file. The three button arrays are parallel: one index means the same
// button in each, so index 4 is "Z" on the keyboard, "south" on a gamepad and "cross" by name. Two
// further tables pair the file's own names with SDL's button names and scancodes. The template
// repeats the default bindings as text and nothing ties the copies together, so a changed default
// must be edited in both places. The functions only hand out pointers to static strings.
const char* const kDefaultKeys[kQzButtonCount] = {
    "Up, W", "Down, S", "Left, A", "Right, D", "Z", "X", "C", "V",
    "Return", "Backspace", "Q", "E", "1", "3", "Left Shift", "Right Shift",
};
// The order is that of kQzButtonNames, not that of kQzPadNames: index 6 is triangle and so
// "north", index 7 is square and so "west". Both "none" entries belong to l2 and r2, which the
// template describes as analog triggers. "none" has no row in kQzPadNames, so it has to be
// recognised apart from a table lookup.
const char* const kDefaultPad[kQzButtonCount] = {
    "dpup", "dpdown", "dpleft", "dpright", "south", "east", "north", "west",
    "start", "back", "leftshoulder", "rightshoulder", "none", "none", "leftstick", "rightstick",
};
// These are the suffixes of the "kb." and "pad." keys in the template, as in "kb.cross" or
// "pad.l1". Renaming one here without the template would leave its line there under a name that is
// no longer in this array. If an entry is dropped without lowering kQzButtonCount, the array still
// compiles and its last element becomes a null pointer.
const char* const kQzButtonNames[kQzButtonCount] = {
    "up", "down", "left", "right", "cross", "circle", "triangle", "square",
    "start", "select", "l1", "r1", "l2", "r2", "l3", "r3",
};

// The one table between the settings file's gamepad button names and SDL2's game controller
// button names (SDL2 calls the face buttons by their letters: south is "a", east "b", ...).
const QzPadName kQzPadNames[] = {
    {"south", "a"},
    {"east", "b"},
    {"west", "x"},
    {"north", "y"},
    {"back", "back"},
    {"guide", "guide"},
    {"start", "start"},
    {"leftstick", "leftstick"},
    {"rightstick", "rightstick"},
    {"leftshoulder", "leftshoulder"},
    {"rightshoulder", "rightshoulder"},
    {"dpup", "dpup"},
    {"dpdown", "dpdown"},
    {"dpleft", "dpleft"},
    {"dpright", "dpright"},
    {"misc1", "misc1"},
    {"paddle1", "paddle1"},
    {"paddle2", "paddle2"},
    {"paddle3", "paddle3"},
    {"paddle4", "paddle4"},
    {"touchpad", "touchpad"},
};
// The count is taken from the table itself, so a new row needs no second edit. The division works
// only here, where the full array type is visible; on a plain pointer it would give a wrong
// number.
const size_t kQzPadNameCount = sizeof(kQzPadNames) / sizeof(kQzPadNames[0]);

// The file's own names of the keys it cannot name by SDL2's name, by SDL scancode (USB usage).
const QzKeyName kQzKeyNames[] = {
    {50, "Hash"},  // SDL2: "#"
    {51, "Semicolon"},  // ";"
    {54, "Comma"},  // ","
    {100, "Non-US Backslash"},  // the key beside Left Shift on ISO keyboards; SDL2 has no name
    {130, "Locking CapsLock"}, {131, "Locking NumLock"}, {132, "Locking ScrollLock"},  // no SDL2 names
    {133, "Keypad Comma"},  // "Keypad ,"
    {135, "International 1"}, {136, "International 2"}, {137, "International 3"},
    {138, "International 4"}, {139, "International 5"}, {140, "International 6"},
    {141, "International 7"}, {142, "International 8"}, {143, "International 9"},
    {144, "Lang 1"}, {145, "Lang 2"}, {146, "Lang 3"}, {147, "Lang 4"}, {148, "Lang 5"},
    {149, "Lang 6"}, {150, "Lang 7"}, {151, "Lang 8"}, {152, "Lang 9"},
    {158, "Return 2"},  // SDL2 names it "Return", which names the main Return key
    {204, "Keypad Hash"},  // "Keypad #"
};
// Entries must be searched for, not indexed by scancode: the codes have gaps, such as 134 and 153
// to 157. The names must stay free of commas, because a keyboard binding is a comma separated
// list; that is why 54 is "Comma" and 133 is "Keypad Comma".
const size_t kQzKeyNameCount = sizeof(kQzKeyNames) / sizeof(kQzKeyNames[0]);

// Adjacent literals are joined into one string, so each line needs its own "\n"; without it the
// next setting would run into the same line. Settings whose default is not fixed by the file, such
// as resolution, framerate and latency, stand as "# name = value" comments. Removing the "#" from
// resolution would write native:3 into the file on a phone too, where the default is native:2.
static const char kTemplate[] =
    "# Duskmere Vell PC settings. Delete a line to get its default; QZPC_* environment variables override this file (docs/platform/settings.md).\n"
    "\n"
    "[game]\n"
    "# The path of your own Duskmere Vell (USA) disc image (.iso). The game asks for it on the first run and writes it here; empty it to be asked again.\n"
    "iso =\n"
    "\n"
    "[sunvel]\n"
    "# Private HCA audio key supplied by you, in hexadecimal (up to 16 digits). Empty refuses keyed audio. Do not share this file.\n"
    "hca_key =\n"
    "\n"
    "[video]\n"
    "# 1: borderless fullscreen on the desktop. F11 or Alt+Enter switch it while playing.\n"
    "fullscreen = 0\n"
    "# The window's size in pixels when not fullscreen (it can be resized).\n"
    "width = 1280\n"
    "height = 960\n"
    "# auto: wait for the display's vertical blank when it runs at 60 Hz, else pace by the clock; on: always wait for the display; off: never.\n"
    "vsync = auto\n"
    "# Internal rendering resolution: native (fitted output pixels), native:N (native, at most N times the original), WxH, or scale:N (1 to 8 times the original).\n"
    "# Left out (the default): native:3 on a computer, native:2 on a phone. Test and harness runs always draw at scale:1.\n"
    "# resolution = native:3\n"
    "# 4:3: original picture; 16:9 (EXPERIMENTAL): the game laid out for a 16:9 frame, after the community PCSX2 widescreen patch (docs/jq/WIDESCREEN.md); auto: 16:9 on a 16:9 window, else the earlier wide camera with a centred 4:3 interface.\n"
    "aspect = 4:3\n"
    "# Movies only: bars keeps the original picture; zoom fills uniformly and crops centrally; stretch fills non-uniformly.\n"
    "movie_fit = bars\n"
    "# Enhanced resolutions only: native keeps the previous-frame copy that the afterimage and haze effects blend in at the original 640x448 sample grid (as the PS2 drew it, and cheaper); full copies it at the render resolution.\n"
    "feedback = native\n"
    "# EXPERIMENTAL, off by default (30 is the game's own update rate): 60 runs the update loop at 60 Hz while the hero is free in the field and keeps the game at 30 everywhere else (menus, events, battles);\n"
    "# lower input latency, but NPCs and enemies still move in 30 Hz steps and some HUD may be wrong (docs/jq/FRAMERATE.md). Needs a swap that waits for the display (vsync auto/on).\n"
    "# framerate = 30\n"
    "# How the picture fills the window: 4:3 (bars), integer (4:3 at a whole multiple of 640x480 that fits, bars), stretch (the whole window).\n"
    "fit = 4:3\n"
    "# blit: draw offscreen and fit to the window (needed for scale, resizing, fit); direct: draw into the window as is; auto: blit when this file asks for it.\n"
    "present = blit\n"
    "\n"
    "[audio]\n"
    "# 0 to 100.\n"
    "volume = 100\n"
    "# normal: the ordinary output path with the system's own buffer (the default). low: the fastest path the phone offers, the least delay; some phones crackle on it.\n"
    "# safe: normal plus extra audio queued ahead of the speaker (a little more delay).\n"
    "# latency = normal\n"
    "\n"
    "[input]\n"
    "# Optional extra stick dead zone (0 to 50 percent); the game already has its own.\n"
    "deadzone = 0\n"
    "# Keyboard: up to two keys per button (SDL key names: https://wiki.libsdl.org/SDL2/SDL_Scancode), comma separated. Defaults shown.\n"
    "kb.up = Up, W\n"
    "kb.down = Down, S\n"
    "kb.left = Left, A\n"
    "kb.right = Right, D\n"
    "kb.cross = Z\n"
    "kb.circle = X\n"
    "kb.triangle = C\n"
    "kb.square = V\n"
    "kb.start = Return\n"
    "kb.select = Backspace\n"
    "kb.l1 = Q\n"
    "kb.r1 = E\n"
    "kb.l2 = 1\n"
    "kb.r2 = 3\n"
    "kb.l3 = Left Shift\n"
    "kb.r3 = Right Shift\n"
    "# Gamepad: the SDL button for each PS2 button (south, east, west, north, back, start, leftshoulder, rightshoulder, leftstick, rightstick, dpup, dpdown,\n"
    "# dpleft, dpright, misc1, touchpad ...). L2 and R2 are the analog triggers (pad.l2 / pad.r2 = none keeps them there). Defaults shown.\n"
    "pad.cross = south\n"
    "pad.circle = east\n"
    "pad.square = west\n"
    "pad.triangle = north\n"
    "pad.start = start\n"
    "pad.select = back\n"
    "pad.l1 = leftshoulder\n"
    "pad.r1 = rightshoulder\n"
    "pad.l3 = leftstick\n"
    "pad.r3 = rightstick\n"
    "pad.up = dpup\n"
    "pad.down = dpdown\n"
    "pad.left = dpleft\n"
    "pad.right = dpright\n"
    "\n"
    "[mods]\n"
    "# Opt-in package ids, comma separated. Empty keeps retail behavior; QZPC_MODS=0 overrides this list.\n"
    "enabled =\n"
    "# Optional enabled mod order; later mods win. Changes take effect on restart.\n"
    "load_order =\n"
    "# Packages default to mods/ beside this file. See docs/modding/files.md.\n"
    "\n"
    "[packs]\n"
    "# Opt-in engine-pack ids, comma separated. QZPC_PACKS=0 disables this selector.\n"
    "enabled =\n"
    "# Packages default to packs/ beside this file; QZPC_PACK_DIR overrides packs.directory.\n"
    "\n"
    "[updates]\n"
    "# Off by default. 1: look on GitHub once a day for a newer release and say so in the in-game Config (SUPPORT). One request, nothing about you is sent; 0 never asks.\n"
    "check = 0\n"
    "\n"
    "[lockstep]\n"
    "# Sessions are started by the lockstep developer tooling. F9 marks the exact game frame for both sides.\n"
    "# directory is set by the launcher; leave unset for normal play without recording.\n"
    "hotkey = F9\n"
    "interval = 60\n";

// The text has static storage, so the pointer stays valid for the whole run and must not be freed
// or written through.
const char* qzcfg_template() { return kTemplate; }

// Gives the resolution that the template's comment describes for a file that leaves the setting
// out, so the strings here and that comment must change together.
const char* qzcfg_default_resolution(int flag, int phone) {
  // A zero flag means there is no default to offer. Callers must test for null before using the
  // result as a string.
  if (!flag) return nullptr;
  // Any non-zero phone value selects the lower cap: at most 2 times the original size, against 3
  // times on a computer.
  return phone ? "native:2" : "native:3";
}
