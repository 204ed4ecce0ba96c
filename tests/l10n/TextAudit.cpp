/*
 * Walks the visible widgets and reads every text a user can meet: window titles, tips, accessible
 * texts, label and button texts, combo and tab items, item-view cells and headers, menu actions
 * and the texts of the program's painted widgets. Each text goes to check, which reports it if
 * letters remain once outsideMarks has filtered it and the registered data texts and fixed data
 * forms are blanked out. auditVisibleWindows and auditWidget recurse down the widget tree;
 * auditWidgetTexts reads one widget and hands off to auditActions and auditMenu, auditItemView and
 * auditAccessible. seen_, menusSeen_, checked_ and findings_ are shared by all of these, and
 * addData and addEntryData must run before auditing for their texts to be blanked.
 */
#include "tests/l10n/TextAudit.h"

#include "app/StatusBar.h"
#include "components/PortLabel.h"
#include "components/TypeBadge.h"
#include "components/ValueMeter.h"
#include "menubar/LatestMessageCard.h"
#include "routing/FlowStrip.h"
#include "routing/MatrixCell.h"
#include "routing/PresetMenu.h"
#include "routing/RouteRow.h"
#include "routing/RoutingMatrix.h"
#include "tests/l10n/PseudoMarkers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>

namespace korvane::testing {

namespace {

// Letters or digits on neither side: a data text stands as whole words.
QString wholeWords(const QString& pattern) {
  // The lookbehind and lookahead refuse a match glued to a letter or digit: "C4" matches in "C4
  // on" but not inside "AC45".
  return QStringLiteral("(?<![\\p{L}\\p{N}])(?:%1)(?![\\p{L}\\p{N}])").arg(pattern);
}

// Markup would otherwise count as letters: "<b>Port</b>" is checked as "Port". mightBeRichText is
// only a guess, so a plain text that looks like HTML is also converted.
QString plainText(const QString& text) {
  return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// A button of a button box standing for a standard button carries Qt's own text, which
// Qt's translations (qtbase) translate.
bool isStandardButton(QAbstractButton* button) {
  // The nearest button box among the ancestors decides; a button outside any box is never
  // standard.
  for (QWidget* parent = button->parentWidget(); parent; parent = parent->parentWidget())
    if (auto* box = qobject_cast<QDialogButtonBox*>(parent)) return box->standardButton(button) != QDialogButtonBox::NoButton;
  return false;
}

QString className(const QObject* object) {
  QString name = QString::fromLatin1(object->metaObject()->className());
  // remove drops every occurrence, so "korvane::routing::MatrixCell" reads "routing::MatrixCell".
  name.remove(QStringLiteral("korvane::"));
  return name;
}

}  // namespace

// The path runs from the enclosing window down to the widget, e.g. "MainWindow › RouteRow#row".
// The widget itself is always kept, even when anonymous, and nothing above the first window is
// added.
QString widgetPath(const QWidget* widget) {
  QStringList parts;
  for (const QWidget* part = widget; part; part = part->parentWidget()) {
    const QString name = className(part);
    // Anonymous containers say nothing a reader needs.
    if (part != widget && !part->isWindow() && part->objectName().isEmpty() &&
        (name == u"QWidget" || name == u"QFrame"))
      continue;
    parts.prepend(part->objectName().isEmpty() ? name : name + QLatin1Char('#') + part->objectName());
    // Stopping here keeps the parents of a dialog out of its path.
    if (part->isWindow()) break;
  }
  return parts.join(QStringLiteral(" › "));
}

// The forms are compiled once and blank data that is never translated. In the byte form the
// lookahead wants a digit among the two characters, so "3C" and "90" are blanked while "AD" is
// left as wording. The extension form has no word bounds and is anchored to the end of the whole
// text.
TextAudit::TextAudit() {
  // Note names (C4, D♯3, C-1), runs of raw bytes (90 3C 64), a status byte (0x90), key
  // sequences as Qt writes them (Ctrl+K, Shift+Ctrl+P).
  for (const QString& form : {wholeWords(QStringLiteral("[A-G][\u266F#]?-?\\d{1,2}")),
                              wholeWords(QStringLiteral("[0-9A-F]{2}(?: [0-9A-F]{2})+")),
                              wholeWords(QStringLiteral("(?=[0-9A-F]{0,1}\\d)[0-9A-F]{2}")),
                              wholeWords(QStringLiteral("0x[0-9A-F]{2}")),
                              // The extension of a file name: the format Korvane writes.
                              QStringLiteral("\\.(?:csv|json)$"),
                              wholeWords(QStringLiteral("(?:(?:Ctrl|Shift|Alt|Meta)\\+)+(?:F\\d+|\\S)"))})
    dataForms_.emplace_back(form);
}

// A text without letters could never be flagged, so it is not kept, and a text already held is not
// added twice.
void TextAudit::addTo(std::vector<QRegularExpression>& patterns, std::set<QString>& texts, const QString& text) {
  const QString trimmed = text.trimmed();
  if (!std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isLetter(); })) return;
  if (!texts.insert(trimmed).second) return;
  // Longest first, so that a text holding a shorter one is taken whole.
  QRegularExpression pattern(wholeWords(QRegularExpression::escape(trimmed)));
  // Patterns stay sorted by descending length; a new one goes before the first strictly shorter
  // one, so ties keep insertion order. With "Out 1" and "Out 1 Left" both held, the longer is
  // blanked first; otherwise "Left" would be left over and reported.
  const auto at = std::find_if(patterns.begin(), patterns.end(), [&](const QRegularExpression& other) {
    return other.pattern().size() < pattern.pattern().size();
  });
  patterns.insert(at, std::move(pattern));
}

