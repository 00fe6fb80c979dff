#pragma once

#include <QObject>
#include <QVariant>

// A control built from inner widgets of its own (an edit with buttons, a spin edit with a label)
// is one component to the settings store: the store saves the control as a whole and never visits
// its inner parts, whose names are private to the control. Such a control marks itself with this
// dynamic property set to true, in its constructor.
inline constexpr char CompositeControlProperty[] = "pelliwickComposite";

inline void MarkCompositeControl(QObject* control) {
    control->setProperty(CompositeControlProperty, true);
}

inline bool IsCompositeControl(const QObject* object) {
    return object->property(CompositeControlProperty).toBool();
}
