# JUCE's number readers in its headers (CharacterFunctions::readDoubleValue and getDoubleValue, and
# a character pointer's getDoubleValue) are templates the patches leave as they are: they kept 18
# digits and overflowed on a long exponent. Numbers are
# read through juce::String, juce::var, XmlElement, JUCE's JSON reader or the JSON gate instead.
# cmake -DSOURCES=<project folder> -P this file
set(pattern "readDoubleValue|CharacterFunctions::getDoubleValue|getCharPointer\\(\\)\\.getDoubleValue|CharPointer_[A-Za-z0-9]+[^;]*\\.getDoubleValue")
set(found "")
foreach(folder app basictools platform uilibrary updatemanager ziptool testing tests bench)
    file(GLOB_RECURSE files ${SOURCES}/${folder}/*.cpp ${SOURCES}/${folder}/*.h ${SOURCES}/${folder}/*.hpp)
    foreach(file IN LISTS files)
        file(STRINGS ${file} lines REGEX "${pattern}")
        foreach(line IN LISTS lines)
            string(APPEND found "${file}: ${line}\n")
        endforeach()
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "JUCE's unmended number readers are called:\n${found}")
endif()
