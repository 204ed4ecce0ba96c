#include "menubar/SettingsForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QValidator>
#include <QVBoxLayout>

#include "components/Card.h"
#include "components/ChoiceOption.h"
#include "components/ReadingOrder.h"
#include "components/ScrollingPage.h"
#include "components/Theme.h"
#include "menubar/SettingsRules.h"
#include "menubar/ToneLabel.h"
#include "model/AppModel.h"
#include "model/Preferences.h"

namespace korvane::menubar {

namespace {

// One group of the form: rows of a label and a control on a rounded ground, thin
// separators between the rows.
class FormGroup : public QWidget {
 public:
  explicit FormGroup(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(12, 6, 12, 6);
    grid_->setHorizontalSpacing(16);
    grid_->setVerticalSpacing(0);
    grid_->setColumnStretch(0, 1);
  }

  // A row: the label leading, the control trailing.
  void addRow(const QString& label, QWidget* control) {
    addSeparatorIfNeeded();
    auto* text = new QLabel(label, this);
    text->setTextFormat(Qt::PlainText);
    text->setBuddy(control);
    // A screen reader names the control by its label; a picker would be named by its choice.
    if (control->accessibleName().isEmpty()) control->setAccessibleName(label);
    grid_->addWidget(text, rows_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid_->addWidget(control, rows_, 1, Qt::AlignRight | Qt::AlignVCenter);
    grid_->setRowMinimumHeight(rows_, 34);
    ++rows_;
  }
  // A control across the whole row.
  void addWide(QWidget* control) {
    addSeparatorIfNeeded();
    grid_->addWidget(control, rows_, 0, 1, 2);
    grid_->setRowMinimumHeight(rows_, 34);
    ++rows_;
  }
  void addWide(QLayout* layout) {
    addSeparatorIfNeeded();
    grid_->addLayout(layout, rows_, 0, 1, 2);
    grid_->setRowMinimumHeight(rows_, 34);
    ++rows_;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    CardPainter(painter, QRectF(rect()), 8)
        .fill(theme::secondaryBackground(palette()))
        .innerBorder(theme::semantic(theme::Semantic::separator, palette()));
  }

 private:
  void addSeparatorIfNeeded() {
    if (rows_ == 0) return;
    grid_->addWidget(new Divider(this), rows_++, 0, 1, 2);
  }
  QGridLayout* grid_;
  int rows_ = 0;
};

FormGroup* addSection(QVBoxLayout* form, const QString& header, QWidget* parent) {
  auto* title = new ToneLabel(header, theme::TextStyle::headline, theme::Semantic::primary, parent);
  form->addSpacing(6);
  form->addWidget(title);
  auto* group = new FormGroup(parent);
  form->addWidget(group);
  return group;
}

void addFooter(QVBoxLayout* form, const QString& text, QWidget* parent) {
  auto* footer = new ToneLabel(text, theme::TextStyle::caption, theme::Semantic::secondary, parent);
  footer->setWordWrap(true);
  footer->setContentsMargins(4, 0, 4, 0);
  form->addWidget(footer);
}

// Refuses an edit that would make the name longer than the sequencer keeps.
class PortNameValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override { return portNameFits(input) ? Acceptable : Invalid; }
};

QString storedAppearanceText(const Preferences& preferences) {
  const QVariant stored = preferences.value(Preferences::appearanceKey);
  return stored.typeId() == QMetaType::QString ? stored.toString() : QString();
}

}  // namespace

SettingsForm::SettingsForm(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      preferences_(model.preferences()),
      appearance_(new QComboBox(this)),
      showInTray_(new QCheckBox(this)),
      middleC_(new QButtonGroup(this)),
      capacity_(new QComboBox(this)),
      destinationName_(new QLineEdit(this)),
      sourceName_(new QLineEdit(this)),
      rename_(new QPushButton(tr("Rename"), this)),
      scroll_(new QScrollArea(this)) {
  setObjectName(QStringLiteral("Settings"));
  setWindowTitle(tr("Settings"));
  setWindowFlag(Qt::Dialog);
  // The rows sit on a page that scrolls when the screen is shorter than the form.
  auto* page = new QWidget;
  auto* form = new QVBoxLayout(page);
  form->setContentsMargins(20, 14, 20, 20);
  form->setSpacing(6);

  FormGroup* general = addSection(form, tr("General"), this);
  for (const AppearanceChoice& choice : appearanceChoices()) appearance_->addItem(choice.title, choice.raw);
  general->addRow(tr("Appearance"), appearance_);
  showInTray_->setToolTip(showInTrayHelpText());
  showInTray_->setAccessibleName(tr("Show in system tray"));
  general->addRow(tr("Show in system tray"), showInTray_);
  connect(appearance_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0) preferences_.setValue(Preferences::appearanceKey, appearance_->itemData(index).toString());
  });
  connect(showInTray_, &QCheckBox::toggled, this,
          [this](bool on) { preferences_.setValue(Preferences::showMenuBarExtraKey, on); });

