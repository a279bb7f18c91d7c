// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>

// The search panel at the right end of the toolbar: a vertical gradient from
// white to the button face, with raised bevel lines at its left and right
// sides only. Never narrower than 363 pixels; 38 high.
class TCyPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int KMinWidth = 363;
    static constexpr int KHeight = 38;

    explicit TCyPanel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
