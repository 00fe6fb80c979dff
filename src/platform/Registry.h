#pragma once

#include "TRegistry.h"

#include <QString>

// Writes the string value Name = Value under Key, creating the key when missing. False when the
// key cannot be opened or created; a failure while writing the value raises ERegistryException.
bool RegWriteString(TRootKey RootKey, const QString& Key, const QString& Name, const QString& Value,
                    bool LazyWrite);
// The string value Name under Key, or Default when the key or the value is missing. Creates
// nothing and never raises for a missing key or value.
QString RegReadString(TRootKey RootKey, const QString& Key, const QString& Name,
                      const QString& Default);
