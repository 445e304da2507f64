#include "platform/runtime/registry.h"

#include <gtest/gtest.h>

#include "case_in_child.h"
#include "fresh_process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime/adapters.h"
#include "platform/runtime/trap.h"
#include "sanitizer_skip.h"

// The registry is process-wide: every test binds guest addresses of its own (0x00C1xxxx here).
// Tests that need the registry as it is at start-up run in a freshly started copy of this binary.
namespace {

constexpr FnSignature kIII = qz_fn_sig_parse("iii");
constexpr FnSignature kIPI = qz_fn_sig_parse("ipi");
constexpr FnSignature kII = qz_fn_sig_parse("ii");

static_assert(qz_fn_sig_parse("ipi") == 0x80000202u, "the parser is usable at compile time");


const void* at(const uint8_t* pool, size_t i) { return pool + i; }

uintptr_t bits(const void* p) { return reinterpret_cast<uintptr_t>(p); }

bool in_image(const void* p) {
  return qz_guest_image && bits(p) - bits(qz_guest_image) < qz_guest_image_size;
}

// Image-resident functions with distinct addresses (never registered unless a test says so).
[[gnu::noinline]] int image_probe_a(int v) { return v + 1; }
[[gnu::noinline]] int image_probe_b(int v) { return v + 2; }

GuestAddress image_address(const void* p) {
  return kGuestImageWindow + static_cast<GuestAddress>(bits(p) - bits(qz_guest_image));
}

TEST(FnSignature, WordsOfSignatureStrings) {
  struct Case {
    const char* text;
    FnSignature word;
  };
  const Case cases[] = {
      {"i", 0x80000000u},         {"v", 0x80000000u},        {"ipi", 0x80000202u},
      {"pf", 0x80001103u},        {"xx", 0x81040100u},       {"xi", 0x81000100u},
      {"iiiiiii", 0x80000600u},   {"vixxxxx", 0x80F80600u},  {"fiiiiif", 0x80020E41u},
      {"iiiiiiii", 0},            {"", 0},                   {"q", 0},
      {"ipq", 0},                 {"I", 0},                  {nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(qz_fn_sig_parse(c.text), c.word);
  }
}

TEST(FnRegistry, AnInvalidOrMissingSignatureKeepsTheEarlierWord) {
  static uint8_t hosts[4];
  const GuestAddress g = 0x00C10000;
  qz_fn_register_sig(g, at(hosts, 0), "ipi");
  for (const char* invalid : {"iiiiiiii", "", "q", static_cast<const char*>(nullptr)}) {
    qz_fn_register_sig(g, at(hosts, 0), invalid);
    EXPECT_EQ(qz_fn_callee_word(at(hosts, 0)), kIPI) << (invalid ? invalid : "(null)");
  }
  qz_fn_register(g, at(hosts, 0));
  EXPECT_EQ(qz_fn_callee_word(at(hosts, 0)), kIPI);
  // Observed by a call site: the pointer flag still asks for an adapter.
  EXPECT_NE(qz_fn_g2h_sig(g, kIII), at(hosts, 0));

  qz_fn_register_sig(g, at(hosts, 0), "iii");
  EXPECT_EQ(qz_fn_g2h_sig(g, kIII), at(hosts, 0)) << "a valid string replaces the word";
}

TEST(FnRegistry, CacheSurvivesIdenticalRegistrationOnly) {
  if (!case_runs_fresh()) return;  // "other" is bound for the first time
  static uint8_t hosts[8];
  const GuestAddress g = 0x00C10100, other = 0x00C10104;
  qz_fn_cache_enable(1);
  qz_fn_register_sig(g, at(hosts, 0), "ii");
  EXPECT_EQ(qz_fn_g2h_sig(g, kII), at(hosts, 0));
  ASSERT_TRUE(qz_fn_cache_holds(g, kII));

  qz_fn_register_sig(g, at(hosts, 0), "ii");
  qz_fn_register(g, at(hosts, 0));
  EXPECT_TRUE(qz_fn_cache_holds(g, kII)) << "identical re-registration keeps the cache";

  // Re-binding g: the cached answer is gone and the new body comes back.
  qz_fn_register(g, at(hosts, 1));
  EXPECT_FALSE(qz_fn_cache_holds(g, kII));
  EXPECT_EQ(qz_fn_g2h_sig(g, kII), at(hosts, 1));
  EXPECT_EQ(qz_fn_g2h(g), at(hosts, 1));
  EXPECT_EQ(qz_fn_h2g(at(hosts, 0)), g) << "the old body still maps back to g";
  EXPECT_EQ(qz_fn_h2g(at(hosts, 1)), g);

  // Any other binding, a changed word and an alias clear the whole cache.
  ASSERT_EQ(qz_fn_g2h_sig(g, kII), at(hosts, 1));
  qz_fn_register(other, at(hosts, 2));
  EXPECT_FALSE(qz_fn_cache_holds(g, kII));
  qz_fn_g2h_sig(g, kII);
  qz_fn_register_sig(g, at(hosts, 1), "ip");
  EXPECT_FALSE(qz_fn_cache_holds(g, kII));
  qz_fn_g2h_sig(g, kII);
  qz_fn_alias(g, at(hosts, 3));
  EXPECT_FALSE(qz_fn_cache_holds(g, kII));

  // Switched off, answers are the same but nothing is kept.
  qz_fn_register_sig(g, at(hosts, 1), "ii");
  qz_fn_cache_enable(0);
  EXPECT_EQ(qz_fn_g2h_sig(g, kII), at(hosts, 1));
  EXPECT_FALSE(qz_fn_cache_holds(g, kII));
  qz_fn_cache_enable(1);
  EXPECT_EQ(qz_fn_g2h_sig(g, kII), at(hosts, 1));
  EXPECT_TRUE(qz_fn_cache_holds(g, kII));
}

// The epoch that tables resolved through the call cache check: it rises with every change that
// may alter an answer (a rebinding, a new binding, a changed word, an alias, the cache switched),
// is never 0, and stays through identical registrations and cache fills.
TEST(FnRegistry, TheCacheEpochRisesWheneverAnAnswerMayChange) {
  if (!case_runs_fresh()) return;  // "other" is bound for the first time
  static uint8_t hosts[8];
  const GuestAddress g = 0x00C10180, other = 0x00C10184;
  qz_fn_register_sig(g, at(hosts, 0), "ii");
  uint32_t epoch = qz_fn_cache_epoch;
  EXPECT_NE(epoch, 0u);
  const auto rose = [&epoch] {
    const bool r = qz_fn_cache_epoch != epoch && qz_fn_cache_epoch != 0;
    epoch = qz_fn_cache_epoch;
    return r;
  };
  qz_fn_g2h_sig(g, kII);
  qz_fn_g2h_sig(g, kIPI);
  qz_fn_register_sig(g, at(hosts, 0), "ii");
  qz_fn_register(g, at(hosts, 0));
  EXPECT_FALSE(rose()) << "fills and identical registrations";
  qz_fn_register(g, at(hosts, 1));
  EXPECT_TRUE(rose()) << "rebinding";
  qz_fn_register(other, at(hosts, 2));
  EXPECT_TRUE(rose()) << "a new binding";
  qz_fn_register_sig(g, at(hosts, 1), "ip");
  EXPECT_TRUE(rose()) << "a changed word";
  qz_fn_alias(g, at(hosts, 3));
  EXPECT_TRUE(rose()) << "an alias";
  qz_fn_cache_enable(0);
  EXPECT_TRUE(rose()) << "the cache switched off";
  qz_fn_cache_enable(1);
  EXPECT_TRUE(rose()) << "the cache switched on";
}

size_t forward_slot(GuestAddress g, size_t cap) { return ((g * 0x9E3779B1u) >> 7) & (cap - 1); }

TEST(FnRegistry, GrowthKeepsEveryMappingInBothDirections) {
  static uint8_t hosts[4];
  const void* h = at(hosts, 0);
  const void* h2 = at(hosts, 1);
  const void* h3 = at(hosts, 2);
  const GuestAddress g1 = 0x00C20000;
  qz_fn_register(g1, h);
  qz_fn_register(g1, h2);  // g1 now gives h2; h still maps back to g1
  // g3 is bound to h3 after g2, so h3 maps back to g3. Pick g2 with the later forward slot: a
  // reverse table rebuilt from the forward slots in slot order would then hand h3 to g2.
  const GuestAddress g3 = 0x00C20010;
  const size_t cap_now = qz_fn_table_capacity();
  GuestAddress g2 = 0x00C20020;
  while (forward_slot(g2, cap_now) <= forward_slot(g3, cap_now)) g2 += 4;
  qz_fn_register(g2, h3);
  qz_fn_register(g3, h3);

  auto check_specials = [&] {
    EXPECT_EQ(qz_fn_g2h(g1), h2);
    EXPECT_EQ(qz_fn_h2g(h), g1);
    EXPECT_EQ(qz_fn_h2g(h2), g1);
    EXPECT_EQ(qz_fn_g2h(g2), h3);
    EXPECT_EQ(qz_fn_g2h(g3), h3);
    EXPECT_EQ(qz_fn_h2g(h3), g3);
  };
  check_specials();

  // Register distinct pairs until the tables grow; at half load they must have.
  const size_t cap = qz_fn_table_capacity();
  std::vector<uint8_t> filler_hosts(cap / 2 + 2);
  const GuestAddress filler = 0x00C30000;
  size_t n = 0;
  while (qz_fn_table_capacity() == cap) {
    ASSERT_LT(n, filler_hosts.size()) << "the tables did not grow at half load";
    qz_fn_register(filler + 4 * static_cast<GuestAddress>(n), &filler_hosts[n]);
    ++n;
  }
  EXPECT_EQ(qz_fn_table_capacity(), 2 * cap);

  check_specials();
  for (size_t i = 0; i < n; ++i) {
    GuestAddress g = filler + 4 * static_cast<GuestAddress>(i);
    ASSERT_EQ(qz_fn_g2h(g), &filler_hosts[i]) << i;
    ASSERT_EQ(qz_fn_h2g(&filler_hosts[i]), g) << i;
  }
}

TEST(FnRegistry, FreshTablesGrowAtThe513thRegistration) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        static uint8_t hosts[520];
        size_t before = qz_fn_table_capacity();
        for (GuestAddress i = 0; i < 512; ++i) qz_fn_register(0x00C40000 + 4 * i, &hosts[i]);
        size_t at_512 = qz_fn_table_capacity();
        qz_fn_register(0x00C40000 + 4 * 512, &hosts[512]);
        fprintf(stderr, "%zu %zu %zu\n", before, at_512, qz_fn_table_capacity());
        exit(0);
      },
      ::testing::ExitedWithCode(0), "^0 1024 2048\n$");
}

