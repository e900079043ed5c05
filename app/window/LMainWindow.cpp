// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/LMainWindow.h"

#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/Platform.h"
#include "app/shell/CardReadMessage.h"
#include "app/shell/EditingDisabled.h"
#include "app/shell/EditorContext.h"
#include "app/shell/EditorHistory.h"
#include "app/shell/HistoryMessages.h"
#include "app/shell/LController.h"
#include "app/shell/LooperConnection.h"
#include "app/shell/PedalBackup.h"
#include "app/shell/Settings.h"
#include "app/window/PresetLibrarian.h"
#include "audio/LoopPlayer.h"
#include "model/LooperHW.h"
#include "model/OutsideText.h"
#include "model/Preset.h"
#include "ui/DamageMark.h"
#include "ui/EditorStyle.h"
#include "ui/HeaderControls.h"
#include "ui/HistoryWindow.h"
#include "ui/KeyboardShortcuts.h"
#include "ui/MultiFileDrop.h"
#include "ui/OnResize.h"
#include "ui/PedalBackupActions.h"
#include "ui/PedalSettingsWindow.h"
#include "ui/PresetBox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The window's background: the pattern stretched to exactly 719 x 521 and tiled.
QBrush backgroundBrush() {
    return QBrush(QPixmap(Settings::resource_path(QStringLiteral("assets/Halvorn_Pattern_5.png")))
                      .scaled(719, 521, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void setWindowBrush(QWidget* widget, const QBrush& brush) {
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::Window, brush);
    widget->setPalette(palette);
}

} // namespace

LMainWindow::LMainWindow(LooperHW* looper) : LMainWindow(EditorContext::application(), looper) {}

LMainWindow::LMainWindow(EditorContext& context, LooperHW* looper)
    : QMainWindow(), context(context), looper(looper) {
    // First of all, so that every popup and progress dialog from now on has this parent.
    context.controller.setMainWindow(this);
    context.history.setEditor(&looper->edits());
    librarian_ = new PresetLibrarian(
        context, this, [this] { return this->looper; }, [this](int shown) { showMoved(shown); });
    QFontDatabase::addApplicationFont(Settings::resource_path(QStringLiteral("assets/Aero.ttf")));
    QFontDatabase::addApplicationFont(
        Settings::resource_path(QStringLiteral("assets/SourceCodePro-Regular.ttf")));
    initUI();
    // A change that failed while the card went away is put back first, if the user wants.
    if (!looper->readOnly)
        if (const auto done = context.history.offerPuttingBack())
            showStepUndone(done->preset);
}

void LMainWindow::initUI() {
    createCentralWidget();
    // Read afresh from the card; a read error reaches start-up.
    const QString version = QStringLiteral("FW Version: %1")
                                .arg(looper->looperData->getSuperBlock()["VersionNum"].toInt());
    versionLine_ = version;
    statusBar()->showMessage(version);
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
        if (message.isEmpty())
            statusBar()->showMessage(versionLine_);
    });
    if (!Platform::isMacOS())
        statusBar()->setStyleSheet(QStringLiteral("color: white;"));
    setFont(EditorStyle::textFont());
    placeOnScreen();
    setWindowTitle(QStringLiteral("Quorvale 3"));
    closeShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), this);
    connect(closeShortcut, &QShortcut::activated, this, &QWidget::close);
    errorCodesShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+E")), this);
    connect(errorCodesShortcut, &QShortcut::activated, this, &LMainWindow::displayErrorCodes);
    auto* shortcutsShortcut = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(shortcutsShortcut, &QShortcut::activated, this, [this] {
        context.controller.notice(KeyboardShortcuts::TITLE.toStdString(),
                                  KeyboardShortcuts::list().toStdString());
    });
    auto* shortcutsHint = new QLabel(KeyboardShortcuts::HINT);
    shortcutsHint->setFont(EditorStyle::textFont());
    // Every key, the ones without a control of their own (Ctrl+E, Ctrl+Q) among them.
    shortcutsHint->setToolTip(KeyboardShortcuts::list());
    statusBar()->addPermanentWidget(shortcutsHint);
    connectHeaderControls();
    showEditingState();
    QPointer<LMainWindow> window(this);
    context.history.setOnChange([window] {
        if (window)
            window->showUndoStateSoon();
    });
    setWindowBrush(this, backgroundBrush());
    // Files dropped on the window (not on a load button) go into empty loops.
    setAcceptDrops(true);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    show();
    Diagnostics::out() << version.toStdString() << std::endl;
}

