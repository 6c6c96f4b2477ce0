/*
 * Reads and drives an accessibility tree through blocking D-Bus calls. A query sends a method call
 * to the node's service and path and takes the first value of the reply; a failed call becomes an
 * empty value, so callers see an empty name, no children or false rather than an error. Nodes are
 * plain addresses and nothing about them is cached, so each query asks the application again. The
 * tree search checks a node's state before it matches or descends, and the find and describe
 * methods are built on it.
 */
#include "atspi_client.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

namespace {
const auto kRegistryService = u"org.a11y.atspi.Registry"_s;
const auto kRootPath = u"/org/a11y/atspi/accessible/root"_s;
const auto kAccessibleInterface = u"org.a11y.atspi.Accessible"_s;
const auto kActionInterface = u"org.a11y.atspi.Action"_s;
// A node whose subtree has more than this many levels is taken for a loop.
constexpr int kMaxTreeDepth = 64;

// Waits up to 5 seconds for the reply. QDBus::Block runs no event loop meanwhile, so a node served
// by the calling thread could not answer.
QDBusMessage callOn(const QDBusConnection &bus, const AtSpiNode &node, const QString &interface, const QString &method,
                    const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, 5000);
}

// An error reply can carry its message text as an argument, hence the check of the type before the
// first argument is taken for a result.
QVariant firstResult(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().constFirst();
}

// Compound D-Bus values arrive as an undecoded QDBusArgument, here an array of (service, path)
// structures. The fields have to be read in that order and between matching begin and end calls.
// The invalid value of a failed call gives an empty list.
QList<AtSpiNode> nodesIn(const QVariant &value)
{
    QList<AtSpiNode> nodes;
    if (!value.canConvert<QDBusArgument>()) return nodes;
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        AtSpiNode node;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> node.service >> path;
        argument.endStructure();
        node.path = path.path();
        nodes.append(node);
    }
    argument.endArray();
    return nodes;
}

// Gives each client a connection name of its own: connectToBus() returns the existing connection
// for a name already in use, whatever address is asked for.
int connectionSerial = 0;

// Whether the state set `words` (AT-SPI's two 32-bit words) holds `bit`.
bool hasBit(const QList<uint> &words, int bit)
{
    // Bit 25 is in word 0, bit 33 would be bit 1 of word 1. A missing word counts as clear, so
    // after a failed state query no state is set.
    return bit / 32 < words.size() && (words[bit / 32] & (1u << (bit % 32))) != 0;
}
} // namespace

AtSpiClient::AtSpiClient(const QString &busAddress)
    : m_bus(QDBusConnection::connectToBus(busAddress, u"atspi-client-%1"_s.arg(++connectionSerial)))
{
}

AtSpiClient::~AtSpiClient()
{
    QDBusConnection::disconnectFromBus(m_bus.name());
}

QList<AtSpiNode> AtSpiClient::applications() const
{
    // The registry serves the desktop as an ordinary node, so the same call that lists a widget's
    // children lists the applications.
    return children({kRegistryService, kRootPath});
}

std::optional<AtSpiNode> AtSpiClient::application(const QString &applicationName) const
{
    for (const AtSpiNode &node : applications())
        if (name(node) == applicationName) return node;
    return std::nullopt;
}

QString AtSpiClient::name(const AtSpiNode &node) const
{
    const QDBusMessage reply =
        callOn(m_bus, node, u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {kAccessibleInterface, u"Name"_s});
    // Properties.Get wraps its result in a D-Bus variant, which has to be opened before the string
    // can be read. A failed call gives the same empty string as a node without a name.
    return firstResult(reply).value<QDBusVariant>().variant().toString();
}

QString AtSpiClient::description(const AtSpiNode &node) const
{
    const QDBusMessage reply =
        callOn(m_bus, node, u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {kAccessibleInterface, u"Description"_s});
    return firstResult(reply).value<QDBusVariant>().variant().toString();
}

QString AtSpiClient::roleName(const AtSpiNode &node) const
{
    return firstResult(callOn(m_bus, node, kAccessibleInterface, u"GetRoleName"_s)).toString();
}

int AtSpiClient::role(const AtSpiNode &node) const
{
    return int(firstResult(callOn(m_bus, node, kAccessibleInterface, u"GetRole"_s)).toUInt());
}

QList<AtSpiNode> AtSpiClient::children(const AtSpiNode &node) const
{
    return nodesIn(firstResult(callOn(m_bus, node, kAccessibleInterface, u"GetChildren"_s)));
}

