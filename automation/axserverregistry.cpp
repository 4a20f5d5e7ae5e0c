/*
 * A process-wide map, guarded by a mutex, from normalized server names to factories; create looks
 * a name up and runs the matching factory.
 */
#include "axserverregistry.h"

#include "axdispatch.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {
struct Registry
{
    QMutex mutex;
    QHash<QString, AxServerRegistry::Factory> factories;
};

Registry& registry()
{
    // This function-local static is built on first use, which C++ makes thread-safe.
    static Registry r;
    return r;
}

QString key(const QString& name)
{
    // " Excel.Application " and "excel.application" share one key, and registering under a key
    // that exists replaces its factory.
    return name.trimmed().toLower();
}
} // namespace

void AxServerRegistry::registerServer(const QString& name, Factory factory)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.factories.insert(key(name), std::move(factory));
}

void AxServerRegistry::unregisterServer(const QString& name)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.factories.remove(key(name));
}

std::shared_ptr<AxDispatch> AxServerRegistry::create(const QString& name)
{
    Factory factory;
    {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        factory = r.factories.value(key(name));
    }
    // The factory runs unlocked: a server may start other servers.
    return factory ? factory() : nullptr;
}
