#pragma once

#include "DesktopGeometryProvider.h"

#include <QRect>
#include <QSize>

// A desktop of settable size. Installed for its lifetime; the previous provider comes back when
// it is destroyed.
class FixedDesktopGeometry final : public DesktopGeometryProvider {
public:
    FixedDesktopGeometry(const QRect& virtualDesktop, const QSize& primaryScreen);
    ~FixedDesktopGeometry() override;

    QRect virtualDesktop() const override { return FVirtualDesktop; }
    QSize primaryScreen() const override { return FPrimaryScreen; }

private:
    QRect FVirtualDesktop;
    QSize FPrimaryScreen;
    DesktopGeometryProvider* FPrevious;
};
