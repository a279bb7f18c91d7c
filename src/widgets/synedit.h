// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringView>
#include <Qsci/qsciscintilla.h>
#include <memory>
#include <vector>

// Number of lines the editor makes of a text, breaks by LineBreakLength; an
// empty text has no lines, and a final break adds an empty last line.
int ArgLineCount(QStringView text);

// The text with each line break (LineBreakLength) written as CR LF, which
// is what Scintilla, knowing no U+2028, needs to show the same lines.
QString NormalizeLineBreaks(QStringView text);
// The same, sharing the text's data when each of its breaks is CR LF already.
QString NormalizedLines(const QString& text);

// A text that the editor reads a piece at a time: its lines (without their
// breaks, which are CR LF) and any piece of one. A text of megabytes need not
// be held or decoded whole to be shown.
class TLineSource
{
public:
    virtual ~TLineSource() = default;
    virtual qsizetype LineCount() const = 0;
    // UTF-16 units of a line.
    virtual qsizetype LineLength(qsizetype line) const = 0;
    // Units [from, from + length) of a line (within it).
    virtual QString Piece(qsizetype line, qsizetype from, qsizetype length) const = 0;
    // Lines [first, first + count) joined by CR LF.
    virtual QString Lines(qsizetype first, qsizetype count) const;
    QString Whole() const { return Lines(0, LineCount()); }
};

// The text editor of the detail pane and the procedure viewer: a Scintilla
// editor with what the windows expect of theirs — a separator line under the
// argument lines, the enhanced End key, a scroll hint, and a text setter that
// starts afresh.
class TSynEdit : public QsciScintilla
{
    Q_OBJECT

public:
    explicit TSynEdit(QWidget* parent = nullptr);

    // Draws an olive line at window y = (count - 1) * line height - 1, from
    // the gutter's edge to the right edge, whatever the scroll position; 0
    // draws none.
    void SetSeparatorLines(int count);
    int SeparatorLines() const { return FSeparatorLines; }

    // Replaces the whole text (line breaks as NormalizeLineBreaks), empties
    // the undo history and shows the text from its first line and column.
    // A line longer than KShownLineChars is shown cut: a piece of it with a
    // marker for what is left out on either side, which a double click on
    // the marker pages through. The whole text is kept: copying and
    // FindText see it, and SelectedFullText gives it. While lines are cut the
    // editor is read-only, so that the pieces shown stay the text's own.
    void SetLinesText(const QString& text);
    // The same for a text read in pieces: a cut line's piece is read when
    // it is shown, copying and FindText read what they need.
    void SetLines(std::shared_ptr<const TLineSource> lines);

    // Characters of a line shown at once.
    static constexpr qsizetype KShownLineChars = 8192;
    // Whether some line of the text is shown cut.
    bool HasCutLines() const { return !FCuts.empty(); }
    // The selected text, with the parts of cut lines that the selection
    // spans over their markers, whole.
    QString SelectedFullText() const;
    // Selects the first occurrence of the text, letter case ignored for all
    // letters, searching line by line from the first, and scrolls it into
    // view (to the middle of the editor when it was out of view); a cut line
    // is shown around it. False, and nothing changes, when there is none.
    bool FindText(const QString& text);
    // Selects units [from, from + length) of a line of the whole text.
    void SelectFull(int line, qsizetype from, qsizetype length);

    int LineHeight() const;
    int GutterWidth() const;

    void copy() override;
    // Empties the text, cut lines and all.
    void clear() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // A line shown cut, and which piece of it is shown.
    struct TCut
    {
        int Line;
        qsizetype Length;
        qsizetype PieceStart; // in the line
        qsizetype PieceLength;
        qsizetype HeadLength; // of the marker before the piece, in the line shown
    };
    TCut* CutAt(int line);
    const TCut* CutAt(int line) const;
    void ShowPiece(TCut& cut, qsizetype pieceStart, QString* appendTo = nullptr);
    void MarkCut(const TCut& cut);
    // Line and unit in the whole text of a position of the editor (line and
    // character).
    std::pair<int, qsizetype> FullPlace(int line, int index) const;
    void ShowCut(std::shared_ptr<const TLineSource> lines);
    void ForgetCuts();
    // Empties the undo history and shows the text from its start.
    void StartAfresh();
    bool FindShown(const QString& text);
    void SelectShown(int line, int from, int to);

    void MoveToEnhancedEnd(bool extend);
    void ShowScrollHint(int value);

    int FSeparatorLines = 0;
    // While lines are cut: the whole text, the cut lines in line order, and
    // whether the editor was read-only before.
    std::shared_ptr<const TLineSource> FFull;
    std::vector<TCut> FCuts;
    bool FOwnReadOnly = false;
};
