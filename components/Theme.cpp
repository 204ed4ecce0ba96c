/*
 * Builds the light and dark palettes and the colour, contrast and font helpers the views draw
 * with. Whether a palette is dark is read from its window colour's lightness, and most helpers
 * branch on that. readableOn caches, per thread, the shade that shadeToRead finds by bisecting HSL
 * lightness until antialiased text meets a contrast ratio on its ground. textGround picks the
 * surface that ratio should be met on. The font helpers scale the application font by a text
 * style's ratio. The first call to font installs a single FontFollower, which rescales widgets'
 * own fonts whenever the application font changes.
 */
#include "components/Theme.h"

#include "components/Colors.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHashFunctions>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvane::theme {

namespace {

QColor grey(double white) {
  // Example: 0.19 gives qRound(48.45) = 48 and 0.93 gives 237.
  const int level = qRound(white * 255);
  return {level, level, level};
}

QPalette makePalette(bool dark) {
  QPalette palette;
  const QColor window = windowBackground(dark);
  const QColor text = dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
  const QColor base = dark ? grey(0.15) : QColor(255, 255, 255);
  const QColor button = dark ? grey(0.27) : grey(0.98);
  // Every scene is tinted with the application's accent colour.
  const QColor accent = accentColor();
  const QColor disabledText = dark ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 64);

  // Window is set before PlaceholderText, because semantic reads darkness from this same palette's
  // window colour.
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, dark ? grey(0.18) : grey(0.96));
  palette.setColor(QPalette::ToolTipBase, dark ? grey(0.24) : grey(0.98));
  palette.setColor(QPalette::ToolTipText, text);
  // A field's hint is text to read: as strong as the tertiary label colour.
  palette.setColor(QPalette::PlaceholderText, semantic(Semantic::tertiary, palette));
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, button);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::BrightText, QColor(255, 59, 48));
  palette.setColor(QPalette::Light, dark ? grey(0.35) : QColor(255, 255, 255));
  palette.setColor(QPalette::Midlight, dark ? grey(0.30) : grey(0.96));
  palette.setColor(QPalette::Mid, dark ? grey(0.25) : grey(0.80));
  palette.setColor(QPalette::Dark, dark ? grey(0.10) : grey(0.62));
  palette.setColor(QPalette::Shadow, QColor(0, 0, 0, dark ? 160 : 80));
  palette.setColor(QPalette::Highlight, accent);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, accent);
  palette.setColor(QPalette::LinkVisited, accent);
  // setColor without a group sets every group, so these Disabled overrides must come after. Only
  // these roles and Highlight differ while disabled.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, disabledText);
  palette.setColor(QPalette::Disabled, QPalette::Highlight, dark ? grey(0.35) : grey(0.75));
  return palette;
}

}  // namespace

QPalette lightPalette() { return makePalette(false); }
QPalette darkPalette() { return makePalette(true); }

// HSL lightness against a midpoint: the dark window grey(0.19) = 48 counts as dark, and the light
// one at 237 does not.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }
bool isDark() { return isDark(QGuiApplication::palette()); }

QColor semantic(Semantic colour, const QPalette& palette) {
  const bool dark = isDark(palette);
  // Every label colour is black or white, differing only in alpha. Primary on dark is white at 217
  // of 255.
  const int ink = dark ? 255 : 0;
  // The platform's label colours, secondary and tertiary made strong enough to read at
  // 4.5:1 or better on every surface texts stand on (textGround), tertiary still a step
  // fainter than secondary.
  switch (colour) {
    case Semantic::primary: return {ink, ink, ink, 217};
    case Semantic::secondary: return {ink, ink, ink, 160};
    case Semantic::tertiary: return {ink, ink, ink, dark ? 155 : 148};
    case Semantic::quaternary: return {ink, ink, ink, dark ? 26 : 26};
    case Semantic::separator: return {ink, ink, ink, dark ? 26 : 26};
  }
  // Reached only for a value outside the enumeration, giving an invalid colour.
  return {};
}

