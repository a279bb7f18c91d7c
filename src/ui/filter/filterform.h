// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;
class QTabWidget;

// The event-type filter: one check list of the loaded file's types. It lives
// for the whole run, so its check marks are the current filter.
class TFilterForm : public QDialog
{
    Q_OBJECT

public:
    explicit TFilterForm(QWidget* parent = nullptr);

    void CheckAll(bool checked);
    // Replaces the items (already sorted) and checks them all.
    void SetTypes(const QStringList& types);
    QStringList CheckedTypes() const;

    // The threads' or sessions' list (which = 0 or 1): texts, each with its
    // key, checked as given. Its checks are applied by the caller; the
    // dialog keeps no choice of its own for them.
    void SetValues(int which, const QStringList& texts, const QList<QByteArray>& keys,
                   const QList<bool>& checked);
    // The keys checked in that list, and whether every item is.
    QList<QByteArray> CheckedKeys(int which, bool* all) const;

    QTabWidget* Tabs = nullptr;
    QListWidget* EvtTypeList = nullptr;
    QListWidget* ValueList[2] = {nullptr, nullptr}; // threads, sessions
    QPushButton* btnCheck = nullptr;
    QPushButton* btnUbCheck = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // Both act on the list shown.
    void btnCheckClick() { CheckShown(true); }
    void btnUbCheckClick() { CheckShown(false); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CheckShown(bool checked);
};
