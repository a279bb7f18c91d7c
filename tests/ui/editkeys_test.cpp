// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/mainform.h"
#include "mainwindowfixture.h"
#include "procview/formprocview.h"
#include "queryexec/queryform.h"
#include "synedit.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <functional>
#include <memory>

// The editors' standard keys act by the physical key under a layout without
// Latin letters: a press with the Russian layout's letter and the key's
// keycode does what the Latin press does, in every editor of the program.
namespace {

// One editor of a window, reached the way its kind allows.
struct TEditor
{
    QWidget* Keys = nullptr; // where the window delivers its key presses
    std::function<QString()> Text;
    std::function<QString()> Selected;
    std::function<void()> SelectAll;
    std::function<void()> Undo;
    std::function<void(const QString&)> Type;
};

// The pane and the one-line editors answer the same calls.
template <typename TEdit> TEditor Of(TEdit* e)
{
    return {e,
            [e] { return e->text(); },
            [e] { return e->selectedText(); },
            [e] { e->selectAll(); },
            [e] { e->undo(); },
            [e](const QString& s) { QTest::keyClicks(e, s); }};
}

TEditor Of(QPlainTextEdit* e)
{
    return {e,
            [e] { return e->toPlainText(); },
            [e] { return e->textCursor().selectedText(); },
            [e] { e->selectAll(); },
            [e] { e->undo(); },
            [e](const QString& s) { QTest::keyClicks(e, s); }};
}

enum TAction { aSelectAll, aCopy, aCut, aPaste, aUndo, aRedo, aRedoShift };

struct TKey
{
    int Latin;
    int Cyrillic; // the Russian layout's letter on the same key
    quint32 Keycode;
    Qt::KeyboardModifiers Modifiers;
};

TKey KeyOf(TAction action)
{
    switch (action) {
    case aSelectAll:
        return {Qt::Key_A, 0x0424, 38, Qt::ControlModifier};
    case aCopy:
        return {Qt::Key_C, 0x0421, 54, Qt::ControlModifier};
    case aCut:
        return {Qt::Key_X, 0x0427, 53, Qt::ControlModifier};
    case aPaste:
        return {Qt::Key_V, 0x041C, 55, Qt::ControlModifier};
    case aUndo:
        return {Qt::Key_Z, 0x042F, 52, Qt::ControlModifier};
    case aRedo:
        return {Qt::Key_Y, 0x041D, 29, Qt::ControlModifier};
    case aRedoShift:
        break;
    }
    return {Qt::Key_Z, 0x042F, 52, Qt::ControlModifier | Qt::ShiftModifier};
}

// A press as the platform delivers it: shortcut check, press, release. A
// letter key's Windows virtual key is its Latin letter in every layout.
void Press(QWidget* target, int key, const TKey& physical)
{
    const quint32 vk = quint32(physical.Latin);
    const Qt::KeyboardModifiers modifiers = physical.Modifiers;
    // A Latin layout gives the control character, the Russian one its letter.
    const QString text =
        key > 0xFF ? QString(QChar(key).toLower()) : QString(QChar(key - Qt::Key_A + 1));
    for (QEvent::Type type : {QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, modifiers, physical.Keycode, vk, 0, text);
        QApplication::sendEvent(target, &event);
    }
}

// The state a key is judged by.
struct TState
{
    QString Text, Selected, Clipboard;
    bool operator==(const TState&) const = default;
};

} // namespace

class TEditKeysTest : public QObject, protected TMainWindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keys_data();
    void keys();

private:
    // A fresh editor of the kind, in its window, focused, holding "alpha beta".
    TEditor Make(const QString& kind);
    // The state before the key and after it.
    std::pair<TState, TState> Act(const QString& kind, TAction action, bool cyrillic);
    std::unique_ptr<QWidget> FOther;
};

void TEditKeysTest::init()
{
    QVERIFY(OpenMainWindow());
}

void TEditKeysTest::cleanup()
{
    FOther.reset();
    CloseMainWindow();
}

TEditor TEditKeysTest::Make(const QString& kind)
{
    FOther.reset();
    const QString text = QStringLiteral("alpha beta");
    if (kind == "detail pane") {
        TSynEdit* e = FForm->SynEdit;
        e->SetLinesText(text);
        e->setFocus();
        return Of(e);
    }
    if (kind == "search box") {
        FForm->cbFind->setEditText(text);
        FForm->cbFind->setFocus();
        return Of(FForm->cbFind->lineEdit());
    }
    if (kind == "query window") {
        auto* form = new TQueryForm(FForm);
        FOther.reset(form);
        form->mmInfo->setPlainText(text);
        form->mmInfo->show();
        form->show();
        form->mmInfo->setFocus();
        return Of(form->mmInfo);
    }
    auto* view = new TFormProcView;
    FOther.reset(view);
    view->SetSource(text);
    view->show();
    return Of(view->SynMemo);
}

std::pair<TState, TState> TEditKeysTest::Act(const QString& kind, TAction action, bool cyrillic)
{
    const TEditor e = Make(kind);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    // What each key needs to show its effect.
    switch (action) {
    case aCopy:
    case aCut:
        e.SelectAll();
        break;
    case aUndo:
        e.Type(QStringLiteral("zz"));
        break;
    case aRedo:
    case aRedoShift:
        e.Type(QStringLiteral("zz"));
        e.Undo();
        break;
    default:
        break;
    }
    const TKey key = KeyOf(action);
    const TState before{e.Text(), e.Selected(), QApplication::clipboard()->text()};
    Press(e.Keys, cyrillic ? key.Cyrillic : key.Latin, key);
    return {before, {e.Text(), e.Selected(), QApplication::clipboard()->text()}};
}

void TEditKeysTest::keys_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("action");
    const QList<std::pair<TAction, const char*>> all = {
        {aSelectAll, "select all"},
        {aCopy, "copy"},
        {aCut, "cut"},
        {aPaste, "paste"},
        {aUndo, "undo"},
        {aRedo, "redo"},
        {aRedoShift, "redo by Ctrl+Shift+Z"},
    };
    for (const char* kind : {"detail pane", "search box"})
        for (const auto& [action, name] : all)
            QTest::addRow("%s: %s", kind, name) << QString(kind) << int(action);
    // The read-only editors: select and copy.
    for (const char* kind : {"query window", "procedure viewer"})
        for (TAction action : {aSelectAll, aCopy})
            QTest::addRow("%s: %s", kind, action == aSelectAll ? "select all" : "copy")
                << QString(kind) << int(action);
}

void TEditKeysTest::keys()
{
    QFETCH(QString, kind);
    QFETCH(int, action);
    const TAction a = TAction(action);
    const auto [before, latin] = Act(kind, a, false);
    QVERIFY(latin != before); // the Latin key acts: the row tests something
    const auto [beforeToo, cyrillic] = Act(kind, a, true);
    QCOMPARE(beforeToo, before);
    QCOMPARE(cyrillic, latin);
}

QTEST_MAIN(TEditKeysTest)
#include "editkeys_test.moc"
