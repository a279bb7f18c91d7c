// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointer>
#include <QWidget>
#include <exception>
#include <memory>

class QKeyEvent;
class QPlainTextEdit;
class TResultGrid;
class TDbConnection;
class TDbWait;
class TResultTableModel;
class TRowIndicatorModel;
class TResultSet;

// The query window: one run of the SQL selected in the detail pane, showing
// the first result set in a read-only grid or the error in a memo. Each run
// gets a window of its own, which frees itself when closed.
class TQueryForm : public QWidget
{
    Q_OBJECT

public:
    // Owned by the main window: kept in front of it, no task-bar entry.
    explicit TQueryForm(QWidget* owner);
    ~TQueryForm() override;

    // What mmInfo says under the rows kept when the user stops a fetch.
    static const QString StoppedText;

    // Starts the text as one batch and returns; shows its first result set
    // as its rows arrive, or the error's message in mmInfo (also when the
    // user cancels it before rows arrive). Finished follows.
    void Open(TDbConnection& db, const QString& sql);
    // Whether the window waits for its statement.
    bool IsRunning() const { return FRunning; }

    TResultTableModel* Query = nullptr;       // the rows of the result set
    TRowIndicatorModel* DataSource = nullptr; // links Query to the grid
    TResultGrid* DBGrid = nullptr;
    QPlainTextEdit* mmInfo = nullptr;

signals:
    // The statement has ended, whatever its outcome.
    void Finished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateGrid();
    void CreateInfo();
    void FormKeyDown(const QKeyEvent* event);
    void FormClose();
    void ShowRows(TResultSet&& rows);
    void ShowEnd(bool complete, std::exception_ptr error);

    bool FRunning = false;
    QPointer<TDbConnection> FDb;
    std::unique_ptr<TDbWait> FWait;
    bool FFirstRows = true;
};
