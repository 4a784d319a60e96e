// Painting a result list of 10,000 rows inside its zoomable viewport, beside a plain juce::ListBox
// painting the same visible rows with the same texts and font. Needs a display. Prints both in
// microseconds and the ratio (goal: at most 1.3).
// Then refilling a filter list with 200 names (entries, flow layout, refresh), beside a plain
// component that sets the texts of 200 reused juce::TextButtons and places them in rows by their
// text widths (goal: at most 1.5).
// Then one keystroke in the search bar of a whole browser over 10,000 presets (the search bar's
// signal, the refresh with its query, the rows, the paint), beside the SQLite C interface running
// the same six statements and a plain juce::ListBox updated and painted with the same rows
// (goal: at most 1.5).
// Then one preset file from the toolbar's "NewPresetToLoad" to its "StopLoadPreset", beside the
// preset framework's LoadPresetFile and the manager's LoadPreset of the same file called directly
// (goal: at most 1.1).
// Then the information viewer's reading of a selection of 500 presets (the merge query, the factory
// query, the characteristics and the playlists into its record), beside the SQLite C interface
// running the same statements into the same record (goal: at most 1.3).
#include "app/core/Resources.h"
#include "bench/MedianTime.h"
#include "bench/PresetDatabaseFill.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/look/AFont.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/preset/PresetFiles.h"
#include "uilibrary/presetbrowser/BrowserToolbarPreset.h"
#include "uilibrary/presetbrowser/PresetBrowser.h"
#include "uilibrary/presetbrowser/PresetBrowserResultList.h"
#include "uilibrary/presetbrowser/PresetInfoViewer.h"
#include "uilibrary/presetbrowser/SmartFilledComponent.h"
#include "uilibrary/presetbrowser/SmartSearchBar.h"
#include "uilibrary/presetdb/PresetBrowserController.h"
#include "uilibrary/widgets/ZoomableComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <sqlite3.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// Used for the rows given to the result list and for PlainModel's row count, so both lists have
// the same length and the same scroll offset shows the same rows.
constexpr int kRows = 10000;
constexpr int kPaints = 200;

// Both painted lists take their first column from here, so they draw identical texts.
std::string Name(int i)
{
    return "Preset " + std::to_string(i);
}

// Stands in for the result list's painting: a stripe on every second row and two texts per row. It
// stores no rows, since the texts follow from the row number.
class PlainModel : public juce::ListBoxModel
{
public:
    explicit PlainModel(juce::Font font)
        : mFont(std::move(font))
    {
    }
    int getNumRows() override { return kRows; }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool) override
    {
        // A margin of 5% on each side and two columns between them. At a width of 400, m is 20 and
        // c is 180: the stripe runs from 20 to 380, the first text starts at 30 and the second at
        // 220.
        const int m = static_cast<int>(static_cast<float>(width) * 0.05f);
        const int c = width / 2 - m;
        if (row % 2 == 0)
        {
            g.setColour(juce::Colour(0xff1d1d1d));
            g.fillRect(m, 0, width - 2 * m, height);
        }
        g.setFont(mFont);
        g.setColour(juce::Colour(0xffe0e0e0));
        g.drawText(Name(row), m + 10, 0, c, height, juce::Justification::centredLeft, false);
        g.drawText("Lead", c + 2 * m, 0, c, height, juce::Justification::centredLeft, false);
    }

private:
    juce::Font mFont;
};

// Both the length of each name set and the number of buttons PlainButtons creates; Fill must not
// be given more names than this, as it takes one button per name.
constexpr int kNames = 200;
constexpr int kRefills = 200;

// Reused text buttons placed in rows as wide as their texts, as the filter list's flow does.
class PlainButtons : public juce::Component
{
public:
    explicit PlainButtons(juce::Font font)
        : mFont(std::move(font))
    {
        setSize(400, 40);
        // The buttons are created once and owned by the array, so a refill pays only for texts and
        // positions and not for building components.
        for (int i = 0; i < kNames; ++i)
            addAndMakeVisible(mButtons.add(new juce::TextButton()));
    }
    void Fill(const std::vector<std::string>& names)
    {
        // Starting at the right edge makes the first button wrap at once, which moves row from -1
        // to 0 and x to 0 without a special case.
        int x = getWidth();
        int row = -1;
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            juce::TextButton& button = *mButtons[static_cast<int>(i)];
            const juce::String text = juce::String::fromUTF8(names[i].c_str());
            button.setButtonText(text);
            const int width = static_cast<int>(mFont.getStringWidthFloat(text) + 10.0f);
            // A button needs its width plus a gap of one pixel. With a width of 400 and buttons 60
            // wide, six fit and leave x at 366; the seventh would end at 427 and opens the next
            // row.
            if (x + width + 1 > getWidth())
            {
                ++row;
                x = 0;
            }
            // Rows are 21 pixels apart, 20 for the button and one for the gap.
            button.setBounds(x, row * 21, width, 20);
            x += width + 1;
        }
        // row is the index of the last row, so three rows give 1 + 3 * 21 = 64. With no names row
        // is still -1 and the height is 1.
        setSize(getWidth(), 1 + (row + 1) * 21);
    }

