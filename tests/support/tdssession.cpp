// SPDX-License-Identifier: GPL-3.0-or-later

#include "tdssession.h"

#include "tdsreader.h"
#include "tdstestserver.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <cstring>

namespace {

// Serves one client connection of the test server. OnReadyRead gathers packets with 8-byte headers
// into whole messages, and Dispatch sends each one by packet type to PreLogin, Login, Batch, Rpc
// or Attention. Each handler builds its reply with TTdsWriter and hands it to Send, which splits
// it into packets. Requests are recorded on the server before the reply mode is looked at, so
// tests see them even when no answer follows. FStalled, FStallId and FFrozen tie WaitFor, Answers
// and Attention together, and FPrepared keeps the handles made by sp_prepare and sp_prepexec for
// later sp_execute calls.
enum TPacketType : quint8 {
    ptBatch = 0x01,
    ptRpc = 0x03,
    ptAttention = 0x06,
    ptLogin = 0x10,
    ptPreLogin = 0x12,
};

// Serves both as the size of each outgoing packet and as the value reported in the packet-size
// ENVCHANGE at login; after the 8-byte header, 4088 bytes of payload fit in each packet.
constexpr int PacketSize = 4096;
// Packets of an answer that go out slowly, the rest at once: a client that
// stops reading is not kept waiting for the rest.
constexpr int TricklePackets = 200;
// Versions are compared as plain integers: a login below Tds72 is refused, and the version
// acknowledged is the client's, capped at Tds74.
constexpr quint32 Tds72 = 0x72090002;
constexpr quint32 Tds74 = 0x74000004;
// Server name placed in every error message token.
const QString ServerName = QStringLiteral("ORVOTEST");

// Decodes little-endian UTF-16 at two bytes per character; the halved size truncates, so an odd
// trailing byte is ignored, e.g. 5 bytes give 2 characters.
QString FromUtf16(const QByteArray& bytes)
{
    QString s(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        s[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));
    return s;
}

// Single-byte text follows the parameter's collation: UTF-8 when flagged
// (or when no collation is given), Windows-1251 for Russian, else Latin-1.
QString FromCollated(const QByteArray& bytes, const QByteArray& collation)
{
    // A collation made only of zero bytes, or one with bit 0x04 set in its fourth byte, selects
    // UTF-8.
    const bool utf8 = collation.count('\0') == collation.size() || (quint8(collation[3]) & 0x04);
    if (utf8) return QString::fromUtf8(bytes);
    // The locale id is bytes 0 and 1 plus the low nibble of byte 2, e.g. bytes 0x09, 0x04, 0x00
    // give 0x0409, which falls through to Latin-1; only 0x0419 is decoded as Windows-1251.
    const quint32 lcid =
        quint8(collation[0]) | quint8(collation[1]) << 8 | (quint8(collation[2]) & 0x0F) << 16;
    if (lcid != 0x0419) return QString::fromLatin1(bytes);
    return QStringDecoder("windows-1251")(bytes);
}

// Partly length-prefixed value: total (all ones for NULL), chunks, zero.
std::optional<QByteArray> ReadPlp(TTdsReader& r)
{
    // A total of all ones marks NULL; any other total is read and discarded, and chunks are
    // appended until a zero-length chunk ends the value.
    if (r.U64() == ~quint64(0)) return std::nullopt;
    QByteArray data;
    while (const quint32 chunk = r.U32())
        data += r.Bytes(chunk);
    return data;
}

// Widens a little-endian integer of 1, 2, 4 or 8 bytes to qint64: a single byte counts as unsigned
// (0xFF gives 255) and wider ones as signed (0xFF 0xFF gives -1). Any other length gives a null
// QVariant.
QVariant Integer(const QByteArray& b)
{
    switch (b.size()) {
    case 1:
        return qint64(quint8(b[0]));
    case 2:
        return qint64(qFromLittleEndian<qint16>(b.constData()));
    case 4:
        return qint64(qFromLittleEndian<qint32>(b.constData()));
    case 8:
        return qint64(qFromLittleEndian<qint64>(b.constData()));
    default:
        return {};
    }
}

// Copies 4 or 8 bytes into a float or double; a float is widened so callers always get a double,
// and other sizes give a null QVariant.
QVariant Float(const QByteArray& b)
{
    if (b.size() == 4) {
        float f;
        std::memcpy(&f, b.constData(), 4);
        return double(f);
    }
    if (b.size() == 8) {
        double d;
        std::memcpy(&d, b.constData(), 8);
        return d;
    }
    return {};
}

// Reads TYPE_INFO and the value of one RPC parameter.
QVariant ReadParamValue(TTdsReader& r, quint8 type)
{
    // Each case consumes exactly the bytes its type occupies, so the reader stays aligned for the
    // next parameter; an unknown type throws, and OnReadyRead turns that into closing the
    // connection.
    switch (type) {
    case 0x1F:
        return {}; // NULLTYPE
    // These fixed-width integer types carry no length byte; the width alone decides how many bytes
    // are read.
    case 0x30:
    case 0x32:
        return Integer(r.Bytes(1));
    case 0x34:
        return Integer(r.Bytes(2));
    case 0x38:
        return Integer(r.Bytes(4));
    case 0x7F:
        return Integer(r.Bytes(8));
    case 0x3B:
        return Float(r.Bytes(4));
    case 0x3E:
        return Float(r.Bytes(8));
    // These fixed-width types are returned as raw bytes, undecoded.
    case 0x3A:
    case 0x7A:
        return r.Bytes(4);
    case 0x3D:
    case 0x3C:
        return r.Bytes(8);
    case 0x26:
    case 0x68:
    case 0x6D:
    case 0x6E:
    case 0x6F:
    // These types send a max-length byte and then an actual-length byte, where zero means NULL.
    // The two integer-like codes become integers, 0x6D becomes a float and the rest stay raw
    // bytes.
    case 0x24: {
        r.U8(); // max length
        const quint8 len = r.U8();
        if (len == 0) return {};
        const QByteArray b = r.Bytes(len);
        if (type == 0x26 || type == 0x68) return Integer(b);
        return type == 0x6D ? Float(b) : QVariant(b);
    }
    case 0x6A:
    case 0x6C: {
        r.Skip(3); // max length, precision, scale
        const quint8 len = r.U8();
        // A zero actual length is NULL; otherwise the value bytes are returned undecoded.
        return len ? QVariant(r.Bytes(len)) : QVariant();
    }
    case 0x28: {
        const quint8 len = r.U8();
        return len ? QVariant(r.Bytes(len)) : QVariant();
    }
    case 0x29:
    case 0x2A:
    case 0x2B: {
        r.U8(); // scale
        const quint8 len = r.U8();
        return len ? QVariant(r.Bytes(len)) : QVariant();
    }
    case 0xA7:
    case 0xAF:
    case 0xE7:
    case 0xEF: {
        const bool unicode = type == 0xE7 || type == 0xEF;
        const quint16 maxLength = r.U16();
        const QByteArray collation = r.Bytes(5);
        std::optional<QByteArray> bytes;
        // A max length of 0xFFFF switches to the chunked form; otherwise a 16-bit length follows,
        // and 0xFFFF there means NULL.
        if (maxLength == 0xFFFF) {
            bytes = ReadPlp(r);
        } else if (const quint16 len = r.U16(); len != 0xFFFF) {
            bytes = r.Bytes(len);
        }
        // A NULL is returned as a null QString variant, so the parameter's type stays visible to
        // tests.
        if (!bytes) return QVariant(QMetaType::fromType<QString>());
        // The wide codes are decoded as UTF-16; single-byte text goes through the collation just
        // read.
        return unicode ? FromUtf16(*bytes) : FromCollated(*bytes, collation);
    }
    case 0xA5:
    case 0xAD: {
        const quint16 maxLength = r.U16();
        std::optional<QByteArray> bytes;
        if (maxLength == 0xFFFF) {
            bytes = ReadPlp(r);
        } else if (const quint16 len = r.U16(); len != 0xFFFF) {
            bytes = r.Bytes(len);
        }
        // Binary types follow the same length rules, with no collation; the bytes stay undecoded
        // and NULL keeps a QByteArray type.
        return bytes ? QVariant(*bytes) : QVariant(QMetaType::fromType<QByteArray>());
    }
    case 0x23:
    case 0x63:
    case 0x22: {
        r.U32(); // max length
        // Of these three types only 0x22 has no collation, so none is read for it and its bytes
        // come back raw; a length of all ones is NULL.
        const QByteArray collation = type == 0x22 ? QByteArray(5, '\0') : r.Bytes(5);
        const quint32 len = r.U32();
        if (len == 0xFFFFFFFF) return {};
        const QByteArray bytes = r.Bytes(len);
        if (type == 0x22) return bytes;
        return type == 0x63 ? FromUtf16(bytes) : FromCollated(bytes, collation);
    }
    case 0xF1: {
        // An optional schema block of three names is read and discarded; the value itself is
        // chunked UTF-16 text.
        if (r.U8()) { // schema present
            r.BVarChar();
            r.BVarChar();
            r.UsVarChar();
        }
        const auto bytes = ReadPlp(r);
        return bytes ? QVariant(FromUtf16(*bytes)) : QVariant();
    }
    default:
        throw std::runtime_error("unsupported RPC parameter type " + std::to_string(type));
    }
}

// Maps the numeric procedure ids a client may send instead of a name; an unknown id becomes
// "#<id>", which RunRpc answers with a could-not-find error.
QString ProcName(quint16 id)
{
    switch (id) {
    case 10:
        return QStringLiteral("sp_executesql");
    case 11:
        return QStringLiteral("sp_prepare");
    case 12:
        return QStringLiteral("sp_execute");
    case 13:
        return QStringLiteral("sp_prepexec");
    case 15:
        return QStringLiteral("sp_unprepare");
    default:
        return QStringLiteral("#%1").arg(id);
    }
}

// "@P1 NVARCHAR(8),@P2 INT" -> {"@p1", "@p2"}
QStringList DeclaredNames(const QString& declaration)
{
    // Every @name token is collected in order and lowercased, so the i-th name binds to the i-th
    // unnamed value in RunPrepared; type words such as INT are skipped because they lack the @.
    static const QRegularExpression re(QStringLiteral(R"((@[\w@#$]+))"));
    QStringList names;
    for (auto it = re.globalMatch(declaration); it.hasNext();)
        names << it.next().captured(1).toLower();
    return names;
}

QString ParamText(const QList<TTdsRequest::TParam>& params, qsizetype i)
{
    // A missing parameter gives an empty string instead of an index error, so a short RPC still
    // reaches the engine.
    return i < params.size() ? params[i].Value.toString() : QString();
}

// Writes the statements' results; each DONE carries MORE unless it is the
// very last token of the reply.
bool WriteResults(TTdsWriter& w, const QList<TSqlResult>& results, TTdsWriter::TToken doneToken,
                  bool moreAfter)
{
    // Returns whether any result was an error, which RunRpc uses for the error bit of its
    // DONEPROC.
    bool failed = false;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const TSqlResult& r = results[i];
        // E.g. two results with moreAfter false give MORE on the first DONE only; with moreAfter
        // true both carry it.
        const quint16 more = (i + 1 < results.size() || moreAfter) ? TTdsWriter::dsMore : 0;
        switch (r.Kind) {
        case TSqlResult::rkRows:
            w.ColMetadata(r.Columns);
            for (const auto& row : r.Rows)
                w.Row(r.Columns, row);
            // The reported count is the number of rows actually sent.
            w.Done(doneToken, more | TTdsWriter::dsCount, quint64(r.Rows.size()));
            break;
        case TSqlResult::rkCount:
            w.Done(doneToken, more | TTdsWriter::dsCount, quint64(r.RowCount));
            break;
        case TSqlResult::rkDone:
            w.Done(doneToken, more);
            break;
        case TSqlResult::rkError:
            // An error sends its message token before a DONE with the error bit, and the results
            // after it are still written.
            w.Message(TTdsWriter::tkError, r.ErrorNumber, r.ErrorClass, r.ErrorText, ServerName);
            w.Done(doneToken, more | TTdsWriter::dsError);
            failed = true;
            break;
        }
    }
    return failed;
}

} // namespace

