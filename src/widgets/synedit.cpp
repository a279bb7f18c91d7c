// SPDX-License-Identifier: GPL-3.0-or-later

#include "synedit.h"

#include "latinkey.h"
#include "linebreak.h"
#include "windowkeys.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <Qsci/qscicommandset.h>
#include <algorithm>

namespace {

const QColor KSeparatorColor(128, 128, 0);
// The indicator that shades the markers of cut lines.
constexpr int KMarkerIndicator = 8;

QString HeadMarker(qsizetype left)
{
    return QStringLiteral("[… ещё %1 симв. — двойной щелчок: назад] ").arg(left);
}

QString TailMarker(qsizetype left)
{
    return QStringLiteral(" [… ещё %1 симв. — двойной щелчок: дальше]").arg(left);
}

// UTF-16 units of the first count characters (code points) of the text.
qsizetype UnitsOf(QStringView text, qsizetype count)
{
    qsizetype at = 0;
    for (qsizetype k = 0; k < count && at < text.size(); ++k)
        at += text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()
                  ? 2
                  : 1;
    return at;
}

// Characters (code points) in the first units UTF-16 units of the text.
int CharsOf(QStringView text, qsizetype units)
{
    return int(QStringView(text).left(units).toUcs4().size());
}

// Whether some line of a text with CR LF breaks is longer than the limit.
bool HasLongLine(const QString& text, qsizetype limit)
{
    if (text.size() <= limit) return false;
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = text.indexOf(u'\n', start);
        const qsizetype end = lf < 0 ? text.size() : lf - 1;
        if (end - start > limit) return true;
        if (lf < 0) return false;
        start = lf + 1;
    }
}

// Length of the line break that starts at i, 0 when none does.
qsizetype BreakLength(QStringView text, qsizetype i)
{
    return LineBreakLength(
        [text](qsizetype k) { return k < text.size() ? text[k].unicode() : char16_t(0); }, i);
}

// A text whose breaks are CR LF, as lines.
class TStringLines final : public TLineSource
{
public:
    explicit TStringLines(QString text) : FText(std::move(text))
    {
        for (qsizetype start = 0;;) {
            FStarts.push_back(start);
            const qsizetype lf = FText.indexOf(u'\n', start);
            if (lf < 0) break;
            start = lf + 1;
        }
        if (FText.isEmpty()) FStarts.clear();
    }
    qsizetype LineCount() const override { return qsizetype(FStarts.size()); }
    qsizetype LineLength(qsizetype line) const override
    {
        const size_t l = size_t(line);
        return (l + 1 < FStarts.size() ? FStarts[l + 1] - 2 : FText.size()) - FStarts[l];
    }
    QString Piece(qsizetype line, qsizetype from, qsizetype length) const override
    {
        from = qBound<qsizetype>(0, from, LineLength(line));
        length = qBound<qsizetype>(0, length, LineLength(line) - from);
        return FText.mid(FStarts[size_t(line)] + from, length);
    }
    QString Lines(qsizetype first, qsizetype count) const override
    {
        if (count <= 0) return {};
        const size_t last = size_t(first + count - 1);
        const qsizetype start = FStarts[size_t(first)];
        return FText.mid(start, FStarts[last] + LineLength(qsizetype(last)) - start);
    }

private:
    QString FText;
    std::vector<qsizetype> FStarts;
};

} // namespace

QString TLineSource::Lines(qsizetype first, qsizetype count) const
{
    QString out;
    for (qsizetype line = first; line < first + count; ++line) {
        if (line > first) out.append(u"\r\n");
        out.append(Piece(line, 0, LineLength(line)));
    }
    return out;
}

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

QString NormalizedLines(const QString& text)
{
    // Scans that Qt vectorises, where NormalizeLineBreaks goes unit by unit.
    if (text.contains(QChar(0x2028))) return NormalizeLineBreaks(text);
    // Every LF follows a CR and every CR comes before an LF.
    const QChar* data = text.constData();
    for (qsizetype lf = text.indexOf(u'\n'); lf >= 0; lf = text.indexOf(u'\n', lf + 1))
        if (lf == 0 || data[lf - 1] != u'\r') return NormalizeLineBreaks(text);
    for (qsizetype cr = text.indexOf(u'\r'); cr >= 0; cr = text.indexOf(u'\r', cr + 1))
        if (cr + 1 == text.size() || data[cr + 1] != u'\n') return NormalizeLineBreaks(text);
    return text;
}

