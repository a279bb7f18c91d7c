// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>
#include <functional>

class QComboBox;
class QKeyEvent;
class QTabWidget;
class QTableView;
class TCallClock;
class TEventLog;
class TSlowCallsModel;

// The slowest calls of a trace: its calls longest first, and their
// durations summed by method, each table sortable by any column and
// filtered by type. Enter or a double-click goes to the call in the main
// window's tree. A top-level window of its own over the log it was opened
// on; the main window closes it before that log goes.
class TFormSlowCalls : public QWidget
{
    Q_OBJECT

public:
    TFormSlowCalls(const TEventLog& log, const TCallClock& clock, QWidget* parent = nullptr);

    // Asked to show an event (its index in the log) in the main window.
    std::function<void(qsizetype)> OnGoToEvent;

    QTabWidget* pcViews = nullptr;
    QComboBox* cbType = nullptr;
    QTableView* CallsGrid = nullptr;
    QTableView* MethodsGrid = nullptr;

private:
    QTableView* MakeGrid(TSlowCallsModel* model);
    void cbTypeChange();
    void GridKeyDown(QWidget* target, QKeyEvent* event);
    void GoTo(QTableView* grid, int row);
    void CopySelection(QTableView* grid) const;

    const TEventLog& FLog;
    TSlowCallsModel* FCalls = nullptr;
    TSlowCallsModel* FMethods = nullptr;
};
