#include "monitor/MonitorViewRules.h"

namespace korvane::monitor {

namespace {

QString shortcutText(const QKeySequence& sequence) { return sequence.toString(QKeySequence::NativeText); }

}  // namespace

QString countText(qsizetype shown, qsizetype total, const QLocale& locale) {
  if (shown == total) {
    return locale.toString(static_cast<qlonglong>(total)) +
           (total == 1 ? QStringLiteral(" message") : QStringLiteral(" messages"));
  }
  return locale.toString(static_cast<qlonglong>(shown)) + QStringLiteral(" of ") +
         locale.toString(static_cast<qlonglong>(total)) + QStringLiteral(" messages");
}

LogPlaceholder choosePlaceholder(qsizetype shown, qsizetype total, bool paused, const QString& search) {
  if (shown > 0) return LogPlaceholder::none;
  if (total == 0) return paused ? LogPlaceholder::paused : LogPlaceholder::waiting;
  // The emptiness test is on the text as typed: blanks only still count as a search.
  if (!search.isEmpty()) return LogPlaceholder::noSearchResults;
  return LogPlaceholder::noMatches;
}

QString waitingDescription(const QString& virtualInName) {
  return QStringLiteral("Play something on an enabled input. Other apps can send to \u201C") + virtualInName +
         QStringLiteral("\u201D too.");
}

QString noMatchesDescription(qsizetype total, const QLocale& locale) {
  return QStringLiteral("The current filters hide all ") + locale.toString(static_cast<qlonglong>(total)) +
         QStringLiteral(" messages.");
}

QString noSearchResultsTitle(const QString& search) {
  return QStringLiteral("No Results for \u201C") + search + QStringLiteral("\u201D");
}

QKeySequence pauseShortcut() { return QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_P); }
QKeySequence clearShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_K); }
QKeySequence filterShortcut() { return QKeySequence(QKeySequence::Find); }

QString pauseHelpText(bool paused) {
  return (paused ? QStringLiteral("Resume logging (") : QStringLiteral("Pause logging (")) +
         shortcutText(pauseShortcut()) + QLatin1Char(')');
}

QString clearHelpText() { return QStringLiteral("Clear the log (") + shortcutText(clearShortcut()) + QLatin1Char(')'); }

QString searchHelpText() {
  return QStringLiteral("Filter the log (") + shortcutText(filterShortcut()) + QStringLiteral("). Press Esc to clear.");
}

}  // namespace korvane::monitor
