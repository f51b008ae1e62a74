// FirstPaint: how a start-up benchmark's child reports that its window is on the screen.
//
// Watches one widget; at its first paint while `ready()` holds, it prints one line to the standard
// output, "PAINTED <monotonic clock in ns> <peak resident set in kB>", taken once the paint is done,
// and ends the event loop. The clock is CLOCK_MONOTONIC, which the parent reads too.
#pragma once

#include "PeakMemory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <functional>

class FirstPaint final : public QObject {
public:
    FirstPaint(QWidget *watched, std::function<bool()> ready) : m_ready(std::move(ready))
    {
        watched->installEventFilter(this);
    }

    static long long monotonicNs()
    {
        timespec now = {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done && m_ready()) {
            m_done = true;
            // Queued, so that it runs after the paint and the flush to the window.
            QTimer::singleShot(0, [] {
                std::printf("PAINTED %lld %ld\n", monotonicNs(), peakResidentKb());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(object, event);
    }

private:
    std::function<bool()> m_ready;
    bool m_done = false;
};
