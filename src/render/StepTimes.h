#pragma once

#include "worker/WorkerPrograms.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <ctime>
#include <iostream>

// With BRIEFING_RENDER_TIMES set, a render prints to stderr how long its steps took
// (wall/CPU milliseconds, the engine's threads included) and how long the worker had
// been idle before it, to find where a book's time goes.
class StepTimes {
public:
    StepTimes()
        : m_on(qEnvironmentVariableIsSet(WorkerPrograms::timesVariable))
    {
        if (m_on && idle().isValid())
            m_line = " idle " + QByteArray::number(double(idle().nsecsElapsed()) / 1e6, 'f', 1);
        m_step.start();
        m_cpu = cpuNow();
    }
    ~StepTimes()
    {
        if (m_on)
            std::cerr << "render:" << m_line.constData() << std::endl;
        idle().start();
    }
    void mark(const char* step)
    {
        const qint64 cpu = cpuNow();
        if (m_on)
            m_line += QByteArray(" ") + step + ' ' +
                      QByteArray::number(double(m_step.nsecsElapsed()) / 1e6, 'f', 1) + '/' +
                      QByteArray::number(double(cpu - m_cpu) / 1e6, 'f', 1);
        m_step.restart();
        m_cpu = cpu;
    }

private:
    static QElapsedTimer& idle()
    {
        static QElapsedTimer sinceLast;
        return sinceLast;
    }
    static qint64 cpuNow()
    {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    bool m_on;
    QElapsedTimer m_step;
    qint64 m_cpu = 0;
    QByteArray m_line;
};
