#include "synedit.h"

#include "windowkeys.h"

#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

namespace {

const QColor KSeparatorColor(128, 128, 0);

// Length of the line break that starts at i, 0 when none does.
qsizetype BreakLength(QStringView text, qsizetype i)
{
    const auto at = [&](qsizetype k) { return k < text.size() ? text[k].unicode() : 0; };
    switch (at(i)) {
    case u'\r':
        return at(i + 1) == u'\n' ? 2 : 1;
    case u'\n':
        return 1;
    case 0x2028:
        if (at(i + 1) == u'\r') return at(i + 2) == u'\n' ? 3 : 2;
        return at(i + 1) == u'\n' ? 2 : 1;
    default:
        return 0;
    }
}

} // namespace

int ArgLineCount(QStringView text)
{
    if (text.isEmpty()) return 0;
    int lines = 1;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = BreakLength(text, i);
        if (len > 0) ++lines;
        i += len > 0 ? len : 1;
    }
    return lines;
}

QString NormalizeLineBreaks(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 32);
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = BreakLength(text, i);
        if (len == 0) {
            ++i;
            continue;
        }
        out.append(text.mid(start, i - start)).append(u"\r\n");
        i += len;
        start = i;
    }
    out.append(text.mid(start));
    return out;
}

TSynEdit::TSynEdit(QWidget* parent) : QsciScintilla(parent)
{
    connect(verticalScrollBar(), &QScrollBar::sliderMoved, this, &TSynEdit::ShowScrollHint);
}

void TSynEdit::SetSeparatorLines(int count)
{
    if (count == FSeparatorLines) return;
    FSeparatorLines = count;
    viewport()->update();
}

void TSynEdit::SetLinesText(QStringView text)
{
    // Let the horizontal scroll bar follow the new text, not the widest line
    // ever shown.
    SendScintilla(SCI_SETSCROLLWIDTH, 1);
    setText(NormalizeLineBreaks(text));
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_GOTOPOS, 0);
    SendScintilla(SCI_SETFIRSTVISIBLELINE, 0);
    SendScintilla(SCI_SETXOFFSET, 0);
}

int TSynEdit::LineHeight() const
{
    return static_cast<int>(SendScintilla(SCI_TEXTHEIGHT, 0));
}

int TSynEdit::GutterWidth() const
{
    const long margins = SendScintilla(SCI_GETMARGINS);
    long width = 0;
    for (long m = 0; m < margins; ++m)
        width += SendScintilla(SCI_GETMARGINWIDTHN, m);
    return static_cast<int>(width);
}

void TSynEdit::paintEvent(QPaintEvent* event)
{
    QsciScintilla::paintEvent(event);
    if (FSeparatorLines == 0) return;
    const int y = (FSeparatorLines - 1) * LineHeight() - 1;
    const int x = GutterWidth();
    QPainter painter(viewport());
    painter.fillRect(QRect(x, y, viewport()->width() - x, 1), KSeparatorColor);
}

void TSynEdit::keyPressEvent(QKeyEvent* event)
{
    const bool shift = Exactly(*event, Qt::ShiftModifier);
    if (event->key() == Qt::Key_End && (shift || Exactly(*event, Qt::NoModifier))) {
        MoveToEnhancedEnd(shift);
        event->accept();
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

// End goes first to the end of the line's text, before its trailing blanks,
// and from there to the very end of the line.
void TSynEdit::MoveToEnhancedEnd(bool extend)
{
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const long line = SendScintilla(SCI_LINEFROMPOSITION, caret);
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, line);
    const long lineEnd = SendScintilla(SCI_GETLINEENDPOSITION, line);
    long textEnd = lineEnd;
    while (textEnd > lineStart) {
        const long ch = SendScintilla(SCI_GETCHARAT, textEnd - 1);
        if (ch != ' ' && ch != '\t') break;
        --textEnd;
    }
    const long target = caret == textEnd ? lineEnd : textEnd;
    if (extend)
        SendScintilla(SCI_SETCURRENTPOS, target);
    else
        SendScintilla(SCI_GOTOPOS, target);
    SendScintilla(SCI_CHOOSECARETX);
    SendScintilla(SCI_SCROLLCARET);
}

void TSynEdit::ShowScrollHint(int value)
{
    QToolTip::showText(QCursor::pos(), QStringLiteral("Top Line: %1").arg(value + 1), this);
}