private:
    juce::Font mFont;
    juce::OwnedArray<juce::TextButton> mButtons;
};

// The refill of a filter list beside the plain buttons; the ratio.
double FilterListRatio()
{
    // Two sets without a name in common, so a refill that switches between them changes every text
    // and cannot gain from entries that are already right.
    std::vector<std::string> names[2];
    for (int i = 0; i < kNames; ++i)
    {
        names[0].push_back("Pack " + std::to_string(i));
        names[1].push_back("Type " + std::to_string(i * 7));
    }
    const juce::Font font = AFont::GetInstance()->GetFont("DejaVuSans.ttf").withHeight(15.0f);
    SmartFilledComponentAttributes attributes;
    attributes.table = "Packs";
    attributes.column = "pi.pack";
    attributes.itemHeight = 20;
    attributes.backgroundColour = juce::Colour(0xff202020);
    attributes.activeColour = juce::Colour(0xffc0a000);
    SmartFilledComponent list("Packs Filter", attributes, nullptr);
    list.SetFont(font);
    list.setSize(400, 40);
    list.InitAfterAllGUILoaded(nullptr);
    // The matching names cover both sets, 400 in all, and are set once before the timing, so that
    // they need no change between rounds.
    std::vector<std::string> matching = names[0];
    matching.insert(matching.end(), names[1].begin(), names[1].end());
    list.SetMatchingNames(matching);
    PlainButtons plain(font);
    // Each side refills with the other set of names than its last round; the best round of each,
    // alternating, so a busy machine slows both alike.
    int listRound = 0;
    // Each side has its own counter, so each one switches sets on every call of its own, whatever
    // the other does. The increment comes first, so both begin with names[1].
    int plainRound = 0;
    const auto [ours, theirs] = nrv::bench::BestOfAlternating<std::micro>(
        kRefills, [] {}, [&] { list.SetItems(names[++listRound % 2], false, false); },
        [&] { plain.Fill(names[++plainRound % 2]); });
    const double ratio = ours / theirs;
    std::cout << "filter list refill of " << kNames << " names: " << ours << " us, juce::TextButtons: " << theirs
              << " us, ratio " << ratio << " (goal <= 1.5)\n";
    return ratio;
}

// The size of the index in both the keystroke and the information viewer measurements, each of
// which fills a database of its own.
constexpr int kPresets = 10000;
constexpr int kKeystrokes = 40;

// The rows of the baseline's list.
class PlainRowsModel : public juce::ListBoxModel
{
public:
    explicit PlainRowsModel(juce::Font font)
        : mFont(std::move(font))
    {
    }
    int getNumRows() override { return static_cast<int>(rows.size()); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool) override
    {
        // A juce::ListBox may ask for a row past the end, since it also paints the empty part
        // below the last row.
        if (row < 0 || row >= getNumRows())
            return;
        const auto& [name, second] = rows[static_cast<std::size_t>(row)];
        g.setFont(mFont);
        g.setColour(juce::Colour(0xffe0e0e0));
        g.drawText(name, 10, 0, width / 2 - 10, height, juce::Justification::centredLeft, false);
        g.drawText(second, width / 2, 0, width / 2, height, juce::Justification::centredLeft, false);
    }
    // Public because KeystrokeRatio refills it directly. After a change the list box needs
    // updateContent, or it goes on with the old number of rows.
    std::vector<std::pair<juce::String, juce::String>> rows;

private:
    juce::Font mFont;
};

