// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QValidator>

class Preset;
class QGroupBox;
class QLineEdit;

// Takes only what a preset's title can be on the card: UTF-8 of at most 16 bytes, without
// control characters. Typing past the limit or pasting a line break is refused.
class PresetTitleValidator : public QValidator {
    Q_OBJECT

  public:
    using QValidator::QValidator;
    State validate(QString& text, int& pos) const override;
};

// The preset's title edited in place over its panel's group title: a double-click on the title
// or F2 anywhere in the panel opens a line edit there; Return or leaving it stores the title as
// one step, Escape keeps the old one. An empty title gives the preset its default title back.
class PresetTitleEdit : public QObject {
    Q_OBJECT

  public:
    PresetTitleEdit(Preset* preset, QGroupBox* group);

    // Opens the line edit over the title, the title selected.
    void begin();
    bool editing() const;
    // The group title in upper case, as the model holds it.
    void showModel();

    QLineEdit* editor() const { return editor_; }
    // Where the group box draws its title.
    QRect titleArea() const;

  signals:
    // The title was stored (or put back to the card's after a failure).
    void titleChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void finish(bool store);

    Preset* preset_;
    QGroupBox* group_;
    QLineEdit* editor_;
    bool finishing_ = false;
};
