#pragma once

#include <QByteArray>
#include <QtGlobal>

// The suite runs the stress tests at sizes that take seconds; with
// MERVAK_STRESS_FULL=1 in the environment they run at their full sizes.
inline bool stressFull()
{
    return qgetenv("MERVAK_STRESS_FULL") == "1";
}

inline int stressSize(int suite, int full)
{
    return stressFull() ? full : suite;
}
