/*
 * Converts the TColor values of the settings files to text and back, and to and from QColor. One
 * name table serves both text directions: ColorToString finds a value by equality, and
 * StringToColor finds a name by case-insensitive comparison, falling back to ParseNumber when no
 * name matches. A system colour (the high byte of clSystemColor) becomes a QColor only through
 * SystemRoles and a palette. So one stored value follows whatever scheme that palette carries.
 */
#include "ColorText.h"

#include "EConvertError.h"

#include <array>
#include <optional>

namespace {

// Name points at a UTF-16 literal with static storage, which lets the table be constexpr;
// QString::fromUtf16 builds a new string from it on each lookup.
struct ColorName {
    TColor Value;
    const char16_t* Name;
};

// Example: Sys(8) is clSystemColor + 8, the same value as clWindowText.
constexpr TColor Sys(int index) {
    return clSystemColor + index;
}

// The declared size must equal the number of entries: surplus elements would be value-initialised,
// with Value 0 (black) and a null Name. The system entries skip index 25, which has no name, so
// Sys(25) is written in hexadecimal, as "$FF000019".
constexpr std::array<ColorName, 52> ColorNames{{
    {0x000000, u"clBlack"},
    {0x000080, u"clMaroon"},
    {0x008000, u"clGreen"},
    {0x008080, u"clOlive"},
    {0x800000, u"clNavy"},
    {0x800080, u"clPurple"},
    {0x808000, u"clTeal"},
    {0x808080, u"clGray"},
    {0xC0C0C0, u"clSilver"},
    {0x0000FF, u"clRed"},
    {0x00FF00, u"clLime"},
    {0x00FFFF, u"clYellow"},
    {0xFF0000, u"clBlue"},
    {0xFF00FF, u"clFuchsia"},
    {0xFFFF00, u"clAqua"},
    {0xFFFFFF, u"clWhite"},
    {0xC0DCC0, u"clMoneyGreen"},
    {0xF0CAA6, u"clSkyBlue"},
    {0xF0FBFF, u"clCream"},
    {0xA4A0A0, u"clMedGray"},
    {Sys(0), u"clScrollBar"},
    {Sys(1), u"clBackground"},
    {Sys(2), u"clActiveCaption"},
    {Sys(3), u"clInactiveCaption"},
    {Sys(4), u"clMenu"},
    {Sys(5), u"clWindow"},
    {Sys(6), u"clWindowFrame"},
    {Sys(7), u"clMenuText"},
    {Sys(8), u"clWindowText"},
    {Sys(9), u"clCaptionText"},
    {Sys(10), u"clActiveBorder"},
    {Sys(11), u"clInactiveBorder"},
    {Sys(12), u"clAppWorkSpace"},
    {Sys(13), u"clHighlight"},
    {Sys(14), u"clHighlightText"},
    {Sys(15), u"clBtnFace"},
    {Sys(16), u"clBtnShadow"},
    {Sys(17), u"clGrayText"},
    {Sys(18), u"clBtnText"},
    {Sys(19), u"clInactiveCaptionText"},
    {Sys(20), u"clBtnHighlight"},
    {Sys(21), u"cl3DDkShadow"},
    {Sys(22), u"cl3DLight"},
    {Sys(23), u"clInfoText"},
    {Sys(24), u"clInfoBk"},
    {Sys(26), u"clHotLight"},
    {Sys(27), u"clGradientActiveCaption"},
    {Sys(28), u"clGradientInactiveCaption"},
    {Sys(29), u"clMenuHighlight"},
    {Sys(30), u"clMenuBar"},
    {clNone, u"clNone"},
    {clDefault, u"clDefault"},
}};

// SystemRoles is indexed by the system colour index, so its order must follow the Sys() numbering.
struct SystemRole {
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// The palette role that plays the part of each system colour index on this desktop.
constexpr std::array<SystemRole, 31> SystemRoles{{
    {QPalette::Active, QPalette::Button},            // scroll bar
    {QPalette::Active, QPalette::Window},            // background
    {QPalette::Active, QPalette::Highlight},         // active caption
    {QPalette::Inactive, QPalette::Highlight},       // inactive caption
    {QPalette::Active, QPalette::Window},            // menu
    {QPalette::Active, QPalette::Base},              // window
    {QPalette::Active, QPalette::Shadow},            // window frame
    {QPalette::Active, QPalette::WindowText},        // menu text
    {QPalette::Active, QPalette::Text},              // window text
    {QPalette::Active, QPalette::HighlightedText},   // caption text
    {QPalette::Active, QPalette::Window},            // active border
    {QPalette::Inactive, QPalette::Window},          // inactive border
    {QPalette::Active, QPalette::Mid},               // application workspace
    {QPalette::Active, QPalette::Highlight},         // highlight
    {QPalette::Active, QPalette::HighlightedText},   // highlight text
    {QPalette::Active, QPalette::Button},            // button face
    {QPalette::Active, QPalette::Dark},              // button shadow
    {QPalette::Disabled, QPalette::Text},            // gray text
    {QPalette::Active, QPalette::ButtonText},        // button text
    {QPalette::Inactive, QPalette::HighlightedText}, // inactive caption text
    {QPalette::Active, QPalette::Light},             // button highlight
    {QPalette::Active, QPalette::Shadow},            // 3D dark shadow
    {QPalette::Active, QPalette::Midlight},          // 3D light
    {QPalette::Active, QPalette::ToolTipText},       // info text
    {QPalette::Active, QPalette::ToolTipBase},       // info background
    {QPalette::Active, QPalette::Window},            // unused index
    {QPalette::Active, QPalette::Link},              // hot light
    {QPalette::Active, QPalette::Highlight},         // gradient active caption
    {QPalette::Inactive, QPalette::Highlight},       // gradient inactive caption
    {QPalette::Active, QPalette::Highlight},         // menu highlight
    {QPalette::Active, QPalette::Window},            // menu bar
}};

// Example for decimal text: "-16777201" fits an int, and its cast to quint32 gives 0xFF00000F,
// which is Sys(15), clBtnFace. "4278190095" is past the int range, so toInt fails and toUInt reads
// the same value. Text that is neither gives nullopt.
std::optional<quint32> ParseNumber(const QString& text) {
    bool ok = false;
    if (text.startsWith(u'$') || text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        // The prefix is cut by its own length: one character for "$", two for "0x" or "0X".
        const QString digits = text.mid(text.startsWith(u'$') ? 1 : 2);
        // More than 8 hexadecimal digits cannot fit 32 bits; a lone prefix with no digits is no
        // number.
        if (digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        const quint32 value = digits.toUInt(&ok, 16);
        return ok ? std::optional<quint32>(value) : std::nullopt;
    }
    const int value = text.toInt(&ok, 10);
    if (ok)
        return quint32(value);
    // Also the unsigned reading of a system colour, as some files hold it.
    const quint32 unsignedValue = text.toUInt(&ok, 10);
    return ok ? std::optional<quint32>(unsignedValue) : std::nullopt;
}

} // namespace

// Example: 0x123456 has no name and prints as "$00123456"; 0x0000FF prints as "clRed".
QString ColorToString(TColor Color) {
    for (const ColorName& entry : ColorNames)
        if (entry.Value == Color)
            return QString::fromUtf16(entry.Name);
    return u'$' + QStringLiteral("%1").arg(quint32(Color), 8, 16, QChar(u'0')).toUpper();
}

// Surrounding whitespace is ignored, but the error message quotes S as given.
TColor StringToColor(const QString& S) {
    const QString text = S.trimmed();
    for (const ColorName& entry : ColorNames)
        if (text.compare(QString::fromUtf16(entry.Name), Qt::CaseInsensitive) == 0)
            return entry.Value;
    // Names are tried before numbers, so text such as "clRed" never reaches ParseNumber.
    if (const std::optional<quint32> value = ParseNumber(text))
        return TColor(*value);
    throw EConvertError(QStringLiteral("'%1' is not a valid colour value").arg(S));
}

// Example of a plain colour: 0x00123456 is laid out as $00BBGGRR, so red is 0x56, green 0x34 and
// blue 0x12.
QColor ColorToQColor(TColor Color, const QPalette& Palette) {
    // clNone and clDefault are tested first: neither has the system high byte, so without these
    // tests they would be read as RGB.
    if (Color == clNone)
        return QColor(Qt::transparent);
    if (Color == clDefault)
        return QColor();
    const quint32 value = quint32(Color);
    // Only high byte 0xFF marks a system colour. Any other high byte, such as 0x02, is ignored,
    // and the low three bytes give the RGB colour.
    if ((value & 0xFF000000u) == quint32(clSystemColor)) {
        const quint32 index = value & 0x00FFFFFFu;
        // An index past the 31 roles gives an invalid QColor, the same result as clDefault.
        if (index < SystemRoles.size())
            return Palette.color(SystemRoles[index].Group, SystemRoles[index].Role);
        return QColor();
    }
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// A partial alpha (1 to 254) is dropped, and such a colour is stored as its opaque RGB. Example:
// red 0x56, green 0x34, blue 0x12 give 0x123456.
TColor QColorToColor(const QColor& Color) {
    if (!Color.isValid())
        return clDefault;
    if (Color.alpha() == 0)
        return clNone;
    const QColor rgb = Color.toRgb();
    return TColor(quint32(rgb.red()) | quint32(rgb.green()) << 8 | quint32(rgb.blue()) << 16);
}
