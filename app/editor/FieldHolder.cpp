/*
 * Edits made by code go straight into the editor's value store and reach the field controller
 * later as a change message, while size calls pass to a wrapped component.
 */
#include "app/editor/FieldHolder.h"

#include "app/editor/FieldController.h"
#include "app/model/Editor.h"

namespace nrv
{
FieldHolderBroadcaster::FieldHolderBroadcaster(const Item* item, const Field* field, FieldController* controller)
    : FieldHolder(item, field)
    , mController(controller)
{
    if (mController != nullptr)
        addChangeListener(mController);
}

FieldHolderBroadcaster::~FieldHolderBroadcaster()
{
    if (mController != nullptr)
        removeChangeListener(mController);
}

int FieldHolderBroadcaster::GetValue() const
{
    return Editor::GetInstance()->GetFieldValue(mItem, mField);
}

void FieldHolderBroadcaster::SetValue(int value)
{
    Editor* editor = Editor::GetInstance();
    // Read before the store, because afterwards an already modified template looks the same as one
    // modified here.
    const bool wasModified = editor->IsModified();
    editor->SetFieldValue(mItem, mField, value);
    // Only ever raised here, so a second store before delivery keeps the first one's mark.
    if (!wasModified && editor->IsModified())
        mModified = true;
    sendChangeMessage();
}

void IUpdatable::SetBounds(int x, int y, int width, int height)
{
    if (mComponent != nullptr)
        mComponent->setBounds(x, y, width, height);
}

int IUpdatable::GetWidth()
{
    // Without a component the view measures 0.
    return mComponent != nullptr ? mComponent->getWidth() : 0;
}

int IUpdatable::GetHeight()
{
    return mComponent != nullptr ? mComponent->getHeight() : 0;
}
} // namespace nrv