QColor system(SystemColor colour, const QPalette& palette) {
  const bool dark = isDark(palette);
  switch (colour) {
    case SystemColor::blue: return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    case SystemColor::green: return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
    case SystemColor::orange: return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case SystemColor::red: return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    case SystemColor::cyan: return dark ? QColor(100, 210, 255) : QColor(50, 173, 230);
    case SystemColor::teal: return dark ? QColor(64, 200, 224) : QColor(48, 176, 199);
    case SystemColor::pink: return dark ? QColor(255, 55, 95) : QColor(255, 45, 85);
    case SystemColor::gray: return dark ? QColor(152, 152, 157) : QColor(142, 142, 147);
    case SystemColor::white: return Qt::white;
    case SystemColor::black: return Qt::black;
    case SystemColor::clear: return Qt::transparent;
  }
  return {};
}

QColor windowBackground(bool dark) { return dark ? grey(0.19) : grey(0.93); }

QColor secondaryBackground(const QPalette& palette) {
  // Translucent white, composited over the window in textGround.
  return isDark(palette) ? QColor(255, 255, 255, 15) : QColor(255, 255, 255, 179);
}

QColor barMaterial(const QPalette& palette) {
  return isDark(palette) ? QColor(255, 255, 255, 10) : QColor(255, 255, 255, 115);
}

QColor withOpacity(QColor colour, double opacity) {
  // Multiplies the existing alpha: primary at 217/255 ≈ 0.85, taken at 0.16, ends near 0.14.
  colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
  return colour;
}

QColor over(const QColor& top, const QColor& ground) {
  const double alpha = top.alphaF();
  // The result is opaque and the ground's own alpha is ignored. White at 0.5 over black gives
  // qRound(127.5) = 128.
  auto mix = [alpha](int upper, int lower) { return qRound(upper * alpha + lower * (1 - alpha)); };
  return {mix(top.red(), ground.red()), mix(top.green(), ground.green()), mix(top.blue(), ground.blue())};
}

