// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class TSynEdit;
class TSynSQLHL;

// The fixed settings of the two SQL editors. The highlighter should be made
// for the editor's font size (10 pt for the pane, 12 pt for the viewer); it
// gets the editor's paper and is attached to it.

// The detail pane SynEdit: editable, 10-pixel money-green gutter.
void SetupDetailEditor(TSynEdit& editor, TSynSQLHL& highlighter);

// The procedure viewer's SynMemo: read-only, sky-blue gutter with line
// numbers, margin line after column 120.
void SetupProcEditor(TSynEdit& editor, TSynSQLHL& highlighter);
