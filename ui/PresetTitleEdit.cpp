// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PresetTitleEdit.h"

#include "model/Preset.h"
#include "model/PresetTitle.h"
#include "ui/PresetSteps.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>

// Edits a preset's title in place with a line edit laid over the spot where the group box draws
// its title. An event filter on both widgets turns a double-click on the title into begin() and
// Escape into finish(false), while the editor's own signals lead to finish(true). begin() loads
// the editor from the model; finish() hides it, hands a differing text to PresetSteps::title and
// has showModel() draw the group title from the model again. No separate flag says that an edit is
// running: the editor's visibility does.
QValidator::State PresetTitleValidator::validate(QString& text, int&) const {
    // Invalid, not Intermediate, makes the line edit drop the keystroke at once, so typing cannot
    // leave a text that still has to be corrected.
    return titleFault(text.toStdString()).empty() ? Acceptable : Invalid;
}

PresetTitleEdit::PresetTitleEdit(Preset* preset, QGroupBox* group)
    : QObject(group), preset_(preset), group_(group), editor_(new QLineEdit(group)) {
    editor_->hide();
    // In the title's own face, so that the text stays where it was.
    editor_->setFont(group->font());
    editor_->setValidator(new PresetTitleValidator(editor_));
    editor_->setAccessibleName(QStringLiteral("Title of preset %1").arg(preset->presetNum));
    editor_->setToolTip(QString::fromStdString(titleRule()) +
                        QStringLiteral("; Return keeps it, Escape does not, and an empty title "
                                       "gives back the default"));
    editor_->installEventFilter(this);
    group_->installEventFilter(this);
    connect(editor_, &QLineEdit::returnPressed, this, [this] { finish(true); });
    // Return emits both signals, leaving the field just this one. The first call has hidden the
    // editor by then, so the second ends at the editing() test.
    connect(editor_, &QLineEdit::editingFinished, this, [this] { finish(true); });
}

bool PresetTitleEdit::editing() const {
    return editor_->isVisible();
}

// The style works out the rectangle from the same text and alignment the box has. It is in the
// group box's coordinates, which place the editor (its child) and match the mouse positions the
// filter receives.
QRect PresetTitleEdit::titleArea() const {
    QStyleOptionGroupBox option;
    option.initFrom(group_);
    option.text = group_->title();
    option.subControls = QStyle::SC_GroupBoxLabel;
    option.textAlignment = group_->alignment();
    return group_->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel,
                                           group_);
}

void PresetTitleEdit::begin() {
    // A second begin() during an edit would load the model's title over what has been typed.
    if (editing() || !preset_->editable())
        return;
    const QRect title = titleArea();
    // Room for sixteen wide characters, whatever the title's own width.
    const QFontMetrics metrics(editor_->font());
    const int width = std::max(title.width(), metrics.horizontalAdvance(QLatin1Char('W')) * 17);
    editor_->setGeometry(title.x(), title.y(), width,
                         std::max(title.height(), editor_->sizeHint().height()));
    // Taken from the model, since the group box shows the title in upper case.
    editor_->setText(QString::fromStdString(preset_->presetTitle));
    editor_->selectAll();
    editor_->show();
    editor_->raise();
    editor_->setFocus(Qt::OtherFocusReason);
}

void PresetTitleEdit::finish(bool store) {
    if (!editing() || finishing_)
        return;
    // Hiding the editor takes its focus away, which finishes the edit a second time.
    finishing_ = true;
    const QString text = editor_->text();
    editor_->hide();
    finishing_ = false;
    // An unchanged text makes no step and emits nothing.
    if (store && text.toStdString() != preset_->presetTitle) {
        PresetSteps::title(*preset_, text.toStdString());
        emit titleChanged();
    }
    showModel();
}

void PresetTitleEdit::showModel() {
    group_->setTitle(QString::fromStdString(preset_->presetTitle).toUpper());
}

bool PresetTitleEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // The text is dropped, and showModel() draws the old title again. The event stops here, so
        // Escape does not travel on to a parent such as a dialog.
        finish(false);
        return true;
    }
    if (watched == group_ && event->type() == QEvent::MouseButtonDblClick &&
        titleArea().contains(static_cast<QMouseEvent*>(event)->pos())) {
        begin();
        return true;
    }
    return false;
}
