#pragma once

#include <QLoggingCategory>

// The program's log categories, one per area. Every line keeps its level and
// text; the message handler writes the category nowhere, so the lines look as
// they always did.
//
// A line that only the verbose switch writes goes to its area's ".verbose"
// category, whose every level is off until setVerboseLogging() turns it on.
// Logging rules reach them like any other category, for example
//   QT_LOGGING_RULES="vexaro.devices.verbose=true"      the device manager's
//                                                       verbose lines, no switch
//   QT_LOGGING_RULES="vexaro.*.debug=false"             no debug line at all
// and a rule from the environment outranks the switch.
Q_DECLARE_LOGGING_CATEGORY(lcCore) // "vexaro.core": start-up
Q_DECLARE_LOGGING_CATEGORY(lcMdns) // "vexaro.mdns": the multicast DNS engine
Q_DECLARE_LOGGING_CATEGORY(lcMdnsVerbose) // "vexaro.mdns.verbose"
Q_DECLARE_LOGGING_CATEGORY(lcDevices) // "vexaro.devices": the device manager
Q_DECLARE_LOGGING_CATEGORY(lcDevicesVerbose) // "vexaro.devices.verbose"
Q_DECLARE_LOGGING_CATEGORY(lcDownload) // "vexaro.download": the image downloader

// Turns every level of a ".verbose" category on or off, and leaves the other
// verbose category as it is. It goes through the logging rules, so that the
// state holds when the rules are read again; rules set earlier through
// QLoggingCategory::setFilterRules() are replaced (the program sets none).
void setVerboseLogging(const QLoggingCategory &verboseCategory, bool on);
