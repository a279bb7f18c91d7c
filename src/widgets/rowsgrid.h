// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "latinkey.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <functional>

// A read-only list of whole rows that sorts by its captions: the slowest
// calls and the hits of find all. Its copy key copies whole rows (the
// view's own copies the current cell alone), by the physical key on any
// layout; Enter does what the owner says, when it says anything.
class TRowsGrid : public QTableView
{
public:
    explicit TRowsGrid(QWidget* parent = nullptr) : QTableView(parent)
    {
        UseLatinEditKeys(*this);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setWordWrap(false);
        verticalHeader()->hide();
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
        horizontalHeader()->setStretchLastSection(true);
        horizontalHeader()->setSortIndicatorShown(true);
    }

    std::function<void()> OnCopy, OnEnter;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Copy) && OnCopy) {
            OnCopy();
            event->accept();
            return;
        }
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && event->modifiers() == Qt::NoModifier && OnEnter) {
            OnEnter();
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }
};
