
// GNOME 43-44: nothing happens until the shell enables the extension.
function init() {
    return new WindowsService();
}
