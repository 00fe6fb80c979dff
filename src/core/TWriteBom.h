#pragma once

// Whether StringToFile starts a file with the UTF-8 byte-order mark (EF BB BF). The ordinals are
// stable: callers may store them.
enum TWriteBom {
    wbNever = 0,  // never
    wbAlways = 1, // whenever the file is written from its start
    wbAuto = 2    // from its start, and only when the text holds a character above 127
};
