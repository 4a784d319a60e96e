/*
 * Makes a combobox and text boxes directly, without a UI description, and drives them from one
 * text. A small generator binds them to a local parameter store: the combobox to parameter 1, the
 * bound text boxes to parameter 2. The store is declared first because the generator and the
 * controllers refer to it until the widgets are gone.
 */
#include "tests/fuzz/widgets_input/InputWidgetsTail.h"

#include "app/core/Exception.h"
#include "tests/uilibrary/widgets/WidgetParameters.h"
#include "uilibrary/widgets/Combobox.h"
#include "uilibrary/widgets/TextBox.h"

#include <stdexcept>

using namespace Velmora::JuceVelmoraLib;

namespace
{
struct Generator : DeclarativeUI::IParameterControllerGenerator
{
    explicit Generator(nrv::test::WidgetParameters& store)
        : store(store)
    {
    }
    IParameterController* CreateParameterController(int id, DeclarativeUI::SmartComponent*,
                                                    DeclarativeUI::IViewControlled* view) override
    {
        // Nothing here keeps or deletes the controller; it is the caller's.
        return new nrv::test::WidgetParameterController(store, id, view);
    }
    nrv::test::WidgetParameters& store;
};
} // namespace

namespace nrv::fuzz
{
void RunInputWidgetsTail(const std::string& text)
{
    nrv::test::WidgetParameters store;
    for (int i = 0; i < 8; ++i)
        store[1].items.push_back("Item " + std::to_string(i));
    store[1].value = 0.5f;
    Generator generator(store);

    Combobox combobox("Box", &generator, 1);
    try
    {
        combobox.SetDisplayOrder(text);
    }
    catch (const Velmora::CException&)
    {
    }
    catch (const std::invalid_argument&)
    {
    }
    catch (const std::out_of_range&)
    {
    }
    // Reached after a refused display order too, so the combobox must still work then.
    combobox.GetParamIndex();
    combobox.UpdateParameterFromIndex();
    store.Set(1, 0.9f);
    combobox.SetNormalisedIndex(3);

    // Relies on the data types being consecutive values from kString to kHex.
    for (int type = STextBoxAttributes::kString; type <= STextBoxAttributes::kHex; ++type)
    {
        for (const int maxLength : {0, 5})
        {
            STextBoxAttributes attributes;
            attributes.mDataType = type;
            attributes.mMaxLength = maxLength;
            TextBox box("Text", attributes);
            box.SetTextValue(text);
            box.GetText();
            TextBoxControlled bound("Bound", attributes, &generator, {2});
            bound.SetTextValue(text);
            // Set while the bound box is alive, so the change can reach it.
            store.SetData(2, text);
        }
        TextBox::ConvertTextToData(text, type);
        TextBox::ConvertDataToText(text, type);
    }
}
} // namespace nrv::fuzz