// Returns a copy, because SQLite's pointer is valid only until the statement is stepped, reset or
// finalized. A null column becomes an empty string.
std::string Text(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// The view for the keystroke measurement. KeystrokeRatio finds its parts by the titles
// "searchbar", "PRL Body" and "Results", and the one connection at the end carries SearchChanged
// to the browser's UpdateResult. Without that connection a new search text would not reach the
// browser.
std::string BrowserDescription()
{
    // Writes one filter list element. The attributes go into the tag as they are, so callers pass
    // finished XML attributes; the position and size are the same for each list, as only the
    // result list is painted.
    const auto list = [](const std::string& element, const std::string& title, const std::string& attributes)
    {
        return "<" + element + " title=\"" + title +
               "\" x=\"0\" y=\"0\" w=\"150\" h=\"30\" item-h=\"BROWSER_LINE_HEIGHT\" " + attributes + "/>";
    };
    // The two pack lists read the same column and differ only in their factory filter, which is
    // why KeystrokeRatio has two pack statements. A change to the lists here calls for a matching
    // change there, or the two sides no longer do the same work.
    return R"(<rootnode><constants>
        <double name="BROWSER_LINE_HEIGHT" value="20"/><double name="BROWSER_FONTSIZE_TEXT" value="12"/>
        <double name="BROWSER_FONTSIZE_TITLE_1" value="9"/><double name="BROWSER_FONTSIZE_TITLE_2" value="12"/>
        <double name="BROWSER_SCROLLBAR_WIDTH" value="8"/><string name="BROWSER_FONT" value="DejaVuSans.ttf"/>
        <string name="BROWSER_GLOB_COLOR_1" value="FFE0E0E0"/><string name="BROWSER_GLOB_COLOR_2" value="FF404040"/>
        <string name="BROWSER_GLOB_COLOR_3" value="FF202020"/><string name="BROWSER_GLOB_COLOR_6" value="FFFFFFFF"/>
        <string name="BROWSER_SPEC_COLOR_2" value="FFC0A000"/><string name="BROWSER_SPEC_COLOR_3" value="FF0060C0"/>
        <string name="BROWSER_SPEC_COLOR_4" value="FF303050"/></constants>
        <components x="0" y="0" w="700" h="400">
        <presetbrowser title="Browser" x="0" y="0" w="700" h="400">)" +
           list("smartfilledcomponent", "User Packs Filter",
                R"(table="Packs" column="pi.pack" filter-column="factory" filter-value="0")") +
           list("smartfilledcomponent", "Factory Packs Filter",
                R"(table="Packs" column="pi.pack" filter-column="factory" filter-value="1")") +
           R"(<zoomablecomponent title="Filter Viewport" x="0" y="60" w="150" h="40" attached_comp="Types Filter">)" +
           list("smartfilledcomponent", "Types Filter", R"(table="Types" column="pi.type")") + "</zoomablecomponent>" +
           list("filtercharacteristicsholder", "Characteristics Filter", R"(table="Characteristics" column="name")") +
           list("playlistcomponent", "Playlists Filter", R"(table="Playlists" column="name" elem-by-row="1")") +
           list("smartfilledcomponent", "Instruments Filter", R"(table="Instruments" column="pi.instrument_key")") +
           R"(<button title="clear_filter_button" x="0" y="190" w="40" h="20"/>
        <zoomablecomponent title="Results" x="300" y="40" w="400" h="340" attached_comp="PRL Body">
          <presetbrowserresultlist title="PRL Body" x="0" y="0" w="400" h="340"/></zoomablecomponent>
        <presetbrowserresultlistheader title="PRL Header" x="300" y="0" w="400" h="40">
          <button title="PRL Header Sort Button 1" x="100" y="20" w="10" h="10"/>
          <button title="PRL Header Sort Button 2" x="120" y="20" w="10" h="10"/>
          <button title="PRL Header Sel Button" x="140" y="20" w="10" h="10"/></presetbrowserresultlistheader>
        <presetbrowserresultlistfooter title="PRL Footer" x="300" y="380" w="400" h="20"/>
        <smartsearchbar title="searchbar" x="0" y="215" w="150" h="20"/>
        <okcanceldialog title="missing playlist delete dialog" x="0" y="0" w="10" h="10" window-title="Delete"/>
        </presetbrowser></components><actions>
        <connect title="c1" src="searchbar" signal="SearchChanged" slot="UpdateResult" dest="Browser"/>
        </actions></rootnode>)";
}

