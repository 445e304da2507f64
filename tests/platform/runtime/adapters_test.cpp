#include "platform/runtime/adapters.h"

#include <gtest/gtest.h>

#include "case_in_child.h"
#include "fresh_process.h"
#include "platform/runtime/ee_float.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

// Calls through real adapters into real functions whose C++ types match their signature words.
// Guest function addresses of this file are 0x00C8xxxx, its guest data lies at 0x01800000.
namespace {

constexpr FnSignature sig(const char* s) { return qz_fn_sig_parse(s); }

template <class F>
F* site_for(GuestAddress g, const char* call_site) {
  return qz_fn_call_target<F>(g, sig(call_site));
}

template <class F>
const void* fn(F* f) {
  return reinterpret_cast<const void*>(f);
}



class Adapters : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(qz_guest_init(), 0); }
};

// ---- bodies ----

int sum_ints(const int* p, int n) {  // "ipi"
  if (!p) return -1;
  int s = 0;
  for (int i = 0; i < n; ++i) s += p[i];
  return s;
}
int read_word(uint32_t a, int k) {  // "iii"
  return a == 0 ? -1 : static_cast<int>(qz_guest_read32(a)) + k;
}
int first_plus(const int* p, int k) { return p ? p[0] + k : -1; }  // "ipi"

int twice(int v) { return 2 * v; }   // "ii", registered
int thrice(int v) { return 3 * v; }  // never registered: reached by its image address
uintptr_t received_fn = 0;
int apply_host(int (*f)(int), int v) {  // "ifi"
  received_fn = reinterpret_cast<uintptr_t>(f);
  if (!f) return -1;
  if ((received_fn >> 48) == 0xDEAD) return -2;
  return f(v);
}
int apply_guest(uint32_t f, int v) {  // "iii"
  return f == 0 ? -1 : qz_fn_call_target<int(int)>(f, sig("ii"))(v);
}
int (*pick_host_fn(int which))(int) { return which ? &twice : nullptr; }  // "fi"
uint32_t pick_guest_fn(int which) { return which ? 0x00C80200 : 0; }     // "ii"

float scaled_sum(float a, const float* p, float t) { return a + p[0] * t; }  // "xxpx"
int format_at(char* buf, float v) {                                          // "ipx"
  return snprintf(buf, 32, "%.2f", static_cast<double>(v));
}

float mix6(int a, float b, const int* p, float c, int d, float e) {  // "xixpxix"
  return static_cast<float>(a) + b * 10 + static_cast<float>(p ? *p : -9) * 100 + c * 1000 +
         static_cast<float>(d) * 10000 + e * 100000;
}
int mix6b(float a, int* p, float b, int c, float d, int* q) {  // "ixpxixp"
  *q = 7;
  return static_cast<int>(a) + *p * 10 + static_cast<int>(b) * 100 + c * 1000 + static_cast<int>(d) * 10000;
}

int float_plus_int(float a, int b) { return static_cast<int>(a * 4.0f) + b; }  // "ixi"
float six_mixed(float a, int b, float c, int d, float e, int f) {             // "xxixixi"
  return a + static_cast<float>(b) * 2 + c * 4 + static_cast<float>(d) * 8 + e * 16 + static_cast<float>(f) * 32;
}
int six_ints(int a, int b, int c, int d, int e, int f) {  // "iiiiiii"
  return a ^ (b << 1) ^ (c << 2) ^ (d << 3) ^ (e << 4) ^ (f << 5);
}

int image_int = 77;
int* pick_data(int which) {  // "pi"
  if (which == 1) return qz_guest_ptr<int>(0x01800200);
  if (which == 2) return &image_int;
  return nullptr;
}
uint32_t ones_or_zero(int which) { return which ? 0xFFFFFFFFu : 0; }  // "ii"

// ---- tests ----

