#include "app/librarian/TorvikUIBuilder.h"

#include "app/librarian/FilterPanel.h"
#include "app/librarian/TorvikParameterController.h"
#include "app/librarian/TorvikRodaruController.h"
#include "uilibrary/declarative/IViewControlled.h"

namespace Velmora::TorvikRodaru
{
namespace
{
// The builder tells only the listeners it keeps that the view is built; this one, kept and
// deleted by the builder, passes the notice on to a panel the view owns. The builder goes before
// the view's components, so the panel outlives it.
class BuiltNoticeRelay final : public JuceVelmoraLib::DeclarativeUI::ISmartComponentListener
{
public:
    explicit BuiltNoticeRelay(JuceVelmoraLib::DeclarativeUI::ISmartComponentListener& panel)
        : ISmartComponentListener(panel.GetListenerName())
        , mPanel(panel)
    {
    }
    void onSmartComponentClicked(JuceVelmoraLib::DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void OnUIBuilt() override { mPanel.OnUIBuilt(); }

private:
    JuceVelmoraLib::DeclarativeUI::ISmartComponentListener& mPanel;
};
} // namespace

TorvikUIBuilder::TorvikUIBuilder(JuceVelmoraLib::DeclarativeUI::SmartComponent* rootComponent,
                                 TorvikRodaruController* owner)
    : BasicUIBuilder(rootComponent)
    , mOwner(owner)
{
}

TorvikUIBuilder::~TorvikUIBuilder() = default;

JuceVelmoraLib::IParameterController*
TorvikUIBuilder::CreateParameterController(int parameterId, JuceVelmoraLib::DeclarativeUI::SmartComponent*,
                                           JuceVelmoraLib::DeclarativeUI::IViewControlled* view)
{
    return new TorvikParameterController(parameterId, view, mOwner);
}

JuceVelmoraLib::DeclarativeUI::SmartComponent*
TorvikUIBuilder::CreateCustomComponent(JuceVelmoraLib::DeclarativeUI::XmlNode* element, const std::string& title)
{
    // The browsers and panels answer here once they exist; an unknown name then fails the build.
    const std::string name = element != nullptr ? std::string(element->name(), element->name_size()) : std::string();
    // Without an owner (a view built on its own) the panel searches no tree and lists nothing.
    if (name == "filterpanel")
        return KeepForBuiltNotice(FilterPanel::Create(element, title, GetAttributes(),
                                                      mOwner != nullptr ? &mOwner->GetComputerTree() : nullptr));
    return nullptr;
}

template <typename Panel> Panel* TorvikUIBuilder::KeepForBuiltNotice(Panel* panel)
{
    auto& listeners = GetAttributes().mListeners;
    if (panel != nullptr && listeners.count(panel->GetListenerName()) == 0)
        listeners[panel->GetListenerName()] = new BuiltNoticeRelay(*panel);
    return panel;
}
} // namespace Velmora::TorvikRodaru