TSynEdit::TSynEdit(QWidget* parent) : QsciScintilla(parent)
{
    connect(verticalScrollBar(), &QScrollBar::sliderMoved, this, &TSynEdit::ShowScrollHint);
    // Redo also on Ctrl+Shift+Z, as the platform's other editors have it.
    if (QsciCommand* redo = standardCommands()->find(QsciCommand::Redo))
        redo->setAlternateKey(int(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    UseLatinEditKeys(*this);
}

void TSynEdit::SetSeparatorLines(int count)
{
    if (count == FSeparatorLines) return;
    FSeparatorLines = count;
    viewport()->update();
}

void TSynEdit::SetLinesText(const QString& text)
{
    QString lines = NormalizedLines(text);
    if (HasLongLine(lines, KShownLineChars)) {
        ShowCut(std::make_shared<TStringLines>(std::move(lines)));
        return;
    }
    ForgetCuts();
    setText(lines);
    StartAfresh();
}

void TSynEdit::SetLines(std::shared_ptr<const TLineSource> lines)
{
    for (qsizetype line = 0; line < lines->LineCount(); ++line) {
        if (lines->LineLength(line) > KShownLineChars) {
            ShowCut(std::move(lines));
            return;
        }
    }
    // Its breaks are CR LF and no line is long: shown as it is.
    ForgetCuts();
    setText(lines->Whole());
    StartAfresh();
}

void TSynEdit::ForgetCuts()
{
    // Let the horizontal scroll bar follow the new text, not the widest line
    // ever shown.
    SendScintilla(SCI_SETSCROLLWIDTH, 1);
    if (!FCuts.empty()) setReadOnly(FOwnReadOnly);
    FCuts.clear();
    FFull.reset();
}

void TSynEdit::StartAfresh()
{
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_GOTOPOS, 0);
    SendScintilla(SCI_SETFIRSTVISIBLELINE, 0);
    SendScintilla(SCI_SETXOFFSET, 0);
}

// Scintilla lays a line out whole, which takes seconds for a line of
// megabytes: long lines are shown a piece at a time, and only the pieces
// shown are read.
void TSynEdit::ShowCut(std::shared_ptr<const TLineSource> lines)
{
    ForgetCuts();
    FFull = std::move(lines);
    QString shown;
    const qsizetype count = FFull->LineCount();
    for (qsizetype line = 0; line < count;) {
        const qsizetype length = FFull->LineLength(line);
        if (length > KShownLineChars) {
            FCuts.push_back(TCut{int(line), length, 0, 0, 0});
            ShowPiece(FCuts.back(), 0, &shown);
            ++line;
        } else {
            // The short lines up to the next long one, read at once.
            qsizetype end = line + 1;
            while (end < count && FFull->LineLength(end) <= KShownLineChars)
                ++end;
            shown.append(FFull->Lines(line, end - line));
            line = end;
        }
        if (line < count) shown.append(u"\r\n");
    }
    FOwnReadOnly = isReadOnly();
    setText(shown);
    setReadOnly(true);
    for (const TCut& cut : FCuts)
        MarkCut(cut);
    StartAfresh();
}

TSynEdit::TCut* TSynEdit::CutAt(int line)
{
    const auto it = std::lower_bound(FCuts.begin(), FCuts.end(), line,
                                     [](const TCut& c, int l) { return c.Line < l; });
    return it != FCuts.end() && it->Line == line ? &*it : nullptr;
}

const TSynEdit::TCut* TSynEdit::CutAt(int line) const
{
    return const_cast<TSynEdit*>(this)->CutAt(line);
}

// Chooses the piece of a cut line that starts near pieceStart and makes the
// line's text; with no text to append to, puts it into the editor in place
// of the line shown.
void TSynEdit::ShowPiece(TCut& cut, qsizetype pieceStart, QString* appendTo)
{
    const auto lowSurrogateAt = [&](qsizetype at) {
        const QString unit = FFull->Piece(cut.Line, at, 1);
        return !unit.isEmpty() && unit[0].isLowSurrogate();
    };
    // A piece never splits a surrogate pair: it gives up the start's half
    // and keeps the end's whole.
    qsizetype from = std::clamp<qsizetype>(pieceStart, 0, cut.Length - KShownLineChars);
    qsizetype to = from + KShownLineChars;
    if (from > 0 && lowSurrogateAt(from)) ++from;
    if (to < cut.Length && lowSurrogateAt(to)) ++to;
    cut.PieceStart = from;
    cut.PieceLength = to - from;
    const QString head = from > 0 ? HeadMarker(from) : QString();
    const QString tail = to < cut.Length ? TailMarker(cut.Length - to) : QString();
    cut.HeadLength = head.size();
    QString text = head;
    text.append(FFull->Piece(cut.Line, from, to - from)).append(tail);
    if (appendTo) {
        appendTo->append(text);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    const long begin = SendScintilla(SCI_POSITIONFROMLINE, cut.Line);
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, cut.Line);
    setReadOnly(false);
    SendScintilla(SCI_SETTARGETSTART, begin);
    SendScintilla(SCI_SETTARGETEND, end);
    SendScintilla(SCI_REPLACETARGET, (unsigned long)(bytes.size()), bytes.constData());
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    setReadOnly(true);
    MarkCut(cut);
}

// Shades the markers of a cut line, so that they stand apart from the text.
void TSynEdit::MarkCut(const TCut& cut)
{
    SendScintilla(SCI_INDICSETSTYLE, KMarkerIndicator, INDIC_STRAIGHTBOX);
    SendScintilla(SCI_INDICSETFORE, KMarkerIndicator, QColor(128, 128, 0));
    SendScintilla(SCI_INDICSETALPHA, KMarkerIndicator, 70);
    SendScintilla(SCI_INDICSETUNDER, KMarkerIndicator, 1);
    SendScintilla(SCI_SETINDICATORCURRENT, KMarkerIndicator);
    const long begin = SendScintilla(SCI_POSITIONFROMLINE, cut.Line);
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, cut.Line);
    SendScintilla(SCI_INDICATORCLEARRANGE, begin, end - begin);
    if (cut.HeadLength > 0)
        SendScintilla(SCI_INDICATORFILLRANGE, begin, HeadMarker(cut.PieceStart).toUtf8().size());
    const qsizetype rest = cut.Length - cut.PieceStart - cut.PieceLength;
    if (rest > 0) {
        const long tail = TailMarker(rest).toUtf8().size();
        SendScintilla(SCI_INDICATORFILLRANGE, end - tail, tail);
    }
}

