// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>

class QKeyEvent;
class TSynEdit;
class TSynSQLHL;

// The procedure source viewer: a stored procedure's text as the server gave
// it, highlighted, read-only and searchable. A top-level window of its own
// (own task-bar entry, not kept in front of the main window) that frees
// itself when closed; any number can be open.
class TFormProcView : public QWidget
{
    Q_OBJECT

public:
    TFormProcView();

    // Shows the text, its first line dropped when it is empty.
    void SetSource(const QString& text);

    TSynEdit* SynMemo = nullptr;

private:
    void SynMemoKeyDown(const QKeyEvent* event);
    void AskFindStr();
    void FindNext();

    TSynSQLHL* FSynSQLHL = nullptr;
    QString FFindStr;
};
