'use strict';

const {Gio, Meta} = imports.gi;