// One keystroke through the whole browser beside the C interface and a plain list; the ratio, or
// a negative value when the view did not build or the two disagree.
double KeystrokeRatio(const juce::File& folder)
{
    const std::string path = folder.getChildFile("browser.db").getFullPathName().toStdString();
    auto made = std::make_unique<PresetBrowserController>(path, std::vector<std::string>{}, "", false, false);
    // The presets go in while made still owns the controller; after the move below it is null. It
    // also means that the view is built over a full index.
    nrv::bench::FillPresetDatabase(made->GetPresetDatabase().GetDatabase(), folder.getFullPathName().toStdString(),
                                   kPresets);
    BasicPresetManager::GetInstance()->SetPresetBrowserController(std::move(made));
    RegisterAllElements();
    const juce::File description = folder.getChildFile("browser.xml");
    description.replaceWithText(BrowserDescription());
    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(700, 400);
    auto builder = std::make_unique<BasicUIBuilder>(root.get());
    const bool built = builder->BuildUI(description.getFullPathName().toStdString(), "");
    // The casts give null both for a missing title and for an element of another type, so the
    // check below covers the two cases.
    auto* bar = dynamic_cast<SmartSearchBar*>(builder->FindComponent("searchbar"));
    auto* list = dynamic_cast<PresetBrowserResultList*>(builder->FindComponent("PRL Body"));
    auto* zoom = dynamic_cast<ZoomableComponent*>(builder->FindComponent("Results"));
    // On failure the view is destroyed before the controller is reset, as at the end of the
    // function, so no component outlives the controller it works with.
    if (!built || bar == nullptr || list == nullptr || zoom == nullptr)
    {
        root.reset();
        BasicPresetManager::GetInstance()->ResetPresetBrowserController();
        return -1.0;
    }
    const juce::Rectangle<int> view = zoom->GetViewArea();
    // An image needs at least one pixel each way, even if the view area came out empty.
    juce::Image image(juce::Image::ARGB, std::max(1, view.getWidth()), std::max(1, view.getHeight()), true);
    // Shifts the origin so that the top left corner of the visible area lands on pixel 0, 0 of the
    // image, then clips to that area in the list's own coordinates. Without the clip the list
    // would be asked to paint all its rows rather than the visible ones.
    const auto paintOurs = [&]
    {
        juce::Graphics g(image);
        g.setOrigin(-view.getX(), -view.getY());
        g.reduceClipRegion(view);
        list->paint(g);
    };

    sqlite3* direct = nullptr;
    // A separate connection to the same file, so that the direct side goes through none of the
    // controller's code.
    sqlite3_open(path.c_str(), &direct);
    PlainRowsModel model(AFont::GetInstance()->GetFont("DejaVuSans.ttf").withHeight(12.0f));
    juce::ListBox plain("plain", &model);
    // Equal row height and equal view size make both lists show the same number of rows.
    plain.setRowHeight(list->GetRowHeight());
    plain.setSize(view.getWidth(), view.getHeight());
    const std::string joins =
        "INNER JOIN Types t ON t.key_id = pi.type INNER JOIN Instruments i ON i.key_id = pi.instrument_key INNER "
        "JOIN Packs p ON p.key_id = pi.pack INNER JOIN Sound_Designers sd ON sd.key_id = pi.sound_designer ";
    // Includes the joins and the WHERE, so each statement below only adds its own AND or ORDER BY.
    // It holds one placeholder: for the search "12" the pattern becomes %12%, found anywhere in
    // the name and without regard to case.
    const std::string where = joins + " WHERE  LOWER(pi.name) LIKE LOWER('%' || ? || '%') ";
    // The order matters: throughCApi turns the first statement into list rows and only reads the
    // texts of the others. Each statement contains the condition once, so one bound value is
    // enough for each.
    const std::string statements[] = {
        "SELECT DISTINCT(pi.key_id), pi.name, t.name, p.name, pi.key_id, pi.file_path, sd.name, p.name, t.name, "
        "i.name, pi.key_id, pi.instrument_key, pi.favorite, p.factory, pi.mode FROM Preset_Id pi " +
            where + " ORDER BY LOWER(pi.name) ASC, LOWER(t.name) ASC",
        "SELECT DISTINCT p.name FROM Preset_Id pi " + where + " AND p.factory = 0 ORDER BY LOWER(p.name) ASC",
        "SELECT DISTINCT p.name FROM Preset_Id pi " + where + " AND p.factory = 1 ORDER BY LOWER(p.name) ASC",
        "SELECT DISTINCT t.name FROM Preset_Id pi " + where + " ORDER BY LOWER(t.name) ASC",
        "SELECT DISTINCT c.name FROM (SELECT pi.Name AS pName, pi.key_id AS pKey FROM Preset_Id pi " + where +
            ") AS res JOIN Preset_Characteristics pc ON res.pKey = pc.preset_key JOIN Characteristics c ON "
            "pc.characteristic_key = c.key_id ORDER BY LOWER(c.name) ASC",
        "SELECT DISTINCT i.name FROM Preset_Id pi " + where + " ORDER BY LOWER(i.name) ASC",
    };
    // Two texts of equal length taken in turn, so every keystroke changes the search and asks for
    // a new result.
    const std::string searches[] = {"12", "13"};
    int ourRound = 0;
    int plainRound = 0;
    std::size_t plainNames = 0;
    const auto throughCApi = [&]
    {
        const std::string& search = searches[++plainRound % 2];
        model.rows.clear();
        plainNames = 0;
        for (std::size_t s = 0; s < std::size(statements); ++s)
        {
            sqlite3_stmt* statement = nullptr;
            // Statements are prepared anew in each round, so their compilation counts in the
            // measured time.
            sqlite3_prepare_v2(direct, statements[s].c_str(), -1, &statement, nullptr);
            sqlite3_bind_text(statement, 1, search.c_str(), -1, SQLITE_TRANSIENT);
            // Columns 1 and 2 of the first statement are the preset's name and its type, the two
            // texts that a plain row shows.
            while (sqlite3_step(statement) == SQLITE_ROW)
                if (s == 0)
                    model.rows.emplace_back(juce::String::fromUTF8(Text(statement, 1).c_str()),
                                            juce::String::fromUTF8(Text(statement, 2).c_str()));
                else
                    plainNames += Text(statement, 0).size();
            sqlite3_finalize(statement);
        }
        // Tells the list box about the new number of rows before it is painted; the painting
        // itself then includes the row components inside it.
        plain.updateContent();
        juce::Graphics g(image);
        plain.paintEntireComponent(g, false);
    };
    // Setting the text starts the chain from the signal through UpdateResult to the new rows, and
    // the painting after it shows them. Both steps are timed together, as queries and painting are
    // on the other side.
    const auto throughBrowser = [&]
    {
        bar->SetTextValue(searches[++ourRound % 2]);
        paintOurs();
    };
    const auto [ours, theirs] = nrv::bench::BestOfAlternating<std::micro>(
        kKeystrokes, [] {}, throughBrowser, throughCApi);
    const std::size_t rows = list->GetRows().size();
    // Both counters start at 0, so after equally many rounds both sides hold the result of the
    // same search and their row counts can be compared. Two empty results would also be equal,
    // hence the second condition.
    const bool agree = rows == model.rows.size() && rows > 0;
    sqlite3_close(direct);
    // The view goes first, then its builder, and the controller last, because the components work
    // with the manager's controller.
    root.reset();
    builder.reset();
    BasicPresetManager::GetInstance()->ResetPresetBrowserController();
    const double ratio = ours / theirs;
    std::cout << "browser keystroke over " << kPresets << " presets (" << rows << " rows): " << ours
              << " us, sqlite3 C API + juce::ListBox: " << theirs << " us, ratio " << ratio << " (goal <= 1.5)"
              << (agree ? "" : " ROWS DIFFER") << "\n";
    return agree ? ratio : -1.0;
}
// Passed to the alternating measurement as the number of rounds; the files themselves are written
// before it starts.
constexpr int kToolbarLoads = 60;
constexpr int kPresetValues = 3000;

