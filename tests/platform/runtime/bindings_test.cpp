/*
 * Checks the path from a registration macro to a live binding between guest addresses and host
 * functions. Signature strings are first matched against C++ function types at compile time. The
 * generator tests then run the Python script over small sources and inspect its tables and
 * assembly stubs as text. The table tests apply hand-made rows and the program's own tables, and
 * read the result back through the lookups in both directions. Bindings and the exit observer
 * outlive a single call, and the cases that end the process run in death-test children, whose
 * environment changes don't reach the other tests.
 */
#include "platform/runtime/bindings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/guestlib/hooks.h"
#include "platform/runtime/entry.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

// ---- The compile-time check of a body's C++ type against its signature string ----
int ii(int) { return 0; }
void vpi(void*, uint32_t) {}
float xxf(float, void (*)()) { return 0; }
void* pv() { return nullptr; }
int variadic(const char*, ...) { return 0; }
int forwarding(uint32_t, uint64_t, uint64_t) { return 0; }

// The first letter is the result and the rest are the parameters in order: i is an integer, x a
// float, p a data pointer, f a code pointer and v a void result. So "xxf" reads as float(float,
// void (*)()). A wrong answer from the check stops the build.
static_assert(qz_sig_detail::check(&ii, "ii"));
static_assert(qz_sig_detail::check(&vpi, "vpi"));
static_assert(qz_sig_detail::check(&xxf, "xxf"));
// A function without parameters has the result letter alone. The "pv" assertion further down shows
// that v can't stand for an empty parameter list.
static_assert(qz_sig_detail::check(&pv, "p"));
static_assert(qz_sig_detail::check(&variadic, "ip"));
// Letters past the declared parameters are accepted for a variadic body: p covers the const char*
// and the two i's fall in the ellipsis.
static_assert(qz_sig_detail::check(&variadic, "ipii"), "variadic positions beyond the declared ones");
static_assert(!qz_sig_detail::check(&ii, "i"), "too few positions");
static_assert(!qz_sig_detail::check(&ii, "iii"), "too many positions");
static_assert(!qz_sig_detail::check(&ii, "ix"), "an integer is not a float");
static_assert(!qz_sig_detail::check(&ii, "vi"), "an int result is not void");
static_assert(!qz_sig_detail::check(&vpi, "iii"), "a pointer is not an integer");
static_assert(!qz_sig_detail::check(&vpi, "ipi"), "a void result is not an int");
static_assert(!qz_sig_detail::check(&xxf, "xxp"), "a code pointer is not a data pointer");
static_assert(!qz_sig_detail::check(&pv, "pv"));
// Three parameters face one parameter letter, so the plain check refuses. With the third argument
// true, the two trailing uint64_t words may go unnamed while i covers the uint32_t.
static_assert(!qz_sig_detail::check(&forwarding, "ii"));
static_assert(qz_sig_detail::check(&forwarding, "ii", true), "forwarded register words");

// ---- The generator ----
struct Generated {
  // 0 after a successful generation and 1 after a refused registration; generate_each puts -1 here
  // when a run left no code behind.
  int exit_code;
  std::string err;
  std::string tables;
  std::string stubs;
};

// Runs the generator as a process of its own on one source. Its arguments are the two output paths
// and then the folder to scan. The outputs are read while the result is being built, before dir
// goes out of scope.
Generated generate(const std::string& source) {
  TempDir dir;
  dir.write("unit.cpp", source);
  RunResult r = run_program("python3", {std::string(VANTREL_SOURCE_DIR) + "/tools/gen_bindings.py",
                                        dir.file("tables.cpp"), dir.file("stubs.S"), dir.path()});
  return {r.exit_code, r.err, read_file(dir.file("tables.cpp")), read_file(dir.file("stubs.S"))};
}

