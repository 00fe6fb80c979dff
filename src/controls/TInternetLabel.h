#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

// A label that behaves like a link in a web page: a hand cursor, a highlight colour and an
// underline under the mouse, a click that opens Link through the shell presenter, and different
// colours for a link whose last opening succeeded (Visited) and one not visited.
class TInternetLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString Link READ Link WRITE SetLink)
    Q_PROPERTY(bool LinkHint READ LinkHint WRITE SetLinkHint)
    Q_PROPERTY(bool Visited READ Visited WRITE SetVisited)
    Q_PROPERTY(QColor VisitedColor READ VisitedColor WRITE SetVisitedColor)
    Q_PROPERTY(QColor NotVisitedColor READ NotVisitedColor WRITE SetNotVisitedColor)
    Q_PROPERTY(QColor OverColor READ OverColor WRITE SetOverColor)

public:
    explicit TInternetLabel(QWidget* parent = nullptr);

    QString Link() const { return FLink; }
    // With LinkHint on at this moment, the link also becomes the tool tip.
    void SetLink(const QString& NewValue);
    bool LinkHint() const { return FAutoHint; }
    void SetLinkHint(bool NewValue) { FAutoHint = NewValue; }

    bool Visited() const { return FVisited; }
    // Shows the visited or not-visited colour at once, even under the mouse.
    void SetVisited(bool NewValue);

    // Each colour shows only in its own state: visited or not while the mouse is away, the
    // over colour while the mouse is on the label.
    QColor VisitedColor() const { return FVisitedCl; }
    void SetVisitedColor(const QColor& NewValue);
    QColor NotVisitedColor() const { return FNVisitedCl; }
    void SetNotVisitedColor(const QColor& NewValue);
    QColor OverColor() const { return FOverCl; }
    void SetOverColor(const QColor& NewValue);

    // Opens the link unless CanActivateLink refuses; Visited then tells whether the shell
    // managed to open it. Failures are not reported to the user.
    void Visit();

signals:
    void OnClick(QObject* Sender);
    void OnMouseEnter(QObject* Sender);
    void OnMouseLeave(QObject* Sender);
    // CanActivate arrives true exactly when Link is not empty; a handler may change it either
    // way. The flag is written through, so connect directly (not queued).
    void OnLinkActivating(QObject* Sender, bool& CanActivate);

protected:
    // Whether the link may be opened now.
    virtual bool CanActivateLink();
    // Fires OnClick, then follows the link.
    virtual void Click();

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetFontColor(const QColor& Color);
    void SetUnderline(bool Underline);

    bool FMouseOver = false;
    QString FLink;
    bool FAutoHint = false;
    bool FVisited = false;
    QColor FVisitedCl{128, 0, 128};
    QColor FNVisitedCl{0, 0, 255};
    QColor FOverCl{255, 0, 0};
    // A click is a press and a release of the left button both on the label.
    bool FPressed = false;
};
