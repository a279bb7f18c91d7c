// SPDX-License-Identifier: GPL-3.0-or-later

#include "timelinestrip.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace {

const QColor EventColour(96, 128, 176);
const QColor WarningColour(208, 48, 40);
const QColor MarkColour(255, 140, 0);

// Reads the stamp as UTC, as TBar's From and To are, and keeps the milliseconds.
QString Stamp(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
        .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz"));
}

} // namespace

TTimelineStrip::TTimelineStrip(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(24);
    setFixedHeight(44);
    setMouseTracking(true);
    // paintEvent fills the whole rectangle with the base colour before anything else, so Qt need
    // not erase the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TTimelineStrip::SetSource(TSource source)
{
    FSource = std::move(source);
    Refresh();
}

void TTimelineStrip::SetMark(std::optional<qint64> time)
{
    if (time == FMark) return;
    FMark = time;
    update();
}

void TTimelineStrip::Refresh()
{
    // Asks for one bar per pixel of width; no source or a zero width leaves no bars, and only the
    // background is drawn.
    FBars = FSource && width() > 0 ? FSource(width()) : std::vector<TBar>();
    update();
}

int TTimelineStrip::BarAt(int x) const
{
    if (FBars.empty() || x < 0 || x >= width()) return -1;
    // Scales x by bars per pixel in 64 bits, and min keeps rounding off the end. Example: at 400
    // px wide with 200 bars, x = 399 gives 399 * 200 / 400 = 199.
    return std::min(int(FBars.size()) - 1, int(qint64(x) * qint64(FBars.size()) / width()));
}

QString TTimelineStrip::BarText(int bar) const
{
    if (bar < 0 || bar >= int(FBars.size())) return {};
    const TBar& b = FBars[size_t(bar)];
    // To is exclusive, so the text shows To - 1, the slice's last millisecond.
    return QStringLiteral("%1 – %2\nСобытий: %3\nПредупреждений и ошибок: %4")
        .arg(Stamp(b.From), Stamp(b.To - 1))
        .arg(b.Events)
        .arg(b.Warnings);
}

void TTimelineStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    if (FBars.empty()) return;
    quint32 most = 1;
    for (const TBar& b : FBars)
        most = std::max(most, b.Events);
    const int h = height() - 2;
    const qreal w = qreal(width()) / qreal(FBars.size());
    for (size_t k = 0; k < FBars.size(); ++k) {
        const TBar& b = FBars[k];
        if (!b.Events) continue;
        // At least a pixel for a slice that holds anything.
        const int all = std::max(1, int(qint64(b.Events) * h / most));
        // Warnings scale like events and sit over the bottom of the same bar. With h = 42 and most
        // = 100, 50 events give 21 px, and 1 warning gives 0, which is raised to 1.
        const int warn = b.Warnings ? std::max(1, int(qint64(b.Warnings) * h / most)) : 0;
        const QRectF bar(qreal(k) * w, height() - all, std::max<qreal>(w, 1), all);
        p.fillRect(bar, EventColour);
        if (warn) p.fillRect(QRectF(bar.left(), height() - warn, bar.width(), warn), WarningColour);
    }
    if (FMark && *FMark >= FBars.front().From && *FMark < FBars.back().To) {
        const qreal span = qreal(FBars.back().To - FBars.front().From);
        // Maps time linearly over the whole span: with a span of 1000 ms, a mark 250 ms after the
        // first From and a width of 400, the line goes at x = 100.
        const qreal x = qreal(*FMark - FBars.front().From) / span * width();
        p.setPen(QPen(MarkColour, 2));
        p.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
    p.setPen(palette().mid().color());
    p.drawLine(0, 0, width(), 0);
}

void TTimelineStrip::resizeEvent(QResizeEvent*)
{
    Refresh();
}

void TTimelineStrip::Click(int x)
{
    const int k = BarAt(x);
    // Dragging within one bar emits once; only a move onto another bar emits again.
    if (k < 0 || k == FLastClicked) return;
    FLastClicked = k;
    emit BarClicked(k, int(FBars.size()));
}

void TTimelineStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // The reset lets a new press on the bar last clicked emit again.
    FLastClicked = -1;
    Click(event->position().toPoint().x());
}

void TTimelineStrip::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking delivers moves without a button too, so only a left-button drag counts.
    if (event->buttons() & Qt::LeftButton) Click(event->position().toPoint().x());
}

bool TTimelineStrip::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = BarText(BarAt(help->pos().x()));
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        // The tooltip event is handled here whatever the text, so QWidget's own tooltip handling
        // does not run.
        return true;
    }
    return QWidget::event(event);
}
