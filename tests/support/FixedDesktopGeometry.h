#pragma once

#include "DesktopGeometryProvider.h"

#include <QPoint>
#include <QRect>
#include <QSize>

// A desktop of settable size. Installed for its lifetime; the previous provider comes back when
// it is destroyed. The available area is the same wherever asked; by default the whole desktop.
class FixedDesktopGeometry final : public DesktopGeometryProvider {
public:
    FixedDesktopGeometry(const QRect& virtualDesktop, const QSize& primaryScreen,
                         const QRect& availableArea = QRect());
    ~FixedDesktopGeometry() override;

    QRect virtualDesktop() const override { return FVirtualDesktop; }
    QSize primaryScreen() const override { return FPrimaryScreen; }
    QRect availableGeometry(const QPoint&) const override { return FAvailableArea; }

private:
    QRect FVirtualDesktop;
    QSize FPrimaryScreen;
    QRect FAvailableArea;
    DesktopGeometryProvider* FPrevious;
};