  FormGroup* notes = addSection(form, tr("Note names"), this);
  auto* segments = new QWidget(this);
  auto* segmentLayout = new QHBoxLayout(segments);
  segmentLayout->setContentsMargins(0, 0, 0, 0);
  // A focused segment's ring stands on the window, clear of its neighbour.
  segmentLayout->setSpacing(2);
  for (const MiddleCChoice& choice : middleCChoices()) {
    auto* button = new QPushButton(segments);
    // Before its title: with a screen reader running, setting it asks for the interface.
    exposeAsChoiceOption(button);
    button->setText(choice.title);
    button->setCheckable(true);
    button->setMinimumWidth(56);
    middleC_->addButton(button, static_cast<int>(choice.middleC));
    segmentLayout->addWidget(button);
  }
  middleC_->setExclusive(true);
  // The chosen segment stands out in the accent colour.
  connect(middleC_, &QButtonGroup::idToggled, this,
          [this](int id, bool checked) { makeProminent(qobject_cast<QPushButton*>(middleC_->button(id)), checked); });
  notes->addRow(tr("Note 60 is called"), segments);
  addFooter(form, noteNamesFooter(), this);
  connect(middleC_, &QButtonGroup::idClicked, this, [this](int id) {
    const MiddleC chosen = static_cast<MiddleC>(id);
    preferences_.setValue(Preferences::middleCKey, QString::fromLatin1(rawValue(chosen).data()));
  });

  FormGroup* monitor = addSection(form, tr("Monitor"), this);
  for (const CapacityChoice& choice : capacityChoices()) capacity_->addItem(choice.title, choice.capacity);
  monitor->addRow(tr("Log keeps"), capacity_);
  connect(capacity_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0) model_.setLogCapacity(capacity_->itemData(index).toInt());
  });

  FormGroup* ports = addSection(form, tr("Virtual ports"), this);
  for (QLineEdit* name : {destinationName_, sourceName_}) {
    name->setMinimumWidth(200);
    name->setValidator(new PortNameValidator(name));
  }
  ports->addRow(tr("Input (other apps send here)"), destinationName_);
  ports->addRow(tr("Output (other apps listen here)"), sourceName_);
  auto* renameRow = new QHBoxLayout;
  renameRow->addStretch(1);
  renameRow->addWidget(rename_);
  ports->addWide(renameRow);
  addFooter(form, virtualPortsFooter(), this);
  connect(destinationName_, &QLineEdit::textChanged, this, &SettingsForm::refreshRenameEnabled);
  connect(sourceName_, &QLineEdit::textChanged, this, &SettingsForm::refreshRenameEnabled);
  connect(rename_, &QPushButton::clicked, this, &SettingsForm::rename);
  form->addStretch(1);

  fillWithScrollingPage(this, scroll_, page);

  connect(&preferences_, &Preferences::changed, this, &SettingsForm::refreshFromPreferences);
  for (const QString& key : {Preferences::appearanceKey, Preferences::showMenuBarExtraKey, Preferences::middleCKey})
    refreshFromPreferences(key);
  refreshCapacity();
  loadDrafts();

  resize(settingsFormWidth, sizeHint().height());
  setMinimumWidth(minimumSizeHint().width());
}

