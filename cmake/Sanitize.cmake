# Sanitizers and fuzzing apply to every target, so set them before any is declared.
if(PELDOR_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # With the instrumentation GCC 12 no longer sees that Asio's coroutine frames are freed by the
  # operator delete that matches their allocator, and says so in every file that awaits a read.
  add_compile_options(-Wno-mismatched-new-delete)
  add_link_options(-fsanitize=address,undefined)
elseif(PELDOR_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  # Asio orders its reference counts and handler hand-offs with fences, which TSan does not model;
  # GCC says so in every file that inlines them, which -Werror would turn into a failed build.
  add_compile_options(-Wno-tsan)
  add_link_options(-fsanitize=thread)
  set(PELDOR_TEST_ENVIRONMENT
      "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan-suppressions.txt")
elseif(NOT PELDOR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "PELDOR_SANITIZE must be empty, address or thread, not '${PELDOR_SANITIZE}'")
endif()
if(PELDOR_SANITIZE)
  # The instrumentation hides from GCC's flow analysis that an engaged std::optional (or Beast's
  # boost::optional sizes) was set before it is read. The plain build keeps the warning, so the
  # sanitized builds can still treat every other warning as an error.
  add_compile_options(-Wno-maybe-uninitialized)
endif()

if(PELDOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
    message(FATAL_ERROR "PELDOR_FUZZ needs clang 16 or later: configure with -DCMAKE_CXX_COMPILER=clang++-16")
  endif()
  # libstdc++ 12 offers std::expected only when the compiler announces the concepts of C++20 in
  # full. Clang 16 and later build that header but still announce the older value up to clang 19.
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
    add_compile_options(-Wno-macro-redefined -D__cpp_concepts=202002L)
  endif()
  # Every library is instrumented for coverage; only fuzz targets link the libFuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
