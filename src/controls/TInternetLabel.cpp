/*
 * Makes a label act as a hyperlink. The hover flag and the visited flag choose which of three
 * colours shows, and hovering also toggles an underline. A left press followed by a left release
 * inside the label makes a click. A click fires OnClick, then Visit, which lets CanActivateLink
 * and its signal handlers veto the opening. Visit then hands the link to the shell presenter and
 * stores whether that succeeded as Visited.
 */
#include "TInternetLabel.h"

#include "ShellPresenter.h"

#include <QDir>
#include <QEnterEvent>
#include <QFont>
#include <QMouseEvent>
#include <QPalette>
#include <QUrl>

TInternetLabel::TInternetLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    SetFontColor(FNVisitedCl);
    // Starting from a plain font means the underline comes only from SetUnderline while the mouse
    // is over the label.
    QFont plain = font();
    plain.setBold(false);
    plain.setItalic(false);
    plain.setUnderline(false);
    plain.setStrikeOut(false);
    setFont(plain);
}

void TInternetLabel::SetLink(const QString& NewValue) {
    FLink = NewValue;
    if (FAutoHint)
        setToolTip(FLink);
}

void TInternetLabel::SetVisited(bool NewValue) {
    FVisited = NewValue;
    SetFontColor(FVisited ? FVisitedCl : FNVisitedCl);
}

void TInternetLabel::SetVisitedColor(const QColor& NewValue) {
    FVisitedCl = NewValue;
    // Under the mouse the over colour stays; leaveEvent later picks the new colour from FVisited.
    if (FVisited && !FMouseOver)
        SetFontColor(FVisitedCl);
}

void TInternetLabel::SetNotVisitedColor(const QColor& NewValue) {
    FNVisitedCl = NewValue;
    if (!FVisited && !FMouseOver)
        SetFontColor(FNVisitedCl);
}

void TInternetLabel::SetOverColor(const QColor& NewValue) {
    FOverCl = NewValue;
    if (FMouseOver)
        SetFontColor(FOverCl);
}

void TInternetLabel::Visit() {
    if (!CanActivateLink())
        return;
    // fromUserInput takes web addresses with or without a scheme as well as local files; given
    // the working folder, a relative name of an existing file opens that file rather than being
    // taken for a host name.
    SetVisited(ShellPresenter::current().openUrl(QUrl::fromUserInput(FLink, QDir::currentPath())));
}

bool TInternetLabel::CanActivateLink() {
    bool canActivate = !FLink.isEmpty();
    emit OnLinkActivating(this, canActivate);
    return canActivate;
}

void TInternetLabel::Click() {
    emit OnClick(this);
    Visit();
}

void TInternetLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    FMouseOver = true;
    SetFontColor(FOverCl);
    SetUnderline(true);
    emit OnMouseEnter(this);
}

void TInternetLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    FMouseOver = false;
    SetUnderline(false);
    // Chosen afresh from FVisited, so a Visit made during the hover shows its outcome here too.
    SetFontColor(FVisited ? FVisitedCl : FNVisitedCl);
    emit OnMouseLeave(this);
}

void TInternetLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    FPressed = true;
    event->accept();
}

void TInternetLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    // A press that is dragged off and released outside the label is no click. FPressed is still
    // reset, so a later stray release cannot count either.
    const bool click = FPressed && rect().contains(event->position().toPoint());
    FPressed = false;
    event->accept();
    if (click)
        Click();
}

void TInternetLabel::SetFontColor(const QColor& Color) {
    // The disabled group keeps the style's greyed text, as for any disabled label.
    QPalette colored = palette();
    colored.setColor(QPalette::Active, QPalette::WindowText, Color);
    colored.setColor(QPalette::Inactive, QPalette::WindowText, Color);
    setPalette(colored);
}

void TInternetLabel::SetUnderline(bool Underline) {
    // Copies the current font, so only the underline changes and the other attributes are kept.
    QFont styled = font();
    styled.setUnderline(Underline);
    setFont(styled);
}