TEST(FnRegistry, ImageFunctionsMapThroughTheImageWindow) {
  ASSERT_EQ(qz_guest_init(), 0);
  ASSERT_TRUE(in_image(reinterpret_cast<const void*>(&image_probe_a)));
  const void* a = reinterpret_cast<const void*>(&image_probe_a);
  const GuestAddress ga = image_address(a);
  EXPECT_EQ(qz_fn_h2g(a), ga);
  EXPECT_EQ(qz_fn_h2g(a), ga) << "no handle is taken for it";
  EXPECT_FALSE(qz_fn_known(ga));
  EXPECT_EQ(qz_fn_g2h(ga), a);
  EXPECT_EQ(qz_fn_g2h_sig(ga, kIII), a) << "without a word it is called as it is";

  // Once the function is registered elsewhere, its image address finds that binding and word.
  const void* b = reinterpret_cast<const void*>(&image_probe_b);
  const GuestAddress gb = 0x00C10200;
  qz_fn_register_sig(gb, b, "ipi");
  EXPECT_EQ(qz_fn_h2g(b), gb);
  EXPECT_EQ(qz_fn_g2h(image_address(b)), b);
  EXPECT_NE(qz_fn_g2h_sig(image_address(b), kIII), b) << "the registered word asks for an adapter";
  EXPECT_EQ(qz_fn_g2h_sig(image_address(b), kIPI), b);
}

