'use strict';

const {Clutter, Gio, Meta} = imports.gi;
const Main = imports.ui.main;
const PopupMenu = imports.ui.popupMenu;

