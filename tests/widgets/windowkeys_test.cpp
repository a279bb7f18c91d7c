// SPDX-License-Identifier: GPL-3.0-or-later

#include "windowkeys.h"

#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {

// A window with a panel that holds an edit, and a record of where its keys
// handler was called, modifier keys aside.
struct TKeysWindow
{
    TKeysWindow()
    {
        Window.setObjectName("Window");
        Panel = new QWidget(&Window);
        Panel->setObjectName("Panel");
        Edit = new QLineEdit(Panel);
        Edit->setObjectName("Edit");
        new QVBoxLayout(Panel);
        Panel->layout()->addWidget(Edit);
        new QVBoxLayout(&Window);
        Window.layout()->addWidget(Panel);
        new TWindowKeys(Window, [this](QWidget* target, QKeyEvent* key) {
            const int k = key->key();
            if (k == Qt::Key_Control || k == Qt::Key_Shift || k == Qt::Key_Alt) return;
            Targets << target->objectName();
            if (OnKey) OnKey(*key);
        });
    }
    bool Show()
    {
        Window.show();
        return QTest::qWaitForWindowExposed(&Window);
    }

    QWidget Window;
    QWidget* Panel;
    QLineEdit* Edit;
    QStringList Targets;
    std::function<void(const QKeyEvent&)> OnKey;
};

// Counts the key presses a control receives.
struct TPressCounter : QObject
{
    int Presses = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        Presses += e->type() == QEvent::KeyPress;
        return false;
    }
};

} // namespace

class TWindowKeysTest : public QObject
{
    Q_OBJECT

private slots:
    void exactly_data();
    void exactly();
    void actsOnceWhereTheKeyLands_data();
    void actsOnceWhereTheKeyLands();
    void neverConsumes();
    void controlsAddedLater();
    void focusMovedUpByTheHandler();
    void windowsInsideHaveTheirOwnKeys();
    void commandOpensAWindowAndWaits();
};

void TWindowKeysTest::exactly_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("wanted");
    QTest::addColumn<bool>("exact");
    const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    QTest::newRow("Ctrl is Ctrl") << ctrl << ctrl << true;
    QTest::newRow("Ctrl+Shift is not Ctrl") << (ctrl | shift) << ctrl << false;
    QTest::newRow("Alt+Ctrl is not Ctrl") << (ctrl | alt) << ctrl << false;
    QTest::newRow("none is not Ctrl") << 0 << ctrl << false;
    QTest::newRow("none alone") << 0 << 0 << true;
    QTest::newRow("Shift is not none") << shift << 0 << false;
    QTest::newRow("Meta is not counted") << (ctrl | int(Qt::MetaModifier)) << ctrl << true;
    QTest::newRow("keypad is not counted") << int(Qt::KeypadModifier) << 0 << true;
}

void TWindowKeysTest::exactly()
{
    QFETCH(int, held);
    QFETCH(int, wanted);
    QFETCH(bool, exact);
    const QKeyEvent key(QEvent::KeyPress, Qt::Key_O, Qt::KeyboardModifiers(held));
    QCOMPARE(Exactly(key, Qt::KeyboardModifiers(wanted)), exact);
}

void TWindowKeysTest::actsOnceWhereTheKeyLands_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    // The edit takes letters and ignores F5, which then travels up to the
    // panel and the window: each press is acted on once, at the edit.
    QTest::newRow("taken by the control") << "Edit" << int(Qt::Key_A);
    QTest::newRow("ignored, travels up") << "Edit" << int(Qt::Key_F5);
    QTest::newRow("no focus control: the window") << "" << int(Qt::Key_F5);
}

void TWindowKeysTest::actsOnceWhereTheKeyLands()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    TKeysWindow w;
    QVERIFY(w.Show());
    if (focus.isEmpty()) {
        w.Edit->clearFocus();
        QVERIFY(!w.Window.focusWidget());
    } else {
        w.Edit->setFocus();
    }
    QWidget* target = focus.isEmpty() ? &w.Window : w.Edit;
    QTest::keyClick(target, Qt::Key(key));
    QTest::keyClick(target, Qt::Key(key));
    const QString name = focus.isEmpty() ? QStringLiteral("Window") : focus;
    QCOMPARE(w.Targets, (QStringList{name, name}));
}

