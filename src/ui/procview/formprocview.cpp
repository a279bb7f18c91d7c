// SPDX-License-Identifier: GPL-3.0-or-later

#include "formprocview.h"
#include "formlook.h"

#include "editorsetup.h"
#include "latinkey.h"
#include "synedit.h"
#include "synsqlhl.h"
#include "windowkeys.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QVBoxLayout>

TFormProcView::TFormProcView() : QWidget(nullptr, Qt::Window)
{
    setObjectName("FormProcView");
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing the main window still ends the program; a viewer left open
    // goes with it.
    setAttribute(Qt::WA_QuitOnClose, false);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QObject::deleteLater);
    ApplyFormLook(*this);
    resize(1127, 803);

    SynMemo = new TSynEdit(this);
    SynMemo->setObjectName("SynMemo");
    FSynSQLHL = new TSynSQLHL(12, this);
    SetupProcEditor(*SynMemo, *FSynSQLHL);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint); // the user sizes the window freely
    layout->addWidget(SynMemo);
    // The one control takes the keys from the start, not only once the
    // window has been activated; its keys come first, before the editor
    // handles them.
    SynMemo->setFocus();
    new TWindowKeys(*this, [this](QWidget* target, QKeyEvent* key) {
        if (target == SynMemo) SynMemoKeyDown(key);
    });
}

void TFormProcView::SetSource(const QString& text)
{
    QString lines = NormalizeLineBreaks(text);
    if (lines.startsWith(QStringLiteral("\r\n"))) lines.remove(0, 2); // once only
    // The editor would show a break at the very end as one more, empty line;
    // the source's lines end there.
    if (lines.endsWith(QStringLiteral("\r\n"))) lines.chop(2);
    SynMemo->SetLinesText(lines);
}

void TFormProcView::SynMemoKeyDown(const QKeyEvent* event)
{
    switch (LatinKey(*event)) {
    case Qt::Key_F:
        if (Exactly(*event, Qt::ControlModifier)) {
            AskFindStr();
            FindNext();
        }
        break;
    case Qt::Key_F3:
        if (FFindStr.isEmpty()) AskFindStr();
        FindNext();
        break;
    case Qt::Key_Escape:
        close();
        break;
    default:
        break;
    }
}

void TFormProcView::AskFindStr()
{
    QInputDialog box(this);
    box.setWindowTitle(QStringLiteral("Строка для поиска"));
    box.setLabelText(QStringLiteral("Строка"));
    box.setTextValue(FFindStr);
    if (box.exec() == QDialog::Accepted) FFindStr = box.textValue();
}

void TFormProcView::FindNext()
{
    if (FFindStr.isEmpty()) return;
    // Plain text, any case, from the caret on, no wrapping; a miss leaves
    // the selection as it was.
    SynMemo->findFirst(FFindStr, false, false, false, false);
}
