/*
 * Collects what a complaint is about from the page's properties, checks that a reason was picked,
 * and sends the report in a coroutine. Values pushed from QML are turned into plain variants as
 * they are set and read as optional text or a content map when the report leaves. submit() starts
 * submitReport(), which raises the submitting flag around the request and lowers it again once the
 * outcome is shown. Because the page can close or be destroyed during the wait, the outcome is
 * shown and the page popped after a check that it still stands.
 */
#include "features/chat/report_page_state.h"

#include "core/api/report_api.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/utils/error_text.h"
#include "shared/constants/theme_extensions.h"

#include <QJsonObject>
#include <QJSValue>
#include <QPointer>

#include <array>

using namespace Qt::StringLiterals;

namespace {
struct ReportReason
{
    QLatin1StringView key;
    // Must end in a zero, since reasons() hands it to fromUtf16() without a length.
    const char16_t *label;
};

// The key goes to the server as "reason"; the label is what the chip shows.
constexpr std::array kReportReasons{
    ReportReason{"spam"_L1, u"垃圾广告"},    ReportReason{"abuse"_L1, u"人身攻击/辱骂"},
    ReportReason{"illegal"_L1, u"违法违规"}, ReportReason{"fraud"_L1, u"欺诈行为"},
    ReportReason{"porn"_L1, u"色情低俗"},    ReportReason{"other"_L1, u"其他"},
};

// Shared by all instances and not owned; it is read at each submission, so a new client serves the
// next report, not one under way.
ReportApi *g_reportApi = nullptr;

// Arguments pushed from QML arrive as script values: their plain form.
QVariant plainArgument(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
}

// Tells a missing value from an empty one: an empty text counts as given, so targetLineOf() does
// not fall back to its default name for it.
std::optional<QString> givenText(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toString();
}

// Only a map is a message's content; anything else is sent as none.
std::optional<QJsonObject> contentMapOf(const QVariant &value)
{
    const QVariant plain = plainArgument(value);
    if (plain.metaType() == QMetaType::fromType<QJsonObject>()) return plain.toJsonObject();
    if (plain.metaType() == QMetaType::fromType<QVariantMap>()) return QJsonObject::fromVariantMap(plain.toMap());
    return std::nullopt;
}
} // namespace

ReportPageState::ReportPageState(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void ReportPageState::setTargetType(const QString &type)
{
    if (type == m_targetType) return;
    m_targetType = type;
    emit argumentsChanged();
}

void ReportPageState::setTargetId(const QString &id)
{
    if (id == m_targetId) return;
    m_targetId = id;
    emit argumentsChanged();
}

void ReportPageState::setConversationId(const QVariant &id)
{
    // Stored in plain form so that an undefined or null script value later reads as none in
    // givenText(). There is no comparison with the old value, so listeners are told at every set.
    m_conversationId = plainArgument(id);
    emit argumentsChanged();
}

void ReportPageState::setTargetName(const QVariant &name)
{
    m_targetName = plainArgument(name);
    emit argumentsChanged();
}

void ReportPageState::setMessageContent(const QVariant &content)
{
    m_messageContent = plainArgument(content);
    emit argumentsChanged();
}

QString ReportPageState::targetLine() const
{
    return targetLineOf(m_targetType, givenText(m_targetName));
}

QString ReportPageState::targetLineOf(const QString &targetType, const std::optional<QString> &targetName)
{
    // The type is tested before the name: a message or conversation keeps its fixed wording even
    // when a name was given.
    const QString target = targetType == "message"_L1        ? u"该消息"_s
                           : targetType == "conversation"_L1 ? u"该群聊/会话"_s
                                                             : targetName.value_or(u"该用户"_s);
    return u"您正在举报"_s + target;
}

QVariantList ReportPageState::reasons()
{
    QVariantList reasons;
    for (const ReportReason &reason : kReportReasons)
        reasons.append(QVariantMap{{u"key"_s, QString(reason.key)}, {u"label"_s, QString::fromUtf16(reason.label)}});
    return reasons;
}

void ReportPageState::setDescription(const QString &description)
{
    if (description == m_description) return;
    m_description = description;
    emit descriptionChanged();
}

void ReportPageState::selectReason(const QString &key)
{
    const bool known = std::any_of(kReportReasons.cbegin(), kReportReasons.cend(),
                                   [&key](const ReportReason &r) { return r.key == key; });
    // Choosing the current reason again leaves it chosen; a second tap does not clear it.
    if (!known || key == m_reason) return;
    m_reason = key;
    emit reasonChanged();
}

void ReportPageState::submit()
{
    // The task runs at once up to its first wait, so the flag is already up when a second press
    // arrives during a request.
    if (m_submitting) return;
    QCoro::connect(submitReport(), this, [] {});
}

void ReportPageState::setReportApi(ReportApi *api)
{
    g_reportApi = api;
}

// Climbs from this item until the parent is a navigator's stack view. The item reached there is
// the page itself, and the nearest navigator decides.
bool ReportPageState::pageStands() const
{
    // A popped page lives on through its exit transition: it stands while its
    // navigator still lists it. Outside every navigator nothing closes it.
    for (const QQuickItem *item = this; item; item = item->parentItem())
        if (const NavigatorState *navigator = NavigatorState::forStackView(item->parentItem()))
            return navigator->indexOfPage(item) >= 0;
    return true;
}

void ReportPageState::setSubmitting(bool submitting)
{
    if (submitting == m_submitting) return;
    m_submitting = submitting;
    emit submittingChanged();
}

QCoro::Task<> ReportPageState::submitReport()
{
    // Checked before the flag goes up, so the user can pick a reason and submit again right away.
    if (m_reason.isEmpty()) {
        ThemeExtensions::instance().showWarningSnackBar(this, u"请选择举报原因"_s);
        co_return;
    }
    setSubmitting(true);
    // The item may be destroyed while the coroutine waits; after the wait no member may be touched
    // until this pointer has been tested.
    const QPointer self(this);
    ReportApi &api = g_reportApi ? *g_reportApi : ReportApi::instance();
    // Kept outside the try block so that the check for a closed page comes before both the error
    // and the success message.
    std::optional<QString> failure;
    try {
        // The form is read here, before the wait, so later edits do not reach this report. An
        // exception from the call or from the wait ends up in the same handler.
        auto report = api.submit(m_targetType, m_targetId, m_reason, m_description.trimmed(),
                                 givenText(m_conversationId), contentMapOf(m_messageContent));
        co_await report;
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // The page closed while the report was on its way: nobody to tell, and
    // nothing of this page left to close.
    if (!self || !self->pageStands()) co_return;
    if (failure) {
        // The form stays as it was for another try.
        ThemeExtensions::instance().showErrorSnackBar(this, u"举报提交失败: "_s + *failure);
        // Lets submit() through again.
        setSubmitting(false);
        co_return;
    }
    ThemeExtensions::instance().showSuccessSnackBar(this, u"举报已提交，我们会尽快核实处理"_s);
    setSubmitting(false);
    CustomNavigator::of().pop();
}
