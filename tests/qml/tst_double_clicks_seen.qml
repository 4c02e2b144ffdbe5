import QtQuick
import QtTest
import VexaroTools
import "Reach.js" as Reach
import "Settled.js" as Settled

// The double clicks seen acting where the user never aimed, each where it was
// seen, with the second click 120 ms after the first: a card's button over a
// control of the settings page, the delete cards' "Cancel" over the items
// they would delete, the rollback dialog's dimmed area over the page, a
// picture's view button, "Add Manually", the image viewer's close button,
// "Home", and a row's "Settings". The first click does what a click does;
// the second changes nothing it left. Beyond the interval the second click
// is one of its own.
DoubleClickCase {
    id: testCase
    name: "DoubleClicksSeen"

    // Points of the settings page, found before a dialog covers it.
    property var besides: []

    function test_seenFaults_data() {
        return [
            { tag: "1000 x 600 scrolled, the Activate Ethernet card's Cancel over the page",
              width: 1000, height: 600,
              open: () => { showSettings(); clickOn("ethernetDirectRadio") },
              point: () => over(child("cancelButton", child("ethernetActivateConfirmDialog")),
                                child("remoteSupportSwitch")),
              after: () => verify(!child("ethernetActivateConfirmDialog").visible,
                                  "the card closed") },
            // A device that answers after 3 s, as seen.
            Object.assign(confirmOver("rebootConfirmDialog", "rebootButton", false),
                          { delay: 3000 }),
            confirmOver("shutdownConfirmDialog", "shutdownButton", true),
            confirmOver("factoryResetConfirmDialog", "factoryResetButton", true),
            confirmOver("networkResetConfirmDialog", "networkResetButton", true),
            confirmOver("halvaneResetConfirmDialog", "halvaneResetButton", true),
            { tag: "700 x 480, a one-line result card's OK over Beta", width: 700, height: 480,
              open: () => { showSettings(); page.showResult(true, "✅ Done.") },
              point: () => over(child("messageDialogOkButton"), child("betaReleaseRadio")),
              after: () => {
                  verify(!child("messageDialog").visible, "the card closed")
                  compare(page.releaseType, "stable")
              } },
            { tag: "gallery's delete card's Cancel over a picture", width: 800, height: 560,
              open: () => {
                  openGallery()
                  gallery().toggleSelection("dbl-1")
                  gallery().toggleSelection("dbl-2")
                  clickOn("deleteSelectedButton", gallery())
              },
              point: () => {
                  const cancel = child("cancelButton", child("confirmDeleteDialog", gallery()))
                  return shared(cancel, firstUnder(cancel, thumbnails()))
              },
              after: () => {
                  verify(!child("confirmDeleteDialog", gallery()).visible, "the card closed")
                  compare(gallery().selectedCount, 2)
              } },
            { tag: "video browser's delete card's Cancel over a video", width: 800, height: 560,
              open: () => {
                  openVideos()
                  videos().toggleSelection(videos().videosData[0].path)
                  videos().toggleSelection(videos().videosData[1].path)
                  clickOn("deleteSelectedButton", videos())
              },
              point: () => {
                  const cancel = child("cancelDeleteButton", videos())
                  const rows = Reach.controls(child("videosList", videos()), [])
                      .filter(item => !Reach.isFlickable(item) && !Reach.isScrollBar(item))
                  return shared(cancel, firstUnder(cancel, rows))
              },
              after: () => {
                  verify(!child("confirmDeleteDialog", videos()).visible, "the card closed")
                  compare(videos().selectedCount, 2)
              } },
            { tag: "the rollback dialog's dimmed area over the page", width: 1000, height: 600,
              open: () => {
                  showSettings()
                  besides = pagePoints()
                  openRollback()
              },
              point: () => besideRollback(besides),
              after: () => {
                  tryVerify(() => !child("rollbackDialogLoader").active, 5000, "the dialog closed")
                  verify(!page.hostnameEditing && !page.picturesDirectoryEditing)
                  verify(!child("ethernetActivateConfirmDialog").visible)
              } },
            { tag: "a picture's view button", width: 1200, height: 800, open: openGallery,
              point: () => {
                  // It shows while the pointer is over the picture.
                  const button = child("viewButton", child("imagesGrid", gallery()).itemAtIndex(0))
                  const at = centreOf(button)
                  Settled.mouseMove(testCase, root(), at.x, at.y)
                  tryVerify(() => button.opacity > 0.9, 5000, "the view button shows")
                  return at
              },
              after: () => verify(child("fullImageViewer", gallery()).visible, "the viewer open") },
            { tag: "Add Manually", width: 1200, height: 800, open: () => {},
              point: () => centreOf(findChild(window.contentItem, "addButton")),
              after: () => tryCompare(addDialog(), "opened", true, 5000) },
            { tag: "the image viewer's close button", width: 1200, height: 800,
              open: openViewer,
              point: () => centreOf(child("viewerCloseButton", gallery())),
              after: () => {
                  verify(!child("fullImageViewer", gallery()).visible, "the viewer closed")
                  verify(!child("confirmDeleteDialog", gallery()).visible, "no delete card")
                  verify(!child("fullImageDeleteConfirmDialog", gallery()).visible)
              } },
            // Not seen before, found while looking for more: the dialog closes
            // on the first press outside it.
            { tag: "the add-device dialog's dimmed area over the table's buttons",
              width: 1200, height: 800, open: () => {
                  clickItem(findChild(window.contentItem, "addButton"))
                  tryCompare(addDialog(), "opened", true, 5000)
                  deviceTable().currentIndex = 0
              },
              point: () => centreOf(findChild(window.contentItem, "removeButton")),
              after: () => {
                  tryCompare(addDialog(), "visible", false, 5000)
                  compare(manager.deviceCount, 1, "the device kept")
              } },
            { tag: "Home", width: 1200, height: 800, open: showSettings,
              point: () => centreOf(findChild(window.header, "homeThemeButton")),
              after: () => {
                  verify(!window.showSettings, "the page closed")
                  compare(themeManager.isDarkTheme, theme.dark, "the theme kept")
              } },
            { tag: "700 x 480, a row's Settings", width: 700, height: 480, open: () => {},
              point: () => centreOf(findChild(deviceTable(), "settingsButton")),
              after: () => {
                  verify(window.showSettings, "the page open")
                  verify(!child("rebootConfirmDialog").visible, "no card")
              } },
        ]
    }

    function test_seenFaults(data) {
        resize(data.width, data.height)
        Settled.mouseMove(testCase, root(), 1, 1)
        data.open()
        settle()
        const top = root()
        const at = data.point()
        // The pointer comes to the control first, as a user's does.
        Settled.mouseMove(testCase, top, at.x, at.y)
        if (data.late || data.delay)
            answerLate(data.delay || 0)
        testSupport.mouseClickAt(top, at.x, at.y, -1)
        settle()
        const first = world()
        testSupport.mouseClickAt(top, at.x, at.y, 120)
        settle()
        data.after()
        unchanged(world(), first, "the second click", [])
        if (data.delay)
            tryVerify(() => anyOperation().length === 0, data.delay + 5000, "the late answer came")
    }

    // A double click counts as two clicks where both reach the same control
    // and it says the same: on a picture it leaves the selection as it was.
    function test_pictureDoubleClicked() {
        resize(1200, 800)
        openGallery()
        const cell = child("imagesGrid", gallery()).itemAtIndex(2)
        const name = child("fileName", cell)
        const at = centreOf(name)
        Settled.mouseMove(testCase, root(), at.x, at.y)
        testSupport.mouseClickAt(root(), at.x, at.y, -1)
        compare(gallery().selectedCount, 1)
        testSupport.mouseClickAt(root(), at.x, at.y, 120)
        compare(gallery().selectedCount, 0, "a double click toggles twice")
    }

    // Beyond the interval the second click is one of its own: it reaches
    // what the first uncovered. The interval counts from the card's closing,
    // at the first click's release.
    function test_beyondTheInterval() {
        resize(1000, 600)
        showSettings()
        clickOn("ethernetDirectRadio")
        const at = over(child("cancelButton", child("ethernetActivateConfirmDialog")),
                        child("remoteSupportSwitch"))
        const top = root()
        Settled.mouseMove(testCase, top, at.x, at.y)
        testSupport.mouseClickAt(top, at.x, at.y, -1)
        settle()
        const first = world()
        const beneath = Reach.receiverAt(top, at.x, at.y)
        testSupport.mouseClickAt(top, at.x, at.y, interval + 1)
        settle()
        verify(JSON.stringify(world()) !== JSON.stringify(first),
               Reach.describe(beneath) + " took the click")
    }


}
