// BenchEnvironment: runs a benchmark with its data and settings folders in a temporary directory,
// never in the user's home, and with message boxes answered silently.
#pragma once

#include "Messages.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <vector>

class BenchEnvironment final {
public:
    BenchEnvironment()
    {
        qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toUtf8());
        qputenv("XDG_CACHE_HOME", (m_home.path() + "/cache").toUtf8());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Call once the application object exists.
    static void silenceMessages()
    {
        Messages::setPresenter([](const Messages::Box &) { return true; });
    }
    QString path() const { return m_home.path(); }

private:
    QTemporaryDir m_home;
};

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}
