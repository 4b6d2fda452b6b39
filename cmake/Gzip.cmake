# quorvel_gzip(OUT SOURCE NAME): compresses SOURCE into the build tree as
# NAME.gz the way Debian does (gzip -9n: no file name, no time stamp, so the
# output depends on the content alone) and sets OUT to its path.
find_program(GZIP gzip REQUIRED)

function(quorvel_gzip out source name)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${GZIP} -9nf ${copy}
    DEPENDS ${source}
    VERBATIM)
  set(${out} ${copy}.gz PARENT_SCOPE)
endfunction()