void LMainWindow::createCentralWidget() {
    auto* central = new QWidget;
    setWindowBrush(central, backgroundBrush());
    setCentralWidget(central);
    auto* column = new QVBoxLayout(central);

    auto* header = new QGridLayout;
    logoLabel = new QLabel;
    // Drawn from the picture at the screen's own density, so that it stays sharp.
    const qreal density = devicePixelRatioF();
    QPixmap logo =
        QPixmap(Settings::resource_path(QStringLiteral("assets/Halvorn_logo-02.png")))
            .scaledToHeight(qRound(EditorStyle::pixels(50) * density), Qt::SmoothTransformation);
    logo.setDevicePixelRatio(density);
    logoLabel->setPixmap(logo);
    logoLabel->setStyleSheet(QStringLiteral("padding-right: 30px;padding-bottom: 5px;"));
    productLabel = new QLabel(QStringLiteral("QUORVALE 3"));
    productLabel->setFont(QFont(EditorStyle::TITLE_FAMILY, 30));
    productLabel->setStyleSheet(QStringLiteral("color: white;"));
    productLabel->setAlignment(Qt::AlignVCenter);
    // The pedal's own state, under its name.
    productLabel->setToolTip(KeyboardShortcuts::tip("Ctrl+E"));
    header->addWidget(logoLabel, 0, 0);
    header->addWidget(productLabel, 0, 1);
    header->setColumnStretch(1, 150);
    // In the room the product label leaves on the right.
    headerControls = new HeaderControls;
    header->addWidget(headerControls, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(header);
    editingDisabledLine = new QLabel;
    editingDisabledLine->setObjectName(QStringLiteral("editingDisabled"));
    // One line whatever the window's width: the panels below stay where they always are.
    editingDisabledLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    editingDisabledLine->setStyleSheet(QStringLiteral("color: #FFB347; font-weight: bold;"));
    column->addWidget(editingDisabledLine);

    presetScroll = new QScrollArea;
    // Tab reaches the list itself (its keys scroll it): a screen reader names it.
    presetScroll->setAccessibleName(QStringLiteral("Presets"));
    // Narrower than the panels need, the window scrolls them sideways rather than cutting them.
    presetScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    presetScroll->setWidgetResizable(true);
    // The panels lay their rows out for the width the list shows.
    new OnResize(presetScroll->viewport(), [this] {
        for (PresetBox* box : presetScroll->findChildren<PresetBox*>())
            box->fitWidth(presetScroll->viewport()->width());
    });
    column->addWidget(presetScroll);
    showPresetPanels();
}

void LMainWindow::showPresetPanels() {
    auto* presets = new QWidget;
    auto* panels = new QVBoxLayout(presets);
    // Panels keep their natural height at the top of the column.
    panels->setAlignment(Qt::AlignTop);
    // The panels shown before, if any, go with their widget.
    presetScroll->setWidget(presets);
    shownPanels_.clear();
    // The panels of a first screen now, the others once the window shows, a few between events:
    // a card of many presets opens as soon as one of a few.
    addPresetPanels(panels, 1, FIRST_SCREEN_PANELS);
}

void LMainWindow::addPresetPanels(QVBoxLayout* panels, std::size_t from, std::size_t count) {
    const std::size_t end = std::min(looper->Presets.size(), from + count);
    for (std::size_t i = from; i < end; ++i) {
        auto* box = new PresetBox(context, looper->Presets[i].get());
        if (box->damageMark) {
            connect(box->damageMark->fromHistoryButton, &QPushButton::clicked, this,
                    &LMainWindow::showHistory);
            connect(box->damageMark->fromBackupButton, &QPushButton::clicked, this,
                    &LMainWindow::restorePedal);
        }
        librarian_->attach(box);
        box->fitWidth(presetScroll->viewport()->width());
        panels->addWidget(box, 0);
        shownPanels_ += " " + std::to_string(i);
    }
    if (end < looper->Presets.size()) {
        // The column may be replaced meanwhile (a restore reloads the card): its panels then
        // go with it, and the rest are the new column's to add.
        QPointer<QWidget> column = panels->parentWidget();
        QTimer::singleShot(0, this, [this, panels, end, column] {
            if (column && !diskClosed_)
                addPresetPanels(panels, end, LATER_PANELS_PER_TURN);
        });
        return;
    }
    Diagnostics::out() << "Preset panels:" << (shownPanels_.empty() ? " none" : shownPanels_)
                       << std::endl;
}

void LMainWindow::connectHeaderControls() {
    const auto shortcut = [this](const char* keys) {
        return new QShortcut(QKeySequence(QString::fromLatin1(keys)), this);
    };
    undoShortcut = shortcut("Ctrl+Z");
    redoShortcut = shortcut("Ctrl+Shift+Z");
    historyShortcut = shortcut("Ctrl+H");
    backUpShortcut = shortcut("Ctrl+B");
    restoreShortcut = shortcut("Ctrl+R");
    connect(restoreShortcut, &QShortcut::activated, this, &LMainWindow::restorePedal);
    pedalSettingsShortcut = shortcut("Ctrl+,");
    connect(pedalSettingsShortcut, &QShortcut::activated, this, &LMainWindow::showPedalSettings);
    connect(headerControls->pedalSettingsButton, &QPushButton::clicked, this,
            &LMainWindow::showPedalSettings);
    connect(backUpShortcut, &QShortcut::activated, this, &LMainWindow::backUpPedal);
    connect(headerControls->backUpButton, &QPushButton::clicked, this, &LMainWindow::backUpPedal);
    connect(headerControls->restoreButton, &QPushButton::clicked, this, &LMainWindow::restorePedal);
    connect(undoShortcut, &QShortcut::activated, this, &LMainWindow::undoStep);
    connect(headerControls->undoButton, &QPushButton::clicked, this, &LMainWindow::undoStep);
    connect(redoShortcut, &QShortcut::activated, this, &LMainWindow::redoStep);
    connect(headerControls->redoButton, &QPushButton::clicked, this, &LMainWindow::redoStep);
    connect(historyShortcut, &QShortcut::activated, this, &LMainWindow::showHistory);
    connect(headerControls->historyButton, &QPushButton::clicked, this, &LMainWindow::showHistory);
}

void LMainWindow::reloadPanels() {
    // The panels hold the old model's presets: they go before it does.
    delete presetScroll->takeWidget();
    looper = PedalBackup::reloadLooper();
    showPresetPanels();
    showEditingState();
}

void LMainWindow::showMoved(int preset) {
    showPresetPanels();
    for (PresetBox* box : findChildren<PresetBox*>())
        if (box->preset->presetNum == preset) {
            box->setFocus(); // taken when the new column shows
            presetScroll->ensureWidgetVisible(box);
        }
}

void LMainWindow::showEditingState() {
    const QString why = EditingDisabled::line(*looper, context.connection.readOnlyCards);
    editingDisabledLine->setText(why);
    editingDisabledLine->setToolTip(
        why + "\n" + EditingDisabled::card(*looper, context.connection.readOnlyCards));
    editingDisabledLine->setVisible(!why.isEmpty());
    if (!why.isEmpty())
        Diagnostics::out()
            << "Editing disabled: " << why.toStdString() << " ("
            << EditingDisabled::card(*looper, context.connection.readOnlyCards).toStdString() << ")"
            << std::endl;
    for (const Preset* damaged : looper->damagedPresets())
        Diagnostics::out() << "Preset " << damaged->presetNum << " marked damaged" << std::endl;
    // A damaged slot table is mended by a restore; a card that cannot be written takes none.
    const bool writable =
        !EditingDisabled::writeProtected(*looper, context.connection.readOnlyCards);
    writable_ = writable;
    for (QPushButton* button : {headerControls->historyButton, headerControls->restoreButton})
        button->setEnabled(writable);
    // Ctrl+Z and Ctrl+Shift+Z stay: with nothing to take back they say so in the status bar.
    for (QShortcut* shortcut : {undoShortcut, redoShortcut, historyShortcut, restoreShortcut})
        shortcut->setEnabled(writable);
    showUndoState();
}

void LMainWindow::showUndoState() {
    undoStatePending_ = false;
    // As showEditingState judged the model: a reload may be replacing it while this runs.
    headerControls->showSteps(writable_ ? context.history.nextSteps() : NextSteps{}, writable_);
}

void LMainWindow::showUndoStateSoon() {
    if (undoStatePending_)
        return;
    undoStatePending_ = true;
    QTimer::singleShot(0, this, &LMainWindow::showUndoState);
}

void LMainWindow::tell(const QString& line) {
    constexpr int SHOWN_MS = 15000;
    const QString shown = QString::fromStdString(escapedText(line.toStdString()));
    statusBar()->showMessage(shown, SHOWN_MS);
    Diagnostics::out() << "Status: " << shown.toStdString() << std::endl;
}

bool LMainWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        showUndoStateSoon();
    return QMainWindow::event(event);
}

