// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QTableView;
class QToolButton;
class TFindAllModel;

// The panel "Найти все" under the event tree: its title with the count or
// the progress, the choice "Только совпадения" and the list of hits (the
// hit highlighted in its line). Enter or a double click goes to the event,
// Ctrl+C copies the selected hits as tab-separated text, a header click
// sorts. The window does the finding and answers the callbacks.
class TFindAllPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TFindAllPanel(QWidget* parent = nullptr);

    TFindAllModel* Model() const { return FModel; }
    QTableView* Grid() const { return LogFindAll; }
    QCheckBox* OnlyHitsBox() const { return cbOnlyHits; }
    // The title's text: the pattern and the count, or the progress.
    void SetTitle(const QString& text);
    QString Title() const;
    // Whether the panel or one of its controls has the keyboard focus.
    bool HasFocusInside() const;
    // The selected rows as tab-separated text.
    QString SelectedText() const;
    void CopySelection() const;
    void GoToCurrent();

    std::function<void(qsizetype logPos)> OnGoToEvent;
    std::function<void(bool on)> OnOnlyHits;
    std::function<void()> OnClose;

private:
    QLabel* FTitle = nullptr;
    QCheckBox* cbOnlyHits = nullptr;
    QToolButton* btnClose = nullptr;
    QTableView* LogFindAll = nullptr;
    TFindAllModel* FModel = nullptr;
};
