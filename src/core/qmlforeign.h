#pragma once

// What the QML tools (qmllint, the QML compiler) know of the C++ types that
// QmlSetup::registerTypes() registers at run time: without a description in
// the module's type information they see DeviceDiscovery's roles, the
// singletons and the downloader as unknown names. Compiled into the QML
// module, so that its type registrar writes them into the module's
// .qmltypes. Each entry mirrors one run-time registration, under the same
// name, as creatable and as a singleton where that one is; a type added there
// belongs here too.
//
// The registration function the registrar also generates from these is
// referred to by nothing, so it is not linked into the program or its tests:
// start-up's registration, in its order, stays the only one at run time.

#include "clickgate.h"
#include "devices/devicediscovery.h"
#include "devices/imageselection.h"
#include "devices/vexarodevice.h"
#include "download/imagedownloader.h"
#include "download/localpaths.h"
#include "keygate.h"
#include "thememanager.h"
#include "timing.h"
#include "usersettings.h"

#include <QtQml/qqml.h>

struct ForeignDeviceDiscovery
{
    Q_GADGET
    QML_FOREIGN(DeviceDiscovery)
    QML_NAMED_ELEMENT(DeviceDiscovery)
};

struct ForeignVexaroDevice
{
    Q_GADGET
    QML_FOREIGN(VexaroDevice)
    QML_NAMED_ELEMENT(VexaroDevice)
};

struct ForeignThemeManager
{
    Q_GADGET
    QML_FOREIGN(ThemeManager)
    QML_NAMED_ELEMENT(ThemeManager)
};

struct ForeignImageDownloader
{
    Q_GADGET
    QML_FOREIGN(ImageDownloader)
    QML_NAMED_ELEMENT(ImageDownloader)
};

struct ForeignImageList
{
    Q_GADGET
    QML_FOREIGN(ImageList)
    QML_ANONYMOUS
};

struct ForeignImageSelection
{
    Q_GADGET
    QML_FOREIGN(ImageSelection)
    QML_NAMED_ELEMENT(ImageSelection)
};

struct ForeignKeyGate
{
    Q_GADGET
    QML_FOREIGN(KeyGate)
    QML_NAMED_ELEMENT(KeyGate)
};

struct ForeignClickGate
{
    Q_GADGET
    QML_FOREIGN(ClickGate)
    QML_NAMED_ELEMENT(ClickGate)
};

// What a layer tells the gate (ClickGate.shown, ClickGate.area).
struct ForeignClickGateLayer
{
    Q_GADGET
    QML_FOREIGN(ClickGateLayer)
    QML_ANONYMOUS
};

struct ForeignLocalPaths
{
    Q_GADGET
    QML_FOREIGN(LocalPaths)
    QML_NAMED_ELEMENT(LocalPaths)
    QML_SINGLETON
};

struct ForeignUserSettings
{
    Q_GADGET
    QML_FOREIGN(UserSettings)
    QML_NAMED_ELEMENT(UserSettings)
    QML_SINGLETON
};

struct ForeignTiming
{
    Q_GADGET
    QML_FOREIGN(QmlTiming)
    QML_NAMED_ELEMENT(Timing)
    QML_SINGLETON
};
