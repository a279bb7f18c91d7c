// SPDX-License-Identifier: GPL-3.0-or-later

#include "editorsetup.h"
#include "synedit.h"
#include "synsqlhl.h"

#include <QRandomGenerator>
#include <QtTest>

// Tests of the editor's line-break helpers, of the separator it paints while scrolling, and of its
// search over lines that are shown cut.
class TSynEditTest : public QObject
{
    Q_OBJECT

private slots:
    void LineCount_data();
    void LineCount();
    void NormalizedLinesMatchesTheRule();
    void SeparatorStaysWhileScrolling();
    void FindTextInLongLines();
};

// Each row gives an input, the count ArgLineCount must report, and the CR LF form that both
// normalizers must return. A trailing break opens one more empty line, so "\r\n" counts 2 lines
// while "" counts 0.
void TSynEditTest::LineCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("normalized");

    QTest::newRow("empty") << "" << 0 << "";
    QTest::newRow("one line") << "exec p" << 1 << "exec p";
    QTest::newRow("break only") << "\r\n" << 2 << "\r\n";
    QTest::newRow("three lines and CR LF") << "a\r\nb\r\nc\r\n" << 4 << "a\r\nb\r\nc\r\n";
    QTest::newRow("lone CR") << "a\rb" << 2 << "a\r\nb";
    QTest::newRow("lone LF") << "a\nb" << 2 << "a\r\nb";
    // LF then CR is not a pair, because only CR LF in that order merges; this gives two breaks and
    // 3 lines.
    QTest::newRow("LF CR is two") << "a\n\rb" << 3 << "a\r\n\r\nb";
    QTest::newRow("U+2028") << QStringLiteral("a\u2028b") << 2 << "a\r\nb";
    // U+2028 takes one CR, LF or CR LF right after it along, so each of these runs is a single
    // break.
    QTest::newRow("U+2028 CR LF is one") << QStringLiteral("a\u2028\r\nb") << 2 << "a\r\nb";
    QTest::newRow("U+2028 CR is one") << QStringLiteral("a\u2028\rb") << 2 << "a\r\nb";
    QTest::newRow("U+2028 LF is one") << QStringLiteral("a\u2028\nb") << 2 << "a\r\nb";
    QTest::newRow("final U+2028") << QStringLiteral("a\u2028") << 2 << "a\r\n";
    // Two U+2028 in a row do not absorb each other: two breaks, so 3 lines.
    QTest::newRow("U+2028 twice") << QStringLiteral("\u2028\u2028") << 3 << "\r\n\r\n";
}

void TSynEditTest::LineCount()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(QString, normalized);
    QCOMPARE(ArgLineCount(text), lines);
    // Both normalizers must give the same string for every row, not just the same count.
    QCOMPARE(NormalizeLineBreaks(text), normalized);
    QCOMPARE(NormalizedLines(text), normalized);
}

