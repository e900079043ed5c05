// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MultiFileDrop.h"

#include "app/shell/EditorContext.h"
#include "app/shell/LController.h"
#include "app/shell/LProgressBar.h"
#include "app/shell/LooperConnection.h"
#include "model/Preset.h"
#include "ui/LPresetAudioWidget.h"
#include "ui/LoadButton.h"
#include "ui/PresetBox.h"
#include "ui/VolumeDialog.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace MultiFileDrop {

namespace {

// Lines of the plan the offer shows; a longer plan ends with a count of the rest.
constexpr int SHOWN_LINES = 12;

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

QString where(const Preset& preset, int loop) {
    return QStringLiteral("%1, Loop %2").arg(QString::fromStdString(preset.presetTitle)).arg(loop);
}

QString shortList(const QStringList& lines) {
    if (lines.size() <= SHOWN_LINES)
        return lines.join('\n');
    return (lines.mid(0, SHOWN_LINES - 1) +
            QStringList{QStringLiteral("... and %1 more").arg(lines.size() - SHOWN_LINES + 1)})
        .join('\n');
}

// Why a file was not loaded, whole, on one line of the offer or the summary: the warnings
// collected for it (a program's output after its message).
QString reason(const QStringList& notes, const QString& otherwise) {
    if (notes.isEmpty())
        return otherwise;
    QStringList lines = notes.join('\n').split('\n', Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    return lines.join(' ');
}

// The window's preset panels in the order of their presets.
std::vector<PresetBox*> panelsOf(QWidget* window) {
    std::vector<PresetBox*> panels;
    for (PresetBox* panel : window->findChildren<PresetBox*>())
        panels.push_back(panel);
    std::sort(panels.begin(), panels.end(), [](PresetBox* a, PresetBox* b) {
        return a->preset->presetNum < b->preset->presetNum;
    });
    return panels;
}

// A file the checks passed, and where it goes.
struct Load {
    Placement placement;
    SourceAudio source;
    LoadButton* button = nullptr;
};

// File names as a file manager orders them, whatever the locale: letters without regard to
// case, and runs of digits by their value ("take 2" before "take 10").
int compareNames(const QString& a, const QString& b) {
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int endA = i;
            int endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            // Leading zeros aside, a longer run is the larger number.
            const QStringView runA = QStringView(a).mid(i, endA - i);
            const QStringView runB = QStringView(b).mid(j, endB - j);
            int zerosA = 0;
            int zerosB = 0;
            while (zerosA + 1 < runA.size() && runA[zerosA] == u'0')
                ++zerosA;
            while (zerosB + 1 < runB.size() && runB[zerosB] == u'0')
                ++zerosB;
            const QStringView valueA = runA.mid(zerosA);
            const QStringView valueB = runB.mid(zerosB);
            if (valueA.size() != valueB.size())
                return valueA.size() < valueB.size() ? -1 : 1;
            if (const int byDigits = valueA.compare(valueB); byDigits != 0)
                return byDigits;
            i = endA;
            j = endB;
            continue;
        }
        const QChar ca = a[i].toCaseFolded();
        const QChar cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return 0;
}

} // namespace

QStringList localFilesInNameOrder(const QList<QUrl>& urls) {
    QStringList files;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    std::stable_sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        const int byName = compareNames(fileName(a), fileName(b));
        return byName != 0 ? byName < 0 : a < b;
    });
    return files;
}

std::vector<Placement> plan(const std::vector<Preset*>& presets, const QStringList& files,
                            int intoLoop) {
    std::vector<Placement> placements;
    auto preset = presets.begin();
    int loop = 1;
    QStringList rest = files;
    if (intoLoop && preset != presets.end() && !rest.isEmpty()) {
        placements.push_back({rest.takeFirst(), (*preset)->presetNum, intoLoop});
        loop = intoLoop + 1;
    }
    // The next empty loop from (preset, loop) on.
    const auto nextEmpty = [&]() -> bool {
        for (; preset != presets.end(); ++preset, loop = 1)
            for (; loop <= 2; ++loop) {
                const bool empty = !(*preset)->loopRec[loop - 1];
                const bool allowed = (*preset)->editable() && (loop == 1 || (*preset)->loopRec[0]);
                if (empty && allowed)
                    return true;
            }
        return false;
    };
    for (const QString& file : rest) {
        if (!nextEmpty()) {
            placements.push_back({file, 0, 0});
            continue;
        }
        placements.push_back({file, (*preset)->presetNum, loop});
        ++loop;
    }
    return placements;
}

