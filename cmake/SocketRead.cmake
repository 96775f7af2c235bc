# The local server's read (src/server/drained_read.hpp) is built on Asio's
# private reactor interface, which any Boost release may change: it is used
# only with the releases it was checked against. With any other Boost the
# server uses the socket's own read (one receive more per keep-alive request)
# and the build goes on.
set(BREVALON_DRAINED_READ_BOOST 1.81.0)

# Sets <out> to "drained" or "plain" for the given Boost version, and says
# why when it is "plain".
function(brevalon_socket_read boost_version out)
  if(boost_version VERSION_EQUAL BREVALON_DRAINED_READ_BOOST)
    set(${out} drained PARENT_SCOPE)
  else()
    message(NOTICE "Boost ${boost_version}: the local server reads with the socket's own read. Its drained read "
                   "(src/server/drained_read.hpp) was checked against Boost ${BREVALON_DRAINED_READ_BOOST} only.")
    set(${out} plain PARENT_SCOPE)
  endif()
endfunction()