// The session takes the socket as its child and deletes itself once the peer disconnects, which
// frees the socket with it.
TTdsSession::TTdsSession(QTcpSocket* socket, TTdsTestServer& server)
    : FSocket(socket), FServer(server)
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &TTdsSession::OnReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
}

void TTdsSession::OnReadyRead()
{
    // Bytes accumulate across readyRead signals, since a packet can arrive split, or several can
    // arrive together.
    FInput += FSocket->readAll();
    constexpr int HeaderSize = 8;
    // Once a reply has decided to end the connection, FClosing stops any further buffered input
    // from being handled.
    while (!FClosing && FInput.size() >= HeaderSize) {
        const quint8 type = quint8(FInput[0]);
        const quint8 status = quint8(FInput[1]);
        // The big-endian length counts the 8-byte header too; a length below 8 would never advance
        // the buffer, so the connection is aborted.
        const quint16 length = qFromBigEndian<quint16>(FInput.constData() + 2);
        if (length < HeaderSize) {
            FSocket->abort();
            return;
        }
        // An incomplete packet waits for more bytes.
        if (FInput.size() < length) return;
        FMessage += FInput.mid(HeaderSize, length - HeaderSize);
        FInput.remove(0, length);
        // Payloads of packets without the end-of-message bit 0x01 are concatenated in FMessage;
        // the type of the final packet is the one dispatched.
        if (!(status & 0x01)) continue;
        const QByteArray message = std::exchange(FMessage, {});
        // Any parse error thrown by a handler aborts the connection instead of leaving the client
        // waiting.
        try {
            Dispatch(type, message);
        } catch (const std::exception& e) {
            qWarning("test server: %s; closing the connection", e.what());
            FSocket->abort();
            return;
        }
    }
}

