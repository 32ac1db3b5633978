#pragma once

// varnel-batch: the window's batch from a terminal or a scheduled job, on the same batch-run
// unit, with the same result lines.

#include "lookup_kind.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace varnel::batch {

// The program's exit codes (also in the help text and the README).
enum ExitCode : int {
    kAllDone = 0,
    kUsageOrInput = 1,
    kStoppedByService = 2,
    kNoReply = 3,
    kResultFileFailed = 4,
    kLoginRefused = 5,
};

// What to do when the result file already holds the start of this batch (Restart also runs
// again a batch that finished into it).
enum class Resume { AskUser, Continue, Restart };
// Whether repeated values are looked up once or every time.
enum class Repeats { AskUser, Once, Each };

struct Options {
    bool help = false;
    bool version = false;
    std::optional<LookupKind> kind; // none: guessed from the first value
    std::optional<int> delayMs;     // none: the default
    Resume resume = Resume::AskUser;
    Repeats repeats = Repeats::AskUser;
    QString mobile; // empty: the saved login's
    bool passwordStdin = false;
    QString importPath;
    QString resultPath;
};

inline constexpr int kDefaultDelayMs = 50;

// The options after the program name; an error text (Chinese) when they are not usable.
struct ParsedArguments {
    Options options;
    QString error;
};
ParsedArguments ParseArguments(const QStringList& arguments);

QString HelpText();
// "varnel-batch", a blank and the version of project() in CMakeLists.txt, then a line end.
QString VersionText();

// The command that continues this batch: the program as it was called, the options that
// decide the batch (the kind that was used, the delay, the mobile number, how the password
// comes, --once or --each), `extra` as given, --continue and the two files as absolute paths,
// quoted for the shell of the platform.
QString ContinueCommand(const QString& program, const Options& options, LookupKind kind,
                        const QString& mobile, const QStringList& extra);

// The whole program. `arguments` starts with the program's name; `extraForContinue` is added
// to the continue command as given.
int RunProgram(const QStringList& arguments, const QStringList& extraForContinue = {});

} // namespace varnel::batch
