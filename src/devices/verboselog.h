#pragma once

#include "devicediscovery.h"

#include <QDebug>

// A debug line of the device manager that only the verbose switch writes:
//     verboseDebug() << "Querying hotspot interface for device:" << ipAddress;
// With the switch off, its values are not even formatted.
#define verboseDebug()                                                                             \
    for (bool verboseOn = DeviceDiscovery::isVerbose(); verboseOn; verboseOn = false)              \
    qDebug()