// The rule of the breaks written out by hand: each of CR LF, lone CR, lone
// LF, U+2028 (taking a CR, LF or CR LF right after it along) is one CR LF.
static QString SlowNormalize(const QString& text)
{
    QString out;
    int i = 0;
    const int n = int(text.size());
    // Walks the text one unit at a time, writing CR LF for each break and copying every other unit
    // as it is.
    while (i < n) {
        const QChar c = text[i];
        if (c == QChar(0x2028)) {
            ++i;
            if (i < n && text[i] == u'\r') {
                ++i;
                if (i < n && text[i] == u'\n') ++i;
            } else if (i < n && text[i] == u'\n') {
                ++i;
            }
            out += QStringLiteral("\r\n");
        } else if (c == u'\r') {
            ++i;
            // A lone CR and a CR LF pair both become a single CR LF.
            if (i < n && text[i] == u'\n') ++i;
            out += QStringLiteral("\r\n");
        } else if (c == u'\n') {
            ++i;
            out += QStringLiteral("\r\n");
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The quick check of NormalizedLines against the rule, on generated texts;
// a text already in CR LF keeps its data.
void TSynEditTest::NormalizedLinesMatchesTheRule()
{
    // A fixed seed makes the 3000 texts the same on every run, so a failing text can be
    // reproduced.
    QRandomGenerator random(7);
    // One letter plus the three break characters keeps the generated texts dense with combinations
    // of breaks.
    const QChar alphabet[] = {u'a', u'\r', u'\n', QChar(0x2028)};
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // Lengths run from 0 to 11, so the empty text is among the cases.
        const int length = random.bounded(12);
        for (int k = 0; k < length; ++k)
            text += alphabet[random.bounded(4)];
        QCOMPARE(NormalizedLines(text), SlowNormalize(text));
    }
    const QString crlf = QStringLiteral("a\r\nb\r\n");
    // Equal data pointers mean the input's own buffer came back, not a rebuilt string.
    QCOMPARE(NormalizedLines(crlf).constData(), crlf.constData());
}

void TSynEditTest::SeparatorStaysWhileScrolling()
{
    TSynEdit editor;
    TSynSQLHL highlighter(10);
    SetupDetailEditor(editor, highlighter);
    editor.resize(500, 300);
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("select %1").arg(i);
    editor.SetLinesText(lines.join(u"\r\n"));
    editor.SetSeparatorLines(4);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    const QColor olive(128, 128, 0);
    // This is the last pixel row of the third visible line; with a line height of 16 it is y 47.
    const int y = 3 * editor.LineHeight() - 1;
    // The grab covers the whole editor, so viewport coordinates are shifted by the viewport's
    // offset inside it.
    const QPoint origin = editor.viewport()->mapTo(&editor, QPoint(0, 0));
    // The same pixel row is checked with the view at the top and scrolled down 7 lines, so the
    // separator keeps its place in the viewport.
    for (const int firstLine : {0, 7}) {
        editor.setFirstVisibleLine(firstLine);
        const QImage image = editor.grab().toImage();
        // Olive must run from x 10 to the viewport's last column.
        QCOMPARE(image.pixelColor(origin + QPoint(10, y)), olive);
        QCOMPARE(image.pixelColor(origin + QPoint(editor.viewport()->width() - 1, y)), olive);
        // The row just below is not olive, so the separator is one pixel thick.
        QVERIFY(image.pixelColor(origin + QPoint(200, y + 1)) != olive);
        // Column 9 already has another colour, so the olive begins exactly at x 10.
        QCOMPARE(image.pixelColor(origin + QPoint(9, y)), QColor(192, 220, 192));
    }
}

// The search over lines shown cut reads them a part at a time: the first
// occurrence wherever it lies (across the parts' seams too), against a plain
// search of each line.
void TSynEditTest::FindTextInLongLines()
{
    TSynEdit editor;
    QRandomGenerator random(19);
    // This 2.7-million-unit line is what makes the editor cut lines. Its "Ж" at index 4 is the hit
    // the Ж needle must find.
    const QString filler = QStringLiteral("abc Жук, ").repeated(300000); // 2.7 M units
    for (int round = 0; round < 40; ++round) {
        QStringList lines{QStringLiteral("short"), filler};
        for (int i = 0; i < 3000; ++i)
            lines << QStringLiteral("select %1").arg(i);
        lines << filler.left(9000) << QStringLiteral("tail");
        const QString needle =
            random.bounded(2) ? QStringLiteral("NeedleWord") : QStringLiteral("Ж");
        // Near a multiple of a million units, or anywhere.
        const auto place = [&](qsizetype length) {
            // One time in three the needle goes anywhere it fits. Otherwise it goes at 1,048,576
            // or 2,097,152 plus -12 to 11, clamped so it still fits, which on the 9000-unit line
            // pins it to 8990.
            if (random.bounded(3) == 0)
                return qsizetype(random.bounded(int(length - needle.size())));
            const qsizetype seam = qsizetype(random.bounded(1, 3)) << 20;
            return qBound<qsizetype>(0, seam + random.bounded(-12, 12), length - needle.size());
        };
        // "Ж" already occurs in the filler, so only the word needle is planted, zero to two times.
        // With zero plants, FindText must find nothing.
        if (needle != QStringLiteral("Ж")) {
            for (int k = random.bounded(3); k > 0; --k) {
                // Two plants in three go to lines[1] or to the 9000-unit lines[3002]; the rest go
                // to one of the select lines, lines[2] to lines[3001].
                const int line =
                    random.bounded(3) ? random.bounded(2) ? 1 : 3002 : 2 + random.bounded(3000);
                QString spelling = needle;
                if (random.bounded(2)) spelling = spelling.toLower();
                if (lines[line].size() < 100)
                    lines[line] += ' ' + spelling; // a short line
                else
                    lines[line].replace(place(lines[line].size()), needle.size(), spelling);
            }
        }
        editor.SetLinesText(lines.join(QStringLiteral("\r\n")));
        QVERIFY(editor.HasCutLines());
        qsizetype line = 0, at = -1;
        // The expected hit is the first line in order that holds the needle, case ignored, at its
        // first index.
        for (; line < lines.size() && at < 0; ++line)
            at = lines[line].indexOf(needle, 0, Qt::CaseInsensitive);
        QCOMPARE(editor.FindText(needle), at >= 0);
        if (at < 0) continue;
        // The loop steps past the found line before it stops, so the line is one back.
        --line;
        // The selection must give the line's own text at the hit, including a lower-cased
        // spelling.
        QCOMPARE(editor.SelectedFullText(), lines[line].mid(at, needle.size()));
        int fromLine, fromIndex, toLine, toIndex;
        editor.getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
        QCOMPARE(fromLine, int(line));
        // The selection's place in the line, read back through a selection
        // from the line's start.
        editor.setSelection(fromLine, 0, toLine, toIndex);
        QCOMPARE(editor.SelectedFullText(), lines[line].left(at + needle.size()));
    }
    // Emptied (a rebuild of the view does it), nothing of the cut text stays.
    editor.clear();
    // The text, the cut state, the read-only state and the search all go back to those of an empty
    // editor.
    QCOMPARE(editor.text(), QString());
    QVERIFY(!editor.HasCutLines());
    QVERIFY(!editor.isReadOnly());
    QVERIFY(!editor.FindText(QStringLiteral("abc")));
}

QTEST_MAIN(TSynEditTest)
#include "synedit_test.moc"
