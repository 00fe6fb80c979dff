// libFuzzer target: arbitrary bytes as a saved RAM log, loaded into a fresh TRamLog. A load that
// succeeds must survive a save and a second load unchanged, field by field; a refused header must
// leave the log empty; a documented failure is an Exception. The heap may grow during a load by
// no more than the read buffer plus a small multiple of the input size.
//
// Seeds: PELLIWICK_FUZZ_LOGFILE_SEEDS=<folder> <binary> writes a few real saved logs into the
// folder and exits.

#include "Exception.h"
#include "FuzzSupport.h"
#include "TOvaloBuffStream2.h"
#include "TRamLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sanitizer/allocator_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

const QTemporaryDir& Folder() {
    return FuzzFolder(u"fuzz-logfile"_s);
}

// Live heap bytes and their peak, kept by the sanitizer's hooks, so that a load that reserves
// room for a count it cannot hold is caught even when the whole process stays under libFuzzer's
// limits.
std::int64_t LiveBytes = 0;
std::int64_t PeakBytes = 0;

void OnMalloc(const volatile void*, std::size_t size) {
    LiveBytes += static_cast<std::int64_t>(size);
    if (LiveBytes > PeakBytes)
        PeakBytes = LiveBytes;
}

void OnFree(const volatile void* ptr) {
    if (ptr != nullptr && __sanitizer_get_ownership(const_cast<const void*>(ptr)))
        LiveBytes -=
            static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(ptr)));
}

// The read buffer is fixed whatever the file; every line costs its record in the deque, its
// level byte, and its message as UTF-16 (at most two bytes per input byte).
constexpr std::int64_t ReadBufferBytes = 1 << 20;
constexpr std::int64_t BytesPerInputByte = 16;
constexpr std::int64_t Slack = 64 << 10;

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        Fail("cannot prepare the input file");
}

bool SameTime(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void CheckSameLines(const TRamLog& a, const TRamLog& b) {
    Check(a.Count() == b.Count(), "a reload gives as many lines");
    for (qsizetype i = 0; i < a.Count(); ++i) {
        const RLogLine& x = a.Lines().Item(i);
        const RLogLine& y = b.Lines().Item(i);
        Check(x.Msg == y.Msg, "a reload keeps Msg");
        Check(x.Level == y.Level, "a reload keeps Level");
        Check(x.Indent == y.Indent, "a reload keeps Indent");
        Check(x.Bold == y.Bold, "a reload keeps Bold");
        Check(x.Color == y.Color, "a reload keeps Color");
        Check(SameTime(x.Time, y.Time), "a reload keeps Time");
    }
}

void WriteSeeds(const QString& folder) {
    QDir().mkpath(folder);
    TRamLog log(false);
    log.SaveToFile(folder + u"/empty.log"_s);
    log.AddInfo(u"Backup started"_s);
    log.AddWarn(u"Folder\r\nwith a break"_s);
    log.AddMsg(u"Coloured"_s, 0x00FF00);
    log.SaveToFile(folder + u"/three.log"_s);
    log.AddBold(u"Bold \u00e9\u4e2d\U0001F600"_s);
    log.AddEmptyRow();
    log.AddMsgInt(u"Files: "_s, 1234567);
    for (int i = 0; i < 24; ++i) {
        const QString msg =
            u"Copied ImapMail/imap.example.com/INBOX.sbd/Folder%1/Inbox.msf"_s.arg(i);
        switch (i % 7) {
        case 0:
            log.AddDebug(msg);
            break;
        case 1:
            log.AddVerb(msg);
            break;
        case 2:
            log.AddHint(msg);
            break;
        case 3:
            log.AddInfo(msg);
            break;
        case 4:
            log.AddImpo(msg);
            break;
        case 5:
            log.AddWarn(msg);
            break;
        default:
            log.AddError(msg);
        }
    }
    log.SaveToFile(folder + u"/mix.log"_s);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("PELLIWICK_FUZZ_LOGFILE_SEEDS")) {
        WriteSeeds(QString::fromLocal8Bit(seeds));
        std::exit(0);
    }
    Check(__sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0, "heap hooks installed");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString input = Folder().filePath(u"input.log"_s);
    static const QString saved = Folder().filePath(u"saved.log"_s);
    WriteFile(input, QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));

    TRamLog log(false);
    bool loaded = false;
    bool refused = false;
    const std::int64_t before = LiveBytes;
    PeakBytes = LiveBytes;
    try {
        loaded = log.LoadFromFile(input);
    } catch (const Exception&) {
        // A documented refusal, which may keep the lines read before the fault.
        refused = true;
    }
    Check(PeakBytes - before <=
              ReadBufferBytes + Slack + BytesPerInputByte * static_cast<std::int64_t>(size),
          "a load allocates at most a small multiple of its input");
    if (!loaded) {
        Check(refused || log.Count() == 0, "a foreign header appends nothing");
        return 0;
    }

    log.SaveToFile(saved);
    TRamLog again(false);
    {
        const auto stream = TOvaloBuffStream2::CreateRead(saved);
        Check(again.LoadFromStream(*stream), "a saved log loads");
        Check(stream->Position() == stream->Size(), "a saved log is read to its end");
    }
    CheckSameLines(log, again);
    return 0;
}
