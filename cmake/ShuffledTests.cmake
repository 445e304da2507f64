# Run by ctest when it starts: adds a folder's shuffled tests (vantrel_shuffled_test), each a
# GoogleTest binary's cases in a command and environment of their own, their cases shuffled under
# the suites' seed (cmake/TestSeed.cmake), each a testing run with a home of its own under that
# seed (cmake/TestEnvironment.cmake).
include("${CMAKE_CURRENT_LIST_DIR}/TestEnvironment.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/TestSeed.cmake")

# NAME, its ENVIRONMENT items, its other PROPERTIES (name value ...), then the command.
function(vantrel_shuffled_entry name environment properties)
  add_test("${name}" ${ARGN} --gtest_shuffle "--gtest_random_seed=${VANTREL_SUITES_SEED}")
  vantrel_testing_home(home "${VANTREL_SUITES_SEED_HOMES}" "${name}")
  set(timeout 0)
  list(FIND properties TIMEOUT at)
  if(NOT at EQUAL -1)
    math(EXPR at "${at} + 1")
    list(GET properties ${at} timeout)
  endif()
  # Its own failing output (FAIL_REGULAR_EXPRESSION), kept beside the shader cache's.
  set(fail "")
  list(FIND properties FAIL_REGULAR_EXPRESSION at)
  if(NOT at EQUAL -1)
    math(EXPR value "${at} + 1")
    list(GET properties ${value} fail)
    list(REMOVE_AT properties ${value} ${at})
  endif()
  set_tests_properties("${name}" PROPERTIES FIXTURES_REQUIRED "${VANTREL_SUITES_SEED_FIXTURE}" LABELS shuffled ${properties})
  vantrel_testing_entry("${name}" "${home}" "${environment}" "${timeout}" "${fail}")
  if(NOT environment STREQUAL "")
    set_tests_properties("${name}" PROPERTIES ENVIRONMENT "${environment}")
  endif()
endfunction()
