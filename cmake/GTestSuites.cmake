# Run by ctest when it starts (see vantrel_test_suites): registers one test per GoogleTest suite
# of a test binary, running that suite's cases in one process. The list is made again whenever
# the binary is newer than it.
#
# In: VANTREL_SUITES_EXE, VANTREL_SUITES_PREFIX, VANTREL_SUITES_LIST, VANTREL_SUITES_TIMEOUT,
#     VANTREL_SUITES_WORKING_DIR, VANTREL_SUITES_SERIAL (suites run alone).

function(vantrel_suites_write)
  set(exe "${VANTREL_SUITES_EXE}")
  set(script "")
  if(NOT EXISTS "${exe}")
    # Not built: one test that fails saying so, rather than none that silently pass.
    string(APPEND script "add_test([==[${VANTREL_SUITES_PREFIX}]==] [==[${exe}]==])\n")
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
  foreach(s IN LISTS suites)
    set(name "${VANTREL_SUITES_PREFIX}/${s}")
    string(APPEND script
      "add_test([==[${name}]==] [==[${exe}]==] [==[--gtest_filter=${s}.*]==] --gtest_brief=1)\n"
      "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${VANTREL_SUITES_TIMEOUT}"
      " WORKING_DIRECTORY [==[${VANTREL_SUITES_WORKING_DIR}]==])\n")
    list(FIND VANTREL_SUITES_SERIAL "${s}" serial)
    if(NOT serial EQUAL -1)
      # A suite that measures time runs while no other test loads the machine.
      string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES RUN_SERIAL TRUE)\n")
    endif()
  endforeach()
  file(WRITE "${VANTREL_SUITES_LIST}" "${script}")
endfunction()

if(NOT EXISTS "${VANTREL_SUITES_EXE}" OR NOT EXISTS "${VANTREL_SUITES_LIST}"
   OR "${VANTREL_SUITES_EXE}" IS_NEWER_THAN "${VANTREL_SUITES_LIST}")
  vantrel_suites_write()
endif()
if(EXISTS "${VANTREL_SUITES_LIST}.missing")
  include("${VANTREL_SUITES_LIST}.missing")
else()
  include("${VANTREL_SUITES_LIST}")
endif()
