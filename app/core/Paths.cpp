/*
 * Handles paths purely as strings. The lookups match both separator kinds in place, while
 * GetParentFolder strips and converts its input first, so its result has forward slashes
 * throughout. HasParentSegment splits with Tokenize and compares whole segments.
 */
#include "app/core/Paths.h"

#include "app/core/Utilities.h"

#include <vector>

namespace
{
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}
} // namespace

std::string StripTrailingSeparators(const std::string& path)
{
    std::size_t end = path.size();
    // Testing end first keeps end - 1 from wrapping when only separators remain.
    while (end > 0 && IsSeparator(path[end - 1]))
        --end;
    return path.substr(0, end);
}

std::string GetParentFolder(const std::string& path)
{
    // Stripping first makes "a\b\" give "a", not "a/b"; "/x" gives an empty string.
    const std::string normalised = ToForwardSlashes(StripTrailingSeparators(path));
    const auto last = normalised.rfind('/');
    return last == std::string::npos ? std::string() : normalised.substr(0, last);
}

std::string GetFileName(const std::string& path)
{
    // A trailing separator leaves nothing: "a/b/" gives "".
    const auto last = path.find_last_of("/\\");
    return last == std::string::npos ? path : path.substr(last + 1);
}

std::string RemoveExtension(const std::string& name)
{
    const auto dot = name.rfind('.');
    const auto separator = name.find_last_of("/\\");
    // In "v1.2/readme" the dot belongs to the folder, so the name stays whole.
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return name;
    return name.substr(0, dot);
}

std::string ReplaceAll(std::string text, const std::string& search, const std::string& replacement)
{
    // An empty search would match at every position and the loop would never end.
    if (search.empty())
        return text;
    for (auto at = text.find(search); at != std::string::npos; at = text.find(search, at + replacement.size()))
        text.replace(at, search.size(), replacement);
    return text;
}

std::string ToForwardSlashes(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

bool HasParentSegment(const std::string& relativePath)
{
    std::vector<std::string> segments;
    Tokenize(relativePath, segments, "/\\", false);
    for (const auto& segment : segments)
        if (segment == "..")
            return true;
    return false;
}
