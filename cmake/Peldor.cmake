# The two helpers every package uses, so adding a package or a test is one line.
#
#   peldor_package(DEPS <targets...>)
#
# in src/<a>/<b>/CMakeLists.txt declares the static library peldor_<a>_<b> from every .cc file
# in that folder, and one test program peldor_<a>_<b>_test from its *_test.cc files. Test files
# named *_pg_test.cc need the test PostgreSQL: they form a second program with the CTest label
# "pg". Files named *_fuzz.cc are libFuzzer targets, built only with PELDOR_FUZZ, all of them by
# the target peldor_fuzzers; without it each is built as a replay program that runs the seed
# inputs kept in the folder <stem>_corpus beside it, as a test.
# DEPS lists exactly the packages (and outside libraries) the package uses; TEST_DEPS adds what
# only its tests use. PROGRAM <name> makes main.cc the entry point of the program <name>.
# UNITY_BATCH <n> sets how many of the package's files share a batch (see PELDOR_UNITY); ALONE
# <files...> are always compiled on their own (files that define a macro before their includes,
# which must not reach their batch-mates).

set(PELDOR_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough -Werror=return-type)
if(PELDOR_WERROR)
  list(APPEND PELDOR_WARNINGS -Werror)
endif()
# In a batch every file is an included one, so GCC would take a class a file defines around a
# file-local type for a header's, which this warning is about. Clang has no such warning.
if(PELDOR_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND PELDOR_WARNINGS -Wno-subobject-linkage)
endif()

# Test code runs once per build, so optimising it (a third of a test file's compile time at -O2, a
# tenth at -O1) never pays back; the code under test keeps the build type's flags.
set(PELDOR_TEST_OPTIMIZATION "$<$<CONFIG:Release,RelWithDebInfo>:-O0>")

function(peldor_target_name out dir)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/src" "${dir}")
  string(REPLACE "/" "_" name "${rel}")
  set(${out} "peldor_${name}" PARENT_SCOPE)
endfunction()

