#pragma once
// Sets the application font for one test and puts the old one back however the test
// ends (an ASSERT returns early), so later tests run with the font they expect.

#include <QApplication>
#include <QFont>

namespace korvane::testing {

class ApplicationFont {
 public:
  explicit ApplicationFont(const QFont& font) { QApplication::setFont(font); }
  ~ApplicationFont() { QApplication::setFont(before_); }
  ApplicationFont(const ApplicationFont&) = delete;
  ApplicationFont& operator=(const ApplicationFont&) = delete;

 private:
  QFont before_ = QApplication::font();
};

}  // namespace korvane::testing