void TTdsSession::Dispatch(quint8 type, const QByteArray& payload)
{
    // With silent login both login messages are swallowed, so the client gets no reply and hits
    // its own time-out.
    if ((type == ptPreLogin || type == ptLogin) && FServer.SilentLogin()) return;
    if (type == ptPreLogin) return PreLogin();
    if (type == ptLogin) return Login(payload);
    // Batches, RPCs and attentions need a successful Login first; otherwise the throw closes the
    // connection.
    if (!FLoggedIn) throw std::runtime_error("request before login");
    switch (type) {
    case ptBatch:
        return Batch(payload);
    case ptRpc:
        return Rpc(payload);
    case ptAttention:
        return Attention();
    default:
        throw std::runtime_error("unsupported packet type " + std::to_string(type));
    }
}

// Replies with a fixed option table whatever the client sent; the client's PRELOGIN payload is not
// read.
void TTdsSession::PreLogin()
{
    // Options VERSION, ENCRYPTION (not supported: no TLS), INSTOPT, THREADID, MARS.
    Send(QByteArray::fromHex("00001a0006"
                             "0100200001"
                             "0200210001"
                             "0300220000"
                             "0400220001"
                             "ff"
                             "0f0007d00000"
                             "02"
                             "00"
                             "00"));
}

