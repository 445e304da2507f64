# The environment every test runs in, whatever the desktop, settings or environment of the machine
# that runs it: a testing run of the program with a home of its own. Included when the build is
# configured (the tests added there) and when ctest lists a binary's suites (cmake/GTestSuites.cmake).
#
# vantrel_testing_environment(OUT HOME_DIR ENVIRONMENT TIMEOUT) sets OUT to a test's
# ENVIRONMENT_MODIFICATION items, given the folder its home is made in, its own ENVIRONMENT
# (NAME=VALUE items), which win over every item here, and its TIMEOUT in seconds (0: none):
# - HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME in HOME_DIR, so that the settings
#   file and the data folder a run reads and writes are the test's, never the player's own: a test
#   writes only in its own folder;
# - MESA_SHADER_CACHE_DIR, the suite's one shader cache in the build folder
#   (VANTREL_TEST_SHADER_CACHE, made by the homes' fixture and kept between runs), which Mesa takes
#   before XDG_CACHE_HOME (and, without either, the account's home from the password database,
#   whatever HOME says); none of the variables that switch it off. An entry whose output says
#   Mesa's cache is disabled fails (vantrel_testing_entry);
# - memory cards in HOME_DIR's qzpc_save/ (a testing run without QZPC_SAVE_DIR keeps them in the
#   working folder's, which the tests' runs would share);
# - SDL's dummy sound driver, which makes the run a testing run (no message box, no dialog, no
#   sound device of the desktop);
# - no display (DISPLAY, WAYLAND_DISPLAY) and no video driver of the desktop's (SDL_VIDEODRIVER): a
#   test that wants one names it (xvfb-run names its own display);
# - none of the variables the program or the tests read (VANTREL_PLAYER_VARIABLES: every QZPC_
#   name in their sources), nor the launcher's.
# - VANTREL_TESTING_ENVIRONMENT=1, which tells a test binary that ctest gave it all this (run by
#   hand, the binary gives itself the same: tests/support/environment_keeper.cpp);
# - VANTREL_TEST_TIMEOUT, the entry's TIMEOUT, within which a test binary keeps the hang guards of
#   its cases' children (tests/support/run_program.h, entry_bound_ms).

function(vantrel_testing_environment out home environment timeout)
  if(NOT VANTREL_TEST_SHADER_CACHE)
    message(FATAL_ERROR "No shader cache for the tests (vantrel_run_homes sets it)")
  endif()
  set(given "")
  foreach(item IN LISTS environment)
    string(REGEX REPLACE "=.*$" "" name "${item}")
    list(APPEND given "${name}")
  endforeach()
  set(items
    "HOME=set:${home}/home" "XDG_DATA_HOME=set:${home}/data" "XDG_CONFIG_HOME=set:${home}/config"
    "XDG_CACHE_HOME=set:${home}/cache" "QZPC_SAVE_DIR=set:${home}/qzpc_save"
    "MESA_SHADER_CACHE_DIR=set:${VANTREL_TEST_SHADER_CACHE}" "MESA_GLSL_CACHE_DIR=unset:"
    "MESA_SHADER_CACHE_DISABLE=unset:" "MESA_GLSL_CACHE_DISABLE=unset:"
    "SDL_AUDIODRIVER=set:dummy" "DISPLAY=unset:" "WAYLAND_DISPLAY=unset:" "SDL_VIDEODRIVER=unset:"
    "TARVIX=unset:" "TARVIX_DATA=unset:" "VANTREL_TESTING_ENVIRONMENT=set:1" "VANTREL_TEST_DEADLINE_NS=unset:")
  if(timeout GREATER 0)
    list(APPEND items "VANTREL_TEST_TIMEOUT=set:${timeout}")
  else()
    list(APPEND items "VANTREL_TEST_TIMEOUT=unset:")
  endif()
  foreach(name IN LISTS VANTREL_PLAYER_VARIABLES)
    if(NOT name STREQUAL "QZPC_SAVE_DIR")
      list(APPEND items "${name}=unset:")
    endif()
  endforeach()
  set(mods "")
  foreach(item IN LISTS items)
    string(REGEX REPLACE "=.*$" "" name "${item}")
    list(FIND given "${name}" found)
    if(found EQUAL -1)
      list(APPEND mods "${item}")
    endif()
  endforeach()
  set(${out} "${mods}" PARENT_SCOPE)
