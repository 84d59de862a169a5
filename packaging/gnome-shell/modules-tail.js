
// GNOME 45 and later.
export default class VelquistWindowsExtension extends Extension {
    enable() {
        this._service = new WindowsService();
        this._service.enable();
    }

    disable() {
        this._service.disable();
        this._service = null;
    }
}