void load(QWidget* window, const std::vector<PresetBox*>& panels, std::size_t first,
          const QStringList& files, int intoLoop) {
    if (files.isEmpty() || first >= panels.size())
        return;
    // The panels carry the editor they belong to.
    EditorContext& context = panels[first]->context;
    std::vector<Preset*> presets;
    for (std::size_t i = first; i < panels.size(); ++i)
        presets.push_back(panels[i]->preset);
    const auto panelOf = [&](int presetNum) -> PresetBox* {
        for (PresetBox* panel : panels)
            if (panel->preset->presetNum == presetNum)
                return panel;
        return nullptr;
    };

    // The checks first (probes and lengths): the offer names only files that will load.
    context.connection.beginLoadBatch(0);
    std::vector<Load> loads;
    QStringList offer;
    QStringList summary;
    // The empty loops in order; a file the checks refuse leaves its loop to the next file.
    const std::vector<Placement> targets = plan(presets, files, intoLoop);
    std::size_t next = 0;
    for (const QString& path : files) {
        const QString name = fileName(path);
        if (next == targets.size() || targets[next].presetNum == 0) {
            offer.append(QStringLiteral("%1: no empty loop left").arg(name));
            summary.append(offer.back());
            continue;
        }
        const Placement placement{path, targets[next].presetNum, targets[next].loop};
        PresetBox* panel = panelOf(placement.presetNum);
        LoadButton* button =
            placement.loop == 1 ? panel->audioWidget->toLoop1Load : panel->audioWidget->toLoop2Load;
        const int notes = context.connection.loadBatch()->notes.size();
        const SourceCheck checked = context.connection.checkAudioForSlot(
            placement.presetNum, placement.loop, placement.path);
        if (!checked.source) {
            const QString why =
                reason(context.connection.loadBatch()->notes.mid(notes), QStringLiteral("refused"));
            offer.append(QStringLiteral("%1: not loaded (%2)").arg(name, why));
            summary.append(offer.back());
            continue;
        }
        offer.append(
            QStringLiteral("%1 \u2192 %2").arg(name, where(*panel->preset, placement.loop)));
        loads.push_back({placement, *checked.source, button});
        ++next;
    }
    if (loads.empty()) {
        context.connection.endLoadBatch();
        context.controller.createPopup(QStringLiteral("Nothing Loaded"), summary.join('\n'));
        return;
    }

    // One offer, one volume for all.
    VolumeDialog dialog(window);
    dialog.describePlan(QStringLiteral("Load %1 of %2 files:\n%3")
                            .arg(loads.size())
                            .arg(files.size())
                            .arg(shortList(offer)),
                        offer.join('\n'));
    if (dialog.exec() != QDialog::Accepted) {
        context.connection.endLoadBatch();
        return;
    }
    const int position = dialog.volSld->value();
    const double volume = (position == 0 ? 1e-05 : position) / 100.0;
    dialog.hide();
    LProgressBar::processEvents();

    // Three tasks per file: conversion, peak scan, write.
    context.connection.loadBatch()->tasks = static_cast<int>(loads.size()) * 3;
    QStringList loaded;
    bool failed = false;
    for (std::size_t i = 0; i < loads.size(); ++i) {
        const Load& load = loads[i];
        const QString name = fileName(load.placement.path);
        const QString target = where(*load.button->preset, load.placement.loop);
        if (failed) {
            summary.append(QStringLiteral("%1: not loaded (the load before it failed)").arg(name));
            continue;
        }
        // A loop that took audio since the offer is replaced only on the user's word.
        if (!load.button->mayReplace()) {
            summary.append(QStringLiteral("%1: not loaded (%2 kept its audio)").arg(name, target));
            continue;
        }
        if (LProgressDialog* dialog = context.connection.progressDialog();
            dialog && dialog->mainProgress)
            dialog->mainProgress->setValue(static_cast<int>(i) * 3);
        const int notes = context.connection.loadBatch()->notes.size();
        const TransferOutcome outcome = load.button->loadChecked(load.source, volume);
        if (outcome == TransferOutcome::Done) {
            loaded.append(QStringLiteral("%1 \u2192 %2").arg(name, target));
            continue;
        }
        summary.append(QStringLiteral("%1: not loaded into %2 (%3)")
                           .arg(name, target,
                                reason(context.connection.loadBatch()->notes.mid(notes),
                                       QStringLiteral("failed"))));
        failed = outcome == TransferOutcome::Failed;
    }
    context.connection.endLoadBatch();
    context.controller.createPopup(QStringLiteral("Loops Loaded"), (loaded + summary).join('\n'));
}

void loadFromButton(LoadButton* button, const QStringList& files) {
    PresetBox* panel = nullptr;
    for (QWidget* w = button; w && !panel; w = w->parentWidget())
        panel = qobject_cast<PresetBox*>(w);
    if (!panel)
        return;
    std::vector<PresetBox*> panels = panelsOf(button->window());
    // A panel shown on its own is its own window.
    if (std::find(panels.begin(), panels.end(), panel) == panels.end())
        panels.insert(panels.begin(), panel);
    const auto first =
        static_cast<std::size_t>(std::find(panels.begin(), panels.end(), panel) - panels.begin());
    load(button->window(), panels, first, files, button->loopNum);
}

bool filter(QWidget* window, QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // A load button takes its own drop (the first file).
    if (!widget || widget->window() != window || qobject_cast<LoadButton*>(widget))
        return false;
    auto* drag = static_cast<QDropEvent*>(event);
    // A loop dragged out of a panel (it has a source here) is on its way to another program:
    // let go over the window, it is not offered back to the card.
    if (drag->source() || !drag->mimeData()->hasUrls())
        return false;
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    if (type != QEvent::Drop)
        return true;

    const QStringList files = localFilesInNameOrder(drag->mimeData()->urls());
    const std::vector<PresetBox*> panels = panelsOf(window);
    // The panel under the pointer; above or below every panel, the first.
    std::size_t first = 0;
    for (QWidget* w = QApplication::widgetAt(widget->mapToGlobal(drag->pos())); w;
         w = w->parentWidget())
        if (auto* panel = qobject_cast<PresetBox*>(w)) {
            first = static_cast<std::size_t>(std::find(panels.begin(), panels.end(), panel) -
                                             panels.begin());
            break;
        }
    // Once the drop is over, so that the program the files came from is not kept waiting.
    QPointer<QWidget> target(window);
    QTimer::singleShot(0, window, [target, panels, first, files] {
        if (target)
            load(target, panels, first, files);
    });
    return true;
}

} // namespace MultiFileDrop
