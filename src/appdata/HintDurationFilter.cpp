#include "HintDurationFilter.h"

#include <QEvent>
#include <QWidget>

namespace {

// Marks a duration this filter set, so that a later change of the pause reaches it too.
const char* const SetByFilter = "pelliwickHintDuration";

} // namespace

bool HintDurationFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const bool ours = widget->property(SetByFilter).toBool();
        if (widget->toolTipDuration() < 0 || ours) {
            widget->setToolTipDuration(FDuration);
            widget->setProperty(SetByFilter, true);
        }
    }
    return QObject::eventFilter(watched, event);
}
