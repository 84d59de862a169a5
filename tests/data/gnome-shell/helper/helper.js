// What the tests do as a person would with the keyboard; each form's head and tail wrap it.
const INTERFACE = `<node>
  <interface name="org.velquist.TestHelper">
    <method name="SwitchWorkspace"><arg type="i" direction="in" name="index"/></method>
    <method name="SetFullScreen">
      <arg type="i" direction="in" name="pid"/><arg type="b" direction="in" name="on"/>
      <arg type="b" direction="out" name="found"/>
    </method>
    <method name="ActivateWindow">
      <arg type="s" direction="in" name="description"/><arg type="b" direction="out" name="found"/>
    </method>
    <method name="StatusItem"><arg type="s" direction="out" name="item"/></method>
    <method name="Pointer"><arg type="s" direction="out" name="pointer"/></method>
    <method name="ChooseStatusEntry">
      <arg type="s" direction="in" name="label"/><arg type="b" direction="out" name="found"/>
    </method>
  </interface>
</node>`;

class Helper {
    enable() {
        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._exported.export(Gio.DBus.session, '/org/velquist/TestHelper');
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, 'org.velquist.TestHelper',
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        Gio.bus_unown_name(this._name);
        this._exported.unexport();
    }

    SwitchWorkspace(index) {
        global.workspace_manager.get_workspace_by_index(index).activate(global.get_current_time());
    }

    SetFullScreen(pid, on) {
        const actor = global.get_window_actors().find(a => a.meta_window.get_pid() === pid &&
            a.meta_window.get_window_type() === Meta.WindowType.NORMAL);
        if (!actor)
            return false;
        if (on)
            actor.meta_window.make_fullscreen();
        else
            actor.meta_window.unmake_fullscreen();
        return true;
    }

    // The user bringing a window forward (as from the overview or the window switcher): the window
    // whose description is `description` ("0x1a00006" for an X11 window; newer shells add its title
    // after a space).
    ActivateWindow(description) {
        const actor = global.get_window_actors().find(a => {
            const own = a.meta_window.get_description();
            return own === description || own.startsWith(`${description} `);
        });
        if (!actor)
            return false;
        Main.activateWindow(actor.meta_window);
        return true;
    }

    // What the top bar shows of Velquist's status item: whether it is on the panel, its icon and its
    // entries ("-" for a separator, a leading "!" when insensitive, " [x]" when checked); "{}" when
    // absent.
    StatusItem() {
        const button = Main.panel.statusArea['velquist'];
        if (!button)
            return '{}';
        const icon = button.get_first_child();
        const entries = button.menu._getMenuItems().map(item => {
            if (!item.label || item instanceof PopupMenu.PopupSeparatorMenuItem)
                return '-';
            return (item.reactive ? '' : '!') + item.label.text +
                (item._ornament === PopupMenu.Ornament.CHECK ? ' [x]' : '');
        });
        return JSON.stringify({onPanel: !!button.get_parent() && button.visible, icon: icon.icon_name, entries});
    }

    // Where the shell's pointer is and what it is over: {"x":…,"y":…,"over":…}, where "over" is the
    // description of the window under it ("0x1a00006" for an X11 window), or the name of the
    // shell's own element there.
    Pointer() {
        const [x, y] = global.get_pointer();
        let actor = global.stage.get_actor_at_pos(Clutter.PickMode.REACTIVE, x, y);
        let over = actor ? (actor.name || actor.constructor.name) : '';
        for (; actor; actor = actor.get_parent()) {
            if (actor instanceof Meta.WindowActor) {
                over = actor.meta_window.get_description();
                break;
            }
        }
        return JSON.stringify({x, y, over});
    }

    // The user clicking the entry labelled `label` in the item's menu.
    ChooseStatusEntry(label) {
        const button = Main.panel.statusArea['velquist'];
        const item = button && button.menu._getMenuItems().find(entry => entry.label && entry.label.text === label);
        if (!item)
            return false;
        item.activate(Clutter.get_current_event());
        return true;
    }
}
