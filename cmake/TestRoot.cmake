# Every test run owns one temporary root, handed to each test as TMPDIR. A run is one ctest
# process: the set-up test of the fixture peldor_test_root makes the run's root afresh before the
# first test, and its clean-up test removes it, with whatever the tests left in it (a test killed
# at its time-out, a death test's child that ended through _exit), after the last, however the
# tests ended. Roots are named after the ctest process, whose children the tests are, so two runs
# on one build tree at once never share or remove each other's root; the set-up also removes the
# roots of runs that ended without their clean-up (scripts/test.sh does as well when it ends).
# Nothing of a run goes to the caller's own TMPDIR.
#
# The path is short, as unix-socket tests bind inside it and a socket's path may not pass 107
# bytes: not under the build tree but in the temporary directory of the configure (TMPDIR, else
# /tmp), "peldor-run-", a hash of the build tree and the run's process id.

if(DEFINED ENV{TMPDIR} AND NOT "$ENV{TMPDIR}" STREQUAL "")
  set(peldor_test_root_base "$ENV{TMPDIR}")
else()
  set(peldor_test_root_base "/tmp")
endif()
string(MD5 peldor_build_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${peldor_build_hash}" 0 8 peldor_build_hash)
set(PELDOR_TEST_ROOT_PREFIX "${peldor_test_root_base}/peldor-run-${peldor_build_hash}")
# scripts/test.sh reads it here.
file(WRITE "${CMAKE_BINARY_DIR}/test-root-prefix" "${PELDOR_TEST_ROOT_PREFIX}\n")

set(peldor_test_root_script "${CMAKE_CURRENT_LIST_DIR}/test_root.sh")
add_test(NAME peldor_test_root_setup
         COMMAND sh "${peldor_test_root_script}" setup "${PELDOR_TEST_ROOT_PREFIX}")
set_tests_properties(peldor_test_root_setup PROPERTIES FIXTURES_SETUP peldor_test_root)
add_test(NAME peldor_test_root_cleanup
         COMMAND sh "${peldor_test_root_script}" cleanup "${PELDOR_TEST_ROOT_PREFIX}")
set_tests_properties(peldor_test_root_cleanup PROPERTIES FIXTURES_CLEANUP peldor_test_root)

# The command put before a test's own, which runs it with TMPDIR set to its run's root.
set(PELDOR_TEST_LAUNCHER sh "${peldor_test_root_script}" run "${PELDOR_TEST_ROOT_PREFIX}")

add_test(NAME test_root_test COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/test_root_test.sh")
set_tests_properties(test_root_test PROPERTIES LABELS unit)

# Gives the tests named the run's root; their commands start with PELDOR_TEST_LAUNCHER, or their
# programs have it (peldor_launch_in_test_root).
function(peldor_use_test_root)
  set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED peldor_test_root)
endfunction()

# Puts PELDOR_TEST_LAUNCHER before every test command that runs the programs named, including the
# ones gtest_discover_tests adds. CMake 3.25 has no test launcher of its own (3.29's
# TEST_LAUNCHER): a target's emulator is the command it puts before the program in a test, and
# gtest_discover_tests uses it too.
function(peldor_launch_in_test_root)
  set_target_properties(${ARGN} PROPERTIES CROSSCOMPILING_EMULATOR "${PELDOR_TEST_LAUNCHER}")
endfunction()