// A position inside a marker or at its end stands for the far end of the
// part it leaves out, a position at its start for the near end: a selection
// over a marker takes that part whole.
std::pair<int, qsizetype> TSynEdit::FullPlace(int line, int index) const
{
    const qsizetype col = UnitsOf(text(line), index);
    const TCut* cut = CutAt(line);
    if (!cut) return {line, col};
    const qsizetype tail = cut->HeadLength + cut->PieceLength;
    qsizetype at;
    if (col == 0)
        at = 0;
    else if (col <= cut->HeadLength)
        at = cut->PieceStart;
    else if (col <= tail)
        at = cut->PieceStart + col - cut->HeadLength;
    else
        at = cut->Length;
    return {line, at};
}

QString TSynEdit::SelectedFullText() const
{
    if (FCuts.empty()) return selectedText();
    int lineFrom, indexFrom, lineTo, indexTo;
    getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    if (lineFrom < 0) return {};
    const auto [first, from] = FullPlace(lineFrom, indexFrom);
    const auto [last, to] = FullPlace(lineTo, indexTo);
    if (first == last) return FFull->Piece(first, from, to - from);
    qsizetype size = to - from;
    for (int line = first; line < last; ++line)
        size += FFull->LineLength(line) + 2;
    QString out;
    out.reserve(size);
    out.append(FFull->Piece(first, from, FFull->LineLength(first) - from));
    for (int line = first + 1; line < last; ++line)
        out.append(u"\r\n").append(FFull->Piece(line, 0, FFull->LineLength(line)));
    out.append(u"\r\n").append(FFull->Piece(last, 0, to));
    return out;
}

void TSynEdit::copy()
{
    if (FCuts.empty()) {
        QsciScintilla::copy();
        return;
    }
    if (hasSelectedText()) QApplication::clipboard()->setText(SelectedFullText());
}

void TSynEdit::clear()
{
    // The separator belongs to the text it set off.
    FSeparatorLines = 0;
    ForgetCuts();
    QsciScintilla::clear();
}