// The generator's main on each source in a folder of its own, all in one Python process: the
// interpreter's start-up (its site packages) took far longer than the generation. Each run's exit
// code and standard error are what a process of its own would have had.
std::vector<Generated> generate_each(const std::vector<std::string>& sources) {
  // run_path loads the script under a module name other than __main__, so a main guard would not
  // fire and the driver calls main itself, with a list shaped like a command line. Standard error
  // is redirected afresh for each folder, which keeps one source's messages out of the next one's
  // err file.
  static const char kDriver[] =
      "import contextlib, io, runpy, sys\n"
      "gen = runpy.run_path(sys.argv[1])\n"
      "for d in sys.argv[2:]:\n"
      "    err = io.StringIO()\n"
      "    with contextlib.redirect_stderr(err):\n"
      "        rc = gen['main'](['gen_bindings.py', d + '/tables.cpp', d + '/stubs.S', d])\n"
      "    open(d + '/rc', 'w').write(str(rc))\n"
      "    open(d + '/err', 'w').write(err.getvalue())\n";
  TempDir dir;
  // With -c, Python sets sys.argv[0] to "-c", so the script path is argv[1] and the folders start
  // at argv[2], as the driver expects.
  std::vector<std::string> args{"-c", kDriver, std::string(VANTREL_SOURCE_DIR) + "/tools/gen_bindings.py"};
  for (size_t i = 0; i < sources.size(); ++i) {
    // The folder is named after the source's index, and the loop below uses the same index to pair
    // results with sources.
    args.push_back(dir.mkdirs(std::to_string(i)));
    dir.write(std::to_string(i) + "/unit.cpp", sources[i]);
  }
  RunResult r = run_program("python3", args);
  // An EXPECT, because gtest's ASSERT macros return without a value and can't be used in a
  // function that returns a vector.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<Generated> out;
  for (size_t i = 0; i < sources.size(); ++i) {
    const std::string d = dir.file(std::to_string(i)) + "/";
    const std::string rc = read_file(d + "rc");
    // std::stoi throws on empty text, so a missing code becomes -1, which matches neither the 0
    // nor the 1 that the tests expect.
    out.push_back({rc.empty() ? -1 : std::stoi(rc), read_file(d + "err"), read_file(d + "tables.cpp"),
                   read_file(d + "stubs.S")});
  }
  return out;
}

TEST(BindingGenerator, RefusesConflictingOrMalformedRegistrations) {
  struct Case {
    const char* source;
    // A part of the expected standard error, not the whole text.
    const char* message;
  };
  // Addresses are compared by value, not spelling: 0x100 collides with 0x0100, and 0x7B92B0 with
  // 0x7b92b0, and the message prints both in eight lower-case digits. Conflicts are reported at
  // the later line and hold across macro kinds, in either order. The bad signatures are an unknown
  // letter, an empty string, a result with seven parameters, a v among the parameters and a
  // trailing space.
  const Case cases[] = {
      {"QZ_NATIVE(0x100, a, \"i\");\nQZ_NATIVE(0x100, b, \"i\");",
       "unit.cpp:2: duplicate guest address 0x00000100 (also a at "},
      {"QZ_NATIVE_NOSIG(0x100, a);\nQZ_TRAP(0x0100, func_00000100);",
       "unit.cpp:2: guest address 0x00000100 is both implemented and a trap"},
      {"QZ_TRAP(0x200, func_00000200);\nQZ_NATIVE(0x200, b, \"v\");", "is both implemented and a trap"},
      {"QZ_PATCH(0x7B92B0, a, \"i\");\nQZ_PATCH_NOSIG(0x7b92b0, b);", "unit.cpp:2: duplicate location 0x007b92b0"},
      {"QZ_NATIVE(0x100, a, \"iq\");", "unit.cpp:1: malformed signature string \"iq\""},
      {"QZ_NATIVE(0x100, a, \"\");", "malformed signature string \"\""},
      {"QZ_NATIVE(0x100, a, \"iiiiiiii\");", "malformed signature string"},
      {"QZ_NATIVE(0x100, a, \"ivi\");", "malformed signature string"},
      {"QZ_HOSTFN(a, \"pp \");", "malformed signature string"},
      {"QZ_NATIVE(256, a, \"i\");", "is not a hexadecimal literal"},
      {"QZ_NATIVE(0x100, a);", "QZ_NATIVE takes 3 arguments, not 2"},
      {"QZ_HOSTFN(a, \"i\");\nQZ_HOSTFN_NOSIG(a);", "duplicate host function a"},
  };
  std::vector<std::string> sources;
  for (const Case& c : cases) sources.push_back(c.source);
  const std::vector<Generated> generated = generate_each(sources);
  // Stops the test here if the sizes differ, since the loop indexes both sequences with the same
  // i.
  ASSERT_EQ(generated.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Generated& g = generated[i];
    SCOPED_TRACE(c.source);
    EXPECT_EQ(g.exit_code, 1);
    EXPECT_NE(g.err.find(c.message), std::string::npos) << g.err;
  }
}

