/*
 * Answers desktop geometry from Qt's screens unless a test provider was installed; current()
 * returns the installed one, else a ScreenGeometryProvider made on first use.
 */
#include "DesktopGeometryProvider.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

class ScreenGeometryProvider final : public DesktopGeometryProvider {
public:
    QRect virtualDesktop() const override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // When Qt reports no primary screen, an empty rectangle comes back here and in the two
        // queries below.
        return screen ? screen->virtualGeometry() : QRect();
    }
    QSize primaryScreen() const override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry().size() : QSize();
    }
    QRect availableGeometry(const QPoint& At) const override {
        const QScreen* screen = QGuiApplication::screenAt(At);
        // A point that lies on no screen, such as one in a gap between monitors, falls back to the
        // primary screen.
        if (screen == nullptr)
            screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect();
    }
};

DesktopGeometryProvider* installedProvider = nullptr;

} // namespace

DesktopGeometryProvider& DesktopGeometryProvider::current() {
    if (installedProvider)
        return *installedProvider;
    static ScreenGeometryProvider screens;
    return screens;
}

DesktopGeometryProvider* DesktopGeometryProvider::install(DesktopGeometryProvider* provider) {
    DesktopGeometryProvider* previous = installedProvider;
    installedProvider = provider;
    return previous;
}