void LMainWindow::showStepUndone(int preset) {
    // A damaged block is judged again only by loading the card again, as start-up does.
    if (preset < 1 || looper->slotTableDamage || !looper->damagedPresets().empty()) {
        reloadPanels();
        return;
    }
    for (PresetBox* box : findChildren<PresetBox*>())
        if (box->preset->presetNum == preset) {
            try {
                box->preset->reloadFromCard();
            } catch (const std::exception& e) {
                context.controller.createPopup(
                    CardReadMessage::TITLE,
                    CardReadMessage::TEXT.arg(QString::fromLocal8Bit(e.what())));
                context.controller.exitApplication();
            }
            box->showModel();
        }
}

// Undo, redo and a restore write the card behind the model: the loop playing stops first.
void LMainWindow::undoStep() {
    if (!context.history.nextSteps().undo) {
        tell(HistoryMessages::NOTHING_TO_UNDO);
        return;
    }
    LoopPlayer::instance()->stop();
    if (const auto step = context.history.undo()) {
        showStepUndone(step->preset);
        tell(HistoryMessages::UNDONE_LINE.arg(QString::fromStdString(step->what)));
    }
    showUndoState();
}

void LMainWindow::redoStep() {
    if (!context.history.nextSteps().redo) {
        tell(HistoryMessages::NOTHING_TO_REDO);
        return;
    }
    LoopPlayer::instance()->stop();
    if (const auto step = context.history.redo()) {
        showStepUndone(step->preset);
        tell(HistoryMessages::REDONE_LINE.arg(QString::fromStdString(step->what)));
    }
    showUndoState();
}

