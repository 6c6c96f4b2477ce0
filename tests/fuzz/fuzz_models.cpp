// Every model reader over any JSON object: the first byte picks the reader,
// the rest is the JSON text. A record a reader accepts is written and read
// again: the client keeps records it wrote (caches, the signed-in user) and
// must be able to read them back, unchanged from then on.
#include "core/api/ordered_json_object.h"
#include "core/models/client_config.h"
#include "core/models/cloud_file_model.h"
#include "core/models/contact_model.h"
#include "core/models/contact_request_model.h"
#include "core/models/conversation_info.h"
#include "core/models/conversation_model.h"
#include "core/models/conversation_notice.h"
#include "core/models/device_model.h"
#include "core/models/message_model.h"
#include "core/models/model_parse_error.h"
#include "core/models/user_model.h"
#include "core/models/user_settings.h"
#include "core/models/watermark_config.h"
#include "features/cloud_drive/shared_folder_model.h"
#include "features/cloud_drive/transfer_task_model.h"
#include "features/office/notification_unread_summary.h"
#include "fuzz_support.h"

#include <QJsonDocument>

#include <array>
#include <optional>

namespace {
template <typename Model>
void readWriteRead(const QJsonObject &json)
{
    Fuzz::requireStableRoundTrip<Model>(json, [](const QJsonObject &record) { return Model::fromJson(record); });
}

// Readers without a writer: reading must only refuse or succeed.
template <typename Model>
void readOnly(const QJsonObject &json)
{
    try {
        (void)Model::fromJson(json);
    } catch (const ModelParseError &) {
    }
}

// Cloud-drive entries: the writer uses the model's own names, not the
// server's, so a written entry does not come back equal; it must still read.
void readCloudFile(const QJsonObject &json)
{
    std::optional<CloudFileModel> file;
    try {
        file = CloudFileModel::fromMap(json);
    } catch (const ModelParseError &) {
        return;
    }
    try {
        (void)CloudFileModel::fromMap(file->toMap().toJsonObject());
    } catch (const ModelParseError &) {
        Fuzz::require(false, "a cloud file the writer wrote does not read back");
    }
}

// Transfer records: what the writer wrote reads back, and stays as it is
// from then on.
void readTransferTask(const QJsonObject &json)
{
    std::optional<TransferTaskModel> task;
    try {
        task = TransferTaskModel::fromMap(json);
    } catch (const ModelParseError &) {
        return;
    }
    const QByteArray written = task->toMap().toJsonText();
    std::optional<TransferTaskModel> again;
    try {
        again = TransferTaskModel::fromMap(task->toMap().toJsonObject());
    } catch (const ModelParseError &) {
        Fuzz::require(false, "a transfer record the writer wrote does not read back");
    }
    Fuzz::require(again->toMap().toJsonText() == written, "a written transfer record changes when read again");
}

// Shared folders: what the writer wrote reads back, and stays as it is from
// then on.
void readSharedFolder(const QJsonObject &json)
{
    std::optional<SharedFolderModel> folder;
    try {
        folder = SharedFolderModel::fromMap(json);
    } catch (const ModelParseError &) {
        return;
    }
    const QString written = folder->toJson();
    std::optional<SharedFolderModel> again;
    try {
        again = SharedFolderModel::fromMap(QJsonDocument::fromJson(written.toUtf8()).object());
    } catch (const ModelParseError &) {
        Fuzz::require(false, "a shared folder the writer wrote does not read back");
    }
    Fuzz::require(again->toJson() == written, "a written shared folder changes when read again");
}

// One line per reader.
constexpr std::array kReaders{
    &readWriteRead<UserModel>,
    &readWriteRead<UserSettings>,
    &readWriteRead<DeviceModel>,
    &readWriteRead<MessageModel>,
    &readWriteRead<ConversationNotice>,
    &readWriteRead<ConversationInfo>,
    &readWriteRead<ConversationModel>,
    &readWriteRead<ContactModel>,
    &readWriteRead<ContactRequestModel>,
    &readOnly<ClientConfig>,
    &readOnly<WatermarkConfig>,
    &readOnly<NotificationUnreadSummary>,
    &readCloudFile,
    &readTransferTask,
    &readSharedFolder,
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    kReaders[data[0] % kReaders.size()](Fuzz::jsonObject(data + 1, size - 1));
    return 0;
}
