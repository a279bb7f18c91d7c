#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>

// Work that runs long on the user-interface thread and can be stopped.
// Once it has run past a delay it shows its progress, and from then on the
// window is repainted now and then while key presses, clicks, timers and
// file notices are held off (input dropped, timers and notices coming again
// afterwards), so that nothing else runs meanwhile and the focus stays where
// it was; Esc stops the work.
class TLongWork : public QObject
{
public:
    // show is given the progress text ("Поиск: 40 % (Esc — прервать)"), what
    // names the work. The clock is read once in callsPerLook calls of Going:
    // fewer for work that calls it seldom.
    TLongWork(QString what, std::function<void(const QString&)> show, int delayMs = 500,
              unsigned callsPerLook = 64);
    ~TLongWork() override;

    // Called often by the work with the share done, 0 to 1; false once the
    // user has pressed Esc.
    bool Going(double done);
    bool Stopped() const { return FStopped; }
    // Whether the progress has been shown.
    bool Shown() const { return FShown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Look(double done);

    QString FWhat;
    std::function<void(const QString&)> FShow;
    QElapsedTimer FClock;
    qint64 FNextLook;
    unsigned FCalls = 0;
    unsigned FCallsPerLook;
    bool FStopped = false;
    bool FShown = false;
    int FLastPercent = -1;
};
