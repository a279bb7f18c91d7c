#include "filterform.h"
#include "formlook.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFilterForm::TFilterForm(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName("FilterForm");
    setWindowTitle(QStringLiteral("Отбор событий по типу"));
    setFont(TahomaFont(11)); // 8 points
    resize(349, 386);

    auto* top = new QWidget(this);
    top->setFixedHeight(35);
    btnCheck = new QPushButton(QStringLiteral("Пометить все"), top);
    btnCheck->setToolTip(QStringLiteral("Отметить всё"));
    btnCheck->setGeometry(2, 4, 87, 25);
    btnUbCheck = new QPushButton(QStringLiteral("Очистить все"), top);
    btnUbCheck->setToolTip(QStringLiteral("Снять все отметки"));
    btnUbCheck->setGeometry(90, 4, 87, 25);
    for (QPushButton* b : {btnCheck, btnUbCheck})
        b->setFocusPolicy(Qt::ClickFocus); // the Tab key passes them by

    EvtTypeList = new QListWidget(this);
    EvtTypeList->setObjectName("EvtTypeList");
    EvtTypeList->setFont(TahomaFont(13)); // 10 points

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
    layout->addWidget(EvtTypeList, 1);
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
    EvtTypeList->setFocus();
}

void TFilterForm::CheckAll(bool checked)
{
    for (int i = 0; i < EvtTypeList->count(); ++i)
        EvtTypeList->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TFilterForm::SetTypes(const QStringList& types)
{
    EvtTypeList->clear();
    for (const QString& t : types) {
        auto* item = new QListWidgetItem(t, EvtTypeList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    }
    CheckAll(true);
}

QStringList TFilterForm::CheckedTypes() const
{
    QStringList out;
    for (int i = 0; i < EvtTypeList->count(); ++i)
        if (EvtTypeList->item(i)->checkState() == Qt::Checked) out << EvtTypeList->item(i)->text();
    return out;
}