namespace {
double relativeLuminance(const QColor& colour) {
  // sRGB channels linearised and weighted as in the WCAG relative luminance.
  auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

// `colour` with its HSL lightness moved `amount` of the way to black (negative) or white (positive).
QColor shaded(const QColor& colour, double amount) {
  float hue = 0, saturation = 0, lightness = 0;
  colour.getHslF(&hue, &saturation, &lightness);
  // Example: lightness 0.6 with amount −0.5 gives 0.3, and with +0.5 gives 0.8.
  const double target = amount < 0 ? lightness * (1 + amount) : lightness + (1 - lightness) * amount;
  return QColor::fromHslF(hue, saturation, float(target)).toRgb();
}

// Declared ahead because readableOn, outside this namespace, calls it before its definition.
QColor shadeToRead(const QColor& colour, const QColor& ground, double least);

// Small text is antialiased: the strongest pixels of its thin strokes carry about this
// much of its colour, and they are what has to read.
constexpr double glyphCoverage = 0.75;
double drawnContrast(const QColor& colour, const QColor& ground) {
  // Contrast is judged for the colour at three quarters of its alpha, the strength of the
  // strongest stroke pixels.
  return contrast(withOpacity(colour, glyphCoverage), ground);
}

// The least shade towards `direction` (-1 darker, +1 lighter) that reads, if any does.
std::optional<QColor> shadeTowards(const QColor& colour, const QColor& ground, double least, int direction) {
  // The full shade, all the way to black or white, is tried first. If even that fails, there is
  // nothing to search.
  if (drawnContrast(shaded(colour, direction), ground) < least) return std::nullopt;
  double low = 0, high = 1;  // fractions of the way: low doesn't read, high does
  // 16 halvings narrow the fraction to within 1/65536. high always reads, so the returned shade
  // does too.
  for (int step = 0; step < 16; ++step) {
    const double middle = (low + high) / 2;
    (drawnContrast(shaded(colour, direction * middle), ground) >= least ? high : low) = middle;
  }
  return shaded(colour, direction * high);
}
}  // namespace

double contrast(const QColor& colour, const QColor& ground) {
  const double a = relativeLuminance(over(colour, ground)), b = relativeLuminance(ground);
  // WCAG ratio from 1 to 21; black on white gives 1.05 / 0.05 = 21. The colour is composited onto
  // the ground first, so its alpha counts.
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableOn(const QColor& colour, const QColor& ground, double least) {
  // Views ask for the same few shades on every paint.
  struct Key {
    QRgb colour, ground;
    double least;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const { return qHashMulti(0, key.colour, key.ground, key.least); }
  };
  // thread_local, so each thread keeps its own cache and needs no locking.
  thread_local std::unordered_map<Key, QRgb, KeyHash> known;
  // The key keeps the colour's alpha but only the ground's RGB, matching how over ignores the
  // ground's alpha. least must match exactly.
  const Key key{colour.rgba(), ground.rgb(), least};
  if (const auto found = known.find(key); found != known.end()) return QColor::fromRgb(found->second);
  // Past 512 entries the whole cache is dropped rather than trimmed.
  if (known.size() > 512) known.clear();
  const QColor shade = shadeToRead(colour, ground, least);
  // Stored and returned as opaque RGB, since shadeToRead's results are opaque.
  known.emplace(key, shade.rgb());
  return shade;
}

namespace {
QColor shadeToRead(const QColor& colour, const QColor& ground, double least) {
  const QColor opaque = over(colour, ground);
  // A colour that already reads comes back only flattened onto the ground.
  if (drawnContrast(opaque, ground) >= least) return opaque;
  // Away from the ground first: darker on a ground that black reads on better than white.
  const int away = contrast(Qt::black, ground) >= contrast(Qt::white, ground) ? -1 : 1;
  if (auto shade = shadeTowards(opaque, ground, least, away)) return *shade;
  if (auto shade = shadeTowards(opaque, ground, least, -away)) return *shade;
  // Reached only when neither direction reads even at full shade.
  return away < 0 ? QColor(Qt::black) : QColor(Qt::white);
}
}  // namespace

QColor textGround(const QPalette& palette) {
  const QColor window = palette.color(QPalette::Window);
  const std::array<QColor, 6> surfaces{window,
                                       palette.color(QPalette::Base),
                                       palette.color(QPalette::AlternateBase),
                                       palette.color(QPalette::Button),
                                       over(secondaryBackground(palette), window),
                                       over(barMaterial(palette), window)};
  const bool dark = isDark(palette);
  // The worst ground for text: on dark palettes the lightest surface, on light ones the darkest. A
  // colour that reads there reads on all six surfaces.
  return *std::min_element(surfaces.begin(), surfaces.end(), [dark](const QColor& a, const QColor& b) {
    return dark ? relativeLuminance(a) > relativeLuminance(b) : relativeLuminance(a) < relativeLuminance(b);
  });
}

QColor selectedText(const QPalette& palette) { return palette.color(QPalette::HighlightedText); }

void setTextColour(QWidget* widget, const QColor& colour) {
  QPalette own = widget->palette();
  // A label inside an item view draws with Text: it takes the view's Base background role.
  own.setColor(QPalette::WindowText, colour);
  own.setColor(QPalette::Text, colour);
  widget->setPalette(own);
}

double textStyleRatio(TextStyle style) {
  // The platform's text styles at its default body size of 13.
  switch (style) {
    // Example: at a 13-point body font, title comes to 22 points.
    case TextStyle::title: return 22.0 / 13.0;
    case TextStyle::title2: return 17.0 / 13.0;
    case TextStyle::title3: return 15.0 / 13.0;
    // headline keeps the body size; font() makes it DemiBold.
    case TextStyle::headline:
    case TextStyle::body: return 1.0;
    case TextStyle::callout: return 12.0 / 13.0;
    case TextStyle::caption: return 11.0 / 13.0;
    case TextStyle::caption2: return 10.0 / 13.0;
  }
  return 1.0;
}

QFont scaledFont(QFont font, double factor) {
  // Point sizes scale fractionally. Pixel sizes are rounded and kept at least 1, so 13 px at 10/13
  // becomes 10. A font with neither size comes back unchanged.
  if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() * factor);
  } else if (font.pixelSize() > 0) {
    font.setPixelSize(std::max(1, qRound(font.pixelSize() * factor)));
  }
  return font;
}

