# JUCE modules compiled once, without sanitizers, into one static library that the program,
# every test binary and every benchmark link.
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
target_include_directories(nrv_juce PRIVATE ${NRV_CODECS_INCLUDE_DIRS})
target_include_directories(nrv_juce INTERFACE $<TARGET_PROPERTY:nrv_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(nrv_juce INTERFACE $<TARGET_PROPERTY:nrv_juce,COMPILE_DEFINITIONS>)
