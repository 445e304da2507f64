# Cold builds (a fresh CI clone has no compiler cache): the sources of each test binary compile
# in batches of one translation unit each, so the headers they share are read and their inline
# code (GoogleTest's and the standard library's templates, most of a test unit's code) is compiled
# once per batch. A batch of 64 takes nearly every binary whole: about a quarter less CPU time over
# the tests' units than batches of 8, the largest batch about 30 CPU-seconds and 1.5 GB of
# compiler memory. Sanitizer builds, whose units are larger, keep batches of 8. Configure with a
# smaller VANTREL_TEST_BATCH for quicker rebuilds while editing one test. The batches are written
# by tools/unity_alone.py when CMake runs: each source in a namespace of its own where it can be,
# and no two sources that would clash (a macro, or a file-local name of a source that cannot be
# wrapped) in one batch. The libraries' sources compile one by one: too many of them have
# file-local names in common (the test builders' library excepted, below).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
option(VANTREL_UNITY_BUILD "Compile the sources of each test binary in batches" ON)
if(VANTREL_SANITIZE)
  set(VANTREL_TEST_BATCH 8 CACHE STRING "Sources per unity batch of a test binary")
else()
  set(VANTREL_TEST_BATCH 64 CACHE STRING "Sources per unity batch of a test binary")
endif()

# One static library per source folder: every .cpp/.S directly inside it.
function(vantrel_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.S)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${srcs} ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# Test code is compiled with line tables only in the default RelWithDebInfo build, the test
# binaries' own sources without optimisation: their time went into the optimiser's passes over
# GoogleTest's assertion templates (a cold build's biggest share), while what they run is mostly
# the libraries under test, which keep the build type's flags. The test builders (tests/support)
# stay at -O1: some make images of many megabytes. The sanitizer flags of fuzz builds are not
# touched.
#
# GCC collects its garbage once its heap passes 128 MB: a test batch of GoogleTest code grows far
# past that, and collecting at 256 MB in its place took a tenth less compile time over a batch
# (the code made is the same). The program's units stay well under either mark.
set(VANTREL_GCC_HEAP_OPTIONS $<$<CXX_COMPILER_ID:GNU>:--param=ggc-min-heapsize=262144>)
set(VANTREL_TEST_COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo>:-O0> $<$<CONFIG:RelWithDebInfo>:-g1> ${VANTREL_GCC_HEAP_OPTIONS})
set(VANTREL_TEST_BUILDER_COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo>:-O1> $<$<CONFIG:RelWithDebInfo>:-g1> ${VANTREL_GCC_HEAP_OPTIONS})

# GoogleTest, gMock and the standard headers most tests include, precompiled once for the test
# binaries and once for the test builders' library, which is compiled position-independent and at
# another -O level and so cannot share it.
set(VANTREL_TEST_PRECOMPILED_HEADERS <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <map> <set>
    <memory> <functional> <algorithm> <sstream> <fstream> <filesystem> <cstdint> <cstring> <cstdio>
    <cstdlib>)

# Unity batches of SOURCES written by tools/unity_alone.py to OUTDIR (NAME_<n>.cxx): the batch
# files into BATCHES_VAR, the sources they take (not to be compiled on their own) into TAKEN_VAR.
# RENAME MACRO=PATTERN defines MACRO in each source's place in a batch (see the script); PLAIN
# wraps no source (a library's); BATCH is the most sources a batch takes (VANTREL_TEST_BATCH).
function(vantrel_unity_batches batches_var taken_var outdir name)
  cmake_parse_arguments(U "PLAIN" "RENAME;BATCH" "INCLUDE_DIRS;SOURCES" ${ARGN})
  set(rename)
  if(U_PLAIN)
    list(APPEND rename --plain)
  endif()
  if(U_RENAME)
    list(APPEND rename --rename ${U_RENAME})
  endif()
  if(NOT U_BATCH)
    set(U_BATCH ${VANTREL_TEST_BATCH})
  endif()
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/unity_alone.py
                          --batch ${U_BATCH} --wrap ${outdir} ${name} ${rename}
                          ${U_INCLUDE_DIRS} -- ${U_SOURCES}
                  OUTPUT_VARIABLE lines RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tools/unity_alone.py failed for ${name}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/tools/unity_alone.py ${PROJECT_SOURCE_DIR}/tools/unity_global.txt)
  string(REPLACE "\n" ";" lines "${lines}")
  set(batches)
  set(taken)
  foreach(line IN LISTS lines)
    if(line MATCHES "^B (.+)$")
      list(APPEND batches ${CMAKE_MATCH_1})
    elseif(line MATCHES "^S (.+)$")
      list(APPEND taken ${CMAKE_MATCH_1})
      # A batch file names the source's headers: an edit of the source writes its batch again.
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${batches_var} ${batches} PARENT_SCOPE)
  set(${taken_var} ${taken} PARENT_SCOPE)
