#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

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

    QListWidget* EvtTypeList = nullptr;
    QPushButton* btnCheck = nullptr;
    QPushButton* btnUbCheck = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    void btnCheckClick() { CheckAll(true); }
    void btnUbCheckClick() { CheckAll(false); }

protected:
    void showEvent(QShowEvent* event) override;
};
