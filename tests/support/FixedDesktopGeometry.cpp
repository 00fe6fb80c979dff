#include "FixedDesktopGeometry.h"

FixedDesktopGeometry::FixedDesktopGeometry(const QRect& virtualDesktop, const QSize& primaryScreen)
    : FVirtualDesktop(virtualDesktop), FPrimaryScreen(primaryScreen),
      FPrevious(DesktopGeometryProvider::install(this)) {}

FixedDesktopGeometry::~FixedDesktopGeometry() {
    DesktopGeometryProvider::install(FPrevious);
}
