// Interrupt controller, DMA controller table, interrupt mask and the GS CSR field bit.
#include <gtest/gtest.h>

#include <string>

#include "kernel_test_helpers.h"

namespace {

std::string g_ran;
template <char Name, int Result>
int32_t handler(int32_t cause) {
  g_ran += Name;
  g_ran += std::to_string(cause);
  g_ran += ' ';
  return Result;
}

constexpr int kCause = 5;

void slot_order_scenario() {
  KT_CHECK_EQ(func_00502e40(kCause, handler<'a', 0>, -1), kCause);
  KT_CHECK_EQ(func_00502e40(kCause, handler<'b', 0>, -1), kCause | 32);
  KT_CHECK_EQ(func_00502e40(kCause, handler<'c', 0>, -1), kCause | 64);
  KT_CHECK_EQ(func_00502e40(kCause, handler<'d', 0>, 0), kCause);  // prepended into slot 0
  KT_CHECK_EQ(qzpc_intc_is_enabled(kCause), 0);                    // adding does not enable
  qzpc_intc_raise(kCause);
  KT_CHECK_STR(g_ran, "");
  KT_CHECK_EQ(func_00502ea0(kCause), 0);
  qzpc_intc_raise(kCause);
  KT_CHECK_STR(g_ran, "d5 a5 b5 c5 ");

  for (int i = 0; i < 4; ++i) CHILD_CHECK(func_00502e40(kCause, handler<'e', 0>, -1) > 0);
  KT_CHECK_EQ(func_00502e40(kCause, handler<'f', 0>, -1), -1);  // a ninth handler
  KT_CHECK_EQ(func_00502e40(kCause, handler<'f', 0>, 0), -1);
  KT_CHECK_EQ(func_00502e40(kCause + 1, nullptr, 0), -1);
  KT_CHECK_EQ(func_00502e40(32, handler<'f', 0>, 0), -1);
  KT_CHECK_EQ(func_00502e40(kCause + 1, handler<'f', 0>, 1), -1);
  KT_CHECK_EQ(func_00502e40(-1, handler<'f', 0>, 0), -1);
}

TEST(KernelIntc, HandlersRunInSlotOrderAndAPrependedOneRunsFirst) { KT_IN_FRESH_PROCESS(slot_order_scenario()); }

void remove_scenario() {
  KT_CHECK_EQ(func_00502ea0(kCause), -1);  // no handler yet
  const int a = func_00502e40(kCause, handler<'a', 0>, -1);
  const int b = func_00502e40(kCause, handler<'b', 0>, -1);
  const int c = func_00502e40(kCause, handler<'c', 0>, -1);
  KT_CHECK_EQ(func_00502f00(kCause), 0);
  KT_CHECK_EQ(RemoveIntcHandler(kCause + 1, b), -1);  // id of another cause
  KT_CHECK_EQ(RemoveIntcHandler(kCause, kCause | (5 << 5)), -1);  // an empty slot
  KT_CHECK_EQ(RemoveIntcHandler(kCause, kCause | 256), -1);
  KT_CHECK_EQ(RemoveIntcHandler(kCause, b), 0);
  qzpc_intc_raise(kCause);
  KT_CHECK_STR(g_ran, "a5 c5 ");
  KT_CHECK_EQ(RemoveIntcHandler(kCause, c), -1);  // c moved down into b's slot
  KT_CHECK_EQ(RemoveIntcHandler(kCause, b), 0);   // which removes c
  KT_CHECK_EQ(qzpc_intc_is_enabled(kCause), 1);
  KT_CHECK_EQ(RemoveIntcHandler(kCause, a), 0);
  KT_CHECK_EQ(qzpc_intc_is_enabled(kCause), 0);  // the last one gone disables the cause

  func_00502e40(kCause, handler<'a', 0>, -1);
  KT_CHECK_EQ(func_00503ca8(kCause), 0);
  KT_CHECK_EQ(func_00502eb0(kCause), 0);
  KT_CHECK_EQ(qzpc_intc_is_enabled(kCause), 0);
  KT_CHECK_EQ(func_00502f10(32), -1);
  KT_CHECK_EQ(func_00503c40(32), -1);
  KT_CHECK_EQ(qzpc_intc_is_enabled(32), 0);
}

TEST(KernelIntc, RemovingMovesLaterHandlersDownAndTheLastRemovalDisables) {
  KT_IN_FRESH_PROCESS(remove_scenario());
}

void result_scenario() {
  struct Case {
    QzIntcHandler head;
    const char* ran;
  };
  const Case cases[] = {{handler<'x', -1>, "x5 "}, {handler<'x', 0>, "x5 y5 "}, {handler<'x', 5>, "x5 y5 "}};
  for (const Case& c : cases) {
    g_ran.clear();
    const int head = func_00502e40(kCause, c.head, -1);
    const int tail = func_00502e40(kCause, handler<'y', 0>, -1);
    func_00502ea0(kCause);
    qzpc_intc_raise(kCause);
    KT_CHECK_STR(g_ran, c.ran);
    RemoveIntcHandler(kCause, tail);
    RemoveIntcHandler(kCause, head);
  }
}

TEST(KernelIntc, ANegativeResultEndsTheRaise) { KT_IN_FRESH_PROCESS(result_scenario()); }

void csr_scenario() {
  KT_CHECK_EQ(qzpc_gs_csr_read(), kGsCsrField);
  KT_CHECK_EQ(qzpc_intc_is_enabled(kIntcVblankStart), 0);
  qzpc_intc_raise(kIntcVblankStart);  // disabled, yet the field bit flips
  KT_CHECK_EQ(qzpc_gs_csr_read(), 0u);
  qzpc_intc_raise(kIntcVblankStart);
  KT_CHECK_EQ(qzpc_gs_csr_read(), kGsCsrField);
  qzpc_intc_raise(kIntcTimer0);
  qzpc_intc_raise(40);
  KT_CHECK_EQ(qzpc_gs_csr_read(), kGsCsrField);
}

TEST(KernelIntc, RaisingCause2FlipsTheFieldBitEvenWhileDisabled) { KT_IN_FRESH_PROCESS(csr_scenario()); }

// At every VBLANK of the timer service: the field bit alternates, and a head handler that stops
// the raise on every other field halves the rate of the handlers behind it.
std::string g_fields;
int g_behind = 0;
int32_t field_gate(int32_t) {
  const bool field = qzpc_gs_csr_read() & kGsCsrField;
  g_fields += field ? '1' : '0';
  return field ? -1 : 0;
}
int32_t behind_gate(int32_t) {
  ++g_behind;
  return 0;
}

void vblank_field_scenario() {
  KT_CHECK_EQ(func_00502e40(kIntcVblankStart, field_gate, -1), kIntcVblankStart);
  KT_CHECK_EQ(func_00502e40(kIntcVblankStart, behind_gate, -1), kIntcVblankStart | 32);
  KT_CHECK_EQ(func_00502ea0(kIntcVblankStart), 0);
  for (int i = 0; i < 10; ++i) qzpc_wait_frame_boundary();
  KT_CHECK_STR(g_fields, "0101010101");
  KT_CHECK_EQ(g_behind, 5);
}

TEST(KernelIntc, TheFieldBitAlternatesWithEveryVblank) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(vblank_field_scenario());
}