QSize SettingsForm::sizeHint() const { return scroll_->widget()->sizeHint(); }

QSize SettingsForm::minimumSizeHint() const {
  // Wide enough for the rows, and for the scroll bar beside them on a short screen.
  const bool scrolls = heightOnScreen() < sizeHint().height();
  return {scroll_->widget()->minimumSizeHint().width() + (scrolls ? scroll_->verticalScrollBar()->sizeHint().width() : 0),
          QWidget::minimumSizeHint().height()};
}

int SettingsForm::heightOnScreen() const {
  int room = QWIDGETSIZE_MAX;
  if (const QScreen* where = screen()) {
    room = where->availableGeometry().height();
    // Less the window manager's frame, as the owner's shows it.
    if (const QWidget* owner = parentWidget()) room -= owner->frameGeometry().height() - owner->height();
  }
  return std::min(sizeHint().height(), room);
}

QAbstractButton* SettingsForm::middleCButton(MiddleC middleC) const {
  return middleC_->button(static_cast<int>(middleC));
}

void SettingsForm::rename() {
  model_.applyVirtualPortNames(sourceName_->text().toStdString(), destinationName_->text().toStdString());
}

void SettingsForm::keyPressEvent(QKeyEvent* event) {
  // Escape closes the form, as it closes a dialog; a control that uses it (an open
  // picker) takes it first.
  if (event->matches(QKeySequence::Cancel)) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool SettingsForm::focusNextPrevChild(bool next) {
  // The controls were made before the rows that hold them: Tab goes as the rows read.
  chainTabOrder(readingOrder(this));
  return QWidget::focusNextPrevChild(next);
}

void SettingsForm::showEvent(QShowEvent* event) {
  // Each showing starts from the stored names; unsaved edits are dropped.
  loadDrafts();
  QWidget::showEvent(event);
  // As tall as the content, or as the screen when that is shorter; the width is free.
  setFixedHeight(heightOnScreen());
  setMinimumWidth(minimumSizeHint().width());
}

void SettingsForm::loadDrafts() {
  const QSignalBlocker blockSource(sourceName_);
  const QSignalBlocker blockDestination(destinationName_);
  sourceName_->setText(QString::fromStdString(preferences_.virtualSourceName()));
  destinationName_->setText(QString::fromStdString(preferences_.virtualDestinationName()));
  refreshRenameEnabled();
}

void SettingsForm::refreshFromPreferences(const QString& key) {
  // The controls follow the stored values without firing their own hooks.
  if (key == Preferences::appearanceKey) {
    const QSignalBlocker blocker(appearance_);
    appearance_->setCurrentIndex(appearanceIndex(storedAppearanceText(preferences_)));
  } else if (key == Preferences::showMenuBarExtraKey) {
    const QSignalBlocker blocker(showInTray_);
    showInTray_->setChecked(preferences_.showMenuBarExtra());
  } else if (key == Preferences::middleCKey) {
    // setChecked doesn't click, so the hook stays quiet; the look follows.
    middleC_->button(static_cast<int>(preferences_.middleC()))->setChecked(true);
  } else if (key == Preferences::logCapacityKey) {
    refreshCapacity();
  } else if (key == Preferences::virtualSourceNameKey || key == Preferences::virtualDestinationNameKey) {
    refreshRenameEnabled();
  }
}

void SettingsForm::refreshCapacity() {
  const QSignalBlocker blocker(capacity_);
  capacity_->setCurrentIndex(capacityIndex(model_.log().capacity()));
}

void SettingsForm::refreshRenameEnabled() {
  rename_->setEnabled(renameEnabled(sourceName_->text(), destinationName_->text(),
                                    QString::fromStdString(preferences_.virtualSourceName()),
                                    QString::fromStdString(preferences_.virtualDestinationName())));
}

}  // namespace korvane::menubar