// A load request through the toolbar beside the same file read and loaded directly; the ratio, or
// a negative value when a load was missed.
double ToolbarLoadRatio(const juce::File& folder)
{
    // Two files taken in turn: the toolbar leaves a request for the file loaded last pending.
    std::string paths[2];
    for (int i = 0; i < 2; ++i)
    {
        PresetData preset;
        preset.id.name = "Load " + std::to_string(i);
        preset.id.pack = "Bench";
        preset.id.instrument = 3;
        // The values repeat from 0 to 0.99 in steps of a hundredth: parameter 250 gets 50 / 100 =
        // 0.5.
        for (int v = 0; v < kPresetValues; ++v)
            preset.values["Parameter " + std::to_string(v)] = static_cast<float>(v % 100) / 100.0f;
        const std::string root = folder.getChildFile("toolbar").getFullPathName().toStdString();
        // Saving and asking for the path use the same root, so the path names the file just
        // written.
        preset.SaveToFolder(root);
        paths[i] = preset.id.GetFilePath(root);
    }
    BasicPresetManager& manager = *BasicPresetManager::GetInstance();
    // The toolbar works on the same manager that the direct side loads into, so both sides end in
    // the same place and differ only in the way there.
    BrowserToolbarPreset toolbar("Toolbar", &manager, "", 0);
    int stops = 0;
    DeclarativeUI::SignalSlotEntry entry;
    // GetSignal fills the entry that the next line connects to, so a toolbar without this signal
    // ends the measurement with the negative result.
    if (!toolbar.GetSignal("StopLoadPreset", entry))
        return -1.0;
    // Counts finished loads; the comparison with the number of requests below shows whether each
    // request came to its end.
    DeclarativeUI::SignalOf<>(entry)->connect([&stops] { ++stops; });
    int ourRound = 0;
    int plainRound = 0;
    // Each side switches between the two files with its own counter. The direct side starts each
    // round with an empty PresetData, so no values are left over from the file before.
    const auto [ours, theirs] = nrv::bench::BestOfAlternating<std::micro>(
        kToolbarLoads, [] {}, [&] { toolbar.NewPresetToLoad(paths[++ourRound % 2], 0); },
        [&]
        {
            PresetData preset;
            LoadPresetFile(paths[++plainRound % 2], preset, true);
            manager.LoadPreset(preset, 0);
        });
    // Every request must have given exactly one StopLoadPreset by now. A load still pending, or
    // one that was skipped, leaves stops behind ourRound, and the time measured would then not be
    // that of a load.
    const bool agree = ourRound > 0 && stops == ourRound && manager.GetCurrentPresetId().pack == "Bench";
    const double ratio = ours / theirs;
    std::cout << "toolbar load of one preset of " << kPresetValues << " values: " << ours
              << " us, LoadPresetFile + LoadPreset: " << theirs << " us, ratio " << ratio << " (goal <= 1.1)"
              << (agree ? "" : " LOADS MISSED") << "\n";
    return agree ? ratio : -1.0;
}
} // namespace

// Sets three things that must agree: the placeholders in PlainInfoReader's statements, the loop
// that binds them, and the keys handed to PresetInfo. SQLite limits the parameters of one
// statement, which bounds this number.
constexpr int kShownPresets = 500;

