#pragma once

// varnel-batch's options: one table (name, value, help line, what it sets, what the continue
// command carries of it) that the parser, --help and the printed continue command all read; the
// README and the manual pages are checked against it by a test.

#include "lookup_kind.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace varnel::batch {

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
    QString importPath; // "-": standard input, as text
    QString resultPath;
    QString sheet;  // --sheet: a workbook's sheet by name; empty: the first with data
    QString column; // --column: a letter or a first row's text; empty: the one column there is
    QString workbookPath;    // --xlsx, or the second file of --export; empty: none
    bool exportOnly = false; // --export: the result file into the workbook, no run
    bool noRetry = false;    // --no-retry: a request that could not reach the service stops
};

inline constexpr int kLongestDelayMs = 32767;

// What a run settled that its continue command must say again: the kind it used (guessed or
// given) and the mobile number it logged in with (given or saved).
struct RunChoices {
    LookupKind kind = LookupKind::card;
    QString mobile;
};

// One row of the options table.
struct OptionSpec {
    QStringList names; // "--kind"; "-h", "--help"
    QString valueName; // after the names in the help ("毫秒"); empty: takes no value
    QStringList help;  // its lines in the help
    // Sets it in the options; an error text (Chinese) when the value is refused.
    std::function<QString(Options&, const QString& value)> set;
    // Its words in the continue command (placed by ContinueOrder); unset when the continue
    // command does not carry it.
    std::function<QStringList(const Options&, const RunChoices&)> carried;
};
const std::vector<OptionSpec>& OptionTable();
// The options the continue command carries, by name, in the order it says them: every row with
// `carried`, and no other.
const QStringList& ContinueOrder();

// The options after the program name; an error text (Chinese) when they are not usable.
struct ParsedArguments {
    Options options;
    QString error;
};
ParsedArguments ParseArguments(const QStringList& arguments);

// The help's first line, also said after a usage error.
QString UsageLine();
QString HelpText();
// "varnel-batch", a blank and the version of project() in CMakeLists.txt, then a line end.
QString VersionText();

// The command that continues this batch: the program as it was called, `extra` as given, the
// options the table carries (the kind that was used, the delay, the mobile number, how the
// password comes, --once or --each), --continue and the two files as absolute paths, quoted for
// the shell of the platform.
QString ContinueCommand(const QString& program, const Options& options, const RunChoices& run,
                        const QStringList& extra);

// "card、mob、uid 或 ip" from the kinds table, with `last` in place of the last "或" one when
// given ("card、mob、uid、ip 或 auto").
QString KindNames(const QString& last = QString());

} // namespace varnel::batch