void LMainWindow::showHistory() {
    HistoryWindow window(
        context.history, *looper,
        [this](int id) {
            LoopPlayer::instance()->stop();
            const auto step = context.history.undo(id);
            if (step) {
                showStepUndone(step->preset);
                tell(HistoryMessages::UNDONE_LINE.arg(QString::fromStdString(step->what)));
            }
            return step.has_value();
        },
        this);
    window.exec();
    showUndoState();
}

void LMainWindow::showPedalSettings() {
    PedalSettingsWindow window(*looper, this);
    window.exec();
}

void LMainWindow::backUpPedal() {
    PedalBackupActions::backUp(this);
}

void LMainWindow::restorePedal() {
    LoopPlayer::instance()->stop();
    PedalBackupActions::restore(this, [this] { reloadPanels(); });
}

void LMainWindow::prepareApplication() {
    // One scale for windows, dialogs and text: the screen's density, or else the
    // QT_SCALE_FACTOR the user sets, which Qt would otherwise multiply by the density (a doubled
    // laptop screen of 192 dpi shown four times over). Without the density's scaling Qt draws
    // the fonts at the screen's dpi, which the factor already covers: they are set at 96.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    else if (qEnvironmentVariableIsEmpty("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
}

void LMainWindow::placeOnScreen() {
    QRect wanted(100, 200, EditorStyle::pixels(1010), EditorStyle::pixels(800));
    QScreen* screen = QGuiApplication::screenAt(wanted.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        setGeometry(wanted);
        return;
    }
    // The window manager's frame is not known before the window is shown: leave room for a
    // title bar and borders.
    const int border = EditorStyle::pixels(6);
    const QMargins frame(border, EditorStyle::pixels(32), border, border);
    const QRect area = screen->availableGeometry().marginsRemoved(frame);
    // A large screen shows longer overviews and more presets: the window takes four fifths of
    // it where that is more than the usual size.
    wanted.setSize(wanted.size().expandedTo(area.size() * 0.8));
    if (area.contains(wanted)) {
        setGeometry(wanted);
        return;
    }
    const QSize size = wanted.size().boundedTo(area.size()).expandedTo(minimumSizeHint());
    const int x =
        std::clamp(wanted.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    const int y =
        std::clamp(wanted.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    setGeometry(QRect(QPoint(x, y), size));
}

void LMainWindow::displayErrorCodes() {
    context.controller.createPopup(
        QStringLiteral("Error Codes:"),
        QString::asprintf(
            "The last recorded Error Code was %lld.\n\nThe current Mirror Shuffle is %lld.",
            static_cast<long long>(looper->ErrorCode),
            static_cast<long long>(looper->MirrorShuffle)));
}

bool LMainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (MultiFileDrop::filter(this, watched, event))
        return true;
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(static_cast<int>(key->modifiers()) | key->key());
    for (const QShortcut* shortcut : findChildren<QShortcut*>())
        if (shortcut->isEnabled() && shortcut->key() == pressed) {
            // Not taken by the focused control: the shortcut fires.
            event->ignore();
            return true;
        }
    return false;
}

void LMainWindow::closeEvent(QCloseEvent* event) {
    if (diskClosed_) {
        event->accept();
        return;
    }
    diskClosed_ = true;
    // Nothing reads the card once it is closed.
    LoopPlayer::instance()->stop();
    try {
        context.connection.looper->looperData->closeDisk();
    } catch (const std::exception& e) {
        // The window closes all the same: nothing else touches the disk afterwards.
        context.controller.createPopup(
            QStringLiteral("Problem Closing Looper"),
            QStringLiteral("The looper's disk could not be closed cleanly: %1\n"
                           "Reconnect the Looper via USB before using it again.")
                .arg(QString::fromLocal8Bit(e.what())));
    }
    event->accept();
}
