#pragma once
// The bar sparkline of the message rate over the last seven seconds.

#include <QWidget>

#include <set>
#include <vector>

namespace korvane::monitor {

class Sparkline : public QWidget {
  Q_OBJECT

 public:
  explicit Sparkline(QWidget* parent = nullptr);
  const std::vector<int>& values() const { return values_; }
  void setValues(std::vector<int> values);
  QSize sizeHint() const override { return {200, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<int> values_;
};

// The 16 channel cells, two rows of eight, tinted while a channel is active.
class ChannelGrid : public QWidget {
  Q_OBJECT

 public:
  explicit ChannelGrid(QWidget* parent = nullptr);
  void setActiveChannels(const std::set<int>& channels);
  bool isActive(int channel) const { return channel >= 1 && channel <= 16 && active_[channel - 1]; }
  QString cellAccessibleName(int channel) const;
  QSize sizeHint() const override { return {240, 24 * 2 + 4}; }
  QSize minimumSizeHint() const override { return {8 * 10 + 7 * 4, 24 * 2 + 4}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool active_[16] = {};
};

}  // namespace korvane::monitor