TEST(FnRegistry, HostFunctionsOutsideTheImageGetHandles) {
  SKIP_IF_IMAGE_PAST_64_MIB();
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        if (qz_guest_init() != 0) exit(2);
        const void* first = reinterpret_cast<const void*>(&::puts);
        const void* second = reinterpret_cast<const void*>(&::fputs);
        if (in_image(first) || in_image(second)) exit(3);
        GuestAddress a = qz_fn_h2g(first);
        GuestAddress b = qz_fn_h2g(second);
        GuestAddress again = qz_fn_h2g(first);
        fprintf(stderr, "0x%08x 0x%08x 0x%08x %d %d\n", a, b, again, qz_fn_g2h(a) == first,
                qz_fn_g2h(b) == second);
        exit(0);
      },
      ::testing::ExitedWithCode(0), "^0x08000000 0x08000004 0x08000000 1 1\n$");
}

TEST(FnRegistry, HandleRefusedWhenAWindowStartsTooClose) {
  SKIP_IF_IMAGE_PAST_64_MIB();
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        if (qz_guest_init() != 0) exit(2);
        static uint8_t window[16];
        GuestAddress a = qz_fn_h2g(reinterpret_cast<const void*>(&::puts));
        // The next handle would lie 2 bytes below a window: refused, and the counter stays.
        qz_guest_window(a + 6, window, sizeof window);
        GuestAddress b = qz_fn_h2g(reinterpret_cast<const void*>(&::fputs));
        GuestAddress c = qz_fn_h2g(reinterpret_cast<const void*>(&::fputs));
        fprintf(stderr, "0x%08x %u %u\n", a, b, c);
        exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^qz: function handle allocation refused at 0x08000004\n"
      "qz: function handle allocation refused at 0x08000004\n"
      "0x08000000 0 0\n$");
}

