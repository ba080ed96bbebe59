# Unpacks the release zip into a fresh folder, checks its files against SHA256SUMS and that it holds
# only what a station user gets, and runs TarvelloExport.exe --version from it under Wine.
# cmake -DZIP=release.zip -DDIR=dir -DWINE=wine-run.sh -DEXPECTED="TarvelloExport x.y.z" -P ...
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${DIR} COMMAND_ERROR_IS_FATAL ANY)

file(GLOB held RELATIVE ${DIR} ${DIR}/*)
list(SORT held)
set(wanted README.txt SHA256SUMS Tarvello.exe TarvelloExport.exe)
if(NOT held STREQUAL wanted)
  message(FATAL_ERROR "The zip holds ${held}, not ${wanted}")
endif()

file(STRINGS ${DIR}/SHA256SUMS lines)
list(LENGTH lines count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "SHA256SUMS has ${count} lines, not 3")
endif()
foreach(line ${lines})
  string(REGEX MATCH "^([0-9a-f]+)  (.+)$" _ "${line}")
  file(SHA256 ${DIR}/${CMAKE_MATCH_2} hash)
  if(NOT hash STREQUAL CMAKE_MATCH_1)
    message(FATAL_ERROR "${CMAKE_MATCH_2}: SHA256SUMS says ${CMAKE_MATCH_1}, the file is ${hash}")
  endif()
endforeach()

execute_process(COMMAND ${WINE} ${DIR}/TarvelloExport.exe --version OUTPUT_VARIABLE out RESULT_VARIABLE status)
string(REGEX REPLACE "\r?\n$" "" line "${out}")
if(NOT status EQUAL 0 OR NOT line STREQUAL EXPECTED)
  message(FATAL_ERROR "TarvelloExport.exe --version from the zip: status ${status}, printed \"${out}\"")
endif()
message(STATUS "${line}")
