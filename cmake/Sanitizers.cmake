# Sanitizer and fuzzing builds; each one wants a build folder of its own.
#
# QUILLORY_SANITIZE: every target is built with AddressSanitizer and
# UndefinedBehaviorSanitizer; the first report ends the process with a failure
# (no recovery), so a test that trips one fails.
#
# QUILLORY_FUZZ (clang only): every target is built with coverage for libFuzzer
# plus both sanitizers, and the fuzz targets in fuzz/ are added.

option(QUILLORY_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QUILLORY_FUZZ "Build the libFuzzer targets (clang only)" OFF)

set(_quillory_san_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

if(QUILLORY_SANITIZE OR QUILLORY_FUZZ)
  add_compile_options(${_quillory_san_flags})
  add_link_options(-fsanitize=address,undefined)
  # GCC's may-be-uninitialised analysis misfires on the instrumented standard
  # library (std::regex); the warning stays on in the plain builds.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

if(QUILLORY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUILLORY_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  # Coverage for the fuzzer in every library; only the targets link its main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
