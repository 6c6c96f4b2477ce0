#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One object of the accessibility tree: the bus name of the application
// that serves it and its object path.
struct AtSpiNode
{
    QString service;
    QString path;

    bool operator==(const AtSpiNode &) const = default;
};

// What a screen reader or an automation tool sees of the desktop: a client
// of an AT-SPI accessibility bus that reads the tree the applications
// registered there and drives them through their accessible interfaces
// only (names, roles, states, actions, editable text), never through the
// applications' own code.
class AtSpiClient
{
public:
    // States of a node (AtspiStateType), as far as the tests ask for them.
    enum State {
        Checked = 4,
        Enabled = 8,
        Focusable = 11,
        Focused = 12,
        Sensitive = 24,
        Showing = 25,
        Visible = 30,
    };

    // Roles of a node (AtspiRole), as far as the tests ask for them.
    enum Role {
        Alert = 2,
        CheckBox = 7,
        Frame = 23,
        Label = 29,
        ListItem = 32,
        PageTab = 37,
        PasswordText = 40,
        PushButton = 43,
        Text = 61,
        ToolBar = 63,
        Link = 88,
    };

    explicit AtSpiClient(const QString &busAddress);
    ~AtSpiClient();
    AtSpiClient(const AtSpiClient &) = delete;
    AtSpiClient &operator=(const AtSpiClient &) = delete;

    bool isConnected() const { return m_bus.isConnected(); }

    // The applications registered on the bus (the desktop's children).
    QList<AtSpiNode> applications() const;
    // The first registered application named `name`, or none.
    std::optional<AtSpiNode> application(const QString &name) const;

    QString name(const AtSpiNode &node) const;
    QString description(const AtSpiNode &node) const;
    int role(const AtSpiNode &node) const;
    // The role's name as the application spells it (Qt: "push button", "check box"...).
    QString roleName(const AtSpiNode &node) const;
    QList<AtSpiNode> children(const AtSpiNode &node) const;
    bool hasState(const AtSpiNode &node, State state) const;
    // Showing on screen: visible in a shown window.
    bool isShowing(const AtSpiNode &node) const;

    // The names of the node's actions ("Press", "Toggle", "SetFocus"...).
    QStringList actions(const AtSpiNode &node) const;
    // Runs the action named `action`; false when the node has no such action
    // or the application refused it.
    bool doAction(const AtSpiNode &node, const QString &action) const;

    // Text nodes: the whole text, and replacing it as an assistive tool types.
    QString text(const AtSpiNode &node) const;
    bool setText(const AtSpiNode &node, const QString &text) const;

    // Depth first under `root` (itself included): the first showing node for
    // which `matches` holds, or none. Subtrees that are not showing are skipped.
    std::optional<AtSpiNode> find(const AtSpiNode &root, const std::function<bool(const AtSpiNode &)> &matches) const;
    // The first showing node of `role` named `name`.
    std::optional<AtSpiNode> find(const AtSpiNode &root, Role role, const QString &name) const;
    // Every showing node for which `matches` holds, depth first.
    QList<AtSpiNode> findAll(const AtSpiNode &root, const std::function<bool(const AtSpiNode &)> &matches) const;

    // "role name:name" of every showing named node under `root`, depth first:
    // what a failing test prints.
    QStringList describe(const AtSpiNode &root) const;

private:
    QList<uint> stateWords(const AtSpiNode &node) const;

    QDBusConnection m_bus;
};