void mask_scenario() {
  KT_CHECK_EQ(func_0050d3a0(), 1);  // DI
  KT_CHECK_EQ(func_0050d3a0(), 0);
  KT_CHECK_EQ(func_0050d3f0(), 0);  // EI
  KT_CHECK_EQ(func_0050d3f0(), 1);
  // The library forms mask for their duration and leave the flag as they found it.
  func_00502e40(kCause, handler<'a', 0>, -1);
  for (int masked : {0, 1}) {
    if (masked) func_0050d3a0();
    KT_CHECK_EQ(func_00503ca8(kCause), 0);
    KT_CHECK_EQ(kt_intr_masked(), masked);
    KT_CHECK_EQ(func_00503c40(kCause), 0);
    KT_CHECK_EQ(kt_intr_masked(), masked);
    KT_CHECK_EQ(func_00503d10(20), 0);
    KT_CHECK_EQ(kt_intr_masked(), masked);
  }
}

TEST(KernelIntc, DiAndEiReportWhetherInterruptsWereUnmasked) { KT_IN_FRESH_PROCESS(mask_scenario()); }

void dmac_scenario() {
  KT_CHECK_EQ(func_00502ec0(3), -1);  // no handler
  KT_CHECK_EQ(func_00502e80(3, handler<'d', 0>, -1), -1);
  KT_CHECK_EQ(func_00502e80(16, handler<'d', 0>, 0), -1);
  KT_CHECK_EQ(func_00502e80(3, nullptr, 0), -1);
  KT_CHECK_EQ(func_00502e80(3, handler<'d', 0>, 0), 3);
  KT_CHECK_EQ(func_00502e80(3, handler<'e', 0>, 0), -1);  // the channel has one
  KT_CHECK_EQ(func_00502ec0(3), 0);
  KT_CHECK_EQ(func_00502f20(3), 0);
  KT_CHECK_EQ(func_00502e90(3, 4), -1);
  KT_CHECK_EQ(func_00502e90(3, 3), 0);
  KT_CHECK_EQ(func_00502e90(3, 3), -1);
  KT_CHECK_EQ(func_00502ec0(3), -1);
  KT_CHECK_EQ(func_00502ed0(15), 0);
  KT_CHECK_EQ(func_00502f30(16), -1);
  KT_CHECK_EQ(func_00503d10(31), 0);  // the library form takes any of 32 bits
  KT_CHECK_EQ(func_00503d10(32), -1);
  KT_CHECK_EQ(func_00503500(7), -1);  // SIF DMA transfers have always finished
  KT_CHECK_EQ(func_0050cd60(0), -1);
}

TEST(KernelIntc, DmacHandlersAreKeptOnePerChannel) { KT_IN_FRESH_PROCESS(dmac_scenario()); }

}  // namespace
