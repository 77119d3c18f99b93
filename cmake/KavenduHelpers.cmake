# Target helpers: warnings, precompiled headers and visibility are set per target here,
# never per directory.

function(kv_target_defaults target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_FOREACH)
    # Optimised builds put every function and object in a section of its own, so that the
    # application module's link can drop what nothing uses and lay out the code the start
    # runs side by side (src/app/CMakeLists.txt).
    target_compile_options(${target} PRIVATE "$<$<NOT:$<CONFIG:Debug>>:-ffunction-sections;-fdata-sections>")
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    # Meta-object code is compiled in the batches (kv_moc_in_batches); what AUTOMOC gathers
    # in its own unit is usually nothing, so that unit does not load the precompiled header.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Code linked into the test executables beside the shared library of the application code
# (KAVENDU_SHARED_TESTS) keeps every symbol visible, inline functions included: a static
# variable of an inline function or a template must be one object in the whole test process,
# not one in the executable and another in the library.
function(kv_visible_to_tests target)
    if(KAVENDU_SHARED_TESTS)
        set_target_properties(${target} PROPERTIES
            CXX_VISIBILITY_PRESET default
            VISIBILITY_INLINES_HIDDEN OFF)
    endif()
endfunction()

# kv_export_only(target MAP file SYMBOLS patterns... CLASSES_MARKED macro HEADERS headers...):
# the shared object `target` exports only the given C symbols (glob patterns) and every member,
# vtable and type information of the classes whose declaration carries the macro
# ("class MACRO Name"); the rest of what it links stays internal. Written as a version script
# because the objects may be built with default visibility.
function(kv_export_only target)
    cmake_parse_arguments(ARG "" "MAP;CLASSES_MARKED" "SYMBOLS;HEADERS" ${ARGN})
    set(lines "")
    foreach(symbol IN LISTS ARG_SYMBOLS)
        string(APPEND lines "    ${symbol};\n")
    endforeach()
    set(classes "")
    foreach(header IN LISTS ARG_HEADERS)
        file(STRINGS ${header} marked REGEX "(class|struct)[ \t]+${ARG_CLASSES_MARKED}[ \t]+[A-Za-z_][A-Za-z0-9_]*")
        foreach(line IN LISTS marked)
            string(REGEX REPLACE ".*(class|struct)[ \t]+${ARG_CLASSES_MARKED}[ \t]+([A-Za-z_][A-Za-z0-9_]*).*" "\\2" name "${line}")
            list(APPEND classes ${name})
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES classes)
    list(SORT classes)
    foreach(name IN LISTS classes)
        # Itanium names: members (also const ones), vtable, type information and its name.
        string(LENGTH ${name} n)
        string(APPEND lines "    _ZN${n}${name}*;\n    _ZNK${n}${name}*;\n    _ZTV${n}${name};\n    _ZTI${n}${name};\n    _ZTS${n}${name};\n")
    endforeach()
    file(CONFIGURE OUTPUT ${ARG_MAP} CONTENT "{\n  global:\n${lines}  local: *;\n};\n" @ONLY)
    target_link_options(${target} PRIVATE "-Wl,--version-script=${ARG_MAP}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARG_MAP})
endfunction()

# kv_moc(target file out_var): a build step running moc on one file of the target: for a
# header, <name>_moc.cpp (a name AUTOMOC does not take for a request of its own); for a source
# that declares a class of its own, the <name>.moc it includes, in an include directory of the
# target. moc gets the target's definitions and the project's include directories only, so it
# follows the project's headers but not Qt's and the standard library's, which AUTOMOC makes
# it read again for every file (about a second each; this way a few hundredths). What it
# misses from Qt's headers: a Q_MOC_INCLUDE of a Qt base class (a header the generated code
# does not need) and which Qt classes are QObjects, used only in the
# RegisterMethodArgumentMetaType fallback that Qt 6 does not reach, as the generated type
# table resolves pointer types.
function(kv_moc target file out_var)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${file})
    get_filename_component(rel_dir ${rel} DIRECTORY)
    get_filename_component(name ${file} NAME_WE)
    if(file MATCHES "\\.cpp$")
        set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc/include/${name}.moc)
        target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc/include)
    else()
        set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc/${rel_dir}/${name}_moc.cpp)
    endif()
    # moc does not create the folder it writes into, and neither does every generator (Ninja
    # makes an output's folder itself, Make does not).
    get_filename_component(out_dir ${out} DIRECTORY)
    file(MAKE_DIRECTORY ${out_dir})
    set(defines "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
    add_custom_command(OUTPUT ${out}
        COMMAND Qt6::moc "$<$<BOOL:${defines}>:-D$<JOIN:${defines},;-D>>"
            -I${PROJECT_SOURCE_DIR}/src/app -I${PROJECT_SOURCE_DIR}/src -I${PROJECT_SOURCE_DIR}/tests
            -o ${out} ${file}
        DEPENDS ${file} Qt6::moc
        COMMENT "moc ${rel}"
        COMMAND_EXPAND_LISTS VERBATIM)
    set_source_files_properties(${file} PROPERTIES SKIP_AUTOMOC ON)
    set_source_files_properties(${out} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
    set(${out_var} ${out} PARENT_SCOPE)
endfunction()

# kv_moc_sources(target): each source of the target that declares a class with Q_OBJECT
# itself gets the <name>.moc it includes from a moc step of its own (kv_moc).
function(kv_moc_sources target)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        if(source MATCHES "\\.cpp$")
            file(STRINGS ${source} macros REGEX "^[ \t]*Q_OBJECT" LIMIT_COUNT 1)
            if(macros)
                kv_moc(${target} ${source} moc_include)
                target_sources(${target} PRIVATE ${moc_include})
                set_source_files_properties(${moc_include} PROPERTIES HEADER_FILE_ONLY ON)
            endif()
        endif()
    endforeach()
endfunction()

# kv_moc_in_batches(target): the target's sources are compiled in batches written here rather
# than by CMake's unity build, so that a batch also holds the meta-object code of the headers
# of its sources (parsed there already) instead of one unit holding every header of the
# target; moc runs on each file as a build step of its own (kv_moc). The batches are the ones
# CMake's unity build makes (KAVENDU_UNITY_BATCH sources in the target's order) and they are
# linked in the order it links them (the last first), so static initialisation runs in the
# same order. A header without a source of its name has its code in the first batch of its
# folder. A file that gains a Q_OBJECT after CMake last ran is still handled by AUTOMOC until
# the next configure.
function(kv_moc_in_batches target)
    if(NOT KAVENDU_UNITY_BUILD)
        return()
    endif()
    kv_moc_sources(${target})
    get_target_property(sources ${target} SOURCES)
    set(moc_headers "")
    foreach(source IN LISTS sources)
        if(source MATCHES "\\.h$")
            file(STRINGS ${source} macros REGEX "^[ \t]*(Q_OBJECT|Q_GADGET|Q_NAMESPACE)" LIMIT_COUNT 1)
            if(macros)
                list(APPEND moc_headers ${source})
            endif()
        endif()
    endforeach()
    set(batch 0)
    set(in_batch 0)
    set(placed "")
    set(moc_outputs "")
    set(text_0 "")
    foreach(source IN LISTS sources)
        get_source_file_property(alone ${source} SKIP_UNITY_BUILD_INCLUSION)
        if(NOT source MATCHES "\\.cpp$" OR alone)
            continue()
        endif()
        if(in_batch EQUAL KAVENDU_UNITY_BATCH)
            math(EXPR batch "${batch} + 1")
            set(in_batch 0)
            set(text_${batch} "")
        endif()
        math(EXPR in_batch "${in_batch} + 1")
        string(APPEND text_${batch} "#include \"${source}\"\n")
        set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
        get_filename_component(dir ${source} DIRECTORY)
        get_filename_component(name ${source} NAME_WE)
        if(NOT DEFINED first_batch_of_${dir})
            set(first_batch_of_${dir} ${batch})
        endif()
        if("${dir}/${name}.h" IN_LIST moc_headers)
            kv_moc(${target} ${dir}/${name}.h moc_source)
            string(APPEND text_${batch} "#include \"${moc_source}\"\n")
            list(APPEND placed ${dir}/${name}.h)
            list(APPEND moc_outputs ${moc_source})
        endif()
    endforeach()
    foreach(header IN LISTS moc_headers)
        if(NOT header IN_LIST placed)
            get_filename_component(dir ${header} DIRECTORY)
            set(into 0)
            if(DEFINED first_batch_of_${dir})
                set(into ${first_batch_of_${dir}})
            endif()
            kv_moc(${target} ${header} moc_source)
            string(APPEND text_${into} "#include \"${moc_source}\"\n")
            list(APPEND moc_outputs ${moc_source})
        endif()
    endforeach()
    set(batch_files "")
    foreach(index RANGE ${batch})
        if(NOT text_${index} STREQUAL "")
            set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches/batch_${index}.cpp)
            file(CONFIGURE OUTPUT ${file} CONTENT "// Generated by CMake (kv_moc_in_batches).\n${text_${index}}" @ONLY)
            list(PREPEND batch_files ${file})
        endif()
    endforeach()
    set_source_files_properties(${batch_files} PROPERTIES SKIP_AUTOMOC ON)
    # The batches include the generated code, so its steps run before they compile.
    target_sources(${target} PRIVATE ${batch_files} ${moc_outputs})
    set_source_files_properties(${moc_outputs} PROPERTIES HEADER_FILE_ONLY ON)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
endfunction()

# kv_add_library(name STATIC|SHARED PCH header SOURCES ... )
function(kv_add_library name kind)
    cmake_parse_arguments(ARG "" "PCH" "SOURCES" ${ARGN})
    add_library(${name} ${kind} ${ARG_SOURCES})
    kv_target_defaults(${name})
    if(ARG_PCH)
        target_precompile_headers(${name} PRIVATE ${ARG_PCH})
    endif()
    kv_moc_in_batches(${name})
endfunction()

# kv_add_test(name SOURCES ... LIBS ... [TIMEOUT s] [SHARDS n]): one GoogleTest executable,
# registered with CTest; with SHARDS it is registered n times (name_1 … name_n), each running its
# share of the tests (GoogleTest's own sharding), so a long walk runs on several cores and each
# share keeps the whole deadline.
function(kv_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT;SHARDS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    kv_target_defaults(${name})
    kv_visible_to_tests(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} kavendu_test_support GTest::gtest)
    target_precompile_headers(${name} REUSE_FROM kavendu_test_support)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    kv_moc_sources(${name})
    # The deadline is for a test that hangs: a busy machine (two cores running four tests
    # each) takes several times as long as a quiet one.
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 420)
    endif()
    # Instrumented code runs several times slower: its deadlines grow with it.
    if(KAVENDU_SANITIZE)
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 4")
    endif()
    set(environment "QT_QPA_PLATFORM=offscreen;KAVENDU_SNAPSHOT_DIR=${CMAKE_BINARY_DIR}/snapshots;QT_LOGGING_RULES=qt.qpa.*=false;${KAVENDU_SANITIZER_TEST_ENV}")
    if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
        add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
        return()
    endif()
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(index RANGE ${last})
        math(EXPR number "${index} + 1")
        add_test(NAME ${name}_${number} COMMAND ${name} --gtest_brief=1)
        set_tests_properties(${name}_${number} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
            ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
    endforeach()
endfunction()

# The program and the modules it loads link their relative relocations packed
# (KAVENDU_RELR_LINK_OPTION, found in the top-level CMakeLists.txt), where the loader applies them.
function(kv_pack_relocations target)
    if(KAVENDU_RELR_LINK_OPTION)
        target_link_options(${target} PRIVATE ${KAVENDU_RELR_LINK_OPTION})
    endif()
endfunction()
