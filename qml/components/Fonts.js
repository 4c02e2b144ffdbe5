.pragma library

// Qt takes a font family name, not a list: the first of the preferred
// monospace families that is installed, else the system's monospace family.
// Looked up once for the program.
var monospace = (function () {
    const installed = Qt.fontFamilies()
    for (const family of ["Consolas", "Monaco"]) {
        if (installed.indexOf(family) !== -1)
            return family
    }
    return "monospace"
})()