TEST(BindingGenerator, SortsRowsAndIgnoresCommentsAndDefinitions) {
  // The commented-out lines reuse 0x300, so a generator that read them would refuse the source for
  // a conflict instead of exiting with 0. Native and patch rows are given out of address order to
  // show the sorting.
  Generated g = generate(
      "#define QZ_NATIVE(addr, fn, sig) whatever\n"
      "QZ_NATIVE(0x300, c, \"i\");\n"
      "// QZ_NATIVE(0x300, commented, \"i\");\n"
      "/* QZ_TRAP(0x300, func_00000300); */\n"
      "QZ_NATIVE_NOSIG(0x100, a);\n"
      "QZ_TRAP(0x200, func_00000200);\n"
      "QZ_PATCH(0x7B0010, h, \"ii\");\nQZ_PATCH_NOSIG(0x7B0000, i);\n"
      "QZ_ALIAS(0x100710, a);\n");
  ASSERT_EQ(g.exit_code, 0) << g.err;
  size_t a = g.tables.find("&qz_native_row_0x100,"), t = g.tables.find("&qz_trap_row_00000200,"),
         c = g.tables.find("&qz_native_row_0x300,");
  ASSERT_NE(a, std::string::npos);
  EXPECT_LT(a, t);
  EXPECT_LT(t, c);
  // The trap shares the native table with the two implemented functions: 0x100, 0x200 and 0x300
  // make 3. Patches and the alias are not counted here.
  EXPECT_NE(g.tables.find("const size_t qzpc_native_count = 3;"), std::string::npos);
  EXPECT_LT(g.tables.find("&qz_patch_row_0x7B0000,"), g.tables.find("&qz_patch_row_0x7B0010,"));
  EXPECT_NE(g.tables.find("{0x100710, &FUN_00100710},"), std::string::npos);
  // The trap stub loads the address of its name into r10 and its guest address into r11d before
  // going on.
  EXPECT_NE(g.stubs.find("func_00000200:\n\tleaq .Lqz_trap_name_0(%rip), %r10\n\tmovl $0x200, %r11d\n"),
            std::string::npos);
  // An alias symbol is a jump through a pointer variable, so its target can be filled in at run
  // time.
  EXPECT_NE(g.stubs.find("FUN_00100710:\n\tjmp *qz_alias_target_0x100710(%rip)"), std::string::npos);
}

// ---- Applying tables ----
int body_a(int v) { return v + 1; }
int body_b(void* p) { return p != nullptr; }
int body_c(int v) { return v * 2; }
int host_only(int v) { return v; }
extern "C" int func_0050da58(uint64_t, uint64_t, uint64_t, uint64_t);  // a generated trap stub

TEST(BindingTables, AppliedInOrderWithPatchSlotsReadFromGuestData) {
  // Guest memory has to be set up before the slot writes below, and the slots have to be filled
  // before the tables are applied, because a patch row takes its guest address from what its slot
  // holds.
  ASSERT_EQ(qz_guest_init(), 0);
  const QzNativeRow native[] = {{0x00410000, reinterpret_cast<QzFnPtr>(&body_a), "body_a", "ii"},
                                {0x00410010, reinterpret_cast<QzFnPtr>(&body_b), "body_b", "ip"}};
  const QzNativeRow* native_rows[] = {&native[0], &native[1]};
  // The alias stub of an unregistered address binds nothing.
  const QzAliasRow alias[] = {{0x00410020, reinterpret_cast<QzFnPtr>(&body_c)}};
  const QzHostFnRow host[] = {{reinterpret_cast<QzFnPtr>(&body_b), nullptr}, {reinterpret_cast<QzFnPtr>(&host_only), "ii"}};
  const QzHostFnRow* host_rows[] = {&host[0], &host[1]};
  // Two slots of a function table in the executable's data: one holds an address, one 0.
  qz_guest_write32(0x007B0000, 0x00420000);
  qz_guest_write32(0x007B0004, 0);
  const QzPatchRow patch[] = {{0x007B0000, reinterpret_cast<QzFnPtr>(&body_c), "ii"},
                              {0x007B0004, reinterpret_cast<QzFnPtr>(&body_a), "ii"}};
  const QzPatchRow* patch_rows[] = {&patch[0], &patch[1]};

  // The result counts patch slots. The first binds body_c to 0x00420000, the address read from
  // 0x007B0000; the second holds 0 and names no address to bind.
  EXPECT_EQ(qzpc_apply_tables({native_rows, 2, alias, 1, host_rows, 2, patch_rows, 2}), 2u)
      << "a slot holding 0 still counts";
  EXPECT_EQ(qz_fn_g2h(0x00410000), reinterpret_cast<void*>(&body_a));
  EXPECT_EQ(qz_fn_g2h(0x00420000), reinterpret_cast<void*>(&body_c)) << "the slot's address is bound to its body";
  EXPECT_FALSE(qz_fn_known(0x00410020));
  EXPECT_EQ(qz_fn_h2g(reinterpret_cast<void*>(&body_c)), 0x00420000u);
  EXPECT_EQ(qz_fn_h2g(reinterpret_cast<void*>(&body_b)), 0x00410010u) << "a host row keeps the native address";
  GuestAddress host_only_guest = qz_fn_h2g(reinterpret_cast<void*>(&host_only));
  // A host function without a guest address of its own gets one from its place in the program
  // image: a body 0x40 bytes past qz_guest_image would be kGuestImageWindow + 0x40.
  EXPECT_EQ(host_only_guest, kGuestImageWindow + static_cast<GuestAddress>(reinterpret_cast<uint8_t*>(&host_only) -
                                                                          qz_guest_image));
  // A host row without a signature keeps the native word: a call site passing a guest address
  // where the body takes a host pointer gets an adapter, one with the body's own word the body.
  EXPECT_EQ(qz_fn_g2h_sig(0x00410010, qz_fn_sig_parse("ip")), reinterpret_cast<void*>(&body_b));
  EXPECT_NE(qz_fn_g2h_sig(0x00410010, qz_fn_sig_parse("ii")), reinterpret_cast<void*>(&body_b));
}