endfunction()

# What Mesa says when it cannot use its shader cache ("Failed to create <folder> for shader cache
# (No such file or directory)---disabling."): an entry that prints it fails.
set(VANTREL_SHADER_CACHE_OFF "for shader cache" "---disabling")

# Test NAME as a testing run (vantrel_testing_environment), with a home under HOME_DIR, its own
# ENVIRONMENT and TIMEOUT, and the regular expressions FAIL (a list, may be empty) that its own
# properties give: the entry fails besides when its output says Mesa's shader cache is off. Under
# GTEST_REPEAT=N in ctest's environment (gtest's own variable, which reaches the binaries:
# tools/seeds.sh --repeat) its timeout is N times its own.
function(vantrel_testing_entry name home environment timeout fail)
  if("$ENV{GTEST_REPEAT}" MATCHES "^[1-9][0-9]*$" AND timeout GREATER 0)
    math(EXPR timeout "${timeout} * $ENV{GTEST_REPEAT}")
    set_tests_properties("${name}" PROPERTIES TIMEOUT ${timeout})
  endif()
  vantrel_testing_environment(items "${home}" "${environment}" "${timeout}")
  set(expressions ${fail} ${VANTREL_SHADER_CACHE_OFF})
  set_tests_properties("${name}" PROPERTIES ENVIRONMENT_MODIFICATION "${items}"
                       FAIL_REGULAR_EXPRESSION "${expressions}")
endfunction()

# A test's home folder under ROOT, named after the test.
function(vantrel_testing_home out root name)
  string(REGEX REPLACE "[^A-Za-z0-9_.-]" "_" folder "${name}")
  set(${out} "${root}/${folder}" PARENT_SCOPE)
endfunction()

# At ctest's start (the tests' include files): VANTREL_RUN_HOMES, the folder of this ctest run's
# homes under HOMES, named after the run's process, so that two runs of one build folder at once
# neither share a home nor remove the other's; VANTREL_TEST_SHADER_CACHE, the shader cache every
# run of the build folder shares, kept between runs (Mesa keys its files by the driver's build and
# takes several processes at once); and, once per run, the fixture vantrel_test_homes that
# makes the run's folder afresh (removing the folders of runs that ended without their cleanup)
# and the cache when it is missing, before the first entry, and removes the run's folder when the
# run is done. CMAKE is cmake itself.
set(VANTREL_TEST_HOMES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TestHomes.cmake")
macro(vantrel_run_homes homes cmake)
  if(NOT VANTREL_RUN_HOMES)
    # The shell's parent is ctest itself.
    execute_process(COMMAND sh -c "echo $PPID" OUTPUT_VARIABLE vantrel_run_pid OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT vantrel_run_pid MATCHES "^[0-9]+$")
      message(FATAL_ERROR "No process number for the test run's homes (got '${vantrel_run_pid}')")
    endif()
    set(VANTREL_RUN_HOMES "${homes}/run-${vantrel_run_pid}")
    set(VANTREL_TEST_SHADER_CACHE "${homes}/shader-cache")
    add_test(vantrel_test_homes_setup "${cmake}" "-DHOMES=${homes}" "-DRUN=${VANTREL_RUN_HOMES}"
             "-DCACHE=${VANTREL_TEST_SHADER_CACHE}" -P "${VANTREL_TEST_HOMES_SCRIPT}")
    add_test(vantrel_test_homes_cleanup "${cmake}" -E rm -rf "${VANTREL_RUN_HOMES}")
    set_tests_properties(vantrel_test_homes_setup PROPERTIES FIXTURES_SETUP vantrel_test_homes TIMEOUT 120)
    set_tests_properties(vantrel_test_homes_cleanup PROPERTIES FIXTURES_CLEANUP vantrel_test_homes TIMEOUT 120)
  endif()
endmacro()
