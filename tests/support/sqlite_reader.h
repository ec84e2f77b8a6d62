#pragma once

// Reads a database the way a user would: with the sqlite3 command-line tool, run as a process
// of its own.

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

// The tool's plain output of `sql` on `file` (columns joined by "|", rows by "\n").
inline QString sqlite_text(const QString& file, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput().trimmed());
}

// The rows of `sql` as JSON objects (the tool's -json mode); empty for no rows. An infinite
// value comes out as 1e999, which is no JSON: leave such columns out.
inline QJsonArray sqlite_rows(const QString& file, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-json"), file, sql});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QByteArray out = p.readAllStandardOutput().trimmed();
    return out.isEmpty() ? QJsonArray() : QJsonDocument::fromJson(out).array();
}
