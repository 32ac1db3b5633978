#pragma once

#include "lookup_kind.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

// What is kept of one batch run so that an interrupted one can be continued. Nothing is kept per
// value: what a run has done is read back from its result file, from the size the file had when
// the run started.
struct RunRecord {
    QString id;
    QString resultPath; // absolute
    LookupKind kind = LookupKind::card;
    QByteArray digest; // ValueListDigest of the list at the start
    int count = 0;     // values in that list
    qint64 startSize = 0;
    int firstPosition = 0; // where the run started, from 0: values before it were done already
    bool finished = false; // ran past its last value
};

// SHA-256 over the values in order, each as its UTF-8 length (4 bytes, big-endian) and bytes, so
// that no two different lists give the same input.
QByteArray ValueListDigest(const QStringList& values);

// How many values of the list, counted from the first, are done according to `appended`, the
// result file's bytes from the record's start size on: the record's first position plus one for
// every line there for the next value, in order. Those bytes must be whole CR LF lines, each one
// the kind's success or failure line of its value; only the last may be a failure line that
// stops a run, and that value is not done. Anything else gives 0. `lines`, when given, gets the
// lines of the values done from the record's first position on (without their CR LF).
int DoneValues(const RunRecord& record, const QStringList& values, QByteArrayView appended,
               QList<QByteArray>* lines = nullptr);
// The same, none when those bytes are not the record's lines (0 then means nothing was done).
std::optional<int> ReadDoneValues(const RunRecord& record, const QStringList& values,
                                  QByteArrayView appended, QList<QByteArray>* lines = nullptr);

// What a result file holds of the newest run of a list over it.
struct EarlierRun {
    int done = 0;          // values done, counted from the first, if that run did not finish
    bool finished = false; // it ran to its end and the file holds its lines as it wrote them
    // The file no longer holds what that run wrote (shortened, edited, a line added): what it
    // did cannot be told, so a start from the first value may pay for values done before.
    bool mismatched = false;
    int linesFrom = 0; // the position of the first of `lines`
    // The lines of the values from `linesFrom` to `done` - 1, as the file holds them (without
    // CR LF): those of that run and of the runs it continued, as far as they can be read back.
    QList<QByteArray> lines;
};

// The records of the last runs (kMaxRunRecords, the oldest dropped first), in one small file of
// the per-user data folder. A missing, unreadable or damaged file reads as no records and is
// replaced when the next run starts; nothing here is ever reported to the user.
class RunRecords {
public:
    // The records' file in this folder; the user's data folder (UserDataFolder():
    // ~/.local/share/Varnel, %APPDATA%\Varnel) when empty.
    explicit RunRecords(const QString& folder = QString());

    QString FilePath() const;
    // Oldest first; none when the file is missing or damaged.
    QList<RunRecord> Read() const;

    // What the result file holds of the newest run over the same file, kind and list: the values
    // it did if it did not finish, with their lines, whether it finished, or whether the file no
    // longer holds what it wrote.
    EarlierRun Earlier(const QString& resultPath, LookupKind kind, const QStringList& values) const;

    // Keeps the record of a run that starts now at `firstPosition`, before its first request.
    // Gives its id, or the empty text when it could not be kept (the run goes on without).
    QString Begin(const QString& resultPath, LookupKind kind, const QStringList& values,
                  int firstPosition);
    // The run of this id has done its last value.
    void Finish(const QString& id);

private:
    bool Write(const QList<RunRecord>& records) const;

    QString folder_;
};

inline constexpr int kMaxRunRecords = 50;
inline constexpr char kRunRecordFileName[] = "batch_runs.json";

} // namespace varnel