void TWindowKeysTest::neverConsumes()
{
    TKeysWindow w;
    TPressCounter panel;
    w.Panel->installEventFilter(&panel);
    QVERIFY(w.Show());
    w.Edit->setFocus();
    QTest::keyClicks(w.Edit, "ab");
    QCOMPARE(w.Edit->text(), QStringLiteral("ab"));
    QTest::keyClick(w.Edit, Qt::Key_F5); // ignored by the edit: the panel gets it too
    QCOMPARE(panel.Presses, 1);
    QCOMPARE(w.Targets.size(), 3);
}

void TWindowKeysTest::controlsAddedLater()
{
    TKeysWindow w;
    QVERIFY(w.Show());
    // Made with its parent; made apart with a child of its own and moved
    // in; and a child of that one made once it is in the window.
    auto* direct = new QLineEdit(w.Panel);
    direct->setObjectName("direct");
    auto* box = new QWidget;
    auto* inner = new QLineEdit(box);
    inner->setObjectName("inner");
    box->setParent(w.Panel);
    auto* later = new QLineEdit(box);
    later->setObjectName("later");
    box->show();
    direct->show();
    later->show();
    for (QLineEdit* edit : {direct, inner, later}) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F5);
    }
    QCOMPARE(w.Targets, (QStringList{"direct", "inner", "later"}));
}

// The press travels on up to a parent that the handler gave the focus; it
// is still one press.
void TWindowKeysTest::focusMovedUpByTheHandler()
{
    TKeysWindow w;
    w.Panel->setFocusPolicy(Qt::StrongFocus);
    w.OnKey = [&w](const QKeyEvent&) { w.Panel->setFocus(); };
    QVERIFY(w.Show());
    w.Edit->setFocus();
    QTest::keyClick(w.Edit, Qt::Key_F5);
    QCOMPARE(w.Targets, QStringList{"Edit"});
    QCOMPARE(w.Window.focusWidget(), w.Panel);
    // The next press lands on the panel and is acted on there.
    QTest::keyClick(w.Panel, Qt::Key_F5);
    QCOMPARE(w.Targets, (QStringList{"Edit", "Panel"}));
}

void TWindowKeysTest::windowsInsideHaveTheirOwnKeys()
{
    TKeysWindow w;
    QVERIFY(w.Show());
    QDialog dialog(&w.Window);
    auto* edit = new QLineEdit(&dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F5);
    QTest::keyClick(&dialog, Qt::Key_F5);
    QVERIFY(w.Targets.isEmpty());
}

// A key's command opens another window with keys of its own and waits in
// an event loop before it returns, as the query window does while its
// statement runs: the command runs once, returns, and each window's keys
// stay its own.
void TWindowKeysTest::commandOpensAWindowAndWaits()
{
    TKeysWindow w;
    std::unique_ptr<TKeysWindow> opened;
    w.OnKey = [&](const QKeyEvent& key) {
        if (key.key() != Qt::Key_E || !Exactly(key, Qt::ControlModifier)) return;
        auto* other = new TKeysWindow;
        opened.reset(other);
        other->Window.setParent(&w.Window, Qt::Window);
        QVERIFY(other->Show());
        QEventLoop wait;
        QTimer::singleShot(50, &wait, &QEventLoop::quit);
        wait.exec();
    };
    QVERIFY(w.Show());
    w.Edit->setFocus();
    QTest::keyClick(w.Edit, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(w.Targets, QStringList{"Edit"});
    QVERIFY(opened);
    QVERIFY(opened->Targets.isEmpty());
    opened->Edit->setFocus();
    QTest::keyClick(opened->Edit, Qt::Key_F5);
    QCOMPARE(opened->Targets, QStringList{"Edit"});
    QCOMPARE(w.Targets, QStringList{"Edit"});
}

QTEST_MAIN(TWindowKeysTest)
#include "windowkeys_test.moc"
