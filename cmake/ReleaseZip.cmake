# Writes the release zip: the two programs, README.txt (with the version, CR LF) and SHA256SUMS.
# cmake -DZIP=out.zip -DSTAGE=dir -DPROGRAMS=a.exe,b.exe -DREADME=README.txt -DVERSION=x.y.z
#       [-DSTRIP=strip] -P ReleaseZip.cmake
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
set(names)
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
foreach(program ${PROGRAMS})
  get_filename_component(name ${program} NAME)
  file(COPY_FILE ${program} ${STAGE}/${name})
  if(STRIP)
    execute_process(COMMAND ${STRIP} --strip-debug ${STAGE}/${name} COMMAND_ERROR_IS_FATAL ANY)
  endif()
  list(APPEND names ${name})
endforeach()

file(READ ${README} text)
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${STAGE}/README.txt "${text}")
list(APPEND names README.txt)

set(sums "")
foreach(name ${names})
  file(SHA256 ${STAGE}/${name} hash)
  string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE ${STAGE}/SHA256SUMS "${sums}")
list(APPEND names SHA256SUMS)

file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${names}
                WORKING_DIRECTORY ${STAGE} COMMAND_ERROR_IS_FATAL ANY)
