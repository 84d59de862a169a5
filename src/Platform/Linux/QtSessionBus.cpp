/*
 * Sends method calls over a Qt D-Bus connection and returns each reply's arguments as plain Qt
 * values. call builds the message from BusCall's strings and blocks for the reply for up to
 * SessionBus::callTimeout. It logs a failed reply at debug level and returns nothing for it. plain
 * and elements recurse through QDBusArgument containers, removing D-Bus wrapper types at every
 * level.
 */
#include "Platform/Linux/QtSessionBus.h"

#include "Shared/Log.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace velquist {

namespace {

// A reply's value in plain Qt types: a structure or an array becomes a list, a dictionary a list
// of [key, value] lists, a variant its value, an object path its text. Bounded in depth against a hostile
// reply.
QVariant plain(const QVariant& value, int depth = 0);

QVariantList elements(const QDBusArgument& argument, int depth)
{
    QVariantList list;
    // Each asVariant call consumes one element and moves the argument's read position forward.
    while (!argument.atEnd()) {
        if (argument.currentType() == QDBusArgument::MapEntryType) {
            argument.beginMapEntry();
            // The key must be read before the value, because each read consumes the next element
            // of the entry.
            QVariant key = plain(argument.asVariant(), depth + 1);
            QVariant entry = plain(argument.asVariant(), depth + 1);
            argument.endMapEntry();
            list.push_back(QVariantList{std::move(key), std::move(entry)});
        } else {
            list.push_back(plain(argument.asVariant(), depth + 1));
        }
    }
    return list;
}

QVariant plain(const QVariant& value, int depth)
{
    // Past 32 levels a nested value becomes an invalid QVariant instead of recursing further. A
    // chain of 40 nested variants ends in an empty value at that depth.
    if (depth > 32)
        return {};
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant(), depth + 1);
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    // Basic values such as numbers and strings are already plain and pass through unchanged.
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    const auto argument = value.value<QDBusArgument>();
    QVariantList list;
    switch (argument.currentType()) {
    case QDBusArgument::StructureType:
        argument.beginStructure();
        list = elements(argument, depth);
        argument.endStructure();
        return list;
    case QDBusArgument::ArrayType:
        argument.beginArray();
        list = elements(argument, depth);
        argument.endArray();
        return list;
    case QDBusArgument::MapType:
        argument.beginMap();
        list = elements(argument, depth);
        argument.endMap();
        return list;
    default:
        // A basic type inside a QDBusArgument is extracted as a variant and run through plain
        // again.
        return plain(argument.asVariant(), depth + 1);
    }
}

} // namespace

QtSessionBus::QtSessionBus(QDBusConnection connection) : m_connection(std::move(connection)) {}

bool QtSessionBus::isConnected() const
{
    return m_connection.isConnected();
}

std::optional<QVariantList> QtSessionBus::call(const BusCall& call)
{
    // A disconnected bus gives nothing, without building a message.
    if (!m_connection.isConnected())
        return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromStdString(call.service), QString::fromStdString(call.path),
        QString::fromStdString(call.interface), QString::fromStdString(call.method));
    // A name from the outside that D-Bus would refuse makes an invalid message, not a call.
    if (message.type() != QDBusMessage::MethodCallMessage || message.service().isEmpty())
        return std::nullopt;
    message.setArguments(call.arguments);
    const QDBusMessage reply =
        m_connection.call(message, QDBus::Block, static_cast<int>(SessionBus::callTimeout.count()));
    // An error reply, or no reply within the timeout, ends here.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        Log::debug("bus", call.interface + "." + call.method + " on " + call.service + call.path +
                              " failed: " + reply.errorName().toStdString());
        return std::nullopt;
    }
    QVariantList arguments;
    for (const QVariant& argument : reply.arguments())
        arguments.push_back(plain(argument));
    return arguments;
}

} // namespace velquist
