#include "menubar/LatestMessageCardRules.h"

#include "engine/MessageDecoder.h"
#include "engine/TextForms.h"

namespace korvane::menubar {

QString meterText(const std::string& label, int value) {
  return QStringLiteral("%1 %2").arg(QString::fromStdString(label).toLower()).arg(static_cast<qlonglong>(value));
}

QString sourceText(const LogEntry& entry) {
  QString text = QString::fromStdString(entry.sourceName.str());
  if (entry.channel) text += QStringLiteral(" · ch ") + QString::number(*entry.channel);
  return text;
}

LatestCardTexts latestCardTexts(const LogEntry& entry, MiddleC middleC) {
  LatestCardTexts texts;
  texts.kind = entry.kind;
  texts.time = QString::fromStdString(elapsedText(entry.time));
  texts.value = QString::fromStdString(valueText(entry, middleC));
  if (const auto gauge = meter(entry)) texts.beside = meterText(gauge->first, gauge->second);
  else texts.beside = QString::fromStdString(titleText(entry));
  texts.source = sourceText(entry);
  texts.bytes = QString::fromStdString(hexText(entry.bytes.span(), cardByteLimit));
  return texts;
}

QString noMessagesText() { return QStringLiteral("No messages yet"); }

}  // namespace korvane::menubar