QFont font(TextStyle style) {
  // Makes sure the follower is installed before any styled font is handed out.
  followApplicationFont();
  QFont styled = scaledFont(QApplication::font(), textStyleRatio(style));
  if (style == TextStyle::headline) styled.setWeight(QFont::DemiBold);
  return styled;
}

QFont font(TextStyle style, QFont::Weight weight) {
  QFont result = font(style);
  result.setWeight(weight);
  return result;
}

QFont monoFont(TextStyle style, QFont::Weight weight) {
  const QFont styled = font(style, weight);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The fixed-pitch font takes the styled size in whichever unit the styled font uses, points or
  // pixels.
  if (styled.pointSizeF() > 0) {
    mono.setPointSizeF(styled.pointSizeF());
  } else if (styled.pixelSize() > 0) {
    mono.setPixelSize(styled.pixelSize());
  }
  mono.setWeight(weight);
  return mono;
}

namespace {

double pointSize(const QFont& font) {
  if (font.pointSizeF() > 0) return font.pointSizeF();
  // Pixels are converted at 96 per inch, so 16 px counts as 12 points. A font with neither size
  // gives 0.
  return font.pixelSize() > 0 ? font.pixelSize() * 72.0 / 96.0 : 0;
}

// Scales the widgets' own fonts when the application font changes.
class FontFollower : public QObject {
 public:
  // base_ holds the application font at installation; each change is measured against it.
  explicit FontFollower(QObject* parent) : QObject(parent), base_(QApplication::font()) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == qApp && event->type() == QEvent::ApplicationFontChange) follow();
    // Returns false, so the event still reaches everything else.
    return false;
  }

 private:
  void follow() {
    const QFont now = QApplication::font();
    const double before = pointSize(base_);
    const double after = pointSize(now);
    const QString oldFamily = base_.family();
    // base_ is updated before the early return, so the next change compares against this font.
    base_ = now;
    if (before <= 0 || after <= 0) return;
    // Example: the application font going from 13 to 15 points turns a widget's own 11-point font
    // into about 12.7.
    const double factor = after / before;
    // Gather first: setting a parent's font changes what its children report.
    std::vector<std::pair<QPointer<QWidget>, QFont>> changes;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
      if (!widget->testAttribute(Qt::WA_SetFont)) continue;
      QFont font = widget->font();
      // Only widgets that set their own font with an explicit size are scaled; the rest inherit
      // the new application font anyway.
      if (!(font.resolveMask() & QFont::SizeResolved)) continue;
      font = scaledFont(font, factor);
      // The family is replaced only where it was the old application family, so a chosen family is
      // kept.
      if (font.family() == oldFamily) font.setFamily(now.family());
      changes.emplace_back(widget, font);
    }
    for (auto& [widget, font] : changes)
      if (widget) widget->setFont(font);
    // Views that measure or paint with the text styles directly.
    for (QWidget* widget : widgets) {
      widget->updateGeometry();
      widget->update();
    }
  }

  QFont base_;
};

}  // namespace

void followApplicationFont() {
  static QPointer<QObject> follower;
  // The static QPointer makes this install once. It installs again only if the follower was
  // destroyed with its application, and does nothing before a QApplication exists.
  if (follower || !qApp) return;
  follower = new FontFollower(qApp);
  qApp->installEventFilter(follower);
}

}  // namespace korvane::theme
