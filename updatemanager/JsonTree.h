#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <string>

namespace Velmora::UpdateManager
{
// JSON into a property tree, through the program's strict and bounded check first. Failures
// throw boost::property_tree::json_parser_error naming `source` and the line and column, as
// read_json would.
void ReadJsonText(const std::string& text, const std::string& source, boost::property_tree::ptree& tree);

// The whole file at `path`, read the same way.
void ReadJsonFile(const std::string& path, boost::property_tree::ptree& tree);
} // namespace Velmora::UpdateManager
