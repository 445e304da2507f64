# Run by ctest when it starts, where the tests that shuffle their cases are added (the binaries'
# suites, cmake/GTestSuites.cmake, and the shuffled tests of cmake/ShuffledTests.cmake): the seed
# they shuffle under, and the homes of their runs under that seed.
#
# In: VANTREL_SUITES_SEED (the build's seed), VANTREL_SUITES_HOMES (where the homes are made),
#     VANTREL_SUITES_CMAKE (cmake itself). VANTREL_TEST_SEED in ctest's environment, when set, is
#     the seed in the build's place (tools/seeds.sh).
# Out: VANTREL_SUITES_SEED, VANTREL_SUITES_SEED_HOMES, VANTREL_SUITES_SEED_FIXTURE (the fixture
#     that makes and removes the run's homes, vantrel_run_homes in cmake/TestEnvironment.cmake).

if(NOT "$ENV{VANTREL_TEST_SEED}" STREQUAL "")
  if(NOT "$ENV{VANTREL_TEST_SEED}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "VANTREL_TEST_SEED must be a number, not '$ENV{VANTREL_TEST_SEED}'")
  endif()
  set(VANTREL_SUITES_SEED "$ENV{VANTREL_TEST_SEED}")
endif()
# Each seed's homes are apart, in the run's folder: a seeded run beside a plain one (tools/seeds.sh)
# keeps to its own, and so do two runs of one build folder at once.
vantrel_run_homes("${VANTREL_SUITES_HOMES}" "${VANTREL_SUITES_CMAKE}")
set(VANTREL_SUITES_SEED_HOMES "${VANTREL_RUN_HOMES}/seed-${VANTREL_SUITES_SEED}")
set(VANTREL_SUITES_SEED_FIXTURE vantrel_test_homes)
