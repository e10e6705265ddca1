/*
 * Serves a scenario's simulated objects over SNMP through the net-snmp agent library and spoils
 * chosen replies on purpose. A GET, GETNEXT or SET reaches ReceiveRequest first, which passes it
 * to the library; the library calls HandleRequests for the values, and the encoded reply leaves
 * through SendReply. Faults that the library cannot express wait in replyChange until SendReply
 * applies them to the octets. This state has no lock, so requests must be processed on the one
 * thread that runs RunSimAgent. StartSimAgent must succeed before that loop is run, StopSimAgent
 * wakes and ends it through a pipe, and EndSimAgent follows once it has returned.
 */
#include "QvxsimAgent.h"

#include "QvxsimBehaviour.h"

// The library's headers go in this order: configuration, library, agent.
#include <net-snmp/net-snmp-config.h>

#include <net-snmp/net-snmp-includes.h>

#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

// The session the library made for the one transport registered above; it
// is exported by the agent library though no header declares it.
extern "C" netsnmp_session* main_session;

namespace {

// Belongs to the caller of StartSimAgent and must outlive the loop, because the request handlers
// use it without a null check.
SimScenario* served = nullptr;

// Cleared on the loop's own thread by OnWake; StopSimAgent writes to the pipe instead of touching
// this flag.
bool running = false;
// Read end first, then write end; -1 means not open, which StopSimAgent and EndSimAgent test.
int wakePipe[2] = {-1, -1};

// What the handler asks of the reply of the request being processed; the
// reply is sent right after the handler, on the same turn of the loop.
// Changes of a reply's binding list that the library cannot make itself
// (a SET's reply is the request's own list; a GET's bindings are the
// requests being processed).
enum class BindingEdit { None, DropLast, DuplicateLast, RenameFirst };

// One change serves the whole reply, not one binding: when several bindings of a request ask for
// an edit, the last one asked for stands, and drop overrides the rest.
struct ReplyChange {
    bool drop = false;
    int errorStatus = 0;  // 0: as the library encoded it
    BindingEdit edit = BindingEdit::None;
};
// Cleared both when a request arrives and when its reply is sent, so that a fault cannot spill
// over into the next reply.
ReplyChange replyChange;

// The transport's own send function, kept when SendReply takes its place.
int (*librarySend)(netsnmp_transport*, const void*, int, void**, int*) = nullptr;

// length counts sub-identifiers, not bytes.
SimOid ToSimOid(const oid* name, size_t length) {
    return SimOid(name, name + length);
}

// Converts element by element, so the library's sub-identifiers may differ in width from the
// simulator's.
std::vector<oid> ToLibraryOid(const SimOid& name) {
    return std::vector<oid>(name.begin(), name.end());
}

// A type without a case here yields a value with only its type set; number, octets and oid keep
// their defaults.
SimValue FromVariable(const netsnmp_variable_list& variable) {
    SimValue value;
    value.type = variable.type;
    switch (variable.type) {
        case ASN_INTEGER:
            // The library holds integers in a long; the cast keeps the low 32 bits as a signed
            // number, so 4294967295 becomes -1.
            value.number = static_cast<std::int32_t>(*variable.val.integer);
            break;
        case ASN_COUNTER:
        case ASN_GAUGE:
        case ASN_TIMETICKS:
        case ASN_UINTEGER:
            // Going through 32 unsigned bits keeps 3000000000 positive.
            value.number = static_cast<std::uint32_t>(*variable.val.integer);
            break;
        case ASN_COUNTER64:
            // Each half sits in a long that may be 64 bits wide, hence the masks. High 1 and low 2
            // give 4294967298; a count of 2^63 or more is kept as the same bits in a negative
            // number, which SetVariable turns back.
            value.number = static_cast<std::int64_t>(
                ((static_cast<std::uint64_t>(variable.val.counter64->high) & 0xffffffffU) << 32) |
                (static_cast<std::uint64_t>(variable.val.counter64->low) & 0xffffffffU));
            break;
        case ASN_OCTET_STR:
        case ASN_OPAQUE:
        case ASN_IPADDRESS:
            if (variable.val.string != nullptr) {
                value.octets.assign(reinterpret_cast<const char*>(variable.val.string),
                                    variable.val_len);
            }
            break;
        case ASN_OBJECT_ID:
            if (variable.val.objid != nullptr) {
                // The library gives val_len in bytes, also for an OID.
                value.oid = ToSimOid(variable.val.objid, variable.val_len / sizeof(oid));
            }
            break;
        default:
            break;
    }
    return value;
}

// The reverse of FromVariable. The library copies the data it is handed, so the locals below may
// go out of scope after the call.
void SetVariable(netsnmp_variable_list* variable, const SimValue& value) {
    switch (value.type) {
        case SIM_INTEGER: {
            const long number = static_cast<long>(value.number);
            snmp_set_var_typed_value(variable, ASN_INTEGER, &number, sizeof(number));
            break;
        }
        case SIM_COUNTER32:
        case SIM_GAUGE32:
        case SIM_TIMETICKS:
        case SIM_UINTEGER32: {
            // Cut to 32 bits before widening, so that -1 is sent as 4294967295 and not as a 64-bit
            // number.
            const unsigned long number = static_cast<std::uint32_t>(value.number);
            snmp_set_var_typed_value(variable, value.type, &number, sizeof(number));
            break;
        }
        case SIM_COUNTER64: {
            const auto bits = static_cast<std::uint64_t>(value.number);
            // The reverse of the joining in FromVariable: 4294967298 is split into high 1 and low
            // 2.
            counter64 number{};
            number.high = static_cast<u_long>(bits >> 32);
            number.low = static_cast<u_long>(bits & 0xffffffffU);
            snmp_set_var_typed_value(variable, ASN_COUNTER64, &number, sizeof(number));
            break;
        }
        case SIM_OBJECT_IDENTIFIER: {
            const std::vector<oid> target = ToLibraryOid(value.oid);
            // The size is in bytes, not in sub-identifiers.
            snmp_set_var_typed_value(variable, ASN_OBJECT_ID, target.data(),
                                     target.size() * sizeof(oid));
            break;
        }
        default:
            // Strings, addresses and types without a case go out as their raw octets; number and
            // oid are ignored for them.
            snmp_set_var_typed_value(variable, value.type, value.octets.data(),
                                     value.octets.size());
            break;
    }
}

// Every request as it arrived, before the library looks at it: what a test
// sees in the log is what was on the wire.
int ReceiveRequest(int operation, netsnmp_session* session, int requestId, netsnmp_pdu* pdu,
                   void* magic) {
    // Other operations and commands go straight to the library at the end: they are not logged and
    // do not advance the behaviours.
    if (operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu != nullptr &&
        (pdu->command == SNMP_MSG_GET || pdu->command == SNMP_MSG_GETNEXT ||
         pdu->command == SNMP_MSG_SET)) {
        // A request that ended without a reply may have left its change behind.
        replyChange = ReplyChange{};
        SimRequestRecord record;
        record.time = SimClockSeconds();
        // Lives to the end of this block, so it spans the handling, the behaviours and the log
        // entry.
        const SimRequestMoment moment(record.time);
        record.type = pdu->command == SNMP_MSG_GET       ? SimRequestType::Get
                      : pdu->command == SNMP_MSG_GETNEXT ? SimRequestType::GetNext
                                                         : SimRequestType::Set;
        if (pdu->community != nullptr) {
            record.community.assign(reinterpret_cast<const char*>(pdu->community),
                                    pdu->community_len);
        }
        for (const netsnmp_variable_list* variable = pdu->variables; variable != nullptr;
             variable = variable->next_variable) {
            record.oids.push_back(ToSimOid(variable->name, variable->name_length));
            // Only a SET carries values that mean something; for it, values[i] belongs to oids[i].
            if (record.type == SimRequestType::Set) {
                record.values.push_back(FromVariable(*variable));
            }
        }
        // The order matters: the behaviours are brought up to date before the library asks for
        // values, they learn of the request only after it was handled, and the log comes last
        // because the record is moved into it.
        AdvanceBehaviours(served->mib);
        const int handled = handle_snmp_packet(operation, session, requestId, pdu, magic);
        AfterRequestBehaviours(served->mib, record);
        served->mib.Log(std::move(record));
        return handled;
    }
    return handle_snmp_packet(operation, session, requestId, pdu, magic);
}

// Answers one GET or GETNEXT binding with the object at at, faults applied;
// asked is the OID the binding named.
void Answer(netsnmp_agent_request_info* info, netsnmp_request_info* request, const SimOid& at,
            const SimObject* object, SimRequestType type, const SimOid& asked) {
    const SimFault* fault = served->mib.FaultFor(at, type);
    if (fault != nullptr) {
        switch (fault->kind) {
            case SimFaultKind::NoAnswer:
                // The answer is still built below, so that the library encodes a reply as usual;
                // SendReply then swallows it.
                replyChange.drop = true;
                break;
            case SimFaultKind::ErrorStatus:
                // The library turns statuses beyond genErr into v1 ones;
                // the reply is corrected on its way out.
                netsnmp_set_request_error(
                    info, request,
                    fault->errorStatus <= SIM_GEN_ERR ? fault->errorStatus : SIM_GEN_ERR);
                // A fault with status 13 is encoded as genErr, 5, and SendReply overwrites the 5
                // with 13.
                if (fault->errorStatus > SIM_GEN_ERR) {
                    replyChange.errorStatus = fault->errorStatus;
                }
                return;
            case SimFaultKind::WrongType:
                // A GETNEXT binding still carries the name asked for and needs the answering one;
                // a GET binding already has it.
                if (type == SimRequestType::GetNext) {
                    const std::vector<oid> name = ToLibraryOid(at);
                    snmp_set_var_objid(request->requestvb, name.data(), name.size());
                }
                // Returns before object is tested, so this fault gives a GET an answer even where
                // the scenario has no object.
                SetVariable(request->requestvb, fault->replacement);
                return;
            default:
                break;
        }
    }
    // Only a GET can get here without an object, since HandleRequests calls for a GETNEXT only
    // when a next object exists.
    if (object == nullptr) {
        netsnmp_set_request_error(info, request, SNMP_NOSUCHINSTANCE);
        return;
    }
    if (fault != nullptr && fault->kind == SimFaultKind::MissingBinding) {
        // The reply loses its last binding, whichever binding the fault was on.
        replyChange.edit = BindingEdit::DropLast;
    }
    SimValue value = served->mib.ValueOf(at, *object);
    if (fault != nullptr && fault->kind == SimFaultKind::WrongLength) {
        // Cuts or pads with zero octets: "abc" becomes "ab" for length 2 and "abc" plus two zeros
        // for length 5. Values sent from number or oid do not change, because SetVariable does not
        // read octets for them.
        value.octets.resize(fault->length, '\0');
    }
    SimOid name = at;
    if (fault != nullptr && fault->kind == SimFaultKind::WrongOid) {
        name.push_back(0);
    }
    if (fault != nullptr && fault->kind == SimFaultKind::NoAdvance &&
        type == SimRequestType::GetNext) {
        // Returns the name asked for, so a manager walking the tree makes no progress.
        name = asked;
    }
    // A GETNEXT binding must be renamed from the name asked for; a GET binding only when WrongOid
    // changed its name.
    if (type == SimRequestType::GetNext || name != at) {
        const std::vector<oid> libraryName = ToLibraryOid(name);
        snmp_set_var_objid(request->requestvb, libraryName.data(), libraryName.size());
    }
    SetVariable(request->requestvb, value);
    // The copy is appended to the reply's list with the name as sent, after any renaming, and
    // starts as a null until SetVariable gives it the same value.
    if (fault != nullptr && fault->kind == SimFaultKind::ExtraBinding && info->asp != nullptr &&
        info->asp->pdu != nullptr) {
        netsnmp_variable_list* extra =
            snmp_varlist_add_variable(&info->asp->pdu->variables, request->requestvb->name,
                                      request->requestvb->name_length, ASN_NULL, nullptr, 0);
        if (extra != nullptr) {
            SetVariable(extra, value);
        }
    }
}

// The library calls this once per mode. A SET comes in phases: the first checks the bindings and a
// later one writes them, and an error in the first keeps the library from committing, so a refused
// SET changes nothing. Errors are set on the single request, therefore the return value is the
// same in all cases.
int HandleRequests(netsnmp_mib_handler*, netsnmp_handler_registration*,
                   netsnmp_agent_request_info* info, netsnmp_request_info* requests) {
    SimMib& mib = served->mib;
    switch (info->mode) {
        case MODE_GET:
            for (netsnmp_request_info* r = requests; r != nullptr; r = r->next) {
                const SimOid at = ToSimOid(r->requestvb->name, r->requestvb->name_length);
                Answer(info, r, at, mib.Find(at), SimRequestType::Get, at);
            }
            break;
        case MODE_GETNEXT:
            for (netsnmp_request_info* r = requests; r != nullptr; r = r->next) {
                const SimOid from = ToSimOid(r->requestvb->name, r->requestvb->name_length);
                // With inclusive set, an object at exactly the name asked for counts as the next
                // one.
                const auto* next = mib.Next(from, r->inclusive != 0);
                // Past the last object the binding stays as it is, so that the
                // library answers noSuchName (v1's end of the MIB view).
                if (next != nullptr) {
                    Answer(info, r, next->first, &next->second, SimRequestType::GetNext, from);
                }
            }
            break;
        case MODE_SET_RESERVE1:
            for (netsnmp_request_info* r = requests; r != nullptr; r = r->next) {
                const SimOid at = ToSimOid(r->requestvb->name, r->requestvb->name_length);
                const SimValue written = FromVariable(*r->requestvb);
                const SimFault* fault = mib.FaultFor(at, SimRequestType::Set);
                // A fault with writes set applies only when that very integer is written: with 3,
                // a SET of 3 meets it, while a SET of 4 or of a string is treated as if there were
                // no fault.
                if (fault != nullptr && fault->writes &&
                    (written.type != SIM_INTEGER || written.number != *fault->writes)) {
                    fault = nullptr;
                }
                // The scenario's own verdict comes first; a NoAnswer or ErrorStatus fault below
                // replaces it, even where the SET would have been accepted.
                int status = mib.CheckSet(at, written);
                if (fault != nullptr && fault->kind == SimFaultKind::NoAnswer) {
                    // A request that is lost changes nothing.
                    replyChange.drop = true;
                    // The error only stops the library before it commits; the manager never sees
                    // it, as the reply is dropped.
                    status = SIM_GEN_ERR;
                } else if (fault != nullptr && fault->kind == SimFaultKind::ErrorStatus) {
                    status = fault->errorStatus <= SIM_GEN_ERR ? fault->errorStatus : SIM_GEN_ERR;
                    if (fault->errorStatus > SIM_GEN_ERR) {
                        replyChange.errorStatus = fault->errorStatus;
                    }
                }
                // The first refused binding ends the check, so the error is reported for that one
                // and later bindings are not looked at.
                if (status != SIM_NO_ERROR) {
                    netsnmp_set_request_error(info, r, status);
                    break;
                }
                if (fault != nullptr) {
                    // These faults spoil only the reply: the status is still good, so the SET goes
                    // on to be committed. They act on the first or last binding of the reply,
                    // whichever binding the fault was on.
                    switch (fault->kind) {
                        case SimFaultKind::WrongOid:
                            replyChange.edit = BindingEdit::RenameFirst;
                            break;
                        case SimFaultKind::ExtraBinding:
                            replyChange.edit = BindingEdit::DuplicateLast;
                            break;
                        case SimFaultKind::MissingBinding:
                            replyChange.edit = BindingEdit::DropLast;
                            break;
                        default:
                            break;
                    }
                }
            }
            break;
        case MODE_SET_COMMIT:
            for (netsnmp_request_info* r = requests; r != nullptr; r = r->next) {
                // The bindings were accepted in the first phase and are not checked again here.
                mib.ApplySet(ToSimOid(r->requestvb->name, r->requestvb->name_length),
                             FromVariable(*r->requestvb));
            }
            break;
        default:
            break;
    }
    return SNMP_ERR_NOERROR;
}

// Skips one BER header at data[position]; returns the content's length and
// moves position to the content, or -1 when the header does not fit.
long ReadBerHeader(const std::vector<unsigned char>& data, std::size_t& position) {
    // A header is at least a tag and one length octet.
    if (position + 2 > data.size()) {
        return -1;
    }
    ++position;  // tag
    long length = data[position++];
    // Long form: the low seven bits count the length octets that follow. 82 01 2C means two
    // octets, 1 * 256 + 44 = 300.
    if (length & 0x80) {
        const int count = static_cast<int>(length & 0x7f);
        // A count of 0 is the indefinite form, which is not supported; at most three octets keep
        // the length below 2^24.
        if (count == 0 || count > 3 || position + static_cast<std::size_t>(count) > data.size()) {
            return -1;
        }
        length = 0;
        for (int i = 0; i < count; ++i) {
            length = length * 256 + data[position++];
        }
    }
    // The content must lie wholly within data. position may have moved even when -1 is returned,
    // so the callers give up then.
    return position + static_cast<std::size_t>(length) <= data.size() ? length : -1;
}

// Rewrites the one-octet error status of an encoded v1 reply:
// SEQUENCE { version, community, PDU { request-id, error-status, ... } }.
bool RewriteErrorStatus(std::vector<unsigned char>& data, int status) {
    std::size_t position = 0;
    // Only the header is passed, which leaves position at the first element inside the message;
    // the elements skipped below have their content added as well.
    if (ReadBerHeader(data, position) < 0) {
        return false;
    }
    for (int skip = 0; skip < 2; ++skip) {  // version, community
        const long length = ReadBerHeader(data, position);
        if (length < 0) {
            return false;
        }
        position += static_cast<std::size_t>(length);
    }
    if (ReadBerHeader(data, position) < 0) {  // the PDU
        return false;
    }
    const long idLength = ReadBerHeader(data, position);
    if (idLength < 0) {
        return false;
    }
    position += static_cast<std::size_t>(idLength);
    // Expects an INTEGER, tag 02, with one content octet. Replacing that octet leaves all
    // enclosing lengths valid: 02 01 05 becomes 02 01 0D for status 13.
    if (position + 3 > data.size() || data[position] != 0x02 || data[position + 1] != 1) {
        return false;
    }
    data[position + 2] = static_cast<unsigned char>(status);
    return true;
}

// One encoded TLV: where it starts, where its content starts, where it ends.
struct Tlv {
    // Offsets into the buffer that was read, with end one past the last octet; they mean nothing
    // once that buffer is rebuilt.
    std::size_t start = 0;
    std::size_t content = 0;
    std::size_t end = 0;
};

// position is a copy here, so the caller's own does not move. For 30 82 01 2C at offset 0, start
// is 0, content is 4 and end is 304.
bool ReadTlv(const std::vector<unsigned char>& data, std::size_t position, Tlv& tlv) {
    tlv.start = position;
    const long length = ReadBerHeader(data, position);
    if (length < 0) {
        return false;
    }
    tlv.content = position;
    tlv.end = position + static_cast<std::size_t>(length);
    return true;
}

// The TLVs one after another inside [from, to).
bool ReadTlvs(const std::vector<unsigned char>& data, std::size_t from, std::size_t to,
              std::vector<Tlv>& tlvs) {
    // An empty range succeeds with no elements. An element that fits the buffer but runs past its
    // parent is refused, and each pass moves on by at least the two header octets.
    while (from < to) {
        Tlv tlv;
        if (!ReadTlv(data, from, tlv) || tlv.end > to) {
            return false;
        }
        tlvs.push_back(tlv);
        from = tlv.end;
    }
    return true;
}

// Lengths up to 127 take one octet; longer ones get a count octet first, so 300 becomes 82 01 2C.
void AppendHeader(std::vector<unsigned char>& out, unsigned char tag, std::size_t length) {
    out.push_back(tag);
    if (length < 0x80) {
        out.push_back(static_cast<unsigned char>(length));
        return;
    }
    std::vector<unsigned char> octets;
    for (std::size_t rest = length; rest != 0; rest >>= 8) {
        // The low octet is taken first and each later one goes in front, which leaves the most
        // significant octet first.
        octets.insert(octets.begin(), static_cast<unsigned char>(rest & 0xff));
    }
    out.push_back(static_cast<unsigned char>(0x80 | octets.size()));
    out.insert(out.end(), octets.begin(), octets.end());
}

// The length comes from the finished content, so nested elements have to be built from the inside
// out.
std::vector<unsigned char> Wrap(unsigned char tag, const std::vector<unsigned char>& content) {
    std::vector<unsigned char> out;
    AppendHeader(out, tag, content.size());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// Copies from up to but not including to; both must lie within data, as the offsets from ReadTlv
// do.
std::vector<unsigned char> Bytes(const std::vector<unsigned char>& data, std::size_t from,
                                 std::size_t to) {
    return std::vector<unsigned char>(data.begin() + static_cast<std::ptrdiff_t>(from),
                                      data.begin() + static_cast<std::ptrdiff_t>(to));
}

// Re-encodes a v1 reply, SEQUENCE { version, community, PDU { request-id,
// error-status, error-index, SEQUENCE OF SEQUENCE { name, value } } }, with
// its binding list changed. False when it is not of that form.
bool EditBindings(std::vector<unsigned char>& data, BindingEdit edit) {
    Tlv message;
    std::vector<Tlv> parts;
    if (!ReadTlv(data, 0, message) || !ReadTlvs(data, message.content, message.end, parts) ||
        parts.size() != 3) {
        return false;
    }
    const Tlv pdu = parts[2];
    std::vector<Tlv> fields;
    if (!ReadTlvs(data, pdu.content, pdu.end, fields) || fields.size() != 4) {
        return false;
    }
    std::vector<Tlv> bindings;
    if (!ReadTlvs(data, fields[3].content, fields[3].end, bindings)) {
        return false;
    }
    std::vector<std::vector<unsigned char>> encoded;
    // Each binding is copied with its header, so dropping or repeating one needs no decoding.
    for (const Tlv& binding : bindings) {
        encoded.push_back(Bytes(data, binding.start, binding.end));
    }
    switch (edit) {
        case BindingEdit::DropLast:
            // A reply without bindings stays as it is and still counts as edited; only RenameFirst
            // fails on one.
            if (!encoded.empty()) {
                encoded.pop_back();
            }
            break;
        case BindingEdit::DuplicateLast:
            if (!encoded.empty()) {
                encoded.push_back(encoded.back());
            }
            break;
        case BindingEdit::RenameFirst: {
            // One more sub-identifier, 0, at the end of the first name.
            std::vector<Tlv> pair;
            if (bindings.empty() || !ReadTlvs(data, bindings[0].content, bindings[0].end, pair) ||
                pair.size() != 2) {
                return false;
            }
            std::vector<unsigned char> name = Bytes(data, pair[0].content, pair[0].end);
            name.push_back(0);
            std::vector<unsigned char> content = Wrap(data[pair[0].start], name);
            const std::vector<unsigned char> value = Bytes(data, pair[1].start, pair[1].end);
            content.insert(content.end(), value.begin(), value.end());
            encoded[0] = Wrap(data[bindings[0].start], content);
            break;
        }
        case BindingEdit::None:
            break;
    }
    // Rebuilt outwards, from list to PDU to message, because a change in the list's length changes
    // the length in every header around it.
    std::vector<unsigned char> list;
    for (const std::vector<unsigned char>& binding : encoded) {
        list.insert(list.end(), binding.begin(), binding.end());
    }
    // The request id, error status and error index lie side by side and are copied in one piece.
    std::vector<unsigned char> pduContent = Bytes(data, fields[0].start, fields[2].end);
    const std::vector<unsigned char> wrappedList = Wrap(data[fields[3].start], list);
    pduContent.insert(pduContent.end(), wrappedList.begin(), wrappedList.end());
    std::vector<unsigned char> messageContent = Bytes(data, parts[0].start, parts[1].end);
    const std::vector<unsigned char> wrappedPdu = Wrap(data[pdu.start], pduContent);
    messageContent.insert(messageContent.end(), wrappedPdu.begin(), wrappedPdu.end());
    // data is replaced only here, so a return of false leaves it untouched, and the offsets above
    // are stale from now on.
    data = Wrap(data[message.start], messageContent);
    return true;
}

// Stands in for the transport's send function. It takes the pending change and clears it before
// anything else, so each change affects one send at most.
int SendReply(netsnmp_transport* transport, const void* buffer, int size, void** opaque,
              int* opaqueLength) {
    const ReplyChange change = replyChange;
    replyChange = ReplyChange{};
    if (change.drop) {
        return size;  // as if sent: the manager hears nothing
    }
    if ((change.errorStatus != 0 || change.edit != BindingEdit::None) && size > 0) {
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        std::vector<unsigned char> copy(bytes, bytes + size);
        // The mask keeps the status within 0 to 127, which fits one octet of a positive INTEGER.
        // The status is patched before the bindings are edited, and the re-encoding carries it
        // along.
        const bool statusDone =
            change.errorStatus == 0 || RewriteErrorStatus(copy, change.errorStatus & 0x7f);
        const bool editDone = change.edit == BindingEdit::None || EditBindings(copy, change.edit);
        if (statusDone && editDone) {
            const int sent = librarySend(transport, copy.data(), static_cast<int>(copy.size()),
                                         opaque, opaqueLength);
            // The library knows only the reply it encoded.
            return sent == static_cast<int>(copy.size()) ? size : sent;
        }
    }
    // Also the way out when a change could not be made: the library's reply then goes out
    // unaltered, not half changed.
    return librarySend(transport, buffer, size, opaque, opaqueLength);
}

void OnWake(int fd, void*) {
    char bytes[16];
    // Empties the pipe; as it is non-blocking, the read fails once nothing is left and the loop
    // ends.
    while (read(fd, bytes, sizeof(bytes)) > 0) {
    }
    running = false;
}

}  // namespace

// On false, error says why, and addressTaken is true only when the listening address was already
// in use. The scenario is kept by pointer, not copied.
bool StartSimAgent(SimScenario& scenario, const std::string& listen, std::string& error,
                   bool& addressTaken) {
    addressTaken = false;
    served = &scenario;
    // These settings have to be in place before the library starts, since it acts on them then;
    // the agent's behaviour comes from the scenario and not from the host's configuration files.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_LOAD_HOST_FILES, 1);
    // The simulator keeps no state: the library's persistent folder lies under
    // a device, where it can neither be made nor read, and nothing is left
    // behind by a simulator that is killed while it starts.
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, "/dev/null/qvxsim");
    // Numeric OIDs only: no MIB module is looked for (and none reported missing).
    setenv("MIBS", "", 1);
    netsnmp_set_mib_directory("");
    netsnmp_register_loghandler(NETSNMP_LOGHANDLER_STDERR, LOG_WARNING);

