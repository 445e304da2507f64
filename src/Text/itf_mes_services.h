// What the message tags, pages, choices and windows take from other subsystems: the data store,
// the calendar, battle values, the scene, the portrait bank manager and the sound service. The
// table points at those subsystems' own functions; tests put recording doubles in their place.
#pragma once
#include <cstdint>

struct ItfMesServices {
  // Data store.
  int32_t (*getFlag)(int32_t flag);
  void (*setFlag)(int32_t flag, int32_t value);
  uint32_t (*scenarioMode)();
  const char* (*familyName)(int32_t id);
  const char* (*givenName)(int32_t id);
  const char* (*itemName)(int32_t item, int32_t form);
  int32_t (*itemCategory)(int32_t item);
  uint32_t (*weaponWord1)(int32_t item);  // the second 32-bit word of a weapon's record
  int32_t (*addItemCount)(int32_t owner, int32_t item, int32_t delta);
  int32_t (*academic)(int32_t id);
  int32_t (*charm)(int32_t id);
  int32_t (*courage)(int32_t id);
  int32_t (*statWithEquipment)(int32_t id, int32_t stat);
  int32_t (*physicalCondition)(int32_t id);
  int32_t (*pendingLinkEvent)();  // non-zero when a social-link event is pending
  int32_t (*activeLink)();
  void (*addLinkExp)(int32_t link, int32_t points);
  void (*setLinkReversed)(int32_t link, int32_t on);
  void (*setLinkFlag)(int32_t link, int32_t on);
  int32_t (*clubIndex)(int32_t row);
  void (*chooseVariant)(int32_t entry, int32_t variant);
  int32_t (*variantOf)(int32_t entry);
  // Calendar, social-link titles, battle values.
  int32_t (*month)();
  int32_t (*day)();
  int32_t (*weekday)();
  const char* (*linkTitle)(int32_t link);
  int32_t (*skillAttribute)(int32_t skill);
  // Scene and portraits.
  int32_t (*setNpcIcon)(uint32_t id, int32_t icon);
  void (*setResMotion)(uint32_t id, int32_t a, int32_t b, int32_t c, int32_t d);
  int32_t (*requestPortrait)(int32_t id, int32_t mode);
  void (*closePortraits)();
  int32_t (*portraitsBusy)();
  void (*stepPortraits)();
  // Sound.
  int32_t (*playFile)(int32_t channel, const char* path);
  int32_t (*playVoice)(int32_t bank, int32_t channel, int32_t voice);
  int32_t (*stopChannel)(int32_t channel, int32_t ignored);
  void (*startCue)(int32_t slot, int32_t cueChannel, int32_t set, int32_t number);
  // Sprites of a sprite set: a sprite record of a frame (x float at 16, y float at 20,
  // transparency byte at 25, word at 44), drawn, then given back.
  GuestAddress (*makeSprite)(GuestAddress unused, GuestAddress set, int32_t frame);
  void (*setSprite)(GuestAddress sprite, int32_t mode);
  void (*submitSprite)(GuestAddress sprite);
  // Facilities: one piece of the assist window, a filled 2D rectangle without depth.
  void (*assistPiece)(int32_t x, int32_t y, int32_t z, int32_t alpha, int32_t slot, int32_t flag, float scaleX,
                      float scaleY);
  void (*fillRect)(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
  // Settings: the wide-screen layout.
  int (*widescreen)();
};

const ItfMesServices& itfMesServices();
// Null puts the subsystems' own functions back.
void itfMesUseServices(const ItfMesServices* services);
