/*
 * Runs a line-based JSON command channel inside the SNMP agent's event loop. OpenControlChannel
 * binds the Unix-domain socket and registers it for reading; from then on the loop calls OnConnect
 * for a new client and OnClientData for its bytes, which are cut into lines and passed to
 * RunControlCommand, with the reply sent back on the same socket. The scenario, the listening
 * descriptor and the clients' buffers are file-wide state shared by these callbacks.
 * CloseControlChannel takes the clients down first, then the listening socket and its path.
 */
#include "QvxsimControl.h"

// The library's headers go in this order: configuration, library, agent.
#include <net-snmp/net-snmp-config.h>

#include <net-snmp/net-snmp-includes.h>

#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "QvxsimBehaviour.h"

using nlohmann::json;

namespace {

// Set by OpenControlChannel before a callback is registered, since OnClientData dereferences it
// without a test. It is not owned: the scenario must outlive the channel.
SimScenario* controlled = nullptr;
int listenFd = -1;
std::string socketPath;
// A client has an entry from its connection on, even with no bytes waiting, because
// CloseControlChannel finds the open sockets through this map.
std::map<int, std::string> pending;  // client socket -> bytes of an unfinished line

// A line longer than this is no command of ours.
constexpr std::size_t LINE_LIMIT = 1 << 20;

json Ok() {
    return json{{"ok", true}};
}

json Refused(const std::string& why) {
    return json{{"ok", false}, {"error", why}};
}

// Unregisters before closing: once closed, the same number can be given to another descriptor, and
// the loop would watch the wrong one. The erase destroys the client's buffer, so a caller holding
// a reference to it must not touch it afterwards.
void Drop(int fd) {
    unregister_readfd(fd);
    close(fd);
    pending.erase(fd);
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // send may take only part of the text, so the loop goes on from done. MSG_NOSIGNAL makes a
        // client that has gone an error here instead of a SIGPIPE, which would end the process by
        // default.
        const ssize_t written = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

void OnClientData(int fd, void*) {
    char bytes[4096];
    const ssize_t count = recv(fd, bytes, sizeof(bytes), 0);
    // 0 means the client closed its side, a negative count an error; either way an unfinished line
    // is discarded with the client.
    if (count <= 0) {
        Drop(fd);
        return;
    }
    std::string& buffer = pending[fd];
    buffer.append(bytes, static_cast<std::size_t>(count));
    std::size_t end = 0;
    // One read may hold several commands or a part of one: after "A\nB\nC" lines A and B are run
    // and C waits for the next read.
    while ((end = buffer.find('\n')) != std::string::npos) {
        const std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        json reply;
        // A line that does not parse is answered with an error and the connection stays open, so
        // the lines behind it still run.
        try {
            reply = RunControlCommand(*controlled, json::parse(line));
        } catch (const json::exception& e) {
            reply = Refused(std::string("not a JSON command: ") + e.what());
        }
        if (!WriteAll(fd, reply.dump() + "\n")) {
            Drop(fd);
            return;
        }
    }
    // Complete lines have been taken out by now, so the limit applies to the unfinished rest
    // alone.
    if (buffer.size() > LINE_LIMIT) {
        Drop(fd);
    }
}

void OnConnect(int fd, void*) {
    const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
        return;
    }
    // Replies are written whole; a client that stops reading is let go
    // instead of holding up the agent.
    timeval limit{5, 0};
    setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    if (register_readfd(client, OnClientData, nullptr) != FD_REGISTERED_OK) {
        close(client);
        return;
    }
    pending[client];
}

}  // namespace

