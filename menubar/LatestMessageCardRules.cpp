/*
 * Builds the card's texts from a log entry. Each field comes from an engine text helper and is
 * converted to QString. The meter, or else the title, goes beside the value, and the source name
 * is joined to the channel when there is one.
 */
#include "menubar/LatestMessageCardRules.h"

#include <QCoreApplication>

#include "engine/MessageDecoder.h"
#include "engine/TextForms.h"

namespace korvane::menubar {

QString meterText(const std::string& label, int value) {
  // A translatable pattern, so translators can reorder the label and the value; the label is
  // lower-cased first.
  return QCoreApplication::translate("LatestMessageCardRules", "%1 %2", "a meter's label in lower case, then its value")
      .arg(QString::fromStdString(label).toLower(), QString::number(value));
}

QString sourceText(const LogEntry& entry) {
  const QString name = QString::fromStdString(entry.sourceName.str());
  // An entry without a channel shows the source name alone.
  if (!entry.channel) return name;
  return QCoreApplication::translate("LatestMessageCardRules", "%1 · ch %2", "source name, then MIDI channel")
      .arg(name, QString::number(*entry.channel));
}

LatestCardTexts latestCardTexts(const LogEntry& entry, MiddleC middleC) {
  LatestCardTexts texts;
  texts.kind = entry.kind;
  texts.time = QString::fromStdString(elapsedText(entry.time));
  texts.value = QString::fromStdString(valueText(entry, middleC));
  // A meter wins; the title is used only when the entry has no meter.
  if (const auto gauge = meter(entry)) texts.beside = meterText(gauge->first, gauge->second);
  else texts.beside = QString::fromStdString(titleText(entry));
  texts.source = sourceText(entry);
  // The raw bytes are cut to cardByteLimit before the shortened tail.
  texts.bytes = QString::fromStdString(hexText(entry.bytes.span(), cardByteLimit));
  return texts;
}

QString noMessagesText() { return QCoreApplication::translate("LatestMessageCardRules", "No messages yet"); }

}  // namespace korvane::menubar