TEST(FnRegistry, NullAndUnboundAddresses) {
  const GuestAddress g = 0x00501234;
  ASSERT_FALSE(qz_fn_known(g));
  void* unbound = qz_fn_g2h(g);
  EXPECT_EQ(bits(unbound), 0xDEAD000000501234ull);
  EXPECT_EQ(qz_fn_g2h_sig(g, kIII), unbound);
  EXPECT_FALSE(qz_fn_cache_holds(g, kIII)) << "unbound answers are not cached";
  EXPECT_EQ(qz_fn_h2g(unbound), g);

  EXPECT_EQ(qz_fn_g2h(0), nullptr);
  // A call site gets the null-word entry for word 0 (a call of it stops in order); it stands for
  // 0 again on the way back, and no adapter wraps it.
  EXPECT_EQ(qz_fn_g2h_sig(0, kIII), reinterpret_cast<QzHostFn>(&qzpc_null_word_call_entry));
  EXPECT_EQ(qz_fn_h2g(qz_fn_g2h_sig(0, kIII)), 0u);
  EXPECT_EQ(qz_fn_h2g_sig(qz_fn_g2h_sig(0, kIII), "ii"), 0u);
  EXPECT_EQ(qz_fn_for_site(qz_fn_g2h_sig(0, kIII), qz_fn_sig_parse("ipp")), qz_fn_g2h_sig(0, kIII));
  EXPECT_EQ(qz_fn_h2g(nullptr), 0u);
  EXPECT_EQ(qz_fn_h2g_sig(nullptr, "ii"), 0u);
  EXPECT_FALSE(qz_fn_known(0));
  static uint8_t host;
  qz_fn_register(0, &host);
  qz_fn_register(0x00C10300, nullptr);
  EXPECT_FALSE(qz_fn_known(0));
  EXPECT_FALSE(qz_fn_known(0x00C10300));
}

