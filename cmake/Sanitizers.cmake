# Sanitizer builds: -DKAVENDU_SANITIZE=address,undefined (any list -fsanitize= takes) in a
# build directory of its own, e.g. build-asan. Every target of the project is instrumented;
# Qt and the other system libraries are not, which AddressSanitizer allows.
set(KAVENDU_SANITIZE "" CACHE STRING "Sanitizers for every target (e.g. address,undefined); empty for none")
if(KAVENDU_SANITIZE)
    add_compile_options(-fsanitize=${KAVENDU_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    # clang 14 cannot emit the function-type check of -fsanitize=undefined for some of the
    # coroutines ("Cannot represent a difference across sections"), so no batch holding one
    # would compile; that one check is left out, every other check of the group stays.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 15
       AND KAVENDU_SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize=function)
    endif()
    add_link_options(-fsanitize=${KAVENDU_SANITIZE})
    # Qt keeps a few process-lifetime allocations that the leak checker would report at exit;
    # what the tests look for are invalid accesses and undefined behaviour.
    set(KAVENDU_SANITIZER_TEST_ENV "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

# libFuzzer targets (fuzz/): -DKAVENDU_FUZZ=ON with clang, usually with
# -DKAVENDU_SANITIZE=address,undefined, in a build directory of their own (scripts/fuzz.sh
# makes build-fuzz). Every target of the project then carries the coverage instrumentation
# the fuzzer steers by; only the fuzz targets link the fuzzer's main.
option(KAVENDU_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)
if(KAVENDU_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "KAVENDU_FUZZ needs clang, e.g. -DCMAKE_CXX_COMPILER=clang++-14")
    endif()
    # clang 14 cannot emit the function-type check of -fsanitize=undefined for coroutines
    # that also carry the fuzzer's coverage ("Cannot represent a difference across
    # sections"); that one check is left out of fuzz builds.
    add_compile_options(-fsanitize=fuzzer-no-link -fno-sanitize=function)
endif()
