#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <span>

namespace varnel {

// The four kinds of lookup; each has an option button, an endpoint and a result line.
enum class LookupKind { card, mob, uid, ip };

// One piece of a success line: the text before it, the reply member it shows and the heading
// of its column in an exported workbook.
struct LinePiece {
    QString lead;
    QString member;
    QString heading;
};

// One table of the summary sheet of an exported workbook: a kind's successes counted by one
// member.
struct SummaryCount {
    QString heading; // the table's first column
    QString member;  // the reply member counted; empty: the province of the value's region code
    bool charted;    // its largest entries drawn as a bar chart
};

// Which failure replies end a run: every "MESSAGE" but the listed ones, or only the listed ones.
enum class StopRule { AllButListed, OnlyListed };

// Everything the program knows of a kind, in one row. The rows are in the order in which the
// start button tests the option buttons.
struct LookupKindInfo {
    LookupKind kind;
    QString name;         // "card", "mob", "uid", "ip"
    QString optionButton; // objectName of its option button in the main window
    QString caption;      // that button's caption
    QString endpointPath; // below ServiceBaseUrl()
    QString field;        // the request's form field
    QString separator;    // between the value and the rest of the line, success or failure
    QList<LinePiece> piecesAfterFirst; // the success line: value, separator, first member, these
    QString firstMember;
    StopRule stopRule;
    QStringList stopMessages; // compared exactly, nothing trimmed
    // Messages the service gives for a value it could not look up, where a success line and a
    // failure line have the same shape (value, separator, one text): they tell the two apart
    // when a line is read back into columns. Nothing else depends on them.
    QStringList knownFailures;
    QString sheetName;                 // of the kind's sheet in an exported workbook
    QString valueHeading;              // that sheet's first column
    QString firstHeading;              // the first member's column
    QList<SummaryCount> summaryCounts; // the kind's tables in the summary sheet, in order
};

const LookupKindInfo& InfoFor(LookupKind kind);
// The kinds in the start button's order (the table's): card, mob, uid, ip.
std::span<const LookupKind> AllLookupKinds();
// The kind whose name is given ("card", ...), or none.
std::optional<LookupKind> KindNamed(const QString& name);

// The province of a 6-digit ID-card region code (its first two digits), or empty when they name
// none.
QString RegionCodeProvince(const QString& code);

// The full address and the form body of one lookup.
QString LookupAddress(LookupKind kind);
QString LookupBody(LookupKind kind, const QString& value);
// Posts one value's lookup and gives the reply text (empty when the request failed).
QString PostLookup(LookupKind kind, const QString& value);

// Whether a failure reply with this "MESSAGE" ends a run of the kind.
bool StopsRun(LookupKind kind, const QString& message);

} // namespace varnel
