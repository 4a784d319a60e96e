#pragma once

#include "basictools/Mapping.h"
#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/widgets/extended/DraggablePoint.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A voice envelope drawn as a polyline over five points (start, end of delay, peak, end of decay at
// the sustain level, end of release) whose parameters are bound by role through the titles of the
// element's parameters. In status 3 the points can be dragged; the other statuses only show it and
// let clicks through. Several envelopes share one status signal, each obeying its own index.
class ADSREnvelope : public DeclarativeUI::SmartComponent,
                     public DeclarativeUI::IViewControlled,
                     public DraggablePoint::Owner
{
public:
    enum Role
    {
        kAttack,
        kPeak,
        kDecay,
        kSustain,
        kRelease,
        kDelay,
        kInitialPeak,
        kCurrentPhase,
        kPhasePosition,
        kRoleCount
    };

    // Throws Velmora::CException when one of the five mandatory roles has no parameter.
    ADSREnvelope(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                 const std::vector<int>& parameterIds, const std::vector<std::string>& parameterNames);
    ~ADSREnvelope() override;

    // "adsrenvelope". Throws Velmora::CException.
    static ADSREnvelope* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                DeclarativeUI::IParameterControllerGenerator* generator,
                                DeclarativeUI::SmartComponentAttributes& context);

    // 0 background, 1 and 2 highlighted, 3 edited.
    void SetStatus(int status);
    int GetStatus() const { return mStatus; }
    void SetIndex(int index) { mIndex = index; }
    int GetIndex() const { return mIndex; }
    int GetReferenceHeight() const { return mReferenceHeight; }
    // The parameter id bound to a role, -1 for none.
    int GetRoleId(Role role) const { return mRoleIds[role]; }
    DraggablePoint& GetPoint(int index) { return *mPoints[static_cast<std::size_t>(index)]; }

    bool hitTest(int x, int y) override;
    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void UpdateChildrenBounds() override;
    void OnParameterChanged(int parameterId) override;
    void OnPointDragged(DraggablePoint* point, int index, int x, int y) override;

private:
    float Scale() const;
    void Write(int parameterId, float value);

    int mStatus = 0;
    int mIndex = -1;
    int mReferenceHeight = 0;
    std::vector<int> mRoleIds;
    std::vector<float> mRoleValues;
    std::vector<std::unique_ptr<DraggablePoint>> mPoints;
    MappingTools::Mapping mTimeMapping;
};
} // namespace Velmora::JuceVelmoraLib
