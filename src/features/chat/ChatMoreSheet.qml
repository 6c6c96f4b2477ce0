import QtQuick
import Brevant

// The body of the chat's "more" sheet: the same eight cells, in this order,
// in every kind of conversation. A cell closes the sheet with its action's
// name; the chat page's controller runs it.
Flow {
    id: sheet

    objectName: "chatMoreSheet"
    padding: 16
    spacing: 8

    Repeater {
        objectName: "moreCells"
        model: [
            // A landscape in a frame.
            { label: "图片", action: "image",
              icon: "M4 5 H20 V19 H4 Z M4 16 L9 11 L13 15 L15 13 L20 18 M16.5 8.5 A1.5 1.5 0 1 1 13.5 8.5 A1.5 1.5 0 1 1 16.5 8.5" },
            // A camera body and its lens.
            { label: "视频", action: "video", icon: "M3 7 H15 V17 H3 Z M15 10.5 L21 7 V17 L15 13.5" },
            { label: "音乐", action: "music",
              icon: "M9 18 V5 L19 3 V16 M9 18 A3 3 0 1 1 3 18 A3 3 0 1 1 9 18 M19 16 A3 3 0 1 1 13 16 A3 3 0 1 1 19 16" },
            // Two sheets, one over the other.
            { label: "文件", action: "file", icon: "M8 7 H20 V21 H8 Z M4 17 V3 H16" },
            { label: "位置", action: "location",
              icon: "M12 21 C12 21 5 14 5 9 A7 7 0 0 1 19 9 C19 14 12 21 12 21 Z M14.5 9 A2.5 2.5 0 1 1 9.5 9 A2.5 2.5 0 1 1 14.5 9" },
            // A person inside a location pin.
            { label: "名片", action: "contactCard",
              icon: "M12 22 L9 19 H5 V3 H19 V19 H15 Z M14 8.5 A2 2 0 1 1 10 8.5 A2 2 0 1 1 14 8.5 M8 16 C8 13.5 10 12.5 12 12.5 C14 12.5 16 13.5 16 16" },
            { label: "语音通话", action: "voiceCall",
              icon: "M5 3 H9 L11 8 L8.5 9.5 C9.5 11.5 12.5 14.5 14.5 15.5 L16 13 L21 15 V19 C21 20 20 21 19 21 C10 21 3 14 3 5 C3 4 4 3 5 3 Z" },
            // A camera with a call's handset mark.
            { label: "视频通话", action: "videoCall",
              icon: "M3 6 H15 V18 H3 Z M15 10 L21 6.5 V17.5 L15 14 M6 10 L9 12 L6 14 Z" }
        ]

        delegate: ChatMoreSheetCell {
            required property var modelData

            label: modelData.label
            iconPath: modelData.icon
            actionName: modelData.action
        }
    }
}