function(peldor_test_program name label)
  set(sources ${ARGN})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${PELDOR_TEST_LINKS} peldor_testing GTest::gmock_main)
  target_compile_options(${name} PRIVATE ${PELDOR_WARNINGS} ${PELDOR_TEST_OPTIMIZATION})
  peldor_launch_in_test_root(${name})
  set(properties FIXTURES_REQUIRED peldor_test_root)
  if(PELDOR_TEST_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${PELDOR_TEST_ENVIRONMENT}")
  endif()
  if(label STREQUAL "pg")
    # A test cluster's databases are shared by every program: each test takes a cluster for
    # itself (scripts/test.sh starts several and hands them out as CTest resources), so no test
    # sees another's rows or partitions.
    gtest_discover_tests(${name} PROPERTIES LABELS pg RESOURCE_GROUPS postgres:1 ${properties}
                         DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(${name} PROPERTIES LABELS unit ${properties} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

function(peldor_package)
  cmake_parse_arguments(PKG "" "PROGRAM;UNITY_BATCH" "DEPS;TEST_DEPS;ALONE" ${ARGN})
  peldor_target_name(target "${CMAKE_CURRENT_SOURCE_DIR}")
  file(GLOB all_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cc")
  set(lib_sources "")
  set(unit_tests "")
  set(pg_tests "")
  set(fuzzers "")
  foreach(f IN LISTS all_sources)
    if(PKG_PROGRAM AND f MATCHES "/main\\.cc$")
      set(program_main "${f}")
    elseif(f MATCHES "_pg_test\\.cc$")
      list(APPEND pg_tests "${f}")
    elseif(f MATCHES "_test\\.cc$")
      list(APPEND unit_tests "${f}")
    elseif(f MATCHES "_fuzz\\.cc$")
      list(APPEND fuzzers "${f}")
    else()
      list(APPEND lib_sources "${f}")
    endif()
  endforeach()

  foreach(f IN LISTS PKG_ALONE)
    set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/${f}" PROPERTIES
                                SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()

  if(lib_sources)
    add_library(${target} STATIC ${lib_sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} ${scope} ${PKG_DEPS})
  if(lib_sources)
    target_compile_options(${target} PRIVATE ${PELDOR_WARNINGS})
    if(PKG_UNITY_BATCH)
      set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${PKG_UNITY_BATCH})
    endif()
  endif()

  if(PKG_PROGRAM)
    add_executable(${PKG_PROGRAM} "${program_main}")
    target_link_libraries(${PKG_PROGRAM} PRIVATE ${target})
    target_compile_options(${PKG_PROGRAM} PRIVATE ${PELDOR_WARNINGS})
  endif()

  set(PELDOR_TEST_LINKS ${target} ${PKG_TEST_DEPS})
  if(unit_tests)
    peldor_test_program(${target}_test "" ${unit_tests})
  endif()
  if(pg_tests)
    peldor_test_program(${target}_pg_test pg ${pg_tests})
  endif()
  foreach(f IN LISTS fuzzers)
    get_filename_component(stem "${f}" NAME_WE)
    # Each target's seed inputs, kept beside it.
    set(seeds "${CMAKE_CURRENT_SOURCE_DIR}/${stem}_corpus")
    if(PELDOR_FUZZ)
      add_executable(${target}_${stem} "${f}")
      # Only the package: its test-only libraries (network stand-ins) need not build under clang.
      target_link_libraries(${target}_${stem} PRIVATE ${target})
      target_link_options(${target}_${stem} PRIVATE -fsanitize=fuzzer)
      if(NOT TARGET peldor_fuzzers)
        add_custom_target(peldor_fuzzers)
      endif()
      add_dependencies(peldor_fuzzers ${target}_${stem})
      # scripts/fuzz.sh finds a target's seeds by the target's name.
      file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz-seeds")
      file(CREATE_LINK "${seeds}" "${CMAKE_BINARY_DIR}/fuzz-seeds/${target}_${stem}" SYMBOLIC)
    else()
      # The same entry point built with the normal compiler, replaying the seeds as a test, so a
      # target that stops building or a seed that fails shows between fuzzing runs.
      add_executable(${target}_${stem}_replay "${f}" "${PROJECT_SOURCE_DIR}/testing/fuzz_replay_main.cc")
      target_link_libraries(${target}_${stem}_replay PRIVATE ${target})
      target_compile_options(${target}_${stem}_replay PRIVATE ${PELDOR_WARNINGS}
                             ${PELDOR_TEST_OPTIMIZATION})
      peldor_launch_in_test_root(${target}_${stem}_replay)
      add_test(NAME ${target}_${stem}_replay COMMAND ${target}_${stem}_replay "${seeds}")
      set_tests_properties(${target}_${stem}_replay PROPERTIES LABELS unit)
      peldor_use_test_root(${target}_${stem}_replay)
      if(PELDOR_TEST_ENVIRONMENT)
        set_tests_properties(${target}_${stem}_replay PROPERTIES
                             ENVIRONMENT "${PELDOR_TEST_ENVIRONMENT}")
      endif()
    endif()
  endforeach()

  peldor_add_subdirectories()
endfunction()

# Adds every folder below this one that has a CMakeLists.txt, looking through folders that have
# none (src/rest/restapi needs nothing in src/rest), so a new package needs no edit elsewhere.
# peldor_package calls it too, so packages nested in a package are found; a folder is added once
# however often it is reached.
function(peldor_add_subdirectories)
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARGC GREATER 0)
    set(dir "${ARGV0}")
  endif()
  file(GLOB children LIST_DIRECTORIES true "${dir}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(NOT IS_DIRECTORY "${child}")
      continue()
    endif()
    if(EXISTS "${child}/CMakeLists.txt")
      get_property(added GLOBAL PROPERTY PELDOR_ADDED_DIRS)
      if(NOT child IN_LIST added)
        set_property(GLOBAL APPEND PROPERTY PELDOR_ADDED_DIRS "${child}")
        add_subdirectory("${child}")
      endif()
    else()
      peldor_add_subdirectories("${child}")
    endif()
  endforeach()
endfunction()

#   peldor_benchmark(<name> <sources...> DEPS <targets...>)
function(peldor_benchmark name)
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  add_executable(${name} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark)
  target_compile_options(${name} PRIVATE ${PELDOR_WARNINGS})
endfunction()
