# Helpers shared by every folder: our own code gets warnings and, when asked, sanitizers (which
# cmake/NorvaneJuce.cmake gives the JUCE library too, except ThreadSanitizer's).
option(NRV_WERROR "Treat warnings in our own code as errors" OFF)
set(NRV_WARNING_FLAGS -Wall -Wextra -Wno-unused-parameter)
if(NRV_WERROR)
    list(APPEND NRV_WARNING_FLAGS -Werror)
endif()

# The one place the linker is chosen: these options follow CMAKE_EXE_LINKER_FLAGS on the link line,
# so a -fuse-ld given there would lose to them. LLVM's linker links a sanitized test program several
# times faster than the default one, so the test build (scripts/test.sh) links with lld.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld NRV_HAVE_LLD)
# Unsanitized builds (the program as shipped, the benchmarks) pack their relative relocations
# (DT_RELR): a megabyte of relocation records otherwise read, and kept resident, at every start.
# GNU ld writes them (with the C library's version tag the loader asks for); this LLD does not.
if(NOT NRV_SANITIZE)
    check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" NRV_HAVE_PACKED_RELOCS)
    if(NRV_HAVE_PACKED_RELOCS)
        set(NRV_HAVE_LLD OFF)
        add_link_options(-fuse-ld=bfd LINKER:-z,pack-relative-relocs)
    endif()
endif()
if(NRV_HAVE_LLD)
    # The compiler marks start-up code (static initialisers) and cold code by section name; keeping
    # those apart places every initialiser of the program side by side, so starting touches a few
    # pages of code instead of one in each object file.
    add_link_options(-fuse-ld=lld -Wl,-z,keep-text-section-prefix)
endif()

set(NRV_SANITIZE_FLAGS "")
if(NRV_SANITIZE)
    set(NRV_SANITIZE_FLAGS -fsanitize=${NRV_SANITIZE} -fno-omit-frame-pointer)
    # A sanitized build links some 180 test, fuzz and benchmark programs of over 100 MB each, enough
    # to fill a CI machine's disk. Position-dependent programs carry no relative relocations (a
    # fifth of each), and compressed debug information still gives the sanitizers' reports their
    # source lines: together they halve the build's size.
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>
        LINKER:--compress-debug-sections=zlib)
    # Each program keeps only the functions and data it can reach: a test links whole libraries
    # (and JUCE) for a few of their functions.
    add_compile_options(-ffunction-sections -fdata-sections)
    add_link_options(LINKER:--gc-sections)
    if(NRV_SANITIZE MATCHES "undefined")
        list(APPEND NRV_SANITIZE_FLAGS -fno-sanitize-recover=undefined -fno-sanitize=vptr)
        # GCC gives every undefined-behaviour check a record for its message, and AddressSanitizer
        # pads each record and describes it again: over half of every sanitized program, enough to
        # fill a CI machine's disk. A failed check therefore stops the program at once, and
        # AddressSanitizer reports it (handle_sigill, see scripts/test.sh) as "ILL" with the stack
        # and the source line of the check; -DNRV_UBSAN_MESSAGES=ON names the fault instead.
        # Clang (the fuzz build) leaves its records unpadded and keeps the messages.
        option(NRV_UBSAN_MESSAGES "Undefined-behaviour checks print their message (larger programs)" OFF)
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT NRV_UBSAN_MESSAGES)
            list(APPEND NRV_SANITIZE_FLAGS -fsanitize-undefined-trap-on-error)
        endif()
    endif()
    # A float converted to an int it does not fit is undefined, yet not part of "undefined":
    # asked for on its own, it stops the program like the rest.
    if(NRV_SANITIZE MATCHES "float-cast-overflow")
        list(APPEND NRV_SANITIZE_FLAGS -fno-sanitize-recover=float-cast-overflow)
    endif()
endif()

