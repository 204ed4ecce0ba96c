#pragma once
// A translator that counts the texts looked up while it is installed, and
// translates none of them: for tests of how often texts are made.

#include <QCoreApplication>
#include <QStringList>
#include <QTranslator>

namespace korvane::testing {

class LookupCounter : public QTranslator {
 public:
  LookupCounter() { QCoreApplication::installTranslator(this); }
  ~LookupCounter() override { QCoreApplication::removeTranslator(this); }
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    looked.push_back(QString::fromUtf8(context) + QStringLiteral(": ") + QString::fromUtf8(source));
    return {};
  }
  // Each lookup as "context: source text", in order.
  mutable QStringList looked;
};

}  // namespace korvane::testing
