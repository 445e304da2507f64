# The set-up of a ctest run's homes (vantrel_run_homes in cmake/TestEnvironment.cmake):
#   cmake -DHOMES=<build>/test-homes -DRUN=<HOMES>/run-<pid> -DCACHE=<HOMES>/shader-cache -P TestHomes.cmake
# makes RUN afresh and removes the folders of runs whose process has ended (a run stopped before
# its cleanup), keeping those of the runs still going, and makes the shader cache CACHE when it is
# missing (it is kept, with what earlier runs put there).
if(NOT HOMES OR NOT RUN OR NOT CACHE)
  message(FATAL_ERROR "usage: cmake -DHOMES=DIR -DRUN=DIR -DCACHE=DIR -P TestHomes.cmake")
endif()
file(MAKE_DIRECTORY "${CACHE}")
file(GLOB runs LIST_DIRECTORIES true "${HOMES}/run-*")
foreach(dir IN LISTS runs)
  get_filename_component(name "${dir}" NAME)
  string(REGEX REPLACE "^run-" "" pid "${name}")
  if(NOT dir STREQUAL RUN AND pid MATCHES "^[0-9]+$" AND NOT EXISTS "/proc/${pid}")
    file(REMOVE_RECURSE "${dir}")
  endif()
endforeach()
file(REMOVE_RECURSE "${RUN}")
file(MAKE_DIRECTORY "${RUN}")