# Test programs' own sources are compiled without optimisation: GoogleTest's macros make large
# functions that take the optimiser twice as long as the rest of a sanitized build, and the code
# under test is optimised in its libraries. Their precompiled headers must match.
set(NRV_TEST_CODE_FLAGS -O0)

function(nrv_target_defaults target)
    target_compile_options(${target} PRIVATE ${NRV_WARNING_FLAGS} ${NRV_SANITIZE_FLAGS})
    target_link_options(${target} PUBLIC ${NRV_SANITIZE_FLAGS})
    nrv_use_precompiled_headers(${target})
endfunction()

# A module the program loads on demand names every library it needs, so a missing one shows at
# the link and not at the first use. Clang links its sanitizers' run time into programs only: a
# sanitized module leaves those symbols to the program that loads it.
function(nrv_module_defaults target)
    if(NOT (NRV_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
    nrv_target_defaults(${target})
endfunction()

# Our libraries are compiled a batch of sources at a time. Every source that includes JUCE gets its
# own copy of JUCE's colour constants and their start-up code, so fewer, larger objects mean less
# to run and less memory written at every start (and a faster cold build). Names local to one
# source must therefore be unique within its library. A source that needs flags of its own is kept
# out of the batches with the SKIP_UNITY_BUILD_INCLUSION source property.
option(NRV_UNITY "Compile our libraries in batches of sources (unity build)" ON)
set(NRV_UNITY_BATCH_SIZE 24 CACHE STRING "Sources per batch of a unity build")
# A library whose sources still repeat file-local names (XML helpers, slot aliases) compiles each
# source on its own until those names are made unique.
set(NRV_UNITY_EXCLUDED nrv_declarative)

# One static library per source folder: nrv_library(name SOURCES... DEPS...)
function(nrv_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    nrv_target_defaults(${name})
    if(NRV_UNITY AND NOT name IN_LIST NRV_UNITY_EXCLUDED)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${NRV_UNITY_BATCH_SIZE})
    endif()
endfunction()

# Precompiled headers. Parsing JUCE (and GoogleTest in the tests) again for each of several
# hundred sanitized sources was most of a cold build. Every target set up by nrv_target_defaults
# reuses a header precompiled once per kind of target. GCC takes a header only when the options
# and macros it saw match, so the kinds are: library (-fPIC) or program (-fPIE), with or without
# POCO (whose macros change the C library's headers), with or without GoogleTest, and test code
# (unoptimised) or not. GCC only: clang (the fuzz build) checks more of the flags and builds
# without them.
option(NRV_PCH "Share precompiled JUCE and GoogleTest headers between our targets" ON)
if(NRV_PCH AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(NRV_PCH OFF)
endif()
if(NRV_PCH AND CMAKE_CXX_COMPILER_LAUNCHER)
    # ccache sees through a precompiled header only with these two sloppinesses; it then hashes
    # the header's .gch with the source. A target whose sources use __DATE__ or __TIME__ goes
    # without both, so a cached object never carries an old date (ccache cannot cache a source
    # that uses a precompiled header without them).
    set(NRV_PCH_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

set(NRV_PCH_HEADERS
    <juce_gui_basics/juce_gui_basics.h> <juce_audio_basics/juce_audio_basics.h>
    <algorithm> <atomic> <chrono> <cstdint> <cstdlib> <filesystem> <fstream> <functional>
    <iostream> <map> <memory> <mutex> <optional> <set> <sstream> <string> <thread> <vector>)

function(nrv_use_precompiled_headers target)
    if(NRV_PCH)
        set_property(GLOBAL APPEND PROPERTY NRV_PCH_TARGETS ${target})
    endif()
endfunction()

# Whether one of the target's own sources uses __DATE__, __TIME__ or __TIMESTAMP__.
function(nrv_pch_uses_time_macros target out)
    set(found FALSE)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(NOT IS_ABSOLUTE ${source})
            set(source ${source_dir}/${source})
        endif()
        if(EXISTS ${source})
            file(STRINGS ${source} lines REGEX "__(DATE|TIME|TIMESTAMP)__")
            if(lines)
                set(found TRUE)
                break()
            endif()
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Every library whose usage requirements reach the target, directly or through other targets
# (a library's private links do not).
function(nrv_pch_link_closure target out)
    set(seen "")
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue item)
        if(item MATCHES "^\\$<LINK_ONLY:" OR item IN_LIST seen)
            continue()
        endif()
        # Imported targets found in another folder are not visible here: keep their names.
        list(APPEND seen ${item})
        if(NOT TARGET ${item})
            continue()
        endif()
        get_target_property(imported ${item} IMPORTED)
        get_target_property(type ${item} TYPE)
        if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY" AND item STREQUAL target)
            get_target_property(links ${item} LINK_LIBRARIES)
            if(links)
                list(APPEND queue ${links})
            endif()
        endif()
        get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND queue ${interface})
        endif()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Run once every folder is read: the kinds depend on what each target ends up linking.
function(nrv_share_precompiled_headers)
    get_property(targets GLOBAL PROPERTY NRV_PCH_TARGETS)
    set(empty_source ${PROJECT_BINARY_DIR}/pch/Empty.cpp)
    file(CONFIGURE OUTPUT ${empty_source} CONTENT "// Only here to build a shared precompiled header.\n")
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            set(kind program)
        elseif(type STREQUAL "STATIC_LIBRARY")
            set(kind library)
        else()
            continue()
        endif()
        nrv_pch_link_closure(${target} closure)
        nrv_pch_uses_time_macros(${target} time_macros)
        if(NOT "nrv_juce" IN_LIST closure OR time_macros)
            continue()
        endif()
        set(deps nrv_juce)
        set(headers ${NRV_PCH_HEADERS})
        if(closure MATCHES "(^|;)Poco::")
            string(APPEND kind _poco)
            if(NOT TARGET Poco::Foundation)
                find_package(Poco REQUIRED COMPONENTS Foundation)
            endif()
            list(APPEND deps Poco::Foundation)
        endif()
        if(kind MATCHES "^program" AND closure MATCHES "(^|;)GTest::gmock(;|$)")
            string(APPEND kind _gtest)
            list(APPEND deps GTest::gtest GTest::gmock)
            list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
            get_target_property(test_code ${target} NRV_TEST_CODE)
            if(test_code)
                string(APPEND kind _test)
            endif()
        endif()
        set(donor nrv_pch_${kind})
        if(NOT TARGET ${donor})
            add_library(${donor} OBJECT ${empty_source})
            target_link_libraries(${donor} PRIVATE ${deps})
            if(kind MATCHES "^program")
                set_target_properties(${donor} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
                target_compile_options(${donor} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
            endif()
            target_compile_options(${donor} PRIVATE ${NRV_WARNING_FLAGS} ${NRV_SANITIZE_FLAGS})
            if(kind MATCHES "_test$")
                target_compile_options(${donor} PRIVATE ${NRV_TEST_CODE_FLAGS})
            endif()
            target_precompile_headers(${donor} PRIVATE ${headers})
            if(NRV_PCH_LAUNCHER)
                set_target_properties(${donor} PROPERTIES CXX_COMPILER_LAUNCHER "${NRV_PCH_LAUNCHER}")
            endif()
        endif()
        target_precompile_headers(${target} REUSE_FROM ${donor})
        # A library that brings macros of its own into a target makes GCC skip the header with a
        # warning: the build gets slower, not broken.
        target_compile_options(${target} PRIVATE -Wno-error=invalid-pch)
        if(NRV_PCH_LAUNCHER)
            set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${NRV_PCH_LAUNCHER}")
        endif()
    endforeach()
endfunction()
if(NRV_PCH)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL nrv_share_precompiled_headers)
endif()