// Plain data is blanked wherever it appears.
void TextAudit::addData(const QStringList& texts) {
  for (const QString& text : texts) addTo(data_, dataTexts_, text);
}

// Entry data is blanked only in places whose path contains one of entryViews_.
void TextAudit::addEntryData(const QStringList& texts) {
  for (const QString& text : texts) addTo(entryData_, entryTexts_, text);
}

// Entry data goes first, then data, then the forms, and each match becomes a space so that
// neighbours stay separated for the whole-word bounds. With "Out 1" as data, "C4 → Out 1" leaves
// no letter and is not wording.
bool TextAudit::isUnmarkedWording(const QString& text, bool inEntryView) const {
  QString rest = outsideMarks(plainText(text));
  if (inEntryView)
    for (const QRegularExpression& data : entryData_) rest.replace(data, QStringLiteral(" "));
  for (const QRegularExpression& data : data_) rest.replace(data, QStringLiteral(" "));
  for (const QRegularExpression& form : dataForms_) rest.replace(form, QStringLiteral(" "));
  return std::any_of(rest.begin(), rest.end(), [](QChar c) { return c.isLetter(); });
}

// Blank texts are neither counted nor reported.
void TextAudit::check(const QString& where, const QString& what, const QString& text) {
  if (text.trimmed().isEmpty()) return;
  // A text is reported once per place, whichever of the widget's texts carries it.
  if (!seen_.insert({where, text}).second) return;
  // checked_ counts distinct place-and-text pairs, the ones that pass included.
  ++checked_;
  const bool inEntryView =
      std::any_of(entryViews_.begin(), entryViews_.end(), [&](const QString& view) { return where.contains(view); });
  if (!isUnmarkedWording(text, inEntryView)) return;
  // state_, when set, prefixes the place, so findings from different fixture states stay apart.
  const QString place = state_.isEmpty() ? where : QStringLiteral("[%1] %2").arg(state_, where);
  findings_ << QStringLiteral("%1 (%2): \u00AB%3\u00BB").arg(place, what, text);
}