// The viewer's statements prepared once on their own connection, their rows merged into a record.
class PlainInfoReader
{
public:
    // Read-only access does not create a file, and preparing needs the tables, so the database has
    // to be created and filled before a reader is constructed.
    explicit PlainInfoReader(const std::string& path)
    {
        sqlite3_open_v2(path.c_str(), &mDatabase, SQLITE_OPEN_READONLY, nullptr);
        // Builds "?, ?, ?" with one mark per key; only the first has no comma before it.
        std::string list;
        for (int i = 0; i < kShownPresets; ++i)
            list += i == 0 ? "?" : ", ?";
        // Read takes these columns by position, 0 for the key up to 10 for the file path, so a
        // change in their order has to be made there too.
        Prepare(mMerge,
                "SELECT pi.key_id AS pID, pi.comment, pi.name AS pName,  pack AS pack_id, i.name AS iName, sd.name "
                "AS sdName, pi.type AS type_id, t.name AS tName, p.name AS pkName, pi.favorite AS pFav, "
                "pi.file_path AS pPath FROM Preset_Id pi INNER JOIN Types t ON t.key_id = pi.type INNER JOIN "
                "Instruments i ON i.key_id = pi.instrument_key INNER JOIN Sound_Designers sd ON sd.key_id = "
                "pi.sound_designer INNER JOIN Packs p ON p.key_id = pi.pack WHERE pi.key_id IN (" +
                    list + ")");
        Prepare(mFactory, "SELECT factory FROM Packs WHERE key_id IN ( SELECT DISTINCT pack FROM Preset_Id WHERE "
                          "key_id IN (" +
                              list + "))");
        Prepare(mCharacteristics, "SELECT DISTINCT c.name FROM Characteristics c INNER JOIN Preset_Characteristics "
                                  "pc ON pc.characteristic_key = c.key_id WHERE pc.preset_key IN (" +
                                      list + ") ORDER BY c.name ASC");
        // The one statement without the key list: its single parameter is a file path, so Read
        // binds it by itself instead of through Bind.
        Prepare(mPlaylists, "SELECT DISTINCT(p.name), p.idx FROM Playlists p INNER JOIN Preset_Playlists pp ON "
                            "pp.playlist_key = p.key_id INNER JOIN Preset_id pi ON pi.key_id = pp.preset_key WHERE "
                            "pi.file_path = ? ORDER BY p.idx ASC");
    }
    // Statements have to be finalized before their connection is closed. Finalizing a null
    // statement does nothing, so one that was never prepared is no special case.
    ~PlainInfoReader()
    {
        for (sqlite3_stmt* statement : {mMerge, mFactory, mCharacteristics, mPlaylists})
            sqlite3_finalize(statement);
        sqlite3_close(mDatabase);
    }
    // The merge has to run first, because the playlist query at the end is bound to the file path
    // that the merge leaves in the record. The two output lists are emptied here, so the same ones
    // can be passed in every round.
    void Read(PresetInfo& info, std::vector<std::string>& characteristics, std::vector<std::string>& playlists)
    {
        // Keys are appended and texts merged into what is already there, so a record still holding
        // the last round would mix the two.
        info.Clear();
        Bind(mMerge);
        while (sqlite3_step(mMerge) == SQLITE_ROW)
        {
            info.keyIds.push_back(Text(mMerge, 0));
            // Each row is folded into the fields in turn, so one record ends up standing for the
            // whole selection.
            PresetInfo::Merge(info.comment, Text(mMerge, 1));
            PresetInfo::Merge(info.name, Text(mMerge, 2));
            PresetInfo::Merge(info.packKey, Text(mMerge, 3));
            PresetInfo::Merge(info.instrumentName, Text(mMerge, 4));
            PresetInfo::Merge(info.soundDesigner, Text(mMerge, 5));
            PresetInfo::Merge(info.typeKey, Text(mMerge, 6));
            PresetInfo::Merge(info.typeName, Text(mMerge, 7));
            PresetInfo::Merge(info.packName, Text(mMerge, 8));
            PresetInfo::Merge(info.favourite, Text(mMerge, 9));
            PresetInfo::Merge(info.filePath, Text(mMerge, 10));
        }
        Bind(mFactory);
        // Once one pack is a factory pack the flag stays set, whatever the later rows hold.
        while (sqlite3_step(mFactory) == SQLITE_ROW)
            info.factory = info.factory || Text(mFactory, 0) == "1";
        characteristics.clear();
        Bind(mCharacteristics);
        while (sqlite3_step(mCharacteristics) == SQLITE_ROW)
            characteristics.push_back(Text(mCharacteristics, 0));
        playlists.clear();
        // SQLite rejects a new binding on a statement that has been stepped and not reset.
        sqlite3_reset(mPlaylists);
        sqlite3_bind_text(mPlaylists, 1, info.filePath.c_str(), -1, SQLITE_TRANSIENT);
        // The stored index counts from 0 and the shown one from 1: idx 0 with the name Live
        // becomes "1 - Live". The texts are compared with ReadPlaylistItems afterwards, so the
        // form has to match exactly.
        while (sqlite3_step(mPlaylists) == SQLITE_ROW)
            playlists.push_back(std::to_string(sqlite3_column_int(mPlaylists, 1) + 1) + " - " + Text(mPlaylists, 0));
    }

private:
    // Takes the member by reference, because SQLite writes the new handle into it; on an error in
    // the SQL the handle is set to null.
    void Prepare(sqlite3_stmt*& statement, const std::string& sql)
    {
        sqlite3_prepare_v2(mDatabase, sql.c_str(), -1, &statement, nullptr);
    }
    // Makes a statement ready for another run: the reset allows new bindings, then parameter 1
    // gets the key "1", up to parameter 500 with "500". These are the same keys that
    // InfoViewerRatio passes to Fill.
    static void Bind(sqlite3_stmt* statement)
    {
        sqlite3_reset(statement);
        for (int i = 0; i < kShownPresets; ++i)
        {
            const std::string key = std::to_string(i + 1);
            // The key string is gone at the end of each pass, so SQLite must take its own copy,
            // which SQLITE_TRANSIENT asks for.
            sqlite3_bind_text(statement, i + 1, key.c_str(), -1, SQLITE_TRANSIENT);
        }
    }

