#include "Features/Drawer/Preview/PreviewWork.h"

#include "Utils/IdleThreads.h"

namespace {

// Previews come while the drawer is open; a closed drawer needs none of the threads.
QThreadPool* newPool(const QString& name)
{
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(2);
    pool->setExpiryTimeout(int(IdleThreads::expiry.count()));
    pool->setObjectName(name);
    return pool;
}

} // namespace

QThreadPool& PreviewWork::pool()
{
    static QThreadPool* instance = newPool(QStringLiteral("PreviewWork"));
    return *instance;
}

QThreadPool& PreviewWork::conversionPool()
{
    static QThreadPool* instance = newPool(QStringLiteral("PreviewConversions"));
    return *instance;
}

bool PreviewWork::abandon()
{
    pool().clear();
    conversionPool().clear();
    return pool().activeThreadCount() > 0 || conversionPool().activeThreadCount() > 0;
}
