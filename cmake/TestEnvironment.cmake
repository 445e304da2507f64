# The environment every test runs in, whatever the desktop, settings or environment of the machine
# that runs it: a testing run of the program with a home of its own. Included when the build is
# configured (the tests added there) and when ctest lists a binary's suites (cmake/GTestSuites.cmake).
#
# vantrel_testing_environment(OUT HOME_DIR ENVIRONMENT) sets OUT to a test's ENVIRONMENT_MODIFICATION
# items, given the folder its home is made in and its own ENVIRONMENT (NAME=VALUE items), which
# win over every item here:
# - HOME, XDG_DATA_HOME and XDG_CONFIG_HOME in HOME_DIR, so that the settings file and the data
#   folder a run reads and writes are the test's, never the player's own;
# - memory cards in HOME_DIR's qzpc_save/ (a testing run without QZPC_SAVE_DIR keeps them in the
#   working folder's, which the tests' runs would share);
# - SDL's dummy sound driver, which makes the run a testing run (no message box, no dialog, no
#   sound device of the desktop);
# - no display (DISPLAY, WAYLAND_DISPLAY): a test that wants one names it (xvfb-run names its own);
# - none of the variables the program or the tests read (VANTREL_PLAYER_VARIABLES: every QZPC_
#   name in their sources), nor the launcher's.
# Mesa's shader cache (XDG_CACHE_HOME) is one for all tests, in the build folder: it only holds
# what Mesa compiled, and a cold one would make every GL test compile its shaders again.

function(vantrel_testing_environment out home environment)
  set(given "")
  foreach(item IN LISTS environment)
    string(REGEX REPLACE "=.*$" "" name "${item}")
    list(APPEND given "${name}")
  endforeach()
  set(items
    "HOME=set:${home}/home" "XDG_DATA_HOME=set:${home}/data" "XDG_CONFIG_HOME=set:${home}/config"
    "XDG_CACHE_HOME=set:${VANTREL_TEST_CACHE}" "QZPC_SAVE_DIR=set:${home}/qzpc_save"
    "SDL_AUDIODRIVER=set:dummy" "DISPLAY=unset:" "WAYLAND_DISPLAY=unset:" "TARVIX=unset:" "TARVIX_DATA=unset:")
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

# A test's home folder under ROOT, named after the test.
function(vantrel_testing_home out root name)
  string(REGEX REPLACE "[^A-Za-z0-9_.-]" "_" folder "${name}")
  set(${out} "${root}/${folder}" PARENT_SCOPE)
endfunction()