QString TextAudit::report() const {
  // The first count is the number of findings and the second the number of distinct texts checked.
  return QStringLiteral("%1 of %2 texts hold wording that wasn't translated:\n  ")
             .arg(findings_.size())
             .arg(checked_) +
         findings_.join(QStringLiteral("\n  "));
}

// Hidden windows are skipped.
void TextAudit::auditVisibleWindows() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // An open menu is audited through the action that opens it.
    if (window->isVisible() && !qobject_cast<QMenu*>(window)) auditWidget(window);
  }
}

void TextAudit::auditWidget(QWidget* widget) {
  // A hidden widget takes its whole subtree out of the audit.
  if (!widget->isVisible()) return;
  const QString where = widgetPath(widget);
  auditWidgetTexts(widget, where);
  // Qt's own file dialog: its labels are Qt's; ours are the title and the filters.
  if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
    for (const QString& filter : dialog->nameFilters()) check(where, QStringLiteral("name filter"), filter);
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      check(where, QStringLiteral("file name"), name->text());
    // The dialog's children are not walked; only its own widget texts, filters and file name are
    // checked.
    return;
  }
  for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) auditWidget(child);
}

void TextAudit::auditMenu(const QString& where, QMenu* menu) {
  // menusSeen_ keeps a menu reached from several actions, or from itself, from being read again,
  // which also ends cycles.
  if (!menu || !menusSeen_.insert(menu).second) return;
  const QString inside = where + QStringLiteral(" › ") + (menu->title().isEmpty() ? className(menu) : menu->title());
  // The title is shown where the menu opens, so it is filed under the outer place, while its tip
  // and actions come under the inner path.
  check(where, QStringLiteral("menu title"), menu->title());
  check(inside, QStringLiteral("toolTip"), menu->toolTip());
  auditActions(inside, menu->actions(), true);
}

void TextAudit::auditActions(const QString& where, const QList<QAction*>& actions, bool inMenu) {
  for (QAction* action : actions) {
    if (action->isSeparator()) continue;
    auto* widgetAction = qobject_cast<QWidgetAction*>(action);
    // A widget action's widget is read only inside a menu, and without a visibility test, since it
    // appears only while the menu is open. findChildren with no option is recursive, so every
    // descendant is read.
    if (inMenu && widgetAction && widgetAction->defaultWidget()) {
      // Shown only while the menu is open: its texts count as they are.
      QWidget* shown = widgetAction->defaultWidget();
      auditWidgetTexts(shown, where + QStringLiteral(" › ") + widgetPath(shown));
      for (QWidget* child : shown->findChildren<QWidget*>()) auditWidgetTexts(child, where + QStringLiteral(" › ") + widgetPath(child));
    }
    check(where, QStringLiteral("action text"), action->text());
    // A tooltip equal to the text stripped of '&' adds no wording, and checking it would count it
    // as a second text.
    if (action->toolTip() != QString(action->text()).remove(QLatin1Char('&')))
      check(where, QStringLiteral("action toolTip"), action->toolTip());
    check(where, QStringLiteral("action statusTip"), action->statusTip());
    check(where, QStringLiteral("action whatsThis"), action->whatsThis());
    // action->menu() may be null; auditMenu returns at once then.
    auditMenu(where, action->menu());
  }
}

