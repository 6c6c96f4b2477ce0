import QtQuick
import QtQuick.Controls.Basic
import Qt.labs.qmlmodels
import Brevant

// The message list's delegate: a ChatMessageItem per row whose bubble holds
// the view of the row's kind, fed with the row's `inputs` (read once from the
// message in C++). The list view provides `rowContext`, what all rows share:
// {conversationId, isGroupChat, showNickname, multiSelectMode, readOnly,
// selectedIds (id → true), senders (user id → UserModel), toggleSelection,
// enterMultiSelect, deleteMessage, resendMessage, quoteMessage, pasteText,
// mentionSender, galleryMessages (what the gallery pages through; the store's
// list of the conversation when absent)}.
DelegateChooser {
    id: chooser

    role: "kind"

    component Row: ChatMessageItem {
        id: item

        // The row's roles (see MessageListModel).
        required property int index
        required message
        required objectId
        required senderId
        required kind
        required text
        required preview
        required createdAt
        required status
        required showTimeSeparator
        required timeSeparatorText
        required readCount
        required isOwn
        required showAvatar
        required isFirstInGroup
        required isLastInGroup

        readonly property var rowContext: ListView.view ? ListView.view.rowContext : ({})

        objectName: "messageRow_" + objectId
        conversationId: rowContext.conversationId || ""
        isGroupChat: rowContext.isGroupChat === true
        showNickname: rowContext.showNickname !== false
        multiSelectMode: rowContext.multiSelectMode === true
        selected: rowContext.selectedIds ? rowContext.selectedIds[objectId] === true : false
        readOnly: rowContext.readOnly === true
        toggleSelection: rowContext.toggleSelection || null
        enterMultiSelect: rowContext.enterMultiSelect || null
        deleteMessage: rowContext.deleteMessage || null
        resendMessage: rowContext.resendMessage || null
        quoteMessage: rowContext.quoteMessage || null
        mentionSender: rowContext.mentionSender || null
        // The member record of the sender; the list's senders fill the bubbles' cache of users.
        senderUser: rowContext.senders ? rowContext.senders[senderId] : undefined
        galleryMessages: rowContext.galleryMessages || []

        ListView.onReused: resetForReuse()
    }

    DelegateChoice {
        roleValue: "text"

        Row {
            id: textRow

            drawnKind: "text"

            // A long text is cut; "查看更多" opens it whole in the full-screen viewer.
            content: TextMessageWidget {
                objectName: "textContent"
                text: textRow.inputs.text
                isOwn: textRow.isOwn
                maxLength: textRow.inputs.maxLength || 300
                onExpand: () => textRow.actions.openFullscreenViewer()
                menuActionsBuilder: () => textRow.actions.messageMenuActions()
                onCopyToInput: textRow.rowContext.pasteText || null
            }
        }
    }

    DelegateChoice {
        roleValue: "call"

        Row {
            id: callRow

            drawnKind: "call"

            content: CallMessageWidget {
                objectName: "callContent"
                callType: callRow.inputs.callType
                type: callRow.inputs.signalType
                isMine: callRow.isOwn
                duration: callRow.inputs.duration
            }
        }
    }

    DelegateChoice {
        roleValue: "file"

        Row {
            id: fileRow

            drawnKind: "file"

            // The menu comes from the file view; a file that cannot be had takes the wrapper's.
            contentHasLongPress: !fileRow.inputs.unavailable
            content: fileRow.inputs.unavailable ? unavailableFile : fileView

            Component {
                id: fileView

                FileMessageWidget {
                    objectName: "fileContent"
                    path: fileRow.inputs.path
                    fileName: fileRow.inputs.fileName
                    fileSize: fileRow.inputs.fileSize
                    fromCloudDrive: fileRow.inputs.fromCloudDrive
                    messageId: fileRow.objectId
                    isOwn: fileRow.isOwn
                    onLongPress: () => fileRow.actions.showFileMenu(fileRow.inputs.path, fileRow.inputs.fileName,
                                                                    fileRow.inputs.url, fileRow.actions.menuAnchor())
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

            drawnKind: "audio"

            content: AudioMessageWidget {
                objectName: "audioContent"
                path: audioRow.inputs.path
                url: audioRow.inputs.url
                duration: audioRow.inputs.duration
                fileName: audioRow.inputs.fileName
                isOwn: audioRow.isOwn
                // A read-only list offers no voice menu.
                onMenuRequest: audioRow.readOnly ? null : point => audioRow.actions.showAudioMessageMenu(point)
            }
        }
    }

    DelegateChoice {
        roleValue: "music"

        Row {
            id: musicRow

            drawnKind: "music"

            contentHasLongPress: true
            content: MusicMessageWidget {
                objectName: "musicContent"
                fileName: musicRow.inputs.fileName
                duration: musicRow.inputs.duration
                fileSize: musicRow.inputs.fileSize
                isOwn: musicRow.isOwn
                onTap: () => musicRow.actions.openMediaPreview()
                onLongPress: () => musicRow.actions.showAudioMenu(musicRow.inputs.menuPath, musicRow.inputs.url,
                                                                  musicRow.inputs.fileName,
                                                                  musicRow.actions.menuAnchor())
            }
        }
    }

    DelegateChoice {
        roleValue: "chatRecord"

        Row {
            id: recordRow

            drawnKind: "chatRecord"

            contentHasLongPress: true
            content: ChatRecordMessageWidget {
                objectName: "chatRecordContent"
                content: recordRow.inputs.content
                onTap: () => recordRow.actions.handleChatRecordTap()
                onLongPress: () => recordRow.actions.showMessageMenu(recordRow.actions.menuAnchor())
            }
        }
    }

    DelegateChoice {
        roleValue: "image"

        Row {
            id: imageRow

            drawnKind: "image"

            contentHasLongPress: true
            content: ImageMessageWidget {
                objectName: "imageContent"
                // A local file is shown only on the sender's own device.
                path: imageRow.inputs.path
                url: imageRow.inputs.url
                thumbnail: imageRow.inputs.thumbnail
                bytes: imageRow.inputs.bytes === undefined ? null : imageRow.inputs.bytes
                onTap: () => imageRow.actions.openMediaPreview()
                onLongPress: () => imageRow.actions.showMediaMenuLegacy(imageRow.inputs.menuPath, "image",
                                                                        imageRow.actions.menuAnchor())
            }
        }
    }

    DelegateChoice {
        roleValue: "video"

        Row {
            id: videoRow

            drawnKind: "video"

            contentHasLongPress: true
            content: VideoMessageWidget {
                objectName: "videoContent"
                thumbnail: videoRow.inputs.thumbnail
                duration: videoRow.inputs.duration
                fileSize: videoRow.inputs.fileSize
                url: videoRow.inputs.url
                path: videoRow.inputs.path
                isUploading: videoRow.inputs.isUploading
                messageId: videoRow.inputs.messageId
                onOpen: () => videoRow.actions.openMediaPreview()
                onLongPress: () => videoRow.actions.showMediaMenuLegacy(videoRow.inputs.menuPath, "video",
                                                                        videoRow.actions.menuAnchor())
            }
        }
    }

    DelegateChoice {
        roleValue: "location"

        Row {
            id: locationRow

            drawnKind: "location"

            content: LocationMessageWidget {
                objectName: "locationContent"
                name: locationRow.inputs.name
                address: locationRow.inputs.address
                onTap: () => locationRow.actions.openLocationPreview()
                onLongPress: () => locationRow.actions.showMessageMenu(locationRow.actions.menuAnchor())
            }
        }
    }

    DelegateChoice {
        roleValue: "user"

        Row {
            id: userRow

            drawnKind: "user"

            content: ContactMessageWidget {
                objectName: "userContent"
                user: userRow.inputs.user
                onTap: () => userRow.actions.openContactDetail(userRow.inputs.user)
            }
        }
    }

    DelegateChoice {
        roleValue: "note"

        Row {
            id: noteRow

            drawnKind: "note"

            contentHasLongPress: true
            content: NoteMessageWidget {
                objectName: "noteContent"
                content: noteRow.inputs.content
                onTap: () => noteRow.actions.handleNoteTap()
                onLongPress: () => noteRow.actions.showMessageMenu(noteRow.actions.menuAnchor())
            }
        }
    }

    DelegateChoice {
        roleValue: "system"

        Row {
            id: systemRow

            drawnKind: "system"
            content: systemRow.noticeContent
        }
    }

    // Every other kind: a fixed text, without the text menu or the viewer.
    DelegateChoice {
        Row {
            id: otherRow

            content: TextMessageWidget {
                objectName: "unknownContent"
                text: otherRow.inputs.text
                isOwn: otherRow.isOwn
                maxLength: otherRow.inputs.maxLength
            }
        }
    }
}
