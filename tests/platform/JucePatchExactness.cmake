# A JUCE patch applies exactly or stops the configure naming it: one patch against a module as it
# was written for, one whose context line has drifted (patch's default fuzz would still apply it)
# and one whose hunk has moved down a line.
# cmake -DAPPLIER=cmake/NorvaneJucePatch.cmake -DWORK=<scratch folder> -P this file
set(patch ${WORK}/juce_fake-mend.patch)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${patch} "--- a/juce_fake/text.txt\n+++ b/juce_fake/text.txt\n@@ -1,7 +1,7 @@\n"
    " one\n two\n three\n-four\n+FOUR\n five\n six\n seven\n")

# name; first lines of the installed file; whether the patch applies
set(cases "exact\;one\;TRUE" "drifted\;uno\;FALSE" "moved\;zero\\none\;FALSE")
foreach(case IN LISTS cases)
    list(GET case 0 name)
    list(GET case 1 head)
    list(GET case 2 applies)
    set(module ${WORK}/${name}/installed/juce_fake)
    file(WRITE ${module}/text.txt "${head}\ntwo\nthree\nfour\nfive\nsix\nseven\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -DMODULE_DIR=${module} -DPARENT=${WORK}/${name}/patched
            -DPATCHES=${patch} -P ${APPLIER}
        RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(applies)
        file(READ ${WORK}/${name}/patched/juce_fake/text.txt patched)
        if(failed OR NOT patched MATCHES "three\nFOUR\nfive")
            message(FATAL_ERROR "${name}: the patch did not apply:\n${output}")
        endif()
    elseif(NOT failed OR NOT output MATCHES "juce_fake-mend\\.patch[ \n]+does not apply exactly")
        message(FATAL_ERROR "${name}: the patch was not refused by name:\n${output}")
    endif()
endforeach()
