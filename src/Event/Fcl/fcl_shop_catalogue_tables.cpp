// The shops' static stock, catalogue, tier and line tables and the index that ties them together,
// per shop type and scenario. They are statics of the program's image; the tables that hold
// guest addresses are filled once guest memory exists.
#include <array>

#include "Event/Fcl/fcl_core.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "platform/runtime/registry.h"

namespace {

using E = FclShopStockEntry;
// An entry without a limit has quantity -1 and no 0x08 flag. Condition 0 means it doesn't wait for
// event flag 4880.
constexpr E id(int16_t v) { return {v, 0, 0, 0, -1, 0}; }
// A limited entry needs both the 0x08 flag and a quantity: lim(4130, 2) is item 4130 with two in
// stock.
constexpr E lim(int16_t v, int8_t q) { return {v, 0, 0, 0x08, q, 0}; }

// Bit 12 is set in every code, so a real date can't equal 0, which a condition reads as no date.
// The month sits above six day bits: date(4, 1) is 0x1000 + 0x100 + 1 = 0x1101.
constexpr uint16_t date(int month, int day) { return static_cast<uint16_t>(1 << 12 | month << 6 | day); }
constexpr FclShopCondition kEveryDay{0x7F, 0, 0, 0};
// One bit per weekday with Sunday as bit 0, so weekday(6) is 0x40, Saturday alone. Start and end
// stay 0, which makes the row undated.
constexpr FclShopCondition weekday(int d) { return {static_cast<uint16_t>(1 << d), 0, 0, 0}; }
// The codes carry no year, so a range may cross New Year and then has a start above its end:
// range(7, 24, 3, 10) gives 0x11D8 to 0x10CA. Code that reads these must not assume start <= end.
constexpr FclShopCondition range(int m1, int d1, int m2, int d2) { return {0x7F, 0, date(m1, d1), date(m2, d2)}; }
constexpr FclShopCondition kApril = range(4, 1, 4, 30), kMay = range(5, 1, 5, 30);

// A run of n item ids from `first`, `step` apart.
template <size_t N>
constexpr std::array<E, N> run(int first, int step = 1) {
  // The step spans ids that belong to other lists: run<11>(3021, 4) gives 3021, 3025 and so on up
  // to 3061.
  std::array<E, N> a{};
  for (size_t i = 0; i < N; ++i) a[i] = id(static_cast<int16_t>(first + step * static_cast<int>(i)));
  return a;
}
// A weapon shop band: weapons, then two pieces of armour and two of footwear.
template <size_t N>
constexpr std::array<E, N> band(int weapon, int armour, int footwear) {
  // The last four slots are fixed, so N must be at least 4 and N - 4 is the number of weapons. For
  // example, band<8>(10, 1012, 2012) gives 10, 13, 16, 19, then 1012, 1013, then 2012, 2013.
  std::array<E, N> a{};
  // Written as i + 4 < N because N is unsigned and N - 4 would wrap round for a small N.
  for (size_t i = 0; i + 4 < N; ++i) a[i] = id(static_cast<int16_t>(weapon + 3 * static_cast<int>(i)));
  for (size_t i = 0; i < 2; ++i) {
    a[N - 4 + i] = id(static_cast<int16_t>(armour + static_cast<int>(i)));
    a[N - 2 + i] = id(static_cast<int16_t>(footwear + static_cast<int>(i)));
  }
  return a;
}

// ---- Entry lists ----
const E sEmpty1[] = {id(0)};
const E sEmpty2[] = {id(0), id(0)};
const E sLimitedEmpty[] = {lim(0, 1)};
// 1087 is left out of the sequence, so run() can't produce this list.
const E sWeaponRegular1[] = {id(1081), id(1082), id(1083), id(1084), id(1085), id(1086), id(1088)};
const E sWeaponRegular2[] = {id(1086)};
// One list per weekday, numbered as in kCompanyRegular with 0 for Sunday. Lists 0 to 5 each take
// two of the limited ids 4130-4135, list 6 takes all six, and each list ends with the unlimited
// 4093.
const E sCompany0[] = {lim(4130, 2), lim(4135, 2), id(4093)};
const E sCompany1[] = {lim(4130, 2), lim(4131, 2), id(4093)};
const E sCompany2[] = {lim(4131, 2), lim(4132, 1), id(4093)};
const E sCompany3[] = {lim(4132, 1), lim(4133, 2), id(4093)};
const E sCompany4[] = {lim(4133, 2), lim(4134, 2), id(4093)};
const E sCompany5[] = {lim(4134, 2), lim(4135, 2), id(4093)};
const E sCompany6[] = {lim(4130, 2), lim(4131, 2), lim(4132, 1), lim(4133, 2), lim(4134, 2), lim(4135, 2), id(4093)};
const E sAntiqueRegular[] = {id(199)};
// Repeats are intended to count: the same id five times gives the row a count of 5, not 1.
const E sSouvenir0[] = {id(4014), id(4014), id(4014), id(4014), id(4014)};
const E sSouvenir1[] = {id(4014), id(4014), id(4014), id(4014), id(4014)};
const E sLot0[] = {id(4012)};
const E sLot1[] = {id(4012), id(4012), id(4012), id(4012)};

// Catalogue entry lists.
const E sWeaponJourneyCat0[] = {id(7), id(46), id(160), id(1010), id(1011), id(2010), id(2011)};
// The template argument is the whole list length, not the weapon count: band<8> has 4 weapons,
// band<13> has 9 and band<15> has 11, each followed by the same two pairs.
constexpr auto sWeaponJourneyCat1 = band<8>(10, 1012, 2012);
constexpr auto sWeaponJourneyCat2 = band<8>(13, 1014, 2014);
constexpr auto sWeaponJourneyCat3 = band<8>(16, 1016, 2016);
constexpr auto sWeaponJourneyCat4 = band<13>(19, 1018, 2018);
constexpr auto sWeaponJourneyCat5 = band<15>(22, 1020, 2020);
constexpr auto sWeaponJourneyCat6 = band<15>(25, 1022, 2022);
constexpr auto sWeaponJourneyCat7 = band<15>(28, 1024, 2024);
constexpr auto sWeaponJourneyCat8 = band<15>(31, 1026, 2026);
constexpr auto sWeaponJourneyCat9 = band<15>(34, 1028, 2028);
constexpr auto sWeaponJourneyCat10 = band<15>(37, 1030, 2030);
const E sAccessoryJourneyCat0[] = {id(3001), id(3005), id(3009), id(3013), id(3017), id(3144), id(3147)};
// The next list carries on the same step of 4: this one ends at 3061 and sAccessoryJourneyCat2
// runs from 3065 to 3117. The third list starts again at 3002, which falls between the ids of the
// first.
constexpr auto sAccessoryJourneyCat1 = run<11>(3021, 4);
constexpr auto sAccessoryJourneyCat2 = run<14>(3065, 4);
constexpr auto sAccessoryJourneyCat3 = run<10>(3002, 4);
const E sDrugstoreJourneyCat0[] = {id(4001), id(4012), id(4032), id(4009), id(4152)};
constexpr auto sDrugstoreJourneyCat1 = run<3>(4002);
constexpr auto sDrugstoreJourneyCat2 = run<2>(4033);
const E sAntiqueCat0[] = {id(199), id(4001)};
const E sAntiqueCat1[] = {id(205)};
const E sAntiqueCat2[] = {id(194)};
const E sAntiqueCat3[] = {id(200)};
const E sAntiqueCat4[] = {id(206)};
const E sAntiqueCat5[] = {id(196)};
const E sAntiqueCat6[] = {id(195)};
const E sAntiqueCat7[] = {id(197)};
// The longest list: 33 entries leave 29 weapons, from 7 to 7 + 3 * 28 = 91.
constexpr auto sWeaponAnswerCat0 = band<33>(7, 1010, 2010);
constexpr auto sWeaponAnswerCat1 = band<17>(40, 1032, 2032);
constexpr auto sWeaponAnswerCat2 = band<16>(43, 1034, 2034);
constexpr auto sWeaponAnswerCat3 = band<15>(46, 1036, 2036);
constexpr auto sWeaponAnswerCat4 = band<16>(49, 1038, 2038);
constexpr auto sWeaponAnswerCat5 = band<15>(52, 1040, 2040);
// The two rows of level 72: weapons and armour, then footwear.
constexpr std::array<E, 12> sWeaponAnswerCat6 = {id(55), id(58), id(61), id(64), id(67), id(70), id(73),
                                                 id(76), id(79), id(1042), id(1043), id(1044)};
// Gives 2042, 2043 and 2044, three pieces of footwear beside the three of armour that end the list
// above. band() always makes pairs, so it doesn't fit here.
constexpr auto sWeaponAnswerCat7 = run<3>(2042);
constexpr auto sAccessoryAnswerCat0 = run<5>(3001, 4);
constexpr auto sAccessoryAnswerCat1 = run<4>(3041, 4);
constexpr auto sAccessoryAnswerCat2 = run<5>(3085, 4);
constexpr auto sAccessoryAnswerCat3 = run<9>(3006, 4);
constexpr auto sDrugstoreAnswerCat0 = run<4>(4001);
constexpr auto sDrugstoreAnswerCat1 = run<3>(4009);
constexpr auto sDrugstoreAnswerCat2 = run<2>(4032);

// ---- Rows holding guest addresses: what they name, filled at start-up ----
struct RowSpec {
  int16_t percent;
  FclShopCondition condition;
  // A host pointer to a static list, turned into a guest address by fill_rows. It may be null only
  // together with a count of 0.
  const E* entries;
  int16_t count;
};
// The length comes from the array type, so adding or removing an entry in a list corrects the
// row's count by itself.
template <size_t N>
constexpr RowSpec rs(int16_t percent, FclShopCondition c, const E (&e)[N]) {
  return {percent, c, e, static_cast<int16_t>(N)};
}
// A row that can apply on its day but brings no entries: the null pointer becomes guest address 0
// and the count is 0.
constexpr RowSpec rs_none(FclShopCondition c) { return {100, c, nullptr, 0}; }

// The catalogue counterpart of RowSpec. The level ends up as minLevel of the guest row, and there
// is no percent or date condition.
struct CatSpec {
  int32_t level;
  const E* entries;
  int32_t count;
};
template <size_t N>
constexpr CatSpec cs(int32_t level, const E (&e)[N]) {
  return {level, e, static_cast<int32_t>(N)};
}
// A second overload is needed because a std::array doesn't bind to a reference to a plain array.
// Keeping data() is sound since the lists have static storage.
template <size_t N>
constexpr CatSpec cs(int32_t level, const std::array<E, N>& e) {
  return {level, e.data(), static_cast<int32_t>(N)};
}

// The everyday row must stay first. The epilogue's weapon shop uses this same array with a count
// of 1, so it gets that row and neither of the dated ones.
const RowSpec kWeaponRegular[] = {rs(100, kEveryDay, sEmpty1), rs(100, range(7, 24, 3, 10), sWeaponRegular1),
                                  rs(100, range(9, 6, 3, 10), sWeaponRegular2)};
// The three sale rows differ only in their day: Monday for weapons, Sunday for accessories and
// Saturday for the drugstore.
const RowSpec kWeaponSale[] = {rs_none(weekday(1))};
const RowSpec kWeaponExtra[] = {rs(100, kApril, sLimitedEmpty)};
const RowSpec kAccessoryRegular[] = {rs(100, kEveryDay, sEmpty1)};
const RowSpec kAccessorySale[] = {rs_none(weekday(0))};
const RowSpec kAccessoryExtra[] = {rs(100, kApril, sEmpty1)};
const RowSpec kDrugstoreRegular[] = {rs(200, kEveryDay, sEmpty1)};
const RowSpec kDrugstoreSale[] = {rs_none(weekday(6))};
// Shared by the drugstore, company and antique shops of both scenarios. Each shop gets its own
// copy of the row, but all copies point at the same entry list.
const RowSpec kTwoEmptyExtra[] = {rs(100, kApril, sEmpty2)};
// Each row has a single weekday bit and together they cover the week, so exactly one matches on a
// given day. These seven rows are what sets kRowsMax.
const RowSpec kCompanyRegular[] = {rs(100, weekday(0), sCompany0), rs(100, weekday(1), sCompany1),
                                   rs(100, weekday(2), sCompany2), rs(100, weekday(3), sCompany3),
                                   rs(100, weekday(4), sCompany4), rs(100, weekday(5), sCompany5),
                                   rs(100, weekday(6), sCompany6)};
const RowSpec kAntiqueRegular[] = {rs(100, kEveryDay, sAntiqueRegular)};
// The undated row is the one left outside April and May. The two dated rows share one entry list
// and differ in percent, 100 in April and 200 in May.
const RowSpec kSouvenirRegular[] = {rs(200, kEveryDay, sSouvenir0), rs(100, kApril, sSouvenir1),
                                    rs(200, kMay, sSouvenir1)};
const RowSpec kLotRegular[] = {rs(200, kEveryDay, sLot0), rs(100, kApril, sLot1), rs(200, kMay, sLot1)};

// Rows stand in rising order of level, starting at 1. With 11 rows this is the longest catalogue
// and fills ShopTables::catalog completely.
const CatSpec kWeaponJourneyCat[] = {
    cs(1, sWeaponJourneyCat0),   cs(9, sWeaponJourneyCat1),  cs(17, sWeaponJourneyCat2), cs(26, sWeaponJourneyCat3),
    cs(32, sWeaponJourneyCat4),  cs(39, sWeaponJourneyCat5), cs(47, sWeaponJourneyCat6), cs(55, sWeaponJourneyCat7),
    cs(60, sWeaponJourneyCat8),  cs(65, sWeaponJourneyCat9), cs(70, sWeaponJourneyCat10)};
const CatSpec kAccessoryJourneyCat[] = {cs(1, sAccessoryJourneyCat0), cs(9, sAccessoryJourneyCat1),
                                        cs(17, sAccessoryJourneyCat2), cs(26, sAccessoryJourneyCat3)};
const CatSpec kDrugstoreJourneyCat[] = {cs(1, sDrugstoreJourneyCat0), cs(7, sDrugstoreJourneyCat1),
                                        cs(12, sDrugstoreJourneyCat2)};
const CatSpec kAntiqueCat[] = {cs(1, sAntiqueCat0),  cs(32, sAntiqueCat1), cs(39, sAntiqueCat2), cs(47, sAntiqueCat3),
                               cs(55, sAntiqueCat4), cs(60, sAntiqueCat5), cs(65, sAntiqueCat6), cs(70, sAntiqueCat7)};
// Levels may repeat: the last two rows both ask for 72. A reader must treat the order as not
// falling rather than strictly rising.
const CatSpec kWeaponAnswerCat[] = {cs(1, sWeaponAnswerCat0),  cs(37, sWeaponAnswerCat1), cs(44, sWeaponAnswerCat2),
                                    cs(51, sWeaponAnswerCat3), cs(58, sWeaponAnswerCat4), cs(65, sWeaponAnswerCat5),
                                    cs(72, sWeaponAnswerCat6), cs(72, sWeaponAnswerCat7)};
const CatSpec kAccessoryAnswerCat[] = {cs(1, sAccessoryAnswerCat0), cs(9, sAccessoryAnswerCat1),
                                       cs(17, sAccessoryAnswerCat2), cs(26, sAccessoryAnswerCat3)};
const CatSpec kDrugstoreAnswerCat[] = {cs(1, sDrugstoreAnswerCat0), cs(1, sDrugstoreAnswerCat1),
                                       cs(1, sDrugstoreAnswerCat2)};

// ---- Lines ----
constexpr FclShopLineRow line(int16_t message, FclShopCondition c = kEveryDay, uint8_t flags = 0,
                              uint16_t gate = 0xFFFF) {
  // The field after the gate follows it: 0xFFFF when there is no gating flag, 0 when there is one.
  // A line gated by 371 thus stores 371 and 0.
  return {flags, {0, 0, 0}, gate, static_cast<uint16_t>(gate == 0xFFFF ? 0xFFFF : 0), message, {-1, -1, -1}, c};
}
// After the undated first line, the dated ones cover the year from 1 April to 31 March without
// gaps or overlaps. From 10 May on they carry 0x04, so by the header's rule they drop out once the
// link has a rank, which leaves message 32.
const FclShopLineRow sWeaponJourneyLineA[] = {
    line(32), line(32, kApril), line(33, range(5, 1, 5, 9)),
    line(34, range(5, 10, 5, 31), 0x04), line(33, range(6, 1, 6, 15), 0x04), line(35, range(6, 16, 6, 30), 0x04),
    line(36, range(7, 1, 7, 15), 0x04), line(33, range(7, 16, 7, 31), 0x04), line(37, range(8, 1, 8, 15), 0x04),
    line(38, range(8, 16, 8, 31), 0x04), line(33, range(9, 1, 9, 15), 0x04), line(39, range(9, 16, 9, 30), 0x04),
    line(40, range(10, 1, 10, 15), 0x04), line(33, range(10, 16, 10, 31), 0x04), line(41, range(11, 1, 11, 15), 0x04),
    line(42, range(11, 16, 11, 30), 0x04), line(33, range(12, 1, 12, 15), 0x04), line(43, range(12, 16, 12, 31), 0x04),
    line(44, range(1, 1, 1, 15), 0x04), line(33, range(1, 16, 1, 31), 0x04), line(45, range(2, 1, 2, 15), 0x04),
    line(46, range(2, 16, 2, 29), 0x04), line(33, range(3, 1, 3, 15), 0x04), line(47, range(3, 16, 3, 31), 0x04)};
// The dated lines end on 31 January, so in February and March only the undated first line matches.
// The drugstore's list below ends on the same day.
const FclShopLineRow sAccessoryJourneyLineA[] = {
    line(30),
    line(30, range(4, 1, 4, 15)),   line(31, range(4, 16, 4, 30)),  line(32, range(5, 1, 5, 31)),
    line(33, range(6, 1, 6, 30)),   line(34, range(7, 1, 7, 31)),   line(35, range(8, 1, 8, 31)),
    line(36, range(9, 1, 9, 30)),   line(37, range(10, 1, 10, 31)), line(38, range(11, 1, 11, 30)),
    line(39, range(12, 1, 12, 31)), line(40, range(1, 1, 1, 3)),    line(41, range(1, 4, 1, 31))};
const FclShopLineRow sDrugstoreJourneyLineA[] = {
    line(30),
    line(30, range(4, 1, 4, 15)), line(31, range(4, 16, 4, 30)), line(32, range(5, 1, 5, 31)),
    line(33, range(6, 1, 6, 30)), line(34, range(7, 1, 7, 31)),  line(35, range(8, 1, 8, 31)),
    line(36, range(9, 1, 9, 30)), line(37, range(10, 1, 10, 31)), line(38, range(11, 1, 11, 30)),
    line(39, range(12, 1, 12, 31)), line(40, range(1, 1, 1, 31))};
const FclShopLineRow sCompanyLineA[] = {
    line(30),
    line(30, range(4, 1, 4, 30)),   line(31, range(5, 1, 5, 31)),   line(32, range(6, 1, 6, 30)),
    line(33, range(7, 1, 7, 31)),   line(34, range(8, 1, 8, 31)),   line(35, range(9, 1, 9, 30)),
    line(36, range(10, 1, 10, 31)), line(37, range(11, 1, 11, 30)), line(38, range(12, 1, 12, 31)),
    line(39, range(1, 1, 1, 31)),   line(40, range(2, 1, 2, 29)),   line(41, range(3, 1, 3, 31))};
const FclShopLineRow sAntiqueJourneyLineA[] = {
    line(33),
    line(41, range(4, 1, 4, 30)),   line(33, range(5, 1, 5, 31)),   line(34, range(6, 1, 6, 30)),
    line(42, range(7, 1, 7, 31)),   line(35, range(8, 1, 8, 31)),   line(36, range(9, 1, 9, 30)),
    line(37, range(10, 1, 10, 31)), line(38, range(11, 1, 11, 30)), line(39, range(12, 1, 12, 31)),
    line(40, range(1, 1, 3, 31))};
// The two one-shot lines, each with its own flag, stand before the lines that can repeat. Both
// scenarios' antique shops use this one list, so flags 371 and 372 are shared between them too.
const FclShopLineRow sAntiqueLineB[] = {line(29, kEveryDay, 0x02, 371), line(31, range(1, 1, 3, 31), 0x02, 372),
                                        line(32, range(1, 1, 3, 31)), line(30)};
// Epilogue talk: an everyday line, then 13 lines of 31 March gated by flags 737-749.
template <int16_t First, int16_t Message>
constexpr std::array<FclShopLineRow, 14> answer_lines() {
  // The 13 dated lines all fall on the same day, so only the gating flag tells them apart. For
  // answer_lines<32, 48> they run from message 48 with flag 737 to message 60 with flag 749.
  std::array<FclShopLineRow, 14> a{};
  a[0] = line(First);
  for (int i = 0; i < 13; ++i)
    a[1 + i] = line(static_cast<int16_t>(Message + i), range(3, 31, 3, 31), 0, static_cast<uint16_t>(737 + i));
  return a;
}
constexpr auto sWeaponAnswerLineA = answer_lines<32, 48>();
constexpr auto sAccessoryAnswerLineA = answer_lines<30, 42>();
constexpr auto sDrugstoreAnswerLineA = answer_lines<30, 63>();
constexpr auto sAntiqueAnswerLineA = answer_lines<33, 43>();
// The second condition is spelt out because range() can't make its end value: date() always sets
// bit 12, and 0x2190 has that bit clear.
const FclShopLineRow sElevatorGirlLineA[] = {line(35), line(35, {0x7F, 0, date(4, 23), 0x2190}, 0x01)};
const FclShopLineRow sElevatorGirlLineB[] = {line(-1)};
const FclShopLineRow sCombineLineA[] = {line(-1), line(17, kApril)};
const FclShopLineRow sCombineLineB[] = {line(-1), line(18)};
const FclShopLineRow sSouvenirLineA[] = {line(29), line(29, kApril)};
const FclShopLineRow sSouvenirLineB[] = {line(28)};
const FclShopLineRow sLotLineA[] = {line(29), line(29, kApril)};
const FclShopLineRow sLotLineB[] = {line(28)};
const FclShopLineRow sPlainLineB[] = {line(29)};

// ---- Tier rows ----
constexpr FclShopTierRow tier(int16_t greeting, int16_t talk, std::array<int16_t, 3> grade, int16_t step1,
                              int16_t step2) {
  // Count and entries start at 0, and only the antique rows get a list later, in qz_ginit_31. The
  // first step message is always -1, so step1 and step2 land in step[1] and step[2].
  return {{0, 0, 0, 0}, 0, 0, greeting, talk, {grade[0], grade[1], grade[2]}, -1, {-1, step1, step2}, -1};
}
// The weapon shop's 11 rows for its grade messages and first step message.
std::array<FclShopTierRow, 11> weapon_tiers(std::array<int16_t, 3> g, int16_t step) {
  // The index is the link rank, 0 to 10. With step 52, rank 2 gets messages 52 and 53, rank 3 gets
  // 54 and 55, and ranks 4 to 10 share 56 and 57. Ranks 0 and 1 have no step messages.
  std::array<FclShopTierRow, 11> t{};
  t[0] = tier(-1, -1, g, -1, -1);
  t[1] = tier(30, 34, g, -1, -1);
  t[2] = tier(30, 34, g, step, static_cast<int16_t>(step + 1));
  t[3] = tier(29, 34, g, static_cast<int16_t>(step + 2), static_cast<int16_t>(step + 3));
  for (int r = 4; r <= 10; ++r) t[r] = tier(29, 34, g, static_cast<int16_t>(step + 4), static_cast<int16_t>(step + 5));
  return t;
}
// The antique shop's rows: step messages base + 2r and base + 1 + 2r from rank 2.
std::array<FclShopTierRow, 11> antique_tiers(std::array<int16_t, 3> g, int16_t base) {
  std::array<FclShopTierRow, 11> t{};
  t[0] = tier(-1, -1, g, -1, -1);
  for (int r = 1; r <= 10; ++r) {
    // The talk message changes every three ranks: 33 for ranks 1-3, 34 for 4-6, 35 for 7-9, and 36
    // for rank 10 alone.
    const int16_t talk = static_cast<int16_t>(r <= 3 ? 33 : r <= 6 ? 34 : r <= 9 ? 35 : 36);
    // With base 43, rank 2 gets 47 and 48 and rank 10 gets 63 and 64. The first pair thus starts
    // right after the grade messages 44-46 passed with that base.
    t[r] = r == 1 ? tier(30, talk, g, -1, -1)
                  : tier(30, talk, g, static_cast<int16_t>(base + 2 * r), static_cast<int16_t>(base + 1 + 2 * r));
  }
  return t;
}
// Only the step messages are used here, from 47 and 48 at rank 2 to 63 and 64 at rank 10.
// Greeting, talk and grades stay -1 at every rank.
std::array<FclShopTierRow, 11> elevator_tiers() {
  std::array<FclShopTierRow, 11> t{};
  for (int r = 0; r <= 10; ++r)
    t[r] = r < 2 ? tier(-1, -1, {-1, -1, -1}, -1, -1)
                 : tier(-1, -1, {-1, -1, -1}, static_cast<int16_t>(43 + 2 * r), static_cast<int16_t>(44 + 2 * r));
  return t;
}
std::array<FclShopTierRow, 11> sWeaponJourneyTiers = weapon_tiers({49, 50, 51}, 52);
std::array<FclShopTierRow, 11> sWeaponAnswerTiers = weapon_tiers({62, 63, 64}, 65);
// Not const, because qz_ginit_31 writes the entry list address and count into rows 1-10 of this
// array and the next.
std::array<FclShopTierRow, 11> sAntiqueJourneyTiers = antique_tiers({44, 45, 46}, 43);
std::array<FclShopTierRow, 11> sAntiqueAnswerTiers = antique_tiers({57, 58, 59}, 56);
std::array<FclShopTierRow, 11> sElevatorGirlTiers = elevator_tiers();
// Shops with a single row here have a tierCount of 1, so there is no row to index for a higher
// rank.
FclShopTierRow sAccessoryJourneyTiers[] = {tier(-1, -1, {43, 44, 45}, -1, -1)};
FclShopTierRow sDrugstoreTiers[] = {tier(-1, -1, {42, 43, 44}, -1, -1)};
FclShopTierRow sCompanyTiers[] = {tier(-1, -1, {43, 44, 45}, -1, -1)};
FclShopTierRow sAccessoryAnswerTiers[] = {tier(-1, -1, {56, 57, 58}, -1, -1)};
FclShopTierRow sSouvenirTiers[] = {tier(-1, -1, {31, 32, 33}, -1, -1)};

// ---- What start-up fills ----
struct ShopSpec {
  // Host-side description of one shop. The pointers own nothing and name static arrays, and a list
  // the shop lacks is null with a count of 0.
  const RowSpec* regular;
  int32_t regularCount;
  const RowSpec* sale;
  int32_t saleCount;
  const RowSpec* extra;
  int32_t extraCount;
  const CatSpec* catalog;
  int32_t catalogCount;
  const FclShopTierRow* tiers;
  int32_t tierCount;
  const FclShopLineRow* talk;
  int32_t talkCount;
  const FclShopLineRow* greeting;
  int32_t greetingCount;
};
template <class T, size_t N>
constexpr int32_t n(const T (&)[N]) {
  return static_cast<int32_t>(N);
}

// These must be at least as large as the longest regular list and the longest catalogue. fill_rows
// and fill_shop don't check bounds, so a longer list means raising them first; sale and extra have
// room for one row each.
constexpr int32_t kRowsMax = 7, kCatMax = 11;
// The guest-visible rows of one shop. Guest addresses point into these blocks, so they must stay
// in static storage and not be moved or resized.
struct ShopTables {
  FclShopStockRow regular[kRowsMax];
  FclShopStockRow sale[1];
  FclShopStockRow extra[1];
  FclShopCatalogRow catalog[kCatMax];
  FclShopData data;
};
constexpr int32_t kShopCount = 14;  // nine main-story shops and five epilogue ones
ShopTables sShopTables[kShopCount];
// Two sets of nine, indexed by shop type: rows 0-8 for the main story and 9-17 for the epilogue.
FclShopEntry sFclShopEntries[18];

// Null is caught here rather than passed to the translation, so a missing list reads as guest
// address 0.
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }

