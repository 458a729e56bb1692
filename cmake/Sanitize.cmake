# Sanitizers and fuzzing apply to every target, so set them before any is declared.
if(PELDOR_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(PELDOR_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT PELDOR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "PELDOR_SANITIZE must be empty, address or thread, not '${PELDOR_SANITIZE}'")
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
