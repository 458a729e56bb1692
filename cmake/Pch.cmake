# Precompiled headers for test programs: the standard library, fmt, GoogleTest and GoogleMock are
# parsed once per build instead of once per compiled batch. One target builds the set and every
# test program reuses it, which is valid only where the user sees the same macros as the builder:
# so each user also takes fmt's (FMT_SHARED), and GCC's -Winvalid-pch, an error under
# PELDOR_WERROR, says when the set could not be used. Libraries go without: at -O2, GCC 12 then
# reports its false array-bounds findings inside the standard library as if they were ours.
option(PELDOR_PCH "Precompile the headers every test program includes" ON)

if(PELDOR_PCH)
  add_library(peldor_pch_test OBJECT "${PROJECT_SOURCE_DIR}/cmake/pch/anchor.cc")
  target_precompile_headers(peldor_pch_test PRIVATE "${PROJECT_SOURCE_DIR}/cmake/pch/test.h")
  target_link_libraries(peldor_pch_test PRIVATE fmt::fmt GTest::gmock)
  target_compile_options(peldor_pch_test PRIVATE ${PELDOR_WARNINGS} ${PELDOR_TEST_OPTIMIZATION})
endif()

# Compiles the test program `target` with the precompiled headers.
function(peldor_use_test_pch target)
  if(PELDOR_PCH)
    target_precompile_headers(${target} REUSE_FROM peldor_pch_test)
    target_link_libraries(${target} PRIVATE fmt::fmt)
  endif()
endfunction()
