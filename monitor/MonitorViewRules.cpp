/*
 * Computes the Monitor log view's texts and its placeholder choice from plain values, with no
 * widget state, so each result follows from its arguments alone. The translatable strings go
 * through the Texts helper, whose tr uses the MonitorViewRules translation context.
 */
#include "monitor/MonitorViewRules.h"

#include <QCoreApplication>

namespace korvane::monitor {

namespace {

// Q_DECLARE_TR_FUNCTIONS gives this struct a static tr, so free functions can translate without a
// QObject.
struct Texts {
  Q_DECLARE_TR_FUNCTIONS(MonitorViewRules)
};

// NativeText gives the platform's own notation for the keys, such as the Command symbol on macOS.
QString shortcutText(const QKeySequence& sequence) { return sequence.toString(QKeySequence::NativeText); }

}  // namespace

QString countText(qsizetype shown, qsizetype total, const QLocale& locale) {
  const QString all = locale.toString(static_cast<qlonglong>(total));
  // Examples: shown and total both 1234 in an English locale give "1,234 messages"; both 1 give "1
  // message"; both 0 give "0 messages".
  if (shown == total) return total == 1 ? Texts::tr("%1 message").arg(all) : Texts::tr("%1 messages").arg(all);
  // Example: shown 3 and total 10000 give "3 of 10,000 messages".
  return Texts::tr("%1 of %2 messages").arg(locale.toString(static_cast<qlonglong>(shown)), all);
}

LogPlaceholder choosePlaceholder(qsizetype shown, qsizetype total, bool paused, const QString& search) {
  // Visible rows always win. An empty log is then told apart by the pause state. After that, a
  // search is blamed before the filters.
  if (shown > 0) return LogPlaceholder::none;
  if (total == 0) return paused ? LogPlaceholder::paused : LogPlaceholder::waiting;
  // The emptiness test is on the text as typed: blanks only still count as a search.
  if (!search.isEmpty()) return LogPlaceholder::noSearchResults;
  return LogPlaceholder::noMatches;
}

QString waitingDescription(const QString& virtualInName) {
  return Texts::tr("Play something on an enabled input. Other apps can send to \u201C%1\u201D too.").arg(virtualInName);
}

QString noMatchesDescription(qsizetype total, const QLocale& locale) {
  return Texts::tr("The current filters hide all %1 messages.").arg(locale.toString(static_cast<qlonglong>(total)));
}

QString noSearchResultsTitle(const QString& search) {
  return Texts::tr("No Results for \u201C%1\u201D").arg(search);
}

QKeySequence pauseShortcut() { return QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_P); }
QKeySequence clearShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_K); }
// The standard Find key, Ctrl+F on most platforms.
QKeySequence filterShortcut() { return QKeySequence(QKeySequence::Find); }

QString pauseHelpText(bool paused) {
  const QString shortcut = shortcutText(pauseShortcut());
  return (paused ? Texts::tr("Resume logging (%1)") : Texts::tr("Pause logging (%1)")).arg(shortcut);
}

QString clearHelpText() { return Texts::tr("Clear the log (%1)").arg(shortcutText(clearShortcut())); }

QString searchHelpText() {
  return Texts::tr("Filter the log (%1). Press Esc to clear.").arg(shortcutText(filterShortcut()));
}

}  // namespace korvane::monitor