TEST_F(Adapters, DataPointerArgumentsInBothDirections) {
  constexpr GuestAddress data = 0x01800000;
  int* host = qz_guest_ptr<int>(data);
  host[0] = 10, host[1] = 20, host[2] = 30;

  // Guest address at the call site, host pointer in the body.
  qz_fn_register_sig(0x00C80000, fn(&sum_ints), "ipi");
  auto* guest_site = site_for<int(uint32_t, int)>(0x00C80000, "iii");
  ASSERT_NE(fn(guest_site), fn(&sum_ints));
  EXPECT_EQ(guest_site(data, 3), 60);
  EXPECT_EQ(guest_site(0, 3), -1) << "null stays null";
  EXPECT_EQ(qz_fn_g2h_sig(0x00C80000, sig("ipi")), fn(&sum_ints)) << "an agreeing call site gets the body";
  // A call site passing more arguments: only the common positions are converted.
  auto* longer_site = site_for<int(uint32_t, int, int)>(0x00C80000, "iiii");
  EXPECT_NE(fn(longer_site), fn(guest_site));
  EXPECT_EQ(longer_site(data, 2, 12345), 30);

  // Host pointer at the call site, guest address in the body.
  qz_fn_register_sig(0x00C80004, fn(&read_word), "iii");
  auto* host_site = site_for<int(const int*, int)>(0x00C80004, "ipi");
  EXPECT_EQ(host_site(host + 1, 5), 25);
  EXPECT_EQ(host_site(nullptr, 5), -1);
  EXPECT_EQ(host_site(&image_int, 1), 78) << "a host static travels by its image-window address";
}

TEST_F(Adapters, OneTrampolinePerPairAndNoAdapterOfAnAdapter) {
  // A pair keeps its slot for the process: its first adaptation is seen in a fresh one.
  if (!case_runs_fresh()) return;
  const GuestAddress g = 0x00C80100;
  qz_fn_register_sig(g, fn(&first_plus), "ipi");
  const unsigned before = qz_ad_slots_used();
  void* t = qz_fn_for_site(fn(&first_plus), sig("iii"));
  EXPECT_NE(t, fn(&first_plus));
  EXPECT_EQ(qz_ad_slots_used(), before + 1);
  EXPECT_EQ(qz_fn_for_site(fn(&first_plus), sig("iii")), t);
  EXPECT_EQ(qz_fn_adapt(fn(&first_plus), "ipi", "iii"), t);
  EXPECT_EQ(qz_fn_g2h_sig(g, sig("iii")), t);
  EXPECT_EQ(qz_ad_slots_used(), before + 1) << "the same pair shares its slot";
  EXPECT_EQ(qz_fn_h2g(t), g) << "a trampoline stands for its target";

  // Selecting for the trampoline itself.
  EXPECT_EQ(qz_fn_for_site(t, sig("iii")), t);
  EXPECT_EQ(qz_fn_for_site(t, sig("ipi")), fn(&first_plus));
  void* longer = qz_fn_for_site(t, sig("iiii"));
  EXPECT_NE(longer, t);
  EXPECT_EQ(longer, qz_fn_for_site(fn(&first_plus), sig("iiii")));
  EXPECT_EQ(qz_ad_target(longer), fn(&first_plus)) << "the new adapter wraps the body, not the trampoline";

  *qz_guest_ptr<int>(0x01800010) = 5;
  EXPECT_EQ(reinterpret_cast<int (*)(uint32_t, int)>(t)(0x01800010, 1), 6);
  EXPECT_EQ(reinterpret_cast<int (*)(uint32_t, int, int)>(longer)(0x01800010, 2, 0), 7);

  // A body whose word changes gets an adapter for its new word, not the old one.
  static uint8_t rebound;
  qz_fn_register_sig(0x00C80104, &rebound, "ipi");
  void* for_old_word = qz_fn_g2h_sig(0x00C80104, sig("iii"));
  qz_fn_register_sig(0x00C80104, &rebound, "iip");
  void* for_new_word = qz_fn_g2h_sig(0x00C80104, sig("iii"));
  EXPECT_NE(for_new_word, for_old_word);
  EXPECT_EQ(qz_fn_adapt(&rebound, "iip", "iii"), for_new_word);
  EXPECT_EQ(qz_fn_adapt(&rebound, "ipi", "iii"), for_old_word);

  // Nothing to adapt: no word, null and unbound code addresses come back unchanged.
  static uint8_t unregistered;
  EXPECT_EQ(qz_fn_for_site(&unregistered, sig("iii")), &unregistered);
  EXPECT_EQ(qz_fn_for_site(fn(&first_plus), 0), fn(&first_plus));
  EXPECT_EQ(qz_fn_for_site(nullptr, sig("iii")), nullptr);
  void* unbound = qz_fn_g2h(0x00C8FF00);
  EXPECT_EQ(qz_fn_for_site(unbound, sig("iii")), unbound);
}