// Reads the client's TDS version and the user, password and database, records the attempt, and
// then either refuses it or sends the acknowledgement tokens and marks the session logged in.
void TTdsSession::Login(const QByteArray& payload)
{
    TTdsReader r(payload);
    r.Seek(4);
    const quint32 version = r.U32();
    // Each fixed-position entry holds a 16-bit offset into the payload and a length in characters,
    // so twice that many bytes are taken, e.g. offset 94 and 4 characters yield bytes 94 to 101.
    auto field = [&r](qsizetype at) {
        r.Seek(at);
        const quint16 offset = r.U16();
        const quint16 chars = r.U16();
        r.Seek(offset);
        return r.Bytes(chars * 2);
    };
    FUser = FromUtf16(field(40));
    QByteArray password = field(44);
    // Each byte is XORed with 0xA5 and then has its nibbles swapped, which undoes the client's
    // password encoding so the result compares as UTF-16 text.
    for (char& c : password) {
        const quint8 x = quint8(c) ^ 0xA5;
        c = char(quint8(x << 4 | x >> 4));
    }
    const QString database = FromUtf16(field(68));

    // The attempt is recorded before any check, so tests also see refused logins; the database
    // travels as a parameter named database.
    TTdsRequest request{TTdsRequest::rqLogin, FUser, {}};
    request.Params << TTdsRequest::TParam{QStringLiteral("database"), 0, 0, database};
    FServer.Record(request);

    const auto& options = FServer.Options();
    // The checks run in order (version, then credentials, then database), and the first failure
    // ends the login.
    if (version < Tds72)
        return RefuseLogin({{4002, QStringLiteral("The TDS version is not supported.")}});
    const QString loginFailed = QStringLiteral("Login failed for user '%1'.").arg(FUser);
    if (FUser != options.User || FromUtf16(password) != options.Password)
        return RefuseLogin({{18456, loginFailed}});
    // An empty database name takes the server's database; any other name is compared
    // case-insensitively and refused with two errors.
    if (!database.isEmpty() && database.compare(options.Database, Qt::CaseInsensitive) != 0)
        return RefuseLogin(
            {{4060, QStringLiteral("Cannot open database \"%1\" requested by the login. The login "
                                   "failed.")
                        .arg(database)},
             {18456, loginFailed}});

    // The database change reports master as the old value.
    TTdsWriter w;
    w.EnvChange(1, options.Database, u"master");
    w.EnvChangeCollation();
    w.LoginAck(std::min(version, Tds74));
    w.EnvChange(4, QString::number(PacketSize), QString::number(PacketSize));
    w.Done(TTdsWriter::tkDone, TTdsWriter::dsFinal);
    Send(w.Data());
    // Other requests are accepted only once the acknowledgement has been sent.
    FLoggedIn = true;
}

