#pragma once

#include <QByteArray>
#include <QString>

// Writes a fixture file, creating its folders; a failure fails the running test.
void WriteFile(const QString& path, const QByteArray& content);
// The file's bytes, or "<unreadable>" so that a comparison names the problem.
QByteArray Contents(const QString& path);
