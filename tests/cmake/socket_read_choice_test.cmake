# The local server's read chosen for the Boost that the build finds: the
# drained read only with the release it was checked against, the socket's own
# read with any other, so no Boost version stops the build.
# usage: cmake -DROOT=<source tree> -P socket_read_choice_test.cmake
include(${ROOT}/cmake/SocketRead.cmake)
foreach(case "1.81.0=drained" "1.81=drained" "1.80.0=plain" "1.82.0=plain" "1.83.0=plain" "1.90.0=plain")
  string(REPLACE "=" ";" parts "${case}")
  list(GET parts 0 version)
  list(GET parts 1 expected)
  brevalon_socket_read(${version} got)
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "Boost ${version}: the ${got} read was chosen, expected the ${expected} one")
  endif()
endforeach()
