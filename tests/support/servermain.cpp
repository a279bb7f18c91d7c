// SPDX-License-Identifier: GPL-3.0-or-later

// tdstestserver: the tests' SQL Server stand-in as a program of its own, for
// trying the viewer by hand. See docs/test-server.md.
#include "tdstestserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

// Reads the whole file as UTF-8. A file that cannot be opened throws; main's handler prints the
// message and exits with code 1.
QString ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}

// All --seed files run first, in the order given on the command line, and only then are procedures
// added. The first file that fails throws, and no later file is read.
void Seed(TTdsTestServer& server, const QCommandLineParser& args)
{
    for (const QString& path : args.values(QStringLiteral("seed")))
        server.Engine().Seed(ReadText(path));
    // Each NAME.sql file in a --procs folder becomes the source that sp_helptext returns for NAME.
    // completeBaseName keeps everything before the last dot, so "a.b.sql" gives "a.b".
    // AddProcedure inserts or replaces, so a later file whose name matches an earlier one
    // case-insensitively overwrites it.
    for (const QString& dir : args.values(QStringLiteral("procs"))) {
        const QDir folder(dir);
        // Only regular files that match *.sql are taken. A folder that does not exist lists
        // nothing and adds no procedure.
        for (const QFileInfo& info : folder.entryInfoList({QStringLiteral("*.sql")}, QDir::Files))
            server.Engine().AddProcedure(info.completeBaseName(), ReadText(info.filePath()));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tdstestserver"));

    QCommandLineParser args;
    args.setApplicationDescription(
        QStringLiteral("A small SQL Server stand-in (TDS 7.4 on 127.0.0.1, backed by SQLite)."));
    args.addHelpOption();
    // Port, user, password and database take a value and have defaults. Seed and procs take a
    // value, have no default and may be given several times. Verbose, stall and silent-login are
    // bare flags.
    args.addOptions({
        {QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
         QStringLiteral("port"), QStringLiteral("0")},
        {QStringLiteral("user"), QStringLiteral("Login name."), QStringLiteral("name"),
         QStringLiteral("user")},
        {QStringLiteral("password"), QStringLiteral("Password."), QStringLiteral("password"),
         QStringLiteral("pass")},
        {QStringLiteral("database"), QStringLiteral("Database name."), QStringLiteral("name"),
         QStringLiteral("orvo")},
        {QStringLiteral("seed"), QStringLiteral("SQL file run with SQLite at start (repeatable)."),
         QStringLiteral("file")},
        {QStringLiteral("procs"),
         QStringLiteral("Folder of NAME.sql files: procedure sources for sp_helptext."),
         QStringLiteral("folder")},
        {QStringLiteral("verbose"), QStringLiteral("Print every request on stderr.")},
        {QStringLiteral("stall"),
         QStringLiteral("Answer no statement until the client cancels it, as a busy server.")},
        {QStringLiteral("silent-login"),
         QStringLiteral("Accept connections but never answer a login, as a hung server.")},
    });
    // QCommandLineParser::process ends the program itself on --help or on an unknown option.
    args.process(app);

    TTdsTestServer::TOptions options;
    // A port that is not a number gives 0 from toUInt, which means listening on any free port.
    options.Port = quint16(args.value(QStringLiteral("port")).toUInt());
    options.User = args.value(QStringLiteral("user"));
    options.Password = args.value(QStringLiteral("password"));
    options.Database = args.value(QStringLiteral("database"));
    options.Verbose = args.isSet(QStringLiteral("verbose"));

    TTdsTestServer server(options);
    server.SetSilentLogin(args.isSet(QStringLiteral("silent-login")));
    if (args.isSet(QStringLiteral("stall"))) server.SetReplyMode(TTdsTestServer::rmStall);
    // Seeding and starting share one handler. Any std::exception from either is printed on stderr
    // with the program's name, and the program returns 1 before the event loop ever runs.
    try {
        Seed(server, args);
        server.Start();
    } catch (const std::exception& e) {
        QTextStream(stderr) << "tdstestserver: " << e.what() << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "Listening on " << server.Address() << " (database " << options.Database
                        << ", user " << options.User << ")" << Qt::endl;
    // The event loop serves clients until the application quits, and its result becomes the exit
    // code.
    return app.exec();
}
