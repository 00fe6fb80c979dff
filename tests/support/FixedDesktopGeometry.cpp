/*
 * Installs the fixed geometry for its lifetime and puts back the provider that install returned; a
 * null available area, such as the default QRect(), falls back to the whole virtual desktop.
 */
#include "FixedDesktopGeometry.h"

FixedDesktopGeometry::FixedDesktopGeometry(const QRect& virtualDesktop, const QSize& primaryScreen,
                                           const QRect& availableArea)
    : FVirtualDesktop(virtualDesktop), FPrimaryScreen(primaryScreen),
      FAvailableArea(availableArea.isNull() ? virtualDesktop : availableArea),
      FPrevious(DesktopGeometryProvider::install(this)) {}

FixedDesktopGeometry::~FixedDesktopGeometry() {
    DesktopGeometryProvider::install(FPrevious);
}
