# Run at the end of an install. Directories that the install makes take the
# builder's umask, but a package wants them 0755 whatever that was. Into a
# staging tree (DESTDIR, as a package build uses), every directory on the
# way to the installed files is set so; on a live system only the program's
# own documentation directory, the one directory that is its alone. The
# directories may be given relative to the prefix or in full.
set(modes
  OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)

if(NOT "$ENV{DESTDIR}" STREQUAL "")
  foreach(dir IN LISTS QUORVEL_INSTALL_DIRS)
    get_filename_component(path "${dir}" ABSOLUTE BASE_DIR "${CMAKE_INSTALL_PREFIX}")
    while(NOT path STREQUAL "/")
      file(CHMOD "$ENV{DESTDIR}${path}" DIRECTORY_PERMISSIONS ${modes})
      get_filename_component(path "${path}" DIRECTORY)
    endwhile()
  endforeach()
endif()
if(QUORVEL_DOC_DIR)
  get_filename_component(path "${QUORVEL_DOC_DIR}" ABSOLUTE BASE_DIR "${CMAKE_INSTALL_PREFIX}")
  file(CHMOD "$ENV{DESTDIR}${path}" DIRECTORY_PERMISSIONS ${modes})
endif()
