#include "loggingcategories.h"

#include <QStringList>

Q_LOGGING_CATEGORY(lcCore, "vexaro.core")
Q_LOGGING_CATEGORY(lcMdns, "vexaro.mdns")
Q_LOGGING_CATEGORY(lcDevices, "vexaro.devices")
Q_LOGGING_CATEGORY(lcDownload, "vexaro.download")
// Messages of the given level "and more severe" are on: above critical there
// is only fatal, which the program never writes, so nothing is on.
Q_LOGGING_CATEGORY(lcMdnsVerbose, "vexaro.mdns.verbose", QtFatalMsg)
Q_LOGGING_CATEGORY(lcDevicesVerbose, "vexaro.devices.verbose", QtFatalMsg)

void setVerboseLogging(const QLoggingCategory &verboseCategory, bool on)
{
    // The categories themselves hold the state: the rule text is made anew
    // from them each time, since the rules set here replace each other.
    QStringList rules;
    for (const QLoggingCategory *category : {&lcMdnsVerbose(), &lcDevicesVerbose()}) {
        const bool enabled = category == &verboseCategory ? on : category->isDebugEnabled();
        if (enabled)
            rules << QLatin1String(category->categoryName()) + QLatin1String("=true");
    }
    QLoggingCategory::setFilterRules(rules.join(QLatin1Char('\n')));
}