// A null spec is fine as long as count is 0, since the loop then never touches it. The row's
// minLevel is always written as 0, so these rows ask for no level.
void fill_rows(FclShopStockRow* out, const RowSpec* spec, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    out[i] = {0, spec[i].percent, 0, spec[i].count, g(spec[i].entries), spec[i].condition};
}

void fill_shop(int32_t shop, const ShopSpec& s) {
  ShopTables& t = sShopTables[shop];
  fill_rows(t.regular, s.regular, s.regularCount);
  fill_rows(t.sale, s.sale, s.saleCount);
  fill_rows(t.extra, s.extra, s.extraCount);
  for (int32_t i = 0; i < s.catalogCount; ++i)
    t.catalog[i] = {s.catalog[i].level, s.catalog[i].count, g(s.catalog[i].entries)};
  // Talk and greeting lists are set without a test on their counts because every shop has both.
  // Tiers can be missing, as they are for the lot and combine shops.
  t.data = {0, s.tierCount, g(s.tierCount ? s.tiers : nullptr), s.talkCount, g(s.talk), s.greetingCount, g(s.greeting)};
}

// Runs as a guest start-up callback rather than in a static initialiser, because each g() call
// needs guest memory to exist. It first completes the antique tier rows, then fills the 14 shop
// blocks, then builds the index that points at them.
void qz_ginit_31() {
  // Antique tier rows 1-10 share one list of two empty entries.
  for (int r = 1; r <= 10; ++r) {
    // Row 0 is skipped by the loop, so at rank 0 the antique shop keeps a count of 0 and no list.
    sAntiqueJourneyTiers[r].count = 2, sAntiqueJourneyTiers[r].entries = g(sEmpty2);
    sAntiqueAnswerTiers[r].count = 2, sAntiqueAnswerTiers[r].entries = g(sEmpty2);
  }
  // The position in this array is the shop number used below, so the order is fixed: 0-8 are the
  // shop types and 9-13 the epilogue versions of types 0-4. The array itself may go away on
  // return, as only addresses of statics are kept from it.
  const ShopSpec shops[kShopCount] = {
      {kWeaponRegular, 3, kWeaponSale, 1, kWeaponExtra, 1, kWeaponJourneyCat, n(kWeaponJourneyCat),
       sWeaponJourneyTiers.data(), 11, sWeaponJourneyLineA, n(sWeaponJourneyLineA), sPlainLineB, 1},
      {kAccessoryRegular, 1, kAccessorySale, 1, kAccessoryExtra, 1, kAccessoryJourneyCat, n(kAccessoryJourneyCat),
       sAccessoryJourneyTiers, 1, sAccessoryJourneyLineA, n(sAccessoryJourneyLineA), sPlainLineB, 1},
      {kDrugstoreRegular, 1, kDrugstoreSale, 1, kTwoEmptyExtra, 1, kDrugstoreJourneyCat, n(kDrugstoreJourneyCat),
       sDrugstoreTiers, 1, sDrugstoreJourneyLineA, n(sDrugstoreJourneyLineA), sPlainLineB, 1},
      {kCompanyRegular, 7, nullptr, 0, kTwoEmptyExtra, 1, nullptr, 0, sCompanyTiers, 1, sCompanyLineA,
       n(sCompanyLineA), sPlainLineB, 1},
      {kAntiqueRegular, 1, nullptr, 0, kTwoEmptyExtra, 1, kAntiqueCat, n(kAntiqueCat), sAntiqueJourneyTiers.data(),
       11, sAntiqueJourneyLineA, n(sAntiqueJourneyLineA), sAntiqueLineB, 4},
      {kSouvenirRegular, 3, nullptr, 0, nullptr, 0, nullptr, 0, sSouvenirTiers, 1, sSouvenirLineA, 2, sSouvenirLineB,
       1},
      {kLotRegular, 3, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, sLotLineA, 2, sLotLineB, 1},
      {nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, sCombineLineA, 2, sCombineLineB, 2},
      {nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, sElevatorGirlTiers.data(), 11, sElevatorGirlLineA, 2,
       sElevatorGirlLineB, 1},
      // The epilogue's Weapon, Accessory, Drugstore, Company and Antique shops.
      {kWeaponRegular, 1, kWeaponSale, 1, kWeaponExtra, 1, kWeaponAnswerCat, n(kWeaponAnswerCat),
       sWeaponAnswerTiers.data(), 11, sWeaponAnswerLineA.data(), 14, sPlainLineB, 1},
      {kAccessoryRegular, 1, kAccessorySale, 1, kAccessoryExtra, 1, kAccessoryAnswerCat, n(kAccessoryAnswerCat),
       sAccessoryAnswerTiers, 1, sAccessoryAnswerLineA.data(), 14, sPlainLineB, 1},
      {kDrugstoreRegular, 1, kDrugstoreSale, 1, kTwoEmptyExtra, 1, kDrugstoreAnswerCat, n(kDrugstoreAnswerCat),
       sDrugstoreTiers, 1, sDrugstoreAnswerLineA.data(), 14, sPlainLineB, 1},
      {kCompanyRegular, 7, nullptr, 0, kTwoEmptyExtra, 1, nullptr, 0, sCompanyTiers, 1, sCompanyLineA,
       n(sCompanyLineA), sPlainLineB, 1},
      {kAntiqueRegular, 1, nullptr, 0, kTwoEmptyExtra, 1, kAntiqueCat, n(kAntiqueCat), sAntiqueAnswerTiers.data(),
       11, sAntiqueAnswerLineA.data(), 14, sAntiqueLineB, 4},
  };
  for (int32_t s = 0; s < kShopCount; ++s) fill_shop(s, shops[s]);
  for (int32_t row = 0; row < 18; ++row) {
    // Epilogue rows of Souvenir, Lot, Combine and ElevatorGirl name the main-story tables.
    const int32_t shop = row < 9 ? row : row < 14 ? row : row - 9;
    // For example, row 14 is the epilogue's type 5 and takes shop 5, and row 17 takes shop 8. Rows
    // 9-13 keep their own number and so get the epilogue tables.
    const ShopSpec& s = shops[shop];
    ShopTables& t = sShopTables[shop];
    // The address is tested against the count because the table slot exists even when the shop has
    // no such list. Without the test, an absent list would still have a non-zero address.
    sFclShopEntries[row] = {s.regularCount, s.regularCount ? g(t.regular) : 0,
                            s.saleCount,    s.saleCount ? g(t.sale) : 0,
                            s.extraCount,   s.extraCount ? g(t.extra) : 0,
                            s.catalogCount, s.catalogCount ? g(t.catalog) : 0,
                            g(&t.data)};
  }
}
void qz_gireg_31() { qz_guest_on_init(qz_ginit_31); }
// Registers the callback during static initialisation. It stands last so that the tier arrays
// above, which may be built at run time, are ready before it within this file.
struct Registration {
  Registration() { qz_gireg_31(); }
} const kRegistration;

}  // namespace

// Only translates an address: the row it names is all zeros until qz_ginit_31 has run. Callers
// pass the type for the main story and the type plus 9 for the epilogue, and must handle a result
// of 0.
GuestAddress fclShopEntriesRow(int32_t row) {
  // Mend: a row outside the 18 gives none (it read past the table).
  if (row < 0 || row >= 18) return 0;
  return qz_h2g(&sFclShopEntries[row]);
}
