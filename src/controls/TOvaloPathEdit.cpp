#include "TOvaloPathEdit.h"

#include "CompositeControl.h"
#include "DocumentsOrHomeFolder.h"
#include "Drives.h"
#include "Exception.h"
#include "Folders.h"
#include "MessageBoxes.h"
#include "PathChecks.h"
#include "PathText.h"
#include "Prompts.h"
#include "ShellActions.h"
#include "TextFiles.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>

#ifdef Q_OS_WIN
#include <filesystem>
#endif

// Resources of a static library are only linked in when something asks for them.
static void InitControlsResources() {
    Q_INIT_RESOURCE(controls);
}

namespace {

// The longest folder Windows accepts (room left for an 8.3 name within MAX_PATH), kept on every
// system so that backup settings can move between them.
constexpr qsizetype MaxPathLength = 248;

bool IsBlankOrControl(QChar c) {
    return c.unicode() <= u' ';
}

QString TrimBlanksAndControls(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && IsBlankOrControl(text[first]))
        ++first;
    while (last > first && IsBlankOrControl(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

bool IsSeparator(QChar c) {
    return c == u'/' || c == QDir::separator();
}

// Shells expand "~" before a program sees a path; a path typed into the program needs the same
// help. "~user" is left alone: looking up other users' homes is more than a folder picker needs.
QString ExpandHome(const QString& path) {
    if (!path.startsWith(u'~') || (path.size() > 1 && !IsSeparator(path[1])))
        return path;
    QString home = QDir::toNativeSeparators(QDir::homePath());
    if (path.size() == 1)
        return home;
    // A home at the root must not yield a doubled separator.
    if (!home.isEmpty() && IsSeparator(home.back()))
        home.chop(1);
    return home + path.mid(1);
}

// Only the name part is checked: the folders of a file path are the file system's business.
bool FileNameCharsValid(const QString& path) {
#ifdef Q_OS_WIN
    const qsizetype start = qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u':')) + 1;
    const QString forbidden = QStringLiteral("\"*/:<>?\\|");
#else
    // A name here may hold any character but the separator and NUL (a control code).
    const qsizetype start = path.lastIndexOf(u'/') + 1;
    const QString forbidden;
#endif
    for (const QChar c : QStringView(path).mid(start))
        if (c.unicode() < u' ' || forbidden.contains(c))
            return false;
    return true;
}

// The storage a folder path would live on: its drive or share root on Windows. Elsewhere the
// drive routines find the mount that holds the path themselves, without touching a network mount.
QString StorageRootOf(const QString& path) {
#ifdef Q_OS_WIN
    return QString::fromStdWString(
        std::filesystem::path(path.toStdWString()).root_path().wstring());
#else
    return path;
#endif
}

} // namespace

TOvaloPathEdit::TOvaloPathEdit(const QString& Caption, QWidget* parent)
    : QGroupBox(Caption, parent) {
    MarkCompositeControl(this);
    InitControlsResources();

    edtPath = new QLineEdit(this);
    edtPath->setObjectName(QStringLiteral("PathEdit"));
    FBrowseIcon = QIcon(QStringLiteral(":/controls/icons/xFOLDER.png"));
    FBrowseHotIcon = QIcon(QStringLiteral(":/controls/icons/xFOLDER_OPEN.png"));
    actBrowse = edtPath->addAction(FBrowseIcon, QLineEdit::TrailingPosition);
    // The browse button is reached with Tab like the others, right after the edit.
    QWidget* browseButton = nullptr;
    for (QObject* object : actBrowse->associatedObjects())
        if (auto* button = qobject_cast<QToolButton*>(object)) {
            button->installEventFilter(this);
            button->setFocusPolicy(Qt::TabFocus);
            browseButton = button;
        }
    edtPath->installEventFilter(this);

    // Buttons inside a dialog must not become its default: Enter belongs to the edit.
    const auto makeButton = [this](const QString& name, const QString& text, const QString& hint) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setToolTip(hint);
        button->setAutoDefault(false);
        return button;
    };
    btnApply = makeButton(QStringLiteral("ButtonApply"), QStringLiteral("Apply"),
                          QStringLiteral("Apply changes"));
    btnExplore = makeButton(QStringLiteral("ButtonExplore"), QStringLiteral("^"),
                            QStringLiteral("Locate this file/folder in the file manager"));
    btnCreate = makeButton(QStringLiteral("ButtonCreate"), QStringLiteral("Create"),
                           QStringLiteral("Create folder"));
    FitButtonWidths();
    btnApply->hide();
    btnApply->setEnabled(false);
    btnCreate->setEnabled(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 2, 1, 1);
    layout->setSpacing(2);
    layout->addWidget(edtPath, 1);
    layout->addWidget(btnApply);
    layout->addWidget(btnExplore);
    layout->addWidget(btnCreate);
    if (browseButton != nullptr) {
        setTabOrder(edtPath, browseButton);
        setTabOrder(browseButton, btnApply);
    } else {
        setTabOrder(edtPath, btnApply);
    }
    setTabOrder(btnApply, btnExplore);
    setTabOrder(btnExplore, btnCreate);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    resize(350, 41);

    connect(edtPath, &QLineEdit::textChanged, this, &TOvaloPathEdit::DoPathChanged);
    connect(edtPath, &QLineEdit::returnPressed, this, &TOvaloPathEdit::PressEnter);
    connect(actBrowse, &QAction::triggered, this, &TOvaloPathEdit::Browse);
    connect(btnApply, &QPushButton::clicked, this, &TOvaloPathEdit::ApplyClick);
    connect(btnExplore, &QPushButton::clicked, this, &TOvaloPathEdit::ExploreClick);
    connect(btnCreate, &QPushButton::clicked, this, &TOvaloPathEdit::CreatePath);

    UpdateInputType();
}

