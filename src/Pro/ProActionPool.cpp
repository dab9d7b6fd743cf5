#include "Pro/ProActionPool.h"

#include "Utils/IdleThreads.h"

#include <algorithm>

ProActionPool::ProActionPool(int maxThreadCount)
{
    m_pool.setObjectName(QStringLiteral("Vellisent actions"));
    // Two at least, so one long request never holds up every other action.
    m_pool.setMaxThreadCount(std::max(2, maxThreadCount));
    // Actions come in bursts (a translation, then nothing for an hour).
    m_pool.setExpiryTimeout(int(IdleThreads::expiry.count()));
}

ProActionPool::~ProActionPool()
{
    shutDown();
}

void ProActionPool::shutDown()
{
    m_stopRequested = true;
    m_pool.clear();
    m_pool.waitForDone();
}
