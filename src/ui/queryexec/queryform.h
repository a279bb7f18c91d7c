// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>

class QKeyEvent;
class QPlainTextEdit;
class TResultGrid;
class TDbConnection;
class TResultTableModel;
class TRowIndicatorModel;

// The query window: one run of the SQL selected in the detail pane, showing
// the first result set in a read-only grid or the error in a memo. Each run
// gets a window of its own, which frees itself when closed.
class TQueryForm : public QWidget
{
    Q_OBJECT

public:
    // Owned by the main window: kept in front of it, no task-bar entry.
    explicit TQueryForm(QWidget* owner);

    // What mmInfo says under the rows kept when the user stops a fetch.
    static const QString StoppedText;

    // Runs the text as one batch and shows its first result set as its rows
    // arrive, or the error's message in mmInfo (also when the user cancels
    // it before rows arrive).
    void Open(TDbConnection& db, const QString& sql);

    TResultTableModel* Query = nullptr;       // the rows of the result set
    TRowIndicatorModel* DataSource = nullptr; // links Query to the grid
    TResultGrid* DBGrid = nullptr;
    QPlainTextEdit* mmInfo = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateGrid();
    void CreateInfo();
    void FormKeyDown(const QKeyEvent* event);
    void FormClose();

    bool FRunning = false;
};