TEST(FnRegistry, HostFunctionsGetTheirGuestAddressAndWord) {
  ASSERT_EQ(qz_guest_init(), 0);
  static uint8_t hosts[2];
  // In the image: the image-window address, now registered with the word.
  GuestAddress g = qz_fn_h2g_sig(at(hosts, 0), "ipi");
  EXPECT_EQ(g, image_address(at(hosts, 0)));
  EXPECT_TRUE(qz_fn_known(g));
  EXPECT_EQ(qz_fn_callee_word(at(hosts, 0)), kIPI);
  // Already registered: keeps its guest address, takes the new word.
  const GuestAddress bound = 0x00C10400;
  qz_fn_register_sig(bound, at(hosts, 1), "ii");
  EXPECT_EQ(qz_fn_h2g_sig(at(hosts, 1), "ipi"), bound);
  EXPECT_EQ(qz_fn_callee_word(at(hosts, 1)), kIPI);
}

TEST(FnRegistry, AStandingRegistrationIsKeptAndARebindingIsUndoneByTheNextOne) {
  ASSERT_EQ(qz_guest_init(), 0);
  static uint8_t hosts[2];
  const void* callback = at(hosts, 0);
  const GuestAddress g = qz_fn_h2g_sig(callback, "pp");
  ASSERT_NE(g, 0u);
  EXPECT_EQ(qz_fn_h2g_sig(callback, "pp"), g);
  EXPECT_EQ(qz_fn_callee_word(callback), qz_fn_sig_parse("pp"));
  // Another word on the same address, then the callback's own again: its word comes back.
  qz_fn_register_sig(g, callback, "ii");
  EXPECT_EQ(qz_fn_h2g_sig(callback, "pp"), g);
  EXPECT_EQ(qz_fn_callee_word(callback), qz_fn_sig_parse("pp"));
  // The address bound to another host: the next registration binds it to the callback again.
  qz_fn_register_sig(g, at(hosts, 1), "pp");
  ASSERT_EQ(reinterpret_cast<const void*>(qz_fn_g2h(g)), at(hosts, 1));
  EXPECT_EQ(qz_fn_h2g_sig(callback, "pp"), g);
  EXPECT_EQ(reinterpret_cast<const void*>(qz_fn_g2h(g)), callback);
}

TEST(FnRegistry, AliasesAreFurtherEntryPointsOfRegisteredAddresses) {
  ASSERT_EQ(qz_guest_init(), 0);
  static uint8_t hosts[8];
  const void* body = at(hosts, 0);
  const void* stub = at(hosts, 1);
  const void* orphan_stub = at(hosts, 2);
  const void* shared_stub = at(hosts, 3);
  const GuestAddress g = 0x00C10500, g_other = 0x00C10504, unregistered = 0x00C10508;
  qz_fn_register_sig(g, body, "ipi");
  qz_fn_register(g_other, at(hosts, 4));

  qz_fn_alias(unregistered, orphan_stub);
  EXPECT_FALSE(qz_fn_known(unregistered));
  EXPECT_EQ(qz_fn_h2g(orphan_stub), image_address(orphan_stub)) << "an alias row for an unregistered address is ignored";

  qz_fn_alias(g, stub);
  EXPECT_EQ(qz_fn_h2g(stub), g);
  EXPECT_EQ(qz_fn_g2h(image_address(stub)), body) << "the stub's image address finds the body";
  EXPECT_EQ(qz_fn_callee_word(stub), kIPI);

  qz_fn_alias(g, shared_stub);
  qz_fn_alias(g_other, shared_stub);
  EXPECT_EQ(qz_fn_h2g(shared_stub), g) << "the first alias entry of a host decides";

  qz_fn_alias(0, stub);
  qz_fn_alias(g, nullptr);
  EXPECT_EQ(qz_fn_h2g(stub), g);
}

