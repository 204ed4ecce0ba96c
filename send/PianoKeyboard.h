#pragma once
// The on-screen piano: white keys over the whole width, black keys above them,
// lit in the accent colour for the notes sent and in green for the notes coming in
// (lighting up fast, fading slowly). The pointer plays it: a press presses the key
// under it, sliding releases the old key and presses the new one, letting go (or
// losing the pointer: window deactivated, keyboard hidden) releases. It knows
// nothing of the model: notes and lights come in, pressed/released go out.

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <array>
#include <map>
#include <optional>
#include <vector>

#include "engine/MessageModel.h"
#include "send/KeyLayout.h"

namespace korvane::send {

class PianoKeyboard : public QWidget {
  Q_OBJECT
 public:
  explicit PianoKeyboard(QWidget* parent = nullptr);

  void setBaseNote(int note);
  int baseNote() const { return baseNote_; }
  void setWhiteKeyCount(int count);
  int whiteKeyCount() const { return whiteKeyCount_; }
  void setSent(const std::map<int, int>& sent);
  void setIncoming(const std::map<int, int>& incoming);
  void setMiddleC(MiddleC middleC);

  // The keys as laid out for the current size.
  const KeyLayout& keys() const { return keys_; }
  std::optional<int> activeNote() const { return activeNote_; }
  // The light a key is heading for (animations aside).
  KeyLight targetLight(int note) const;

  // The drag: every pointer position while pressed, and its end.
  void dragChanged(QPointF location);
  void dragEnded();

 signals:
  void pressed(int note);
  void released(int note);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct ShownLight {
    LightSource source = LightSource::none;  // the colour shown (kept while fading out)
    double from = 0;
    double to = 0;
    qint64 start = 0;
    int duration = 0;
    double levelAt(qint64 now) const;
  };
  void paintUnlit(QPainter& painter) const;
  // One lit key's light at full level (a black key's with its glow), drawn at the key's level.
  const QPixmap& litKey(bool black, LightSource source) const;
  // A light's colour: the accent for notes played here, green for notes coming in.
  QColor lightColour(LightSource source) const;
  void relayout();
  void refreshLights();
  void advance();
  void refreshAccessibleName();

  int baseNote_ = 48;
  int whiteKeyCount_ = 15;
  std::map<int, int> sent_;
  std::map<int, int> incoming_;
  MiddleC middleC_ = MiddleC::c4;
  KeyLayout keys_;
  std::optional<int> activeNote_;
  std::map<int, ShownLight> lights_;  // by note, for the keys on the keyboard
  QElapsedTimer clock_;
  QTimer animation_;
  QPixmap unlit_;  // the keys at rest
  mutable std::array<QPixmap, 4> litKeys_;  // white and black, sent and incoming
  static constexpr double glowMargin = 6;
};

}  // namespace korvane::send
