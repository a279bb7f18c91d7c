#pragma once

#include <QString>
#include <QStringView>
#include <Qsci/qsciscintilla.h>

// Number of lines the editor makes of a text: CR LF, a lone CR, a lone LF and
// U+2028 each end a line (U+2028 directly followed by CR, LF or CR LF ends
// one); an empty text has no lines, and a final break adds an empty last line.
int ArgLineCount(QStringView text);

// The text with each line break of ArgLineCount's rule written as CR LF, which
// is what Scintilla, knowing no U+2028, needs to show the same lines.
QString NormalizeLineBreaks(QStringView text);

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
    void SetLinesText(QStringView text);

    int LineHeight() const;
    int GutterWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void MoveToEnhancedEnd(bool extend);
    void ShowScrollHint(int value);

    int FSeparatorLines = 0;
};
