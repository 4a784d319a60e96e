# Applies our mends to one JUCE module: copies `module_dir` into `parent` and applies each of
# `patches` there. A patch applies exactly or not at all: no fuzz and no offset, so a patch whose
# context has drifted from the installed JUCE stops the configure, naming it, rather than landing
# somewhere near where it was meant to.
# As a script: cmake -DMODULE_DIR=... -DPARENT=... -DPATCHES=a;b [-DPATCH_PROGRAM=...] -P this file.
function(nrv_apply_juce_patches module_dir parent patch_program)
    get_filename_component(module ${module_dir} NAME)
    file(REMOVE_RECURSE ${parent}/${module})
    file(COPY ${module_dir} DESTINATION ${parent})
    foreach(patch IN LISTS ARGN)
        execute_process(COMMAND ${patch_program} -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                --input ${patch}
            WORKING_DIRECTORY ${parent} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
        # A clean application says only which files it patched; any hunk it names did not apply
        # where it was written.
        if(failed OR output MATCHES "Hunk #")
            message(FATAL_ERROR "${patch} does not apply exactly to ${module_dir}:\n${output}")
        endif()
    endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT PATCH_PROGRAM)
        set(PATCH_PROGRAM patch)
    endif()
    nrv_apply_juce_patches(${MODULE_DIR} ${PARENT} ${PATCH_PROGRAM} ${PATCHES})
endif()
