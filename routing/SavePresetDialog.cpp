/*
 * A window-modal dialog for saving the current routes as a new preset. It shows a headline, the
 * route count read from the model at construction, a name field and Cancel and Save. Save hands
 * the field's text to the model and accepts; Cancel rejects.
 */
#include "routing/SavePresetDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "components/Theme.h"
#include "model/AppModel.h"
#include "routing/RoutingViewRules.h"

namespace korvane::routing {

SavePresetDialog::SavePresetDialog(AppModel& model, const QString& name, QWidget* parent)
    : QDialog(parent),
      model_(model),
      name_(new QLineEdit(name, this)),
      message_(new QLabel(saveAsNewMessage(qsizetype(model.routes().size())), this)),
      save_(new QPushButton(tr("Save"), this)),
      cancel_(new QPushButton(tr("Cancel"), this)) {
  setObjectName(QStringLiteral("savePresetDialog"));
  setWindowTitle(tr("Save as New Preset"));
  setWindowModality(Qt::WindowModal);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 16);
  layout->setSpacing(10);
  auto* title = new QLabel(tr("Save as New Preset"), this);
  title->setFont(theme::font(theme::TextStyle::headline));
  layout->addWidget(title);
  message_->setWordWrap(true);
  message_->setFont(theme::font(theme::TextStyle::callout));
  layout->addWidget(message_);
  name_->setPlaceholderText(tr("Name"));
  name_->setAccessibleName(tr("Name"));
  // With the pre-filled name selected, typing replaces it.
  name_->selectAll();
  layout->addWidget(name_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  layout->addLayout(buttons);
  // As the default button, Save is triggered by Return in the name field.
  save_->setDefault(true);
  setMinimumWidth(320);
  connect(save_, &QPushButton::clicked, this, &SavePresetDialog::saveAction);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void SavePresetDialog::saveAction() {
  // The name goes to the model as UTF-8. Accepting afterwards closes the dialog, which the routing
  // view then deletes.
  model_.saveAsNewPreset(name_->text().toStdString());
  accept();
}

}  // namespace korvane::routing
