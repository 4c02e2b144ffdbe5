#include "qmdns.h"

namespace {
bool g_verbose = false;
}

qMDNS::qMDNS() = default;
qMDNS::~qMDNS() = default;

qMDNS *qMDNS::getInstance()
{
    static qMDNS *instance = new qMDNS;
    return instance;
}

void qMDNS::setVerbose(bool verbose)
{
    g_verbose = verbose;
}

bool qMDNS::isVerbose()
{
    return g_verbose;
}

QString qMDNS::hostName() const
{
    return m_hostName;
}

void qMDNS::setTTL(uint newTtl)
{
    ttl = newTtl;
}

void qMDNS::lookup(const QString &name)
{
    lookupHost = name;
    serviceType.clear();
}

void qMDNS::lookupService(const QString &type)
{
    serviceType = type;
    lookupHost.clear();
}

void qMDNS::setHostName(const QString &name)
{
    m_hostName = name;
}