// Every error gets class 14. After the final DONE with the error bit, FClosing stops further
// reading and the socket closes once the queued bytes have been written.
void TTdsSession::RefuseLogin(const QList<QPair<qint32, QString>>& errors)
{
    TTdsWriter w;
    for (const auto& [number, text] : errors)
        w.Message(TTdsWriter::tkError, number, 14, text, ServerName);
    w.Done(TTdsWriter::tkDone, TTdsWriter::dsError);
    Send(w.Data());
    FClosing = true;
    FSocket->disconnectFromHost();
}

void TTdsSession::Batch(const QByteArray& payload)
{
    TTdsReader r(payload);
    const quint32 headers = r.U32(); // ALL_HEADERS, its own length included
    r.Seek(headers);
    // The SQL text is everything after the headers, read as UTF-16 to the end of the payload.
    const QString text = FromUtf16(payload.mid(headers));
    FServer.Record({TTdsRequest::rqBatch, text, {}});
    // The batch is logged before the reply mode is consulted, so stalled or dropped statements are
    // recorded too.
    if (!Answers()) return;
    static const QRegularExpression waitFor(QStringLiteral(R"(^\s*waitfor\s+delay\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // A batch starting with WAITFOR DELAY is not run by the engine but answered later by a timer.
    if (waitFor.match(text).hasMatch()) return WaitFor(text);

    TTdsWriter w;
    const QList<TSqlResult> results = FServer.Engine().Run(text);
    // A batch with no results still needs a final DONE, or the client would keep waiting.
    if (results.isEmpty())
        w.Done(TTdsWriter::tkDone, TTdsWriter::dsFinal);
    else
        WriteResults(w, results, TTdsWriter::tkDone, false);
    Send(w.Data());
}

// A payload can hold several calls divided by a separator byte. All of them are parsed and
// recorded first, then answered in one reply in which only the last DONEPROC lacks MORE.
void TTdsSession::Rpc(const QByteArray& payload)
{
    TTdsReader r(payload);
    r.Seek(r.U32()); // ALL_HEADERS

    QList<TTdsRequest> calls;
    while (!r.AtEnd()) {
        TTdsRequest call{TTdsRequest::rqRpc, {}, {}};
        const quint16 nameLength = r.U16();
        // A name length of 0xFFFF means a 16-bit procedure id follows in place of a name.
        call.Text = nameLength == 0xFFFF ? ProcName(r.U16()) : r.Utf16(nameLength);
        r.U16(); // option flags
        // Parameters run to the end or to a batch separator (0xFF, 0xFE, 0x80).
        while (!r.AtEnd() && r.Peek() != 0xFF && r.Peek() != 0xFE && r.Peek() != 0x80) {
            TTdsRequest::TParam p;
            p.Name = r.BVarChar();
            p.Status = r.U8();
            p.Type = r.U8();
            p.Value = ReadParamValue(r, p.Type);
            call.Params << p;
        }
        // The separator is consumed so that the next call's name length comes next.
        if (!r.AtEnd()) r.U8();
        FServer.Record(call);
        calls << call;
    }
    if (!Answers()) return;

    TTdsWriter w;
    for (qsizetype i = 0; i < calls.size(); ++i)
        RunRpc(calls[i], w, i + 1 < calls.size());
    Send(w.Data());
}

// Handles count up from FNextHandle, which starts at 1, and are sent back as an output value only
// for sp_prepare and sp_prepexec.
void TTdsSession::RunRpc(const TTdsRequest& call, TTdsWriter& w, bool moreAfter)
{
    const auto& p = call.Params;
    const QString name = call.Text.toLower();
    QList<TSqlResult> results;
    std::optional<qint32> handle;

    // Gives the parameters from index first on, or none when the call has fewer.
    auto valuesFrom = [&p](qsizetype first) { return p.mid(std::min(first, p.size())); };

    if (name == u"sp_prepexec" || name == u"sp_prepare") {
        // Parameter 0 is the handle output, 1 the declaration and 2 the statement, so sp_prepexec
        // with five parameters binds the values at indexes 3 and 4.
        const TPrepared prepared{ParamText(p, 2), DeclaredNames(ParamText(p, 1))};
        handle = FNextHandle++;
        FPrepared.insert(*handle, prepared);
        if (name == u"sp_prepexec")
            results = RunPrepared(prepared.Statement, prepared.ParamNames, valuesFrom(3));
    } else if (name == u"sp_execute") {
        // An unknown handle yields error 8179 instead of a throw; a call without parameters looks
        // up handle 0, which is never issued.
        const auto it = FPrepared.constFind(p.value(0).Value.toInt());
        results = it == FPrepared.cend()
                      ? QList{TSqlResult::Error(8179, 16,
                                                QStringLiteral("Could not find prepared statement "
                                                               "with handle %1.")
                                                    .arg(p.value(0).Value.toInt()))}
                      : RunPrepared(it->Statement, it->ParamNames, valuesFrom(1));
    } else if (name == u"sp_executesql") {
        // For sp_executesql, parameter 0 is the statement and 1 the declaration, so the values
        // start at index 2.
        results = RunPrepared(ParamText(p, 0), DeclaredNames(ParamText(p, 1)), valuesFrom(2));
    } else if (name == u"sp_unprepare") {
        // An unknown handle is ignored, and the call is answered with no results.
        FPrepared.remove(p.value(0).Value.toInt());
    } else if (name == u"sp_helptext" || name.endsWith(u".sp_helptext")) {
        // sp_helptext, plain or schema-qualified, becomes a statement for the engine with every
        // parameter as a value; the first unnamed one binds to @objname.
        results = RunPrepared(QStringLiteral("sp_helptext @objname"), {QStringLiteral("@objname")},
                              valuesFrom(0));
    } else {
        results << TSqlResult::Error(
            2812, 16, QStringLiteral("Could not find stored procedure '%1'.").arg(call.Text));
    }

    // Each result ends with DONEINPROC carrying MORE, because the return status (always 0) and
    // DONEPROC follow it.
    const bool failed = WriteResults(w, results, TTdsWriter::tkDoneInProc, true);
    w.ReturnStatus(0);
    if (handle) w.ReturnValueInt(0, *handle);
    // DONEPROC carries the error bit when any result failed, and MORE only when another call
    // follows in the same reply.
    w.Done(TTdsWriter::tkDoneProc,
           quint16((failed ? TTdsWriter::dsError : 0) | (moreAfter ? TTdsWriter::dsMore : 0)));
}

// A value sent with a name binds by that name lowercased; an unnamed value takes the declared name
// at its position, and one past the declared names is dropped. E.g. names {"@p1","@p2"} with
// values (unnamed 5, "@P2" 7) give {@p1: 5, @p2: 7}.
QList<TSqlResult> TTdsSession::RunPrepared(const QString& statement, const QStringList& names,
                                           const QList<TTdsRequest::TParam>& values)
{
    QHash<QString, QVariant> params;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString key = values[i].Name.isEmpty() ? names.value(i) : values[i].Name.toLower();
        if (!key.isEmpty()) params.insert(key, values[i].Value);
    }
    return FServer.Engine().Run(statement, params);
}

// Reads the reply mode once per statement: cut and trickle arm Send for the reply about to be
// built, stall and freeze leave the statement pending, and drop aborts the connection.
bool TTdsSession::Answers()
{
    switch (FServer.ReplyMode()) {
    case TTdsTestServer::rmAnswer:
        return true;
    case TTdsTestServer::rmCut:
        FCut = true;
        return true;
    case TTdsTestServer::rmTrickle:
        FTrickle = true;
        FTrickled = 0;
        return true;
    case TTdsTestServer::rmStall:
        FStalled = true;
        // A new stall id makes any WAITFOR timer still pending see a stale id and send nothing.
        ++FStallId;
        return false;
    case TTdsTestServer::rmFreeze:
        // FFrozen is never cleared; from now on it silences attentions and pending WAITFOR timers.
        FFrozen = true;
        return false;
    case TTdsTestServer::rmDrop:
        FClosing = true;
        FSocket->abort();
        return false;
    }
    // Reached only for a value outside the enumeration.
    return true;
}

// WAITFOR DELAY 'hh:mm:ss' answers after the delay, or at a cancel.
void TTdsSession::WaitFor(const QString& text)
{
    // The fraction's first three digits become milliseconds, padded on the right, so '00:00:01.5'
    // gives 1000 + 500 = 1500 ms; text without a quoted time gives 0 ms.
    static const QRegularExpression delay(QStringLiteral(R"('(\d+):(\d+):(\d+)(?:\.(\d+))?')"));
    const auto m = delay.match(text);
    const qint64 ms = ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 +
                       m.captured(3).toLongLong()) *
                          1000 +
                      m.captured(4).left(3).leftJustified(3, u'0').toLongLong();
    // The only answer will be a final DONE; the engine never runs the batch.
    FStalled = true;
    const int id = ++FStallId;
    QTimer::singleShot(std::chrono::milliseconds(ms), this, [this, id] {
        // Answers only if this same stall is still pending: a cancel clears FStalled, a newer
        // stall changes the id, and a freeze silences it.
        if (!FStalled || FStallId != id || FFrozen) return;
        FStalled = false;
        TTdsWriter w;
        w.Done(TTdsWriter::tkDone, TTdsWriter::dsFinal);
        Send(w.Data());
    });
}