json RunControlCommand(SimScenario& scenario, const json& command) {
    if (!command.is_object() || !command.contains("command") || !command["command"].is_string()) {
        return Refused("a command is a JSON object with a \"command\" text");
    }
    const std::string name = command["command"].get<std::string>();
    SimMib& mib = scenario.mib;
    // Errors thrown while a command is parsed or run end in the catch below and become a refusal,
    // so they do not reach the event loop.
    try {
        if (name == "ping") {
            return Ok();
        }
        if (name == "set-object") {
            SimObject object;
            // The object is parsed before the MIB is touched, so a parse that throws changes
            // nothing.
            const SimOid at = ParseObject(command.value("object", json()), object);
            mib.SetObject(at, object);
            return Ok();
        }
        if (name == "get-object") {
            const SimOid at = ParseOidField(command);
            const SimObject* object = mib.Find(at);
            if (object == nullptr) {
                return Refused("no object " + SimOidText(at));
            }
            json reply = Ok();
            reply["object"] = ObjectToJson(mib, at, *object);
            return reply;
        }
        if (name == "list-objects") {
            SimOid under;
            // An "oid" that is present but does not parse is refused, not treated as absent, which
            // would list everything.
            if (command.contains("oid")) {
                const auto prefix = command["oid"].is_string()
                                        ? ParseSimOid(command["oid"].get<std::string>())
                                        : std::nullopt;
                if (!prefix) {
                    return Refused("\"oid\" must be an OID text");
                }
                under = *prefix;
            }
            json reply = Ok();
            reply["objects"] = ObjectsToJson(mib, under);
            return reply;
        }
        if (name == "remove-object") {
            const SimOid at = ParseOidField(command);
            return mib.RemoveObject(at) ? Ok() : Refused("no object " + SimOidText(at));
        }
        if (name == "set-fault") {
            SimFault fault;
            const SimOid at = ParseFault(command.value("fault", json()), fault);
            mib.SetFault(at, fault);
            return Ok();
        }
        if (name == "clear-faults") {
            if (command.contains("oid")) {
                mib.ClearFault(ParseOidField(command));
            } else {
                mib.ClearFaults();
            }
            return Ok();
        }
        if (name == "log") {
            json reply = Ok();
            reply["requests"] = RequestLogToJson(mib);
            return reply;
        }
        if (name == "counters") {
            json reply = Ok();
            reply["get"] = mib.RequestCount(SimRequestType::Get);
            reply["getnext"] = mib.RequestCount(SimRequestType::GetNext);
            reply["set"] = mib.RequestCount(SimRequestType::Set);
            return reply;
        }
        if (name == "clear-log") {
            mib.ClearLog();
            return Ok();
        }
        // Analyzers and ports are numbered from 1 by the builder; a missing number is passed on as
        // 0.
        if (name == "set-behaviour" || name == "append-log" || name == "clear-port-log") {
            const int analyzer = command.value("analyzer", 0);
            const int port = command.value("port", 0);
            if (name == "set-behaviour") {
                UpdatePortBehaviour(mib, analyzer, port, command.value("behaviour", json()));
            } else if (name == "append-log") {
                AppendPortLog(mib, analyzer, port, command);
            } else {
                ClearPortLog(mib, analyzer, port, command);
            }
            return Ok();
        }
    } catch (const std::exception& e) {
        return Refused(e.what());
    }
    return Refused("unknown command \"" + name + "\"");
}

bool OpenControlChannel(const std::string& path, SimScenario& scenario, std::string& error) {
    controlled = &scenario;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path is copied with its terminating zero, so a path as long as sun_path itself is
    // already too long.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        error = "control socket path is empty or too long: " + path;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Only a stale socket is replaced, never another kind of file.
    struct stat existing {};
    // lstat does not follow a symbolic link, so a link is left in place even when it points to a
    // socket.
    if (lstat(path.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) {
        unlink(path.c_str());
    }
    listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0) {
        error = std::string("cannot make the control socket: ") + std::strerror(errno);
        return false;
    }
    // Whoever may connect may change every answer: the owner only.
    const mode_t previous = umask(0077);
    const int bound = bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // The umask belongs to the whole process, so it is put back as soon as bind has created the
    // file.
    umask(previous);
    if (bound != 0 || listen(listenFd, 8) != 0) {
        // The message is made before close, which may change errno.
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        close(listenFd);
        listenFd = -1;
        return false;
    }
    if (register_readfd(listenFd, OnConnect, nullptr) != FD_REGISTERED_OK) {
        error = "cannot add the control socket to the event loop";
        close(listenFd);
        listenFd = -1;
        return false;
    }
    socketPath = path;
    return true;
}

// Does nothing when the channel is not open, so a second call is harmless. Drop erases the entry
// it is given, hence the fresh begin() each time round.
void CloseControlChannel() {
    while (!pending.empty()) {
        Drop(pending.begin()->first);
    }
    if (listenFd >= 0) {
        unregister_readfd(listenFd);
        close(listenFd);
        listenFd = -1;
        unlink(socketPath.c_str());
    }
}
