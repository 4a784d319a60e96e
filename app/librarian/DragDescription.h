#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace Velmora::TorvikRodaru
{
// What a preset or bank dragged between the browsers carries: the source tree's name ("Comp" or
// "Devi"), the drag kind ("DragTypeProject", "DragTypeBank" or "DragTypePreset") and the position
// text the browser writes.
struct DragDescription
{
    std::string treeName;
    std::string kind;
    std::string position;
};

// The three texts joined by ":dnd:".
std::string MakeDragDescription(const std::string& treeName, const std::string& kind, const std::string& position);
// The three texts of a description (a leading ":dnd:" is skipped); three empty texts unless there
// are exactly three.
DragDescription ParseDragDescription(const std::string& text);
DragDescription ParseDragDescription(const juce::DragAndDropTarget::SourceDetails& source);
} // namespace Velmora::TorvikRodaru
