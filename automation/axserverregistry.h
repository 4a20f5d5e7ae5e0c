#pragma once

#include <QString>

#include <functional>
#include <memory>

class AxDispatch;

// Maps automation server names ("Excel.Application") to the factories that start them. The
// registry knows no server of its own: whoever provides one registers it (the application its
// spreadsheet server, tests a recording server). Names are matched without regard to case.
class AxServerRegistry
{
public:
    using Factory = std::function<std::shared_ptr<AxDispatch>()>;

    static void registerServer(const QString& name, Factory factory);
    static void unregisterServer(const QString& name);
    // The application object of a newly started server, or null when none is registered under
    // that name or it did not start.
    static std::shared_ptr<AxDispatch> create(const QString& name);
};