TEST_F(Adapters, CodePointerArgumentsAndResults) {
  qz_fn_register_sig(0x00C80200, fn(&twice), "ii");
  qz_fn_register_sig(0x00C80204, fn(&apply_host), "ifi");
  qz_fn_register_sig(0x00C80208, fn(&apply_guest), "iii");
  qz_fn_register_sig(0x00C8020C, fn(&pick_host_fn), "fi");
  qz_fn_register_sig(0x00C80210, fn(&pick_guest_fn), "ii");

  // Guest function address at the call site, host function in the body.
  auto* by_guest = site_for<int(uint32_t, int)>(0x00C80204, "iii");
  EXPECT_EQ(by_guest(0x00C80200, 21), 42);
  EXPECT_EQ(by_guest(0, 1), -1);
  EXPECT_EQ(by_guest(0x00C8FF00, 1), -2);
  EXPECT_EQ(received_fn, 0xDEAD000000C8FF00ull) << "an unbound address arrives as the unbound code address";

  // Host function at the call site, guest function address in the body.
  auto* by_host = site_for<int(int (*)(int), int)>(0x00C80208, "ifi");
  EXPECT_EQ(by_host(&twice, 21), 42);
  EXPECT_EQ(by_host(&thrice, 5), 15) << "an unregistered image function travels by its image address";
  EXPECT_EQ(by_host(nullptr, 1), -1);

  // Results: a host function becomes its guest address, a guest function address its body.
  auto* guest_result = site_for<uint32_t(int)>(0x00C8020C, "ii");
  EXPECT_EQ(guest_result(1), 0x00C80200u);
  EXPECT_EQ(guest_result(0), 0u);
  auto* host_result = site_for<int (*(int))(int)>(0x00C80210, "fi");
  EXPECT_EQ(host_result(1), &twice);
  EXPECT_EQ(host_result(0), nullptr);
}

TEST_F(Adapters, FloatArgumentsAndResultsPassUnchanged) {
  constexpr GuestAddress data = 0x01800100;
  *qz_guest_ptr<float>(data) = 3.25f;
  qz_fn_register_sig(0x00C80300, fn(&scaled_sum), "xxpx");
  auto* site = site_for<float(float, uint32_t, float)>(0x00C80300, "xxix");
  ASSERT_NE(fn(site), fn(&scaled_sum));
  EXPECT_EQ(qzpc_ee_bits(site(1.5f, data, 2.0f)), qzpc_ee_bits(scaled_sum(1.5f, qz_guest_ptr<float>(data), 2.0f)));
  EXPECT_EQ(site(-0.5f, data, 0.25f), -0.5f + 3.25f * 0.25f);

  // A variadic call inside the body needs the stack aligned as at any call.
  qz_fn_register_sig(0x00C80304, fn(&format_at), "ipx");
  auto* format_site = site_for<int(uint32_t, float)>(0x00C80304, "iix");
  EXPECT_EQ(format_site(0x01800110, 2.5f), 4);
  EXPECT_STREQ(qz_guest_ptr<char>(0x01800110), "2.50");
}

