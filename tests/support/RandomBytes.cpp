/*
 * Fills Size bytes, each drawn from 0 to 255 by a generator seeded with Seed.
 */
#include "RandomBytes.h"

#include <QRandomGenerator>

QByteArray RandomBytes(qsizetype Size, quint32 Seed) {
    QByteArray data(Size, Qt::Uninitialized);
    QRandomGenerator generator(Seed);
    for (char& byte : data)
        byte = char(generator.bounded(256));
    return data;
}
