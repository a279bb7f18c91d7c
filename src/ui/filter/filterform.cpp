// SPDX-License-Identifier: GPL-3.0-or-later

#include "filterform.h"
#include "formlook.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// A tool window, and resizable: only the list area grows, the two button strips keeping their
// heights.
TFilterForm::TFilterForm(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName("FilterForm");
    setWindowTitle(QStringLiteral("Отбор событий по типу"));
    setFont(TahomaFont(11)); // 8 points
    resize(349, 386);

    auto* top = new QWidget(this);
    // The buttons are placed at fixed coordinates inside this strip, so its height is fixed to
    // hold them.
    top->setFixedHeight(35);
    btnCheck = new QPushButton(QStringLiteral("Пометить все"), top);
    btnCheck->setToolTip(QStringLiteral("Отметить всё"));
    btnCheck->setGeometry(2, 4, 87, 25);
    btnUbCheck = new QPushButton(QStringLiteral("Очистить все"), top);
    btnUbCheck->setToolTip(QStringLiteral("Снять все отметки"));
    btnUbCheck->setGeometry(90, 4, 87, 25);
    for (QPushButton* b : {btnCheck, btnUbCheck})
        b->setFocusPolicy(Qt::ClickFocus); // the Tab key passes them by

    // Types first: with no thread or session picked the dialog works as a
    // type filter alone.
    Tabs = new QTabWidget(this);
    Tabs->setObjectName("FilterTabs");
    Tabs->setDocumentMode(true);
    EvtTypeList = new QListWidget(Tabs);
    EvtTypeList->setObjectName("EvtTypeList");
    Tabs->addTab(EvtTypeList, QStringLiteral("Типы"));
    // Index 0 is threads and 1 is sessions, the same order as ValueList and the which of SetValues
    // and CheckedKeys.
    const char* names[2] = {"ThreadList", "SessionList"};
    const QString captions[2] = {QStringLiteral("Потоки"), QStringLiteral("Сессии")};
    for (int i = 0; i < 2; ++i) {
        ValueList[i] = new QListWidget(Tabs);
        ValueList[i]->setObjectName(names[i]);
        Tabs->addTab(ValueList[i], captions[i]);
    }
    // The lists use a larger font than the rest of the dialog.
    for (QListWidget* list : {EvtTypeList, ValueList[0], ValueList[1]})
        list->setFont(TahomaFont(13)); // 10 points

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(41);
    btnOK = new QPushButton(QStringLiteral("Применить"), bottom);
    btnOK->setGeometry(67, 8, 75, 25);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), bottom);
    btnCancel->setGeometry(217, 8, 75, 25);
    // Every button is auto-default: Enter presses the button that has the
    // focus, and "Применить" only while no other button has it.
    for (QPushButton* b : {btnCheck, btnUbCheck, btnOK, btnCancel})
        b->setAutoDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    // A stretch of 1 gives the tabs all the height the fixed strips do not take.
    layout->addWidget(Tabs, 1);
    layout->addWidget(bottom);

    connect(btnCheck, &QPushButton::clicked, this, &TFilterForm::btnCheckClick);
    connect(btnUbCheck, &QPushButton::clicked, this, &TFilterForm::btnUbCheckClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject); // Esc too
}

void TFilterForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each opening starts in the list, where Enter applies and Space checks.
    Tabs->currentWidget()->setFocus();
}

void TFilterForm::CheckShown(bool checked)
{
    // The types list goes through CheckAll; any other tab is one of the two value lists, the only
    // other pages added, which the cast below relies on.
    if (Tabs->currentWidget() == EvtTypeList) {
        CheckAll(checked);
        return;
    }
    auto* list = static_cast<QListWidget*>(Tabs->currentWidget());
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// which must be 0 or 1, and keys and checked are read at the same index as texts, so each must be
// at least as long.
void TFilterForm::SetValues(int which, const QStringList& texts, const QList<QByteArray>& keys,
                            const QList<bool>& checked)
{
    QListWidget* list = ValueList[which];
    // Clearing deletes the old items, so pointers to them do not outlive this call.
    list->clear();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto* item = new QListWidgetItem(texts[i], list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // The key is kept with the item so that CheckedKeys can return it without going back to
        // the caller's lists.
        item->setData(Qt::UserRole, keys[i]);
        item->setCheckState(checked[i] ? Qt::Checked : Qt::Unchecked);
    }
}

// all must point somewhere, since it is always written. On an empty list nothing is checked, yet
// all is set to true, because 0 equals 0.
QList<QByteArray> TFilterForm::CheckedKeys(int which, bool* all) const
{
    const QListWidget* list = ValueList[which];
    QList<QByteArray> out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->data(Qt::UserRole).toByteArray();
    *all = out.size() == list->count();
    return out;
}

void TFilterForm::CheckAll(bool checked)
{
    for (int i = 0; i < EvtTypeList->count(); ++i)
        EvtTypeList->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TFilterForm::SetTypes(const QStringList& types)
{
    // The items are created unchecked; CheckAll then checks every one, so a new type list starts
    // with no type filtered out.
    EvtTypeList->clear();
    for (const QString& t : types) {
        auto* item = new QListWidgetItem(t, EvtTypeList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    }
    CheckAll(true);
}

// Types are returned by their text, in list order, so the caller matches them by spelling.
QStringList TFilterForm::CheckedTypes() const
{
    QStringList out;
    for (int i = 0; i < EvtTypeList->count(); ++i)
        if (EvtTypeList->item(i)->checkState() == Qt::Checked) out << EvtTypeList->item(i)->text();
    return out;
}
