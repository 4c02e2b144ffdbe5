.pragma library

// Font families the documents share.

var _monospace = ""

// Device addresses and names are drawn in a monospaced family. Qt takes one
// family name, not a list: the first of the preferred families that is
// installed, else the system's monospace family. Looked up once.
function monospaceFamily() {
    if (_monospace === "") {
        const installed = Qt.fontFamilies()
        _monospace = "monospace"
        for (const family of ["Consolas", "Monaco"]) {
            if (installed.indexOf(family) !== -1) {
                _monospace = family
                break
            }
        }
    }
    return _monospace
}
