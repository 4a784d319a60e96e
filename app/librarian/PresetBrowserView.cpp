/*
 * Turns browser levels into drag-type texts and back through one table, so a text made for a level
 * reads back as that level.
 */
#include "app/librarian/PresetBrowserView.h"

namespace Velmora::TorvikRodaru
{
namespace
{
// Ordered by level, from 1: level 2 is entry 1, "DragTypeBank".
const char* const kDragTypes[] = {"DragTypeProject", "DragTypeBank", "DragTypePreset"};
} // namespace

std::string GetDragTypeText(int level)
{
    return level >= kProjectLevel && level <= kPresetLevel ? kDragTypes[level - 1] : "";
}

int GetDragType(const std::string& dragType)
{
    for (int level = kProjectLevel; level <= kPresetLevel; ++level)
        if (dragType == kDragTypes[level - 1])
            return level;
    return 0;
}
} // namespace Velmora::TorvikRodaru
