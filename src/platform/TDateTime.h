#pragma once

#include <QDateTime>

// A local date and time as the log stores and writes it: whole days since 1899-12-30 plus the
// fraction of the day. Before that day the whole part is negative while the fraction still counts
// forward from midnight, so -1.25 is 1899-12-29 06:00.
using TDateTime = double;

// The local date and time of DateTime, to the millisecond.
TDateTime DateTimeToTDateTime(const QDateTime& DateTime);
// The same for a local date and time given as milliseconds since 1970-01-01 00:00 of the local
// clock (a UTC instant plus the offset in force), which needs no time zone look-up.
TDateTime LocalMSecsToTDateTime(qint64 LocalMSecs);
// The local date and time that Value stands for, rounded to the millisecond; an invalid QDateTime
// when Value is not finite or lies beyond the dates QDate can hold (a damaged log file may say so).
QDateTime TDateTimeToDateTime(TDateTime Value);
