#pragma once
// The platform colours, text styles and opacities on Linux: two palettes of
// our own for the Fusion style, the semantic label colours (primary to quaternary,
// separator), the system colours in their light and dark variants, and the text
// styles as fonts. Everything reads the palette it is given, so a widget that paints
// with these repaints correctly after an appearance change.
//
// The text styles are ratios of the application font the desktop sets (body is that
// font), so larger desktop fonts give larger text everywhere. When the application font
// changes, every font a widget was given is scaled by the same factor, so views that
// set a style's font once keep following the desktop.

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace korvane::theme {

enum class Semantic { primary, secondary, tertiary, quaternary, separator };
enum class SystemColor { blue, green, orange, red, cyan, teal, pink, gray, white, black, clear };
enum class TextStyle { title, title2, title3, headline, body, callout, caption, caption2 };

QPalette lightPalette();
QPalette darkPalette();

// A palette counts as dark when its window colour is darker than mid grey.
bool isDark(const QPalette& palette);
// The application's current palette.
bool isDark();

QColor semantic(Semantic colour, const QPalette& palette);
QColor system(SystemColor colour, const QPalette& palette);
// The window background of the main window: grey 0.19 in dark, 0.93 in light.
QColor windowBackground(bool dark);
// The platform's background style at its secondary level (cards, search field).
QColor secondaryBackground(const QPalette& palette);
// The flat tint standing in for the platform's bar material (status bar).
QColor barMaterial(const QPalette& palette);

QColor withOpacity(QColor colour, double opacity);
// `top` laid over the opaque `ground`, as one opaque colour.
QColor over(const QColor& top, const QColor& ground);

// What a text needs against what is behind it: 4.5:1, or 3:1 when large.
inline constexpr double textContrast = 4.5;
inline constexpr double largeTextContrast = 3.0;
// WCAG's contrast ratio; a translucent `colour` counts as laid over the opaque `ground`.
double contrast(const QColor& colour, const QColor& ground);
// `colour` in a shade that reads at `least`:1 or better on the opaque `ground`, its hue
// kept: darker on a light ground, lighter on a dark one (the other way where that way
// can't get there). A colour that already reads comes back as it is, opaque. The ratio
// holds for small text too, whose antialiased strokes never show their full colour.
QColor readableOn(const QColor& colour, const QColor& ground, double least = textContrast);
// Of the surfaces texts stand on in `palette` (window, lists, cards, bars, buttons), the
// one a text contrasts least with: the darkest in light, the lightest in dark.
QColor textGround(const QPalette& palette);
// A selected row's texts, title and second line alike: the highlight's text colour, which
// reads on the highlight (the accent colour) in both appearances.
QColor selectedText(const QPalette& palette);
// Gives `widget` its own text colour (the palette's WindowText, and Text, which a label
// in a list's row draws with).
void setTextColour(QWidget* widget, const QColor& colour);

// A text style's size relative to body (the application font).
double textStyleRatio(TextStyle style);
QFont font(TextStyle style);
QFont font(TextStyle style, QFont::Weight weight);
// The desktop's fixed-width font at a text style's size.
QFont monoFont(TextStyle style, QFont::Weight weight = QFont::Normal);
// `font` with its size multiplied by `factor` (point or pixel size, whichever it has).
QFont scaledFont(QFont font, double factor);
// Starts scaling the widgets' own fonts with every later change of the application font.
// font() calls it; calling it again does nothing.
void followApplicationFont();

}  // namespace korvane::theme