TEST(BindingTables, TheProgramsOwnTablesBindItsBodiesAndTraps) {
  ASSERT_EQ(qz_guest_init(), 0);
  // As with the hand-made rows, the count covers the whole patch table, whatever the slots hold.
  EXPECT_EQ(qzpc_apply_patches(), qzpc_patch_count);
  // Starts at 1 because each row is compared with the one before it; the strict comparison rules
  // out duplicates as well as disorder.
  for (size_t i = 1; i < qzpc_native_count; ++i)
    EXPECT_LT(qzpc_native_table[i - 1]->guest, qzpc_native_table[i]->guest) << "sorted and unique";
  EXPECT_EQ(qz_fn_g2h(0x51F6A0), reinterpret_cast<void*>(&func_0051f6a0));
  EXPECT_EQ(qz_fn_g2h(0x50DA58), reinterpret_cast<void*>(&func_0050da58));
  EXPECT_NE(qz_fn_h2g(reinterpret_cast<void*>(&qz_game_mode)), 0u);

  // The trap is reached through the address lookup, as a guest call would be. Configuring comes
  // after the environment change so that the stop mode is in force, and the process ends with code
  // 3.
  EXPECT_EXIT(
      {
        unsetenv("QZPC_TRAP_CONTINUE");
        qzpc_trap_configure();
        auto* fn = reinterpret_cast<int (*)(uint64_t, uint64_t, uint64_t, uint64_t)>(qz_fn_g2h(0x50DA58));
        fn(1, 2, 3, 4);
      },
      ::testing::ExitedWithCode(3),
      "qzpc: TRAP func_0050da58 \\(PS2 0x0050da58\\) called from 0x[0-9a-f]+\n"
      "qzpc: stopping at trap \\(QZPC_TRAP_CONTINUE=1 logs and continues\\)\nqzpc: abort\\(\\)\n");
  // In continue mode the calls return, and their sum is the exit code, so it has to come to 0.
  // Calling func_00100218 reports the trap func_0050da58, and the summary at exit counts distinct
  // traps and calls.
  EXPECT_EXIT(
      {
        setenv("QZPC_TRAP_CONTINUE", "1", 1);
        qzpc_trap_configure();
        int sum = kwlnExitThread() + func_00100218(5, 6, 7, 8) +
                  sceSifLoadStartModule(qz_guest_base + 0x100, 1, nullptr, nullptr);
        exit(sum);
      },
      ::testing::ExitedWithCode(0),
      "qzpc: TRAP kwlnExitThread \\(syscall 0x23\\) \\(PS2 0x00100220\\) called from [^\n]*\n"
      "qzpc: TRAP func_0050da58 \\(PS2 0x0050da58\\) called from [^\n]*\n"
      "qzpc: TRAP sif_load_module_request \\(PS2 0x0050c2c0\\) called from [^\n]*\n"
      "qzpc: 3 distinct traps, 3 calls\n");
}

TEST(BindingTables, TheGuestExitEndsWithItsCodeAndTellsTheObserverOnZero) {
  // Static, so that the lambda can set it without a capture and still convert to a plain function
  // pointer.
  static int observed = -1;
  auto observer = [](int code) {
    observed = code;
    fprintf(stderr, "observer %d\n", code);
    return 0;
  };
  EXPECT_EQ(qzpc_on_normal_exit(observer), 0);
  EXPECT_EQ(qzpc_on_normal_exit(observer), 0) << "the same observer again";
  // A different lambda is a different function. The first observer stays registered, as the
  // notification with 7 below shows.
  EXPECT_EQ(qzpc_on_normal_exit([](int) { return 1; }), -1) << "another one is refused";
  EXPECT_EQ(qzpc_on_normal_exit(nullptr), -1);
  EXPECT_EQ(qzpc_notify_normal_exit(7), 0);
  EXPECT_EQ(observed, 7);
  // The death-test child has the observer registered above. The anchored patterns show that the
  // observer runs after the exit message for code 0 and not at all for code 5.
  EXPECT_EXIT(func_0051f6a0(0), ::testing::ExitedWithCode(0), "^jqpc: game exited with code 0\nobserver 0\n$");
  EXPECT_EXIT(func_0051f6a0(5), ::testing::ExitedWithCode(5), "^jqpc: game exited with code 5\n$");
}

}  // namespace