    // Role 0 is the master agent, which answers managers itself instead of serving under another
    // agent.
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 0);
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_NO_ROOT_ACCESS, 1);
    // Otherwise every request is logged.
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID,
                           NETSNMP_DS_AGENT_DONT_LOG_TCPWRAPPERS_CONNECTS, 1);
    // The listening transport is opened below, so that its replies pass
    // through SendReply; the library opens none of its own.
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_PORTS, "none");
    // The leading minus keeps the smux module from being started; the list is read by init_agent,
    // so this has to come first.
    add_to_init_list(const_cast<char*>("-smux"));
    init_agent("qvxsim");

    // One registration covers everything below 1.3; HandleRequests then looks up each binding's
    // full OID in the scenario. Write access is needed for SETs to arrive there at all.
    static const oid ROOT[] = {1, 3};
    netsnmp_handler_registration* registration = netsnmp_create_handler_registration(
        "qvxsim", HandleRequests, ROOT, OID_LENGTH(ROOT), HANDLER_CAN_RWRITE);
    if (registration == nullptr || netsnmp_register_handler(registration) != MIB_REGISTERED_OK) {
        error = "cannot register the object handler";
        return false;
    }
    // From any source: the agent listens only on the address it was given.
    const std::string readLine = "rocommunity " + scenario.readCommunity + " default";
    // This community may read as well as write.
    const std::string writeLine = "rwcommunity " + scenario.writeCommunity + " default";
    netsnmp_config(const_cast<char*>(readLine.c_str()));
    netsnmp_config(const_cast<char*>(writeLine.c_str()));
    init_snmp("qvxsim");
    if (init_master_agent() != 0) {
        error = "cannot start the agent";
        return false;
    }
    // Cleared so that a failure below is not explained by an error left from an earlier call.
    errno = 0;
    netsnmp_transport* transport = netsnmp_transport_open_server("qvxsim", listen.c_str());
    if (transport == nullptr) {
        addressTaken = errno == EADDRINUSE;
        error =
            "cannot listen on " + listen + (errno != 0 ? ": " + std::string(strerror(errno)) : "");
        return false;
    }
    // The library's function is saved before it is replaced, because SendReply needs it to put
    // octets on the wire.
    librarySend = transport->f_send;
    transport->f_send = SendReply;
    if (netsnmp_register_agent_nsap(transport) <= 0 || main_session == nullptr) {
        error = "cannot serve " + listen;
        return false;
    }
    // Takes the place of the library's own callback, which is why ReceiveRequest hands on whatever
    // it is given to handle_snmp_packet.
    main_session->callback = ReceiveRequest;
    // Non-blocking, so that OnWake can read until the pipe is empty and StopSimAgent never waits
    // on a full one.
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0 ||
        register_readfd(wakePipe[0], OnWake, nullptr) != FD_REGISTERED_OK) {
        error = "cannot set up the event loop";
        return false;
    }
    running = true;
    return true;
}

// Each turn waits for a request, a timer or the wake pipe. A stop asked for before the loop starts
// is not lost: its byte stays in the pipe and ends the loop once it is read.
void RunSimAgent() {
    while (running) {
        agent_check_and_process(1);
    }
}

// Does nothing but write one byte, so it can be called from another thread or a signal handler.
// Without an open pipe it has no effect, and a failed write to a full pipe does not matter, since
// a wake-up is already waiting there.
void StopSimAgent() {
    const char byte = 1;
    if (wakePipe[1] >= 0) {
        [[maybe_unused]] const ssize_t written = write(wakePipe[1], &byte, 1);
    }
}

// Call it only after RunSimAgent has returned, as it takes down the library that the loop uses.
// The read end is unregistered before it is closed, so that the library never watches a closed
// descriptor.
void EndSimAgent() {
    if (wakePipe[0] >= 0) {
        unregister_readfd(wakePipe[0]);
    }
    snmp_shutdown("qvxsim");
    for (int& fd : wakePipe) {
        if (fd >= 0) {
            close(fd);
            // Makes a later StopSimAgent or a second call of this function leave the descriptors
            // alone.
            fd = -1;
        }
    }
}
