// SPDX-License-Identifier: GPL-3.0-or-later

#include "filter/filterform.h"
#include "main/logtreemodel.h"
#include "main/logtreeview.h"
#include "main/mainform.h"
#include "tracetext.h"
#include "waitload.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

// A chain of events each one level deeper than the one before, then a
// top-level event, opened by expand all or by F4 on the first row. A stack
// overflow would end the process, so each case runs in a child process
// (this program again, with an argument) and the test reads its end.

namespace {

constexpr int ChainLevels = 100000;

// The child's checks, each printed when it fails; returns the exit code.
int RunChain(const QString& how)
{
    QTemporaryDir dir;
    QList<int> levels;
    for (int l = 1; l <= ChainLevels; ++l)
        levels << l;
    levels << 1;
    const QString path = WriteTraceFile(dir, EventsAtLevels(levels));

    TMainForm form;
    TFilterForm filter(&form);
    form.SetFilterForm(&filter);
    form.OnShowMessage = [](const QString& m) { std::printf("message: %s\n", qPrintable(m)); };
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 2;
    form.LoadLogFile(path);
    if (!WaitLoaded(form)) return 3;
    TLogTreeView* tree = form.Tree();
    TLogTreeModel* m = form.TreeModel();
    tree->setFocus();
    tree->setCurrentIndex(m->index(0, 0));
    if (how == "expand")
        form.tbExpandClick();
    else
        QTest::keyClick(tree, Qt::Key_F4);
    QApplication::processEvents();

    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::printf("FAIL: %s\n", what);
            ++failures;
        }
    };
    // Opened down to the limit, and not one level further.
    QModelIndex i = m->index(0, 0);
    int open = 0;
    while (tree->isExpanded(i)) {
        ++open;
        i = m->index(0, 0, i);
    }
    check(open == TLogTreeView::MaxOpenDepth, "opened to the limit");
    check(m->hasChildren(i) && tree->Depth(i) == TLogTreeView::MaxOpenDepth, "closed at the limit");
    check(form.StatusText().contains(QString::number(TLogTreeView::MaxOpenDepth)),
          "status says so");
    check(m->rowCount() == 2, "the top-level event after the chain");

    // Opening the row at the limit by hand closes it again.
    QSignalSpy told(tree, &TLogTreeView::TooDeepToOpen);
    tree->expand(i);
    QApplication::processEvents();
    check(!tree->isExpanded(i), "a row at the limit stays closed");
    check(told.size() == 1, "and it is told");

    // The deepest open rows paint, and the window still answers.
    tree->scrollTo(i);
    tree->setCurrentIndex(i);
    tree->viewport()->grab();
    form.tbCollapseClick();
    check(!tree->isExpanded(m->index(0, 0)), "collapse all");
    check(m->PickAt(tree->currentIndex()) == 0, "the focus goes up to the top-level row");
    tree->viewport()->grab();
    // A search lands on the deepest row that can be shown; one past the
    // limit says so and leaves the focus there; back up over the chain.
    const auto find = [&](int event, bool forward) {
        form.FindEvent(QStringLiteral("select %1").arg(event), forward);
        return WaitSearched(form);
    };
    if (!find(TLogTreeView::MaxOpenDepth, true)) return 4;
    check(m->PickAt(tree->currentIndex()) == quint32(TLogTreeView::MaxOpenDepth),
          "search lands at the limit");
    check(tree->ShownPosition(tree->currentIndex()) >= 0, "and its row is shown");
    if (!find(ChainLevels - 1, true)) return 4;
    check(m->PickAt(tree->currentIndex()) == quint32(TLogTreeView::MaxOpenDepth),
          "a hit past the limit leaves the focus");
    check(form.StatusText().contains(QStringLiteral("глубже")), "and says why");
    if (!find(0, false)) return 4;
    check(m->PickAt(tree->currentIndex()) == 0, "and back up");
    check(!form.StatusText().contains(QStringLiteral("глубже")), "the note goes with the next hit");
    tree->viewport()->grab();
    std::printf("opened %d levels\n", open);
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

} // namespace

class TDeepNestingTest : public QObject
{
    Q_OBJECT

private slots:
    void chain_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("expand all") << "expand";
        QTest::newRow("F4 on the first row") << "f4";
    }

    void chain()
    {
        QFETCH(QString, how);
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--chain", how});
        QVERIFY(child.waitForStarted());
        QVERIFY2(child.waitForFinished(300000), "the child did not end in 5 minutes");
        const QByteArray out = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, ("crashed:\n" + out).constData());
        QVERIFY2(child.exitCode() == 0, out.constData());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--chain") == 0)
        return RunChain(QString::fromLatin1(argv[2]));
    TDeepNestingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "deepnesting_test.moc"