    // The reader owns the connection and the four statements until its destructor releases them; a
    // copy of the object would release them a second time.
    sqlite3* mDatabase = nullptr;
    sqlite3_stmt* mMerge = nullptr;
    sqlite3_stmt* mFactory = nullptr;
    sqlite3_stmt* mCharacteristics = nullptr;
    sqlite3_stmt* mPlaylists = nullptr;
};

// Reads the same selection in both ways and returns the ratio of the best times, or -1 when the
// two readings differ, since a time for a different result says nothing.
double InfoViewerRatio(const juce::File& folder)
{
    const std::string path = folder.getChildFile("viewer.db").getFullPathName().toStdString();
    // Declared before the two records that hold its address, so it is destroyed after them.
    PresetBrowserController controller(path, std::vector<std::string>{}, "", false, false);
    nrv::bench::FillPresetDatabase(controller.GetPresetDatabase().GetDatabase(), folder.getFullPathName().toStdString(),
                                   kPresets);
    std::vector<std::int32_t> keys;
    // Keys start at 1, as in PlainInfoReader's Bind, so key 0 is never asked for.
    for (int i = 0; i < kShownPresets; ++i)
        keys.push_back(i + 1);
    PresetInfo ours(&controller);
    std::vector<std::string> ourCharacteristics;
    std::vector<std::string> ourPlaylists;
    PresetInfo theirs(&controller);
    std::vector<std::string> theirCharacteristics;
    std::vector<std::string> theirPlaylists;
    // Constructed only now that the tables are filled, and outside the timing, so preparing the
    // statements does not count for the direct side.
    PlainInfoReader plain(path);
    const auto [oursTime, theirsTime] = nrv::bench::BestOfAlternating<std::micro>(
        30, [] {},
        [&]
        {
            // The record is reused from round to round, so it is cleared first, as Read does on
            // the other side. The characteristics and playlists are read after Fill, which sets
            // the selection.
            ours.Clear();
            ours.Fill(keys);
            ourCharacteristics = ours.ReadCharacteristics();
            ourPlaylists = ours.ReadPlaylistItems();
        },
        [&] { plain.Read(theirs, theirCharacteristics, theirPlaylists); });
    // Compares what the last round of each side left behind. The keys are compared in order, so
    // both sides must also return the rows in the same sequence.
    if (ours.keyIds != theirs.keyIds || ours.name != theirs.name || ours.factory != theirs.factory ||
        ourCharacteristics != theirCharacteristics || ourPlaylists != theirPlaylists)
    {
        std::cout << "information viewer: the two readings differ\n";
        return -1.0;
    }
    const double ratio = oursTime / theirsTime;
    std::cout << "information viewer reading " << kShownPresets << " presets: " << oursTime
              << " us, sqlite3: " << theirsTime << " us, ratio " << ratio << " (goal <= 1.3)\n";
    return ratio;
}

