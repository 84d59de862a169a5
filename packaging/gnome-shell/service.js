// The windows of the session, offered on the session bus to Velquist, which GNOME on Wayland
// otherwise keeps from seeing or raising other applications' windows, the work area of each
// monitor, and Velquist's status item in the top bar for a session without a tray. Shared by the
// extension's two forms (GNOME 43-44 and GNOME 45 and later); each puts its imports before this and
// its entry point after it.
//
// Only Velquist is answered: while enabled, the service keeps a random key in a file only the
// user can read ($XDG_RUNTIME_DIR/velquist/gnome-shell-key), and every call must carry it. Anyone
// else on the bus is refused, so window titles and processes are not handed to whoever asks.

const BUS_NAME = 'org.velquist.Windows';
const OBJECT_PATH = '/org/velquist/Windows';
const MENU_PATH = '/org/velquist/StatusMenu';
const MENU_INTERFACE = 'org.velquist.StatusMenu';
const KEY_FOLDER = 'velquist';
const KEY_FILE = 'gnome-shell-key';
const INTERFACE = `<node>
  <interface name="org.velquist.Windows">
    <method name="List">
      <arg type="s" direction="in" name="key"/><arg type="s" direction="out" name="windows"/>
    </method>
    <method name="Activate">
      <arg type="s" direction="in" name="key"/><arg type="s" direction="in" name="id"/>
      <arg type="b" direction="out" name="done"/>
    </method>
    <method name="WorkAreas">
      <arg type="s" direction="in" name="key"/><arg type="s" direction="out" name="areas"/>
    </method>
    <method name="ShowStatusItem">
      <arg type="s" direction="in" name="key"/><arg type="s" direction="in" name="item"/>
    </method>
    <method name="HideStatusItem"><arg type="s" direction="in" name="key"/></method>
    <signal name="Changed"><arg type="s" name="what"/></signal>
  </interface>
</node>`;

