// Arbitrary bytes as a UI description file: read, then its arrays expanded. Every failure is one of
// the readers' own exceptions.
#include "app/core/Exception.h"
#include "basictools/XmlTools.h"
#include "uilibrary/base/AliasExpansion.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The process id keeps fuzzers running side by side off each other's file.
    static const std::string path = "/tmp/nrv-xmlfile-fuzz-" + std::to_string(::getpid());
    {
        // The inner scope closes the file, so all bytes are written before it is read.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try
    {
        // rapidxml nodes live in the document and point into the parsed text, so both must outlive
        // root.
        xml_tools::Document document;
        std::string buffer;
        if (xml_tools::Node* root =
                xml_tools::ParseFileRootNode(path, document, buffer, nrv::platform::kLayoutFileBound))
        {
            Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponentAttributes context;
            // Gives arrays that use N in their expressions a defined value.
            context.mVariables["N"] = 3;
            Velmora::JuceVelmoraLib::DeclarativeUI::ReplaceNodeGetListOfAliasMap(root, context);
        }
    }
    catch (const Velmora::CException&)
    {
    }
    catch (const rapidxml::parse_error&)
    {
    }
    catch (const std::out_of_range&)
    {
    }
    // Reached after a caught exception too, so no file is left behind.
    std::remove(path.c_str());
    return 0;
}
