# GNU ld spends about ten seconds on each large test program; lld links the same programs in a
# fraction of that. Used when the compiler accepts it, else the compiler's default linker stays.
set(PELDOR_LINKER lld CACHE STRING "Linker the compiler drives (-fuse-ld=); empty for its default")
if(PELDOR_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=${PELDOR_LINKER}" PELDOR_LINKER_${PELDOR_LINKER}_WORKS)
  if(PELDOR_LINKER_${PELDOR_LINKER}_WORKS)
    add_link_options("-fuse-ld=${PELDOR_LINKER}")
  else()
    message(STATUS "The compiler cannot link with ${PELDOR_LINKER}: using its default linker")
  endif()
endif()

# Static libraries are thin archives: they name their objects instead of copying them, so a
# library costs no write of its own. Libraries are used only inside the build tree that made them.
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
