/*
 * Packs the three texts of a drag into one string and splits such a string again at the same
 * separator, so both ends of a drag must go through these functions.
 */
#include "app/librarian/DragDescription.h"

#include <vector>

namespace Velmora::TorvikRodaru
{
namespace
{
const std::string kSeparator = ":dnd:";
} // namespace

std::string MakeDragDescription(const std::string& treeName, const std::string& kind, const std::string& position)
{
    return treeName + kSeparator + kind + kSeparator + position;
}

DragDescription ParseDragDescription(const std::string& text)
{
    // Because a leading separator is skipped, a description made with an empty tree name yields
    // two pieces and parses as three empty texts.
    std::size_t start = text.compare(0, kSeparator.size(), kSeparator) == 0 ? kSeparator.size() : 0;
    std::vector<std::string> pieces;
    for (;;)
    {
        const std::size_t at = text.find(kSeparator, start);
        // A fourth piece already rules the text out, so splitting stops there.
        pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos || pieces.size() > 3)
            break;
        start = at + kSeparator.size();
    }
    if (pieces.size() != 3)
        return {};
    return {pieces[0], pieces[1], pieces[2]};
}

DragDescription ParseDragDescription(const juce::DragAndDropTarget::SourceDetails& source)
{
    return ParseDragDescription(source.description.toString().toStdString());
}
} // namespace Velmora::TorvikRodaru
