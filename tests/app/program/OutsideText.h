#pragma once
// Outside text of every shape a box must hold beside its own words, as it reaches the real
// program: pasted into a name box, or as the path of a file chosen in the program's chooser.
#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace nrv::test::program
{
// Short; exactly as long as a box shows an outside text whole (nrv::text::kShownCharacters); as
// long as its way in takes it (a megabyte pasted, of which the program gets what JUCE reads of the
// clipboard; a path of some 4,000 characters, near the longest the system takes); of many lines.
enum class OutsideShape
{
    Short,
    AtTheBound,
    Longest,
    ManyLines
};
inline constexpr OutsideShape kOutsideShapes[] = {OutsideShape::Short, OutsideShape::AtTheBound, OutsideShape::Longest,
                                                  OutsideShape::ManyLines};

std::string Describe(OutsideShape shape);

// A text of that shape to paste, beginning with "../", which no name takes.
std::string PastedText(OutsideShape shape);

// The pasted text as a name box of one line takes it: as much as JUCE reads of the clipboard (its
// first 400,000 bytes), each line break a blank.
juce::String AsTaken(const std::string& pasted);

// A pipe named `name`, alone in its folder below the data root, at a path of that shape (of many
// lines: its name after a hundred lines).
juce::File PipeAtAPathShaped(OutsideShape shape, const juce::String& name);

// In the program's shown chooser titled `title`, the file `file` picked as a user picks it: its
// folder's path typed into the file box and opened with Return, then, until `taken` holds, a
// click into the list, End and Return, which take the list's last file (`file` must be it).
bool PickFromItsFolder(const std::string& title, const juce::File& file, const std::function<bool()>& taken);

// A box's text as the program's log gives it (LastBoxText): line breaks as " | ".
std::string AsLogged(const juce::String& text);
} // namespace nrv::test::program
