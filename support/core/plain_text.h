#pragma once

// Plain-text rules the program applies in more than one place: where lines end, and how many
// columns a character takes where text is laid out in columns (a terminal, a workbook column).
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace varnel {

// Which line ends end a line. Files people make or edit may use any of CR LF, a lone CR or a
// lone LF. The program's own result lines end in CR LF alone: a lone CR or LF there is part of
// a line, a service's text written as it came.
enum class LineEnds { CrLfCrOrLf, CrLfOnly };

// The lines of a text, without their line ends. A last line without a line end counts; a final
// line end adds no empty line.
QStringList SplitLines(const QString& text, LineEnds ends = LineEnds::CrLfCrOrLf);
QList<QByteArrayView> SplitLines(QByteArrayView bytes, LineEnds ends = LineEnds::CrLfCrOrLf);

// Counts the line ends of LineEnds::CrLfCrOrLf as bytes come in, a CR LF split between two
// pieces once. CR and LF never occur inside a code page 936 or UTF-8 character, so counting
// bytes is exact.
class LineEndCounter {
public:
    void Feed(QByteArrayView bytes);
    qint64 LineEnds() const { return lineEnds_; }

private:
    qint64 lineEnds_ = 0;
    bool afterCarriageReturn_ = false;
};

// Columns a character takes: two for the wide and full-width characters of East Asian text
// (Unicode's East Asian Width W and F), none for controls, combining marks and other
// characters of no width, one for the rest.
int CharacterColumns(char32_t c);
// The columns of a whole text.
int TextColumns(QStringView text);

} // namespace varnel