void TextAudit::auditWidgetTexts(QWidget* widget, const QString& where) {
  // A standard button is skipped outright, its tips included.
  if (auto* button = qobject_cast<QAbstractButton*>(widget); button && isStandardButton(button)) return;
  if (widget->isWindow()) check(where, QStringLiteral("window title"), widget->windowTitle());
  check(where, QStringLiteral("toolTip"), widget->toolTip());
  check(where, QStringLiteral("accessibleName"), widget->accessibleName());
  check(where, QStringLiteral("accessibleDescription"), widget->accessibleDescription());
  check(where, QStringLiteral("statusTip"), widget->statusTip());
  check(where, QStringLiteral("whatsThis"), widget->whatsThis());

  // For an ElidedLabel its fullText is checked; the else keeps the label text from being read a
  // second time.
  if (auto* elided = qobject_cast<ElidedLabel*>(widget)) {
    check(where, QStringLiteral("text"), elided->fullText());
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    check(where, QStringLiteral("text"), label->text());
  }
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) check(where, QStringLiteral("text"), button->text());
  if (auto* tool = qobject_cast<QToolButton*>(widget)) auditMenu(where, tool->menu());
  if (auto* push = qobject_cast<QPushButton*>(widget)) auditMenu(where, push->menu());
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    check(where, QStringLiteral("placeholder"), edit->placeholderText());
    check(where, QStringLiteral("text"), edit->text());
  }
  if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
    check(where, QStringLiteral("placeholder"), edit->placeholderText());
    check(where, QStringLiteral("text"), edit->toPlainText());
  }
  if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
    check(where, QStringLiteral("placeholder"), edit->placeholderText());
    check(where, QStringLiteral("text"), edit->toPlainText());
  }
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    check(where, QStringLiteral("placeholder"), combo->placeholderText());
    for (int i = 0; i < combo->count(); ++i) {
      check(where, QStringLiteral("item %1").arg(i), combo->itemText(i));
      check(where, QStringLiteral("item %1 toolTip").arg(i), combo->itemData(i, Qt::ToolTipRole).toString());
    }
  }
  // Prefix and suffix are read through each concrete spin box type, and the special value through
  // the shared base.
  if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
    check(where, QStringLiteral("prefix"), spin->prefix());
    check(where, QStringLiteral("suffix"), spin->suffix());
  }
  if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget)) {
    check(where, QStringLiteral("prefix"), spin->prefix());
    check(where, QStringLiteral("suffix"), spin->suffix());
  }
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
    check(where, QStringLiteral("special value"), spin->specialValueText());
  if (auto* group = qobject_cast<QGroupBox*>(widget)) check(where, QStringLiteral("title"), group->title());
  if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
    for (int i = 0; i < tabs->count(); ++i) {
      check(where, QStringLiteral("tab %1").arg(i), tabs->tabText(i));
      check(where, QStringLiteral("tab %1 toolTip").arg(i), tabs->tabToolTip(i));
    }
  }
  // A menu bar's actions are read as top-level, not in-menu, actions.
  if (auto* menuBar = qobject_cast<QMenuBar*>(widget)) auditActions(where, menuBar->actions());
  // Actions a window carries for their shortcuts and context menus.
  if (!qobject_cast<QMenuBar*>(widget) && !qobject_cast<QMenu*>(widget)) auditActions(where, widget->actions());
  if (qobject_cast<QAbstractItemView*>(widget)) auditItemView(widget, where);

  // The texts our painted widgets draw.
  if (auto* badge = qobject_cast<TypeBadge*>(widget)) check(where, QStringLiteral("badge"), badge->text());
  if (auto* meter = qobject_cast<ValueMeter*>(widget))
    check(where, QStringLiteral("accessible value"), meter->accessibleValueText());
  if (auto* bar = qobject_cast<StatusBar*>(widget)) {
    for (const StatusItem& item : bar->items()) {
      check(where, QStringLiteral("status item"), item.text);
      check(where, QStringLiteral("status item toolTip"), item.toolTip);
    }
  }
  // The caption is the one glyphCaption builds from the cell's values and summary.
  if (auto* cell = qobject_cast<routing::MatrixCell*>(widget))
    check(where, QStringLiteral("caption"), routing::glyphCaption(cell->values(), cell->summary()));
  if (auto* header = qobject_cast<routing::OutputHeader*>(widget)) {
    check(where, QStringLiteral("name"), header->name());
    check(where, QStringLiteral("kind"), header->kind());
  }
  if (auto* stages = qobject_cast<routing::FlowStages*>(widget)) {
    // With no stages the strip shows noRouteText, so that text is checked instead.
    if (stages->stages().empty()) check(where, QStringLiteral("hint"), routing::noRouteText());
    for (const routing::Stage& stage : stages->stages()) {
      check(where, QStringLiteral("stage title"), stage.title);
      check(where, QStringLiteral("stage headline"), stage.headline);
      for (const QString& line : stage.lines) check(where, QStringLiteral("stage line"), line);
    }
  }
  if (auto* row = qobject_cast<routing::RouteRow*>(widget)) {
    check(where, QStringLiteral("title"), row->title());
    check(where, QStringLiteral("caption"), row->caption().text);
  }
  if (auto* item = qobject_cast<routing::PresetMenuItem*>(widget)) {
    check(where, QStringLiteral("name"), item->name());
    check(where, QStringLiteral("count"), item->countText());
  }
  if (auto* line = qobject_cast<menubar::CardValueLine*>(widget)) {
    check(where, QStringLiteral("value"), line->value());
    check(where, QStringLiteral("beside"), line->beside());
  }
  // The accessible tree goes last, so widget texts already checked are dropped by seen_.
  auditAccessible(widget, where);
}

