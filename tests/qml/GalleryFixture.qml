import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "RoundTrip.js" as RoundTrip

// The image gallery as the settings page opens it: over an area of its own,
// for a fake device that the real device manager lists, with a real image
// downloader. Tests seed the device's images, open the page and look at it.
Item {
    id: fixture

    // The TestCase, for its findChild and tryVerify.
    required property var test

    property alias device: device
    property var gallery: null
    property var downloader: null
    readonly property string address: device.address
    property var closedCount: 0
    // The bound of the fixture's waits: far above the time a page takes, on
    // a busy machine too.
    readonly property int waitBound: 60000

    FakeDeviceHost {
        id: device
        address: "127.0.0.2"
    }

    Component {
        id: galleryComponent
        ImagesViewer {
            onClosed: ++fixture.closedCount
        }
    }

    Component {
        id: downloaderComponent
        ImageDownloader {}
    }

    // Images of one opening have uuids of their own, so no picture of an
    // earlier test comes from the image cache.
    property int opening: 0

    function uuid(n) {
        return "s" + opening + "-uuid-" + n
    }

    // One image as the device lists it; `extra` adds or replaces metadata.
    function image(n, extra) {
        const metadata = { uuid: uuid(n), filename: "frame_" + n + ".fits", filter: "Ha",
                           exptime: 30, xbinning: 1, ybinning: 1, filesize: 1024 * n }
        for (const key in extra || {})
            metadata[key] = extra[key]
        return { metadata: metadata }
    }

    function images(count) {
        const list = []
        for (let n = 1; n <= count; ++n)
            list.push(image(n))
        return list
    }

    // The row of the fake device in the device manager's list, added once.
    function addressAt(row) {
        return deviceDiscovery.data(deviceDiscovery.index(row, 0), DeviceDiscovery.IpAddressRole)
    }

    function deviceRow() {
        for (let row = 0; row < deviceDiscovery.deviceCount; ++row) {
            if (addressAt(row) === address)
                return row
        }
        deviceDiscovery.addManualDevice(address)
        let found = -1
        test.tryVerify(function() {
            for (let row = 0; row < deviceDiscovery.deviceCount; ++row) {
                if (addressAt(row) === address)
                    found = row
            }
            return found >= 0
        }, waitBound, "device listed")
        return found
    }

    // Starts the device with `list` as its images and opens the page on it;
    // waits for the first list answer unless `wait` is false. `properties`
    // override what the page is given.
    function open(list, properties, wait) {
        test.verify(device.start())
        device.setValue("images", list)
        const row = deviceRow()
        device.clearRequests()
        if (!downloader)
            downloader = downloaderComponent.createObject(fixture)
        const given = { deviceDiscovery: deviceDiscovery, deviceIndex: row,
                        imageDownloader: downloader }
        for (const key in properties || {})
            given[key] = properties[key]
        gallery = galleryComponent.createObject(fixture, given)
        test.verify(gallery)
        if (wait !== false)
            test.tryCompare(gallery, "isLoading", false, waitBound)
        return gallery
    }

    function close() {
        if (gallery)
            gallery.destroy()
        gallery = null
        if (downloader)
            downloader.destroy()
        downloader = null
        closedCount = 0
        ++opening
        device.reset()
    }

    function child(name) {
        const found = test.findChild(gallery, name)
        test.verify(found, name)
        return found
    }

    // The grid's cell for list position `index`, once it exists.
    function cell(index) {
        const grid = child("imagesGrid")
        let found = null
        test.tryVerify(function() { return (found = grid.itemAtIndex(index)) !== null }, waitBound)
        return found
    }

    // Returns once the device has answered a request of the test's own: what
    // the page sent before has reached the device by then (RoundTrip.js).
    function roundTrip(answerAfter) {
        RoundTrip.through(test, device, answerAfter)
    }

    // Every request the page sent to the device, oldest first. A picture of an
    // earlier opening is not this page's: pictures are fetched on a thread of
    // their own, and a closed page's are cancelled only once it is really
    // gone, so on a busy machine one can reach the device during the next
    // test.
    function pageRequests() {
        const picture = /^\/images\/s(\d+)-uuid-/
        return RoundTrip.requests(device).filter(function(request) {
            const match = picture.exec(request.path)
            return !match || Number(match[1]) === opening
        })
    }

    // The requests the device received for `path`, oldest first.
    function requestsTo(path, method) {
        return device.requests().filter(function(request) {
            return request.path === path && (!method || request.method === method)
        })
    }
}