int main()
{
    // JUCE has to be running before any component or font is made and must stay so until the last
    // one is gone, so this object comes first in main and is destroyed last.
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::bench::ScopedDataRoot dataRoot("presetbrowser_bench");
    // Only picks an unused name in the temporary directory; the path then serves as a folder for
    // the fonts, the descriptions and the databases of all measurements.
    const juce::File folder = juce::File::createTempFile("presetbrowser_bench");
    nrv::bench::CopyViewFonts(folder, juce::File(NRV_RESOURCES_DIR));
    // The fonts are copied and their folder is made known before the first view is built, as the
    // view names DejaVuSans.ttf as its font.
    Velmora::Resources::GetInstance()->AddNewResourcesPath(folder.getFullPathName().toStdString() + "/");
    RegisterAllElements();
    const juce::File description = folder.getChildFile("view.xml");
    description.replaceWithText(R"(<rootnode><constants>
        <double name="BROWSER_LINE_HEIGHT" value="20"/><double name="BROWSER_FONTSIZE_TEXT" value="12"/>
        <string name="BROWSER_FONT" value="DejaVuSans.ttf"/>
        <string name="BROWSER_GLOB_COLOR_1" value="FFE0E0E0"/><string name="BROWSER_GLOB_COLOR_2" value="FF404040"/>
        <string name="BROWSER_GLOB_COLOR_3" value="FF202020"/><string name="BROWSER_GLOB_COLOR_6" value="FFFFFFFF"/>
        <string name="BROWSER_SPEC_COLOR_2" value="FFC0A000"/><string name="BROWSER_SPEC_COLOR_3" value="FF0060C0"/>
        <string name="BROWSER_SPEC_COLOR_4" value="FF303050"/></constants>
        <components x="0" y="0" w="400" h="400">
        <zoomablecomponent title="Z" x="0" y="0" w="400" h="400" attached_comp="PRL Body">
          <presetbrowserresultlist title="PRL Body" x="0" y="0" w="400" h="400"/>
        </zoomablecomponent></components></rootnode>)");
    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(400, 400);
    auto builder = std::make_unique<BasicUIBuilder>(root.get());
    const bool built = builder->BuildUI(description.getFullPathName().toStdString(), "");
    auto* list = dynamic_cast<PresetBrowserResultList*>(builder->FindComponent("PRL Body"));
    auto* zoom = dynamic_cast<ZoomableComponent*>(builder->FindComponent("Z"));
    // The list must also sit in a viewport, because without one there is no visible part to scroll
    // to and paint.
    if (!built || list == nullptr || zoom == nullptr || list->GetViewport() == nullptr)
    {
        std::cout << "presetbrowser_bench: the view did not build\n";
        return 1;
    }
    std::vector<PresetBrowserResultList::Row> rows;
    // The same texts that PlainModel draws, with "Lead" in the second column.
    for (int i = 0; i < kRows; ++i)
        rows.push_back({Name(i), "Lead", false, false});
    list->SetRows(rows);
    // The offset of row 5,000, the middle of the list: 100,000 pixels with rows 20 high. The rows
    // are set before the scrolling, since a viewport cannot be moved beyond its content.
    const int viewY = list->GetRowHeight() * (kRows / 2);
    zoom->GetViewport().setViewPosition(0, viewY);
    // Read after the scrolling, so it describes the area that is actually painted; its size is
    // also used for the plain list and the image.
    const juce::Rectangle<int> view = zoom->GetViewArea();

    PlainModel model(AFont::GetInstance()->GetFont("DejaVuSans.ttf").withHeight(12.0f));
    juce::ListBox plain("plain", &model);
    plain.setRowHeight(list->GetRowHeight());
    plain.setSize(view.getWidth(), view.getHeight());
    // Equal row heights make the same offset show the same rows in both lists.
    plain.getViewport()->setViewPosition(0, viewY);

    // One image for both sides, created outside the timing, so neither pays for memory.
    juce::Image image(juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    // Moves the visible area onto the image and clips to it before painting, so only the rows in
    // view are asked for, as in the plain list.
    const double ours = nrv::bench::MedianTime<std::micro>(kPaints,
                                                           [&]
                                                           {
                                                               juce::Graphics g(image);
                                                               g.setOrigin(-view.getX(), -view.getY());
                                                               g.reduceClipRegion(view);
                                                               list->paint(g);
                                                           });
    const double theirs = nrv::bench::MedianTime<std::micro>(kPaints,
                                                             [&]
                                                             {
                                                                 juce::Graphics g(image);
                                                                 // Paints the list box with its children, since its
                                                                 // rows are components of their own.
                                                                 plain.paintEntireComponent(g, false);
                                                             });
    const double ratio = ours / theirs;
    std::cout << "result list paint of " << kRows << " rows: " << ours << " us, juce::ListBox: " << theirs
              << " us, ratio " << ratio << " (goal <= 1.3)\n";
    // This view is done with before the next measurements, which set up their own components and
    // controllers.
    root.reset();
    builder.reset();
    const double filterRatio = FilterListRatio();
    const double keystrokeRatio = KeystrokeRatio(folder);
    const double toolbarRatio = ToolbarLoadRatio(folder);
    const double viewerRatio = InfoViewerRatio(folder);
    // The preset index alone takes a few megabytes.
    folder.deleteRecursively();
    // Negative results are sorted out first, because -1 would pass as a ratio below every goal.
    if (toolbarRatio < 0.0 || viewerRatio < 0.0 || keystrokeRatio < 0.0)
        return 2;
    // The exit code is 2 for a missed goal as well as for a failed comparison, while 1 is kept for
    // a view that did not build.
    return nrv::bench::GoalMet(ratio <= 1.3 && filterRatio <= 1.5 && keystrokeRatio <= 1.5 && toolbarRatio <= 1.1 &&
                               viewerRatio <= 1.3)
               ? 0
               : 2;
}
