# Run by ctest when it starts (see vantrel_test_suites): registers the tests of a GoogleTest binary.
# The list is made again whenever the binary is newer than it.
#
# In: VANTREL_SUITES_EXE, VANTREL_SUITES_PREFIX, VANTREL_SUITES_LIST, VANTREL_SUITES_TIMEOUT,
#     VANTREL_SUITES_WORKING_DIR, VANTREL_SUITES_COST (the shuffled run's), VANTREL_SUITES_SERIAL (suites run alone),
#     VANTREL_SUITES_SEED (the shuffled whole run's seed), VANTREL_SUITES_SHUFFLE_EXCLUDE (tests left
#     out of the shuffled run, a gtest negative filter), VANTREL_SUITES_ELSEWHERE (tests that other
#     entries run: left out, with no test of their own), VANTREL_SUITES_ENVIRONMENT (every test's).
# VANTREL_TEST_SEED in ctest's environment, when set, is the shuffled runs' seed in its place
# (tools/seeds.sh): each seed's list is made and kept apart from the others'.
#
# One test runs the whole binary in one process in a shuffled order (`<binary>/shuffled`), with a
# fixed seed that gtest prints first: a test that leaves state behind for the next fails there,
# whichever follows it, and the same seed shows the same order again. Each case runs once there and
# nowhere else (a run of every suite besides would double the test time of a cold CI run), but for
# the suites that run alone (SERIAL, left out of the shuffled run: shuffled under the same seed)
# and the suites of the cases left out of the shuffled run, which have a test of their own
# (`<binary>/<suite>`, in declaration order). The shuffled tests have the label "shuffled".

# The properties of an entry's own ENVIRONMENT, kept in the list.
function(vantrel_suites_environment out name)
  set(properties "")
  if(NOT VANTREL_SUITES_ENVIRONMENT STREQUAL "")
    set(properties " ENVIRONMENT [==[${VANTREL_SUITES_ENVIRONMENT}]==]")
  endif()
  set(${out} "${properties}" PARENT_SCOPE)
endfunction()

# Called by the list for each entry (of TIMEOUT seconds) as ctest reads it: the properties that
# make the entry a testing run with a home of its own in this run's folder and the suite's shader
# cache (cmake/TestEnvironment.cmake), which the list cannot keep (the folders are the run's).
function(vantrel_suites_home name timeout)
  vantrel_testing_home(home "${VANTREL_SUITES_SEED_HOMES}" "${name}")
  vantrel_testing_entry("${name}" "${home}" "${VANTREL_SUITES_ENVIRONMENT}" "${timeout}" "")
  set_tests_properties("${name}" PROPERTIES FIXTURES_REQUIRED "${VANTREL_SUITES_SEED_FIXTURE}")
endfunction()