bool TSynEdit::FindText(const QString& text)
{
    if (text.isEmpty()) return false;
    if (FCuts.empty()) return FindShown(text);
    // A line holds no break: a text with one occurs in none.
    if (text.contains(u'\r') || text.contains(u'\n')) return false;
    // A long line is read a part at a time, the parts overlapping by the
    // text's length less one, so that the first occurrence is found in the
    // first part that holds it whole; short lines a run of them at a time
    // (an occurrence never spans their breaks).
    const qsizetype n = text.size();
    const qsizetype part = qMax<qsizetype>(qsizetype(1) << 20, 4 * n);
    const qsizetype count = FFull->LineCount();
    for (qsizetype line = 0; line < count;) {
        const qsizetype length = FFull->LineLength(line);
        if (length <= KShownLineChars) {
            qsizetype end = line, size = 0;
            while (end < count && size < part && FFull->LineLength(end) <= KShownLineChars)
                size += FFull->LineLength(end++) + 2;
            const QString run = FFull->Lines(line, end - line);
            const qsizetype hit = run.indexOf(text, 0, Qt::CaseInsensitive);
            if (hit >= 0) {
                const QStringView before = QStringView(run).left(hit);
                const qsizetype start = before.lastIndexOf(u'\n') + 1;
                SelectFull(int(line + before.count(u'\n')), hit - start, n);
                return true;
            }
            line = end;
            continue;
        }
        for (qsizetype at = 0; at + n <= length; at += part - (n - 1)) {
            const qsizetype hit =
                FFull->Piece(line, at, part).indexOf(text, 0, Qt::CaseInsensitive);
            if (hit >= 0) {
                SelectFull(int(line), at + hit, n);
                return true;
            }
            if (at + part >= length) break;
        }
        ++line;
    }
    return false;
}

void TSynEdit::SelectFull(int line, qsizetype from, qsizetype length)
{
    if (line < 0 || line >= lines()) return;
    qsizetype col = from;
    if (TCut* cut = CutAt(line)) {
        if (col < cut->PieceStart || col + length > cut->PieceStart + cut->PieceLength)
            ShowPiece(*cut, col - (KShownLineChars - length) / 2);
        col = cut->HeadLength + col - cut->PieceStart;
    }
    const QString shown = text(line);
    SelectShown(line, CharsOf(shown, col), CharsOf(shown, col + length));
}

// Marks the first occurrence in the text shown. A line holds no break, so
// with a text that holds none the first occurrence in the whole text is the
// first in the first line that has one.
bool TSynEdit::FindShown(const QString& text)
{
    if (text.contains(u'\r') || text.contains(u'\n')) return false;
    const QString all = this->text();
    const qsizetype at = all.indexOf(text, 0, Qt::CaseInsensitive);
    if (at < 0) return false;
    const int line = int(QStringView(all).left(at).count(u'\n'));
    const qsizetype start = all.lastIndexOf(u'\n', at) + 1;
    const QStringView lineText = QStringView(all).mid(start, at + text.size() - start);
    SelectShown(line, CharsOf(lineText, at - start), CharsOf(lineText, lineText.size()));
    return true;
}

// Selects characters [from, to) of a line, the caret at the end, and puts
// the line in the middle of the editor when it was out of view.
void TSynEdit::SelectShown(int line, int from, int to)
{
    setSelection(line, from, line, to);
    const int first = firstVisibleLine();
    const int visible = int(SendScintilla(SCI_LINESONSCREEN));
    if (line < first || line >= first + visible) setFirstVisibleLine(qMax(0, line - visible / 2));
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
    // Scintilla's own copy knows only the pieces shown.
    if (!FCuts.empty() && event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    const bool shift = Exactly(*event, Qt::ShiftModifier);
    if (event->key() == Qt::Key_End && (shift || Exactly(*event, Qt::NoModifier))) {
        MoveToEnhancedEnd(shift);
        event->accept();
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

// A double click on a marker shows the next piece of the line that way.
void TSynEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!FCuts.empty()) {
        const QPoint p = event->position().toPoint();
        const long pos = SendScintilla(SCI_POSITIONFROMPOINTCLOSE, p.x(), p.y());
        int line = -1, index = 0;
        if (pos >= 0) lineIndexFromPosition(int(pos), &line, &index);
        if (TCut* cut = line >= 0 ? CutAt(line) : nullptr) {
            const qsizetype col = UnitsOf(text(line), index);
            const bool head = col < cut->HeadLength;
            const bool tail = col > cut->HeadLength + cut->PieceLength &&
                              cut->PieceStart + cut->PieceLength < cut->Length;
            if (head || tail) {
                ShowPiece(*cut, head ? cut->PieceStart - KShownLineChars
                                     : cut->PieceStart + cut->PieceLength);
                const int at = CharsOf(text(line), cut->HeadLength);
                setCursorPosition(line, at);
                event->accept();
                return;
            }
        }
    }
    QsciScintilla::mouseDoubleClickEvent(event);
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