TEST_F(Adapters, MixedIntegerAndFloatPositionsUpToSixArguments) {
  *qz_guest_ptr<int>(0x01800120) = 3;
  qz_fn_register_sig(0x00C80400, fn(&mix6), "xixpxix");
  auto* site = site_for<float(int, float, uint32_t, float, int, float)>(0x00C80400, "xixixix");
  EXPECT_EQ(site(1, 2.0f, 0x01800120, 4.0f, 5, 6.0f), 654321.0f);
  EXPECT_EQ(site(1, 2.0f, 0, 4.0f, 5, 6.0f), 654321.0f - 900.0f - 300.0f) << "null pointer in the middle";

  *qz_guest_ptr<int>(0x01800130) = 2;
  qz_guest_write32(0x01800134, 0);
  qz_fn_register_sig(0x00C80404, fn(&mix6b), "ixpxixp");
  auto* site_b = site_for<int(float, uint32_t, float, int, float, uint32_t)>(0x00C80404, "ixixixi");
  EXPECT_EQ(site_b(1.0f, 0x01800130, 3.0f, 4, 5.0f, 0x01800134), 54321);
  EXPECT_EQ(qz_guest_read32(0x01800134), 7u) << "the sixth position, a pointer, was written through";
}

TEST_F(Adapters, FloatAndIntegerDisagreementMovesTheBitsBetweenRegisterClasses) {
  // On this ABI a float and an integer travel in different registers, so even without pointer
  // differences a call site that passes a float's bits as an integer needs an adapter.
  qz_fn_register_sig(0x00C80500, fn(&float_plus_int), "ixi");
  auto* site = site_for<int(uint32_t, int)>(0x00C80500, "iii");
  ASSERT_NE(fn(site), fn(&float_plus_int));
  EXPECT_EQ(site(qzpc_ee_bits(2.5f), 10), 20);

  qz_fn_register_sig(0x00C80504, fn(&six_mixed), "xxixixi");
  auto* ints = site_for<uint32_t(uint32_t, int, uint32_t, int, uint32_t, int)>(0x00C80504, "iiiiiii");
  EXPECT_EQ(ints(qzpc_ee_bits(0.5f), 1, qzpc_ee_bits(1.5f), 2, qzpc_ee_bits(-3.0f), 3),
            qzpc_ee_bits(six_mixed(0.5f, 1, 1.5f, 2, -3.0f, 3)))
      << "a float result is read as an integer's bits";

  qz_fn_register_sig(0x00C80508, fn(&six_ints), "iiiiiii");
  auto* floats = site_for<float(float, float, float, float, float, float)>(0x00C80508, "xxxxxxx");
  const uint32_t w[6] = {0x40000001, 0x40000020, 0x40000300, 0x40004000, 0x40050000, 0x40600000};
  float r = floats(qzpc_ee_float(w[0]), qzpc_ee_float(w[1]), qzpc_ee_float(w[2]), qzpc_ee_float(w[3]), qzpc_ee_float(w[4]),
                   qzpc_ee_float(w[5]));
  EXPECT_EQ(qzpc_ee_bits(r), static_cast<uint32_t>(six_ints(w[0], w[1], w[2], w[3], w[4], w[5])));
}

// Bodies that leave out an argument of the call site: a callback without the site's distance.
void* pick_fourth(void* a, void* b, void* c, void* d) { return a && b && c ? d : nullptr; }  // "ppppp"
int int_only(int a) { return a + 1; }                                                          // "ii"
float half_of(float a) { return a * 0.5f; }                                                     // "xx"

TEST_F(Adapters, ABodyWithFewerArgumentsTakesEachRegisterClassInOrder) {
  // As on the console, integers and floats travel in registers of their own: the body's fourth
  // integer argument is the site's fourth integer, the data word after the float.
  qz_fn_register_sig(0x00C80580, fn(&pick_fourth), "ppppp");
  auto* site = site_for<uint32_t(uint32_t, uint32_t, uint32_t, float, uint32_t)>(0x00C80580, "ipppxi");
  EXPECT_EQ(site(0x01800100, 0x01800104, 0x01800108, 2.5f, 0x0180010C), 0x0180010Cu);
  EXPECT_EQ(site(0x01800100, 0x01800104, 0x01800108, 2.5f, 0), 0u);

  qz_fn_register_sig(0x00C80584, fn(&int_only), "ii");
  auto* f_then_i = site_for<int(float, int)>(0x00C80584, "iixi");
  EXPECT_EQ(f_then_i(0.75f, 41), 42) << "the float skipped, not its bits taken";

  qz_fn_register_sig(0x00C80588, fn(&half_of), "xx");
  auto* i_then_f = site_for<float(int, float)>(0x00C80588, "xiix");
  EXPECT_EQ(i_then_f(9, 3.0f), 1.5f);
}

