#pragma once
// Pure rules of the Monitor log view: the window subtitle, which
// placeholder fills the lower part, and the toolbar's texts.

#include <QKeySequence>
#include <QLocale>
#include <QString>

namespace korvane::monitor {

// "1 message", "1,234 messages", "3 of 10,000 messages".
QString countText(qsizetype shown, qsizetype total, const QLocale& locale = QLocale());

// What fills the area under the filter bar: the first of these that applies, in this order.
enum class LogPlaceholder { none, paused, waiting, noSearchResults, noMatches };
LogPlaceholder choosePlaceholder(qsizetype shown, qsizetype total, bool paused, const QString& search);

QString waitingDescription(const QString& virtualInName);
QString noMatchesDescription(qsizetype total, const QLocale& locale = QLocale());
QString noSearchResultsTitle(const QString& search);

// The shortcuts the Monitor's commands carry, in Qt's notation.
QKeySequence pauseShortcut();
QKeySequence clearShortcut();
QKeySequence filterShortcut();

// "Pause logging (Shift+Ctrl+P)", "Resume logging (...)", "Clear the log (Ctrl+K)".
QString pauseHelpText(bool paused);
QString clearHelpText();
QString searchHelpText();

}  // namespace korvane::monitor
