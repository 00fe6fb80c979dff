#include "TfrmRamLog.h"

#include "Assert.h"
#include "DesktopGeometryProvider.h"
#include "FormState.h"
#include "TAppData.h"
#include "TIniFile.h"
#include "TLogGrid.h"
#include "TLogVisTrckbr.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QMargins>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

QPointer<TfrmRamLog> frmRamLog;

namespace {

constexpr Qt::WindowFlags LogWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                           Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;

constexpr int GridMargin = 3;
// The bottom panel is as high as the button with its margins.
constexpr int ButtonHeight = 29;
constexpr int ButtonMargin = 1;
constexpr int ShowTimeWidth = 104;
constexpr int LogOnErrorWidth = 172;
constexpr int ClearWidth = 68;

QFont PixelFont(const QString& Family, int PixelSize) {
    QFont font(Family);
    font.setPixelSize(PixelSize);
    return font;
}

QFrame* PlainFrame(const QString& Name, QWidget* Parent) {
    auto* frame = new QFrame(Parent);
    frame->setObjectName(Name);
    frame->setFrameShape(QFrame::NoFrame);
    return frame;
}

QCheckBox* CheckBox(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* box = new QCheckBox(Caption, Parent);
    box->setObjectName(Name);
    return box;
}

// Whether the window's bounds were saved at an earlier end of the program.
bool PositionSaved(const QString& Section) {
    const TIniFile ini(TAppData::IniFile());
    return ini.ValueExists(Section, QStringLiteral("Left")) &&
           ini.ValueExists(Section, QStringLiteral("Top"));
}

QMargins FrameMargins(const QWidget& Window) {
    const QRect inner = Window.geometry();
    const QRect outer = Window.frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

// Rect moved into Area, and cut to Area's size where it is larger.
QRect MovedInto(QRect Rect, const QRect& Area) {
    Rect.setWidth(std::min(Rect.width(), Area.width()));
    Rect.setHeight(std::min(Rect.height(), Area.height()));
    Rect.moveLeft(std::clamp(Rect.left(), Area.left(), Area.right() - Rect.width() + 1));
    Rect.moveTop(std::clamp(Rect.top(), Area.top(), Area.bottom() - Rect.height() + 1));
    return Rect;
}

// How much of [Low, High] the Length pixels from Start cover.
int Covered(int Start, int Length, int Low, int High) {
    return std::max(0, std::min(Start + Length - 1, High) - std::max(Start, Low) + 1);
}

// Of the Starts, each moved so that Length pixels from it lie in [AreaLow, AreaHigh] (Length
// fits), the first that covers the least of [Low, High].
int LeastCovering(const std::array<int, 3>& Starts, int Length, int AreaLow, int AreaHigh, int Low,
                  int High) {
    int best = AreaLow;
    int bestCovered = -1;
    for (const int wanted : Starts) {
        const int start = std::clamp(wanted, AreaLow, AreaHigh - Length + 1);
        const int covered = Covered(start, Length, Low, High);
        if (bestCovered < 0 || covered < bestCovered) {
            best = start;
            bestCovered = covered;
        }
    }
    return best;
}

qint64 Overlap(const QRect& A, const QRect& B) {
    const QRect common = A & B;
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

} // namespace

TfrmRamLog::TfrmRamLog(QWidget* parent) : TForm(parent, LogWindowFlags) {
    SetName(QStringLiteral("frmRamLog"));
    SetCaption(QStringLiteral("Log"));
    setGeometry(DesignLeft, DesignTop, DesignWidth, DesignHeight);
    SetFont(PixelFont(QStringLiteral("Segoe UI"), 13));
    // The log window lives on hidden; it must not keep the program running once the main window
    // is closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    // It pops up on errors, often while the user types elsewhere; a long line's tool tip must show
    // all the same.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_AlwaysShowToolTips);

    Container = PlainFrame(QStringLiteral("Container"), this);
    auto* formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->addWidget(Container);

    auto* containerLayout = new QVBoxLayout(Container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->setSpacing(0);
    containerLayout->addLayout(CreateGrid(), 1);
    containerLayout->addWidget(CreateBottomPanel());
}

TfrmRamLog::~TfrmRamLog() {
    // The grid leaves the log's observer slot empty itself when it goes, right after this.
    if (frmRamLog == this)
        frmRamLog = nullptr;
}

QLayout* TfrmRamLog::CreateGrid() {
    Log = new TLogGrid(Container);
    Log->setObjectName(QStringLiteral("Log"));
    Log->setFont(PixelFont(QStringLiteral("Tahoma"), 11));
    Log->setShowGrid(true);
    Log->SetVerbosity(lvInfos);

    auto* gridLayout = new QVBoxLayout;
    gridLayout->setContentsMargins(GridMargin, GridMargin, GridMargin, GridMargin);
    gridLayout->addWidget(Log);
    return gridLayout;
}

QWidget* TfrmRamLog::CreateBottomPanel() {
    pnlBottom = PlainFrame(QStringLiteral("pnlBottom"), Container);
    pnlBottom->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    CreateBottomControls();

    // Least sizes go on the cells, not on the controls: a cell still grows with a wider caption,
    // whereas a control's own minimum would let the layout squeeze it below its caption.
    auto* layout = new QGridLayout(pnlBottom);
    layout->setContentsMargins(GridMargin, ButtonMargin, GridMargin, ButtonMargin);
    layout->setRowMinimumHeight(0, ButtonHeight);
    layout->addWidget(chkShowTime, 0, 0);
    layout->setColumnMinimumWidth(0, ShowTimeWidth);
    layout->addWidget(chkLogOnError, 0, 1);
    layout->setColumnMinimumWidth(1, LogOnErrorWidth);
    layout->addWidget(trkLogVerb, 0, 2);
    layout->setColumnStretch(2, 1);
    layout->addWidget(btnClear, 0, 3);
    layout->setColumnMinimumWidth(3, ClearWidth);
    return pnlBottom;
}

void TfrmRamLog::CreateBottomControls() {
    chkShowTime = CheckBox(QStringLiteral("chkShowTime"), QStringLiteral("Show time"), pnlBottom);
    chkLogOnError = CheckBox(QStringLiteral("chkLogOnError"),
                             QStringLiteral("Show the log on error"), pnlBottom);
    chkLogOnError->setToolTip(
        QStringLiteral("Show this Log window when it displays error or warning messages."));
    chkLogOnError->setChecked(true);

    trkLogVerb = new TLogVisTrckbr(pnlBottom);
    trkLogVerb->setObjectName(QStringLiteral("trkLogVerb"));
    trkLogVerb->SetLog(Log);

    btnClear = new QPushButton(QStringLiteral("Clear"), pnlBottom);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setToolTip(QStringLiteral("Clear log"));
    btnClear->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);

    connect(chkShowTime, &QCheckBox::clicked, this, &TfrmRamLog::chkShowTimeClick);
    connect(chkLogOnError, &QCheckBox::clicked, this, &TfrmRamLog::chkLogOnErrorClick);
    connect(btnClear, &QPushButton::clicked, this, &TfrmRamLog::btnClearClick);
}

void TfrmRamLog::CreateFormAppData() {
    Assert(frmRamLog == nullptr, QStringLiteral("Form log already created!!!"));
    frmRamLog = AppData->CreateForm<TfrmRamLog>(false, flPositionOnly);
    frmRamLog->FHasOwnPosition = PositionSaved(frmRamLog->Name());
    frmRamLog->Log->AssignExternalRamLog(AppData->RamLog.get());
    Assert(frmRamLog != TForm::ApplicationMainForm(),
           QStringLiteral("The Log should not be the MainForm!"));
}

void TfrmRamLog::FormCreate() {
    chkLogOnError->setChecked(AppData->ShowLogOnError());
}

void TfrmRamLog::FormClose(QCloseEvent* event) {
    // Accepted without Qt::WA_DeleteOnClose: the window hides and keeps the log.
    event->accept();
}

void TfrmRamLog::FormDestroy() {
    Assert(AppData != nullptr, QStringLiteral("AppData is gone already!"));
    if (!TAppData::Initializing)
        SaveFormState(this, flPositionOnly);
}

void TfrmRamLog::showEvent(QShowEvent* event) {
    // Sent before the window is mapped, so it never flashes at the old place. A spontaneous one
    // comes from the window system (a restore from the task bar), where the user decides.
    if (!event->spontaneous())
        PlaceBesideMainForm();
    TForm::showEvent(event);
}

QRect TfrmRamLog::PlacementBeside(const QRect& Anchor, const QSize& Size, const QRect& Area) {
    const std::array<QRect, 4> sides{
        QRect(QPoint(Anchor.right() + 1, Anchor.top()), Size),
        QRect(QPoint(Anchor.left() - Size.width(), Anchor.top()), Size),
        QRect(QPoint(Anchor.left(), Anchor.bottom() + 1), Size),
        QRect(QPoint(Anchor.left(), Anchor.top() - Size.height()), Size),
    };
    for (const QRect& side : sides) {
        const QRect placed = MovedInto(side, Area);
        if (Overlap(placed, Anchor) == 0)
            return placed;
    }
    // The part covered is the product of the parts covered across and down, so each is made
    // least on its own.
    const QSize size = Size.boundedTo(Area.size());
    const int left =
        LeastCovering({Anchor.right() + 1, Anchor.left() - size.width(), Anchor.left()},
                      size.width(), Area.left(), Area.right(), Anchor.left(), Anchor.right());
    const int top =
        LeastCovering({Anchor.top(), Anchor.bottom() + 1, Anchor.top() - size.height()},
                      size.height(), Area.top(), Area.bottom(), Anchor.top(), Anchor.bottom());
    return QRect(QPoint(left, top), size);
}

void TfrmRamLog::PlaceBesideMainForm() {
    const TForm* mainForm = TForm::ApplicationMainForm();
    // A maximised log window covers the main window by the user's choice.
    if (mainForm == nullptr || mainForm == this || mainForm->isHidden() || isMaximized() ||
        isFullScreen())
        return;
    const QRect anchor = mainForm->frameGeometry();
    const QRect area = DesktopGeometryProvider::current().availableGeometry(anchor.center());
    if (area.isEmpty())
        return;
    // A hidden window may have no frame yet; the window manager gives it one like the main
    // window's.
    const QMargins frame = FrameMargins(*mainForm);
    const QRect current = geometry().marginsAdded(frame);
    const QRect beside = PlacementBeside(anchor, current.size(), area);
    // Where the main window fills the screen, every place covers it: the user's stays.
    if (!FHasOwnPosition || Overlap(beside, anchor) < Overlap(current, anchor))
        setGeometry(beside.marginsRemoved(frame));
    FHasOwnPosition = true;
}

void TfrmRamLog::btnClearClick() {
    Log->Clear();
}

void TfrmRamLog::chkLogOnErrorClick() {
    AppData->SetShowLogOnError(chkLogOnError->isChecked());
}

void TfrmRamLog::chkShowTimeClick() {
    Log->SetShowTime(chkShowTime->isChecked());
}
