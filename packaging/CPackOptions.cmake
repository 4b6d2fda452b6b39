# Read by cpack. The package's files carry the date of the latest changelog
# entry rather than the build's, as Debian's own builds do, so that the same
# commit packs the same bytes; a SOURCE_DATE_EPOCH from the builder wins.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_QUORVEL_SOURCE_DATE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_QUORVEL_SOURCE_DATE_EPOCH})
endif()
