.pragma library
// The conference screen's own icons as stroke paths on a 24 × 24 grid; the
// kit's icons (app_icon_paths.js) are used by name.
var paths = {
    "arrowBack": "M20 12 H4 M10 6 L4 12 L10 18",
    "micOff": "M15 11 A3 3 0 0 1 9 11 V6 A3 3 0 0 1 15 6 Z M5.5 11 A6.5 6.5 0 0 0 18.5 11 M12 17.5 V21 M3 3 L21 21",
    "videocamOff": "M3 7 H15 V17 H3 Z M15 10.5 L21 7 V17 L15 13.5 M3 3 L21 21",
    "volumeUp": "M4 9 H8 L13 5 V19 L8 15 H4 Z M16 9 A4 4 0 0 1 16 15 M18.5 6.5 A8 8 0 0 1 18.5 17.5",
    "volumeOff": "M4 9 H8 L13 5 V19 L8 15 H4 Z M16 9.5 L21 14.5 M21 9.5 L16 14.5",
    "star": "M12 3 L14.6 9 L21 9.5 L16.2 13.7 L17.6 20 L12 16.7 L6.4 20 L7.8 13.7 L3 9.5 L9.4 9 Z"
};

// What AppIcon takes for `name`: this file's path, or the kit's icon name.
function icon(name) {
    return paths[name] !== undefined ? paths[name] : name;
}
