#pragma once

#include <QVariantList>
#include <chrono>
#include <optional>
#include <string>

namespace velquist {

// One method call on another application's object.
struct BusCall
{
    std::string service;
    std::string path;
    std::string interface;
    std::string method;
    // Qt's D-Bus types: int is "i", uint "u", QString "s", QStringList "as".
    QVariantList arguments;

    bool operator==(const BusCall&) const = default;
};

// The desktop session's message bus, where terminals such as gnome-terminal and konsole take
// requests for their tabs.
class SessionBus
{
  public:
    // How long a call may take: a terminal busy drawing still answers in far less.
    static constexpr std::chrono::milliseconds callTimeout{3000};

    virtual ~SessionBus() = default;

    // Whether there is a session bus to call at all.
    virtual bool isConnected() const = 0;
    // The reply's arguments in plain Qt types (a structure or an array is a list, a dictionary a list
    // of [key, value] lists, a variant its value, an object path its text); none when the bus, the
    // service, the object or the method is not there, or the call failed or was not answered in
    // `callTimeout`. Blocks: call it from a worker.
    virtual std::optional<QVariantList> call(const BusCall& call) = 0;
};

} // namespace velquist
