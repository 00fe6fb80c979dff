#pragma once

#include <QString>

#include <functional>

// Shows modal message boxes. The program uses Qt's message box; tests install a recorder so that
// no box ever blocks. Flags and results use the classic message-box codes below.
class MessageBoxPresenter {
public:
    // Buttons (low four bits of the flags).
    static constexpr int mbOk = 0;
    static constexpr int mbOkCancel = 1;
    static constexpr int mbYesNoCancel = 3;
    static constexpr int mbYesNo = 4;
    // Icons.
    static constexpr int mbIconError = 16;
    static constexpr int mbIconQuestion = 32;
    static constexpr int mbIconWarning = 48;
    static constexpr int mbIconInformation = 64;
    // Results.
    static constexpr int idOk = 1;
    static constexpr int idCancel = 2;
    static constexpr int idYes = 6;
    static constexpr int idNo = 7;

    MessageBoxPresenter() = default;
    MessageBoxPresenter(const MessageBoxPresenter&) = delete;
    MessageBoxPresenter& operator=(const MessageBoxPresenter&) = delete;
    virtual ~MessageBoxPresenter() = default;

    // Shows one modal box and returns the code of the button that closed it.
    virtual int showMessageBox(const QString& caption, const QString& text, int flags) = 0;
    // Shows a box without waiting for it: Answered gets the code of the button that closed it.
    // Meanwhile the program goes on, so that work under way is not held up by the question.
    // Unless a presenter can do better, the box is modal and the answer comes at once.
    virtual void askLater(const QString& caption, const QString& text, int flags,
                          std::function<void(int)> answered) {
        answered(showMessageBox(caption, text, flags));
    }

    // The presenter in force: the one last installed, else Qt's message box.
    static MessageBoxPresenter& current();
    // Installs a presenter (not owned) and returns the one it replaces; nullptr restores Qt's.
    static MessageBoxPresenter* install(MessageBoxPresenter* presenter);
};