QList<uint> AtSpiClient::stateWords(const AtSpiNode &node) const
{
    QList<uint> words;
    const QVariant value = firstResult(callOn(m_bus, node, kAccessibleInterface, u"GetState"_s));
    if (value.canConvert<QDBusArgument>()) value.value<QDBusArgument>() >> words;
    return words;
}

bool AtSpiClient::hasState(const AtSpiNode &node, State state) const
{
    return hasBit(stateWords(node), state);
}

bool AtSpiClient::isShowing(const AtSpiNode &node) const
{
    // The words are fetched once for both bits, which saves a call and takes both from the same
    // moment.
    const QList<uint> words = stateWords(node);
    return hasBit(words, Showing) && hasBit(words, Visible);
}

QStringList AtSpiClient::actions(const AtSpiNode &node) const
{
    QStringList names;
    const QVariant value = firstResult(callOn(m_bus, node, kActionInterface, u"GetActions"_s));
    if (!value.canConvert<QDBusArgument>()) return names;
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString actionName, description, keyBinding;
        argument.beginStructure();
        // All three fields are read to reach the end of the structure, though just the name is
        // kept. The order of the names matters, as doAction() uses it.
        argument >> actionName >> description >> keyBinding;
        argument.endStructure();
        names.append(actionName);
    }
    argument.endArray();
    return names;
}

bool AtSpiClient::doAction(const AtSpiNode &node, const QString &action) const
{
    const qsizetype index = actions(node).indexOf(action);
    if (index < 0) return false;
    // DoAction takes a position, not a name: with the actions "Press" and "SetFocus", "SetFocus"
    // is 1. The cast keeps the argument a 32-bit D-Bus integer, where a qsizetype would go out as
    // a 64-bit one on common platforms.
    return firstResult(callOn(m_bus, node, kActionInterface, u"DoAction"_s, {int(index)})).toBool();
}

QString AtSpiClient::text(const AtSpiNode &node) const
{
    // The end offset -1 stands for the end of the text.
    return firstResult(callOn(m_bus, node, u"org.a11y.atspi.Text"_s, u"GetText"_s, {0, -1})).toString();
}

bool AtSpiClient::setText(const AtSpiNode &node, const QString &text) const
{
    return firstResult(callOn(m_bus, node, u"org.a11y.atspi.EditableText"_s, u"SetTextContents"_s, {text})).toBool();
}

QList<AtSpiNode> AtSpiClient::findAll(const AtSpiNode &root,
                                      const std::function<bool(const AtSpiNode &)> &matches) const
{
    QList<AtSpiNode> found;
    const std::function<void(const AtSpiNode &, int)> walk = [&](const AtSpiNode &node, int depth) {
        // A node that is not showing ends the walk for its whole subtree, even if something below
        // it would match.
        if (depth > kMaxTreeDepth || !isShowing(node)) return;
        if (matches(node)) found.append(node);
        for (const AtSpiNode &child : children(node))
            walk(child, depth + 1);
    };
    // An application node itself has no showing state; its windows do.
    if (root.path.endsWith(u"/root"_s)) {
        // The application node is not offered to `matches`; its children start at depth 1, as they
        // would below a root that is walked itself.
        for (const AtSpiNode &child : children(root))
            walk(child, 1);
    } else {
        walk(root, 0);
    }
    return found;
}

std::optional<AtSpiNode> AtSpiClient::find(const AtSpiNode &root,
                                           const std::function<bool(const AtSpiNode &)> &matches) const
{
    // The whole tree is walked even when the first match comes early, so `matches` is also called
    // for the nodes after it.
    const QList<AtSpiNode> found = findAll(root, matches);
    if (found.isEmpty()) return std::nullopt;
    return found.constFirst();
}

std::optional<AtSpiNode> AtSpiClient::find(const AtSpiNode &root, Role nodeRole, const QString &nodeName) const
{
    // The name is compared first, so the second call, for the role, is made just for nodes with
    // the right name.
    return find(root, [&](const AtSpiNode &node) { return name(node) == nodeName && role(node) == nodeRole; });
}

QStringList AtSpiClient::describe(const AtSpiNode &root) const
{
    QStringList entries;
    // Used for the walk alone: the predicate records the entry and returns false, which leaves
    // findAll()'s own list empty.
    findAll(root, [&](const AtSpiNode &node) {
        const QString nodeName = name(node);
        if (!nodeName.isEmpty()) entries.append(roleName(node) + u':' + nodeName);
        return false;
    });
    return entries;
}