var WindowsService = class WindowsService {
    enable() {
        this._connections = [];
        this._followed = new Map();
        this._status = null;
        this._key = GLib.uuid_string_random();
        this._writeKey();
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
        this._connect(display, 'workareas-changed', () => this._tell('workareas'));
        this._connect(Main.layoutManager, 'monitors-changed', () => this._tell('workareas'));
        this._connect(global.workspace_manager, 'active-workspace-changed', () => {
            this._tell('active');
            this._tell('stacking');
            this._tell('workareas');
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
        this._hideStatus();
        Gio.bus_unown_name(this._name);
        this._exported.unexport();
        this._exported = null;
        try {
            this._keyFile().delete(null);
        } catch (e) {
        }
        this._key = null;
    }

    // Front-most first, ordinary windows only.
    ListAsync([key], invocation) {
        if (!this._allowed(key, invocation))
            return;
        const focused = global.display.focus_window;
        const current = global.workspace_manager.get_active_workspace();
        const windows = global.display.sort_windows_by_stacking(this._windows()).reverse();
        const list = JSON.stringify(windows.map(window => {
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
                // What a GTK application exposes of the window on the session bus (gnome-terminal
                // answers org.gtk.Actions there); empty for others.
                gtkWindowObjectPath: window.get_gtk_window_object_path() || '',
                gtkApplicationId: window.get_gtk_application_id() || '',
            };
        }));
        invocation.return_value(new GLib.Variant('(s)', [list]));
    }

    ActivateAsync([key, id], invocation) {
        if (!this._allowed(key, invocation))
            return;
        const window = this._windows().find(candidate => String(candidate.get_id()) === id);
        // Switches to the window's workspace first when it is on another, and leaves the overview.
        if (window)
            Main.activateWindow(window, global.get_current_time());
        invocation.return_value(new GLib.Variant('(b)', [!!window]));
    }

    // Each monitor's whole area and the part of it windows may use (below the top bar) on the
    // active workspace, in the order of the shell's monitors.
    WorkAreasAsync([key], invocation) {
        if (!this._allowed(key, invocation))
            return;
        const workspace = global.workspace_manager.get_active_workspace();
        const areas = [];
        for (let index = 0; index < global.display.get_n_monitors(); ++index) {
            const screen = global.display.get_monitor_geometry(index);
            const work = workspace.get_work_area_for_monitor(index);
            areas.push({
                screen: {x: screen.x, y: screen.y, width: screen.width, height: screen.height},
                area: {x: work.x, y: work.y, width: work.width, height: work.height},
            });
        }
        invocation.return_value(new GLib.Variant('(s)', [JSON.stringify(areas)]));
    }

    // `item` is {"icon": theme icon name, "entries": [{"id", "label", "enabled", "checked"} or
    // {"separator": true}]}. A chosen entry is sent back to the caller with Activate(id) on
    // MENU_PATH; the item goes when the caller leaves the bus.
    ShowStatusItemAsync([key, item], invocation) {
        if (!this._allowed(key, invocation))
            return;
        let description;
        try {
            description = JSON.parse(item);
        } catch (e) {
            description = null;
        }
        if (!description || !Array.isArray(description.entries)) {
            invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs', 'not a status item');
            return;
        }
        const owner = invocation.get_sender();
        if (!this._status || this._status.owner !== owner) {
            this._hideStatus();
            const button = new PanelMenu.Button(0.0, 'Velquist', false);
            button.add_child(new St.Icon({style_class: 'system-status-icon'}));
            Main.panel.addToStatusArea('velquist', button);
            const watch = Gio.bus_watch_name_on_connection(Gio.DBus.session, owner,
                Gio.BusNameWatcherFlags.NONE, null, () => this._hideStatus());
            this._status = {owner, button, watch};
        }
        this._fillStatus(description);
        invocation.return_value(null);
    }

    HideStatusItemAsync([key], invocation) {
        if (!this._allowed(key, invocation))
            return;
        this._hideStatus();
        invocation.return_value(null);
    }

    _fillStatus(description) {
        const {owner, button} = this._status;
        button.get_first_child().icon_name = String(description.icon || 'application-x-executable-symbolic');
        button.menu.removeAll();
        for (const entry of description.entries) {
            if (entry.separator) {
                button.menu.addMenuItem(new PopupMenu.PopupSeparatorMenuItem());
                continue;
            }
            const menuItem = new PopupMenu.PopupMenuItem(String(entry.label || ''));
            menuItem.setSensitive(entry.enabled !== false);
            if (entry.checked !== undefined)
                menuItem.setOrnament(entry.checked ? PopupMenu.Ornament.CHECK : PopupMenu.Ornament.NONE);
            const id = String(entry.id);
            menuItem.connect('activate', () => {
                Gio.DBus.session.call(owner, MENU_PATH, MENU_INTERFACE, 'Activate',
                    new GLib.Variant('(s)', [id]), null, Gio.DBusCallFlags.NONE, -1, null, null);
            });
            button.menu.addMenuItem(menuItem);
        }
    }

    _hideStatus() {
        if (!this._status)
            return;
        Gio.bus_unwatch_name(this._status.watch);
        this._status.button.destroy();
        this._status = null;
    }

    // Whether the call carries the key; refuses it when not.
    _allowed(key, invocation) {
        if (this._key && key === this._key)
            return true;
        invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
            'only Velquist may ask this');
        return false;
    }

    _keyFile() {
        return Gio.File.new_for_path(GLib.build_filenamev([GLib.get_user_runtime_dir(), KEY_FOLDER, KEY_FILE]));
    }

    // Written as a new file only the user can read, then moved over any earlier one.
    _writeKey() {
        const file = this._keyFile();
        GLib.mkdir_with_parents(file.get_parent().get_path(), 0o700);
        const stream = file.replace(null, false,
            Gio.FileCreateFlags.PRIVATE | Gio.FileCreateFlags.REPLACE_DESTINATION, null);
        stream.write_all(new TextEncoder().encode(this._key), null);
        stream.close(null);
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
