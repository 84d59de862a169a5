// The windows of the session, offered on the session bus to Velquist, which GNOME on Wayland
// otherwise keeps from seeing or raising other applications' windows. Shared by the extension's
// two forms (GNOME 43-44 and GNOME 45 and later); each puts its imports before this and its entry
// point after it.

const BUS_NAME = 'org.velquist.Windows';
const OBJECT_PATH = '/org/velquist/Windows';
const INTERFACE = `<node>
  <interface name="org.velquist.Windows">
    <method name="List"><arg type="s" direction="out" name="windows"/></method>
    <method name="Activate">
      <arg type="s" direction="in" name="id"/><arg type="b" direction="out" name="done"/>
    </method>
    <signal name="Changed"><arg type="s" name="what"/></signal>
  </interface>
</node>`;

var WindowsService = class WindowsService {
    enable() {
        this._connections = [];
        this._followed = new Map();
        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._exported.export(Gio.DBus.session, OBJECT_PATH);
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
        const display = global.display;
        this._connect(display, 'notify::focus-window', () => this._tell('active'));
        this._connect(display, 'window-created', (_display, window) => {
            this._follow(window);
            this._tell('stacking');
        });
        this._connect(display, 'restacked', () => this._tell('stacking'));
        this._connect(global.workspace_manager, 'active-workspace-changed', () => {
            this._tell('active');
            this._tell('stacking');
        });
        for (const actor of global.get_window_actors())
            this._follow(actor.meta_window);
    }

    disable() {
        for (const [object, id] of this._connections)
            object.disconnect(id);
        for (const [window, ids] of this._followed)
            ids.forEach(id => window.disconnect(id));
        this._connections = [];
        this._followed.clear();
        Gio.bus_unown_name(this._name);
        this._exported.unexport();
        this._exported = null;
    }

    // Front-most first, ordinary windows only.
    List() {
        const focused = global.display.focus_window;
        const current = global.workspace_manager.get_active_workspace();
        const windows = global.display.sort_windows_by_stacking(this._windows()).reverse();
        return JSON.stringify(windows.map(window => {
            const frame = window.get_frame_rect();
            const workspace = window.get_workspace();
            const everywhere = window.is_on_all_workspaces();
            return {
                id: String(window.get_id()), pid: window.get_pid(), title: window.get_title() || '',
                resourceName: window.get_wm_class_instance() || '', resourceClass: window.get_wm_class() || '',
                // Counted from 1, or -1 on every workspace.
                desktop: everywhere ? -1 : (workspace ? workspace.index() + 1 : 0),
                x: frame.x, y: frame.y, width: frame.width, height: frame.height,
                fullScreen: window.is_fullscreen(), minimized: window.minimized, active: window === focused,
                onCurrentDesktop: everywhere || workspace === current,
            };
        }));
    }

    Activate(id) {
        const window = this._windows().find(candidate => String(candidate.get_id()) === id);
        if (!window)
            return false;
        // Switches to the window's workspace first when it is on another, and leaves the overview.
        Main.activateWindow(window, global.get_current_time());
        return true;
    }

    _windows() {
        return global.get_window_actors()
            .map(actor => actor.meta_window)
            .filter(window => window && window.get_window_type() === Meta.WindowType.NORMAL);
    }

    // A window going full screen, moving to another workspace or being minimised keeps its place in
    // the stacking order: only its own signals say so. Its new size comes after the full-screen
    // change, when the client has answered.
    _follow(window) {
        if (!window || this._followed.has(window))
            return;
        const ids = ['notify::fullscreen', 'notify::minimized', 'workspace-changed', 'notify::title',
            'size-changed', 'position-changed']
            .map(signal => window.connect(signal, () => this._tell('stacking')));
        ids.push(window.connect('unmanaged', () => {
            this._forget(window);
            this._tell('stacking');
        }));
        this._followed.set(window, ids);
    }

    _forget(window) {
        const ids = this._followed.get(window);
        if (ids)
            ids.forEach(id => window.disconnect(id));
        this._followed.delete(window);
    }

    _connect(object, signal, callback) {
        this._connections.push([object, object.connect(signal, callback)]);
    }

    _tell(what) {
        if (this._exported)
            this._exported.emit_signal('Changed', new GLib.Variant('(s)', [what]));
    }
};