TEST_F(Adapters, PointerResults) {
  qz_fn_register_sig(0x00C80600, fn(&pick_data), "pi");
  auto* as_guest = site_for<uint32_t(int)>(0x00C80600, "ii");
  EXPECT_EQ(as_guest(1), 0x01800200u);
  EXPECT_EQ(as_guest(0), 0u) << "a null result stays 0";
  EXPECT_EQ(as_guest(2), kGuestImageWindow + static_cast<GuestAddress>(reinterpret_cast<uint8_t*>(&image_int) - qz_guest_image));

  qz_fn_register_sig(0x00C80604, fn(&ones_or_zero), "ii");
  auto* as_host = site_for<void*(int)>(0x00C80604, "pi");
  void* top = as_host(1);
  EXPECT_EQ(top, qz_guest_base + 0xFFFFFFFFull);
  EXPECT_EQ(qz_h2g(top), 0xFFFFFFFFu) << "and converts back";
  EXPECT_EQ(as_host(0), nullptr);
}

TEST_F(Adapters, SignaturesWithoutFloatsAnswerTheSameOnTheDirectAndTheGenericPath) {
  constexpr GuestAddress data = 0x01800700;
  int* host = qz_guest_ptr<int>(data);
  host[0] = 4, host[1] = 5;
  qz_fn_register_sig(0x00C80700, fn(&sum_ints), "ipi");
  qz_fn_register_sig(0x00C80704, fn(&pick_data), "pi");
  qz_fn_register_sig(0x00C80708, fn(&apply_host), "ifi");
  qz_fn_register_sig(0x00C8070C, fn(&twice), "ii");
  auto* sum = site_for<int(uint32_t, int)>(0x00C80700, "iii");
  auto* pick = site_for<uint32_t(int)>(0x00C80704, "ii");
  auto* apply = site_for<int(uint32_t, int)>(0x00C80708, "iii");
  struct Answers {
    int sum, sum_null, apply, apply_null;
    uint32_t pick, pick_null;
  };
  auto answers = [&] {
    return Answers{sum(data, 2), sum(0, 2), apply(0x00C8070C, 8), apply(0, 8), pick(1), pick(0)};
  };
  const Answers direct = answers();
  qz_ad_direct_path_enable(0);
  const Answers generic = answers();
  qz_ad_direct_path_enable(1);
  EXPECT_EQ(direct.sum, 9);
  EXPECT_EQ(direct.apply, 16);
  EXPECT_EQ(direct.pick, 0x01800200u);
  EXPECT_EQ(std::memcmp(&direct, &generic, sizeof direct), 0);
}

// A body of six words that keeps what it was handed and returns word `picked`, so that a pointer
// result comes back through the adapter too.
uint64_t seen[6];
int picked;
uint64_t keep_six(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e, uint64_t f) {
  const uint64_t w[6] = {a, b, c, d, e, f};
  std::memcpy(seen, w, sizeof w);
  return w[picked];
}

