#pragma once

#include <QObject>
#include <QString>

// What the pages may read of the per-user settings store (organisation
// "Vexaro", application "Discovery"). A narrow window on purpose: the same
// store holds the remote-support password, which no page has any business
// reading. Every call reads the store anew, so a value changed while the
// program runs is taken at its next use.
class UserSettings : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The address of the direct-Ethernet help video, from the key
    // "directEthernetHelpVideoUrl": only an http or https address with a
    // host, as it would be opened; empty when the key is unset or holds
    // anything else (a file, a script, a bare word), so that a value put in
    // the store can never make the browser open something local.
    Q_INVOKABLE QString directEthernetHelpVideoUrl() const;

    // Publishes the singleton "UserSettings" in the module "VexaroTools" 1.0.
    static void registerQmlType();
};