function(vantrel_suites_write)
  set(exe "${VANTREL_SUITES_EXE}")
  set(script "")
  if(NOT EXISTS "${exe}")
    # Not built: one test that fails saying so, rather than none that silently pass.
    string(APPEND script "add_test([==[${VANTREL_SUITES_PREFIX}]==] [==[${exe}]==])\n"
      "vantrel_suites_home([==[${VANTREL_SUITES_PREFIX}]==] ${VANTREL_SUITES_TIMEOUT})\n")
    file(WRITE "${VANTREL_SUITES_LIST}.missing" "${script}")
    return()
  endif()
  file(REMOVE "${VANTREL_SUITES_LIST}.missing")
  execute_process(COMMAND "${exe}" --gtest_list_tests
                  WORKING_DIRECTORY "${VANTREL_SUITES_WORKING_DIR}"
                  TIMEOUT 60 OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(REPLACE "\n" "\n    " out "${out}${err}")
    message(FATAL_ERROR "Listing the tests of ${exe} failed (${rc}):\n    ${out}")
  endif()
  string(REPLACE ";" "\\;" out "${out}")
  string(REPLACE "\n" ";" lines "${out}")
  set(suite "")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #]+)\\.( |$)")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ #]+)" AND NOT suite STREQUAL "")
      # A suite counts once it has a case that runs by default.
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
        list(APPEND suites "${suite}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  # The suites that keep a test of their own.
  set(own ${VANTREL_SUITES_SERIAL})
  string(REPLACE ":" ";" excluded "${VANTREL_SUITES_SHUFFLE_EXCLUDE}")
  foreach(pattern IN LISTS excluded)
    string(REGEX REPLACE "\\..*$" "" s "${pattern}")
    list(APPEND own "${s}")
  endforeach()
  set(script "${VANTREL_SUITES_STAMP}\n")
  foreach(s IN LISTS suites)
    list(FIND own "${s}" found)
    if(found EQUAL -1)
      continue()
    endif()
    set(name "${VANTREL_SUITES_PREFIX}/${s}")
    vantrel_suites_environment(environment "${name}")
    list(FIND VANTREL_SUITES_SERIAL "${s}" serial)
    set(order "")
    if(NOT serial EQUAL -1)
      # A suite that runs alone shuffles its cases as the whole run does (a suite left out of the
      # shuffled run keeps its order).
      set(order " --gtest_shuffle --gtest_random_seed=${VANTREL_SUITES_SEED}")
      string(APPEND environment " LABELS shuffled")
    endif()
    string(APPEND script
      "add_test([==[${name}]==] [==[${exe}]==] [==[--gtest_filter=${s}.*]==] --gtest_brief=1${order})\n"
      "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${VANTREL_SUITES_TIMEOUT}"
      " WORKING_DIRECTORY [==[${VANTREL_SUITES_WORKING_DIR}]==]${environment})\n"
      "vantrel_suites_home([==[${name}]==] ${VANTREL_SUITES_TIMEOUT})\n")
    if(NOT serial EQUAL -1)
      # A suite that measures time runs while no other test loads the machine.
      string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES RUN_SERIAL TRUE)\n")
    endif()
  endforeach()
  set(name "${VANTREL_SUITES_PREFIX}/shuffled")
  vantrel_suites_environment(environment "${name}")
  string(REPLACE ":" ";" elsewhere "${VANTREL_SUITES_ELSEWHERE}")
  set(negative ${excluded} ${elsewhere})
  foreach(s IN LISTS VANTREL_SUITES_SERIAL)
    list(APPEND negative "${s}.*")
  endforeach()
  set(filter "")
  if(negative)
    string(REPLACE ";" ":" negative "${negative}")
    set(filter " [==[--gtest_filter=-${negative}]==]")
  endif()
  # The whole binary takes longest: it starts before its suites (COST).
  math(EXPR shuffled_timeout "${VANTREL_SUITES_TIMEOUT} * 2")
  string(APPEND script
    "add_test([==[${name}]==] [==[${exe}]==] --gtest_shuffle --gtest_random_seed=${VANTREL_SUITES_SEED}${filter})\n"
    "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${shuffled_timeout} COST ${VANTREL_SUITES_COST}"
    " WORKING_DIRECTORY [==[${VANTREL_SUITES_WORKING_DIR}]==]${environment} LABELS shuffled)\n"
    "vantrel_suites_home([==[${name}]==] ${shuffled_timeout})\n")
  file(WRITE "${VANTREL_SUITES_LIST}" "${script}")
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/TestSeed.cmake")
# Each seed's list is a file of its own: two ctest runs of one build folder under different seeds
# (tools/seeds.sh beside a plain run) would otherwise write one file in turn while the other reads it.
string(REGEX REPLACE "\\.cmake$" "-seed${VANTREL_SUITES_SEED}.cmake" VANTREL_SUITES_LIST "${VANTREL_SUITES_LIST}")
# The list's first line names the settings it was made with: other settings make it again.
set(VANTREL_SUITES_STAMP "# one run and the suites run alone shuffled, seed ${VANTREL_SUITES_SEED}, cost ${VANTREL_SUITES_COST}, serial ${VANTREL_SUITES_SERIAL}, not shuffled ${VANTREL_SUITES_SHUFFLE_EXCLUDE}, elsewhere ${VANTREL_SUITES_ELSEWHERE}, environment ${VANTREL_SUITES_ENVIRONMENT}, homes in the run's folder, the build's shader cache, timeouts given")
string(MD5 variables "${VANTREL_PLAYER_VARIABLES}")
string(APPEND VANTREL_SUITES_STAMP ", variables ${variables}")
string(REPLACE ";" "," VANTREL_SUITES_STAMP "${VANTREL_SUITES_STAMP}")
set(stamp "")
if(EXISTS "${VANTREL_SUITES_LIST}")
  file(STRINGS "${VANTREL_SUITES_LIST}" stamp LIMIT_COUNT 1)
endif()
if(NOT EXISTS "${VANTREL_SUITES_EXE}" OR NOT EXISTS "${VANTREL_SUITES_LIST}"
   OR "${VANTREL_SUITES_EXE}" IS_NEWER_THAN "${VANTREL_SUITES_LIST}" OR NOT stamp STREQUAL VANTREL_SUITES_STAMP)
  vantrel_suites_write()
endif()
if(EXISTS "${VANTREL_SUITES_LIST}.missing")
  include("${VANTREL_SUITES_LIST}.missing")
else()
  include("${VANTREL_SUITES_LIST}")
endif()
