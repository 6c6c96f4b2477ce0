.pragma library
// The drive's icons by their Material names, as stroke paths on a 24 × 24
// grid: one table for every icon of the process.
var drivePaths = {
    "folder": "M3 6 A1 1 0 0 1 4 5 H9 L11 7 H20 A1 1 0 0 1 21 8 V18 A1 1 0 0 1 20 19 H4 A1 1 0 0 1 3 18 Z",
    "image": "M4 4 H20 V20 H4 Z M4 16 L9 11 L14 16 L16 14 L20 18 M17 8.5 A1.5 1.5 0 1 1 14 8.5 A1.5 1.5 0 1 1 17 8.5",
    "video_file": "M6 2 H14 L20 8 V22 H6 Z M14 2 V8 H20 M10 12 V18 L15 15 Z",
    "audio_file": "M6 2 H14 L20 8 V22 H6 Z M14 2 V8 H20 M12 11 V17 M12 11 H15 M12 17 A1.5 1.5 0 1 1 9 17 A1.5 1.5 0 1 1 12 17",
    "description": "M6 2 H14 L20 8 V22 H6 Z M14 2 V8 H20 M9 13 H17 M9 17 H17",
    "archive": "M3 4 H21 V8 H3 Z M5 8 V20 H19 V8 M10 12 H14",
    "insert_drive_file": "M6 2 H14 L20 8 V22 H6 Z M14 2 V8 H20",
    "play_circle_fill": "M22 12 A10 10 0 1 1 2 12 A10 10 0 1 1 22 12 M10 8 V16 L16 12 Z",
    "check": "M5 12.5 L10 17.5 L19 7",
    "star": "M12 3 L14.6 9 L21 9.5 L16.2 13.7 L17.6 20 L12 16.7 L6.4 20 L7.8 13.7 L3 9.5 L9.4 9 Z",
    "grid_view": "M4 4 H10 V10 H4 Z M14 4 H20 V10 H14 Z M4 14 H10 V20 H4 Z M14 14 H20 V20 H14 Z",
    "view_list": "M4 6 H20 M4 12 H20 M4 18 H20",
    "cloud_upload": "M7 18 H17 A4 4 0 0 0 17.5 10 A6 6 0 0 0 6 9 A4.5 4.5 0 0 0 7 18 Z M12 16 V11 M9.5 13 L12 10.5 L14.5 13",
    "arrow_back": "M20 12 H5 M11 6 L5 12 L11 18",
    "chevron_right": "M9 6 L15 12 L9 18",
    "add": "M12 5 L12 19 M5 12 L19 12"
};
