#pragma once

#include <QCoroTask>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantList>

#include <optional>

class ReportApi;

// The complaint form ("/report"). Placed inside the page, it holds the
// route's arguments (what is reported), the chosen reason, the description
// and whether a report is on its way, and sends the report on submit.
//
// A message report carries its conversation and a copy of the message's
// content map; a user or conversation report carries neither. The body
// leaves out an empty conversation id and a blank description.
class ReportPageState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // "message", "user" or "conversation".
    Q_PROPERTY(QString targetType READ targetType WRITE setTargetType NOTIFY argumentsChanged)
    Q_PROPERTY(QString targetId READ targetId WRITE setTargetId NOTIFY argumentsChanged)
    // Each none while undefined or null; a text or a map when given.
    Q_PROPERTY(QVariant conversationId READ conversationId WRITE setConversationId NOTIFY argumentsChanged)
    Q_PROPERTY(QVariant targetName READ targetName WRITE setTargetName NOTIFY argumentsChanged)
    Q_PROPERTY(QVariant messageContent READ messageContent WRITE setMessageContent NOTIFY argumentsChanged)
    // "您正在举报" and what is reported.
    Q_PROPERTY(QString targetLine READ targetLine NOTIFY argumentsChanged)
    // The reasons in display order, each {key, label}.
    Q_PROPERTY(QVariantList reasons READ reasons CONSTANT)
    // The chosen reason's key; empty until one is chosen.
    Q_PROPERTY(QString reason READ reason NOTIFY reasonChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(int descriptionMaxLength READ descriptionMaxLength CONSTANT)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)

public:
    static constexpr int kDescriptionMaxLength = 500;

    explicit ReportPageState(QQuickItem *parent = nullptr);

    QString targetType() const { return m_targetType; }
    void setTargetType(const QString &type);
    QString targetId() const { return m_targetId; }
    void setTargetId(const QString &id);
    QVariant conversationId() const { return m_conversationId; }
    void setConversationId(const QVariant &id);
    QVariant targetName() const { return m_targetName; }
    void setTargetName(const QVariant &name);
    QVariant messageContent() const { return m_messageContent; }
    void setMessageContent(const QVariant &content);
    QString targetLine() const;
    static QVariantList reasons();
    QString reason() const { return m_reason; }
    QString description() const { return m_description; }
    void setDescription(const QString &description);
    int descriptionMaxLength() const { return kDescriptionMaxLength; }
    bool submitting() const { return m_submitting; }

    // "您正在举报" followed by "该消息" (a message), "该群聊/会话" (a
    // conversation), else the target's name, or "该用户" without one; an
    // empty name adds nothing.
    static QString targetLineOf(const QString &targetType, const std::optional<QString> &targetName);

    // Makes `key` the chosen reason; an unknown key changes nothing.
    Q_INVOKABLE void selectReason(const QString &key);
    // Sends the report: without a reason only the warning "请选择举报原因";
    // then "举报已提交，我们会尽快核实处理" and the page closes, or
    // "举报提交失败: <error>" and the form stays filled. Nothing while a
    // report is on its way.
    Q_INVOKABLE void submit();

    // The client reports go through; none means ReportApi::instance().
    static void setReportApi(ReportApi *api);

signals:
    void argumentsChanged();
    void reasonChanged();
    void descriptionChanged();
    void submittingChanged();

private:
    QCoro::Task<> submitReport();
    bool pageStands() const;
    void setSubmitting(bool submitting);

    QString m_targetType = QStringLiteral("user");
    QString m_targetId;
    QVariant m_conversationId;
    QVariant m_targetName;
    QVariant m_messageContent;
    QString m_reason;
    QString m_description;
    bool m_submitting = false;
};
