# Target helpers: warnings, precompiled headers and visibility are set per target here,
# never per directory.

function(kv_target_defaults target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_FOREACH)
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# kv_add_library(name STATIC|SHARED PCH header SOURCES ... )
function(kv_add_library name kind)
    cmake_parse_arguments(ARG "" "PCH" "SOURCES" ${ARGN})
    add_library(${name} ${kind} ${ARG_SOURCES})
    kv_target_defaults(${name})
    if(ARG_PCH)
        target_precompile_headers(${name} PRIVATE ${ARG_PCH})
    endif()
endfunction()

# kv_add_test(name SOURCES ... LIBS ...): one GoogleTest executable, registered with CTest.
function(kv_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    kv_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} kavendu_test_support GTest::gtest)
    target_precompile_headers(${name} REUSE_FROM kavendu_test_support)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 180)
    endif()
    # Instrumented code runs several times slower: its deadlines grow with it.
    if(KAVENDU_SANITIZE)
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 4")
    endif()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KAVENDU_SNAPSHOT_DIR=${CMAKE_BINARY_DIR}/snapshots;QT_LOGGING_RULES=qt.qpa.*=false;${KAVENDU_SANITIZER_TEST_ENV}")
endfunction()
