# Every test run owns one temporary root, handed to each test as TMPDIR: the set-up test of the
# fixture peldor_test_root makes it afresh before the first test, and its clean-up test removes
# it, with whatever the tests left in it (a test killed at its time-out, a death test's child that
# ended through _exit), after the last, however the tests ended. A plain ctest run does both;
# scripts/test.sh also removes it when the run is interrupted. Nothing of a run goes to the
# caller's own TMPDIR.
#
# The path is short, as unix-socket tests bind inside it and a socket's path may not pass 107
# bytes: not under the build tree but in the temporary directory of the configure (TMPDIR, else
# /tmp), named after the build tree so that two build trees never share a root.

if(DEFINED ENV{TMPDIR} AND NOT "$ENV{TMPDIR}" STREQUAL "")
  set(peldor_test_root_base "$ENV{TMPDIR}")
else()
  set(peldor_test_root_base "/tmp")
endif()
string(MD5 peldor_build_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${peldor_build_hash}" 0 8 peldor_build_hash)
set(PELDOR_TEST_ROOT "${peldor_test_root_base}/peldor-run-${peldor_build_hash}")
# scripts/test.sh reads it here.
file(WRITE "${CMAKE_BINARY_DIR}/test-root" "${PELDOR_TEST_ROOT}\n")

add_test(NAME peldor_test_root_setup
         COMMAND sh -c "rm -rf \"$1\" && mkdir -m 700 \"$1\"" sh "${PELDOR_TEST_ROOT}")
set_tests_properties(peldor_test_root_setup PROPERTIES FIXTURES_SETUP peldor_test_root)
add_test(NAME peldor_test_root_cleanup COMMAND "${CMAKE_COMMAND}" -E rm -rf "${PELDOR_TEST_ROOT}")
set_tests_properties(peldor_test_root_cleanup PROPERTIES FIXTURES_CLEANUP peldor_test_root)

# The test properties that give a test the run's root.
set(PELDOR_TEST_ROOT_PROPERTIES FIXTURES_REQUIRED peldor_test_root ENVIRONMENT_MODIFICATION
    "TMPDIR=set:${PELDOR_TEST_ROOT}")

# Gives the tests named the run's root.
function(peldor_use_test_root)
  set_tests_properties(${ARGN} PROPERTIES ${PELDOR_TEST_ROOT_PROPERTIES})
endfunction()
