# Windows test programs under Wine: each program's tests run in one Wine process (the test <program>),
# which writes each test's result into a file; CTest lists every test as its own (a check of that file),
# so that it names each test that fails. Tests that need a process of their own (ISOLATED, gtest
# filter patterns) run in one more process, serial to every other test.
#
# The process that runs a program's tests (the test <program>, labelled "runner") ends with 0 whatever
# its tests did: it is no test of its own, and scripts/test.sh counts its tests, not it.
#
# A run of some tests for a locale or a zone fails when a test skips in it (the variable did not reach
# the program), and when its filter finds no test.
set(TARVELLO_SKIP_FAILS "\\[  SKIPPED \\]|\\[==========\\] 0 tests from")

# tarvello_wine_tests(PROGRAM [ISOLATED pattern...])
function(tarvello_wine_tests program)
  cmake_parse_arguments(W "" "" "ISOLATED" ${ARGN})
  set(results ${CMAKE_CURRENT_BINARY_DIR}/${program}.results)
  set(filter "*")
  if(W_ISOLATED)
    list(JOIN W_ISOLATED ":" isolated)
    set(filter "-${isolated}")
    add_test(NAME ${program}.isolated COMMAND ${program} --gtest_filter=${isolated})
    set_tests_properties(${program}.isolated PROPERTIES RUN_SERIAL ON TIMEOUT 600
      ENVIRONMENT "TARVELLO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endif()
  add_test(NAME ${program} COMMAND ${program} --gtest_filter=${filter})
  set_tests_properties(${program} PROPERTIES FIXTURES_SETUP ${program} TIMEOUT 1200 LABELS runner
    ENVIRONMENT "TARVELLO_SOURCE_DIR=${CMAKE_SOURCE_DIR};TARVELLO_TEST_RESULTS=${results}")
  # The tests are listed when CTest starts, from the program itself.
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${program}_wine_tests.cmake)
  file(GENERATE OUTPUT ${list_file} CONTENT
"execute_process(COMMAND ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh $<TARGET_FILE:${program}> --gtest_list_tests \"--gtest_filter=${filter}\"
  OUTPUT_VARIABLE listed RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  add_test(${program}.list ${CMAKE_COMMAND} -E echo \"${program} did not list its tests: \${status}\")
  set_tests_properties(${program}.list PROPERTIES WILL_FAIL ON)
  return()
endif()
string(REPLACE \"\\n\" \";\" lines \"\${listed}\")
foreach(line IN LISTS lines)
  if(line MATCHES \"^([^ ].*\\\\.)$\")
    set(suite \"\${CMAKE_MATCH_1}\")
  elseif(line MATCHES \"^  ([^ #]+)\")
    set(name \"\${suite}\${CMAKE_MATCH_1}\")
    string(REPLACE \"/\" \"~\" file \"\${name}\")
    add_test(\"\${name}\" sh ${CMAKE_SOURCE_DIR}/cmake/test-result.sh ${results} \"\${file}\")
    set_tests_properties(\"\${name}\" PROPERTIES FIXTURES_REQUIRED ${program} SKIP_RETURN_CODE 77)
  endif()
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${list_file})
endfunction()