TEST(SiblingAddresses, SoftDiagnosticPrintsOncePerPair) {
  if (!case_runs_fresh()) return;  // each pair is said once a process
  ASSERT_EQ(qz_guest_init(), 0);
  const std::string site_a = "soft site A";
  const std::string site_a_copy = site_a;  // equal text at another address is the same site
  ::testing::internal::CaptureStderr();
  GuestAddress r1 = jq_no_counterpart_soft(0x00A01000, site_a.c_str());
  GuestAddress r2 = jq_no_counterpart_soft(0x00A01000, site_a_copy.c_str());
  jq_no_counterpart_soft(0x00A01000, "soft site B");
  jq_no_counterpart_soft(0x00A01004, site_a.c_str());
  jq_note_no_counterpart("soft note");
  jq_note_no_counterpart(std::string("soft note").c_str());
  jq_note_no_counterpart("other soft note");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "jq: Brightfold address 0x00a01000 at soft site A has no Duskmere counterpart (diagnostic reads zeros)\n"
            "jq: Brightfold address 0x00a01000 at soft site B has no Duskmere counterpart (diagnostic reads zeros)\n"
            "jq: Brightfold address 0x00a01004 at soft site A has no Duskmere counterpart (diagnostic reads zeros)\n"
            "jq: soft note: Brightfold addresses with no Duskmere counterpart are inert\n"
            "jq: other soft note: Brightfold addresses with no Duskmere counterpart are inert\n");

  // The diagnostic reads a zeroed block in the program image.
  EXPECT_EQ(r1, r2);
  EXPECT_GE(r1, kGuestImageWindow);
  EXPECT_LT(r1 - kGuestImageWindow, qz_guest_image_size);
  EXPECT_EQ(qz_guest_read32(r1), 0u);
  EXPECT_EQ(qz_guest_read32(r1 + 0xFFFFC), 0u);
}

TEST(SiblingAddresses, PastTheRecordLimitsEveryCallPrints) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        if (qz_guest_init() != 0) exit(2);
        static char notes[64][16];
        for (GuestAddress i = 0; i < 512; ++i) jq_no_counterpart_soft(0x00A10000 + i, "fill");
        for (int i = 0; i < 64; ++i) {
          snprintf(notes[i], sizeof notes[i], "note %d", i);
          jq_note_no_counterpart(notes[i]);
        }
        fprintf(stderr, "--\n");
        jq_no_counterpart_soft(0x00A20000, "late");
        jq_no_counterpart_soft(0x00A20000, "late");
        jq_note_no_counterpart("late note");
        jq_note_no_counterpart("late note");
        exit(0);
      },
      ::testing::ExitedWithCode(0),
      "--\n"
      "jq: Brightfold address 0x00a20000 at late has no Duskmere counterpart \\(diagnostic reads zeros\\)\n"
      "jq: Brightfold address 0x00a20000 at late has no Duskmere counterpart \\(diagnostic reads zeros\\)\n"
      "jq: late note: Brightfold addresses with no Duskmere counterpart are inert\n"
      "jq: late note: Brightfold addresses with no Duskmere counterpart are inert\n$");
}

TEST(SiblingAddresses, HardDiagnosticTrapsOncePerPair) {
  EXPECT_EXIT(
      {
        unsetenv("QZPC_TRAP_CONTINUE");
        qzpc_trap_configure();
        jq_no_counterpart(0x00A30000, "hard site");
      },
      ::testing::ExitedWithCode(3), "qzpc: TRAP hard site \\(PS2 0x00a30000\\) called from [^\n]*\nqzpc: stopping at trap");
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        setenv("QZPC_TRAP_CONTINUE", "1", 1);
        qzpc_trap_configure();
        GuestAddress a = jq_no_counterpart(0x00A30000, "hard site");
        GuestAddress b = jq_no_counterpart(0x00A30000, "hard site");
        exit(a != 0 && a == b && qz_guest_read32(a) == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^qzpc: TRAP hard site \\(PS2 0x00a30000\\) called from [^\n]*\nqzpc: 1 distinct traps, 1 calls\n$");
}

}  // namespace