void TextAudit::auditItemView(QWidget* widget, const QString& where) {
  // The caller has checked that this widget is an item view, so the cast holds.
  auto* view = static_cast<QAbstractItemView*>(widget);
  const QAbstractItemModel* model = view->model();
  if (!model) return;
  const QList<int> roles = {Qt::DisplayRole, Qt::ToolTipRole, Qt::StatusTipRole, Qt::WhatsThisRole,
                            Qt::AccessibleTextRole, Qt::AccessibleDescriptionRole};
  for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
    const int sections = orientation == Qt::Horizontal ? model->columnCount() : model->rowCount();
    auto* table = qobject_cast<QTableView*>(view);
    const QHeaderView* header = table ? (orientation == Qt::Horizontal ? table->horizontalHeader() : table->verticalHeader())
                                      : nullptr;
    // Headers are read only for a table view whose header is visible; other views skip this loop.
    if (!header || !header->isVisible()) continue;
    for (int section = 0; section < sections; ++section)
      for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
        check(where, QStringLiteral("header %1").arg(section), model->headerData(section, orientation, role).toString());
  }
  // The rows a fixture makes are few; every cell of them, and of their children.
  std::vector<QModelIndex> parents{QModelIndex()};
  // Depth-first over a stack of parents, so tree models are walked without recursion.
  while (!parents.empty()) {
    const QModelIndex parent = parents.back();
    parents.pop_back();
    // At most 500 rows are read under each parent, which bounds a model that grows large.
    const int rows = std::min(model->rowCount(parent), 500);
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < model->columnCount(parent); ++column) {
        const QModelIndex index = model->index(row, column, parent);
        // The label omits the parent, so child cells share "cell r,c" labels with top-level cells,
        // and seen_ drops a text repeated under one label.
        for (int role : roles) check(where, QStringLiteral("cell %1,%2").arg(row).arg(column), index.data(role).toString());
        // Children are followed only from column 0, where tree views hang them.
        if (column == 0 && model->hasChildren(index)) parents.push_back(index);
      }
  }
}

void TextAudit::auditAccessible(QWidget* widget, const QString& where) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  // A widget with no accessible interface is left out here.
  if (!accessible) return;
  auto texts = [&](QAccessibleInterface* element, const QString& place) {
    check(place, QStringLiteral("accessible name"), element->text(QAccessible::Name));
    check(place, QStringLiteral("accessible description"), element->text(QAccessible::Description));
    check(place, QStringLiteral("accessible help"), element->text(QAccessible::Help));
  };
  texts(accessible, where);
  // Children without a widget of their own: the parts a painted widget reports.
  const int children = std::min(accessible->childCount(), 2000);
  for (int i = 0; i < children; ++i) {
    QAccessibleInterface* child = accessible->child(i);
    if (child && !child->object()) texts(child, where + QStringLiteral(" › element %1").arg(i));
  }
}

}  // namespace korvane::testing
