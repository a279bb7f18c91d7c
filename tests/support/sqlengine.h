// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sqlresult.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

struct sqlite3;
struct sqlite3_stmt;

// Runs T-SQL-ish batches on an in-memory SQLite database for the test server,
// and answers sp_helptext from a table of procedure sources. Thread-safe: the
// test thread seeds it while the server thread serves clients.
class TSqlEngine
{
public:
    explicit TSqlEngine(QString databaseName);
    ~TSqlEngine();
    TSqlEngine(const TSqlEngine&) = delete;
    TSqlEngine& operator=(const TSqlEngine&) = delete;

    // Runs the statements in order and stops after the first that fails, so
    // an error is always the last result. Parameters are keyed by their
    // lower-case names ("@p1").
    QList<TSqlResult> Run(const QString& batch, const QHash<QString, QVariant>& params = {});

    // Seeding, outside the logged traffic. Throws std::runtime_error.
    void Seed(const QString& sql);
    void AddProcedure(const QString& name, const QString& source);

    const QString& DatabaseName() const { return FDatabaseName; }
    // The statements Run executed, one entry each, as handed to SQLite.
    QStringList Statements() const;
    void ClearStatements();

private:
    TSqlResult RunOwnStatement(const QString& statement, const QHash<QString, QVariant>& params);
    TSqlResult HelpText(const QString& name);
    TSqlResult Step(sqlite3_stmt* stmt, const QString& text,
                    const QHash<QString, QVariant>& params);
    TSqlResult SqliteError() const;

    mutable QMutex FMutex;
    sqlite3* FDb = nullptr;
    QString FDatabaseName;
    QStringList FStatements;
};
