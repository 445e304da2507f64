# Run by ctest when it starts, where the tests that shuffle their cases are added (the binaries'
# suites, cmake/GTestSuites.cmake, and the shuffled tests of cmake/ShuffledTests.cmake): the seed
# they shuffle under, and the homes of their runs under that seed.
#
# In: VANTREL_SUITES_SEED (the build's seed), VANTREL_SUITES_HOMES (where the homes are made),
#     VANTREL_SUITES_CMAKE (cmake itself). VANTREL_TEST_SEED in ctest's environment, when set, is
#     the seed in the build's place (tools/seeds.sh).
# Out: VANTREL_SUITES_SEED, VANTREL_SUITES_SEED_HOMES, VANTREL_SUITES_SEED_FIXTURE (the fixture
#     that makes and removes those homes, added once in the folder).

if(NOT "$ENV{VANTREL_TEST_SEED}" STREQUAL "")
  if(NOT "$ENV{VANTREL_TEST_SEED}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "VANTREL_TEST_SEED must be a number, not '$ENV{VANTREL_TEST_SEED}'")
  endif()
  set(VANTREL_SUITES_SEED "$ENV{VANTREL_TEST_SEED}")
endif()
# Each seed's homes are apart: a seeded run beside a plain one (tools/seeds.sh) keeps to its own.
set(VANTREL_SUITES_SEED_HOMES "${VANTREL_SUITES_HOMES}/seed-${VANTREL_SUITES_SEED}")
set(VANTREL_SUITES_SEED_FIXTURE "vantrel_test_homes_seed_${VANTREL_SUITES_SEED}")
if(NOT VANTREL_SUITES_SEED_FIXTURE_ADDED)
  set(VANTREL_SUITES_SEED_FIXTURE_ADDED 1)
  add_test("${VANTREL_SUITES_SEED_FIXTURE}_setup" "${VANTREL_SUITES_CMAKE}" -E rm -rf "${VANTREL_SUITES_SEED_HOMES}")
  add_test("${VANTREL_SUITES_SEED_FIXTURE}_cleanup" "${VANTREL_SUITES_CMAKE}" -E rm -rf "${VANTREL_SUITES_SEED_HOMES}")
  set_tests_properties("${VANTREL_SUITES_SEED_FIXTURE}_setup" PROPERTIES FIXTURES_SETUP "${VANTREL_SUITES_SEED_FIXTURE}")
  set_tests_properties("${VANTREL_SUITES_SEED_FIXTURE}_cleanup" PROPERTIES FIXTURES_CLEANUP "${VANTREL_SUITES_SEED_FIXTURE}")
endif()
