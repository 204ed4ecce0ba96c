#pragma once
// Walks what the screens show (texts, tooltips, accessible names, placeholders, window
// titles, menus, item views' cells and headers, the texts of painted widgets) and
// collects every text holding fixed wording that did not go through the translation:
// under the pseudo-translation, wording outside the markers ⟦ ⟧.
//
// Data is shown verbatim and needs no marker: texts without letters, the names and entry
// texts the fixture's model holds (addData, addEntryData), note names, raw bytes, key
// sequences and the extension of a file name.

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <set>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace korvane::testing {

class TextAudit {
 public:
  TextAudit();

  // Texts shown verbatim wherever they stand (names): matched as whole words.
  void addData(const QStringList& texts);
  // The entries' own texts (kind, title, meter label, ...), shown verbatim where entries
  // are shown: in the views whose class or object name is listed in `entryViews`. Some
  // read like fixed wording ("Control", "Velocity") and mustn't excuse it elsewhere.
  void addEntryData(const QStringList& texts);
  void setEntryViews(const QStringList& names) { entryViews_ = names; }

  // Whether `text` holds fixed wording outside the markers, data left aside.
  bool isUnmarkedWording(const QString& text, bool inEntryView = false) const;

  // Every visible top-level window with its visible descendants, menus and actions.
  void auditVisibleWindows();
  // A widget and its visible descendants.
  void auditWidget(QWidget* widget);
  void auditMenu(const QString& where, QMenu* menu);
  // A menu's actions show their widgets (QWidgetAction) while the menu is open; elsewhere
  // those widgets are audited where they stand, when visible.
  void auditActions(const QString& where, const QList<QAction*>& actions, bool inMenu = false);
  void check(const QString& where, const QString& what, const QString& text);

  // Prefixes every place of the findings that follow (the state the screens are in).
  void setState(const QString& state) { state_ = state; }
  int textsChecked() const { return checked_; }
  const QStringList& findings() const { return findings_; }
  // One line per finding: where it is shown, which text of the widget, the text.
  QString report() const;

 private:
  void auditWidgetTexts(QWidget* widget, const QString& where);
  void auditItemView(QWidget* view, const QString& where);
  void auditAccessible(QWidget* widget, const QString& where);

  static void addTo(std::vector<QRegularExpression>& patterns, std::set<QString>& texts, const QString& text);

  std::vector<QRegularExpression> data_;
  std::vector<QRegularExpression> entryData_;
  std::set<QString> entryTexts_;
  QStringList entryViews_;
  std::vector<QRegularExpression> dataForms_;
  std::set<QString> dataTexts_;
  std::set<std::pair<QString, QString>> seen_;
  std::set<const QObject*> menusSeen_;
  QStringList findings_;
  QString state_;
  int checked_ = 0;
};

// The path of a widget for a report: its classes (and object names) from its window down.
QString widgetPath(const QWidget* widget);

}  // namespace korvane::testing
