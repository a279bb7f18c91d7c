// SPDX-License-Identifier: GPL-3.0-or-later

#include "editorsetup.h"

#include "synedit.h"
#include "synsqlhl.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>

namespace {

QColor TextColor()
{
    return QGuiApplication::palette().color(QPalette::Text);
}

// The highlighter's default paper and current paper both take the editor's paper, so styled and
// unstyled text share one background. The text colour is the palette's at the time of the call.
void AttachHighlighter(TSynEdit& editor, TSynSQLHL& highlighter, const QColor& paper)
{
    highlighter.setDefaultPaper(paper);
    highlighter.setPaper(paper);
    editor.setLexer(&highlighter);
    editor.setPaper(paper);
    editor.setColor(TextColor());
}

void SetCaretLine(TSynEdit& editor, const QColor& color)
{
    editor.setCaretLineVisible(true);
    editor.setCaretLineBackgroundColor(color);
    // Scintilla hides the caret line of an unfocused editor unless told not to.
    editor.SendScintilla(QsciScintillaBase::SCI_SETCARETLINEVISIBLEALWAYS, 1);
}

// What both editors share: the editing options and the plain look.
void SetupCommon(TSynEdit& editor)
{
    editor.setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    editor.setUtf8(true);
    // Typed line breaks match the stored ones.
    editor.setEolMode(QsciScintilla::EolWindows);
    editor.setFolding(QsciScintilla::NoFoldStyle);
    editor.setWrapMode(QsciScintilla::WrapNone);
    // Tabs count as 8 columns, but indentation, typed or automatic, is written as spaces.
    editor.setTabWidth(8);
    editor.setIndentationsUseTabs(false);
    editor.setAutoIndent(true);
    // Nearest counterparts of smart tabs and smart tab delete.
    editor.setTabIndents(true);
    editor.setBackspaceUnindents(true);
    // The horizontal scroll bar appears only for lines wider than the window.
    editor.setScrollWidth(1);
    editor.setScrollWidthTracking(true);
    editor.setSelectionBackgroundColor(QGuiApplication::palette().color(QPalette::Highlight));
    editor.setSelectionForegroundColor(QGuiApplication::palette().color(QPalette::HighlightedText));
    editor.setCaretForegroundColor(TextColor());
    editor.setMarginsForegroundColor(TextColor());
}

// Margin 0 is sized for the number of digits in the line count, at least 4, measured as that many
// 9s in the margin font plus 6 pixels. 250 lines gives the width of "9999", and 12345 lines gives
// that of "99999".
void UpdateLineNumberWidth(TSynEdit& editor, const QFont& font)
{
    const int digits = qMax(4, static_cast<int>(QString::number(editor.lines()).size()));
    editor.setMarginWidth(0, QFontMetrics(font).horizontalAdvance(QString(digits, u'9')) + 6);
}

} // namespace

// Here margin 0 is a plain coloured strip 10 pixels wide with no line numbers, and no edge line is
// drawn.
void SetupDetailEditor(TSynEdit& editor, TSynSQLHL& highlighter)
{
    SetupCommon(editor);
    AttachHighlighter(editor, highlighter, QColor(255, 255, 225));
    SetCaretLine(editor, QColor(255, 255, 208));
    editor.setMargins(1);
    editor.setMarginType(0, QsciScintilla::SymbolMarginColor);
    editor.setMarginBackgroundColor(0, QColor(192, 220, 192));
    editor.setMarginWidth(0, 10);
    editor.setEdgeMode(QsciScintilla::EdgeNone);
    editor.setReadOnly(false);
}

void SetupProcEditor(TSynEdit& editor, TSynSQLHL& highlighter)
{
    SetupCommon(editor);
    AttachHighlighter(editor, highlighter, QColor(221, 255, 255));
    SetCaretLine(editor, QColor(128, 255, 255));
    editor.SendScintilla(QsciScintillaBase::SCI_SETFONTQUALITY,
                         QsciScintillaBase::SC_EFF_QUALITY_LCD_OPTIMIZED);
    // The margin font is the highlighter's default style font, so the line numbers are measured
    // and drawn in the same font as the code.
    const QFont font = highlighter.defaultFont(TSynSQLHL::ssDefault);
    editor.setMargins(1);
    editor.setMarginType(0, QsciScintilla::NumberMargin);
    editor.setMarginsFont(font);
    editor.setMarginsBackgroundColor(QColor(166, 202, 240));
    UpdateLineNumberWidth(editor, font);
    // The editor is both sender and context, so the connection ends with the editor and the
    // captured reference is never used after it. The lambda holds its own copy of the font.
    QObject::connect(&editor, &QsciScintilla::linesChanged, &editor,
                     [&editor, font] { UpdateLineNumberWidth(editor, font); });
    editor.setEdgeMode(QsciScintilla::EdgeLine);
    editor.setEdgeColumn(120);
    editor.setEdgeColor(QColor(192, 192, 192));
    editor.setReadOnly(true);
}