// Records the cancel and, unless the session is frozen, ends any stall and answers with a DONE
// carrying the attention bit.
void TTdsSession::Attention()
{
    FServer.Record({TTdsRequest::rqAttention, {}, {}});
    if (FFrozen) return;
    FStalled = false; // a stalled statement ends with the cancel's answer alone
    TTdsWriter w;
    w.Done(TTdsWriter::tkDone, TTdsWriter::dsAttention);
    Send(w.Data());
}

// While FTrickle is set, each packet pauses 2 ms until FTrickled reaches TricklePackets, blocking
// the server thread; Answers resets the count for each trickled statement.
void TTdsSession::Send(const QByteArray& payload)
{
    for (const QByteArray& packet : TTdsWriter::Packets(payload, PacketSize)) {
        FSocket->write(packet);
        if (FTrickle && FTrickled < TricklePackets) {
            ++FTrickled;
            // flush, not waitForBytesWritten: that would read the client's
            // next message in the middle of this answer.
            FSocket->flush();
            QThread::msleep(2);
        }
        // In cut mode only the first packet is written before the close, and FClosing keeps
        // OnReadyRead from handling any more input.
        if (FCut) {
            FClosing = true;
            FSocket->disconnectFromHost(); // the packet goes out first
            return;
        }
    }
}
