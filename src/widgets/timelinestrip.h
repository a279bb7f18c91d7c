// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

// A strip that draws how many events fall in each slice of a span of time,
// warnings and errors in a colour of their own, with a mark at one time. It
// asks its source for as many slices as it is pixels wide, so that a redraw
// costs nothing per event. A click or a drag tells which slice is under the
// mouse; hovering tells the slice's time and counts.
class TTimelineStrip : public QWidget
{
    Q_OBJECT

public:
    struct TBar
    {
        qint64 From = 0; // ms since 1970 (the trace's stamps read as UTC)
        qint64 To = 0;   // exclusive
        quint32 Events = 0;
        quint32 Warnings = 0;
    };
    // The span cut into n bars of equal width.
    using TSource = std::function<std::vector<TBar>(int n)>;

    explicit TTimelineStrip(QWidget* parent = nullptr);

    void SetSource(TSource source);
    // The time to mark (the focused event's), or none.
    void SetMark(std::optional<qint64> time);
    // The bars as last drawn.
    const std::vector<TBar>& Bars() const { return FBars; }
    // The bar under x, or -1.
    int BarAt(int x) const;
    // The hover text of a bar.
    QString BarText(int bar) const;

signals:
    // A click or drag on bar k of n.
    void BarClicked(int k, int n);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Refresh();
    void Click(int x);

    TSource FSource;
    std::vector<TBar> FBars;
    std::optional<qint64> FMark;
    int FLastClicked = -1;
};