QString TOvaloPathEdit::Path() const {
    if (FInputType == itFile)
        return ExpandedText();
    return WithTrailingDelimiter(ExpandHome(TrimBlanksAndControls(edtPath->text())));
}

QString TOvaloPathEdit::ExpandedText() const {
    return ExpandHome(edtPath->text());
}

QString TOvaloPathEdit::placeholderText() const {
    return edtPath->placeholderText();
}

void TOvaloPathEdit::setPlaceholderText(const QString& Value) {
    edtPath->setPlaceholderText(Value);
}

void TOvaloPathEdit::setPath(const QString& Value) {
    QString text = Value;
    if (!FLoading && FInputType == itFolder)
        text = WithTrailingDelimiter(Value);
    if (text != edtPath->text())
        edtPath->setText(text);
}

void TOvaloPathEdit::setInputType(TInputType Value) {
    FInputType = Value;
    UpdateInputType();
}

bool TOvaloPathEdit::IsReadOnly() const {
    return edtPath->isReadOnly();
}

void TOvaloPathEdit::setIsReadOnly(bool Value) {
    edtPath->setReadOnly(Value);
}

void TOvaloPathEdit::setShowCreateBtn(bool Value) {
    FShowCreate = Value;
    btnCreate->setVisible(Value);
}

void TOvaloPathEdit::setShowOpenSrc(bool Value) {
    FOpenSrc = Value;
    btnExplore->setVisible(Value);
}

QString TOvaloPathEdit::PathHasValidChars() const {
    const QString text = ExpandedText();
    if (text.isEmpty())
        return QStringLiteral("The path is empty!");
    if (WithTrailingDelimiter(text).size() > MaxPathLength)
        return QStringLiteral("Path is too long: \r\n") + text;
    if (FInputType == itFile)
        return FileNameCharsValid(text) ? QString()
                                        : QStringLiteral("The path has invalid characters!");
#ifdef Q_OS_WIN
    if (!ColonPlacementValid(text))
        return QStringLiteral("The path has invalid characters!");
#endif
    if (!RealPathCharsValid(text))
        return QStringLiteral("Invalid characters in path!");
    if (!DriveIsReady(StorageRootOf(text)))
        return QStringLiteral("Lock on folder failed. Disk not in drive!");
    return {};
}

QString TOvaloPathEdit::PathIsValid() const {
    return ValidityReason(PathHasValidChars());
}

QString TOvaloPathEdit::ValidityReason(const QString& CharsReason) const {
    if (!CharsReason.isEmpty())
        return CharsReason;
    const QString text = ExpandedText();
    if (FInputType == itFolder && !FolderExists(text))
        return QStringLiteral("Folder does not exist: ") + text;
    return {};
}

bool TOvaloPathEdit::PathIsValidMsg() const {
    const QString reason = PathIsValid();
    if (reason.isEmpty())
        return true;
    MsgError(reason);
    return false;
}

void TOvaloPathEdit::UpdateEditColor() {
    if (FLoading)
        return;
    const QString path = Path();
    const bool exists = FInputType == itFile ? QFileInfo(path).isFile() : FolderExists(path);
    QPalette palette = edtPath->palette();
    palette.setColor(QPalette::Base, exists ? ExistingPathColor() : MissingPathColor());
    // The light backgrounds need dark text even under a dark desktop theme.
    palette.setColor(QPalette::Active, QPalette::Text, Qt::black);
    palette.setColor(QPalette::Inactive, QPalette::Text, Qt::black);
    edtPath->setPalette(palette);
}

void TOvaloPathEdit::UpdateInputType() {
    UpdateEditColor();
    const bool folder = FInputType == itFolder;
    actBrowse->setToolTip(folder ? QStringLiteral("Browse for a folder")
                                 : QStringLiteral("Browse for a file"));
    btnExplore->setToolTip(folder ? QStringLiteral("Locate this folder in the file manager")
                                  : QStringLiteral("Locate this file in the file manager"));
    // Only a generic caption names the input type; a caption of the form's own stays.
    if (title() == QStringLiteral("Folder") || title() == QStringLiteral("File"))
        setTitle(folder ? QStringLiteral("Folder") : QStringLiteral("File"));
}

