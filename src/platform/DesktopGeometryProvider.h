#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Tells the size of the desktop that restored windows must stay on. The program asks the screens;
// tests install a fixed geometry so that placement rules can be checked on any machine.
class DesktopGeometryProvider {
public:
    DesktopGeometryProvider() = default;
    DesktopGeometryProvider(const DesktopGeometryProvider&) = delete;
    DesktopGeometryProvider& operator=(const DesktopGeometryProvider&) = delete;
    virtual ~DesktopGeometryProvider() = default;

    // The bounding box of all screens.
    virtual QRect virtualDesktop() const = 0;
    // The size of the primary screen.
    virtual QSize primaryScreen() const = 0;
    // What windows may cover of the screen that holds At (the primary one when none does): the
    // screen without its panels and docks.
    virtual QRect availableGeometry(const QPoint& At) const = 0;

    // The provider in force: the one last installed, else the screens'.
    static DesktopGeometryProvider& current();
    // Installs a provider (not owned) and returns the one it replaces; nullptr restores the
    // screens'.
    static DesktopGeometryProvider* install(DesktopGeometryProvider* provider);
};
