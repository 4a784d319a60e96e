# JUCE modules compiled once into one static library that the program, every test binary and every
# benchmark link; the test and fuzz builds instrument it with the sanitizers of our own code.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(JUCEDEPS REQUIRED IMPORTED_TARGET
    libpng libjpeg zlib alsa freetype2 fontconfig x11)
# The audio codecs JUCE's FLAC and Ogg Vorbis formats call are not linked either: their headers
# serve JUCE's build, and platform/OnDemand.cpp loads the libraries on their first call.
pkg_check_modules(NRV_CODECS REQUIRED flac vorbis vorbisenc vorbisfile ogg)

# libGL is not linked: platform/OnDemand.cpp loads it on the first OpenGL call, so JUCE's
# OpenGL module must not bring it in either.
get_target_property(nrv_juce_opengl juce::juce_opengl ALIASED_TARGET)
if(NOT nrv_juce_opengl)
    set(nrv_juce_opengl juce::juce_opengl)
endif()
get_target_property(nrv_juce_opengl_libs ${nrv_juce_opengl} INTERFACE_LINK_LIBRARIES)
list(REMOVE_ITEM nrv_juce_opengl_libs GL)
set_target_properties(${nrv_juce_opengl} PROPERTIES INTERFACE_LINK_LIBRARIES "${nrv_juce_opengl_libs}")

# Our mends to JUCE: cmake/juce-patches/<module>-<what>.patch, paths "a/<module>/...", and our own
# source files that a patch includes, under cmake/juce-patches/<module>/ as they stand in the module.
# A patched module is copied into the build folder at configure time, patched there (exactly, see
# NorvaneJucePatch.cmake), our files added, and the copy is compiled in place of the installed one:
# its sources, and its headers for every program (the copies' folder is searched first), so a
# template a patch mends is the same in JUCE's code and ours. The copy is made again when a patch,
# one of our files or the installed module changes.
find_program(NRV_PATCH_PROGRAM patch REQUIRED)
set(NRV_JUCE_PATCHES ${CMAKE_CURRENT_LIST_DIR}/juce-patches)
include(${CMAKE_CURRENT_LIST_DIR}/NorvaneJucePatch.cmake)
function(nrv_patch_juce_module module)
    file(GLOB patches CONFIGURE_DEPENDS ${NRV_JUCE_PATCHES}/${module}-*.patch)
    list(SORT patches)
    set(installed_dir ${JUCE_MODULES_DIR}/${module})
    file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${installed_dir} ${installed_dir}/*)
    list(SORT installed)
    set(listing "")
    foreach(file IN LISTS installed)
        file(SHA256 ${installed_dir}/${file} hash)
        string(APPEND listing "${file} ${hash}\n")
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${installed_dir}/${file})
    endforeach()
    string(SHA256 installed_hash "${listing}")
    file(GLOB_RECURSE additions CONFIGURE_DEPENDS LIST_DIRECTORIES false ${NRV_JUCE_PATCHES}/${module}/*)
    list(SORT additions)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches} ${additions})
    set(parent ${PROJECT_BINARY_DIR}/juce-patched)
    set(stamp_text "JUCE ${JUCE_VERSION} ${installed_dir} ${installed_hash}")
    foreach(patch IN LISTS patches additions)
        file(SHA256 ${patch} hash)
        string(APPEND stamp_text " ${hash}")
    endforeach()
    set(stamp ${parent}/${module}.applied)
    set(applied "")
    if(EXISTS ${stamp})
        file(READ ${stamp} applied)
    endif()
    if(NOT applied STREQUAL stamp_text)
        file(REMOVE ${stamp})
        nrv_apply_juce_patches(${installed_dir} ${parent} ${NRV_PATCH_PROGRAM} ${patches})
        if(EXISTS ${NRV_JUCE_PATCHES}/${module})
            file(COPY ${NRV_JUCE_PATCHES}/${module} DESTINATION ${parent})
        endif()
    endif()
    # Our copy's headers before the installed ones, for JUCE's code and ours alike.
    get_target_property(includes ${module} INTERFACE_INCLUDE_DIRECTORIES)
    list(PREPEND includes ${parent})
    list(REMOVE_DUPLICATES includes)
    set_target_properties(${module} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${includes}")
    get_target_property(sources ${module} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${installed_dir}/" "${parent}/${module}/")
    set_target_properties(${module} PROPERTIES INTERFACE_SOURCES "${sources}")
    if(NOT applied STREQUAL stamp_text)
        # The copy keeps the installed files' times: a patch taken away must still rebuild.
        file(TOUCH ${sources})
        file(WRITE ${stamp} "${stamp_text}")
    endif()
endfunction()
# Text: a String is made only of well-formed UTF-8, whatever bytes it is made from (a file or
# folder name, the environment, the clipboard, a file's contents); JUCE measured text by decoding
# it and copied its bytes as they were, past the end of what it measured. Text read from UTF-16
# takes a surrogate pair as one character and a lone surrogate as U+FFFD.
nrv_patch_juce_module(juce_core)
# Images: the GIF reader read before its buffer when it took its first block. Drawing: an edge
# table moved past what its edges hold (a glyph far along a long line of text) overflowed.
nrv_patch_juce_module(juce_graphics)
# Drops: a dropped file's URI reaches the program as it came, its name's bytes not yet made text.
nrv_patch_juce_module(juce_gui_basics)

add_library(nrv_juce STATIC)
target_link_libraries(nrv_juce
    PRIVATE
        juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
        juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_basics juce::juce_audio_devices
        juce::juce_audio_formats juce::juce_audio_utils juce::juce_opengl
        juce::juce_cryptography
    PUBLIC
        PkgConfig::JUCEDEPS Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(nrv_juce PUBLIC
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_XSHM=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1)
target_compile_options(nrv_juce PRIVATE -w)
# The test and fuzz builds instrument JUCE as they do our own code, so a fault inside JUCE is
# reported where it happens. ThreadSanitizer's build leaves JUCE alone.
if(NRV_SANITIZE MATCHES "address")
    target_compile_options(nrv_juce PRIVATE ${NRV_SANITIZE_FLAGS})
    # Every program that links it gets the sanitizers' run time.
    target_link_options(nrv_juce INTERFACE ${NRV_SANITIZE_FLAGS})
endif()
target_include_directories(nrv_juce PRIVATE ${NRV_CODECS_INCLUDE_DIRS})
target_include_directories(nrv_juce INTERFACE $<TARGET_PROPERTY:nrv_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(nrv_juce INTERFACE $<TARGET_PROPERTY:nrv_juce,COMPILE_DEFINITIONS>)
