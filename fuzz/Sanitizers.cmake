# The whole program's code is built for the harnesses: instrumented for libFuzzer's coverage and
# checked by AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VELLISENT_BUILD_FUZZERS needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
set(VELLISENT_SANITIZERS address,undefined)
add_compile_options(-fsanitize=fuzzer-no-link,${VELLISENT_SANITIZERS} -fno-omit-frame-pointer
  -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=${VELLISENT_SANITIZERS})
