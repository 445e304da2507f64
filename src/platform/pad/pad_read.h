// The emulated pad of port 0: the host-side snapshot every input source writes during a read,
// the 32-byte packet the console's read call fills, and the read that builds the snapshot.
#pragma once
#include <cstdint>

#include "platform/pad/pad_hooks.h"

using QzpcPadSnapshot = QzPadSnapshot;

// Pad button bits (active high in the snapshot).
constexpr uint16_t kQzPadSelect = 0x0001, kQzPadL3 = 0x0002, kQzPadR3 = 0x0004, kQzPadStart = 0x0008;
constexpr uint16_t kQzPadUp = 0x0010, kQzPadRight = 0x0020, kQzPadDown = 0x0040, kQzPadLeft = 0x0080;
constexpr uint16_t kQzPadL2 = 0x0100, kQzPadR2 = 0x0200, kQzPadL1 = 0x0400, kQzPadR1 = 0x0800;
constexpr uint16_t kQzPadTriangle = 0x1000, kQzPadSquare = 0x8000;
// Pressure slots of the two triggers.
constexpr int kQzPadPressureL2 = 10, kQzPadPressureR2 = 11;

// buttons and pressures 0, sticks 0x80.
void qzpc_pad_snapshot_neutral(QzpcPadSnapshot* snapshot);
// ORs `value` into the buttons; a single bit among bits 4-15 also gets its pressure byte 255.
void qzpc_pad_press(QzpcPadSnapshot* snapshot, uint16_t value);
// Presses each button of `bits` on its own, so that every one of them gets its pressure byte.
void qzpc_pad_press_bits(QzpcPadSnapshot* snapshot, uint32_t bits);

// Clears the bits of `value` and the pressure bytes of its single bits among bits 4-15.
void qzpc_pad_release(QzpcPadSnapshot* snapshot, uint16_t value);

// The host's keys and gamepad buttons as the pad read hands them to the game. The event pump notes
// each one going down or up; a button is held while any of its keys or gamepad buttons holds it
// (through the bindings), and each of its presses (the first of them going down) reaches the game
// newly pressed on a tick's read of its own, with a released tick between two presses. At most
// kMostWaiting presses of a button wait to be handed out; a press made while they wait is dropped.
class QzpcHostPresses {
 public:
  static constexpr uint32_t kMostWaiting = 2;
  static constexpr int kKeys = 512;        // SDL scancodes 0..511
  static constexpr int kPadButtons = 32;   // SDL gamepad buttons 0..31
  // A key or gamepad button went down or up (one out of range changes nothing).
  void key(int scancode, bool down);
  void gamepad_button(int button, bool down);
  // A gamepad axis was pulled past the dead zone or let back: the left trigger (kQzAxisTriggerLeft)
  // holds L2 and the right one R2; any other axis changes nothing.
  void trigger(int axis, bool pulled);
  // The open gamepad is gone: its buttons and triggers are up.
  void gamepad_gone();
  // A gamepad opened holding `buttons` (bit n: gamepad button n) and its triggers pulled or not:
  // they are held from now, with no press of their own.
  void gamepad_opened(uint32_t buttons, bool left_pulled, bool right_pulled);
  // The buttons of one read. A tick's read hands out each button's next press; a read without a
  // tick shows what the tick's read would and changes nothing.
  uint16_t read(bool tick);
  // A read the settings screen withheld: the presses noted so far are dropped, and a tick's read
  // showed the game nothing.
  void withheld(bool tick);
  // The buttons some key, gamepad button or trigger holds now.
  uint16_t held() const;
  // The same without the triggers (the settings screen's fence reads them at its own threshold).
  uint16_t keys_and_buttons_held() const;

 private:
  void settle();
  bool keys_[kKeys] = {};
  uint32_t pad_ = 0;
  uint16_t triggers_ = 0;       // L2 and R2 as the triggers hold them
  uint16_t level_ = 0;          // held at the last note
  uint16_t shown_ = 0;          // what the last tick's read showed
  uint32_t pending_[16] = {};   // presses per button bit not handed out yet
};
// The pad read's record, which the event pump's key and gamepad-button events reach.
QzpcHostPresses& qzpc_pad_host_presses();

// Clears the 32 bytes and writes the packet of the snapshot: status 0, pad id 0x79 (analog) or
// 0x41, the buttons active low, the sticks, the pressures. 1.
int qzpc_pad_build_packet(const QzpcPadSnapshot* snapshot, int analog, uint8_t* packet);
// Called after each packet is built (it may change it); null removes it. 1.
using QzpcPadPacketHook = void (*)(uint8_t* packet, int size);
int qzpc_pad_set_packet_hook(QzpcPadPacketHook hook);

// Fills the snapshot for one read of port 0 from the scripted sources and the host devices.
void qzpc_pad_sdl_read(QzpcPadSnapshot* snapshot);
// The stick conversion of an axis pair with a dead zone into two bytes (127 inside it). 1.
int qzpc_pad_stick(int x, int y, int dead_zone, uint8_t* x_out, uint8_t* y_out);
// Sets the touch stick from a position in the unit square (released inside 0.15). 1.
int qzpc_pad_touch_stick(float x, float y);
// The touch stick's position in stick units.
void qzpc_pad_touch_stick_position(int* x, int* y);
// The read's touch-stick step: 1 when it wrote the left stick bytes.
int qzpc_pad_touch_stick_apply(QzpcPadSnapshot* snapshot, int dead_zone, int menu);

// scePadRead: fills the 32-byte packet of the pad at (port, slot); 32, or 0 for an absent pad.
int func_005119e0(int port, int slot, uint8_t* buffer);