TEST_F(Adapters, SpecialisedEntriesConvertAsThePerArgumentLoopAndTheGenericPath) {
  constexpr GuestAddress data = 0x01800800;
  const GuestAddress image = kGuestImageWindow + static_cast<GuestAddress>(reinterpret_cast<uint8_t*>(&image_int) - qz_guest_image);
  // Callee words: data pointers in various positions, results a word or a data pointer.
  const char* callees[] = {"ipiiiii", "iipipip", "ipppppp", "piiiiii", "ppiiiip", "vpiiiii"};
  // Guest words for the pointer positions: inside guest RAM (its last byte too, with garbage in the
  // upper half of the register), 0, and the image window outside it (the slow conversion).
  const uint64_t words[] = {data, 0xABCD000000000000ull | data, 0x03FFFFFFull, 0, image};
  using Site = uint64_t (*)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
  GuestAddress guest = 0x00C80800;
  for (const char* callee : callees) {
    qz_fn_register_sig(guest, fn(&keep_six), callee);
    auto site = reinterpret_cast<Site>(qz_fn_call_target<uint64_t(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t)>(
        guest, sig("iiiiiii")));
    ASSERT_NE(fn(site), fn(&keep_six)) << callee;
    const int slot = int(std::find(adapter_fns, adapter_fns + kQzAdapterCount, fn(site)) - adapter_fns);
    ASSERT_LT(slot, int(kQzAdapterCount)) << callee;
    EXPECT_NE(qz_ad_entry[slot], fn(&qz_ad_common)) << callee << ": the slot takes a specialised entry";
    for (const uint64_t w : words) {
      for (picked = 0; picked < 6; ++picked) {
        // A pointer result is only ever one of the pointers (a word would not convert).
        if (callee[0] == 'p' && callee[picked + 1] != 'p') continue;
        const uint64_t args[6] = {w, w ^ 0x100, w + 4, 0x1234567890ull, w, w + 8};
        struct Seen {
          uint64_t result, words[6];
        } by[3];
        for (int path = 0; path < 3; ++path) {
          qz_ad_direct_path_enable(path != 2);
          qz_ad_specialised_enable(path == 0);
          by[path].result = site(args[0], args[1], args[2], args[3], args[4], args[5]);
          std::memcpy(by[path].words, seen, sizeof seen);
        }
        qz_ad_direct_path_enable(1);
        qz_ad_specialised_enable(1);
        EXPECT_EQ(std::memcmp(&by[0], &by[1], sizeof by[0]), 0) << callee << " " << std::hex << w << " " << picked;
        EXPECT_EQ(std::memcmp(&by[0], &by[2], sizeof by[0]), 0) << callee << " " << std::hex << w << " " << picked;
        // And the values themselves: a pointer position holds the host pointer of the low word.
        for (int i = 0; i < 6; ++i) {
          const bool pointer = callee[i + 1] == 'p';
          const uint64_t want = pointer ? reinterpret_cast<uint64_t>(qz_g2h(static_cast<GuestAddress>(args[i]))) : args[i];
          EXPECT_EQ(by[0].words[i], want) << callee << " word " << i;
        }
      }
    }
    guest += 4;
  }
}

TEST(AdapterTrace, NamesEachNewAdapterOnce) {
  EXPECT_EXIT(
      {
        setenv("QZ_FN_TRACE", "", 1);
        static uint8_t target;
        void* a = qz_fn_adapt(&target, "pi", "ii");
        void* b = qz_fn_adapt(&target, "pi", "ii");
        exit(a == b ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "^qz: indirect-call adapter #[0-9]+ for 0x[0-9a-f]+: call site 0x80000100, function 0x80000101\n$");
}

TEST(AdapterPool, The1025thDistinctPairAborts) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        static uint8_t targets[kQzAdapterCount + 1];
        for (unsigned i = 0; i < kQzAdapterCount; ++i)
          if (qz_fn_adapt(&targets[i], "pi", "ii") != adapter_fns[i]) exit(1);
        fprintf(stderr, "1024 made\n");
        qz_fn_adapt(&targets[kQzAdapterCount], "pi", "ii");
        exit(0);
      },
      ::testing::ExitedWithCode(3), "^1024 made\nqz: more than 1024 distinct indirect call adaptations\n");
}

TEST(AdapterPool, AnUnassignedTrampolineStopsClearly) {
  FreshProcess fresh;
  EXPECT_EXIT(reinterpret_cast<int (*)()>(const_cast<void*>(adapter_fns[kQzAdapterCount - 1]))(),
              ::testing::ExitedWithCode(3), "qz: indirect-call adapter #1023 called before it was assigned\n");
}

}  // namespace
