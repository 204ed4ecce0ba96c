#pragma once
// The button and label styles, as widgets:
//  - GlassButton: ToolbarGlassButtonStyle with ToolbarLabelStyle (icon, and the title
//    only while showsTitle, the environment's labelStyleIsTitleAndIcon);
//  - LinkButton: BrandLinkButtonStyle;
//  - GlassGroup: toolbarGlassGroup, a tinted capsule holding one group of controls.

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QToolButton>
#include <QWidget>

#include "components/Hoverable.h"

namespace korvane {

class GlassButton : public Hoverable<QToolButton> {
  Q_OBJECT
 public:
  GlassButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);

  QString symbol() const { return symbol_; }
  void setSymbol(const QString& symbol);
  bool showsTitle() const { return showsTitle_; }
  void setShowsTitle(bool shows);
  // The icon and title colour; invalid (the default) draws them in the primary colour.
  QColor tint() const { return tint_; }
  void setTint(const QColor& tint);

  // The capsule's fill opacity for the state: 0.14 pressed, 0.07 hovering, else 0.
  static double fillOpacity(bool pressed, bool hovering);
  // The whole button's opacity: 1 enabled, 0.35 disabled.
  static double contentOpacity(bool enabled);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool hitButton(const QPoint& position) const override;

 private:
  QString symbol_;
  bool showsTitle_ = false;
  QColor tint_;
};

class LinkButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit LinkButton(const QString& title, QWidget* parent = nullptr);

  // The label's opacity: 0.4 disabled; enabled 0.6 pressed, else 1.
  static double labelOpacity(bool enabled, bool pressed);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class GlassGroup : public QWidget {
  Q_OBJECT
 public:
  explicit GlassGroup(QWidget* parent = nullptr);
  QHBoxLayout* contentLayout() const { return layout_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QHBoxLayout* layout_;
};

// The tinted glass capsule (accent colour at 0.16) standing in for the platform's glass.
void paintGlassCapsule(QPainter& painter, const QRectF& box);

// An alert's look, once its texts are set: the main line as a heading (larger, bold),
// the detail below it in the body font.
void styleAlert(QMessageBox& alert);

}  // namespace korvane
