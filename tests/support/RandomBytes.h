#pragma once

#include <QByteArray>
#include <QtGlobal>

// Size bytes of repeatable noise: the same Seed always gives the same content.
QByteArray RandomBytes(qsizetype Size, quint32 Seed);
