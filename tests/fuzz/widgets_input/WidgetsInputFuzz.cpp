// Arbitrary bytes as a UI description that may hold combo boxes, text boxes and tab groups, built
// with the base widgets on a parameter store; then the same bytes through the widgets' run time.
// False and a log line, or a view; never a crash or a leak.
#include "tests/fuzz/widgets_input/InputWidgetsTail.h"
#include "tests/support/FuzzScratchFolder.h"
#include "tests/uilibrary/widgets/WidgetParameters.h"
#include "uilibrary/elements/ViewElements.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// Skips the look (its fonts are not part of the corpus).
struct FuzzBuilder : nrv::test::WidgetTestBuilder
{
    using WidgetTestBuilder::WidgetTestBuilder;
    bool LoadLookAndFeel(const DeclarativeUI::XmlNode*) override { return true; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = []
    {
        RegisterAllElements();
        return true;
    }();
    (void)registered;
    const std::filesystem::path folder = nrv::test::FuzzScratchFolder("widgets_input");
    const std::string path = (folder / "fuzz.xml").string();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    nrv::test::WidgetParameters store;
    for (int id = 1; id <= 3; ++id)
        for (int i = 0; i < id + 1; ++i)
            store[id].items.push_back("Item " + std::to_string(i));
    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(400, 300);
    {
        FuzzBuilder builder(root.get(), store);
        builder.BuildUI(path, "");
        store.Set(1, 0.5f);
        store.SetData(2, std::string("\x07\0\0\0", 4));
        // The view deletes its root before its builder.
        root.reset();
    }
    nrv::fuzz::RunInputWidgetsTail(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
