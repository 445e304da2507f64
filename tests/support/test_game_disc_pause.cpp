#include "test_game_disc_pause.h"

#include <cstdint>
#include <string>

#include "test_game_disc_camp.h"
#include "bmd_builder.h"
#include "pak_builder.h"
#include "tmx_builder.h"

namespace {

// Frames per set: beyond every frame a page names.
constexpr int kPageFrames = 96;

CampPiece page_piece(int code, int) {
  return {kPausePieceSize, kPausePieceSize, pause_page_colour(code / 8, code % 8), true};
}

// A page's archive: `sets` sprite sets (members 0 on), then the clips at their paths below "camp/".
std::string page_archive(int page, int sets, const std::vector<std::string>& clips) {
  PakBuilder p;
  for (int s = 0; s < sets; ++s)
    p.member("set" + std::to_string(s) + ".spr", camp_sprite_set(kPageFrames, page_piece, 8 * page + s));
  for (const std::string& c : clips) p.member(c, camp_clip());
  return p.end_header().build();
}

// The social-link page's help file: one help line a record.
std::string comu_help() {
  bmdbuild::Spec spec;
  for (int n = 0; n < 16; ++n) {
    bmdbuild::Record r;
    r.texts = {"Social links."};
    spec.records.push_back(r);
  }
  return bmdbuild::build(spec).bytes;
}

// The Semblan's picture: its colour, its top rows transparent. (Behind the root menu it rises
// from transparent to opaque between the last transparent row and the first opaque one, under
// the date's digits: the play-through checks where those rows land.)
std::string semblan_picture() {
  std::string px;
  for (int y = 0; y < kPauseSemblanTexels; ++y)
    for (int x = 0; x < kPauseSemblanTexels; ++x) {
      const Rgb c = kPauseSemblanPicture;
      px += {char(c.r), char(c.g), char(c.b), char(y < kPauseSemblanClearRows ? 0 : 0x80)};
    }
  return TmxBuilder(0, uint16_t(kPauseSemblanTexels), uint16_t(kPauseSemblanTexels)).pixels(px).build();
}

}  // namespace

int pause_page_sets(int page) {
  constexpr int kSets[kPausePageCount] = {3, 3, 3, 2, 0, 11};
  return page >= 0 && page < kPausePageCount ? kSets[page] : 0;
}

Rgb pause_page_colour(int page, int set) {
  return {uint8_t(50 + 30 * page), uint8_t(230 - 18 * set), uint8_t(90 + 25 * set)};
}

std::vector<std::pair<std::string, std::string>> test_pause_page_files() {
  return {
      {"CAMP/CAMP_SKIL.PAK", page_archive(0, pause_page_sets(0), {"skill/anm/if_c_skl01.anm", "skill/anm/if_c_skl02.anm"})},
      {"CAMP/CAMP_ITEM.PAK",
       page_archive(1, pause_page_sets(1), {"item/anm/i_c_ite01.anm", "item/anm/i_c_ite02.anm", "item/anm/i_c_ite03.anm",
                           "item/anm/i_c_ite04.anm", "item/anm/i_c_ite05.anm", "item/anm/i_c_ite06.anm",
                           "item/anm/i_c_ite07.anm", "item/anm/i_c_ite08.anm"})},
      {"CAMP/CAMP_SBN.PAK", page_archive(2, pause_page_sets(2), {})},
      // The hero's Semblan's picture on the Semblan page (and behind the root menu).
      {"CAMP/SEMBLAN/PST_001.TMX", semblan_picture()},
      {"CAMP/CAMP_EQUIP.PAK", page_archive(3, pause_page_sets(3), {})},
      // The social-link page: its help file, and its archive of eleven sprite sets.
      {"CAMP/COMU/DATCOMUHELP.BMD", comu_help()},
      {"CAMP/CAMP_COMU.PAK", page_archive(5, pause_page_sets(5), {})},
      // Its card archive, loaded after the sets (the cards' pictures are named by the executable).
      {"CAMP/CAMP_CARD.PAK", page_archive(5, 1, {})},
  };
}
