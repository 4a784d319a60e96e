/*
 * Turns JSON text or a size-bounded file into a property tree, checking the text strictly before
 * Boost parses it and reporting each refusal as a json_parser_error.
 */
#include "updatemanager/JsonTree.h"

#include "platform/Json.h"
#include "platform/RegularFile.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sstream>

namespace Velmora::UpdateManager
{
void ReadJsonText(const std::string& text, const std::string& source, boost::property_tree::ptree& tree)
{
    const juce::Result checked = nrv::json::CheckJson(text);
    if (checked.failed())
        throw boost::property_tree::json_parser_error(checked.getErrorMessage().toStdString(), source, 0);
    // The property tree's reader does not know the byte-order mark.
    const std::size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    // Only a mark at the very start is cut, all three bytes of it.
    std::istringstream stream(text.substr(start));
    boost::property_tree::read_json(stream, tree);
}

void ReadJsonFile(const std::string& path, boost::property_tree::ptree& tree)
{
    const nrv::platform::RegularFileRead read =
        nrv::platform::ReadRegularFile(path, nrv::platform::kVersionScannerFileBound);
    if (!read.Ok())
        throw boost::property_tree::json_parser_error("cannot open file: " + read.reason, path, 0);
    ReadJsonText(read.bytes, path, tree);
}
} // namespace Velmora::UpdateManager
