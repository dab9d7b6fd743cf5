#include "Features/Drawer/Preview/PreviewWork.h"

QThreadPool& PreviewWork::pool()
{
    static QThreadPool* instance = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setObjectName(QStringLiteral("PreviewWork"));
        return p;
    }();
    return *instance;
}

QThreadPool& PreviewWork::conversionPool()
{
    static QThreadPool* instance = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setObjectName(QStringLiteral("PreviewConversions"));
        return p;
    }();
    return *instance;
}

bool PreviewWork::abandon()
{
    pool().clear();
    conversionPool().clear();
    return pool().activeThreadCount() > 0 || conversionPool().activeThreadCount() > 0;
}
