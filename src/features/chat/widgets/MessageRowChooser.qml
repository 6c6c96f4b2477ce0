import QtQuick
import QtQuick.Controls.Basic
import Qt.labs.qmlmodels
import Brevant

// The message list's delegate: a ChatMessageItem per row whose bubble holds
// the content of the row's kind. The list view provides `rowContext`, what
// all rows share: {conversationId, isGroupChat, showNickname, multiSelectMode,
// readOnly, selectedIds (id → true), senders (user id → UserModel),
// toggleSelection, enterMultiSelect, deleteMessage, resendMessage,
// quoteMessage, mentionSender, galleryMessages (what "预览" pages through)}.
DelegateChooser {
    id: chooser

    role: "kind"

    component Row: ChatMessageItem {
        id: item

        required property int index
        required property var model
        readonly property var rowContext: ListView.view ? ListView.view.rowContext : ({})
        readonly property var sender: rowContext.senders ? rowContext.senders[model.senderId] : undefined

        objectName: "messageRow_" + model.objectId
        message: model.message
        objectId: model.objectId
        senderId: model.senderId
        kind: model.kind
        text: model.text
        preview: model.preview
        createdAt: model.createdAt
        status: model.status
        showTimeSeparator: model.showTimeSeparator
        readCount: model.readCount
        isOwn: model.isOwn
        senderName: sender ? sender.nickname : (model.message ? model.message.nickname || "" : "")
        senderAvatar: sender ? sender.avatar : ""
        conversationId: rowContext.conversationId || ""
        isGroupChat: rowContext.isGroupChat === true
        showNickname: rowContext.showNickname !== false
        multiSelectMode: rowContext.multiSelectMode === true
        selected: rowContext.selectedIds ? rowContext.selectedIds[model.objectId] === true : false
        readOnly: rowContext.readOnly === true
        toggleSelection: rowContext.toggleSelection || null
        enterMultiSelect: rowContext.enterMultiSelect || null
        deleteMessage: rowContext.deleteMessage || null
        resendMessage: rowContext.resendMessage || null
        quoteMessage: rowContext.quoteMessage || null
        mentionSender: rowContext.mentionSender || null
        senderUser: sender
        galleryMessages: rowContext.galleryMessages || []
    }

    DelegateChoice {
        roleValue: "text"

        Row {
            id: textRow

            // A long text is cut; "查看更多" opens it whole in the full-screen viewer.
            content: TextMessageWidget {
                objectName: "textContent"
                text: textRow.text
                isOwn: textRow.isOwn
                onExpand: () => textRow.openViewer()
                menuActionsBuilder: () => textRow.menuActions()
                onCopyToInput: textRow.rowContext.pasteText || null
            }
        }
    }

    DelegateChoice {
        roleValue: "call"

        Row {
            id: callRow

            content: CallMessageWidget {
                objectName: "callContent"
                callType: callRow.message.content.callType || "voice"
                line: callRow.preview
                isOwn: callRow.isOwn
            }
        }
    }

    DelegateChoice {
        roleValue: "file"

        Row {
            id: fileRow

            readonly property var fileContent: fileRow.message ? fileRow.message.content : ({})
            // The local "path" when the content has the key, else its "url".
            readonly property string filePath: fileContent.path !== undefined ? (fileContent.path || "")
                                                                              : (fileContent.url || "")

            content: filePath.length > 0 ? fileView : unavailableFile

            Component {
                id: fileView

                FileMessageWidget {
                    objectName: "fileContent"
                    path: fileRow.filePath
                    fileName: fileRow.fileContent.fileName || ""
                    fileSize: fileRow.fileContent.fileSize
                    fromCloudDrive: fileRow.fileContent.fromCloudDrive === true
                    messageId: fileRow.objectId
                    isOwn: fileRow.isOwn
                    onLongPress: point => {
                        const at = fileRow.mapFromItem(null, point.x, point.y);
                        fileRow.openMenu(at.x, at.y);
                    }
                }
            }

            Component {
                id: unavailableFile

                Label {
                    objectName: "fileUnavailable"
                    text: "文件不可用"
                    color: fileRow.isOwn ? "white" : ThemeExtensions.textPrimary
                    font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
                }
            }
        }
    }

    DelegateChoice {
        roleValue: "audio"

        Row {
            id: audioRow

            readonly property var audioContent: audioRow.message ? audioRow.message.content : ({})

            content: AudioMessageWidget {
                objectName: "audioContent"
                path: audioRow.audioContent.path || ""
                url: audioRow.audioContent.url || ""
                duration: audioRow.audioContent.duration || 0
                fileName: audioRow.audioContent.fileName || "音频消息"
                isOwn: audioRow.isOwn
                onMenuRequest: audioRow.readOnly ? null : point => {
                    const at = audioRow.mapFromItem(null, point.x, point.y);
                    audioRow.openMenu(at.x, at.y);
                }
            }
        }
    }

    DelegateChoice {
        roleValue: "music"

        Row {
            id: musicRow

            readonly property var musicContent: musicRow.message ? musicRow.message.content : ({})

            content: MusicMessageWidget {
                objectName: "musicContent"
                fileName: musicRow.musicContent.fileName || "音乐消息"
                duration: musicRow.musicContent.duration || 0
                fileSize: musicRow.musicContent.fileSize
                isOwn: musicRow.isOwn
                // The gallery this message's menu opens, until the bubble opens it itself.
                onTap: () => MessageRowActions.preview(musicRow, musicRow.message, musicRow.galleryMessages)
                onLongPress: point => {
                    const at = musicRow.mapFromItem(null, point.x, point.y);
                    musicRow.openMenu(at.x, at.y);
                }
            }
        }
    }

    DelegateChoice {
        roleValue: "chatRecord"

        Row {
            id: recordRow

            content: ChatRecordMessageWidget {
                objectName: "chatRecordContent"
                content: recordRow.message ? recordRow.message.content : ({})
                onTap: () => CustomNavigator.of().pushNamed(AppRoutes.chatRecordDetail, recordRow.message.content)
                onLongPress: point => {
                    const at = recordRow.mapFromItem(null, point.x, point.y);
                    recordRow.openMenu(at.x, at.y);
                }
            }
        }
    }

    DelegateChoice {
        roleValue: "image"

        Row {
            id: imageRow

            readonly property var imageContent: imageRow.message ? imageRow.message.content : ({})

            content: ImageMessageWidget {
                objectName: "imageContent"
                // A local file is shown only on the sender's own device.
                path: imageRow.isOwn ? (imageRow.imageContent.path || "") : ""
                url: imageRow.imageContent.url || ""
                thumbnail: imageRow.imageContent.thumbnail || ""
                onTap: () => MessageRowActions.preview(imageRow, imageRow.message, imageRow.galleryMessages)
                onLongPress: point => {
                    const at = imageRow.mapFromItem(null, point.x, point.y);
                    imageRow.openMenu(at.x, at.y);
                }
            }
        }
    }

    DelegateChoice {
        roleValue: "video"

        Row {
            id: videoRow

            readonly property var videoContent: videoRow.message ? videoRow.message.content : ({})

            content: VideoMessageWidget {
                objectName: "videoContent"
                thumbnail: videoRow.videoContent.thumbnail || ""
                duration: videoRow.videoContent.duration || 0
                fileSize: videoRow.videoContent.fileSize
                url: videoRow.videoContent.url || ""
                path: videoRow.videoContent.path || ""
                isUploading: videoRow.status === "uploading"
                messageId: videoRow.objectId
                onOpen: () => MessageRowActions.preview(videoRow, videoRow.message, videoRow.galleryMessages)
                onLongPress: point => {
                    const at = videoRow.mapFromItem(null, point.x, point.y);
                    videoRow.openMenu(at.x, at.y);
                }
            }
        }
    }

    DelegateChoice {
        roleValue: "location"

        Row {
            id: locationRow

            readonly property var locationContent: locationRow.message ? locationRow.message.content : ({})

            content: LocationMessageWidget {
                objectName: "locationContent"
                name: locationRow.locationContent.name !== undefined ? String(locationRow.locationContent.name) : ""
                address: locationRow.locationContent.address !== undefined ? String(locationRow.locationContent.address)
                                                                           : ""
                onLongPress: point => {
                    const at = locationRow.mapFromItem(null, point.x, point.y);
                    locationRow.openMenu(at.x, at.y);
                }
            }
        }
    }

    DelegateChoice {
        roleValue: "user"

        Row {
            id: userRow

            content: ContactMessageWidget {
                objectName: "userContent"
                user: userRow.message && userRow.message.content.user ? userRow.message.content.user : ({})
            }
        }
    }

    DelegateChoice {
        roleValue: "note"

        Row {
            id: noteRow

            content: NoteMessageWidget {
                objectName: "noteContent"
                content: noteRow.message ? noteRow.message.content : ({})
                onLongPress: point => {
                    const at = noteRow.mapFromItem(null, point.x, point.y);
                    noteRow.openMenu(at.x, at.y);
                }
            }
        }
    }

    DelegateChoice {
        roleValue: "system"

        Row {
            id: systemRow

            content: SystemMessageWidget {
                objectName: "systemContent"
                text: systemRow.preview
            }
        }
    }

    // Every other kind: its one-line preview until its own view comes.
    DelegateChoice {
        Row {
            id: otherRow

            content: Text {
                objectName: "previewContent"
                text: otherRow.preview
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: otherRow.isOwn ? "white" : ThemeExtensions.textPrimary
                font.pixelSize: Math.round(ThemeExtensions.fontSizeMedium)
            }
        }
    }
}
