# The tests' own PostgreSQL server, a CTest fixture: postgres.start makes a cluster in the build folder
# and starts it on a free port (cmake/postgres.sh), postgres.stop stops it and removes the folder.
# Tests that need it name the fixture "postgres" and read the connection's server part from the file that
# TARVELLO_POSTGRES names.
set(TARVELLO_POSTGRES_DIR ${CMAKE_BINARY_DIR}/postgres)
if(TARVELLO_TESTS AND NOT TEST postgres.start)
  add_test(NAME postgres.start COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/postgres.sh start ${TARVELLO_POSTGRES_DIR})
  add_test(NAME postgres.stop COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/postgres.sh stop ${TARVELLO_POSTGRES_DIR})
  set_tests_properties(postgres.start PROPERTIES FIXTURES_SETUP postgres TIMEOUT 60)
  set_tests_properties(postgres.stop PROPERTIES FIXTURES_CLEANUP postgres TIMEOUT 60)
endif()

# tarvello_needs_postgres(PROGRAM): the tests of a tarvello_test program run with the server up.
function(tarvello_needs_postgres program)
  set(env "TARVELLO_POSTGRES=${CMAKE_BINARY_DIR}/postgres/connection")
  if(WIN32)
    # The program's one run, which each listed case reads its result from.
    set_property(TEST ${program} APPEND PROPERTY FIXTURES_REQUIRED postgres)
    set_property(TEST ${program} APPEND PROPERTY ENVIRONMENT ${env})
  else()
    # The cases are listed when CTest starts: give each the fixture once they are.
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${program}_postgres.cmake)
    file(WRITE ${file} "set_tests_properties(\${${program}_TESTS} PROPERTIES FIXTURES_REQUIRED postgres\n"
      "  ENVIRONMENT \"TARVELLO_SOURCE_DIR=${CMAKE_SOURCE_DIR};${env}\")\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
  endif()
endfunction()