void TOvaloPathEdit::DoPathChanged() {
    UpdateEditColor();
    const QString charsReason = PathHasValidChars();
    btnCreate->setEnabled(charsReason.isEmpty());
    const bool valid = ValidityReason(charsReason).isEmpty();
    btnApply->setEnabled(valid);
    btnApply->setVisible(FShowApply);
    if (isSignalConnected(QMetaMethod::fromSignal(&TOvaloPathEdit::OnPathChanged))) {
        if (FDirListBox && FolderExists(Path())) {
            // The list box follows the edit silently, so its own change handler does not echo.
            const QSignalBlocker silence(FDirListBox.data());
            FDirListBox->SetDirectory(Path());
        }
        emit OnPathChanged(this);
    }
    // The handler above may have destroyed the list box; the guarded link knows. A list box
    // given a missing folder keeps listing the previous one, so the fallback must exist.
    if (FFileList && FInputType == itFolder)
        FFileList->ApplyFilePath(valid ? Path() : DocumentsOrHomeFolder());
}

void TOvaloPathEdit::Browse() {
    QString path = Path();
    bool chosen = false;
    if (FInputType == itFile) {
        chosen = PromptToOpenFile(path, FFileFilter, FOpenDlgTitle);
    } else {
        chosen = PromptForFolder(
            path, FOpenDlgTitle,
            DialogPresenter::fdoPickFolders | DialogPresenter::fdoForceFileSystem |
                DialogPresenter::fdoPathMustExist | DialogPresenter::fdoDefaultNoMiniMode);
    }
    if (chosen)
        setPath(path);
}

void TOvaloPathEdit::CreatePath() {
    const QString reason = PathHasValidChars();
    if (!reason.isEmpty()) {
        MsgError(reason);
        return;
    }
    if (FInputType == itFolder) {
        ForceDirectoriesMsg(Path());
    } else {
        // Appending nothing creates a missing file and leaves an existing one as it is.
        try {
            StringToFile(Path(), QString(), false, wbAuto);
        } catch (const Exception& error) {
            MsgError(error.message());
        }
    }
    // Even after a failure the colour and buttons must show what is there now.
    DoPathChanged();
    emit OnCreateFolder(this);
}

void TOvaloPathEdit::PressEnter() {
    if (!btnCreate->isHidden() && btnCreate->isEnabled())
        CreatePath();
    emit OnPressEnter(this);
}

void TOvaloPathEdit::ApplyClick() {
    // Enabled again by the next change that yields a valid path, so one change applies once.
    btnApply->setEnabled(false);
    emit OnApplyButton(btnApply);
}

void TOvaloPathEdit::ExploreClick() {
    const QString path = Path();
    if (path.isEmpty()) {
        MsgError(QStringLiteral("No file/folder selected!"));
        return;
    }
    // The shell actions tell the user themselves when the desktop fails them; a box here would
    // repeat theirs.
    if (FInputType == itFile)
        ShowInExplorer(path);
    else
        ExploreFolder(path);
}

void TOvaloPathEdit::FitButtonWidths() {
    // The widths suit a 9-point Windows font; a wider font must not clip the captions.
    const auto fit = [this](QPushButton* button, int width) {
        const int margins = style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                            2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        const int needed = button->fontMetrics().horizontalAdvance(button->text()) + margins;
        button->setFixedWidth(qMax(width, needed));
    };
    fit(btnApply, 48);
    fit(btnExplore, 28);
    fit(btnCreate, 48);
}

void TOvaloPathEdit::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitButtonWidths();
    // Create follows the box itself, whatever the path; Apply and Explore keep their own state.
    if (event->type() == QEvent::EnabledChange) {
        edtPath->setEnabled(isEnabled());
        btnCreate->setEnabled(isEnabled());
    }
}

void TOvaloPathEdit::mouseReleaseEvent(QMouseEvent* event) {
    QGroupBox::mouseReleaseEvent(event);
    UpdateEditColor();
}

bool TOvaloPathEdit::eventFilter(QObject* watched, QEvent* event) {
    // A click re-colours, so a folder made meanwhile outside the program shows up as existing.
    if (watched == edtPath) {
        if (event->type() == QEvent::MouseButtonRelease)
            UpdateEditColor();
    } else if (event->type() == QEvent::Enter) {
        actBrowse->setIcon(FBrowseHotIcon);
    } else if (event->type() == QEvent::Leave) {
        actBrowse->setIcon(FBrowseIcon);
    }
    return QGroupBox::eventFilter(watched, event);
}
