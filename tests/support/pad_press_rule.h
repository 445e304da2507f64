// The rule the pad read keeps with the host's keys and gamepad buttons, checked over a sequence of
// their events and of reads: every press of a button the host saw is newly pressed on exactly one
// tick, unless it was made while kMostWaiting presses of that button waited (then it and its
// release are dropped); no press is made that the host did not see; every release is seen, on the
// next tick when no press waits. A button is held while any of its sources holds it; a read
// between two ticks shows no press the host did not see and hands nothing out. A source found
// held as its gamepad opens is held with no press of its own: the game sees it held from the next
// tick, and nothing of it when it is let go before. Header-only: the pad tests and the pad read's
// fuzz target share it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

class PadPressRule {
 public:
  // The presses of one button that may wait to be handed out.
  static constexpr uint32_t kMostWaiting = 2;
  // Source `id` (any number naming one key or gamepad button), bound to `buttons`, went down or up.
  void event(int id, uint16_t buttons, bool down) {
    sources_[id] = {buttons, down};
    const uint16_t now = level();
    for (int bit = 0; bit < 16; ++bit) {
      const uint16_t b = static_cast<uint16_t>(1u << bit);
      if ((now & b) && !(level_ & b)) {
        dropping_[bit] = host_rises_[bit] - shown_rises_[bit] >= kMostWaiting;
        if (dropping_[bit]) ++dropped_[bit];
        else ++host_rises_[bit];
      }
      if (!(now & b) && (level_ & b)) {
        // A hold found at an open and let go before any tick showed it was never the game's.
        if (unpressed_[bit]) unpressed_[bit] = false;
        else if (!dropping_[bit]) ++host_falls_[bit];
      }
    }
    level_ = now;
  }
  // Source `id`, bound to `buttons`, was found down as its gamepad opened (no event of the host's).
  void held_at_open(int id, uint16_t buttons) {
    sources_[id] = {buttons, true};
    const uint16_t now = level();
    for (int bit = 0; bit < 16; ++bit) {
      const uint16_t b = static_cast<uint16_t>(1u << bit);
      if ((now & b) && !(level_ & b)) {
        unpressed_[bit] = true;
        dropping_[bit] = false;
      }
    }
    level_ = now;
  }
  // Every source that is down goes up.
  void release_all() {
    for (auto& [id, s] : sources_)
      if (s.down) event(id, s.buttons, false);
  }
  // Sources of one kind (ids from `first` to `last`) go up without their own events (an unplugged
  // gamepad).
  void release_range(int first, int last) {
    for (auto& [id, s] : sources_)
      if (id >= first && id <= last && s.down) event(id, s.buttons, false);
  }

  // A tick's read showed `shown`; "" when it keeps the rule, else what it broke.
  std::string tick(uint16_t shown) {
    std::string broke;
    for (int bit = 0; bit < 16; ++bit) {
      const uint16_t b = static_cast<uint16_t>(1u << bit);
      const bool was = shown_ & b, is = shown & b, waits = shown_rises_[bit] < host_rises_[bit];
      if (waits && was == is)
        broke += note(bit, was ? "held on, where a press waits for a released tick"
                               : "not handed out, where a press waits");
      if (!waits && is != bool(level_ & b))
        broke += note(bit, is ? "held, though the host holds it no longer and no press waits"
                              : "released, though the host holds it");
      // A hold found at an open appears once, as the host's own.
      if (is && !was && !waits && unpressed_[bit]) {
        unpressed_[bit] = false;
        ++host_rises_[bit];
      }
      if (is && !was && ++shown_rises_[bit] > host_rises_[bit]) broke += note(bit, "pressed more often than the host pressed it");
      if (!is && was && ++shown_falls_[bit] > host_falls_[bit]) broke += note(bit, "released more often than the host released it");
    }
    shown_ = shown;
    ++ticks_;
    return broke;
  }
  // A read between two ticks showed `shown`.
  std::string overlay(uint16_t shown) const {
    std::string broke;
    for (int bit = 0; bit < 16; ++bit) {
      const uint16_t b = static_cast<uint16_t>(1u << bit);
      if ((shown & b) && !(level_ & b) && shown_rises_[bit] >= host_rises_[bit])
        broke += note(bit, "shown between two ticks with no press of the host's");
    }
    return broke;
  }

  // The tick reads that hand out every press waiting now (a released tick and a held one each).
  int ticks_to_settle() const {
    int most = 0;
    for (int bit = 0; bit < 16; ++bit) {
      const int waiting = static_cast<int>(host_rises_[bit] - shown_rises_[bit]);
      if (waiting > most) most = waiting;
    }
    return 2 * most + 1;
  }
  // After the presses were handed out: "" when every press and release of the host's was shown.
  std::string settled() const {
    std::string broke;
    for (int bit = 0; bit < 16; ++bit) {
      if (shown_rises_[bit] != host_rises_[bit]) broke += note(bit, "not every press was shown");
      if (shown_falls_[bit] != host_falls_[bit]) broke += note(bit, "not every release was shown");
    }
    if (shown_ != level_) broke += "the last tick does not show what the host holds; ";
    return broke;
  }
  // The presses of a button kept (handed out or waiting), and those dropped.
  uint32_t presses(int bit) const { return host_rises_[bit]; }
  uint32_t dropped(int bit) const { return dropped_[bit]; }

 private:
  struct Source {
    uint16_t buttons = 0;
    bool down = false;
  };
  uint16_t level() const {
    uint16_t b = 0;
    for (const auto& [id, s] : sources_)
      if (s.down) b |= s.buttons;
    return b;
  }
  std::string note(int bit, const char* what) const {
    char line[160];
    snprintf(line, sizeof line, "tick %d, button 0x%04x %s; ", ticks_, 1u << bit, what);
    return line;
  }
  std::map<int, Source> sources_;
  uint16_t level_ = 0, shown_ = 0;
  // (host_: the presses and releases kept; a release is dropped with its press.)
  uint32_t host_rises_[16] = {}, host_falls_[16] = {}, shown_rises_[16] = {}, shown_falls_[16] = {};
  uint32_t dropped_[16] = {};
  bool dropping_[16] = {};  // the button's last press was dropped
  bool unpressed_[16] = {};  // held since an open, and not shown since
  int ticks_ = 0;
};
