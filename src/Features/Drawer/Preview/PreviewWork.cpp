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

bool PreviewWork::abandon()
{
    pool().clear();
    return pool().activeThreadCount() > 0;
}
