// SPDX-License-Identifier: GPL-3.0-or-later

#include "findallpanel.h"

#include "findallmodel.h"
#include "latinkey.h"
#include "rowsgrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The line's cell with the hit on a yellow ground.
class THitDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // Only the line column is drawn here; the others keep the standard look.
        if (index.column() != TFindAllModel::fcLine) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        // The background and selection are drawn with the text removed, and the text is then drawn
        // in three pieces: before the hit, the hit, and after it.
        const QString text = o.text;
        o.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &o, painter);
        const QPoint span = index.data(TFindAllModel::HitRole).toPoint();
        // The text is laid 3 pixels in from each side of the cell.
        const QRect r = o.rect.adjusted(3, 0, -3, 0);
        const QFontMetrics fm(o.font);
        const QString before = text.left(span.x());
        const QString hit = text.mid(span.x(), span.y());
        // The hit starts after the width of the text before it. Example: a before-text 40 pixels
        // wide in a cell starting at 100 puts the hit at 143.
        const int x0 = r.left() + fm.horizontalAdvance(before);
        const int w = fm.horizontalAdvance(hit);
        painter->save();
        // The clip stops a long line from drawing over the next cell.
        painter->setClipRect(r);
        // The yellow ground leaves 1 pixel clear above and below, so rows stay apart.
        painter->fillRect(QRect(x0, r.top() + 1, w, r.height() - 2), QColor(255, 230, 0));
        const bool selected = o.state & QStyle::State_Selected;
        painter->setPen(o.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, before);
        // The hit is black whether or not the row is selected, so it stays readable on yellow.
        painter->setPen(Qt::black);
        painter->drawText(QRect(x0, r.top(), w + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          hit);
        painter->setPen(o.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // The rest starts where the hit ends and runs to the right edge.
        painter->drawText(QRect(x0 + w, r.top(), r.right() - x0 - w, r.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, text.mid(span.x() + span.y()));
        painter->restore();
    }
};

} // namespace

TFindAllPanel::TFindAllPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName("FindAllPanel");
    FTitle = new QLabel(this);
    FTitle->setObjectName("lbFindAllTitle");
    cbOnlyHits = new QCheckBox(QStringLiteral("Только совпадения"), this);
    cbOnlyHits->setObjectName("cbOnlyHits");
    // Click focus only, so Tab passes from the title row straight to the grid.
    cbOnlyHits->setFocusPolicy(Qt::ClickFocus);
    btnClose = new QToolButton(this);
    btnClose->setObjectName("btnFindAllClose");
    btnClose->setText(QStringLiteral("✕"));
    btnClose->setToolTip(QStringLiteral("Закрыть (Esc)"));
    btnClose->setAutoRaise(true);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(4, 2, 2, 2);
    top->addWidget(FTitle, 1);
    top->addWidget(cbOnlyHits);
    top->addWidget(btnClose);

    FModel = new TFindAllModel(this);
    auto* grid = new TRowsGrid(this);
    LogFindAll = grid;
    LogFindAll->setObjectName("LogFindAll");
    // The grid's copy and Enter hooks call this panel's own methods.
    grid->OnCopy = [this] { CopySelection(); };
    grid->OnEnter = [this] { GoToCurrent(); };
    grid->setModel(FModel);
    grid->setItemDelegate(new THitDelegate(grid));
    // With no sort column set, enabling sorting sorts by column -1, which the model ignores, so
    // hits stay in log order until a header is clicked.
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid->setSortingEnabled(true);
    const int widths[] = {70, 140, 60, 150, 180};
    // Only the first five columns get a width; the line column keeps the default.
    for (int c = 0; c < 5; ++c)
        grid->setColumnWidth(c, widths[c]);
    connect(grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click with no event behind it, or with no OnGoToEvent handler set, does
        // nothing.
        if (OnGoToEvent && FModel->EventAt(index.row()) >= 0)
            OnGoToEvent(FModel->EventAt(index.row()));
    });
    connect(cbOnlyHits, &QCheckBox::toggled, this, [this](bool on) {
        if (OnOnlyHits) OnOnlyHits(on);
    });
    connect(btnClose, &QToolButton::clicked, this, [this] {
        if (OnClose) OnClose();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(LogFindAll, 1);
}

void TFindAllPanel::SetTitle(const QString& text)
{
    FTitle->setText(text);
}

QString TFindAllPanel::Title() const
{
    return FTitle->text();
}

bool TFindAllPanel::HasFocusInside() const
{
    const QWidget* f = QApplication::focusWidget();
    // True when the focused widget is the panel itself or lies inside it.
    return f && (f == this || isAncestorOf(f));
}

QString TFindAllPanel::SelectedText() const
{
    QList<int> rows;
    // Only fully selected rows count. They are sorted so the copied text follows the grid's order,
    // not the order of selecting.
    for (const QModelIndex& index : LogFindAll->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return FModel->RowsText(rows);
}

void TFindAllPanel::CopySelection() const
{
    const QString text = SelectedText();
    // With nothing selected the clipboard keeps what it held.
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void TFindAllPanel::GoToCurrent()
{
    // With no current row the index is invalid, its row -1, and EventAt gives -1, so nothing
    // happens.
    const qsizetype event = FModel->EventAt(LogFindAll->currentIndex().row());
    if (event >= 0 && OnGoToEvent) OnGoToEvent(event);
}
