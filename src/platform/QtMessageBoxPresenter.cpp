/*
 * Translates the classic flag and result codes to and from QMessageBox. Both entry points build
 * the box from the same icon and button mapping. showMessageBox waits in exec(), while askLater
 * opens a window-modal box that deletes itself on close and passes the mapped result to the
 * callback.
 */
#include "QtMessageBoxPresenter.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QMessageBox::Icon iconOf(int flags) {
    // Icon codes sit in bits 4 to 7, so masking ignores the button bits: mbYesNo | mbIconQuestion
    // = 36 gives 32, Question. Any other value gives no icon.
    switch (flags & 0xF0) {
    case MessageBoxPresenter::mbIconError:
        return QMessageBox::Critical;
    case MessageBoxPresenter::mbIconQuestion:
        return QMessageBox::Question;
    case MessageBoxPresenter::mbIconWarning:
        return QMessageBox::Warning;
    case MessageBoxPresenter::mbIconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons buttonsOf(int flags) {
    // The low four bits pick the buttons: 36 & 0x0F = 4 gives Yes and No. mbOk and unlisted values
    // fall back to a lone Ok.
    switch (flags & 0x0F) {
    case MessageBoxPresenter::mbOkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageBoxPresenter::mbYesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageBoxPresenter::mbYesNo:
        return QMessageBox::Yes | QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

int resultOf(int button) {
    switch (button) {
    case QMessageBox::Yes:
        return MessageBoxPresenter::idYes;
    case QMessageBox::No:
        return MessageBoxPresenter::idNo;
    case QMessageBox::Cancel:
        return MessageBoxPresenter::idCancel;
    // Ok and any unlisted button code map to idOk.
    default:
        return MessageBoxPresenter::idOk;
    }
}

} // namespace

int QtMessageBoxPresenter::showMessageBox(const QString& caption, const QString& text, int flags) {
    QMessageBox box(iconOf(flags), caption, text, buttonsOf(flags), QApplication::activeWindow());
    return resultOf(box.exec());
}

void QtMessageBoxPresenter::askLater(const QString& caption, const QString& text, int flags,
                                     std::function<void(int)> answered) {
    auto* box = new QMessageBox(iconOf(flags), caption, text, buttonsOf(flags),
                                QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // With the box as context object, the connection ends when WA_DeleteOnClose destroys the box;
    // the callback is moved into the lambda.
    QObject::connect(box, &QMessageBox::finished, box,
                     [answered = std::move(answered)](int button) { answered(resultOf(button)); });
    box->open();
}
