.pragma library

// The settings page's pure logic: checks and text choices that depend on
// nothing but their arguments. The families call these; tst_settingsdata
// tables them.

// What `records` (a network interface list's "interfaces") says of the
// interface named exactly `name`: its address, whether that address is usable
// and whether the interface is listed at all. The first record of the name
// decides.
function interfaceInfo(records, name) {
    if (records) {
        for (let i = 0; i < records.length; ++i) {
            const record = records[i]
            if (!record || record.interface !== name)
                continue
            const ip = record.ip === undefined || record.ip === null ? "" : String(record.ip)
            return { ip: ip, connected: ip !== "" && ip !== "0.0.0.0", available: true }
        }
    }
    return { ip: "", connected: false, available: false }
}

// Whether a list names "wlan1", the Wi-Fi dongle.
function listsWifiDongle(records) {
    return Array.prototype.some.call(records || [],
                                     record => record && record.interface === "wlan1")
}

// The refusal text for a host name typed as `text`, with `original` the
// field's text when the edit began: "" when the name may be sent, null when
// it is unchanged (nothing to send, nothing to say).
function hostnameProblem(text, original) {
    const name = text.trim()
    if (name === "")
        return "Hostname cannot be empty. Please enter a valid hostname."
    if (name === original.trim())
        return null
    if (!/^[a-zA-Z0-9][a-zA-Z0-9\-]*[a-zA-Z0-9]$|^[a-zA-Z0-9]$/.test(name))
        return "Invalid hostname format. Use only letters, numbers, and hyphens. "
               + "Cannot start or end with a hyphen."
    if (name.length > 63)
        return "Hostname is too long. Maximum length is 63 characters."
    return ""
}

// Only the directory's prefix tells the device's own storage from a mounted
// one.
function isInternalPicturesDirectory(directory) {
    return directory.startsWith("/home/vexaro")
}

// What a package installation is doing, as the page keeps it: the device's
// word, or the progress on the channel being left (`releaseType`).
function flatpakStatusText(message, releaseType, progress) {
    if (message !== "")
        return message
    return "Installing " + (releaseType === "beta" ? "Nightly" : "Stable") + " release... "
           + progress + "%"
}

// The entries of a list the device manager hands over (a QVariantList or a
// QStringList reaches a page as a sequence, not as a JavaScript array) as an
// array of texts; anything else gives none.
function textList(value) {
    if (value === undefined || value === null || typeof value === "string"
            || typeof value.length !== "number")
        return []
    return Array.prototype.map.call(value, entry => entry === undefined || entry === null
                                                    ? "" : String(entry))
}

// Change-log lines come with bold markers, which the card leaves out.
function formatMarkdown(text) {
    if (text === undefined || text === null || text === "")
        return ""
    return String(text).replace(/\*\*/g, "")
}

// What an update is doing at `progress` percent, while the device has
// nothing to say; `startText` at exactly 0.
function updateStage(progress, startText) {
    if (progress === 0)
        return startText
    if (progress < 25)
        return "Downloading updates..."
    if (progress < 50)
        return "Preparing installation..."
    if (progress < 75)
        return "Installing updates..."
    if (progress < 99)
        return "Finalizing..."
    return "Completing..."
}