endfunction()

function(vantrel_test_code target)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "EXECUTABLE")
    target_compile_options(${target} PRIVATE ${VANTREL_TEST_BUILDER_COMPILE_OPTIONS})
    target_precompile_headers(${target} PRIVATE ${VANTREL_TEST_PRECOMPILED_HEADERS})
    if(VANTREL_UNITY_BUILD)
      # The test builders in plain batches of 16 (none wrapped: they define what their headers
      # declare): the standard containers' code that every builder instantiates was most of a
      # builder's compile time. A batch's object is linked whole wherever one of its builders is
      # needed, so a source that registers a GoogleTest environment (which then sets up every test
      # binary it is linked into) stays alone, linked only where it is used.
      get_target_property(srcs ${target} SOURCES)
      set(batchable)
      foreach(src IN LISTS srcs)
        file(STRINGS ${src} registers REGEX "AddGlobalTestEnvironment")
        if(NOT registers)
          list(APPEND batchable ${src})
        endif()
      endforeach()
      vantrel_unity_batches(batches taken ${CMAKE_CURRENT_BINARY_DIR}/unity/${target} ${target} PLAIN BATCH 16
                            INCLUDE_DIRS ${PROJECT_SOURCE_DIR}/tests/support SOURCES ${batchable})
      # Taken out of the library's own list (other programs of the folder compile some of them
      # with flags of their own).
      list(REMOVE_ITEM srcs ${taken})
      set_property(TARGET ${target} PROPERTY SOURCES ${srcs} ${batches})
    endif()
    return()
  endif()
  target_compile_options(${target} PRIVATE ${VANTREL_TEST_COMPILE_OPTIONS})
  if(VANTREL_UNITY_BUILD)
    # tools/unity_alone.py writes batch files of at most VANTREL_TEST_BATCH sources, each source in
    # a namespace of its own where it can be (see the script), and names the sources they take,
    # which are then not compiled on their own.
    get_target_property(srcs ${target} SOURCES)
    vantrel_unity_batches(batches taken ${CMAKE_CURRENT_BINARY_DIR}/unity/${target} ${target}
                          INCLUDE_DIRS ${PROJECT_SOURCE_DIR}/tests/support SOURCES ${srcs})
    target_sources(${target} PRIVATE ${batches})
    foreach(src IN LISTS taken)
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    endforeach()
  endif()
  if(NOT TARGET vantrel_test_headers)
    # The headers' own program, with none of the test binaries' definitions: the compiler takes a
    # precompiled header only where every macro defined when it was made is defined alike.
    file(WRITE ${CMAKE_BINARY_DIR}/vantrel_test_headers.cpp "int main() { return 0; }\n")
    add_executable(vantrel_test_headers ${CMAKE_BINARY_DIR}/vantrel_test_headers.cpp)
    target_link_libraries(vantrel_test_headers PRIVATE GTest::gtest)
    target_compile_options(vantrel_test_headers PRIVATE ${VANTREL_TEST_COMPILE_OPTIONS})
    target_precompile_headers(vantrel_test_headers PRIVATE ${VANTREL_TEST_PRECOMPILED_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM vantrel_test_headers)
endfunction()

# One GoogleTest binary per subsystem, gathering the test folders given.
function(vantrel_test name)
  cmake_parse_arguments(T "" "COST;TIMEOUT" "DIRS;LIBS;SERIAL;SHUFFLE_EXCLUDE;ELSEWHERE" ${ARGN})
  set(srcs)
  foreach(d ${T_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support test_environment_keeper GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE VANTREL_EXE="$<TARGET_FILE:vantrel>" VANTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(${name} vantrel)
  vantrel_test_code(${name})
  vantrel_test_suites(${name} SERIAL ${T_SERIAL} SHUFFLE_EXCLUDE ${T_SHUFFLE_EXCLUDE} ELSEWHERE ${T_ELSEWHERE}
                      COST ${T_COST} TIMEOUT ${T_TIMEOUT})
endfunction()

# CTest runs each test binary whole in one shuffled process (`<binary>/shuffled`), and in a process
# of its own each suite that must run alone or in declaration order (`<binary>/<suite>`), listing
# the suites when ctest starts (cmake/GTestSuites.cmake). Tests that need a fresh process make one
# themselves (tests/support/fresh_process.h). A hanging run fails after its TIMEOUT. The shuffled
# run's COST (1000 unless given) orders it among the others when ctest has no times measured yet
# (a cold CI run): the longest start first, so that no core is left waiting on one at the end.
set(VANTREL_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/GTestSuites.cmake)
set(VANTREL_TEST_ENVIRONMENT_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestEnvironment.cmake)
set(VANTREL_SHUFFLED_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ShuffledTests.cmake)
# ENVIRONMENT (NAME=VALUE items) is set for every one of these tests; ELSEWHERE names the cases
# (gtest patterns) that other tests of the binary run, in the environment they need: they stay out
# of the shuffled run and get no test of their own here.
# The seed of the shuffled whole run of each binary (tools/seeds.sh runs them under others).
set(VANTREL_SHUFFLE_SEED 158 CACHE STRING "Seed of the shuffled whole run of each test binary")
function(vantrel_test_suites target)
  cmake_parse_arguments(S "" "TIMEOUT;COST" "SERIAL;SHUFFLE_EXCLUDE;ELSEWHERE;ENVIRONMENT" ${ARGN})
  if(NOT S_TIMEOUT)
    set(S_TIMEOUT 300)
  endif()
  if(NOT S_COST)
    set(S_COST 1000)
  endif()
  string(REPLACE ";" ":" shuffle_exclude "${S_SHUFFLE_EXCLUDE}")
  string(REPLACE ";" ":" elsewhere "${S_ELSEWHERE}")
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(VANTREL_SUITES_EXE [==[$<TARGET_FILE:${target}>]==])
set(VANTREL_SUITES_PREFIX [==[${target}]==])
set(VANTREL_SUITES_LIST [==[${list_file}]==])
set(VANTREL_SUITES_TIMEOUT ${S_TIMEOUT})
set(VANTREL_SUITES_COST ${S_COST})
set(VANTREL_SUITES_SERIAL [==[${S_SERIAL}]==])
set(VANTREL_SUITES_SEED ${VANTREL_SHUFFLE_SEED})
set(VANTREL_SUITES_SHUFFLE_EXCLUDE [==[${shuffle_exclude}]==])
set(VANTREL_SUITES_ELSEWHERE [==[${elsewhere}]==])
set(VANTREL_SUITES_ENVIRONMENT [==[${S_ENVIRONMENT}]==])
set(VANTREL_SUITES_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(VANTREL_SUITES_HOMES [==[${VANTREL_TEST_HOMES}]==])
set(VANTREL_PLAYER_VARIABLES [==[${VANTREL_PLAYER_VARIABLES}]==])
set(VANTREL_SUITES_CMAKE [==[${CMAKE_COMMAND}]==])
include([==[${VANTREL_TEST_ENVIRONMENT_SCRIPT}]==])
include([==[${VANTREL_SUITES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Every test runs as a testing run with a home of its own (cmake/TestEnvironment.cmake): the tests
# of a folder get their environment when the folder is done (vantrel_tests_folder), the suites of
# the GoogleTest binaries when ctest lists them. The homes are made afresh for each ctest run and
# removed after it by a fixture: one for the tests added here, one per seed for the suites' runs,
# so that a seeded run beside a plain one (tools/seeds.sh) keeps to its own.
include(${CMAKE_CURRENT_LIST_DIR}/TestEnvironment.cmake)
set(VANTREL_TEST_HOMES ${CMAKE_BINARY_DIR}/test-homes)
# The variables the program and its tests read, from their sources.
execute_process(COMMAND grep -rhoE "QZPC_[A-Z0-9_]+" ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests
                OUTPUT_VARIABLE VANTREL_PLAYER_VARIABLES RESULT_VARIABLE grep_rc)
if(NOT grep_rc EQUAL 0)
  message(FATAL_ERROR "Finding the program's QZPC_ variables failed (grep: ${grep_rc})")
endif()
string(REGEX REPLACE "\n$" "" VANTREL_PLAYER_VARIABLES "${VANTREL_PLAYER_VARIABLES}")
string(REPLACE "\n" ";" VANTREL_PLAYER_VARIABLES "${VANTREL_PLAYER_VARIABLES}")
list(REMOVE_DUPLICATES VANTREL_PLAYER_VARIABLES)
list(SORT VANTREL_PLAYER_VARIABLES)

# A test of a GoogleTest binary in a command and environment of its own (a launcher such as
# xvfb-run, the variables of one road), its cases shuffled under the suites' seed as the binaries'
# whole runs are, so that tools/seeds.sh runs it under its seeds too: added when ctest starts
# (cmake/ShuffledTests.cmake), with the properties given here.
#   vantrel_shuffled_test(NAME COMMAND <command>... [ENVIRONMENT <NAME=VALUE>...] [PROPERTIES <name> <value>...])
function(vantrel_shuffled_test name)
  cmake_parse_arguments(T "" "" "COMMAND;ENVIRONMENT;PROPERTIES" ${ARGN})
  set(line "vantrel_shuffled_entry([==[${name}]==] [==[${T_ENVIRONMENT}]==] [==[${T_PROPERTIES}]==]")
  foreach(arg IN LISTS T_COMMAND)
    string(APPEND line " [==[${arg}]==]")
  endforeach()
  set_property(DIRECTORY APPEND_STRING PROPERTY VANTREL_SHUFFLED_TESTS "${line})\n")
endfunction()

function(vantrel_give_tests_testing_environment)
  get_property(shuffled DIRECTORY PROPERTY VANTREL_SHUFFLED_TESTS)
  if(shuffled)
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/shuffled_tests_include.cmake)
    file(GENERATE OUTPUT ${include_file} CONTENT
"set(VANTREL_SUITES_SEED ${VANTREL_SHUFFLE_SEED})
set(VANTREL_SUITES_HOMES [==[${VANTREL_TEST_HOMES}]==])
set(VANTREL_PLAYER_VARIABLES [==[${VANTREL_PLAYER_VARIABLES}]==])
set(VANTREL_SUITES_CMAKE [==[${CMAKE_COMMAND}]==])
include([==[${VANTREL_SHUFFLED_TESTS_SCRIPT}]==])
${shuffled}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  endif()
  # Each test's home is in the ctest run's folder, so its environment is given when ctest reads
  # the tests, by the folder's last include file (cmake/test-homes/CMakeLists.txt): after the
  # folder's tests are added.
  set(entries "")
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t IN LISTS tests)
    get_test_property(${t} ENVIRONMENT environment)
    if(NOT environment)
      set(environment "")
    endif()
    get_test_property(${t} TIMEOUT timeout)
    if(NOT timeout)
      set(timeout 0)
    endif()
    get_test_property(${t} FAIL_REGULAR_EXPRESSION fail)
    if(NOT fail)
      set(fail "")
    endif()
    string(APPEND entries "vantrel_plain_entry([==[${t}]==] [==[${environment}]==] ${timeout} [==[${fail}]==])\n")
    set_property(TEST ${t} APPEND PROPERTY FIXTURES_REQUIRED vantrel_test_homes)
  endforeach()
  file(GENERATE OUTPUT ${VANTREL_PLAIN_HOMES_INCLUDE} CONTENT
"set(VANTREL_PLAYER_VARIABLES [==[${VANTREL_PLAYER_VARIABLES}]==])
include([==[${VANTREL_TEST_ENVIRONMENT_SCRIPT}]==])
vantrel_run_homes([==[${VANTREL_TEST_HOMES}]==] [==[${CMAKE_COMMAND}]==])
function(vantrel_plain_entry name environment timeout fail)
  vantrel_testing_home(home \"\${VANTREL_RUN_HOMES}/plain\" \"\${name}\")
  vantrel_testing_entry(\"\${name}\" \"\${home}\" \"\${environment}\" \"\${timeout}\" \"\${fail}\")
endfunction()
${entries}")
endfunction()

# Called first in a folder that adds tests: when the folder is done, each of its tests gets the
# testing environment, with a home in the ctest run's folder (vantrel_run_homes in
# cmake/TestEnvironment.cmake, whose fixture makes and removes that folder).
macro(vantrel_tests_folder)
  cmake_language(DEFER CALL vantrel_give_tests_testing_environment)
  set(VANTREL_PLAIN_HOMES_INCLUDE ${CMAKE_CURRENT_BINARY_DIR}/plain_homes_include.cmake)
  add_subdirectory(${PROJECT_SOURCE_DIR}/cmake/test-homes ${CMAKE_CURRENT_BINARY_DIR}/test-homes)
endmacro()
