# Helpers shared by every folder: our own code gets warnings and, when asked, sanitizers;
# the JUCE library never does.
option(NRV_WERROR "Treat warnings in our own code as errors" OFF)
set(NRV_WARNING_FLAGS -Wall -Wextra -Wno-unused-parameter)
if(NRV_WERROR)
    list(APPEND NRV_WARNING_FLAGS -Werror)
endif()

set(NRV_SANITIZE_FLAGS "")
if(NRV_SANITIZE)
    set(NRV_SANITIZE_FLAGS -fsanitize=${NRV_SANITIZE} -fno-omit-frame-pointer)
    if(NRV_SANITIZE MATCHES "undefined")
        list(APPEND NRV_SANITIZE_FLAGS -fno-sanitize-recover=undefined -fno-sanitize=vptr)
    endif()
endif()

function(nrv_target_defaults target)
    target_compile_options(${target} PRIVATE ${NRV_WARNING_FLAGS} ${NRV_SANITIZE_FLAGS})
    target_link_options(${target} PUBLIC ${NRV_SANITIZE_FLAGS})
endfunction()

# One static library per source folder: nrv_library(name SOURCES... DEPS...)
function(nrv_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    nrv_target_defaults(${name})
endfunction()
